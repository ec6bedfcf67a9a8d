#pragma once

#include "foundation/core/ItemType.h"  // TItemType lives with the settings, which need it too

#include <QString>
#include <cstdint>

#include "platform/core/Exception.h"

// A value that names no item type (a damaged row or stream, a peer's unknown kind).
ZELK_DECLARE_EXCEPTION(EItemTypeError, Exception)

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

// Raises EItemTypeError for a value that is no item type.
const TItemTypeInfo& GetItemTypeInfo(TItemType ItemType);

// Format with %1 the type's edit view and %2 its id column; higher markers (%3 …) are left for
// the caller's own arg().
QString EditViewSQL(TItemType ItemType, const char* Format);
