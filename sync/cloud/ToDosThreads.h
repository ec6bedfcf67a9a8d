#pragma once

#include <memory>

#include "sync/cloud/OwnCloudSyncThread.h"

class TSyncInfoList;

// With to-dos: the to-do lists (ToDoLists.csv), which the to-dos name. Started by the to-dos
// worker; its records and the cloud's default list are read once its run ended.
class TToDoListsSyncThread : public TBaseOwnCloudThread
{
public:
  TToDoListsSyncThread(TOwnCloudSyncThread& Master, TDB& DB);
  ~TToDoListsSyncThread() override;

  const TSyncInfoList* SyncInfo() const { return FSyncInfo.get(); }
  // The remote id of the default to-do list after the run, where to-dos that name no list
  // belong; 0 when it has none.
  int32_t DefaultCDidList() const { return FDefaultCDidList; }

protected:
  void ExecuteSync() override;

private:
  std::unique_ptr<TDB> FDB;
  std::unique_ptr<TSyncInfoList> FSyncInfo;
  int32_t FDefaultCDidList = 0;
};

// With to-dos: their lists and field definitions (TaskFields.csv) first, then the to-dos of the
// cloud's CalDAV collection, once the categories (and, when the profile syncs them, the
// contacts) they name are stored and the events' worker has prepared the collection; then their
// attachments (ToDoAttachments.csv and ToDoAttachments/). A profile with a collection per list
// merges the lists of its own account with the collections instead of ToDoLists.csv, and each
// list's to-dos with its collection.
class TToDosSyncThread : public TBaseOwnCloudThread
{
public:
  // Events: the run's events worker, which makes the collection; none when the run has none.
  TToDosSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TStoringCloudThread* Categories, TBaseOwnCloudThread* Events);
  ~TToDosSyncThread() override;
  void StoreParams(TThreadParam& Profile) override;

protected:
  void ExecuteSync() override;

private:
  TStoringCloudThread* FCategories;
  TBaseOwnCloudThread* FEvents;
  std::unique_ptr<CloudCollections::TCollectionGate> FGate;
  std::unique_ptr<CloudCollections::TSyncTokenKeeper> FToken;
  // With a collection per list.
  std::unique_ptr<CloudFolders::TCollectionsGate> FCollectionsGate;
};
