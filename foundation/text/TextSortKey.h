#pragma once

#include <QCollatorSortKey>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// A text made ready for many comparisons in the order of AnsiCompareText: two keys compare
// as their texts do, each comparison a compare of bytes instead of the collator's walk over
// both texts (sorting a long list makes each text's key once).
class TTextSortKey
{
public:
  // The key of the empty text.
  TTextSortKey() = default;
  explicit TTextSortKey(const QString& Text);
  // Below, at or above 0 as AnsiCompareText of this key's text and Other's.
  int Compare(const TTextSortKey& Other) const;

private:
  // None for an empty text, which comes before every other text as the collator has it,
  // even one of characters the collator passes over.
  std::optional<QCollatorSortKey> FKey;
};

// The keys of Count texts, key I of TextOf(I). A long list's keys are made a piece at a time by
// the calling thread and up to Workers threads beside it (below 0: as many as the computer has
// cores to spare, at most three), so TextOf runs on any of them: it may only read what nothing
// changes meanwhile. An exception of TextOf is thrown here once every thread has stopped.
std::vector<TTextSortKey> MakeTextSortKeys(size_t Count, const std::function<QString(size_t)>& TextOf,
                                           int Workers = -1);
