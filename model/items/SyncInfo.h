#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/db/DB.h"
#include "foundation/core/DateTime.h"
#include "model/items/ObjectList.h"
#include "model/items/SyncType.h"

class TSyncInfoList;

// A sync record: which local item stands for which record on the other side of one peer, and
// the content hash of the pair when it was last matched. The remote record is known by a
// 64-bit id and/or a text id with an optional second text id.
//
// The setters store only a different value and then flag the record changed; the fields are
// read directly.
class TSyncInfo
{
public:
  explicit TSyncInfo(TSyncInfoList* List);

  // Columns idRecord, Hash, idLocalRecord, LastChanged, IDStr of the list's select. A text id
  // holding "," splits there: the text before it is IDStr, the rest ID2Str.
  void LoadFromSQL(TSQL& Row);
  // Runs one of the two statements TSyncInfoList::Store prepares, told apart by their number
  // of parameters: the insert (six) writes a new record, the update a changed one. idDatabase
  // other than 0 replaces the list's partition in the insert.
  void StoreToSQL(TSQL& Statement, int32_t idDatabase);
  // Writes this record alone, in a write transaction of its own unless InTransaction: a new
  // record is inserted (in partition idDatabase, or the list's when 0); a changed one is
  // updated and, when idDatabase is not 0, moved to that partition.
  void Store(int32_t idDatabase = 0, bool InTransaction = false);

  void SetidRecord(int64_t Value);
  void SetidLocalRecord(int64_t Value);
  // A new text id empties the second text id.
  void SetIDStr(const QString& Value);
  void SetID2Str(const QString& Value);
  void SetHash(int32_t Value);
  // From now on the record is stored with this last-change time instead of the moment it is
  // stored: the time of the item version the run handled (sent, or stored in the vault). A local
  // change made while the run goes on, or in the millisecond the record is stored, is then still
  // later than the record. A record written with the moment of its store stays valid: that
  // moment is never earlier than the item version it covered.
  void SetLastChanged(TDateTime Value);
  // For a peer that tells its own changes by comparing its times with the record's (the
  // phones), whose records must stay about the moment of the run: Version is the last-change time
  // of the local item version the run handled (the record's local id is that item's id). The
  // record is stored with the moment of its store a millisecond early, or with Version when that
  // is later; with Version itself when the vault's item no longer carries it (changed while the
  // run went on, or not yet committed). A local change made in the millisecond of the store or
  // while the run went on is then later than the record. ItemID false: the local id names no
  // item of the vault (a field definition): the vault is not read, and only a change in the
  // millisecond of the store is told.
  void SetHandledVersion(TDateTime Version, bool ItemID = true);

  // The text of the IDStr column: IDStr, or IDStr + "," + ID2Str when there is a second one.
  QString IDStrColumn() const;

  TSyncInfoList* FList;
  int64_t FidRecord = 0;  // 0 when the peer knows the record by text ids only
  int64_t FidLocalRecord = 0;
  QString FIDStr;
  QString FID2Str;
  int32_t FHash = 0;  // computed by the caller
  TDateTime FLastChanged;  // as loaded, or as SetLastChanged set it
  bool FIsNew = true;
  bool FChanged = false;
  // Scratch references for the callers' objects during one run; neither stored nor owned.
  void* FPLocalRecord = nullptr;
  void* FPRecord = nullptr;

private:
  bool FStamped = false;  // SetLastChanged was called: FLastChanged is stored
  bool FVersioned = false;  // SetHandledVersion was called
  bool FVersionOfItem = true;
  TDateTime FVersion;
  TDateTime StoredStamp() const;
  template <typename T>
  void SetField(T& Field, const T& Value)
  {
    if (Field == Value)
      return;
    Field = Value;
    FChanged = true;
  }
};

// The sync records of one kind of peer, one peer (idDevice: a sync profile's id, for example)
// and one partition of that peer (idDatabase), loaded together, changed in memory and written
// back in one pass. Load before adding: it fixes the peer and the partition.
class TSyncInfoList : public TObjectList<TSyncInfo>
{
public:
  TSyncInfoList(TDB& DB, TSyncType SyncType);

  TDB& DB() const { return FDB; }
  TSyncType SyncType() const { return FSyncType; }
  int32_t idDevice() const { return FidDevice; }
  int32_t idDatabase() const { return FidDatabase; }

  // Empties the list and loads the records of the peer and partition, in row order.
  void Load(int32_t idDevice, int32_t idDatabase);
  // Inserts the new records and updates the changed ones, in one write transaction (its own
  // unless InTransaction); ShowProgress advances the status display. An empty list writes
  // nothing and opens no transaction.
  void Store(bool ShowProgress, bool InTransaction);

  TSyncInfo* AddNew();
  // A new record with these values set as they are (new, not flagged changed); its index.
  int Add(int64_t idRecord, int64_t idLocalRecord, int32_t Hash, const QString& IDStr, const QString& ID2Str = QString());
  int Add(int64_t idRecord, int64_t idLocalRecord, const QString& IDStr, const QString& ID2Str = QString());

  // Deletes the record at Index from the vault at once (write transaction of its own unless
  // InTransaction) and then from the list. Index -1 does nothing.
  void Delete(int Index, bool InTransaction);
  // Deletes the records of the comma text of local item ids; ids without a record are
  // skipped. One transaction for all, its own unless InTransaction.
  void Delete(const QString& IDs, bool InTransaction);
  // Deletes every stored record of the peer and partition; the list in memory stays.
  void DeleteAll(int32_t idDevice, int32_t idDatabase);

  // Searches from the last record: by local id (Local) or remote id; -1 when none.
  int IndexOfSyncInfo(bool Local, int64_t id) const;
  // By remote id, the argument read as a signed 32-bit value.
  int IndexOfSyncInfo(int32_t idRecord) const;
  // By text id, exact and case-sensitive.
  int IndexOfSyncInfo(const QString& IDStr) const;

  // From the first record: a record whose local id is id gives its remote id; otherwise,
  // unless LocalOnly, one whose remote id is id gives its local id. Other is unchanged when
  // false is returned.
  bool FindID(int64_t id, int64_t& Other, bool LocalOnly = false) const;
  // The text id of the first record of that local id.
  bool FindID(int64_t idLocal, QString& IDStr) const;
  // True when both ids are 0, or a record pairs them in either order.
  bool FindIDs(int64_t id1, int64_t id2) const;

private:
  void DeleteStored(int64_t idLocalRecord);

  TDB& FDB;
  TSyncType FSyncType;
  int32_t FidDevice = 0;
  int32_t FidDatabase = 0;
};
