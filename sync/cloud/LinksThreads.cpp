#include "sync/cloud/LinksThreads.h"

#include "foundation/db/DB.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudStore.h"

namespace
{
// A links file another vault stores meanwhile is read and merged again this many times.
constexpr int StoreAttempts = 4;

// The partition of each linkable kind's sync records.
int32_t SyncInfoDatabase(TItemType Type)
{
  switch (Type)
  {
    case itTask: return -1;
    case itToDo: return -4;
    case itNote: return -11;
    case itNoteTab: return -12;
    case itContact: return -7;
    case itContGroup: return -9;
    case itPassEntry: return -15;
    case itPassGroup: return -16;
    default: return 0;
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TLinksSyncBaseThread

TLinksSyncBaseThread::TLinksSyncBaseThread(TOwnCloudSyncThread& Master, TDB& DB) : TBaseOwnCloudThread(Master, DB) {}

TLinksSyncBaseThread::~TLinksSyncBaseThread()
{
  // The body reads the records and the connection: it ends before they go.
  wait();
}

TDB& TLinksSyncBaseThread::OwnDB()
{
  if (!FDB)
    FDB = CreateDB();
  return *FDB;
}

bool TLinksSyncBaseThread::SyncInfo(TItemType Type, const TSyncInfoList*& Records)
{
  Records = nullptr;
  const int32_t Database = SyncInfoDatabase(Type);
  if (Database == 0)
    return true;
  if (FRecords[Type])
  {
    Records = FRecords[Type];
    return true;
  }
  // The password family, notes and contacts have workers of their own in a run; the records of
  // the other kinds are the vault's.
  if ((Type == itPassEntry || Type == itPassGroup) && FThreadManager.Syncs(itPassEntry))
  {
    if (!WaitEvent(FThreadManager.PassStoredEvent()))
      return false;
    // Null when the merge was skipped: the pairs stand as they are stored.
    FRecords[Type] = FThreadManager.PassSyncInfo(Type == itPassGroup);
  }
  if ((Type == itNote || Type == itNoteTab) && FThreadManager.Syncs(itNote))
  {
    if (!WaitEvent(FThreadManager.NotesStoredEvent()))
      return false;
    FRecords[Type] = FThreadManager.NotesSyncInfo(Type == itNoteTab);
  }
  // The records of contacts, events and to-dos are read from the vault once their workers
  // stored them.
  if ((Type == itContact || Type == itContGroup) && FThreadManager.Syncs(itContact) &&
      !WaitEvent(FThreadManager.ContStoredEvent()))
    return false;
  if (Type == itTask && FThreadManager.CarriesEvents() && !WaitEvent(FThreadManager.TasksStoredEvent()))
    return false;
  if (Type == itToDo && FThreadManager.CarriesToDos() && !WaitEvent(FThreadManager.ToDosStoredEvent()))
    return false;
  if (!FRecords[Type])
  {
    FLoaded[Type] = std::make_unique<TSyncInfoList>(OwnDB(), FThreadManager.ThreadParam().FSyncType);
    FLoaded[Type]->Load(FThreadManager.idDevice(), Database);
    FRecords[Type] = FLoaded[Type].get();
  }
  Records = FRecords[Type];
  return true;
}

// ---------------------------------------------------------------------------------------------
// TWDLinksLoadThread

TWDLinksLoadThread::TWDLinksLoadThread(TOwnCloudSyncThread& Master, TDB& DB, ICloudStore& Store, bool Encrypt,
                                       const QString& WDFileName, TWDLinkList& Links)
  : TBaseOwnCloudThread(Master, DB), FStore(Store), FLinks(Links), FWDFileName(WDFileName), FEncrypt(Encrypt)
{
}

TWDLinksLoadThread::~TWDLinksLoadThread()
{
  wait();
}

void TWDLinksLoadThread::ExecuteSync()
{
  FLinks.LoadFromFile(FStore, FWDFileName, FEncrypt);
}

// ---------------------------------------------------------------------------------------------
// TWDLinksSyncThread

TWDLinksSyncThread::TWDLinksSyncThread(TOwnCloudSyncThread& Master, TDB& DB, ICloudStore& Store, bool Encrypt,
                                       const QString& WDFileName, const QString& DatabaseName, TWDLinkList& Links)
  : TLinksSyncBaseThread(Master, DB), FStore(Store), FLinks(Links), FDatabaseName(DatabaseName),
    FWDFileName(WDFileName), FEncrypt(Encrypt)
{
}

TWDLinksSyncThread::~TWDLinksSyncThread()
{
  wait();
}

void TWDLinksSyncThread::ExecuteSync()
{
  LogAdd(QStringLiteral("TWDLinksSyncThread.ExecuteSync %1 %2").arg(FWDFileName).arg(FLinks.Count()));
  if (!CloudLinks::LinksToRemote(FLinks, FDatabaseName, *this))
    return;
  // The items this run sent name their rows: another vault's store of the file meanwhile is
  // read again and takes this run's rows of those items, the other rows as that vault left them.
  for (int Attempt = 1;; ++Attempt)
    try
    {
      // A held old password: the run writes its files anew under the account's.
      FLinks.StoreToFile(FStore, FWDFileName, FEncrypt, !FThreadManager.OldEncrPass().isEmpty());
      return;
    }
    catch (const ECloudStoreConflict& E)
    {
      LogAdd(QStringLiteral("StoreConflict ") + FWDFileName + u' ' + E.Message());
      if (Attempt == StoreAttempts || StatusCancel())
        throw;
      TWDLinkList Fresh(FLinks.DatabaseName());
      Fresh.LoadFromFile(FStore, FWDFileName, FEncrypt);
      FLinks.MergeInto(Fresh);
      FLinks = std::move(Fresh);
    }
}

// ---------------------------------------------------------------------------------------------
// TLinksSyncThread

TLinksSyncThread::TLinksSyncThread(TOwnCloudSyncThread& Master, TDB& DB, const QStringList& SyncIDs)
  : TLinksSyncBaseThread(Master, DB), FSyncIDs(SyncIDs)
{
}

TLinksSyncThread::~TLinksSyncThread()
{
  wait();
}

void TLinksSyncThread::ExecuteSync()
{
  if (!FSyncIDs.isEmpty())
    CloudLinks::SyncItemsLinks(OwnDB(), FSyncIDs, *this);
}

// ---------------------------------------------------------------------------------------------
// TKindLinksThreads

TKindLinksThreads::TKindLinksThreads(TOwnCloudSyncThread& Master, TDB& DB, const QString& WDFileName)
  : FMaster(Master), FDB(DB), FWDFileName(WDFileName), FStore(std::make_unique<TWebDAVCloudStore>(Master.Run())),
    FLinks(DB.DatabaseName())
{
  FLoad = std::make_unique<TWDLinksLoadThread>(Master, DB, *FStore, false, WDFileName, FLinks);
  FLoad->Start();
}

TKindLinksThreads::~TKindLinksThreads()
{
  FLoad.reset();
  FMap.reset();
  FSyncIDs.clear();
  FWrite.reset();
}

bool TKindLinksThreads::WaitRead(TBaseOwnCloudThread& Worker)
{
  FRead = Worker.WaitEvent(FLoad->SyncDoneEvent());
  return FRead;
}

CloudLinks::TRunLinks TKindLinksThreads::Links()
{
  return FRead ? CloudLinks::TRunLinks{&FLinks, &FSyncIDs} : CloudLinks::TRunLinks{};
}

void TKindLinksThreads::Stored()
{
  if (!FRead || FWrite)
    return;
  FWrite = std::make_unique<TWDLinksSyncThread>(FMaster, FDB, *FStore, false, FWDFileName, FDB.DatabaseName(), FLinks);
  FWrite->Start();
  FMap = std::make_unique<TLinksSyncThread>(FMaster, FDB, FSyncIDs);
  FMap->Start();
}
