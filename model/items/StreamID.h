#pragma once

#include <QSet>
#include <cstdint>

class TZELKItem;
class TZELKItemList;

// Whether an item read from a stream (paste, drop, undo) into List may keep its id: one of the
// list's item type, not met before in the same stream (Kept, which takes it) and not stored.
// Any other comes in as a new item: data from another program may carry ids of other kinds,
// the same id twice, or none.
bool KeepsStreamID(TZELKItemList& List, TZELKItem& Item, QSet<int64_t>& Kept);
