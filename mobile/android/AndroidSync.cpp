#include "AndroidSync.h"

#include <QBuffer>
#include <QCoreApplication>
#include <algorithm>
#include <map>

#include "foundation/core/ItemID.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "mobile/android/AnSValues.h"
#include "mobile/protocol/PhoneProfile.h"
#include "mobile/protocol/RecordWalk.h"
#include "model/items/Attachment.h"
#include "model/items/MemoryStream.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"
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
// From this protocol version the notes travel as HTML.
constexpr int32_t HTMLNotesVersion = 10;

const int32_t TitleField = 801, UserNameField = 802, PasswordField = 803, URLField = 805, NotesField = 899;

// The mark of a phone attachment asked for and not yet come.
constexpr int32_t AttachmentNotFetched = -4;

QString SafeFileName(const QString& name)
{
  return AnSValues::SafeFileName(name, QStringLiteral("attachment"));
}

QString Pair(int64_t a, int64_t b, bool twoBlanks = false)
{
  return QString::number(a) + (twoBlanks ? QStringLiteral("  ") : QStringLiteral(" ")) + QString::number(b);
}
}

TAndroidSync::TAndroidSync(TDB& DB, TThreadParam& Param, TSynchrThread* Thread)
  : FDB(DB), FThreadParam(Param), FThread(Thread), FAndroidServer(std::make_unique<TAndroidServerExt>()),
    FDirection(Param.FDirection), FDeleteItems(Param.FDeleteItems),
    FConflictReplace(Params::Sync.ConflictReplace.load())
{
  TAndroidServerExt& server = *FAndroidServer;
  server.OnLog = [this](TAndroidServer&, const QString& text) { Log(text); };
  server.OnClientConnect = [this](TAndroidServer&) { OnClientConnect(); };
  server.OnClientDisconnect = [this](TAndroidServer&) { OnClientDisconnect(); };
  server.OnInfoReceived = [this](TAndroidServer&) { OnInfoReceived(); };
  server.OnPasswordsReceived = [this](TAndroidServer&) { OnPasswordsReceived(); };
  server.OnAttachmentsReceived = [this](TAndroidServer&) { OnAttachmentsReceived(); };
  server.OnWrongMasterPassword = [this](TAndroidServer&) { OnWrongMasterPassword(); };
  server.OnError = [this](TAndroidServer& sender, const QString& message) {
    if (FSyncDone)
      return;
    Log(QStringLiteral("Error: ") + message);
    if (!Cancelled())
      SetError(message);
    sender.ClientDisconnect();
  };
  // The server's messages reach the handlers as queued calls on this thread, whose loop serves
  // them like its own messages.
  if (FThread)
  {
    server.ProcessMessages = [this] {
      FThread->ProcessMessages();
      if (Cancelled())
        FAndroidServer->SetStoringBlocked(false);
    };
  }
  // The version alone: the phone has no use for an edition's name.
  server.SetZELKWinVersion(QCoreApplication::applicationVersion());
  bool ok = false;
  const int port = Param.FParams.Value(QString::fromLatin1(PhoneProfile::PortKey)).toInt(&ok);
  server.SetPort(ok ? static_cast<uint16_t>(port) : TAndroidServer::DefaultPort);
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
  FAttachmentsOn = Param.FParams.Value(QStringLiteral("SyncAttachm")) != u"0";
  server.SetDontSyncAttachments(!FAttachmentsOn);
  if (FThread)
    FThread->SetHint(QStringLiteral("IP: ") + server.GetIPList().join(QStringLiteral(", ")) +
                     QStringLiteral("\r\nPort: ") + QString::number(server.Port()));
}

TAndroidSync::~TAndroidSync()
{
  FAndroidServer.reset();
  Rollback();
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
  return FDisconnected || (FThread && FThread->Terminated());
}

void TAndroidSync::Rollback()
{
  if (FDB.InTransaction(1))
    FDB.RollbackTransaction(1);
  FreeLists();
}

void TAndroidSync::FreeLists()
{
  FItemInfo.clear();
  FWorking.clear();
  FPaired.clear();
  FSyncInfo.reset();
  FPassEntries.reset();
  FFieldSyncInfo.reset();
  FFields.reset();
  FAttSyncInfo.reset();
  FAttLoadIDs.clear();
  FFetching = false;
}

void TAndroidSync::OnClientConnect()
{
  FDisconnected = false;
  FSyncDone = false;
  FFirstStep = true;
  SetError(QString());
}

void TAndroidSync::OnClientDisconnect()
{
  // Only a flag: a handler further up may be waiting for statuses; it unwinds and rolls back.
  FDisconnected = true;
  if (!FSyncDone && FError.isEmpty())
    SetError(GetLangStr(ConnectionEndedText));
}

void TAndroidSync::SyncDone()
{
  FSyncDone = true;
  FAndroidServer->SyncDone();
}

void TAndroidSync::OnInfoReceived()
{
  Log(QStringLiteral("InfoReceived"));
  TAndroidServerExt& server = *FAndroidServer;
  if (server.UUID() != FThreadParam.FParams.Value(QString::fromLatin1(PhoneProfile::DeviceIDKey)))
  {
    server.ClientDisconnect();
    return;
  }
  if (server.SyncVersion() < MinSyncVersion)
  {
    server.ClientDisconnect();
    SetError(GetLangStr(UpdatePhoneText));
    MainThreadCall::Synchronize(
      [] { PromptMessageBox(GetLangStr(UpdatePhoneText), QCoreApplication::applicationName(), MB_OK | MB_ICONERROR); });
    return;
  }
  server.SetDeviceAccepted(true);
  FDisconnected = false;
  if (!(FThreadParam.GetItemTypes() & ItemTypeBit(itPassEntry)) ||
      FThreadParam.FParams.Value(QString::fromLatin1(PhoneProfile::ConfirmationKey)) != u"1")
  {
    Log(QStringLiteral("Password entries skipped: not selected, or password sync with the phone not confirmed"));
    SyncDone();
    return;
  }
  FMasterPass = PhoneProfile::LoadMasterPass(FThreadParam);
  server.SetMasterPassword(FMasterPass);
  FFirstMasterPass = true;
  FFirstStep = true;
  // The phone's attachment list first: the entries name their attachments by its ids.
  if (FAttachmentsOn)
    server.GetAttachmentsInfo();
  else
    StartPasswords();
}

void TAndroidSync::StartPasswords()
{
  FFirstStep = true;
  FAndroidServer->GetPasswordsInfo();
}

void TAndroidSync::OnAttachmentsReceived()
{
  Log(QStringLiteral("AttachmentsReceived"));
  if (!FFetching)
  {
    StartPasswords();
    return;
  }
  FinishAttachments();
  SyncDone();
}

void TAndroidSync::OnWrongMasterPassword()
{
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
  if (password.isEmpty())
  {
    SyncDone();
    return;
  }
  PhoneProfile::StoreMasterPass(FThreadParam, password);
}

void TAndroidSync::OnPasswordsReceived()
{
  try
  {
    if (FFirstStep)
    {
      FFields = std::make_unique<TPassEntryFieldList>(FDB);
      FFieldSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      FDB.StartTransaction(1);
      if (!AutoSyncPassField())
      {
        Rollback();
        return;
      }
      FDB.CommitTransaction(1);
      FFieldSyncInfo->Store(false, false);
      FPassEntries = std::make_unique<TPassEntryList>(FDB);
      FSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      FAttLoadIDs.clear();
      if (FAttachmentsOn)
      {
        FAttSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
        FAttSyncInfo->Load(FAndroidServer->ClientID(), AttachmentsKind);
      }
      FDB.StartTransaction(1);
      const QString loadIDs = AutoSyncPassEntries1();
      if (Cancelled())
      {
        Rollback();
        return;
      }
      if (!loadIDs.isEmpty())
      {
        FFirstStep = false;
        FAndroidServer->GetPasswords(loadIDs);
        return;
      }
    }
    FFirstStep = true;
    std::vector<TSyncItems> notSynced;
    if (!AutoSyncPassEntries2(notSynced))
    {
      Rollback();
      return;
    }
    if (!notSynced.empty() &&
        TSynchrThread::SynchrItems(notSynced, FormatText(GetLangStr(ConflictCaptionsText), {FThreadParam.FName}),
                                   GetLangStr(ConflictsText)))
    {
      SyncPassEntries(notSynced);
      FPassEntries->Store(true);
    }
    TPassGroupList groups(FDB);
    TSyncInfoList groupRecords(FDB, stAndroid);
    if (!AutoSyncPassGroup(groups, groupRecords))
    {
      Rollback();
      return;
    }
    Log(QStringLiteral("PasswordsStore"));
    FAndroidServer->BatchStorePasswords(true);
    // The phone left or the user cancelled during the wait: nothing of the kind is kept.
    if (Cancelled())
    {
      Rollback();
      return;
    }
    DeleteAttSyncInfoItems();
    groupRecords.Store(false, true);
    FSyncInfo->Store(false, true);
    if (FAttSyncInfo)
      FAttSyncInfo->Store(false, true);
    FDB.CommitTransaction(1);
    if (!FAttLoadIDs.isEmpty())
    {
      // The run ends once the data of these attachments has come; one the phone does not send
      // keeps this mark and is skipped.
      FFetching = true;
      for (const QString& id : FAttLoadIDs)
        if (TAnSAttachment* phone = FAndroidServer->AttachmentWithID(id.toLongLong()))
          phone->SetError(AttachmentNotFetched);
      FAndroidServer->GetAttachments(FAttLoadIDs.join(u','));
      return;
    }
    FreeLists();
  }
  catch (...)
  {
    Rollback();
    throw;
  }
  SyncDone();
}

bool TAndroidSync::IsEqual(const TAnSPassword& Phone, TPassEntry& Entry)
{
  return Phone.Title() == Entry.GetFieldByID(TitleField) && Phone.Username() == Entry.GetFieldByID(UserNameField);
}

void TAndroidSync::CopyToLocal(const TAnSPassword& Phone, TPassEntry& Entry)
{
  Entry.SetFieldByID(TitleField, Phone.Title());
  Entry.SetFieldByID(UserNameField, Phone.Username());
  Entry.SetFieldByID(PasswordField, Phone.Password());
  Entry.SetFieldByID(URLField, Phone.URL());
  if (FAndroidServer->SyncVersion() < HTMLNotesVersion)
    Entry.SetFieldByID(NotesField, Phone.Notes());
  else
    Entry.SetNotesHTML(Phone.Notes());
  // The user's fields that both sides have paired; a field the phone lacks is emptied.
  for (int i = 0; FFields && i < FFields->Count(); ++i)
  {
    const TBaseField& field = *FFields->Items(i);
    const int64_t type = PhoneFieldType(field.GetidField());
    if (!field.GetEnabled() || type < 0)
      continue;
    QString value;
    for (int j = 0; j < Phone.AdditionalFieldsCount(); ++j)
      if (Phone.GetAdditionalField(j).FieldType == type)
        value = Phone.GetAdditionalField(j).Value;
    Entry.SetFieldByID(field.GetidField(), value);
  }
  CopyAttachmentsToLocal(Phone, Entry);
}

int64_t TAndroidSync::PhoneFieldType(int32_t idField) const
{
  if (idField < FirstUserField || !FFieldSyncInfo)
    return -1;
  const int index = FFieldSyncInfo->IndexOfSyncInfo(true, idField);
  return index < 0 ? -1 : FFieldSyncInfo->Get(index)->FidRecord;
}

void TAndroidSync::CopyToPhone(TPassEntry& Entry, TAnSPassword& Phone)
{
  Phone.SetTitle(Entry.GetFieldByID(TitleField));
  Phone.SetUsername(Entry.GetFieldByID(UserNameField));
  Phone.SetPassword(Entry.GetFieldByID(PasswordField));
  Phone.SetURL(Entry.GetFieldByID(URLField));
  Phone.SetNotes(FAndroidServer->SyncVersion() < HTMLNotesVersion ? Entry.GetFieldByID(NotesField)
                                                                  : Entry.GetNotesHTML());
  // The user's fields that both sides have paired: an emptied value removes the phone's field.
  for (int i = 0; FFields && i < FFields->Count(); ++i)
  {
    const TBaseField& field = *FFields->Items(i);
    const int64_t type = PhoneFieldType(field.GetidField());
    if (!field.GetEnabled() || type < 0)
      continue;
    const QString value = Entry.GetFieldByID(field.GetidField());
    int found = -1;
    for (int j = 0; j < Phone.AdditionalFieldsCount() && found < 0; ++j)
      if (Phone.GetAdditionalField(j).FieldType == type)
        found = j;
    if (found >= 0 && value.isEmpty())
      Phone.DeleteAdditionalField(found);
    else if (found >= 0)
      Phone.GetAdditionalField(found).Value = value;
    else if (!value.isEmpty())
    {
      TAnSZELKField& added = Phone.NewAdditionalField();
      added.FieldType = type;
      added.Value = value;
    }
  }
  CopyAttachmentsToPhone(Entry, Phone);
  Phone.Store(true);
}

void TAndroidSync::RemoveFromWorking(TPassEntry* Entry)
{
  FWorking.erase(std::remove(FWorking.begin(), FWorking.end(), Entry), FWorking.end());
}

QString TAndroidSync::AutoSyncPassEntries1()
{
  TAndroidServerExt& server = *FAndroidServer;
  TSyncInfoList& records = *FSyncInfo;
  Log(QStringLiteral("PassEntriesSync1"));
  FPassEntries->LoadAll();
  records.Load(server.ClientID(), PassEntriesKind);
  Log(QStringLiteral("PassEntriesCount=%1").arg(FPassEntries->Count()));
  Log(QStringLiteral("SyncInfoCount=%1").arg(records.Count()));
  Log(QStringLiteral("PasswordsCount=%1").arg(server.PasswordsCount()));
  QStringList load;
  FItemInfo.clear();
  for (int i = 0; i < server.PasswordsCount(); ++i)
  {
    TAnSPassword* phone = server.GetPassword(i);
    const int index = records.IndexOfSyncInfo(false, phone->ID());
    if (index < 0 && FDirection == sdFromZELK)
    {
      if (FDeleteItems)
      {
        server.LogOut(QStringLiteral("Delete1 ") + QString::number(phone->ID()));
        phone->Delete(true);
      }
      continue;
    }
    auto entry = std::make_unique<TItemInfoEntry>();
    entry->ID = phone->ID();
    entry->AnSItem = phone;
    entry->State = index < 0 ? 1 : 0;
    if (index < 0)
      load << QString::number(phone->ID());
    else
      records.Get(index)->FPRecord = entry.get();
    FItemInfo.push_back(std::move(entry));
  }
  Log(QStringLiteral("ItemInfoCount=%1").arg(FItemInfo.size()));
  auto freeEntry = [this](TItemInfoEntry* entry) {
    FItemInfo.erase(
      std::find_if(FItemInfo.begin(), FItemInfo.end(), [entry](const auto& p) { return p.get() == entry; }));
  };

  FWorking.clear();
  for (int i = 0; i < FPassEntries->Count(); ++i)
    FWorking.push_back(FPassEntries->Items(i));
  std::map<TPassEntry*, TSyncInfo*> pairs;
  for (int i = records.Count() - 1; i >= 0; --i)
  {
    TSyncInfo& record = *records.Get(i);
    auto* local = static_cast<TPassEntry*>(FPassEntries->FindItem(record.FidLocalRecord));
    auto* entry = static_cast<TItemInfoEntry*>(record.FPRecord);
    if (entry && !local)
    {
      if (FDirection == sdToZELK)
      {
        records.Delete(i, true);
        entry->State = 1;
        load << QString::number(entry->ID);
        continue;
      }
      if (FDeleteItems)
      {
        server.LogOut(QStringLiteral("Delete3 ") + QString::number(entry->ID));
        entry->AnSItem->Delete(true);
        records.Delete(i, true);
      }
      else
        records.DropFromList(i);
      freeEntry(entry);
    }
    else if (entry)
      pairs[local] = &record;
    else if (!local)
      records.Delete(i, true);
    else if (FDirection == sdFromZELK)
      records.Delete(i, true);
    else if (local->CanExport() && FDeleteItems)
    {
      server.LogOut(QStringLiteral("Delete2 ") + QString::number(local->FidItem));
      RemoveFromWorking(local);
      FPassEntries->DeleteItem(local, true, nullptr, true);
      records.Delete(i, true);
    }
    else
    {
      RemoveFromWorking(local);
      records.DropFromList(i);
    }
    if (Cancelled())
      return QString();
  }
  Log(QStringLiteral("SyncInfoCount=%1").arg(records.Count()));

  FPaired.clear();
  const std::vector<TPassEntry*> working = FWorking;
  for (auto it = working.rbegin(); it != working.rend(); ++it)
  {
    TPassEntry* local = *it;
    if (!local->CanExport())
      continue;
    const auto pair = pairs.find(local);
    if (pair == pairs.end())
    {
      if (FDirection == sdToZELK)
      {
        if (FDeleteItems)
        {
          server.LogOut(QStringLiteral("Delete4 ") + QString::number(local->FidItem));
          FPassEntries->DeleteItem(local, true, nullptr, true);
        }
        RemoveFromWorking(local);
      }
      continue;
    }
    TSyncInfo& record = *pair->second;
    auto* entry = static_cast<TItemInfoEntry*>(record.FPRecord);
    entry->Item = local;
    FPaired.push_back(local);
    const bool phoneChanged = entry->AnSItem->UpdatedTime() - record.FLastChanged > PhoneChangeTolerance;
    const bool localChanged = local->GetLastChanged() > record.FLastChanged;
    if (!phoneChanged && !localChanged)
    {
      RemoveFromWorking(local);
      freeEntry(entry);
      continue;
    }
    if (phoneChanged && localChanged && FDirection == sd2Way)
    {
      entry->State = 3;
      load << QString::number(entry->ID);
      continue;
    }
    const bool toPhone = phoneChanged ? FDirection == sdFromZELK : FDirection != sdToZELK;
    if (toPhone)
    {
      server.LogOut((phoneChanged ? QStringLiteral("Copy2 ") : QStringLiteral("Copy3 ")) +
                    Pair(local->FidItem, entry->ID, true));
      CopyToPhone(*local, *entry->AnSItem);
      RemoveFromWorking(local);
    }
    else
    {
      entry->State = 2;
      load << QString::number(entry->ID);
    }
    record.FChanged = true;
    if (Cancelled())
      return QString();
  }
  Log(QStringLiteral("PassEntriesSync1 OK"));
  return load.join(u',');
}

bool TAndroidSync::AutoSyncPassEntries2(std::vector<TSyncItems>& NotSynced)
{
  TAndroidServerExt& server = *FAndroidServer;
  TSyncInfoList& records = *FSyncInfo;
  Log(QStringLiteral("PassEntriesSync2"));
  auto paired = [this](TPassEntry* entry) { return std::find(FPaired.begin(), FPaired.end(), entry) != FPaired.end(); };
  for (const auto& info : FItemInfo)
  {
    TAnSPassword& phone = *info->AnSItem;
    if (info->State == 1)
    {
      TPassEntry* equal = nullptr;
      for (auto it = FWorking.rbegin(); it != FWorking.rend() && !equal; ++it)
        if ((*it)->CanExport() && !paired(*it) && IsEqual(phone, **it))
          equal = *it;
      if (!equal && FDirection != sdFromZELK)
      {
        TPassEntry* entry = FPassEntries->AddNew();
        server.LogOut(QStringLiteral("Copy4 ") + Pair(phone.ID(), entry->FidItem));
        CopyToLocal(phone, *entry);
        records.Add(phone.ID(), entry->FidItem, QString());
        FPaired.push_back(entry);
      }
      else if (!equal && FDeleteItems)
      {
        server.LogOut(QStringLiteral("Delete5 ") + QString::number(phone.ID()));
        phone.Delete(true);
      }
      else if (equal)
      {
        if (FDirection == sdFromZELK || (FDirection == sd2Way && equal->GetLastChanged() > phone.UpdatedTime()))
        {
          server.LogOut(QStringLiteral("Add11 ") + Pair(phone.ID(), equal->FidItem));
          CopyToPhone(*equal, phone);
          RemoveFromWorking(equal);
        }
        else
        {
          server.LogOut(QStringLiteral("Add12 ") + Pair(phone.ID(), equal->FidItem));
          CopyToLocal(phone, *equal);
          FPaired.push_back(equal);
        }
        records.Add(phone.ID(), equal->FidItem, QString());
      }
    }
    else if (info->State == 2)
    {
      server.LogOut(QStringLiteral("Copy5 ") + Pair(phone.ID(), info->Item->FidItem, true));
      CopyToLocal(phone, *info->Item);
    }
    else if (info->State == 3)
    {
      TPassEntry& local = *info->Item;
      if (FConflictReplace)
      {
        if (local.GetLastChanged() > phone.UpdatedTime())
        {
          server.LogOut(QStringLiteral("Copy01 ") + Pair(local.FidItem, phone.ID()));
          CopyToPhone(local, phone);
        }
        else
        {
          server.LogOut(QStringLiteral("Copy02 ") + Pair(phone.ID(), local.FidItem));
          CopyToLocal(phone, local);
        }
        const int index = records.IndexOfSyncInfo(false, phone.ID());
        if (index >= 0)
          records.Get(index)->FChanged = true;
      }
      else
      {
        server.LogOut(QStringLiteral("Copy0 ") + Pair(local.FidItem, phone.ID()));
        TSyncItems conflict;
        conflict.Item1 = &local;
        conflict.Title2 = phone.Title();
        conflict.Text2 =
          QStringList{phone.Title(), phone.Username(), phone.URL(), phone.Notes()}.join(QStringLiteral("\r\n"));
        conflict.LastChanged2 = phone.UpdatedTime();
        conflict.Password = &phone;
        NotSynced.push_back(conflict);
      }
    }
    if (Cancelled())
      return false;
  }
  for (TPassEntry* local : std::vector<TPassEntry*>(FWorking))
  {
    if (!local->CanExport() || paired(local))
      continue;
    TAnSPassword* phone = server.NewPassword();
    server.LogOut(QStringLiteral("Copy6 ") + Pair(local->FidItem, phone->ID(), true));
    CopyToPhone(*local, *phone);
    records.Add(phone->ID(), local->FidItem, QString());
    if (Cancelled())
      return false;
  }
  FPassEntries->Store(true);
  Log(QStringLiteral("PassEntriesSync2 OK"));
  return true;
}

void TAndroidSync::SyncPassEntries(std::vector<TSyncItems>& NotSynced)
{
  for (TSyncItems& conflict : NotSynced)
  {
    auto* phone = static_cast<TAnSPassword*>(conflict.Password);
    const int index = FSyncInfo->IndexOfSyncInfo(false, phone->ID());
    if (conflict.Direction == 2 || index < 0)
      continue;
    auto* local = static_cast<TPassEntry*>(conflict.Item1);
    if (conflict.Direction == 1)
      CopyToLocal(*phone, *local);
    else
      CopyToPhone(*local, *phone);
    FSyncInfo->Get(index)->FChanged = true;
  }
}

bool TAndroidSync::AutoSyncPassField()
{
  TAndroidServerExt& server = *FAndroidServer;
  TPassEntryFieldList& fields = *FFields;
  TSyncInfoList& records = *FFieldSyncInfo;
  const bool mayEdit = TBaseField::EditingAllowed();
  Log(QStringLiteral("Sync PassFields"));
  Log(QStringLiteral("FieldsCount=%1").arg(fields.Count()));
  records.Load(server.ClientID(), PassFieldsKind);
  Log(QStringLiteral("SyncInfoCount=%1").arg(records.Count()));
  std::vector<TAnSPassFieldType*> phones;
  for (int i = 0; i < server.PassFieldTypesCount(); ++i)
    phones.push_back(server.GetPassFieldTypes(i));
  Log(QStringLiteral("PassFieldsCount=%1").arg(phones.size()));
  auto phoneIndex = [&phones](int64_t id) {
    for (int i = static_cast<int>(phones.size()) - 1; i >= 0; --i)
      if (phones[i]->ID() == id)
        return i;
    return -1;
  };
  std::vector<int64_t> dropped;
  TRecordWalk walk;
  walk.LocalExists = [&fields](int64_t id) { return fields.FindField(static_cast<int32_t>(id)) != nullptr; };
  walk.PhoneIndex = phoneIndex;
  walk.MayDeleteLocal = [mayEdit](int64_t) { return mayEdit; };
  walk.DeleteLocal = [&fields, &server](int64_t id) {
    server.LogOut(QStringLiteral("Fields.Delete ") + QString::number(id));
    fields.DeleteField(static_cast<int32_t>(id), true, true);
  };
  walk.DeletePhone = [&phones, &server](int index) {
    server.LogOut(QStringLiteral("PassField.Delete ") + QString::number(phones[index]->ID()));
    phones[index]->Delete(true);
  };
  walk.ForgetPhone = [&phones](int index) { phones.erase(phones.begin() + index); };
  walk.Cancelled = [this] { return Cancelled(); };
  if (!WalkRecords(records, FDirection, FDeleteItems, walk, dropped))
    return false;
  std::vector<int32_t> newLocals;
  for (int i = 0; i < fields.Count(); ++i)
  {
    const int32_t idField = fields.Items(i)->GetidField();
    if (idField >= FirstUserField && records.IndexOfSyncInfo(true, idField) < 0 &&
        std::find(dropped.begin(), dropped.end(), idField) == dropped.end())
      newLocals.push_back(idField);
  }
  auto copyToPhone = [](TBaseField& field, TAnSPassFieldType& phone) {
    if (phone.Title() != field.GetName())
    {
      phone.SetTitle(field.GetName());
      phone.Store(true);
    }
  };
  for (TAnSPassFieldType* phone : phones)
  {
    const int index = records.IndexOfSyncInfo(false, phone->ID());
    if (index < 0)
    {
      auto equal = std::find_if(newLocals.rbegin(), newLocals.rend(),
                                [&](int32_t id) { return fields.FindField(id)->GetName() == phone->Title(); });
      if (equal == newLocals.rend())
      {
        if (FDirection == sdFromZELK)
        {
          if (FDeleteItems)
          {
            server.LogOut(QStringLiteral("PassField.Delete ") + QString::number(phone->ID()));
            phone->Delete(true);
          }
        }
        // A definition of that name that is not new here (a fixed one, or one paired already)
        // stays as it is, unpaired.
        else if (mayEdit && fields.IndexOfFieldByName(phone->Title()) < 0)
        {
          const int position = fields.AddNewField(phone->Title());
          if (position >= 0)
          {
            const int32_t idField = fields.Items(position)->GetidField();
            server.LogOut(QStringLiteral("Add2 ") + Pair(phone->ID(), idField));
            records.Add(phone->ID(), idField, QString());
          }
        }
        continue;
      }
      TBaseField& field = *fields.FindField(*equal);
      if (FDirection == sdFromZELK || (FDirection == sd2Way && field.FLastChanged > phone->UpdatedTime()))
      {
        server.LogOut(QStringLiteral("Add11 ") + Pair(phone->ID(), field.GetidField()));
        copyToPhone(field, *phone);
      }
      else if (mayEdit)
      {
        server.LogOut(QStringLiteral("Add12 ") + Pair(phone->ID(), field.GetidField()));
        field.SetName(phone->Title());
      }
      records.Add(phone->ID(), field.GetidField(), QString());
      newLocals.erase(std::next(equal).base());
    }
    else
    {
      TSyncInfo& record = *records.Get(index);
      TBaseField* field = fields.FindField(static_cast<int32_t>(record.FidLocalRecord));
      if (!field)
        continue;
      const bool phoneChanged = phone->UpdatedTime() - record.FLastChanged > PhoneChangeTolerance;
      const bool localChanged = field->FLastChanged > record.FLastChanged;
      if (phoneChanged || localChanged)
      {
        if (FDirection == sdFromZELK || (FDirection == sd2Way && localChanged))
        {
          server.LogOut(QStringLiteral("Copy1 ") + Pair(field->GetidField(), phone->ID()));
          copyToPhone(*field, *phone);
        }
        else if (mayEdit)
        {
          server.LogOut(QStringLiteral("Copy2 ") + Pair(phone->ID(), field->GetidField()));
          field->SetName(phone->Title());
        }
        record.FChanged = true;
      }
    }
    if (Cancelled())
      return false;
  }
  for (int32_t idField : newLocals)
  {
    if (FDirection != sdToZELK)
    {
      server.LogOut(QStringLiteral("Add3 ") + QString::number(idField));
      TAnSPassFieldType* phone = server.NewPassFieldType();
      copyToPhone(*fields.FindField(idField), *phone);
      phone->Store(true);
      records.Add(phone->ID(), idField, QString());
    }
    else if (FDeleteItems && mayEdit)
    {
      server.LogOut(QStringLiteral("Fields.Delete ") + QString::number(idField));
      fields.DeleteField(idField, true, true);
    }
  }
  Log(QStringLiteral("FieldStore"));
  fields.Store(true);
  Log(QStringLiteral("Sync PassFields OK"));
  return true;
}

bool TAndroidSync::AutoSyncPassGroup(TPassGroupList& Groups, TSyncInfoList& GrSyncInfo)
{
  TAndroidServerExt& server = *FAndroidServer;
  Log(QStringLiteral("SyncPassGroups"));
  Groups.LoadAll();
  Log(QStringLiteral("GroupsCount=%1").arg(Groups.Count()));
  GrSyncInfo.Load(server.ClientID(), PassGroupsKind);
  Log(QStringLiteral("SyncInfoCount=%1").arg(GrSyncInfo.Count()));
  std::vector<TAnSPassGroup*> phones;
  for (int i = 0; i < server.PassGroupsCount(); ++i)
    phones.push_back(server.GetPassGroup(i));
  Log(QStringLiteral("PassGroupsCount=%1").arg(phones.size()));
  auto phoneIndex = [&phones](int64_t id) {
    for (int i = static_cast<int>(phones.size()) - 1; i >= 0; --i)
      if (phones[i]->ID() == id)
        return i;
    return -1;
  };
  std::vector<int64_t> dropped;
  TRecordWalk walk;
  walk.LocalExists = [&Groups](int64_t id) { return Groups.FindItem(id) != nullptr; };
  walk.PhoneIndex = phoneIndex;
  walk.MayDeleteLocal = [&Groups](int64_t id) { return Groups.FindItem(id)->CanExport(); };
  walk.DeleteLocal = [&Groups, &server](int64_t id) {
    server.LogOut(QStringLiteral("Groups.DeleteItem ") + QString::number(id));
    Groups.DeleteItem(Groups.FindItem(id), true, nullptr, true);
  };
  walk.DeletePhone = [&phones, &server](int index) {
    server.LogOut(QStringLiteral("PassGroup.Delete ") + QString::number(phones[index]->ID()));
    phones[index]->Delete(true);
  };
  walk.ForgetPhone = [&phones](int index) { phones.erase(phones.begin() + index); };
  walk.Cancelled = [this] { return Cancelled(); };
  if (!WalkRecords(GrSyncInfo, FDirection, FDeleteItems, walk, dropped))
    return false;
  std::vector<TPassGroup*> newLocals;
  for (int i = 0; i < Groups.Count(); ++i)
  {
    TPassGroup* group = Groups.Items(i);
    if (group->CanExport() && GrSyncInfo.IndexOfSyncInfo(true, group->FidItem) < 0 &&
        std::find(dropped.begin(), dropped.end(), group->FidItem) == dropped.end())
      newLocals.push_back(group);
  }
  server.LogOut(QStringLiteral("NewItems.Count %1").arg(newLocals.size()));
  for (TAnSPassGroup* phone : phones)
  {
    const int index = GrSyncInfo.IndexOfSyncInfo(false, phone->ID());
    if (index < 0)
    {
      auto equal = std::find_if(newLocals.rbegin(), newLocals.rend(),
                                [phone](TPassGroup* group) { return group->GetShortText() == phone->Title(); });
      if (equal == newLocals.rend())
      {
        if (FDirection != sdFromZELK)
        {
          TPassGroup* group = Groups.AddNew();
          server.LogOut(QStringLiteral("Add2 ") + Pair(phone->ID(), group->FidItem));
          CopyGroupToLocal(*phone, *group, GrSyncInfo);
          GrSyncInfo.Add(phone->ID(), group->FidItem, QString());
        }
        else if (FDeleteItems)
        {
          server.LogOut(QStringLiteral("PassGroup.Delete ") + QString::number(phone->ID()));
          phone->Delete(true);
        }
        continue;
      }
      TPassGroup* group = *equal;
      if (FDirection == sdFromZELK || (FDirection == sd2Way && group->GetLastChanged() > phone->UpdatedTime()))
      {
        server.LogOut(QStringLiteral("Add11 ") + Pair(phone->ID(), group->FidItem));
        CopyGroupToPhone(*group, *phone, GrSyncInfo);
      }
      else
      {
        server.LogOut(QStringLiteral("Add12 ") + Pair(phone->ID(), group->FidItem));
        CopyGroupToLocal(*phone, *group, GrSyncInfo);
      }
      GrSyncInfo.Add(phone->ID(), group->FidItem, QString());
      newLocals.erase(std::next(equal).base());
    }
    else
    {
      TSyncInfo& record = *GrSyncInfo.Get(index);
      auto* group = static_cast<TPassGroup*>(Groups.FindItem(record.FidLocalRecord));
      if (group && group->CanExport())
      {
        const bool phoneChanged = phone->UpdatedTime() - record.FLastChanged > PhoneChangeTolerance;
        const bool localChanged = group->GetLastChanged() > record.FLastChanged;
        if (phoneChanged || localChanged)
        {
          if (FDirection == sdFromZELK || (FDirection == sd2Way && localChanged))
          {
            server.LogOut(QStringLiteral("Copy1 ") + Pair(group->FidItem, phone->ID()));
            CopyGroupToPhone(*group, *phone, GrSyncInfo);
          }
          else
          {
            server.LogOut(QStringLiteral("Copy2 ") + Pair(phone->ID(), group->FidItem));
            CopyGroupToLocal(*phone, *group, GrSyncInfo);
          }
          record.FChanged = true;
        }
      }
    }
    if (Cancelled())
      return false;
  }
  server.LogOut(QStringLiteral("NewItems.Count %1").arg(newLocals.size()));
  for (TPassGroup* group : newLocals)
  {
    if (FDirection != sdToZELK)
    {
      server.LogOut(QStringLiteral("Add3 ") + QString::number(group->FidItem));
      TAnSPassGroup* phone = server.NewPassGroup();
      CopyGroupToPhone(*group, *phone, GrSyncInfo);
      GrSyncInfo.Add(phone->ID(), group->FidItem, QString());
    }
    else if (FDeleteItems)
    {
      server.LogOut(QStringLiteral("Groups.DeleteItem ") + QString::number(group->FidItem));
      Groups.DeleteItem(group, true, nullptr, true);
    }
  }
  Log(QStringLiteral("GroupStore"));
  Groups.Store(true);
  Log(QStringLiteral("SyncPassGroups OK"));
  return true;
}

void TAndroidSync::CopyGroupToLocal(const TAnSPassGroup& Phone, TPassGroup& Group, TSyncInfoList& GrSyncInfo)
{
  const int parent = Phone.ParentID() != 0 ? GrSyncInfo.IndexOfSyncInfo(false, Phone.ParentID()) : -1;
  Group.SetidParent(parent >= 0 ? GrSyncInfo.Get(parent)->FidLocalRecord : 0);
  Group.SetTitle(Phone.Title());
  // Members that are paired entries; the others are left out. Changed in memory: the list's
  // store writes them inside the run's transaction.
  QStringList members;
  for (const QString& id : Phone.PasswordIDs())
  {
    const int entry = FSyncInfo->IndexOfSyncInfo(false, id.toLongLong());
    if (entry >= 0)
      members << QString::number(FSyncInfo->Get(entry)->FidLocalRecord);
  }
  const QStringList current = Group.GetLoadedPassEntries();
  for (const QString& id : current)
    if (!members.contains(id))
      Group.DeletePassEntry(id);
  for (const QString& id : members)
    if (!current.contains(id))
      Group.AddPassEntry(id);
}

void TAndroidSync::CopyGroupToPhone(TPassGroup& Group, TAnSPassGroup& Phone, TSyncInfoList& GrSyncInfo)
{
  const int parent = Group.GetidParent() != 0 ? GrSyncInfo.IndexOfSyncInfo(true, Group.GetidParent()) : -1;
  const int64_t parentID = parent >= 0 ? GrSyncInfo.Get(parent)->FidRecord : 0;
  bool changed = false;
  if (Phone.Title() != Group.GetShortText() || Phone.ParentID() != parentID)
  {
    Phone.SetTitle(Group.GetShortText());
    Phone.SetParentID(parentID);
    changed = true;
  }
  QStringList members;
  for (const QString& id : Group.GetLoadedPassEntries())
  {
    const int entry = FSyncInfo->IndexOfSyncInfo(true, id.toLongLong());
    if (entry >= 0)
      members << QString::number(FSyncInfo->Get(entry)->FidRecord);
  }
  if (members != Phone.PasswordIDs())
  {
    Phone.SetPasswordIDs(members);
    changed = true;
  }
  if (changed)
    Phone.Store(true);
}

void TAndroidSync::CopyAttachmentsToLocal(const TAnSPassword& Phone, TPassEntry& Entry)
{
  if (!FAttSyncInfo)
    return;
  TAndroidServerExt& server = *FAndroidServer;
  TSyncInfoList& records = *FAttSyncInfo;
  Log(QStringLiteral("CopyAttachments3"));
  TAttachmentList attachments(FDB, Entry.FidItem);
  attachments.Load(TAnSAttachment::MaxBytes, false);
  const QStringList phoneIDs = Phone.AttachmentIDs();
  for (int i = records.Count() - 1; i >= 0; --i)
  {
    const TSyncInfo& record = *records.Get(i);
    if (record.FidRecord != Entry.FidItem)
      continue;
    if (!attachments.FindItem(record.FidLocalRecord) || !phoneIDs.contains(record.FIDStr))
      records.Delete(i, true);
  }
  std::vector<TAttachment*> unpaired;
  for (int i = 0; i < attachments.Count(); ++i)
    if (records.IndexOfSyncInfo(true, attachments.Get(i)->FidAttachment) < 0)
      unpaired.push_back(attachments.Get(i));
  for (const QString& id : phoneIDs)
  {
    const TAnSAttachment* phone = server.AttachmentWithID(id.toLongLong());
    if (!phone)
      continue;
    const int index = records.IndexOfSyncInfo(id);
    if (index >= 0)
    {
      const TSyncInfo& record = *records.Get(index);
      TAttachment* local = attachments.FindItem(record.FidLocalRecord);
      if (!local || local->FLastChanged > record.FLastChanged || phone->UpdatedTime() > record.FLastChanged)
        FAttLoadIDs << id;
      continue;
    }
    const QString name = SafeFileName(phone->Title());
    auto equal =
      std::find_if(unpaired.rbegin(), unpaired.rend(), [&name](TAttachment* a) { return a->GetFileName() == name; });
    // A new local attachment takes its id now and its row once its data has come.
    int64_t localID = CreateID(itAttachment);
    if (equal != unpaired.rend())
    {
      localID = (*equal)->FidAttachment;
      unpaired.erase(std::next(equal).base());
    }
    FAttLoadIDs << id;
    records.Add(Entry.FidItem, localID, id);
  }
  // After the phone's version the entry carries the phone's set of attachments.
  for (TAttachment* local : unpaired)
  {
    server.LogOut(QStringLiteral("Attachments.DeleteItem ") + QString::number(local->FidAttachment));
    attachments.DeleteItem(true, local->FidAttachment);
  }
}

void TAndroidSync::CopyAttachmentsToPhone(TPassEntry& Entry, TAnSPassword& Phone)
{
  if (!FAttSyncInfo)
    return;
  TAndroidServerExt& server = *FAndroidServer;
  TSyncInfoList& records = *FAttSyncInfo;
  // Only attachments that may travel take part: at most 10 MB each.
  TAttachmentList attachments(FDB, Entry.FidItem);
  attachments.Load(TAnSAttachment::MaxBytes, false);
  QStringList phoneIDs = Phone.AttachmentIDs();
  for (int i = records.Count() - 1; i >= 0; --i)
  {
    const TSyncInfo& record = *records.Get(i);
    if (record.FidRecord == Entry.FidItem &&
        (!phoneIDs.contains(record.FIDStr) || !attachments.FindItem(record.FidLocalRecord)))
      records.Delete(i, true);
  }
  QStringList unpaired;
  for (const QString& id : phoneIDs)
    if (records.IndexOfSyncInfo(id) < 0)
      unpaired << id;
  auto send = [&](TAttachment& local, TAnSAttachment& phone) {
    Log(QStringLiteral("CopyAttachments1"));
    phone.SetTitle(local.GetFileName());
    QBuffer data;
    data.open(QIODevice::ReadWrite);
    local.LoadDataToStream(data);
    phone.SetData(data.data());
    phone.Store(false);
    phone.SetData(QByteArray());
  };
  for (int i = 0; i < attachments.Count(); ++i)
  {
    TAttachment& local = *attachments.Get(i);
    const int index = records.IndexOfSyncInfo(true, local.FidAttachment);
    if (index < 0)
    {
      TAnSAttachment* phone = nullptr;
      for (int j = unpaired.size() - 1; j >= 0 && !phone; --j)
      {
        TAnSAttachment* candidate = server.AttachmentWithID(unpaired[j].toLongLong());
        if (candidate && candidate->Title() == local.GetFileName())
        {
          phone = candidate;
          unpaired.removeAt(j);
        }
      }
      if (!phone)
        phone = server.NewAttachment();
      server.LogOut(QStringLiteral("CopyAttachment1 ") + Pair(local.FidAttachment, phone->ID(), true));
      send(local, *phone);
      if (!phoneIDs.contains(QString::number(phone->ID())))
        phoneIDs << QString::number(phone->ID());
      records.Add(Entry.FidItem, local.FidAttachment, QString::number(phone->ID()));
      continue;
    }
    const TSyncInfo& record = *records.Get(index);
    TAnSAttachment* phone = server.AttachmentWithID(record.FIDStr.toLongLong());
    if (!phone)
    {
      phone = server.NewAttachment();
      phoneIDs << QString::number(phone->ID());
    }
    if (local.FLastChanged > record.FLastChanged || phone->UpdatedTime() > record.FLastChanged ||
        phone->Data().isEmpty())
    {
      server.LogOut(QStringLiteral("CopyAttachment2 ") + Pair(local.FidAttachment, phone->ID()));
      send(local, *phone);
    }
  }
  for (const QString& id : unpaired)
  {
    phoneIDs.removeAll(id);
    if (TAnSAttachment* phone = server.AttachmentWithID(id.toLongLong()))
    {
      server.LogOut(QStringLiteral("Attachment.Delete  ") + id);
      phone->Delete(true);
    }
  }
  Phone.SetAttachmentIDs(phoneIDs);
}

void TAndroidSync::FinishAttachments()
{
  TAndroidServerExt& server = *FAndroidServer;
  Log(QStringLiteral("CopyAttachments5"));
  if (!FAttSyncInfo)
    return;
  TSyncInfoList& records = *FAttSyncInfo;
  FDB.StartTransaction(1);
  for (const QString& id : FAttLoadIDs)
  {
    const int index = records.IndexOfSyncInfo(id);
    const TAnSAttachment* phone = server.AttachmentWithID(id.toLongLong());
    if (index < 0)
      continue;
    // The phone did not send it, or it was larger than may travel: no pair is kept.
    if (!phone || phone->Error() != 0)
    {
      Log(QStringLiteral("Attachment %1 not received").arg(id));
      records.Delete(index, true);
      continue;
    }
    TSyncInfo& record = *records.Get(index);
    TAttachmentList attachments(FDB, record.FidRecord);
    attachments.Load(false);
    TAttachment* local = attachments.FindItem(record.FidLocalRecord);
    Log(QStringLiteral("CopyAttachments2"));
    if (!local)
    {
      local = attachments.AddNew();
      local->FidAttachment = record.FidLocalRecord;
      local->FidParent = record.FidRecord;
    }
    local->SetFileName(SafeFileName(phone->Title()));
    local->Store(true);
    QBuffer data;
    data.setData(phone->Data());
    data.open(QIODevice::ReadOnly);
    local->StoreDataFromStream(data, true);
    record.SetidLocalRecord(local->FidAttachment);
  }
  records.Store(false, true);
  FDB.CommitTransaction(1);
  FreeLists();
}

void TAndroidSync::DeleteAttSyncInfoItems()
{
  if (!FAttSyncInfo)
    return;
  for (int i = FAttSyncInfo->Count() - 1; i >= 0; --i)
    if (FSyncInfo->IndexOfSyncInfo(true, FAttSyncInfo->Get(i)->FidRecord) < 0)
      FAttSyncInfo->Delete(i, true);
}

void InstallAndroidSync()
{
  TSynchrThread::SetSyncEntry(stAndroid, [](TDB& DB, TThreadParam& Param, TSynchrThread& Thread) {
    TAndroidSync sync(DB, Param, &Thread);
    Thread.ExecuteMessages();
  });
}
