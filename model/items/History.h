#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/DateTime.h"
#include "model/items/ObjectList.h"

class TDB;
class THistoryList;

// One earlier version of an item, as the vault's triggers recorded it when a user changed the
// item.
class THistoryItem
{
public:
  explicit THistoryItem(THistoryList* List) : FList(List) {}

  // Copies this version's values back into the item's row (for a note with tab history: into
  // its tabs of this version) and removes the version, in one write transaction. The values
  // replaced become the newest version. When the row (or no tab of the version) exists any
  // more, nothing is changed, the version stays and the failure is raised.
  void Restore(int64_t idItem);

  THistoryList* FList;
  QString FName;  // the version's title as plain text; for a note, " - " and the changed tab
  int32_t idHistory = 0;
  TDateTime LastChanged;  // when the version was replaced
  int32_t idEditor = 0;  // who replaced it
};

// The earlier versions of one item, newest first.
class THistoryList : public TObjectList<THistoryItem>
{
public:
  explicit THistoryList(TDB& DB) : FDB(DB) {}

  TDB& DB() const { return FDB; }
  THistoryItem* AddNew();

  // Empties the list and loads the versions of the item; a note gives one entry per tab that
  // changed in a version. Types that keep no history give an empty list.
  void Load(int64_t idItem);

private:
  TDB& FDB;
};

// ",C.<column>=H.<column>" for every column of the comma list, concatenated.
QString GetUpdateFields(const QString& Columns);
