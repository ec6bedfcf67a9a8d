#pragma once

#include <QCollatorSortKey>
#include <QString>
#include <optional>

// A text made ready for many comparisons in the order of AnsiCompareText: two keys compare
// as their texts do, each comparison a compare of bytes instead of the collator's walk over
// both texts (sorting a long list makes each text's key once).
class TTextSortKey
{
public:
  explicit TTextSortKey(const QString& Text);
  // Below, at or above 0 as AnsiCompareText of this key's text and Other's.
  int Compare(const TTextSortKey& Other) const;

private:
  // None for an empty text, which comes before every other text as the collator has it,
  // even one of characters the collator passes over.
  std::optional<QCollatorSortKey> FKey;
};
