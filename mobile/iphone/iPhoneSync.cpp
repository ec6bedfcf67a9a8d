/*
 * Runs the exchange between one profile and its paired iPhone, driven by the events of the server
 * it owns. Once the phone has been recognised, the kinds are requested one after another, and the
 * handler of a received kind asks for the next when it is done. Passwords and their groups are
 * merged, pushed and committed in one database transaction. Sync records pair a hash of the
 * phone's id with the local id, so a new phone item can be paired only after its push has brought
 * that id. Handlers may wait for the phone, so cancellation is tested again after such waits.
 */
#include "iPhoneSync.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/core/Clock.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Prompt.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "mobile/protocol/PhoneDeletions.h"
#include "mobile/protocol/PhoneListeners.h"
#include "mobile/protocol/PhoneProfile.h"
#include "mobile/protocol/PhoneSyncStatus.h"
#include "mobile/iphone/iPhoneKindMerge.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"
#include "sync/threads/SynchrThread.h"

namespace
{
constexpr int WrongPasswordText = /*lang*/ 93;
constexpr int PhoneMasterPasswordText = /*lang*/ 4255;
constexpr int PortInUseText = /*lang*/ 4254;
constexpr int ConflictsText = /*lang*/ 1204;
constexpr int ConflictCaptionsText = /*lang*/ 1208;
constexpr int PasswordsStatusText = /*lang*/ 1036;
// Receiving, merging the entries, storing them on the phone, the groups.
constexpr int PasswordsSteps = 4;

// The content hash of a group: its title.
int32_t TitleHash(const QString& Title)
{
  // Keeps the low 32 bits of the hash, reinterpreted as signed: low bits 0xFFFFFFFF give -1. The
  // value is stored in the group records, so another formula would make known groups look changed.
  return static_cast<int32_t>(static_cast<uint32_t>(GetStrHashInt64(Title) & 0xFFFFFFFF));
}

// CopyToLocal and CopyToPhone must cover the same fields, or a value would travel one way only.
// Group membership is not among them; it is settled when the groups are merged.
const int32_t TitleField = 801, UserNameField = 802, PasswordField = 803, URLField = 805, NotesField = 899;
}

// The sync records are loaded under this number, so the same phone id must give the same number on
// every run; otherwise the existing pairs would not be found.
int32_t TiPhoneSync::DeviceID(const QString& UUID)
{
  return static_cast<int32_t>(static_cast<uint32_t>(GetStrHashInt64(UUID) & 0xFFFFFFFF));
}

QString TiPhoneSync::LoadMasterPass(TThreadParam& Param)
{
  return PhoneProfile::LoadMasterPass(Param);
}

void TiPhoneSync::StoreMasterPass(TThreadParam& Param, const QString& Value)
{
  PhoneProfile::StoreMasterPass(Param, Value);
}

TiPhoneSync::TiPhoneSync(TDB& DB, TThreadParam& Param, TSynchrThread* Thread)
  : FDB(DB), FThreadParam(Param), FThread(Thread), FiPhoneServer(std::make_unique<TiPhoneServerExt>()),
    FidDevice(DeviceID(Param.FParams.Value(QString::fromLatin1(DeviceIDKey)))), FDirection(Param.FDirection),
    FDeleteItems(Param.FDeleteItems), FConflictReplace(Params::Sync.ConflictReplace.load()),
    // The phone application keeps no notes.
    FSyncItems(PhoneProfile::SyncedKinds(Param, ItemTypeBit(itPassEntry) | ItemTypeBit(itContact) |
                                                  ItemTypeBit(itTask) | ItemTypeBit(itToDo)))
{
  // The handlers are attached before the server starts, so no early event is missed. They capture
  // this object, which is why the destructor detaches some of them first.
  TiPhoneServerExt& server = *FiPhoneServer;
  server.OnLog = [this](TiPhoneServer&, const QString& text) { Log(text); };
  server.OnClientConnect = [this](TiPhoneServer&) { OnClientConnect(); };
  server.OnClientDisconnect = [this](TiPhoneServer&) { OnClientDisconnect(); };
  server.OnInfoReceived = [this](TiPhoneServer&) { OnInfoReceived(); };
  server.OnPasswordsReceived = [this](TiPhoneServer&) { OnPasswordsReceived(); };
  server.OnContactsReceived = [this](TiPhoneServer&) { OnContactsReceived(); };
  server.OnTasksReceived = [this](TiPhoneServer&) { OnTasksReceived(); };
  server.OnCalendarsReceived = [this](TiPhoneServer&) { OnCalendarsReceived(); };
  server.OnWrongMasterPassword = [this](TiPhoneServer&) { OnWrongMasterPassword(); };
  // One callback serves all the counts. The transfer stops when the status asks for it, and also
  // when the phone has left or the thread is ending.
  server.OnPasswordsReceivedCount = server.OnPasswordsSentCount = server.OnContactsReceivedCount =
    server.OnContactsSentCount = server.OnEventsReceivedCount = server.OnEventsSentCount = server.OnTasksReceivedCount =
      server.OnTasksSentCount = [this](int32_t done, int32_t total, bool& cancel) {
        TPhoneSyncStatus::Transferred(done, total, cancel);
        cancel = cancel || Cancelled();
      };
  server.OnError = [this](TiPhoneServer& sender, const QString& message) {
    Log(QStringLiteral("Error: ") + message);
    // A failure after a cancellation is logged but not shown as the error of the thread; the phone
    // is refused either way.
    if (FThread && !Cancelled())
      FThread->SetError(message);
    sender.Refuse(message);
  };
  // Runs while the server waits. Messages are handled first, since they may bring the
  // cancellation; unblocking then lets the waiting store call return and its handler unwind.
  if (FThread)
    server.ProcessMessages = [this] {
      FThread->ProcessMessages();
      if (Cancelled())
        FiPhoneServer->SetStoringBlocked(false);
    };
  bool ok = false;
  const int port = Param.FParams.Value(QString::fromLatin1(PortKey)).toInt(&ok);
  // An empty or non-numeric port setting falls back to the default port.
  server.SetPort(ok ? static_cast<uint16_t>(port) : DefaultPort);
  // A profile without a paired phone could accept none: nothing listens for it.
  if (Param.FParams.Value(QString::fromLatin1(DeviceIDKey)).trimmed().isEmpty())
  {
    Log(QStringLiteral("No phone is paired with this profile: the server does not listen"));
    return;
  }
  // Only a port in use is handled here: the object is still built, with the error shown on the
  // thread but no listener entry. Other exceptions leave the constructor.
  try
  {
    server.Start();
  }
  catch (const EPortInUse& e)
  {
    Log(QStringLiteral("Error: ") + e.Message());
    if (FThread)
      FThread->SetError(GetLangStr(PortInUseText));
    return;
  }
  // Registered only after the server has started, since it passes on the addresses and port in
  // use. Its callbacks reach into this object, so the entry must be dropped before the server is.
  FListener = std::make_unique<TPhoneListenerEntry>(
    Param.FidThreadParam, server.ListenAddresses(), server.Port(), [this](bool Paused) { return FiPhoneServer->SetPaused(Paused); },
    [this] { Unpair(); });
  if (FThread)
    FThread->SetHint(QStringLiteral("IP: ") + server.GetIPList().join(QStringLiteral(", ")) +
                     QStringLiteral("\r\nPort: ") + QString::number(server.Port()));
  TPhoneSyncStatus::Waiting();
}

void TiPhoneSync::Unpair()
{
  Log(QStringLiteral("Unpaired: the server stops"));
  // With the id emptied in the parameters, OnInfoReceived refuses whichever phone connects.
  FThreadParam.FParams.SetValue(QString::fromLatin1(DeviceIDKey), QString());
  FiPhoneServer->Stop();
}

TiPhoneSync::~TiPhoneSync()
{
  // The order matters. The listener entry goes first because its callbacks use the server. The
  // log, disconnect and error handlers are detached next, so that closing the server cannot call
  // into an object being destroyed. A transaction that is still open is rolled back last.
  FListener.reset();
  FiPhoneServer->OnLog = nullptr;
  FiPhoneServer->OnClientDisconnect = nullptr;
  FiPhoneServer->OnError = nullptr;
  FiPhoneServer.reset();
  if (FDB.InTransaction(1))
    FDB.RollbackTransaction(1);
}

void TiPhoneSync::Log(const QString& Line)
{
  if (OnLog)
    OnLog(Line);
}

bool TiPhoneSync::Cancelled() const
{
  // True for a phone that left, an ending thread or a stop by the user. The first lasts until a
  // phone connects again, so a handler returning from a wait still sees it.
  return FDisconnected || (FThread && FThread->Terminated()) || TPhoneSyncStatus::Cancelled();
}

void TiPhoneSync::OnClientConnect()
{
  // A new connection clears both the flag of the last disconnect and the error shown for it.
  FDisconnected = false;
  if (FThread)
    FThread->SetError(QString());
  TPhoneSyncStatus::Connected();
}

void TiPhoneSync::OnClientDisconnect()
{
  // A handler further up the stack may be waiting: it sees the flag after its wait and
  // unwinds; what it wrote is rolled back then, not here under its feet.
  FDisconnected = true;
  TPhoneSyncStatus::Waiting();
}

void TiPhoneSync::OnInfoReceived()
{
  Log(QStringLiteral("InfoReceived"));
  // Only the paired phone: a profile without one pairs with nothing, and a phone that names no
  // id is no phone of this profile.
  const QString paired = FThreadParam.FParams.Value(QString::fromLatin1(DeviceIDKey)).trimmed();
  // The stored id is trimmed, but the phone's id is compared exactly as it came, including case.
  if (paired.isEmpty() || FiPhoneServer->UUID() != paired)
  {
    Log(QStringLiteral("Another phone: ") + FiPhoneServer->UUID());
    FiPhoneServer->Refuse(QStringLiteral("Not the paired phone"));
    return;
  }
  // The server's own state is read back, and the exchange goes on only if the server holds the
  // phone as accepted.
  FiPhoneServer->SetDeviceAccepted(true);
  if (!FiPhoneServer->DeviceAccepted())
    return;
  FDisconnected = false;
  // A proof cut short on an earlier connection may have left this set; OnPasswordsReceived would
  // then drop a real password pull.
  FProving = false;
  RequestNextKind(0);
}

// After is the position of the kind just finished, counted from 1; 0 starts the chain. With After
// = 1 and contacts switched off, position 2 is skipped and the calendars at position 3 are
// requested. When no kind is left, the exchange ends.
void TiPhoneSync::RequestNextKind(int After)
{
  struct TLink
  {
    TItemType Type;
    int Text;
    int Steps;
  };
  // Passwords, contacts, calendars and events, to-dos. Passwords come first: their check text
  // proves the phone before anything else it sends is taken.
  static const TLink chain[] = {{itPassEntry, PasswordsStatusText, PasswordsSteps},
                                {itContact, /*lang*/ 1030, 4},
                                {itTask, /*lang*/ 1032, 3},
                                {itToDo, /*lang*/ 1033, 4}};
  for (int position = After + 1; position <= 4; ++position)
  {
    const TLink& link = chain[position - 1];
    if (!(FSyncItems & ItemTypeBit(link.Type)))
      continue;
    if (link.Type == itPassEntry)
    {
      RequestPasswords();
      return;
    }
    if (!FiPhoneServer->Session().Verified())
    {
      // One position back, so that the same kind is tried again after the proof: at position 2 it
      // passes 1, and the loop then restarts at 2.
      ProvePhone(position - 1);
      return;
    }
    TPhoneSyncStatus::StartKind(GetLangStr(link.Text), link.Steps);
    if (link.Type == itContact)
      FiPhoneServer->GetContacts();
    else if (link.Type == itTask)
    {
      // Whole days are counted from the midnight that began today. With both settings at 30, the
      // range runs from 30 days before that midnight to 30 days after it. A missing or non-numeric
      // setting takes the default range.
      const TDateTime today(std::floor(Clock::Now().Value()));
      bool ok = false;
      const int from = FThreadParam.FParams.Value(QStringLiteral("DateRangeFrom")).toInt(&ok);
      FDateRangeFrom = today - (ok ? from : DefaultDateRange);
      const int to = FThreadParam.FParams.Value(QStringLiteral("DateRangeTo")).toInt(&ok);
      FDateRangeTo = today + (ok ? to : DefaultDateRange);
      // Recurrences are not expanded: series travel as their rules.
      FiPhoneServer->GetCalendars(FDateRangeFrom, FDateRangeTo, false);
    }
    else
      FiPhoneServer->GetTasks();
    return;
  }
  EndExchange();
}

// Commits only if Body returns true and nothing was cancelled meanwhile. A false result, a
// cancellation or an exception undoes the work, and the exception is passed on.
bool TiPhoneSync::RunInTransaction(const std::function<bool()>& Body)
{
  // A transfer the user stopped ends here: what came is not merged.
  if (Cancelled())
    return false;
  auto rollback = [this] {
    if (FDB.InTransaction(1))
      FDB.RollbackTransaction(1);
  };
  try
  {
    // A transaction that is already open is joined, but it is still committed or rolled back here.
    if (!FDB.InTransaction(1))
      FDB.StartTransaction(1);
    if (!Body() || Cancelled())
    {
      rollback();
      return false;
    }
    FDB.CommitTransaction(1);
  }
  catch (...)
  {
    rollback();
    throw;
  }
  return true;
}

void TiPhoneSync::RequestPasswords()
{
  // Anything but exactly "1" skips the password entries. The remaining kinds still run, but since
  // no password pull has verified the session, the next one goes through ProvePhone first.
  if (FThreadParam.FParams.Value(QString::fromLatin1(ConfirmationKey)) != u"1")
  {
    Log(QStringLiteral("Password entries skipped: password sync with the phone is not confirmed in this profile"));
    RequestNextKind(1);
    return;
  }
  FMasterPass = LoadMasterPass(FThreadParam);
  FFirstMasterPass = true;
  TPhoneSyncStatus::StartKind(GetLangStr(PasswordsStatusText), PasswordsSteps);
  FiPhoneServer->GetPasswords(FMasterPass);
}

// Uses an ordinary password pull as the proof. The flag makes OnPasswordsReceived ignore the
// entries and look only at whether the session was verified. It stays set while the user retries a
// wrong password, so a retry is still a proof.
void TiPhoneSync::ProvePhone(int After)
{
  Log(QStringLiteral("Asking the phone to prove its master password"));
  FProving = true;
  FProvedAfter = After;
  FMasterPass = LoadMasterPass(FThreadParam);
  FFirstMasterPass = true;
  FiPhoneServer->GetPasswords(FMasterPass);
}

void TiPhoneSync::EndExchange()
{
  FiPhoneServer->SyncDone();
}

void TiPhoneSync::OnWrongMasterPassword()
{
  MainThreadCall::Synchronize(
    [] { PromptMessageBox(GetLangStr(WrongPasswordText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR); });
  FFirstMasterPass = false;
  QString password;
  bool answered = false;
  // The prompt has to run on the main thread. The call waits for it, so the captured local
  // variables are still alive when they are written.
  MainThreadCall::Synchronize([&] {
    if (IPrompt* prompt = GetPrompt())
      answered = prompt->InputPassword(GetLangStr(PhoneMasterPasswordText), password, QString());
  });
  // No prompt, a dismissed prompt and an empty password all count as giving up, which ends the
  // whole exchange and not just the passwords.
  if (!answered || password.isEmpty())
  {
    EndExchange();
    return;
  }
  FMasterPass = password;
  // Saved before the phone has checked it: a wrong password raises this event again, and the next
  // answer replaces the saved one.
  StoreMasterPass(FThreadParam, password);
  FiPhoneServer->GetPasswords(FMasterPass);
}

void TiPhoneSync::OnPasswordsReceived()
{
  // A transfer the user stopped ends here: what came is not merged.
  if (Cancelled())
    return;
  // The flag is cleared first, because RequestNextKind may start a new pull. An unverified phone
  // gets no further kinds.
  if (FProving)
  {
    FProving = false;
    if (FiPhoneServer->Session().Verified())
      RequestNextKind(FProvedAfter);
    else
      EndExchange();
    return;
  }
  TPassEntryList entries(FDB);
  TSyncInfoList records(FDB, stiPhone);
  // The keys are pointers to items of an earlier pull, which may be gone by now.
  FPendingPairs.clear();
  auto rollback = [this] {
    if (FDB.InTransaction(1))
      FDB.RollbackTransaction(1);
  };
  try
  {
    std::vector<TSyncItems> notSynced;
    if (!AutoSyncPassEntries(entries, records, notSynced))
    {
      rollback();
      return;
    }
    // The merge has already written its deletions, but only inside the open transaction, so a
    // refusal can still undo them all by rolling back.
    if (!PhoneDeletions::Confirmed(FEntriesDeleted, FEntriesBefore, FThreadParam.FName))
    {
      Log(QStringLiteral("Stopped: the phone would delete %1 of %2 entries").arg(FEntriesDeleted).arg(FEntriesBefore));
      rollback();
      EndExchange();
      return;
    }
    // The user is asked only if conflicts exist. If the dialog is declined, both sides of those
    // entries stay as they are, while the rest of the merge is kept.
    if (!notSynced.empty() &&
        TSynchrThread::SynchrItems(notSynced, FormatText(GetLangStr(ConflictCaptionsText), {FThreadParam.FName}),
                                   GetLangStr(ConflictsText)))
    {
      SyncPassEntries(records, notSynced);
      entries.Store(true);
    }
    TPhoneSyncStatus::NextStep();
    if (Cancelled())
    {
      rollback();
      return;
    }
    Log(QStringLiteral("PasswordsStore"));
    FiPhoneServer->BatchStorePasswords(true);
    // The phone left or the user cancelled during the wait: nothing of the kind is kept, and
    // the next connection runs it again.
    if (Cancelled())
    {
      rollback();
      return;
    }
    // Must follow the push, whose statuses bring the new ids, and precede the group merge, which
    // finds the entry of a phone password through these records.
    CompletePendingPairs(records, entries);
    Log(QStringLiteral("PassEntriesSync OK"));

    TPhoneSyncStatus::NextStep();
    TPassGroupList groups(FDB);
    TSyncInfoList groupRecords(FDB, stiPhone);
    FPendingGroupPairs.clear();
    if (!AutoSyncPassGroup(groups, groupRecords, records))
    {
      rollback();
      return;
    }
    Log(QStringLiteral("PasswordsStore"));
    // The second push carries the groups and the passwords whose group changed in the merge.
    FiPhoneServer->BatchStorePasswords(true);
    if (Cancelled())
    {
      rollback();
      return;
    }
    for (const auto& [phone, localID] : FPendingGroupPairs)
    {
      bool present = false;
      // Only the pointers are compared: the server may have dropped the group during the wait, so
      // it must not be read until it is found in the list. The test after the loop relies on the
      // same order.
      for (int i = 0; i < FiPhoneServer->PassGroupsCount() && !present; ++i)
        present = FiPhoneServer->GetPassGroup(i) == phone;
      if (!present || phone->ID().isEmpty())
      {
        Log(QStringLiteral("Pair dropped: the phone gave no id for group %1").arg(localID));
        continue;
      }
      // The hash of the title just agreed on is stored with the pair, so the next run sees the
      // group as changed only if its title differs from this one.
      groupRecords.Add(GetStrHashInt64(phone->ID()), localID, TitleHash(phone->Title()), QString());
      Log(QStringLiteral("Add4 %1 %2").arg(localID).arg(phone->ID()));
    }
    FPendingGroupPairs.clear();
    // Both record lists are written last and in the same transaction as the items, so the database
    // never keeps pairs without their merged items, or the reverse.
    records.Store(false, true);
    groupRecords.Store(false, true);
    FDB.CommitTransaction(1);
  }
  catch (...)
  {
    rollback();
    throw;
  }
  Log(QStringLiteral("PassGroupSync OK"));
  // Called outside the try block: the passwords are committed by now, and an error in a later kind
  // must not enter their rollback.
  RequestNextKind(1);
}

void TiPhoneSync::CopyToLocal(const TiPSPassword& Phone, TPassEntry& Entry)
{
  Entry.SetFieldByID(TitleField, Phone.Title());
  Entry.SetFieldByID(UserNameField, Phone.Username());
  Entry.SetFieldByID(PasswordField, Phone.Password());
  Entry.SetFieldByID(URLField, Phone.URL());
  Entry.SetFieldByID(NotesField, Phone.Notes());
}

void TiPhoneSync::CopyToPhone(TPassEntry& Entry, TiPSPassword& Phone)
{
  Phone.SetTitle(Entry.GetFieldByID(TitleField));
  Phone.SetUsername(Entry.GetFieldByID(UserNameField));
  Phone.SetPassword(Entry.GetFieldByID(PasswordField));
  Phone.SetURL(Entry.GetFieldByID(URLField));
  Phone.SetNotes(Entry.GetFieldByID(NotesField));
  Phone.Store(true);
}

iPhoneMerge::TContext TiPhoneSync::MergeContext()
{
  // The cancel test is passed as a function, not as a value, so the merge can notice a stop that
  // comes while it is running. The callbacks capture this object and must not outlive it.
  return {FDirection, FDeleteItems, FConflictReplace, [this] { return Cancelled(); },
          [this](const QString& line) { Log(line); }};
}

bool TiPhoneSync::AutoSyncPassEntries(TPassEntryList& Entries, TSyncInfoList& Records,
                                      std::vector<TSyncItems>& NotSynced)
{
  Log(QStringLiteral("PassEntriesSync"));
  Entries.LoadAll();
  Records.Load(FidDevice, PassEntriesKind);
  TiPhoneServerExt& server = *FiPhoneServer;
  Log(QStringLiteral("PassEntriesCount=%1 records=%2 phone=%3")
        .arg(Entries.Count())
        .arg(Records.Count())
        .arg(server.PasswordsCount()));

  // Entries carry 0 as their content hash; unlike the groups, they are not set to be compared by
  // it. The pointers stay owned by the server.
  std::vector<iPhoneMerge::TItemInfo<TiPSPassword>> infos;
  for (int i = 0; i < server.PasswordsCount(); ++i)
    infos.push_back({GetStrHashInt64(server.GetPassword(i)->ID()), 0, server.GetPassword(i)});

  // Left open on return: OnPasswordsReceived commits it after the groups or rolls it back. It is
  // started without a test, so none may be open at this point.
  FDB.StartTransaction(1);
  iPhoneMerge::TKind<TPassEntry, TiPSPassword> kind;
  kind.LocalCount = [&] { return Entries.Count(); };
  kind.LocalAt = [&](int i) { return static_cast<TPassEntry*>(Entries.Items(i)); };
  kind.FindLocal = [&](int64_t id) { return static_cast<TPassEntry*>(Entries.FindItem(id)); };
  // Taken before the merge, since deletions shrink the list; the confirmation needs the original
  // number.
  FEntriesBefore = Entries.Count();
  FEntriesDeleted = 0;
  kind.DeleteLocal = [&](TPassEntry* entry) {
    ++FEntriesDeleted;
    Entries.MoveToTrash(entry, true);
  };
  // Title and user name alone decide. Two "Mail" entries for "user1" count as equal even if their
  // passwords, addresses or notes differ.
  kind.IsEqual = [](const TiPSPassword& phone, TPassEntry& entry) {
    return entry.GetFieldByID(TitleField) == phone.Title() && entry.GetFieldByID(UserNameField) == phone.Username();
  };
  kind.AddLocal = [&] { return Entries.AddNew(); };
  kind.ToLocal = [this](TiPSPassword& phone, TPassEntry& entry) { CopyToLocal(phone, entry); };
  kind.ToPhone = [this](TPassEntry& entry, TiPSPassword& phone) { CopyToPhone(entry, phone); };
  kind.NewWire = [&] { return server.NewPassword(); };
  // A new phone item has no id yet, so the pair is remembered by pointer until
  // CompletePendingPairs can record it.
  kind.Sent = [this](TiPSPassword& phone, TPassEntry& entry) { FPendingPairs[&phone] = entry.FidItem; };
  kind.Conflict = [](TiPSPassword& phone, TSyncItems& conflict) {
    conflict.Title2 = phone.Title();
    // The password is left out of the text shown for a conflict. The pointer below lets
    // SyncPassEntries reach the phone item afterwards.
    conflict.Text2 =
      QStringList{phone.Title(), phone.Username(), phone.URL(), phone.Notes()}.join(QStringLiteral("\r\n"));
    conflict.Password = &phone;
  };
  if (!iPhoneMerge::Merge(MergeContext(), kind, Records, infos, &NotSynced))
    return false;
  Log(QStringLiteral("PassEntriesStore"));
  Entries.Store(true);
  return true;
}

// Carries out the user's choices. The conflicts hold plain pointers to the entries and the phone
// items, so neither list may be reloaded between the merge and this call.
void TiPhoneSync::SyncPassEntries(TSyncInfoList& Records, std::vector<TSyncItems>& NotSynced)
{
  for (TSyncItems& conflict : NotSynced)
  {
    auto* phone = static_cast<TiPSPassword*>(conflict.Password);
    auto* entry = static_cast<TPassEntry*>(conflict.Item1);
    const int index = Records.IndexOfSyncInfo(false, GetStrHashInt64(phone->ID()));
    // Direction 2 means skip. Without a record for the pair there is nothing to mark as changed,
    // so such a conflict is left alone too.
    if (conflict.Direction == 2 || index < 0)
    {
      Log(QStringLiteral("Conflict skipped: ") + entry->GetFieldByID(TitleField));
      continue;
    }
    // 0 sends the local entry to the phone, and any other value still possible here overwrites the
    // local entry.
    if (conflict.Direction == 0)
      CopyToPhone(*entry, *phone);
    else
      CopyToLocal(*phone, *entry);
    Records.Get(index)->FChanged = true;
  }
}

void TiPhoneSync::CompletePendingPairs(TSyncInfoList& Records, TPassEntryList& Entries)
{
  TiPhoneServerExt& server = *FiPhoneServer;
  // The phone item is looked up by address before it is read, as it may have been removed during
  // the push. A pair without a phone id is dropped, since the records are keyed by the hash of
  // that id.
  for (const auto& [phone, localID] : FPendingPairs)
  {
    bool present = false;
    for (int i = 0; i < server.PasswordsCount() && !present; ++i)
      present = server.GetPassword(i) == phone;
    if (!present || phone->ID().isEmpty())
    {
      Log(QStringLiteral("Pair dropped: the phone gave no id for %1").arg(localID));
      continue;
    }
    const int added = Records.Add(GetStrHashInt64(phone->ID()), localID, 0, QString());
    // The version just sent is noted as handled, so that a later run can tell newer local edits
    // from it.
    if (const TZELKItem* entry = Entries.FindItem(localID))
      Records.Get(added)->SetHandledVersion(entry->GetLastChanged());
  }
  FPendingPairs.clear();
}

void InstalliPhoneSync()
{
  TSynchrThread::SetSyncEntry(stiPhone, [](TDB& DB, TThreadParam& Param, TSynchrThread& Thread) {
    // Declared before the sync so that it outlives it: the handlers report to the status until the
    // sync is destroyed. The message loop keeps both alive for the whole run of the thread.
    const TPhoneSyncStatus status(Param.FName);
    TiPhoneSync sync(DB, Param, &Thread);
    Thread.ExecuteMessages();
  });
}

// Runs inside the transaction that the entry merge opened, and needs PassRecords with the new
// pairs already completed; a password without a record is passed over in the membership steps.
bool TiPhoneSync::AutoSyncPassGroup(TPassGroupList& Groups, TSyncInfoList& GrRecords, TSyncInfoList& PassRecords)
{
  Log(QStringLiteral("PassGroupSync"));
  Groups.LoadAll();
  GrRecords.Load(FidDevice, PassGroupsKind);
  TiPhoneServerExt& server = *FiPhoneServer;
  Log(QStringLiteral("PassGroupCount=%1 records=%2 phone=%3")
        .arg(Groups.Count())
        .arg(GrRecords.Count())
        .arg(server.PassGroupsCount()));
  std::vector<iPhoneMerge::TItemInfo<TiPSPassGroup>> infos;
  for (int i = 0; i < server.PassGroupsCount(); ++i)
  {
    TiPSPassGroup* group = server.GetPassGroup(i);
    infos.push_back({GetStrHashInt64(group->ID()), TitleHash(group->Title()), group});
  }
  iPhoneMerge::TKind<TPassGroup, TiPSPassGroup> kind;
  // Groups are compared by the hash of their title, so renaming "Mail" to "Post" on the phone
  // counts as a change.
  kind.Test = iPhoneMerge::TChangeTest::ContentHash;
  kind.LocalCount = [&] { return Groups.Count(); };
  kind.LocalAt = [&](int i) { return static_cast<TPassGroup*>(Groups.Items(i)); };
  kind.FindLocal = [&](int64_t id) { return static_cast<TPassGroup*>(Groups.FindItem(id)); };
  kind.DeleteLocal = [&](TPassGroup* group) { Groups.MoveToTrash(group, true); };
  kind.IsEqual = [](const TiPSPassGroup& phone, TPassGroup& group) { return group.GetShortText() == phone.Title(); };
  kind.AddLocal = [&] { return Groups.AddNew(); };
  kind.ToLocal = [&](TiPSPassGroup& phone, TPassGroup& group) {
    CopyGroupToLocal(phone, group, GrRecords, PassRecords);
  };
  kind.ToPhone = [&](TPassGroup& group, TiPSPassGroup& phone) { CopyGroupToPhone(group, phone, PassRecords); };
  kind.NewWire = [&] { return server.NewPassGroup(); };
  // Stored here regardless of title, because CopyGroupToPhone stores the group itself only when
  // its title differs from the local one.
  kind.Sent = [this](TiPSPassGroup& phone, TPassGroup& group) {
    phone.Store(true);
    FPendingGroupPairs[&phone] = group.FidItem;
  };
  kind.Hash = [](const TiPSPassGroup& phone) { return TitleHash(phone.Title()); };
  // No conflict list is passed, so group conflicts are not put before the user as those of the
  // entries are.
  if (!iPhoneMerge::Merge(MergeContext(), kind, GrRecords, infos, nullptr))
    return false;
  Log(QStringLiteral("PassGroupStore"));
  Groups.Store(true);
  return true;
}

void TiPhoneSync::CopyGroupToLocal(const TiPSPassGroup& Phone, TPassGroup& Group, TSyncInfoList& GrRecords,
                                   TSyncInfoList& PassRecords)
{
  // Zero puts the group at the top level. That is also the result when the phone's parent group
  // has no record yet.
  int64_t parent = 0;
  if (Phone.Parent() && !GrRecords.FindID(GetStrHashInt64(Phone.Parent()->ID()), parent))
    parent = 0;
  Group.SetidParent(parent);
  Group.SetTitle(Phone.Title());
  // Changed in memory: the list's store writes them inside the exchange's transaction.
  TiPhoneServerExt& server = *FiPhoneServer;
  // Goes through the phone's passwords, not the members of the local group, so local members
  // without a counterpart on the phone keep their membership.
  for (int i = 0; i < server.PasswordsCount(); ++i)
  {
    TiPSPassword* password = server.GetPassword(i);
    int64_t entryID = 0;
    if (!PassRecords.FindID(GetStrHashInt64(password->ID()), entryID))
      continue;
    const QString id = QString::number(entryID);
    const bool member = Group.GetLoadedPassEntries().contains(id);
    // The phone decides here. A password in this phone group whose entry is not a member gets
    // added, and a member whose password is elsewhere or in no group is taken out; if both sides
    // agree, nothing is written.
    if (password->Group() == &Phone && !member)
      Group.AddPassEntry(id);
    else if (password->Group() != &Phone && member)
      Group.DeletePassEntry(id);
  }
}

void TiPhoneSync::CopyGroupToPhone(TPassGroup& Group, TiPSPassGroup& Phone, TSyncInfoList& PassRecords)
{
  Log(QStringLiteral("Copy group: ") + Group.GetShortText());
  // An unchanged title is not stored again, which avoids sending the group for nothing.
  if (Phone.Title() != Group.GetShortText())
  {
    Phone.SetTitle(Group.GetShortText());
    Phone.Store(true);
  }
  const QStringList& members = Group.GetLoadedPassEntries();
  TiPhoneServerExt& server = *FiPhoneServer;
  for (int i = 0; i < server.PasswordsCount(); ++i)
  {
    TiPSPassword* password = server.GetPassword(i);
    int64_t entryID = 0;
    if (!PassRecords.FindID(GetStrHashInt64(password->ID()), entryID))
      continue;
    const bool member = members.contains(QString::number(entryID));
    // Here the local group decides, the reverse of CopyGroupToLocal. Only passwords that now point
    // to this group are released, so those of other groups are untouched.
    if (!member && password->Group() == &Phone)
    {
      password->SetGroup(nullptr);
      password->Store(true);
    }
    else if (member && password->Group() != &Phone)
    {
      password->SetGroup(&Phone);
      password->Store(true);
    }
  }
}
