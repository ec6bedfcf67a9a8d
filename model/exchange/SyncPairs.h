#pragma once

#include <cstdint>
#include <memory>

#include "model/items/SyncInfo.h"

class TDB;

// The database id as the file holds it now. A connection keeps the id it read first, which a
// merge with a copy of the file changes.
int32_t StoredDBID(TDB& DB);

// The sync records of one set of items between two vaults, as a merge sees them: in memory the
// local id is always database 1's and the remote id database 2's.
//
// The records live in one of the two files. Those of a first merge go to database 2. A file
// keeps its records from its own point of view: its own item ids in idLocalRecord, the other
// file's id as the device. So the same records serve when the two files meet the other way
// round (a vault exported to another file and later importing from it), where database 2 of
// the first merge is database 1.
//
// A record's time is the last-change time of the version the merge last copied or joined, which
// both items carry from then on (a record of an earlier version of the merge holds the moment of
// its store, never earlier): a change on either side made after the merge read the item is later.
class TSyncPairs
{
public:
  // The records stored in database 1 for database 2; when there are none, those stored in
  // database 2 for database 1 (possibly none, so that new ones are stored there).
  TSyncPairs(TDB& DB1, TDB& DB2, int32_t idSet, TSyncType SyncType);
  ~TSyncPairs();
  TSyncPairs(const TSyncPairs&) = delete;
  TSyncPairs& operator=(const TSyncPairs&) = delete;

  int Count() const { return FList->Count(); }
  TSyncInfo* Get(int Index) const { return FList->Get(Index); }
  // True when the records are kept in database 2.
  bool InOther() const { return FInOther; }

  // A new record pairing the two ids, stored by Store.
  TSyncInfo* Add(int64_t idLocal, int64_t idRemote);
  // Deletes the record's row at once (in write transaction 1 when the file has it open), then
  // the record.
  void Delete(int Index);
  // Writes the new and changed records in one transaction of their file.
  void Store();

  // The other side's id of a paired id: ToRemote maps a local id to its remote one, else a
  // remote id to its local one. False without a pair (Other unchanged).
  bool Translate(int64_t id, bool ToRemote, int64_t& Other) const;
  // The index of the record of that local (Local) or remote id, -1 for none.
  int IndexOf(bool Local, int64_t id) const;

private:
  // Turns every record between the file's point of view and the merge's.
  void SwapSides();

  std::unique_ptr<TSyncInfoList> FList;
  TDB* FDB;  // the file that keeps the records
  bool FInOther = false;
};
