/*
 * Runs a profile's exchange with its paired phone as a chain of server callbacks, each doing one
 * step and asking the phone for the next. The phone's information leads to the proof of its master
 * password, then to the attachment list if wanted, then to the kinds in turn, KindDone passing
 * from one to the next until SyncDone. Password entries are merged inside a database transaction
 * that is committed only after the push to the phone. Flags such as FProving and FAwaitingWhole
 * tell a handler which answer it has got, so they are set before the request goes out.
 */
#include "AndroidSync.h"

#include <QCoreApplication>

#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "mobile/android/NoteSheetConverter.h"
#include "mobile/protocol/PhoneDeletions.h"
#include "mobile/protocol/PhoneListeners.h"
#include "mobile/protocol/PhoneProfile.h"
#include "mobile/protocol/PhoneSyncStatus.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "model/types/Category.h"
#include "model/types/Contact.h"
#include "model/types/Note.h"
#include "model/types/ContactList.h"
#include "model/types/PassGroupList.h"
#include "model/types/ContactGroup.h"
#include "model/types/Task.h"
#include "model/types/TaskField.h"
#include "model/types/TaskList.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/types/TreeInfo.h"
#include "sync/threads/SynchrThread.h"

namespace
{
constexpr int WrongPasswordText = /*lang*/ 93;
constexpr int PhoneMasterPasswordText = /*lang*/ 4247;
constexpr int UpdatePhoneText = /*lang*/ 4250;
constexpr int PortInUseText = /*lang*/ 4254;
constexpr int ConnectionEndedText = /*lang*/ 4292;
constexpr int ConflictsText = /*lang*/ 1204;
constexpr int ConflictCaptionsText = /*lang*/ 1208;
constexpr int PasswordsStatusText = /*lang*/ 1036;
// The entries' information, the entries needed whole, the send.
constexpr int PasswordsSteps = 3;
}

// Wires the server's callbacks to the handlers, then starts listening. Without a paired phone, or
// when Start fails, it returns early: the object stays usable, but there is no listener entry, and
// only the failed start sets an error.
TAndroidSync::TAndroidSync(TDB& DB, TThreadParam& Param, TSynchrThread* Thread)
  : FDB(DB), FThreadParam(Param), FThread(Thread), FAndroidServer(std::make_unique<TAndroidServerExt>()),
    FDirection(Param.FDirection), FDeleteItems(Param.FDeleteItems),
    FConflictReplace(Params::Sync.ConflictReplace.load()),
    FKinds(PhoneProfile::SyncedKinds(Param, ItemTypeBit(itPassEntry) | ItemTypeBit(itContact) | ItemTypeBit(itTask) |
                                              ItemTypeBit(itToDo) | ItemTypeBit(itNote)))
{
  TAndroidServerExt& server = *FAndroidServer;
  server.OnLog = [this](TAndroidServer&, const QString& text) { Log(text); };
  server.OnClientConnect = [this](TAndroidServer&) { OnClientConnect(); };
  server.OnClientDisconnect = [this](TAndroidServer&) { OnClientDisconnect(); };
  server.OnInfoReceived = [this](TAndroidServer&) { OnInfoReceived(); };
  server.OnPasswordsReceived = [this](TAndroidServer&) { OnPasswordsReceived(); };
  server.OnTasksReceived = [this](TAndroidServer&) { OnTasksReceived(); };
  server.OnNotesReceived = [this](TAndroidServer&) { OnNotesReceived(); };
  server.OnZELKCalendarReceived = [this](TAndroidServer&) { OnZELKCalendarReceived(); };
  server.OnZELKContactsReceived = [this](TAndroidServer&) { OnZELKContactsReceived(); };
  server.OnContactsReceived = [this](TAndroidServer&) { OnContactsReceived(); };
  server.OnAttachmentsReceived = [this](TAndroidServer&) { OnAttachmentsReceived(); };
  server.OnWrongMasterPassword = [this](TAndroidServer&) { OnWrongMasterPassword(); };
  // Shared by all kinds in both directions. Besides the status window's own cancel it passes on a
  // disconnect or a stopped thread, so a running transfer ends for any of them.
  const auto transferred = [this](int32_t done, int32_t total, bool& cancel) {
    TPhoneSyncStatus::Transferred(done, total, cancel);
    cancel = cancel || Cancelled();
  };
  server.OnPasswordsReceivedCount = server.OnPasswordsSentCount = transferred;
  server.OnTasksReceivedCount = server.OnTasksSentCount = transferred;
  server.OnNotesReceivedCount = server.OnNotesSentCount = transferred;
  server.OnZELKCalendarReceivedCount = server.OnZELKCalendarSentCount = transferred;
  server.OnZELKContactsReceivedCount = server.OnZELKContactsSentCount = transferred;
  server.OnContactsReceivedCount = server.OnContactsSentCount = transferred;
  server.OnAttachmentsReceivedCount = server.OnAttachmentsSentCount = transferred;
  server.OnError = [this](TAndroidServer& sender, const QString& message) {
    // Once the exchange is done, an error no longer counts against the run: the phone is refused,
    // but nothing is logged or shown. A cancelled run logs the error without setting it, since the
    // user ended it.
    if (!FSyncDone)
    {
      Log(QStringLiteral("Error: ") + message);
      if (!Cancelled())
        SetError(message);
    }
    sender.Refuse(message);
  };
  // The server's messages reach the handlers as queued calls on this thread, whose loop serves
  // them like its own messages.
  if (FThread)
  {
    server.ProcessMessages = [this] {
      FThread->ProcessMessages();
      // Tested after each turn of the loop, so a cancel that arrives while the server is waiting
      // also lifts its storing block.
      if (Cancelled())
        FAndroidServer->SetStoringBlocked(false);
    };
  }
  // The version alone: the phone has no use for an edition's name.
  server.SetZELKWinVersion(QCoreApplication::applicationVersion());
  bool ok = false;
  const int port = Param.FParams.Value(QString::fromLatin1(PhoneProfile::PortKey)).toInt(&ok);
  // A missing port or one that is not a number leaves ok false and takes the default.
  server.SetPort(ok ? static_cast<uint16_t>(port) : TAndroidServer::DefaultPort);
  // A profile without a paired phone could accept none: nothing listens for it.
  if (Param.FParams.Value(QString::fromLatin1(PhoneProfile::DeviceIDKey)).trimmed().isEmpty())
  {
    Log(QStringLiteral("No phone is paired with this profile: the server does not listen"));
    return;
  }
  try
  {
    server.Start(Param.FParams.Value(QString::fromLatin1(PhoneProfile::DeviceIDKey)));
  }
  catch (const Exception& e)
  {
    Log(QStringLiteral("Error: ") + e.Message());
    SetError(GetLangStr(PortInUseText));
    return;
  }
  // Anything but exactly 0 turns attachments on, a missing setting included.
  FAttachmentsOn = Param.FParams.Value(QStringLiteral("SyncAttachm")) != u"0";
  server.SetDontSyncAttachments(!FAttachmentsOn);
  FListener = std::make_unique<TPhoneListenerEntry>(
    Param.FidThreadParam, server.ListenAddresses(), server.Port(),
    [this](bool Paused) { return FAndroidServer->SetPaused(Paused); }, [this] { Unpair(); });
  if (FThread)
    FThread->SetHint(QStringLiteral("IP: ") + server.GetIPList().join(QStringLiteral(", ")) +
                     QStringLiteral("\r\nPort: ") + QString::number(server.Port()));
  // Between phones the thread shows as idle.
  TPhoneSyncStatus::Waiting();
  TPhoneSyncStatus::SetFinished(true);
}

TAndroidSync::~TAndroidSync()
{
  // The listener entry goes first because its callbacks use the server, and the server goes before
  // the rollback so that no handler can run on lists already freed.
  FListener.reset();
  FAndroidServer.reset();
  Rollback();
}

void TAndroidSync::Unpair()
{
  Log(QStringLiteral("Unpaired: the server stops"));
  // With the id emptied, OnInfoReceived refuses every phone from now on, whatever id it names.
  FThreadParam.FParams.SetValue(QString::fromLatin1(PhoneProfile::DeviceIDKey), QString());
  FAndroidServer->Stop();
}

void TAndroidSync::Log(const QString& Line)
{
  if (OnLog)
    OnLog(Line);
}

void TAndroidSync::SetError(const QString& Text)
{
  FError = Text;
  if (FThread)
    FThread->SetError(Text);
}

bool TAndroidSync::Cancelled() const
{
  // Three sources count alike: the phone has left, the thread is being stopped, or the user
  // cancelled in the status window. The handlers ask after each long step and roll back when it is
  // true.
  return FDisconnected || (FThread && FThread->Terminated()) || TPhoneSyncStatus::Cancelled();
}

void TAndroidSync::Rollback()
{
  // The test allows a call with no transaction open, as from the destructor after a finished run.
  if (FDB.InTransaction(1))
    FDB.RollbackTransaction(1);
  FreeLists();
  // The merges are gone: no kind is between its phases any more.
  FAwaitingWhole = 0;
  FNotesStep = 0;
}

void TAndroidSync::FreeLists()
{
  FPassMerge.reset();
  FContactMerge.reset();
  FPendingContacts.clear();
  FPendingGroups.clear();
  FContactSyncInfo.reset();
  FContGroupSyncInfo.reset();
  FContactGroups.reset();
  FContFieldSyncInfo.reset();
  FContacts.reset();
  FEventMerge.reset();
  FEventSyncInfo.reset();
  FEvents.reset();
  FCategSyncInfo.reset();
  FCategories.reset();
  FToDoMerge.reset();
  FTabMerge.reset();
  FNoteMerge.reset();
  FTabSyncInfo.reset();
  FNoteSyncInfo.reset();
  FTreeSyncInfo.reset();
  FNotes.reset();
  FNoteTrees.reset();
  FToDoSyncInfo.reset();
  FContSyncInfo.reset();
  FListSyncInfo.reset();
  FToDos.reset();
  FToDoFields.reset();
  FToDoLists.reset();
  FSyncInfo.reset();
  FPassEntries.reset();
  FFieldSyncInfo.reset();
  FFields.reset();
  FAttSyncInfo.reset();
  FAttLoadIDs.clear();
  // The attachment ids and records are gone, so an answer that still arrives must not be taken for
  // the data of a fetch in progress.
  FFetching = false;
}

void TAndroidSync::OnClientConnect()
{
  FDisconnected = false;
  FSyncDone = false;
  FAwaitingWhole = 0;
  // The error of the connection before must not stand against this one; OnClientDisconnect also
  // sets its own text only while FError is empty.
  SetError(QString());
  TPhoneSyncStatus::Connected();
}

void TAndroidSync::OnClientDisconnect()
{
  // Only a flag: a handler further up may be waiting for statuses; it unwinds and rolls back.
  FDisconnected = true;
  // A disconnect after SyncDone is the normal end. Before it, an error already set is kept, as it
  // tells more than the plain end of the connection.
  if (!FSyncDone && FError.isEmpty())
    SetError(GetLangStr(ConnectionEndedText));
  TPhoneSyncStatus::Waiting();
  if (FSyncDone)
    TPhoneSyncStatus::SetFinished(true);
}

void TAndroidSync::SyncDone()
{
  // Set before the server is told, so that a disconnect or an error that follows no longer counts
  // as a failed run.
  FSyncDone = true;
  FAndroidServer->SyncDone();
}

// Decides whether this phone may take part and prepares the run. The checks go from identity to
// protocol version to kinds, and each failing one ends the exchange before any item is asked for.
void TAndroidSync::OnInfoReceived()
{
  Log(QStringLiteral("InfoReceived"));
  TAndroidServerExt& server = *FAndroidServer;
  // Only the paired phone: a profile without one pairs with nothing, and a phone that names no
  // id is no phone of this profile.
  const QString paired = FThreadParam.FParams.Value(QString::fromLatin1(PhoneProfile::DeviceIDKey)).trimmed();
  if (paired.isEmpty() || server.UUID() != paired)
  {
    Log(QStringLiteral("Another phone: ") + server.UUID());
    server.Refuse(QStringLiteral("Not the paired phone"));
    return;
  }
  if (server.SyncVersion() < MinSyncVersion)
  {
    // The phone is refused before the message box opens, so it does not have to wait for the user.
    server.Refuse(QStringLiteral("The phone's protocol is too old"));
    SetError(GetLangStr(UpdatePhoneText));
    MainThreadCall::Synchronize(
      [] { PromptMessageBox(GetLangStr(UpdatePhoneText), QCoreApplication::applicationName(), MB_OK | MB_ICONERROR); });
    return;
  }
  server.SetDeviceAccepted(true);
  if (!server.DeviceAccepted())
    return;
  FDisconnected = false;
  // Done kinds are counted per connection, so each connection goes through all kinds again.
  FDoneKinds = 0;
  if ((FKinds & ItemTypeBit(itPassEntry)) &&
      FThreadParam.FParams.Value(QString::fromLatin1(PhoneProfile::ConfirmationKey)) != u"1")
  {
    Log(QStringLiteral("Password entries skipped: password sync with the phone not confirmed"));
    // Marked as done rather than taken out of FKinds: a confirmation given later takes effect at
    // the next connection.
    FDoneKinds |= ItemTypeBit(itPassEntry);
  }
  if ((FKinds & ~FDoneKinds) == 0)
  {
    Log(QStringLiteral("Nothing to exchange"));
    SyncDone();
    return;
  }
  FMasterPass = PhoneProfile::LoadMasterPass(FThreadParam);
  server.SetMasterPassword(FMasterPass);
  FFirstMasterPass = true;
  FAwaitingWhole = 0;
  FPassInfoHeld = false;
  // With attachments off the list counts as already received, and StartNextKind goes straight to
  // the kinds.
  FAttachmentsListed = !FAttachmentsOn;
  ProvePhone();
}

void TAndroidSync::ProvePhone()
{
  // Set before the request, as it makes OnPasswordsReceived treat the answer as the proof and not
  // as a first phase.
  FProving = true;
  if (FKinds & ~FDoneKinds & ItemTypeBit(itPassEntry))
    TPhoneSyncStatus::StartKind(GetLangStr(PasswordsStatusText), PasswordsSteps);
  else
    Log(QStringLiteral("Asking the phone to prove its master password"));
  FAndroidServer->GetPasswordsInfo();
}

// Picks the first kind in FKinds that FDoneKinds lacks, and ends the exchange when there is none.
// It runs again after each finished kind and after the attachment list. The calendar events go by
// itTask here and the phone's tasks by itToDo.
void TAndroidSync::StartNextKind()
{
  // The phone's attachment list before any kind: the items name their attachments by its ids.
  if (!FAttachmentsListed)
  {
    FAndroidServer->GetAttachmentsInfo();
    return;
  }
  const TItemTypes left = FKinds & ~FDoneKinds;
  if (left & ItemTypeBit(itPassEntry))
    StartPasswords();
  else if (left & ItemTypeBit(itContact))
    StartContacts();
  else if (left & ItemTypeBit(itTask))
    StartEvents();
  else if (left & ItemTypeBit(itToDo))
    StartToDos();
  else if (left & ItemTypeBit(itNote))
  {
    // Notes need a converter of their sheets' formatted text, which the program installs.
    if (!NoteSheets::Converter())
    {
      Log(QStringLiteral("Notes skipped: no converter of note sheets"));
      // A skipped kind has to be marked as done too, or StartNextKind would pick it again without
      // end.
      KindDone(itNote);
      return;
    }
    StartNotes();
  }
  else
    SyncDone();
}

void TAndroidSync::KindDone(TItemType Kind)
{
  FDoneKinds |= ItemTypeBit(Kind);
  EndPhases(Kind);
  StartNextKind();
}

// Stores twice when there are conflicts: first what Phase2 settled by itself, then what the user
// decided. If SynchrItems returns false the conflicts stay unmerged, and the result is still true
// because the rest of the kind goes on.
bool TAndroidSync::ReviewPhase2(const QString& Name, int StatusTextNumber, const std::function<void()>& Store,
                                const std::function<bool(std::vector<TSyncItems>&)>& Phase2,
                                const std::function<void(std::vector<TSyncItems>&)>& Apply)
{
  Log(Name + QStringLiteral("Sync2"));
  std::vector<TSyncItems> notSynced;
  if (!Phase2(notSynced))
    return false;
  Store();
  Log(Name + QStringLiteral("Sync2 OK"));
  if (!notSynced.empty() &&
      TSynchrThread::SynchrItems(notSynced, FormatText(GetLangStr(ConflictCaptionsText), {FThreadParam.FName}),
                                 GetLangStr(ConflictsText)))
  {
    StatusText(GetLangStr(StatusTextNumber));
    Apply(notSynced);
    Store();
  }
  return true;
}

bool TAndroidSync::PushAndCommit(TItemType Kind, const QString& StoreLog, const std::function<void()>& Push,
                                 TSyncInfoList& ItemRecords, const std::vector<TSyncInfoList*>& Records)
{
  Log(StoreLog);
  TPhoneSyncStatus::NextStep();
  // Returns only after the wait for the phone's statuses, during which the connection may end;
  // hence the test that follows.
  Push();
  // The phone left or the user cancelled during the wait: nothing of the kind is kept.
  if (Cancelled())
  {
    Rollback();
    return false;
  }
  // Only now, with the phone's acknowledgement: a record never names an item the phone does
  // not hold.
  DeleteAttSyncInfoItems(ItemRecords);
  for (TSyncInfoList* records : Records)
    records->Store(false, true);
  if (FAttSyncInfo)
    FAttSyncInfo->Store(false, true);
  // The merged items and their sync records become permanent together; a rollback before this
  // point drops both.
  FDB.CommitTransaction(1);
  // Must precede FreeLists, which clears the ids to fetch. When a fetch starts, the result is
  // false although the kind is committed, and OnAttachmentsReceived calls KindDone later.
  if (FetchAttachments(Kind))
    return false;
  FreeLists();
  return true;
}

void TAndroidSync::StartPasswords()
{
  EndPhases(itPassEntry);
  // The information list of the proof is the kind's own: it is not asked for twice.
  if (FPassInfoHeld)
  {
    // Cleared before the handler is called directly, so the held list is used once. FProving is
    // already false, and the handler goes on to the first phase.
    FPassInfoHeld = false;
    OnPasswordsReceived();
    return;
  }
  TPhoneSyncStatus::StartKind(GetLangStr(PasswordsStatusText), PasswordsSteps);
  FAndroidServer->GetPasswordsInfo();
}

void TAndroidSync::OnAttachmentsReceived()
{
  Log(QStringLiteral("AttachmentsReceived"));
  // The same callback serves two requests: outside a fetch it brings the list asked for by
  // StartNextKind, during one the data of FFetchKind's attachments.
  if (!FFetching)
  {
    FAttachmentsListed = true;
    StartNextKind();
    return;
  }
  FinishAttachments();
  // Has to fall before KindDone, which starts the next kind and may set off a new fetch.
  FFetching = false;
  KindDone(FFetchKind);
}

void TAndroidSync::OnWrongMasterPassword()
{
  // The first call of a run asks for the password without a complaint, as the user has not typed
  // one yet. If the typed one is wrong too, the next call shows the message before asking again.
  if (!FFirstMasterPass)
    MainThreadCall::Synchronize(
      [] { PromptMessageBox(GetLangStr(WrongPasswordText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR); });
  FFirstMasterPass = false;
  QString password;
  bool answered = false;
  MainThreadCall::Synchronize([&] {
    if (IPrompt* prompt = GetPrompt())
      answered = prompt->InputPassword(GetLangStr(PhoneMasterPasswordText), password, QString());
  });
  if (!answered)
    password.clear();
  FMasterPass = password;
  FAndroidServer->SetMasterPassword(password);
  // An empty or dismissed prompt ends the whole exchange, not just the password kind. Nothing is
  // stored then, so the profile keeps the password it had.
  if (password.isEmpty())
  {
    SyncDone();
    return;
  }
  PhoneProfile::StoreMasterPass(FThreadParam, password);
}

// Serves three answers in turn: the proof, the information list of the first phase, and the
// entries fetched whole. FProving marks the first, and FirstStep tells the other two apart. When
// nothing has to be fetched whole, the first phase runs straight on into the second.
void TAndroidSync::OnPasswordsReceived()
{
  // A transfer the user stopped ends here: what came is not merged.
  if (Cancelled())
  {
    Rollback();
    return;
  }
  if (FProving)
  {
    FProving = false;
    // The server takes no entry of a page whose check text is missing or wrong; a page that
    // ends without having proved the phone all the same (the transfer was cancelled) ends the
    // exchange.
    if (!FAndroidServer->Session().Verified())
    {
      SyncDone();
      return;
    }
    // The list is kept only if password entries are still to be exchanged; otherwise it served the
    // proof alone and is dropped.
    FPassInfoHeld = (FKinds & ~FDoneKinds & ItemTypeBit(itPassEntry)) != 0;
    if (!FPassInfoHeld)
      FAndroidServer->ClearPasswords();
    StartNextKind();
    return;
  }
  try
  {
    if (FirstStep(itPassEntry))
    {
      FFields = std::make_unique<TPassEntryFieldList>(FDB);
      FFieldSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      FDB.StartTransaction(1);
      if (!AutoSyncPassField())
      {
        Rollback();
        return;
      }
      // The field definitions have a transaction of their own, so they stay even if the entries
      // are rolled back later.
      FDB.CommitTransaction(1);
      FFieldSyncInfo->Store(false, false);
      FPassEntries = std::make_unique<TPassEntryList>(FDB);
      FSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      StartAttachments(itPassEntry);
      // Stays open across the return below while the phone sends the entries; a later call commits
      // it or rolls it back.
      FDB.StartTransaction(1);
      const QString loadIDs = AutoSyncPassEntries1();
      // Asked before loadIDs is read: after a cancel an empty list would pass for nothing to fetch
      // and lead on to the second phase.
      if (Cancelled())
      {
        Rollback();
        return;
      }
      if (!loadIDs.isEmpty())
      {
        AwaitWhole(itPassEntry);
        TPhoneSyncStatus::NextStep();
        FAndroidServer->GetPasswords(loadIDs);
        return;
      }
      // Passes over the fetching step, so the count is the same on both ways: the information is
      // step 1, the whole entries step 2, and PushAndCommit moves to step 3 of PasswordsSteps.
      TPhoneSyncStatus::NextStep();
    }
    // Cleared before the merge, so that a further answer from the phone starts with a first phase
    // instead of repeating the second.
    EndPhases(itPassEntry);
    if (!MergePhase2(FPassMerge.get(), QStringLiteral("PassEntries"), PasswordsStatusText,
                     [this] { FPassEntries->Store(true); }))
    {
      Rollback();
      return;
    }
    // The deletions are already written, but the transaction is still open and the entries are not
    // yet pushed, so a refusal undoes them here. It also ends the exchange, and the remaining
    // kinds do not run.
    if (!PhoneDeletions::Confirmed(FEntriesDeleted, FEntriesBefore, FThreadParam.FName))
    {
      Log(QStringLiteral("Stopped: the phone would delete %1 of %2 entries").arg(FEntriesDeleted).arg(FEntriesBefore));
      Rollback();
      SyncDone();
      return;
    }
    TPassGroupList groups(FDB);
    // A local list, unlike FSyncInfo: PushAndCommit stores it before returning, so it need not
    // outlive this call.
    TSyncInfoList groupRecords(FDB, stAndroid);
    if (!AutoSyncPassGroup(groups, groupRecords))
    {
      Rollback();
      return;
    }
    if (!PushAndCommit(itPassEntry, QStringLiteral("PasswordsStore"),
                       [this] { FAndroidServer->BatchStorePasswords(true); }, *FSyncInfo,
                       {&groupRecords, FSyncInfo.get()}))
      return;
  }
  catch (...)
  {
    // Closes the transaction and frees the lists before the exception goes on, so the next
    // connection does not meet a half-merged kind.
    Rollback();
    throw;
  }
  // Outside the try on purpose of order: this kind is committed by now, and an exception from the
  // next one must not run this rollback.
  KindDone(itPassEntry);
}

void InstallAndroidSync()
{
  TSynchrThread::SetSyncEntry(stAndroid, [](TDB& DB, TThreadParam& Param, TSynchrThread& Thread) {
    const TPhoneSyncStatus status(Param.FName);
    // Declared after status and therefore destroyed first, so its rollback still happens while
    // status exists. The constructor only sets up; the exchanges run inside ExecuteMessages, which
    // is entered even when the server did not start.
    TAndroidSync sync(DB, Param, &Thread);
    Thread.ExecuteMessages();
  });
}
