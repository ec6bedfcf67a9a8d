#pragma once

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/core/ItemType.h"
#include "model/items/MemList.h"

class TDB;

// A compact snapshot of one stored item, in this field order; date-times are the day counts.
struct TZELKItemInfo
{
  int64_t idItem = 0;
  int64_t idParent = 0;
  double LastChanged = 0;
  double ReminderTime = 0;  // events and to-dos loaded in full; 0 otherwise
};

// The items of one type as the synchronisers compare them with their sync records: id,
// parent, last change and reminder time, with a sorted index for repeated look-ups.
class TZELKItemInfoList : public TMemList<TZELKItemInfo>
{
public:
  // Empties the list and loads the type's rows: from its full view when Full (with the
  // reminder time for events and to-dos), else from its edit view; Filter, when not empty,
  // is the where clause. A type without a full view cannot be loaded in full and raises.
  void Load(TDB& DB, TItemType ItemType, bool Full, const QString& Filter = QString());
  // Empties the list and loads the rows of a select whose columns are the id, the last-changed
  // time and, when there is a third, the parent id.
  void Load(TDB& DB, const QString& SQLText);

  // Appends a record; the index is rebuilt on the next look-up.
  int Add(const TZELKItemInfo& Info);
  // The index of the record of idItem, or -1.
  int IndexOfItem(int64_t idItem);
  void Clear() override;

private:
  void LoadRows(TDB& DB, const QString& SQLText, bool WithShowTime);

  // (id, index) sorted by id; built on the first look-up after a change.
  std::vector<std::pair<int64_t, int>> FIDs;
  bool FIndexed = false;
};
