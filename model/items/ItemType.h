#pragma once

#include "foundation/core/ItemType.h"  // TItemType lives with the settings, which need it too

#include <cstdint>

// The database names the base item and the base item list build their SQL from. Empty texts
// stand for "none": such types are read by lists that write their own SQL, or keep no history.
struct TItemTypeInfo
{
  const char* EditView;           // finds, updates and deletes the item's row; shows readable rows only
  const char* IDField;            // the item's key in the edit view
  const char* LoadTable;          // what a list selects from; a trailing letter is the alias of the load fields
  const char* HistoryView;        // the item's history rows
  const char* URLWord;            // the path word of the type in an item URL
  const char* LoadFields;         // the select list a list loads; item classes read rows by these positions
  const char* HistoryLoadFields;  // the same positions over the history view
};

const TItemTypeInfo& GetItemTypeInfo(TItemType ItemType);

// True for the kinds whose ids are 32-bit (mail folders, note trees, to-do lists, anchors, calendars).
bool IsItemID32(TItemType ItemType);

// The type held in an id. Ids that hold no known type (0, -1, a 32-bit id of a 64-bit kind, an
// out-of-range top byte) decode as itContact.
TItemType GetItemType(int64_t ID);

// The key by which lists that mix item types sort by type.
int GetItemTypeSortIndex(int64_t ID);
