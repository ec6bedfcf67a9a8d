/*
 * Decides whether a streamed item keeps its id, which enters Kept only when every test has passed.
 */
#include "model/items/StreamID.h"

#include "foundation/core/ItemID.h"
#include "model/items/ZELKItemList.h"

bool KeepsStreamID(TZELKItemList& List, TZELKItem& Item, QSet<int64_t>& Kept)
{
  const int64_t ID = Item.GetidItem();
  if (ID <= 0 || GetItemType(ID) != List.GetItemType() || Kept.contains(ID) || Item.GetIsStored())
    return false;
  Kept.insert(ID);
  return true;
}
