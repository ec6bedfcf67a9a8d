#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "sync/cloud/LinksSync.h"
#include "sync/cloud/OwnCloudSyncThread.h"

class ICloudStore;
class TSyncInfoList;
class TWebDAVCloudStore;

// The workers of a kind's links file: one reads it beside the kind's worker, one turns the rows
// the run added into the cloud's ids and writes the file, one turns the links of the items that
// came down into this vault's ids. Each maps through the pairs of the kinds links name: a kind
// the profile syncs is waited for until its worker stored its items (then its records are that
// worker's), the others' records are read from the vault.
class TLinksSyncBaseThread : public TBaseOwnCloudThread, public ILinkPairs
{
public:
  TLinksSyncBaseThread(TOwnCloudSyncThread& Master, TDB& DB);
  ~TLinksSyncBaseThread() override;

  bool SyncInfo(TItemType Type, const TSyncInfoList*& Records) override;
  bool GetTaskSyncInfo(const TSyncInfoList*& Records) { return SyncInfo(itTask, Records); }
  bool GetToDoSyncInfo(const TSyncInfoList*& Records) { return SyncInfo(itToDo, Records); }
  bool GetNoteSyncInfo(const TSyncInfoList*& Records) { return SyncInfo(itNote, Records); }
  bool GetNoteTabSyncInfo(const TSyncInfoList*& Records) { return SyncInfo(itNoteTab, Records); }
  bool GetContSyncInfo(const TSyncInfoList*& Records) { return SyncInfo(itContact, Records); }
  bool GetContGroupSyncInfo(const TSyncInfoList*& Records) { return SyncInfo(itContGroup, Records); }
  bool GetPassSyncInfo(const TSyncInfoList*& Records) { return SyncInfo(itPassEntry, Records); }
  bool GetPassGroupSyncInfo(const TSyncInfoList*& Records) { return SyncInfo(itPassGroup, Records); }

protected:
  // The worker's own connection, made on first need.
  TDB& OwnDB();

private:
  std::unique_ptr<TDB> FDB;
  // Records read from the vault, by type; those taken from a worker are not held here.
  std::unique_ptr<TSyncInfoList> FLoaded[ItemTypeCount];
  const TSyncInfoList* FRecords[ItemTypeCount] = {};
};

// Reads the links file into Links (a missing file is an empty list).
class TWDLinksLoadThread : public TBaseOwnCloudThread
{
public:
  TWDLinksLoadThread(TOwnCloudSyncThread& Master, TDB& DB, ICloudStore& Store, bool Encrypt, const QString& WDFileName,
                     TWDLinkList& Links);
  ~TWDLinksLoadThread() override;

protected:
  void ExecuteSync() override;

private:
  ICloudStore& FStore;
  TWDLinkList& FLinks;
  QString FWDFileName;
  bool FEncrypt;
};

// Turns the targets of the rows added during the run into the cloud's ids and writes the file
// when a row was added or removed, or when the run re-encrypts its files. It owns Links from
// its start on; a kind's pairs that cannot be had leave the file unwritten.
class TWDLinksSyncThread : public TLinksSyncBaseThread
{
public:
  TWDLinksSyncThread(TOwnCloudSyncThread& Master, TDB& DB, ICloudStore& Store, bool Encrypt,
                     const QString& WDFileName, const QString& DatabaseName, TWDLinkList& Links);
  ~TWDLinksSyncThread() override;

protected:
  void ExecuteSync() override;

private:
  ICloudStore& FStore;
  TWDLinkList& FLinks;
  QString FDatabaseName;
  QString FWDFileName;
  bool FEncrypt;
};

// Turns the links of the items that came down from the cloud (SyncIDs, their local ids in
// decimal) into this vault's ids, in the vault alone.
class TLinksSyncThread : public TLinksSyncBaseThread
{
public:
  TLinksSyncThread(TOwnCloudSyncThread& Master, TDB& DB, const QStringList& SyncIDs);
  ~TLinksSyncThread() override;

protected:
  void ExecuteSync() override;

private:
  const QStringList& FSyncIDs;
};

// A kind's links file around its worker's merge, the same for events (TaskLinks.csv) and to-dos
// (ToDoLinks.csv): read from the worker's start on, beside it; once the kind's items and records
// are stored, the rows the run added go up naming the cloud's ids, and the links of the items
// that came down are mapped to this vault's. Freeing it waits for its threads.
class TKindLinksThreads
{
public:
  TKindLinksThreads(TOwnCloudSyncThread& Master, TDB& DB, const QString& WDFileName);
  ~TKindLinksThreads();
  // Worker waits until the file is read: false when the run stopped meanwhile.
  bool WaitRead(TBaseOwnCloudThread& Worker);
  // What the merge carries the links by; none before the file was read.
  CloudLinks::TRunLinks Links();
  // The kind's items and records are stored (the master's event of the kind is set): the file
  // goes up and the links come down. Once; nothing when the file was not read.
  void Stored();

private:
  TOwnCloudSyncThread& FMaster;
  TDB& FDB;
  QString FWDFileName;
  std::unique_ptr<TWebDAVCloudStore> FStore;
  // Freed in the reverse order: the reader, the mapping, the ids, the writer, the file's rows.
  TWDLinkList FLinks;
  std::unique_ptr<TWDLinksSyncThread> FWrite;
  QStringList FSyncIDs;
  std::unique_ptr<TLinksSyncThread> FMap;
  std::unique_ptr<TWDLinksLoadThread> FLoad;
  bool FRead = false;
};
