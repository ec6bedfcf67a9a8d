#pragma once

#include <QString>
#include <cstdint>

#include "foundation/core/ItemType.h"
#include "model/items/ItemTypeSet.h"
#include "foundation/core/DateTime.h"
#include "model/items/ObjectList.h"

class TDB;
class TFbSQL;
class TDeletedItemList;

// A light row of an item of any kind: what the item picker, link resolution and the trash show
// of it without loading the item itself.
class TDeletedItem
{
public:
  explicit TDeletedItem(TDeletedItemList* List) : FList(List) {}

  // Filled on first use.
  QString GetAttachmentNames();
  // The names of the item's attachments joined by ", "; a trashed series member shows those of
  // its series master, a mail message leaves out its inline objects.
  void UpdateAttachmentNames();
  // The sharing state of the read mask, as items have it.
  uint8_t GetStatus() const;
  bool GetStatusReadOnly() const { return FWriteAccess == 0; }

  // Columns: 0 type, 1 id, 2 parent, 3 created, 4 last changed, 5 deleted, 6 subject, 7 path,
  // and, in rows of more than nine columns, 8 read mask and 9 write mask.
  void LoadFromSQL(TFbSQL& Row);

  TItemType FItemType = itContact;
  int64_t FidItem = 0;
  int64_t FidParent = 0;
  TDateTime FCreated;
  TDateTime FLastChanged;
  TDateTime FDeleted;
  QString FSubject;
  QString FPath;
  uint64_t FReadAccess = 0;
  uint64_t FWriteAccess = 0;
  bool FAttNamesLoaded = false;
  QString FAttachmentNames;
  TDeletedItemList* FList;
};

// The rows of the connected user's items in the trash.
class TDeletedItemList : public TObjectList<TDeletedItem>
{
public:
  explicit TDeletedItemList(TDB& DB) : FDB(DB) {}
  virtual ~TDeletedItemList() = default;

  TDB& GetDB() const { return FDB; }

  // Adds a row per row of the executed statement and closes it. A row with a read mask of 0
  // (column 8, when the row has nine columns or more) is a private item's and is skipped
  // unless FLoadPrivate; the trash rows carry the editor there, which is never 0.
  void LoadFromSQL(TFbSQL& SQL);
  // Empties the list and reads the whole trash.
  void LoadAll();
  // Adds the trash rows of one item.
  void Load(int64_t idItem);

  bool FLoadPrivate = false;

private:
  TDB& FDB;
};

constexpr TItemTypes AllItemTypes = (TItemTypes(1) << ItemTypeCount) - 1;

// The rows of live items of the chosen kinds, for searching everything at once. Only the kinds
// the edition offers are read.
class TAllItemList : public TDeletedItemList
{
public:
  using TDeletedItemList::TDeletedItemList;

  // Empties the list and reads every kind of ItemTypes that has rows here, kind by kind in
  // type order. IncludeDeleted reads trashed rows too; IncludeOccurrences reads every event of
  // a series, not only single events and series masters.
  void Load(TItemTypes ItemTypes, bool IncludeDeleted, bool IncludeOccurrences);
  // Adds the row of the item with that id (whatever the list holds already), when its kind is
  // offered.
  void LoadByID(bool IncludeDeleted, int64_t ID);
};

// The number of rows TAllItemList::Load with the same arguments reads, private ones included.
int AllItemsCount(TDB& DB, TItemTypes ItemTypes, bool IncludeDeleted, bool IncludeOccurrences);

// The number of earlier versions the vault keeps of all items.
int GetHistoryCount(TDB& DB);
// Removes earlier versions in its own write transaction 1: with Days above 0 those replaced
// more than Days days ago, with Count above 0 all but the newest Count of each item. A limit of
// 0 is no limit: with both 0 every version stays.
void DeleteItemsHistory(TDB& DB, int Days, int Count);
// Removes every earlier version of every item, in its own write transaction 1.
void DeleteAllItemsHistory(TDB& DB);
