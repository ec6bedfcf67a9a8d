#include "sync/cloud/ToDosThreads.h"

#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/Category.h"
#include "model/types/ToDoList.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CategoriesSync.h"
#include "sync/cloud/CloudCollections.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudStore.h"
#include "sync/cloud/CollectionFolders.h"
#include "sync/cloud/ContactsSync.h"
#include "sync/cloud/EventsSync.h"
#include "sync/cloud/FieldsSync.h"
#include "sync/cloud/LinksThreads.h"
#include "sync/cloud/ToDoListFolders.h"
#include "sync/cloud/ToDosSync.h"
#include "sync/cloud/TreeInfosSync.h"

namespace
{
constexpr int ToDosText = /*lang*/ 1033;
// Reminders go out as e-mail alarms to a collection on this host, whose clients show no pop-up
// alarms; the profile's value "EmailAlarmHost" names another (empty: none).
const QString EmailAlarmHostKey = QStringLiteral("EmailAlarmHost");
const QString DefaultEmailAlarmHost = QStringLiteral("caldav.calendar.yahoo.com");
// The account whose to-dos and lists the one collection holds.
constexpr int32_t Account = 1;
}

// ---------------------------------------------------------------------------------------------
// TToDoListsSyncThread

TToDoListsSyncThread::TToDoListsSyncThread(TOwnCloudSyncThread& Master, TDB& DB) : TBaseOwnCloudThread(Master, DB) {}

TToDoListsSyncThread::~TToDoListsSyncThread()
{
  wait();
}

void TToDoListsSyncThread::ExecuteSync()
{
  FDB = CreateDB();
  TWebDAVCloudStore Store(FThreadManager.Run());
  const TThreadParam& Profile = FThreadManager.ThreadParam();
  FSyncInfo = std::make_unique<TSyncInfoList>(*FDB, Profile.FSyncType);
  const QString File = QString::fromLatin1(CloudFiles::ToDoListsFile);
  WithRetries(File, [&] {
    FSyncInfo->Load(FThreadManager.idDevice(), CloudToDos::ListsSyncInfoDatabase);
    TToDoListInfoList Local(*FDB);
    // The default list of any account, beside the lists of the account the collection holds.
    return CloudTreeInfos::SyncTreesOfAccount(*FDB, Local, Account, 0, Store, File, *FSyncInfo, FDefaultCDidList,
                                              MergeSettings());
  });
}

// ---------------------------------------------------------------------------------------------
// TToDosSyncThread

TToDosSyncThread::TToDosSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TStoringCloudThread* Categories,
                                   TBaseOwnCloudThread* Events)
  : TBaseOwnCloudThread(Master, DB), FCategories(Categories), FEvents(Events)
{
}

TToDosSyncThread::~TToDosSyncThread()
{
  wait();
}

void TToDosSyncThread::StoreParams(TThreadParam& Profile)
{
  if (FGate)
    FGate->Store(Profile);
  if (FToken)
    FToken->Store(Profile);
  if (FCollectionsGate)
    FCollectionsGate->Store(Profile);
}

void TToDosSyncThread::ExecuteSync()
{
  TThreadParam& Profile = FThreadManager.ThreadParam();
  ShowStatusText(Profile.FName, GetLangStr(ToDosText), true);
  StatusProgressCount(6);
  StatusNextStep();
  LogAdd(QStringLiteral("SyncToDos"));
  std::unique_ptr<TDB> DB = CreateDB();
  // Link workers of every kind wait for the to-dos-stored event.
  const TStoredOnExit Signal(FThreadManager.ToDosStoredEvent(), [this] { FThreadManager.SetToDosStored(); });
  TKindLinksThreads Links(FThreadManager, *DB, QString::fromLatin1(CloudFiles::ToDoLinksFile));
  // With a collection per list the collections are the lists: ToDoLists.csv is the one
  // collection's list of them, and a list it dropped would go without the question a collection
  // gone asks.
  const bool PerList = CollectionMode();
  TToDoListsSyncThread Lists(FThreadManager, *DB);
  TFieldsSyncThread Fields(FThreadManager, *DB, itToDo);
  if (!PerList)
    Lists.Start();
  Fields.Start();
  // The to-dos name lists, fields and categories through their pairs, which must be this run's;
  // the collection is the events worker's to make, and is there once its events are stored.
  if ((!PerList && !WaitEvent(Lists.SyncDoneEvent())) || !WaitEvent(Fields.ItemsStoredEvent()) ||
      !WaitEvent(FCategories->ItemsStoredEvent()) || (FEvents && !WaitEvent(FThreadManager.TasksStoredEvent())) ||
      !Links.WaitRead(*this))
    return;
  const bool Assignees = FThreadManager.Syncs(itContact);
  if (Assignees && !WaitEvent(FThreadManager.ContStoredEvent()))
    return;
  const TSyncType SyncType = Profile.FSyncType;
  const int32_t idDevice = FThreadManager.idDevice();
  TCategoryList Categories(*DB);
  Categories.Load(CategoryTypeBit(ctCategory));
  TSyncInfoList CategoryRecords(*DB, SyncType), FieldRecords(*DB, SyncType), Contacts(*DB, SyncType),
    Events(*DB, SyncType), Records(*DB, SyncType);
  CategoryRecords.Load(idDevice, CloudCategories::SyncInfoDatabase);
  FieldRecords.Load(idDevice, CloudFields::ToDoSyncInfoDatabase);
  Contacts.Load(idDevice, CloudContacts::SyncInfoDatabase);
  Events.Load(idDevice, CloudEvents::SyncInfoDatabase);
  CloudToDos::TToDoPairs Pairs;
  Pairs.Categories = {&Categories, &CategoryRecords};
  Pairs.Lists = Lists.SyncInfo();
  Pairs.DefaultRemoteList = Lists.DefaultCDidList();
  Pairs.Fields = &FieldRecords;
  Pairs.Contacts = Assignees ? &Contacts : nullptr;
  Pairs.EmailReminderHost = Profile.FParams.IndexOfName(EmailAlarmHostKey) >= 0 ? Profile.FParams.Value(EmailAlarmHostKey)
                                                                                : DefaultEmailAlarmHost;
  StatusNextStep();
  if (PerList)
  {
    const int32_t Own = Profile.FidThreadParam;
    Pairs.Lists = nullptr;
    Pairs.DefaultRemoteList = 0;
    TToDoListFolders ToDoLists(*DB, Own);
    FCollectionsGate = std::make_unique<CloudFolders::TCollectionsGate>(Profile, QStringLiteral("ToDoCTag"),
                                                                        QStringLiteral("ToDoLastSync"),
                                                                        CloudCollections::LatestToDoChange(*DB, Own));
    TFolderKind Kind;
    Kind.Folders = &ToDoLists;
    Kind.Gate = FCollectionsGate.get();
    Kind.FolderRecords = CloudFolders::ToDoListRecords;
    Kind.ItemRecords = CloudToDos::SyncInfoDatabase;
    Kind.Events = false;
    Kind.ItemType = itToDo;
    Kind.FolderOfSQL = QStringLiteral("select idToDo,idList from ToDoEditView where Status=0 and "
                                      "idList in(select idToDoList from ToDoListEditView where idAccount=%1)")
                         .arg(Own);
    Kind.FolderChangedSQL = QStringLiteral("select Max(LastChanged) from ToDoEditView where Status=0 and idList=:P0");
    // Each to-do has its own resource: its sub-to-dos move by their own.
    Kind.SetFolderSQL = QStringLiteral("update ToDoEditView set idList=:P0 where idToDo=:P1");
    Kind.Merge = [&](const CloudFolders::TPairedCollection& Pair, TCDCalendar& Client, TSyncInfoList& Subset,
                     const TCloudMergeSettings& Settings) {
      // A collection made by this run holds no record's resource: there are no records of an
      // earlier one to drop (they belong to the other collections).
      CloudToDos::TToDosSyncOptions Options{Own, false, &FThreadManager.SyncCancelEvent(), &Events};
      Options.Links = Links.Links();
      Options.idList = static_cast<int32_t>(Pair.idLocal);
      return CloudToDos::SyncToDos(*DB, Client, Subset, Pairs, Options, Settings);
    };
    if (!SyncFolderCollections(*DB, Kind))
      return;
    Categories.Store(false);
    FThreadManager.SetToDosStored();
    Links.Stored();
    Records.Load(idDevice, CloudToDos::SyncInfoDatabase);
    if (!SyncItemAttachments(*DB, itToDo, QStringLiteral("ToDoAttachments"), Records, Own))
      return;
    LogAdd(QStringLiteral("SyncToDos OK"));
    return;
  }
  TCDCalendar Root;
  const CloudCollections::TOpenedCollection Opened = OpenCalendar(Root);
  Records.Load(idDevice, CloudToDos::SyncInfoDatabase);
  LogAdd(QStringLiteral("SyncInfoCount=%1").arg(Records.Count()));
  FGate = std::make_unique<CloudCollections::TCollectionGate>(Profile, QStringLiteral("ToDoCTag"),
                                                               QStringLiteral("ToDoLastSync"), Opened, Records.Count(),
                                                               CloudCollections::LatestToDoChange(*DB, Account));
  if (!FGate->Needed(CloudCollections::HasDeletedItems(*DB, itToDo, Records, Account)))
    LogAdd(QStringLiteral("SyncToDos unchanged"));
  else
  {
    TCloudMergeSettings Settings = MergeSettings();
    Settings.ShowProgress = true;
    FToken = std::make_unique<CloudCollections::TSyncTokenKeeper>(Profile, QStringLiteral("ToDoSyncToken"), Opened.URL);
    CloudToDos::TToDosSyncOptions Options{Account, FGate->NewCollection(), &FThreadManager.SyncCancelEvent(), &Events};
    Options.SyncToken = FToken->Token;
    Options.NewSyncToken = &FToken->NewToken;
    Options.Links = Links.Links();
    if (!CloudToDos::SyncToDos(*DB, Root, Records, Pairs, Options, Settings))
      return;
    FToken->Passed();
    // Categories the to-dos named by a name this vault did not know; the next run sends them.
    Categories.Store(false);
  }
  FThreadManager.SetToDosStored();
  Links.Stored();
  // The attachments follow their to-dos' pairs, stored now; an attachment added to a to-do
  // changes no resource, so they are merged at every run.
  if (!SyncItemAttachments(*DB, itToDo, QStringLiteral("ToDoAttachments"), Records, Account))
    return;
  FGate->Passed();
  LogAdd(QStringLiteral("SyncToDos OK"));
}
