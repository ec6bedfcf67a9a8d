#include "sync/cloud/OwnCloudSyncThread.h"

#include <QUrl>
#include <algorithm>

#include "foundation/core/ProgramFolders.h"
#include "foundation/core/Status.h"
#include "foundation/db/Logs.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/net/DavConnection.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/settings/LangStr.h"
#include "model/items/SyncInfo.h"
#include "sync/cloud/CalDavItems.h"
#include "foundation/core/Notifier.h"
#include "foundation/db/ChangedItems.h"
#include "model/items/WriteTransaction.h"
#include "model/items/ThreadParam.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CalendarFolders.h"
#include "sync/cloud/CategoriesSync.h"
#include "sync/cloud/CloudAccount.h"
#include "sync/cloud/CloudCollections.h"
#include "sync/cloud/CloudLocks.h"
#include "sync/cloud/CloudStore.h"
#include "sync/cloud/CollectionFolders.h"
#include "sync/cloud/CloudSums.h"
#include "sync/cloud/ContactsThreads.h"
#include "sync/cloud/EventsSync.h"
#include "sync/cloud/FieldsSync.h"
#include "sync/cloud/LinksSync.h"
#include "sync/cloud/LinksThreads.h"
#include "sync/cloud/NoteIconsSync.h"
#include "sync/cloud/NotesThreads.h"
#include "sync/cloud/PassEntriesSync.h"
#include "sync/cloud/PassGroupsSync.h"
#include "sync/cloud/AttachmentsSync.h"
#include "sync/cloud/TemplatesSync.h"
#include "sync/cloud/ToDosThreads.h"
#include "sync/threads/SyncThreadList.h"

namespace
{
constexpr int LoginRefusedText = /*lang*/ 1037;
constexpr int NotDavText = /*lang*/ 4269;
constexpr int ServiceDownText = /*lang*/ 1372;
constexpr int SynchronizingText = /*lang*/ 6031;
constexpr int ConnectingText = /*lang*/ 1038;
constexpr int StoringSettingsText = /*lang*/ 6032;
constexpr int PassEntriesText = /*lang*/ 1036;
constexpr int EventsText = /*lang*/ 1032;
constexpr int NotSyncedText = /*lang*/ 4343;
constexpr int NoOldPasswordText = /*lang*/ 4344;
constexpr int KeptChangingText = /*lang*/ 4346;
constexpr int LockedText = /*lang*/ 4362;
constexpr int NotFetchedText = /*lang*/ 4350;
constexpr int PlainHttpRefusedText = /*lang*/ 4353;
constexpr int CountsText = /*lang*/ 4354;
constexpr int NotCarriedText = /*lang*/ 4363;
constexpr int StoreAttempts = 3;
// The profile's trusted certificate: "<scheme://host:port>=<key>".
const char* const TrustedKeyParam = "TrustedKey";
// The password entries' worker: its text, the file read, the entries loaded and the merge's five.
constexpr int PassEntriesSteps = 8;

// An answer of the old-password question that stands for "overwrite the cloud's files" and one
// for an empty answer.
const QString OverwriteAnswer = QString(QChar(1));
const QString EmptyAnswer = QString(QChar(2));

std::mutex& GlobalLock()
{
  static std::mutex Lock;
  return Lock;
}
std::shared_ptr<ICloudSyncPrompts>& Prompts()
{
  static std::shared_ptr<ICloudSyncPrompts> Instance;
  return Instance;
}
std::function<void(const QString&)>& LogHandler()
{
  static std::function<void(const QString&)> Handler;
  return Handler;
}
std::shared_ptr<ICloudSyncPrompts> CurrentPrompts()
{
  std::lock_guard Guard(GlobalLock());
  return Prompts();
}

QString ChangeLine(const TCloudChange& Change)
{
  static const char* const Words[] = {"Added", "Changed", "Deleted", "Conflict", "Failed"};
  QString Line = QLatin1String(Words[Change.What]) + ' ' + Change.Noun +
                 (Change.InCloud ? QStringLiteral(" in the cloud: ") : QStringLiteral(" here: ")) + Change.Title;
  if (!Change.Detail.isEmpty())
    Line += QStringLiteral(" (") + Change.Detail + ')';
  return Line;
}
}

void SetCloudSyncPrompts(std::shared_ptr<ICloudSyncPrompts> Value)
{
  std::lock_guard Guard(GlobalLock());
  Prompts() = std::move(Value);
}

// ---------------------------------------------------------------------------------------------
// TOwnCloudSyncThread

TOwnCloudSyncThread::TOwnCloudSyncThread(int32_t idThread, TDB* DB, bool Scheduled)
  : TBaseSynchrThread(idThread, DB, Scheduled)
{
}

TOwnCloudSyncThread::~TOwnCloudSyncThread()
{
  FSyncCancelEvent.Set();
  if (isRunning())
  {
    Terminate();
    wait();
  }
  std::lock_guard Guard(FRunLogLock);
  FRunLog.reset();
}

void TOwnCloudSyncThread::SetLogHandler(std::function<void(const QString& Line)> Handler)
{
  std::lock_guard Guard(GlobalLock());
  LogHandler() = std::move(Handler);
}

void TOwnCloudSyncThread::Register()
{
  for (const TSyncType Type : {stOwnCloud, stZELKCloud})
    SetThreadFactory(Type, [](int32_t idThread, TDB* DB) {
      return std::make_unique<TOwnCloudSyncThread>(idThread, DB, false);
    });
}

void TOwnCloudSyncThread::Terminate()
{
  TBaseSynchrThread::Terminate();
  FSyncCancelEvent.Set();
  // A server that answers slowly or not at all must not hold the run.
  FRun.AbortClients();
}

void TOwnCloudSyncThread::LogAdd(const QString& Text)
{
  std::function<void(const QString&)> Handler;
  {
    std::lock_guard Guard(GlobalLock());
    Handler = LogHandler();
  }
  if (Handler)
    Handler(Text);
  std::lock_guard Guard(FRunLogLock);
  if (FRunLog)
  {
    try
    {
      FRunLog->Add(Text);
    }
    catch (const ELogError&)
    {
      // A full disk must not stop the sync; the status window still shows its end.
    }
  }
}

void TOwnCloudSyncThread::Change(const TCloudChange& Change)
{
  {
    std::lock_guard Guard(FChangesLock);
    switch (Change.What)
    {
    case TCloudChange::Added: ++FTotals.Added; break;
    case TCloudChange::Changed: ++FTotals.Changed; break;
    case TCloudChange::Deleted: ++FTotals.Deleted; break;
    case TCloudChange::Conflict:
      ++FTotals.Conflicts;
      FConflicts.push_back(Change);
      break;
    case TCloudChange::Failed:
      if (FTotals.Failed++ == 0)
        FFirstFailure = Change.Title + ": " + Change.Detail;
      break;
    }
  }
  LogAdd(ChangeLine(Change));
}

TOwnCloudSyncThread::TTotals TOwnCloudSyncThread::Totals()
{
  std::lock_guard Guard(FChangesLock);
  return FTotals;
}

std::vector<TCloudChange> TOwnCloudSyncThread::Conflicts()
{
  std::lock_guard Guard(FChangesLock);
  return FConflicts;
}

bool TOwnCloudSyncThread::ConfirmDeletions(const QString& Noun, int Count, int Total)
{
  const std::shared_ptr<ICloudSyncPrompts> Ask = CurrentPrompts();
  bool Yes = false;
  if (!Ask || FSyncCancelEvent.IsSet() || !Synchronize([&] { Yes = Ask->ConfirmDeletions(Noun, Count, Total); }))
    return false;
  LogAdd(QStringLiteral("ConfirmDeletions %1 %2 of %3: %4").arg(Noun).arg(Count).arg(Total).arg(Yes ? "yes" : "no"));
  return Yes;
}

bool TOwnCloudSyncThread::ConfirmFolderDeletion(const QString& Name, int Count, bool InCloud)
{
  const std::shared_ptr<ICloudSyncPrompts> Ask = CurrentPrompts();
  bool Yes = false;
  if (!Ask || FSyncCancelEvent.IsSet() ||
      !Synchronize([&] { Yes = Ask->ConfirmFolderDeletion(Name, Count, InCloud); }))
    return false;
  LogAdd(QStringLiteral("ConfirmFolderDeletion %1 %2 %3: %4").arg(Name).arg(Count).arg(InCloud ? "cloud" : "here").arg(Yes ? "yes" : "no"));
  return Yes;
}

void TOwnCloudSyncThread::WorkerError(const QString& Text)
{
  {
    std::lock_guard Guard(FLock);
    if (Error().isEmpty())
      SetError(Text);
  }
  FSyncCancelEvent.Set();
  FRun.AbortClients();
}

QString TOwnCloudSyncThread::OldEncrPass()
{
  std::lock_guard Guard(FLock);
  return FOldEncrPass;
}

bool TOwnCloudSyncThread::CancelOldEncrPass()
{
  std::lock_guard Guard(FLock);
  return FCancelOldEncrPass;
}

void TOwnCloudSyncThread::OnWrongEncryptionPassword(TWebDAV* Sender, bool& Cancel)
{
  std::lock_guard Question(FInpOldEncrPassLock);
  const std::shared_ptr<ICloudSyncPrompts> Ask = CurrentPrompts();
  const QString Current = Sender->EncryptionPassword();
  QString Held = OldEncrPass();
  bool Cancelled = CancelOldEncrPass();
  if (!Cancelled && (Held.isEmpty() || Current == Held))
  {
    // The question is the user's: asked on the main thread, withdrawn when the run stops.
    QString Answer;
    bool Given = false;
    if (!Ask || !Synchronize([&] { Given = Ask->InputOldEncrPass(Answer); }))
      Given = false;
    Cancelled = !Given;
    const bool SameAgain = Given && !Held.isEmpty() && Answer == Held;
    Held = !Given ? QString() : Answer.isEmpty() ? EmptyAnswer : Answer;
    if (Given && (SameAgain || Held == EmptyAnswer))
    {
      bool Overwrite = false;
      if (Ask)
        Synchronize([&] { Overwrite = Ask->WrongPassword(); });
      if (Overwrite)
        Held = OverwriteAnswer;
      Cancelled = true;
    }
    std::lock_guard Guard(FLock);
    FOldEncrPass = Held;
    FCancelOldEncrPass = Cancelled;
  }
  Cancel = Cancelled;
  Sender->SetEncryptionPassword(Held);
}

bool TOwnCloudSyncThread::AskLogin()
{
  const std::shared_ptr<ICloudSyncPrompts> Ask = CurrentPrompts();
  if (!Ask)
    return false;
  QString Login = FThreadParam->FLogin;
  QString Password = FThreadParam->FPassword;
  bool Remember = false;
  bool Given = false;
  if (!Synchronize([&] { Given = Ask->InputLogin(FThreadParam->FName, Login, Password, Remember); }) || !Given)
    return false;
  FThreadParam->SetLogin(Login);
  FThreadParam->SetPassword(Password);
  if (Remember)
    FParams->Store(false);
  FRun.Login = Login;
  FRun.Password = Password;
  return !Password.isEmpty();
}

void TOwnCloudSyncThread::CheckPlainHttp()
{
  const QString Accepted = QStringLiteral("PlainHttp");
  if (!CloudFiles::PlainHttpToOtherComputer(FWDBaseURL) || FThreadParam->FParams.Value(Accepted) == FWDBaseURL)
    return;
  const std::shared_ptr<ICloudSyncPrompts> Ask = CurrentPrompts();
  bool Yes = false;
  if (!Ask || !Synchronize([&] { Yes = Ask->ConfirmPlainHttp(FWDBaseURL); }) || !Yes)
    throw Exception(GetLangStr(PlainHttpRefusedText));
  // Asked once per address: a changed address is asked again.
  FThreadParam->FParams.SetValue(Accepted, FWDBaseURL);
  FParams->Store(false);
}

bool TOwnCloudSyncThread::TrustCertificate()
{
  // The question and the look at the certificate are the DAV connection's, which carries no
  // credentials of the account before the user trusted the server.
  QByteArray Key;
  TDavSettings Settings;
  Settings.Proxy = FRun.Proxy;
  Settings.OnCertificateTrusted = [&Key](const QByteArray& Pin) { Key = Pin; };
  TDavConnection Look(Settings);
  try
  {
    Look.Request("HEAD", FWDBaseURL, {}, {}, 0);
  }
  catch (const EDavError&)
  {
    // Refused, or the server's answer to a request without credentials: the key tells.
  }
  if (Key.isEmpty())
    return false;
  FRun.TrustedServer = TCloudRun::ServerOf(FWDBaseURL);
  FRun.TrustedPublicKey = Key;
  FThreadParam->FParams.SetValue(QString::fromLatin1(TrustedKeyParam), FRun.TrustedServer + u'=' + QString::fromLatin1(Key));
  FParams->Store(false);
  LogAdd(QStringLiteral("Certificate trusted ") + FRun.TrustedServer);
  return true;
}

void TOwnCloudSyncThread::CheckAccess()
{
  bool LookedAgain = false;
  bool AskedTrust = false;
  for (;;)
  {
    TWebDAV Client;
    const TCloudRun::TClientGuard Known(FRun, Client);
    CloudFiles::SetupClient(FRun, Client, QString());
    Client.SetBaseURL(FWDBaseURL);
    try
    {
      Client.GetRootObject();
      return;
    }
    catch (const EWebDAVCertificate&)
    {
      // Asked once per run; a server whose key was trusted and that now shows another
      // certificate is refused without a question.
      if (AskedTrust || !FRun.KeyFor(FWDBaseURL).isEmpty())
        throw;
      AskedTrust = true;
      if (!TrustCertificate())
        throw;
      continue;
    }
    catch (const EWebDAV& E)
    {
      // A refused login is asked again, a missing folder made; anything else (an outage, a
      // server that is no WebDAV server) ends the run and says so.
      if (E.Message().contains(QLatin1String("401 Unauthorized")))
      {
        if (FSyncCancelEvent.IsSet() || !AskLogin())
          throw EWebDAV(GetLangStr(LoginRefusedText));
        continue;
      }
      if (FThreadParam->FSyncType == stZELKCloud || !E.Message().contains(QLatin1String("404 Not Found")))
        throw;
    }
    QString Parent = FWDBaseURL;
    Parent.chop(QString::fromLatin1(CloudFiles::CloudFolder).size() + 1);
    Client.SetBaseURL(Parent);
    TWDObject* Root = Client.GetRootObject();
    if (!Root)
      throw EWebDAV(QStringLiteral("The server names no folder at ") + Parent);
    try
    {
      Root->CreateFolder(QString::fromLatin1(CloudFiles::CloudFolder));
    }
    catch (const EWebDAV& E)
    {
      // Another vault's first run may have made the folder in the same moment. The folder is
      // looked at once more; a server that makes no folder at all still fails here.
      if (LookedAgain || !FolderMadeMeanwhile(E))
        throw;
      LookedAgain = true;
      continue;
    }
    LogAdd(QStringLiteral("CreateFolder ") + FWDBaseURL);
    return;
  }
}

void TOwnCloudSyncThread::ExecuteSync()
{
  // The run's log: every item a run adds, changes or deletes, every conflict and every error
  // (the error is written after this body ends, so the log lives as long as the run object),
  // unless the program takes the lines itself.
  bool OwnLog = false;
  {
    std::lock_guard Guard(GlobalLock());
    OwnLog = !LogHandler() && !Params::LogsFolder.isEmpty();
  }
  if (OwnLog)
  {
    try
    {
      auto Made = std::make_unique<TLog>(QStringLiteral("OwnCloudSync"));
      std::lock_guard Guard(FRunLogLock);
      FRunLog = std::move(Made);
    }
    catch (const ELogError&)
    {
      // No log (a full disk, a folder without rights) does not keep the sync from running.
    }
  }
  FDB = CreateDB();
  FParams = std::make_unique<TThreadParamList>(*FDB);
  FParams->Load(FidThread);
  if (FParams->Count() == 0)
    return;
  FThreadParam = FParams->Get(0);
  SetSyncType(FThreadParam->FSyncType);
  // The run's entry: the threads window shows its text and, summed from the workers' entries,
  // its progress.
  ShowStatusText(FThreadParam->FName, GetLangStr(SynchronizingText), true);
  LogAdd(QStringLiteral("Start Sync %1  %2").arg(FThreadParam->FName).arg(FidThread));
  RunText(GetLangStr(SynchronizingText));

  FRun.Login = FThreadParam->FLogin;
  FRun.Password = FThreadParam->FPassword;
  if (FRun.Password.isEmpty() && !AskLogin())
    return;
  FWDBaseURL = CloudFiles::CloudBaseURL(FThreadParam->FSyncType, FThreadParam->FURL, ZELKCloudRoot());
  CheckPlainHttp();
  FRun.BaseURL = FWDBaseURL;
  // The key's text may end in "=" itself: the server's address holds none.
  if (const QString Trusted = FThreadParam->FParams.Value(QString::fromLatin1(TrustedKeyParam)); Trusted.contains(u'='))
  {
    FRun.TrustedServer = Trusted.left(Trusted.indexOf(u'='));
    FRun.TrustedPublicKey = Trusted.mid(Trusted.indexOf(u'=') + 1).toLatin1();
  }
  FRun.CancelEvent = &FSyncCancelEvent;
  FRun.OnLog = [this](const QString& Text) { LogAdd(Text); };
  FRun.OldEncrPass = [this] { return OldEncrPass(); };
  FRun.CancelOldEncrPass = [this] { return CancelOldEncrPass(); };
  FRun.OnWrongEncryptionPassword = [this](TWebDAV* Sender, bool& Cancel) { OnWrongEncryptionPassword(Sender, Cancel); };
  FSums = std::make_unique<TCloudSums>(FRun);
  FRun.Sums = FSums.get();
  FLocks = std::make_unique<TCloudLockList>(TCloudLockList::FileFor(FDB->DatabaseName()), FidThread);
  FRun.Locks = FLocks.get();
  RunText(GetLangStr(ConnectingText));
  try
  {
    CheckAccess();
  }
  catch (const EWebDAV& E)
  {
    if (FThreadParam->FSyncType == stZELKCloud && E.Message().contains(QLatin1String("503 Service Unavailable")))
      throw EWebDAV(GetLangStr(ServiceDownText));
    throw;
  }

  // Before any store takes a lock: a lock this profile's killed run left would refuse them.
  CloudFiles::ReleaseLeftLocks(FRun);
  // A profile that maps calendars to collections keeps them in an account of its own.
  if ((Syncs(itTask) || Syncs(itToDo)) && FThreadParam->FParams.Value(QStringLiteral("SyncCalendars")) == QLatin1String("1"))
    CreateAccount(*FDB, FThreadParam->FidThreadParam, FThreadParam->FName);
  RunText(GetLangStr(SynchronizingText));
  {
    std::lock_guard Guard(FThreadsLock);
    FWorkers.push_back(std::make_unique<TTemplatesSyncThread>(*this, *FDB));
    TBaseOwnCloudThread* Icons = nullptr;
    if (FThreadParam->FItemTypes & (ItemTypeBit(itNote) | ItemTypeBit(itPassEntry)))
    {
      FWorkers.push_back(std::make_unique<TNoteIconsSyncThread>(*this, *FDB));
      Icons = FWorkers.back().get();
    }
    // Events and to-dos name their category through the categories' pairs, and so do the
    // contact fields' dates.
    TStoringCloudThread* Named = nullptr;
    if (FThreadParam->FItemTypes & (ItemTypeBit(itTask) | ItemTypeBit(itToDo)))
    {
      auto Categories = std::make_unique<TCategoriesSyncThread>(*this, *FDB);
      Named = Categories.get();
      FWorkers.push_back(std::move(Categories));
      TBaseOwnCloudThread* Events = nullptr;
      if (CarriesEvents())
      {
        FWorkers.push_back(std::make_unique<TTasksSyncThread>(*this, *FDB, Named));
        Events = FWorkers.back().get();
      }
      if (CarriesToDos())
        FWorkers.push_back(std::make_unique<TToDosSyncThread>(*this, *FDB, Named, Events));
    }
    if (FThreadParam->FItemTypes & ItemTypeBit(itContact))
    {
      auto Fields = std::make_unique<TContFieldsSyncThread>(*this, *FDB, Named);
      TStoringCloudThread* ContFields = Fields.get();
      FWorkers.push_back(std::move(Fields));
      auto Contacts = std::make_unique<TContactsSyncThread>(*this, *FDB, ContFields);
      TContactsSyncThread& ContactsWorker = *Contacts;
      FWorkers.push_back(std::move(Contacts));
      auto GroupFields = std::make_unique<TContFieldsSyncThread>(*this, *FDB, Named, true);
      TStoringCloudThread& GroupFieldsWorker = *GroupFields;
      FWorkers.push_back(std::move(GroupFields));
      FWorkers.push_back(std::make_unique<TContGroupsSyncThread>(*this, *FDB, ContactsWorker, GroupFieldsWorker));
    }
    if (FThreadParam->FItemTypes & ItemTypeBit(itPassEntry))
    {
      FWorkers.push_back(std::make_unique<TFieldsSyncThread>(*this, *FDB, itPassEntry));
      TBaseOwnCloudThread* Fields = FWorkers.back().get();
      FWorkers.push_back(std::make_unique<TPassEntriesSyncThread>(*this, *FDB, Fields, Icons));
    }
    if (FThreadParam->FItemTypes & ItemTypeBit(itNote))
      FWorkers.push_back(std::make_unique<TNotesSyncThread>(*this, *FDB, Icons));
  }
  for (const auto& Worker : FWorkers)
    Worker->Start();
  for (const auto& Worker : FWorkers)
    if (TManualResetEvent::WaitAny({&Worker->SyncDoneEvent(), &FSyncCancelEvent}) != 0)
      break;
  // A cancelled run stops its workers before the profile is stored.
  for (const auto& Worker : FWorkers)
    Worker->SyncDoneEvent().Wait();
  for (const auto& Worker : FWorkers)
    Worker->StoreParams(*FThreadParam);
  ClearWorkers();
  RunText(GetLangStr(StoringSettingsText));
  FParams->Store(false);
  const TTotals Counts = Totals();
  // The run's last words are its counts: the status bar keeps the latest text of a run a while
  // after the runs ended, and this one comes after every worker's.
  const QString Finished = FinishedText();
  RunText(Finished);
  StatusText(Finished);
  LogAdd(QStringLiteral("Added %1, changed %2, deleted %3, conflicts %4")
           .arg(Counts.Added)
           .arg(Counts.Changed)
           .arg(Counts.Deleted)
           .arg(Counts.Conflicts));
  const std::vector<TCloudChange> Conflicting = Conflicts();
  if (const std::shared_ptr<ICloudSyncPrompts> Ask = CurrentPrompts(); Ask && !Conflicting.empty())
    Synchronize([&] { Ask->ShowConflicts(FThreadParam->FName, Conflicting); });
  if (Counts.Failed > 0 && !FSyncCancelEvent.IsSet())
  {
    // The others arrived; the run still does not end as a success.
    std::lock_guard Guard(FChangesLock);
    throw Exception(GetLangStr(NotFetchedText)
                      .replace(QLatin1String("%d"), QString::number(Counts.Failed))
                      .replace(QLatin1String("%s"), FFirstFailure));
  }
  // A ticked kind the run has no worker for was not synced: the run must not pass as a success.
  if (const QString Missing = KindsNotCarried(); !Missing.isEmpty() && !FSyncCancelEvent.IsSet())
    throw Exception(GetLangStr(NotCarriedText).replace(QLatin1String("%s"), Missing));
  if (!FSyncCancelEvent.IsSet())
    LogAdd(QStringLiteral("Sync OK"));
}

QString TOwnCloudSyncThread::KindsNotCarried() const
{
  struct TKind
  {
    TItemType Type;
    int Text;
  };
  static constexpr TKind Kinds[] = {{itTask, /*lang*/ 121}, {itToDo, /*lang*/ 122}};
  QStringList Names;
  for (const TKind& Kind : Kinds)
    if ((FThreadParam->FItemTypes & ItemTypeBit(Kind.Type)) && !(Kind.Type == itTask && CarriesEvents()) &&
        !(Kind.Type == itToDo && CarriesToDos()))
      Names << GetLangStr(Kind.Text);
  return Names.join(QStringLiteral(", "));
}

QString TOwnCloudSyncThread::FinishedText()
{
  const TTotals Counts = Totals();
  return GetLangStr(CountsText)
    .replace(QLatin1String("%a"), QString::number(Counts.Added))
    .replace(QLatin1String("%c"), QString::number(Counts.Changed))
    .replace(QLatin1String("%d"), QString::number(Counts.Deleted))
    .replace(QLatin1String("%k"), QString::number(Counts.Conflicts));
}

bool TOwnCloudSyncThread::CarriesEvents() const
{
  return Syncs(itTask);
}

bool TOwnCloudSyncThread::CarriesToDos() const
{
  return Syncs(itToDo);
}

bool TOwnCloudSyncThread::Syncs(TItemType Type) const
{
  return FThreadParam && (FThreadParam->FItemTypes & ItemTypeBit(Type));
}

void TOwnCloudSyncThread::SetStored(TStoredRecords& Family, const TSyncInfoList* First, const TSyncInfoList* Second)
{
  {
    std::lock_guard Guard(FLock);
    Family.Records[0] = First;
    Family.Records[1] = Second;
  }
  Family.Event.Set();
}

const TSyncInfoList* TOwnCloudSyncThread::StoredRecords(const TStoredRecords& Family, bool Second)
{
  std::lock_guard Guard(FLock);
  return Family.Records[Second ? 1 : 0];
}

void TOwnCloudSyncThread::SetPassStored(const TSyncInfoList* Entries, const TSyncInfoList* Groups)
{
  SetStored(FPassStored, Entries, Groups);
}

const TSyncInfoList* TOwnCloudSyncThread::PassSyncInfo(bool Groups)
{
  return StoredRecords(FPassStored, Groups);
}

void TOwnCloudSyncThread::SetNotesStored(const TSyncInfoList* Notes, const TSyncInfoList* Tabs)
{
  SetStored(FNotesStored, Notes, Tabs);
}

const TSyncInfoList* TOwnCloudSyncThread::NotesSyncInfo(bool Tabs)
{
  return StoredRecords(FNotesStored, Tabs);
}

void TOwnCloudSyncThread::ClearWorkers()
{
  std::vector<std::unique_ptr<TBaseOwnCloudThread>> Ended;
  {
    std::lock_guard Guard(FThreadsLock);
    Ended.swap(FWorkers);
  }
}

TStatus* TOwnCloudSyncThread::GetStatus()
{
  TStatus* Status = TBaseSynchrThread::GetStatus();
  if (!Status)
    return nullptr;
  int32_t Step = 0, Count = 0, Pos = 0, Max = 0;
  {
    std::lock_guard Guard(FThreadsLock);
    for (const auto& Worker : FWorkers)
      // A text a worker's list shows while it stores (an entry of no steps) adds nothing: its
      // count of -1 would push the run's fraction past the end.
      if (const TStatus* Own = Worker->GetStatus(); Own && Own->ProgressCount > 0)
      {
        Step += Own->ProgressStep;
        Count += Own->ProgressCount;
        Pos += Own->Pos;
        Max += Own->Max;
      }
  }
  Status->ProgressStep = Step;
  Status->ProgressCount = Count;
  Status->Pos = Pos;
  Status->Max = Max;
  return Status;
}

void TOwnCloudSyncThread::RunText(const QString& Text)
{
  SetHint(Text);
  // Set on the run's entry from whichever thread reports: a status text of the calling thread
  // would land on a worker's entry.
  if (TStatus* Status = TBaseSynchrThread::GetStatus())
    Status->SetText(Text);
}

void TOwnCloudSyncThread::OnProgress(const void* Sender, int32_t Current, int32_t Total)
{
  int64_t Sum = 0;
  {
    std::lock_guard Guard(FProgressLock);
    auto Entry = std::find_if(FProgressInfoList.rbegin(), FProgressInfoList.rend(),
                              [&](const TProgressInfo& Info) { return Info.Item == Sender; });
    if (Entry != FProgressInfoList.rend() && Entry->Current >= 0 && Entry->Current > Current)
    {
      // A new batch of the same sender: the last one is done.
      Entry->Item = nullptr;
      Entry->Current = Entry->Total;
      Entry = FProgressInfoList.rend();
    }
    if (Entry == FProgressInfoList.rend())
    {
      FProgressInfoList.push_back({Sender, 0, 0});
      Entry = FProgressInfoList.rbegin();
    }
    Entry->Current = Current;
    Entry->Total = Total;
    for (const TProgressInfo& Info : FProgressInfoList)
      Sum += Info.Current;
  }
  if (Sum > 0)
    RunText(QStringLiteral("Synchronized: %1 items").arg(Sum));
}

void TOwnCloudSyncThread::OnError()
{
  TBaseSynchrThread::OnError();
  // Workers' errors came first; this one only when none did.
  if (Error().contains(QLatin1String("Method Not Allowed")))
    SetError(GetLangStr(NotDavText));
  LogAdd(QStringLiteral("Error: ") + Error());
  FSyncCancelEvent.Set();
}

// ---------------------------------------------------------------------------------------------
// TBaseOwnCloudThread

TBaseOwnCloudThread::TBaseOwnCloudThread(TOwnCloudSyncThread& Master, TDB& DB)
  : TBaseSynchrThread(0, &DB, false), FThreadManager(Master)
{
}

TBaseOwnCloudThread::~TBaseOwnCloudThread()
{
  if (isRunning())
  {
    Terminate();
    wait();
  }
}

bool TBaseOwnCloudThread::StatusCancel() const
{
  return FThreadManager.SyncCancelEvent().IsSet() || Terminated();
}

bool TBaseOwnCloudThread::WaitEvent(TManualResetEvent& Event)
{
  LogAdd(QStringLiteral("WaitEvent"));
  const int Which = TManualResetEvent::WaitAny({&Event, &FThreadManager.SyncCancelEvent()});
  LogAdd(QStringLiteral("Wait end"));
  return Which == 0 && Error().isEmpty() && FThreadManager.Error().isEmpty();
}

TCloudMergeSettings TBaseOwnCloudThread::MergeSettings()
{
  TCloudMergeSettings Settings;
  Settings.Direction = int(FThreadManager.ThreadParam().FDirection);
  Settings.DeleteItems = FThreadManager.ThreadParam().FDeleteItems;
  Settings.Cancelled = [this] { return StatusCancel(); };
  Settings.Log = [this](const QString& Line) { LogAdd(Line); };
  Settings.OnChange = [this](const TCloudChange& Change) { FThreadManager.Change(Change); };
  Settings.ConfirmDeletions = [this](const QString& Noun, int Count, int Total) {
    return FThreadManager.ConfirmDeletions(Noun, Count, Total);
  };
  return Settings;
}

bool TBaseOwnCloudThread::WithRetries(const QString& File, const std::function<bool()>& Sync)
{
  for (int Attempt = 1;; ++Attempt)
  {
    try
    {
      return Sync();
    }
    catch (const ECloudStoreConflict& E)
    {
      // Another vault stored the file meanwhile (or holds it locked): nothing of this attempt's
      // rows was written and neither a local change nor a record committed, so reading the file
      // again and merging anew loses nothing.
      LogAdd(QStringLiteral("StoreConflict %1 (%2 of %3)").arg(E.Message()).arg(Attempt).arg(StoreAttempts));
      // A lock that outlasts the attempts is most likely one a run left behind when it was
      // killed while storing: the user is told so, as it holds for up to two minutes.
      const bool Locked = E.Message().contains(QLatin1String("423 Locked"));
      if (Attempt >= StoreAttempts)
        throw Exception(GetLangStr(Locked ? LockedText : KeptChangingText).replace(QLatin1String("%s"), File));
      // Some servers (apache2's mod_dav) tag a file changed within the last second weakly, and
      // no If-Match meets a weak tag: the next attempt waits that second out.
      if (FThreadManager.SyncCancelEvent().Wait(1100) || StatusCancel())
        return false;
    }
  }
}

bool TBaseOwnCloudThread::SyncItemAttachments(TDB& DB, TItemType ParentType, const QString& Folder,
                                              TSyncInfoList& Records, int32_t idAccount)
{
  CloudAttachments::TAttachmentsKind Kind;
  Kind.ParentType = ParentType;
  Kind.Folder = Folder;
  Kind.IndexFile = Folder + QStringLiteral(".csv");
  Kind.idAccount = idAccount;
  Kind.ParentSyncInfo = &Records;
  return WithRetries(Kind.IndexFile, [&] {
    TWebDAVCloudStore Store(FThreadManager.Run());
    return CloudAttachments::SyncAttachments(DB, Store, Kind, FThreadManager.ThreadParam().FSyncType,
                                             FThreadManager.idDevice(), MergeSettings());
  });
}

void TBaseOwnCloudThread::SignIn(TCDCalendar& Client, const QString& URL)
{
  const TThreadParam& Profile = FThreadManager.ThreadParam();
  Client.SetUserName(FThreadManager.Run().Login);
  Client.SetPassword(FThreadManager.Run().Password);
  Client.SetProxy(FThreadManager.Run().Proxy);
  const QString Base = CloudCollections::CalDAVBaseURL(Profile.FSyncType, Profile.FURL, ZELKCloudRoot());
  Client.SetTrustedPublicKey(FThreadManager.Run().KeyFor(Base));
  Client.SetBaseURL(URL.isEmpty() ? Base : URL);
}

bool TBaseOwnCloudThread::CollectionMode() const
{
  return FThreadManager.ThreadParam().FParams.Value(QStringLiteral("SyncCalendars")) == QLatin1String("1");
}

CloudCollections::TOpenedCollection TBaseOwnCloudThread::OpenCalendar(TCDCalendar& Root)
{
  SignIn(Root);
  return CloudCollections::OpenSingleCollection(Root, [this](const QString& Line) { LogAdd(Line); });
}

void TBaseOwnCloudThread::run()
{
  TBaseSynchrThread::run();
  if (StatusCancel())
    LogAdd(QStringLiteral("Cancel"));
  FSyncDoneEvent.Set();
}

void TBaseOwnCloudThread::OnError()
{
  TBaseSynchrThread::OnError();
  LogAdd(QStringLiteral("Error: ") + Error());
  FThreadManager.WorkerError(Error());
}

// ---------------------------------------------------------------------------------------------
// TTemplatesSyncThread

void TTemplatesSyncThread::ExecuteSync()
{
  std::unique_ptr<TDB> DB = CreateDB();
  TWebDAVCloudStore Store(FThreadManager.Run());
  WithRetries(QString::fromLatin1(CloudFiles::TemplatesFile), [&] {
    return CloudTemplates::SyncTemplates(*DB, Store, FThreadManager.ThreadParam().FSyncType, FThreadManager.idDevice(),
                                         MergeSettings());
  });
}

TFieldsSyncThread::TFieldsSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TItemType ItemType)
  : TStoringCloudThread(Master, DB), FItemType(ItemType)
{
}

TFieldsSyncThread::~TFieldsSyncThread()
{
  wait();
}

void TFieldsSyncThread::ExecuteSync()
{
  std::unique_ptr<TDB> DB = CreateDB();
  TWebDAVCloudStore Store(FThreadManager.Run());
  TCloudMergeSettings Settings = MergeSettings();
  Settings.OnLocalStored = [this] { FItemsStoredEvent.Set(); };
  WithRetries(QString::fromLatin1(CloudFields::FieldsKindOf(FItemType).FileName), [&] {
    return CloudFields::SyncItemFields(*DB, FItemType, Store, FThreadManager.ThreadParam().FSyncType,
                                       FThreadManager.idDevice(), Settings);
  });
}

void TCategoriesSyncThread::ExecuteSync()
{
  std::unique_ptr<TDB> DB = CreateDB();
  TWebDAVCloudStore Store(FThreadManager.Run());
  TCloudMergeSettings Settings = MergeSettings();
  Settings.OnLocalStored = [this] { FItemsStoredEvent.Set(); };
  WithRetries(QString::fromLatin1(CloudFiles::CategoriesFile), [&] {
    return CloudCategories::SyncCategories(*DB, Store, FThreadManager.ThreadParam().FSyncType,
                                           FThreadManager.idDevice(), Settings);
  });
}

TTasksSyncThread::TTasksSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TStoringCloudThread* Categories)
  : TBaseOwnCloudThread(Master, DB), FCategories(Categories)
{
}

TTasksSyncThread::~TTasksSyncThread()
{
  wait();
}

void TTasksSyncThread::StoreParams(TThreadParam& Profile)
{
  if (FGate)
    FGate->Store(Profile);
  if (FCollectionsGate)
    FCollectionsGate->Store(Profile);
  if (FToken)
    FToken->Store(Profile);
}

int32_t TTasksSyncThread::WindowDays(const TThreadParam& Profile, const QString& Key)
{
  bool IsNumber = false;
  const int32_t Days = Profile.FParams.Value(Key).toInt(&IsNumber);
  return IsNumber && Days >= 0 ? Days : CloudEvents::DefaultWindowDays;
}

void TTasksSyncThread::ExecuteSync()
{
  // Link workers of every kind and the to-dos' worker wait for the events-stored event.
  const TStoredOnExit Signal(FThreadManager.TasksStoredEvent(), [this] { FThreadManager.SetTasksStored(); });
  std::unique_ptr<TDB> DB = CreateDB();
  TKindLinksThreads Links(FThreadManager, *DB, QString::fromLatin1(CloudFiles::TaskLinksFile));
  // The collection and its tag are asked for while the categories merge and the links file is
  // read: the server's answer is most of a run that finds nothing changed.
  TCDCalendar Root;
  CloudCollections::TOpenedCollection Opened;
  if (!CollectionMode())
    Opened = OpenCalendar(Root);
  // The events name their categories by the categories' pairs, which must be this run's.
  if (!WaitEvent(FCategories->ItemsStoredEvent()) || !Links.WaitRead(*this))
    return;
  TThreadParam& Profile = FThreadManager.ThreadParam();
  ShowStatusText(Profile.FName, GetLangStr(EventsText), true);
  StatusProgressCount(6);
  StatusNextStep();
  LogAdd(QStringLiteral("SyncTasks"));
  if (CollectionMode())
  {
    const int32_t Own = Profile.FidThreadParam;
    if (!SyncCalendarCollections(*DB, Own, Links.Links()))
      return;
    FThreadManager.SetTasksStored();
    Links.Stored();
    TSyncInfoList Records(*DB, Profile.FSyncType);
    Records.Load(FThreadManager.idDevice(), CloudEvents::SyncInfoDatabase);
    if (!SyncItemAttachments(*DB, itTask, QStringLiteral("TaskAttachments"), Records, Own))
      return;
    LogAdd(QStringLiteral("SyncTasks OK"));
    return;
  }
  constexpr int32_t Account = 1;
  TSyncInfoList Records(*DB, Profile.FSyncType);
  Records.Load(FThreadManager.idDevice(), CloudEvents::SyncInfoDatabase);
  FGate = std::make_unique<CloudCollections::TCollectionGate>(Profile, QStringLiteral("TaskCTag"),
                                                               QStringLiteral("TaskLastSync"), Opened, Records.Count(),
                                                               CloudCollections::LatestEventChange(*DB, Account));
  if (!FGate->Needed(CloudCollections::HasDeletedItems(*DB, itTask, Records, Account)))
    LogAdd(QStringLiteral("SyncTasks unchanged"));
  else if (!SyncEvents(*DB, Root, Records, Account, FGate->NewCollection(), Opened.URL, Links.Links()))
    return;
  FThreadManager.SetTasksStored();
  Links.Stored();
  // The attachments follow their events' pairs, stored now; an attachment added to an event
  // changes no resource, so they are merged at every run.
  if (!SyncItemAttachments(*DB, itTask, QStringLiteral("TaskAttachments"), Records, Account))
    return;
  FGate->Passed();
  LogAdd(QStringLiteral("SyncTasks OK"));
}

CloudEvents::TEventsSyncOptions TTasksSyncThread::EventOptions(int32_t Account, bool NewCollection)
{
  const TThreadParam& Profile = FThreadManager.ThreadParam();
  CloudEvents::TEventsSyncOptions Options;
  Options.idAccount = Account;
  Options.CollectionCreated = NewCollection;
  Options.CancelEvent = &FThreadManager.SyncCancelEvent();
  Options.DaysBefore = WindowDays(Profile, QStringLiteral("DateRangeFrom"));
  Options.DaysAfter = WindowDays(Profile, QStringLiteral("DateRangeTo"));
  return Options;
}

bool TBaseOwnCloudThread::SyncFolderCollections(TDB& DB, const TFolderKind& Kind)
{
  const TThreadParam& Profile = FThreadManager.ThreadParam();
  const auto Log = [this](const QString& Line) { LogAdd(Line); };
  TCDCalendar Root;
  SignIn(Root);
  Root.GetCalendars();
  TSyncInfoList Records(DB, Profile.FSyncType);
  Records.Load(FThreadManager.idDevice(), Kind.ItemRecords);
  TSyncInfoList FolderRecords(DB, Profile.FSyncType);
  FolderRecords.Load(FThreadManager.idDevice(), Kind.FolderRecords);
  LogAdd(QStringLiteral("Sync %1s").arg(Kind.Folders->Noun()));
  std::vector<CloudFolders::TPairedCollection> Pairs;
  {
    CloudFolders::TCollectionsOptions Folders;
    Folders.Events = Kind.Events;
    Folders.ConfirmDeletion = [this](const QString& Name, int Count, bool InCloud) {
      return FThreadManager.ConfirmFolderDeletion(Name, Count, InCloud);
    };
    Folders.CloudItemCount = [&Records](const QString& URL) {
      int Count = 0;
      for (int I = 0; I < Records.Count(); ++I)
        Count += CloudFolders::InCollection(*Records.Get(I), URL) ? 1 : 0;
      return Count;
    };
    bool Done = false;
    Pairs = CloudFolders::SyncCollections(DB, Root, *Kind.Folders, FolderRecords, Folders, MergeSettings(), Done);
    if (!Done)
      return false;
  }
  // Where each live item of the account is now.
  CloudFolders::TFolderOf FolderOf;
  {
    TSQL& SQL = DB.ExecReadSQL(Kind.FolderOfSQL);
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
      FolderOf.insert(SQL.Fields(0).AsInt64(), SQL.Fields(1).AsInteger());
  }
  // A collection as the last run left it, beside a folder that changed nothing since, is
  // neither listed nor merged.
  std::vector<CloudFolders::TPairedCollection> Changed;
  for (const CloudFolders::TPairedCollection& Pair : Pairs)
    if (Kind.Gate->Needed(Pair, Records, FolderOf, DB.ReadFieldAsDateTime(Kind.FolderChangedSQL, Pair.idLocal)))
      Changed.push_back(Pair);
    else
      LogAdd(QStringLiteral("CollectionUnchanged %1").arg(Pair.URL));
  // What each collection holds now, so that a resource another client moved between them is
  // followed, not taken for deleted here and new there.
  const CloudFolders::TListedIn Listed =
    CloudFolders::ListCollections(Changed, [this](TCDCalendar& Client, const QString& URL) { SignIn(Client, URL); });
  CloudFolders::TMoveActions Moves = CloudFolders::ResourceMoves(Root, Log);
  Moves.SetFolder = [&DB, &Kind](int64_t idItem, int64_t idFolder) {
    TWriteTransaction Transaction(DB, false);
    TSQL& SQL = DB.PrepareWriteSQL(1, Kind.SetFolderSQL);
    SQL.Params(0).SetAsInteger(static_cast<int32_t>(idFolder));
    SQL.Params(1).SetAsInt64(idItem);
    SQL.ExecQuery();
    TChangedItems::Note(DB, Kind.ItemType, idItem, icChanged);
    Transaction.Commit();
  };
  CloudFolders::FollowMoves(Records, Pairs, FolderOf, Listed, Moves);
  for (const CloudFolders::TPairedCollection& Pair : Changed)
  {
    TCloudMergeSettings Settings = MergeSettings();
    // The server's birthdays only come down.
    if (Pair.ReadOnly && Settings.Direction == int(sdFromZELK))
      continue;
    if (Pair.ReadOnly)
      Settings.Direction = int(sdToZELK);
    LogAdd(QStringLiteral("SyncCollection %1").arg(Pair.URL));
    TCDCalendar Client;
    SignIn(Client, Pair.URL);
    TSyncInfoList Subset(DB, Profile.FSyncType);
    Subset.Load(FThreadManager.idDevice(), Kind.ItemRecords);
    CloudFolders::KeepRecordsOf(Subset, Pair.URL, Pair.idLocal, FolderOf);
    if (!Kind.Merge(Pair, Client, Subset, Settings))
      return false;
  }
  Kind.Gate->Passed(Pairs);
  LogAdd(QStringLiteral("Sync %1s OK").arg(Kind.Folders->Noun()));
  return true;
}

bool TTasksSyncThread::SyncCalendarCollections(TDB& DB, int32_t Account, const CloudLinks::TRunLinks& Links)
{
  const TThreadParam& Profile = FThreadManager.ThreadParam();
  TCategoryList Categories(DB);
  Categories.Load(CategoryTypeBit(ctCategory));
  TSyncInfoList CategoryRecords(DB, Profile.FSyncType);
  CategoryRecords.Load(FThreadManager.idDevice(), CloudCategories::SyncInfoDatabase);
  TCalendarFolders Calendars(DB, Account);
  FCollectionsGate = std::make_unique<CloudFolders::TCollectionsGate>(Profile, QStringLiteral("TaskCTag"),
                                                                      QStringLiteral("TaskLastSync"),
                                                                      CloudCollections::LatestEventChange(DB, Account));
  TFolderKind Kind;
  Kind.Folders = &Calendars;
  Kind.Gate = FCollectionsGate.get();
  Kind.FolderRecords = CloudFolders::CalendarRecords;
  Kind.ItemRecords = CloudEvents::SyncInfoDatabase;
  Kind.FolderOfSQL = QStringLiteral("select idTask,Calendar from TaskEditView where Status=0 and "
                                    "(idParent=0 or idParent=idTask) and coalesce(idContact,0)=0 and "
                                    "Calendar in(select idCalendar from CalendarEditView where idAccount=%1)")
                       .arg(Account);
  Kind.FolderChangedSQL = QStringLiteral("select Max(LastChanged) from TaskEditView where Status=0 and Calendar=:P0");
  // A series moves whole.
  Kind.SetFolderSQL = QStringLiteral("update TaskEditView set Calendar=:P0 where idTask=:P1 or idParent=:P1");
  Kind.Merge = [&](const CloudFolders::TPairedCollection& Pair, TCDCalendar& Client, TSyncInfoList& Records,
                   const TCloudMergeSettings& Settings) {
    // A collection made by this run holds no record's resource: there are no records of an
    // earlier one to drop (they belong to the other collections).
    CloudEvents::TEventsSyncOptions Options = EventOptions(Account, false);
    Options.idCalendar = static_cast<int32_t>(Pair.idLocal);
    Options.Links = Links;
    return CloudEvents::SyncEvents(DB, Client, Records, {&Categories, &CategoryRecords}, Options, Settings);
  };
  if (!SyncFolderCollections(DB, Kind))
    return false;
  Categories.Store(false);
  return true;
}

bool TTasksSyncThread::SyncEvents(TDB& DB, TCDCalendar& Root, TSyncInfoList& Records, int32_t Account,
                                  bool NewCollection, const QString& URL, const CloudLinks::TRunLinks& Links)
{
  const TThreadParam& Profile = FThreadManager.ThreadParam();
  TCategoryList Categories(DB);
  Categories.Load(CategoryTypeBit(ctCategory));
  TSyncInfoList CategoryRecords(DB, Profile.FSyncType);
  CategoryRecords.Load(FThreadManager.idDevice(), CloudCategories::SyncInfoDatabase);
  TCloudMergeSettings Settings = MergeSettings();
  Settings.ShowProgress = true;
  CloudEvents::TEventsSyncOptions Options = EventOptions(Account, NewCollection);
  FToken = std::make_unique<CloudCollections::TSyncTokenKeeper>(Profile, QStringLiteral("TaskSyncToken"), URL);
  Options.SyncToken = FToken->Token;
  Options.NewSyncToken = &FToken->NewToken;
  Options.Links = Links;
  if (!CloudEvents::SyncEvents(DB, Root, Records, {&Categories, &CategoryRecords}, Options, Settings))
    return false;
  FToken->Passed();
  // Categories the events named by a name this vault did not know; the next run sends them.
  Categories.Store(false);
  return true;
}

void TNoteIconsSyncThread::ExecuteSync()
{
  std::unique_ptr<TDB> DB = CreateDB();
  TWebDAVCloudStore Store(FThreadManager.Run());
  TCloudMergeSettings Settings = MergeSettings();
  Settings.OnLocalStored = [this] { FItemsStoredEvent.Set(); };
  WithRetries(QString::fromLatin1(CloudFiles::NoteIconsFile), [&] {
    return CloudNoteIcons::SyncNoteIcons(*DB, Store, FThreadManager.ThreadParam().FSyncType, FThreadManager.idDevice(),
                                         Settings);
  });
}

TPassEntriesSyncThread::TPassEntriesSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TBaseOwnCloudThread* Fields,
                                               TBaseOwnCloudThread* Icons)
  : TBaseOwnCloudThread(Master, DB), FFields(Fields), FIcons(Icons)
{
}

TPassEntriesSyncThread::~TPassEntriesSyncThread()
{
  wait();
}

void TPassEntriesSyncThread::ExecuteSync()
{
  ShowStatusText(FThreadManager.ThreadParam().FName, GetLangStr(PassEntriesText), true);
  StatusProgressCount(PassEntriesSteps);
  StatusNextStep();
  std::unique_ptr<TDB> DB = CreateDB();
  // The links file is read beside the merge, by a client of its own that also writes it.
  TWebDAVCloudStore LinksStore(FThreadManager.Run());
  TWDLinkList Links(DB->DatabaseName());
  QStringList SyncIDs;
  TWDLinksLoadThread LinksLoad(FThreadManager, *DB, LinksStore, true, QString::fromLatin1(CloudFiles::PassLinksFile),
                               Links);
  LinksLoad.Start();
  // Link workers of every kind wait for the pass-stored event (without records when the entries
  // were not merged).
  const TStoredOnExit Signal(FThreadManager.PassStoredEvent(),
                             [this] { FThreadManager.SetPassStored(nullptr, nullptr); });
  // Field ids and icon ids are named through those kinds' pairs, stored when their runs end;
  // the merge touches the links once they are read.
  if (!WaitEvent(FFields->SyncDoneEvent()) || (FIcons && !WaitEvent(FIcons->SyncDoneEvent())) ||
      !WaitEvent(LinksLoad.SyncDoneEvent()))
    return;
  SyncEntriesAndGroups(*DB, Links, SyncIDs, LinksStore);
}

void TPassEntriesSyncThread::SyncEntriesAndGroups(TDB& DB, TWDLinkList& Links, QStringList& SyncIDs,
                                                  ICloudStore& LinksStore)
{
  TWebDAVCloudStore Store(FThreadManager.Run());
  const TSyncType SyncType = FThreadManager.ThreadParam().FSyncType;
  const int32_t idDevice = FThreadManager.idDevice();
  TSyncInfoList Fields(DB, SyncType), Icons(DB, SyncType);
  FEntries = std::make_unique<TSyncInfoList>(DB, SyncType);
  TSyncInfoList& Entries = *FEntries;
  Fields.Load(idDevice, CloudFields::PassSyncInfoDatabase);
  Icons.Load(idDevice, CloudNoteIcons::SyncInfoDatabase);
  // The old password is known once the entries' file is read (its question comes then).
  const auto Overwrite = [this] { return FThreadManager.OldEncrPass() == OverwriteAnswer; };
  const auto Rewrite = [this] { return !FThreadManager.OldEncrPass().isEmpty(); };
  bool Skipped = false;
  QSet<int64_t> EntriesGone;
  const bool Done = WithRetries(QString::fromLatin1(CloudFiles::PassEntriesFile), [&] {
    Entries.Load(idDevice, CloudPassEntries::SyncInfoDatabase);
    CloudPassEntries::TPassEntriesPairs Pairs{.Fields = &Fields, .Icons = &Icons};
    Pairs.Unreadable = [&] {
      Skipped = FThreadManager.CancelOldEncrPass() && !Overwrite();
      return Skipped;
    };
    Pairs.Overwrite = Overwrite;
    Pairs.Rewrite = Rewrite;
    Pairs.Gone = &EntriesGone;
    TCloudMergeSettings Settings = MergeSettings();
    Settings.ShowProgress = true;
    return CloudPassEntries::SyncPassEntries(DB, Store, Entries, Pairs, Settings, Links, SyncIDs);
  });
  // The question of the old password was cancelled: the cloud's entries were not read, and
  // nothing of the password kinds may change; the run says so instead of ending as a success.
  if (Skipped)
    throw Exception(GetLangStr(NotSyncedText).replace(QLatin1String("%s"), GetLangStr(NoOldPasswordText)));
  if (!Done || StatusCancel())
    return;
  // The groups name their members through the entries' pairs.
  FGroups = std::make_unique<TSyncInfoList>(DB, SyncType);
  TSyncInfoList& Groups = *FGroups;
  if (Overwrite())
    Groups.DeleteAll(idDevice, CloudPassGroups::SyncInfoDatabase);
  if (!WithRetries(QString::fromLatin1(CloudFiles::PassGroupsFile), [&] {
        Groups.Load(idDevice, CloudPassGroups::SyncInfoDatabase);
        return CloudPassGroups::SyncPassGroups(DB, Store, Groups, Entries, &Icons, MergeSettings(), Rewrite(),
                                               &EntriesGone);
      }))
    return;
  FThreadManager.SetPassStored(&Entries, &Groups);
  // The links go up naming the cloud's ids and those that came down this vault's, beside the
  // attachments.
  TWDLinksSyncThread LinksWrite(FThreadManager, DB, LinksStore, true, QString::fromLatin1(CloudFiles::PassLinksFile),
                                DB.DatabaseName(), Links);
  LinksWrite.Start();
  TLinksSyncThread ItemLinks(FThreadManager, DB, SyncIDs);
  ItemLinks.Start();
  if (FThreadManager.ThreadParam().FParams.Value(QStringLiteral("PassAttachments")) == QLatin1String("0"))
    return;
  CloudAttachments::TAttachmentsKind Kind;
  Kind.ParentType = itPassEntry;
  Kind.Folder = QStringLiteral("PassAttachments");
  Kind.IndexFile = QString::fromLatin1(CloudFiles::PassAttachmentsFile);
  Kind.ParentSyncInfo = &Entries;
  Kind.Overwrite = Overwrite();
  WithRetries(Kind.IndexFile,
              [&] { return CloudAttachments::SyncAttachments(DB, Store, Kind, SyncType, idDevice, MergeSettings()); });
}
