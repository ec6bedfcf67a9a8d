#include "foundation/text/TextSortKey.h"

#include "foundation/text/ListCollator.h"

TTextSortKey::TTextSortKey(const QString& Text)
{
  if (!Text.isEmpty())
    FKey = ListCollator().sortKey(Text);
}

int TTextSortKey::Compare(const TTextSortKey& Other) const
{
  if (!FKey || !Other.FKey)
    return (FKey ? 1 : 0) - (Other.FKey ? 1 : 0);
  return FKey->compare(*Other.FKey);
}
