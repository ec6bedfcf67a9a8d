#include "AndroidSync.h"
#include "AndroidSyncLog.h"

#include <algorithm>
#include <map>

#include "model/items/SyncInfo.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"

// The password entries of the Android engine: the two phases of their merge and their copies.
namespace
{
// From this protocol version the notes travel as HTML.
constexpr int32_t HTMLNotesVersion = 10;

const int32_t TitleField = 801, UserNameField = 802, PasswordField = 803, URLField = 805, NotesField = 899;
}

using AndroidSyncLog::Pair;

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
