#include "sync/cloud/NotesThreads.h"

#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "sync/cloud/AttachmentsSync.h"
#include "sync/cloud/CloudStore.h"
#include "sync/cloud/LinksSync.h"
#include "sync/cloud/LinksThreads.h"
#include "sync/cloud/NoteIconsSync.h"
#include "sync/cloud/NoteTabsSync.h"
#include "sync/cloud/NotesSync.h"

namespace
{
constexpr int NotesText = /*lang*/ 1031;
const QString FolderSeenKey = QStringLiteral("NotesFolderTag");
}

// ---------------------------------------------------------------------------------------------
// TNoteTreesSyncThread

TNoteTreesSyncThread::TNoteTreesSyncThread(TOwnCloudSyncThread& Master, TDB& DB) : TBaseOwnCloudThread(Master, DB) {}

TNoteTreesSyncThread::~TNoteTreesSyncThread()
{
  wait();
}

void TNoteTreesSyncThread::ExecuteSync()
{
  FDB = CreateDB();
  TWebDAVCloudStore Store(FThreadManager.Run());
  const TThreadParam& Profile = FThreadManager.ThreadParam();
  FSyncInfo = std::make_unique<TSyncInfoList>(*FDB, Profile.FSyncType);
  WithRetries(QString::fromLatin1(CloudFiles::NoteTreesFile), [&] {
    FSyncInfo->Load(FThreadManager.idDevice(), CloudNotes::TreesSyncInfoDatabase);
    return CloudNotes::SyncNoteTrees(*FDB, Store, CloudNotes::SyncedAccount(Profile), *FSyncInfo, FDefaultCDidTree,
                                     MergeSettings());
  });
}

// ---------------------------------------------------------------------------------------------
// TNotesSyncThread

TNotesSyncThread::TNotesSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TBaseOwnCloudThread* Icons)
  : TBaseOwnCloudThread(Master, DB), FIcons(Icons)
{
}

TNotesSyncThread::~TNotesSyncThread()
{
  wait();
}

void TNotesSyncThread::StoreParams(TThreadParam& Profile)
{
  Profile.FParams.SetValue(FolderSeenKey, FFolderSeen);
}

void TNotesSyncThread::ExecuteSync()
{
  // Link workers of every kind wait for the notes-stored event: however this ends, it is
  // signalled (without records when the notes were not merged).
  struct TNotesStored
  {
    TOwnCloudSyncThread& Master;
    ~TNotesStored()
    {
      if (!Master.NotesStoredEvent().IsSet())
        Master.SetNotesStored(nullptr, nullptr);
    }
  };
  const TThreadParam& Profile = FThreadManager.ThreadParam();
  ShowStatusText(Profile.FName, GetLangStr(NotesText), true);
  LogAdd(QStringLiteral("SyncNotes"));
  std::unique_ptr<TDB> DB = CreateDB();
  TWebDAVCloudStore Store(FThreadManager.Run());
  // The links file is read beside the merge, by a client of its own that also writes it.
  TWebDAVCloudStore LinksStore(FThreadManager.Run());
  TWDLinkList Links(DB->DatabaseName());
  QStringList SyncIDs;
  const QString LinksFile = QString::fromLatin1(CloudFiles::NoteLinksFile);
  const TNotesStored Signal{FThreadManager};
  TNoteTreesSyncThread Trees(FThreadManager, *DB);
  Trees.Start();
  TWDLinksLoadThread LinksLoad(FThreadManager, *DB, LinksStore, false, LinksFile, Links);
  LinksLoad.Start();
  // Trees and icons are named through those kinds' pairs, stored when their runs end; the merge
  // touches the links once they are read.
  if (!WaitEvent(Trees.SyncDoneEvent()) || (FIcons && !WaitEvent(FIcons->SyncDoneEvent())) ||
      !WaitEvent(LinksLoad.SyncDoneEvent()) || !Trees.SyncInfo())
    return;
  const TSyncType SyncType = Profile.FSyncType;
  const int32_t idDevice = FThreadManager.idDevice();
  const int32_t idAccount = CloudNotes::SyncedAccount(Profile);
  TSyncInfoList Icons(*DB, SyncType);
  Icons.Load(idDevice, CloudNoteIcons::SyncInfoDatabase);
  FNotes = std::make_unique<TSyncInfoList>(*DB, SyncType);
  const CloudNotes::TNotesPairs Pairs{Trees.SyncInfo(), Trees.DefaultCDidTree(), &Icons};
  if (!WithRetries(QString::fromLatin1(CloudFiles::NotesFile), [&] {
        FNotes->Load(idDevice, CloudNotes::SyncInfoDatabase);
        return CloudNotes::SyncNotes(*DB, Store, idAccount, *FNotes, Pairs, MergeSettings(), Links, SyncIDs);
      }) ||
      StatusCancel())
    return;
  // The tabs are placed by their notes' pairs, stored now.
  FTabSyncInfo = std::make_unique<TSyncInfoList>(*DB, SyncType);
  FFolderSeen = Profile.FParams.Value(FolderSeenKey);
  if (!WithRetries(QString::fromLatin1(CloudFiles::NoteTabsFile), [&] {
        FTabSyncInfo->Load(idDevice, CloudNoteTabs::SyncInfoDatabase);
        return CloudNoteTabs::SyncNoteTabs(*DB, Store, idAccount, *FTabSyncInfo, *FNotes, MergeSettings(), Links,
                                           SyncIDs, &FFolderSeen);
      }) ||
      StatusCancel())
    return;
  FThreadManager.SetNotesStored(FNotes.get(), FTabSyncInfo.get());
  // The links go up naming the cloud's ids and those that came down this vault's, beside the
  // attachments.
  TWDLinksSyncThread LinksWrite(FThreadManager, *DB, LinksStore, false, LinksFile, DB->DatabaseName(), Links);
  LinksWrite.Start();
  TLinksSyncThread ItemLinks(FThreadManager, *DB, SyncIDs);
  ItemLinks.Start();
  CloudAttachments::TAttachmentsKind Kind;
  Kind.ParentType = itNote;
  Kind.Folder = QStringLiteral("NoteAttachments");
  Kind.IndexFile = QString::fromLatin1(CloudFiles::NoteAttachmentsFile);
  Kind.ParentSyncInfo = FNotes.get();
  WithRetries(Kind.IndexFile, [&] {
    return CloudAttachments::SyncAttachments(*DB, Store, Kind, SyncType, idDevice, MergeSettings());
  });
  if (!StatusCancel())
    LogAdd(QStringLiteral("SyncNotes OK"));
}
