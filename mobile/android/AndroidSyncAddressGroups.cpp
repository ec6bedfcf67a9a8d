/*
 * Matches contact groups with the groups of the phone's address book and copies name, notes and
 * membership in the direction the run allows. AutoSyncAddressBookGroups first lets WalkRecords go
 * through the stored records, then takes the phone's groups one by one, and last the local groups
 * that found no partner. A group created on the phone has no id yet, so it waits in FPendingGroups
 * until PairPendingGroups makes a record of it. Both copy methods translate members through
 * FContactSyncInfo, so the contacts must be paired before their groups.
 */
#include "AndroidSync.h"
#include "AndroidSyncLog.h"
#include "AndroidSyncRecords.h"

#include <algorithm>

#include "foundation/crypto/ContentHash.h"
#include "mobile/protocol/RecordWalk.h"
#include "model/items/SyncInfo.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"

// The groups of the phone's own address book, whole in one pass after its contacts. The phone
// keeps no change time: a group changed there when the hash of its name differs from the
// record's. The phone's group of all contacts is the phone's alone.
namespace
{
using AndroidSyncLog::Pair;
using AndroidSyncRecords::LocalOf;

const int32_t GroupName = 80, GroupNotes = 99;

int32_t NameHash(const QString& Name)
{
  // Keeps the low 32 bits of the hash as a signed number: 0x12345678FFFFFFFE becomes -2. The value
  // is compared with stored ones, so another way of cutting it would make the paired groups look
  // renamed.
  return static_cast<int32_t>(static_cast<uint32_t>(GetStrHashInt64(Name) & 0xFFFFFFFF));
}
}

void TAndroidSync::CopyAddressGroupToLocal(const TAnSContGroup& Phone, TContactGroup& Group)
{
  // A read-only group keeps its name, notes and members, yet the caller still records the phone's
  // hash, so the same rename is not offered again.
  if (Group.GetReadOnly())
    return;
  Group.SetFieldByID(GroupName, Phone.Name());
  Group.SetFieldByID(GroupNotes, Phone.Notes());
  // Membership of the paired contacts, as the phone has it; changed in memory, written by the
  // list's store inside the run's transaction.
  TAndroidServerExt& server = *FAndroidServer;
  Group.GetLoadedContacts();
  for (int i = 0; i < server.ContactsCount(); ++i)
  {
    const TAnSContact& phone = *server.GetContact(i);
    // A contact without an id or without a pair gives 0 and is skipped, so the membership of
    // unpaired contacts stays as it was.
    const int64_t contact = phone.ID() != 0 ? LocalOf(*FContactSyncInfo, phone.ID()) : 0;
    if (contact == 0)
      continue;
    if (phone.IsInGroup(&Phone))
      Group.AddContact(QString::number(contact));
    else
      Group.DeleteContact(QString::number(contact));
  }
}

void TAndroidSync::CopyAddressGroupToPhone(TContactGroup& Group, TAnSContGroup& Phone)
{
  const QString name = Group.GetFieldByID(GroupName), notes = Group.GetFieldByID(GroupNotes);
  // Compared first, so that an unchanged group is not stored on the phone again.
  if (Phone.Name() != name || Phone.Notes() != notes)
  {
    Phone.SetName(name);
    Phone.SetNotes(notes);
    Phone.Store(true);
  }
  TAndroidServerExt& server = *FAndroidServer;
  const QStringList& members = Group.GetLoadedContacts();
  for (int i = 0; i < server.ContactsCount(); ++i)
  {
    TAnSContact& phone = *server.GetContact(i);
    const int64_t contact = phone.ID() != 0 ? LocalOf(*FContactSyncInfo, phone.ID()) : 0;
    if (contact == 0)
      continue;
    const bool member = members.contains(QString::number(contact));
    // Where both sides agree the contact is left alone; a store is spent just on contacts whose
    // membership really changes.
    if (member == phone.IsInGroup(&Phone))
      continue;
    if (member)
      phone.AddToGroup(&Phone);
    else
      phone.RemoveFromGroup(&Phone);
    phone.Store(true);
  }
}

// Returns false as soon as the run is cancelled, before groups.Store has written the names and
// members changed in memory.
bool TAndroidSync::AutoSyncAddressBookGroups()
{
  TAndroidServerExt& server = *FAndroidServer;
  TContactList& groups = *FContactGroups;
  TSyncInfoList& records = *FContGroupSyncInfo;
  Log(QStringLiteral("Sync Groups"));
  groups.LoadAccount(1);
  Log(QStringLiteral("GroupsCount=%1").arg(groups.Count()));
  records.Load(server.ClientID(), AddressBookGroupsKind);
  Log(QStringLiteral("SyncInfoCount=%1").arg(records.Count()));
  // Groups marked as deleted are left out too, so PhoneIndex answers -1 for their records as if
  // the phone had none.
  const TAnSContGroup* allContacts = server.GetMyContactsGroup();
  std::vector<TAnSContGroup*> phones;
  for (int i = 0; i < server.ContGroupsCount(); ++i)
    if (server.GetContGroup(i) != allContacts && !server.GetContGroup(i)->Deleted())
      phones.push_back(server.GetContGroup(i));
  Log(QStringLiteral("ContGroupsCount=%1").arg(phones.size()));
  auto local = [&groups](int64_t id) { return static_cast<TContactGroup*>(groups.FindItem(id)); };
  // Local ids handed back by the walk. They have no record in the list any more, and without this
  // set they would be taken for new groups below.
  std::vector<int64_t> dropped;
  TRecordWalk walk;
  walk.LocalExists = [&local](int64_t id) { return local(id) != nullptr; };
  walk.PhoneIndex = [&phones](int64_t id) {
    for (int i = static_cast<int>(phones.size()) - 1; i >= 0; --i)
      if (phones[i]->ID() == id)
        return i;
    return -1;
  };
  // The id must be one that LocalExists confirmed, as the group found is used unchecked here and
  // in DeleteLocal.
  walk.MayDeleteLocal = [&local](int64_t id) { return local(id)->CanExport(); };
  walk.DeleteLocal = [&](int64_t id) {
    server.LogOut(QStringLiteral("Groups.DeleteItem ") + QString::number(id));
    groups.MoveToTrash(local(id), true);
  };
  walk.DeletePhone = [&](int index) {
    server.LogOut(QStringLiteral("ContGroup.Delete ") + QString::number(phones[index]->ID()));
    phones[index]->Delete(true);
  };
  // Takes the group out of the loop below, which would otherwise see it without a record and add
  // it again. Later positions move down by one.
  walk.ForgetPhone = [&phones](int index) { phones.erase(phones.begin() + index); };
  walk.Cancelled = [this] { return Cancelled(); };
  if (!WalkRecords(records, FDirection, FDeleteItems, walk, dropped))
    return false;
  std::vector<TContactGroup*> news;
  for (int i = 0; i < groups.Count(); ++i)
  {
    auto* group = static_cast<TContactGroup*>(groups.Items(i));
    if (group->CanExport() && records.IndexOfSyncInfo(true, group->FidItem) < 0 &&
        std::find(dropped.begin(), dropped.end(), group->FidItem) == dropped.end())
      news.push_back(group);
  }
  Log(QStringLiteral("NewItems.Count %1").arg(news.size()));
  for (TAnSContGroup* phone : phones)
  {
    // Taken before any copy, so it describes the name as the phone sent it.
    const int32_t hash = NameHash(phone->Name());
    const int index = records.IndexOfSyncInfo(false, phone->ID());
    if (index < 0)
    {
      auto equal = std::find_if(news.rbegin(), news.rend(), [phone](TContactGroup* group) {
        return group->GetFieldByID(GroupName) == phone->Name();
      });
      if (equal != news.rend())
      {
        // Equal names: paired as they stand.
        server.LogOut(QStringLiteral("Add1 ") + Pair(phone->ID(), (*equal)->FidItem));
        // The record takes the phone's name hash and the local change time, so the next run sees
        // neither side as changed.
        records.Get(records.Add(phone->ID(), (*equal)->FidItem, hash, QString()))
          ->SetLastChanged((*equal)->GetLastChanged());
        // A reverse iterator's base lies one past its element: for a match at position 1,
        // equal.base() is position 2 and std::next(equal).base() is position 1, the one to erase.
        news.erase(std::next(equal).base());
      }
      else if (FDirection != sdFromZELK)
      {
        auto* group = static_cast<TContactGroup*>(groups.AddNew());
        group->SetidAccount(1);
        server.LogOut(QStringLiteral("Add2 ") + Pair(phone->ID(), group->FidItem));
        CopyAddressGroupToLocal(*phone, *group);
        // Recorded after the copy, so that the change time is the one the copy left behind.
        records.Get(records.Add(phone->ID(), group->FidItem, hash, QString()))->SetLastChanged(group->GetLastChanged());
      }
      else if (FDeleteItems)
      {
        server.LogOut(QStringLiteral("ContGroup.Delete ") + QString::number(phone->ID()));
        phone->Delete(true);
      }
    }
    else
    {
      TSyncInfo& record = *records.Get(index);
      TContactGroup* group = local(record.FidLocalRecord);
      const bool localChanged = group && group->GetLastChanged() > record.FLastChanged;
      if (group && (hash != record.FHash || localChanged))
      {
        // In a two-way run a local change wins even if the phone's name changed as well;
        // sdFromZELK writes to the phone whichever side changed.
        if (FDirection == sdFromZELK || (FDirection == sd2Way && localChanged))
        {
          server.LogOut(QStringLiteral("Copy1 ") + Pair(group->FidItem, phone->ID()));
          CopyAddressGroupToPhone(*group, *phone);
          // The phone now bears the local name, so the hash taken before the copy no longer fits.
          record.SetHash(NameHash(phone->Name()));
        }
        else
        {
          server.LogOut(QStringLiteral("Copy2 ") + Pair(phone->ID(), group->FidItem));
          CopyAddressGroupToLocal(*phone, *group);
          record.SetHash(hash);
        }
        record.SetLastChanged(group->GetLastChanged());
      }
    }
    if (Cancelled())
      return false;
  }
  Log(QStringLiteral("NewItems.Count %1").arg(news.size()));
  for (TContactGroup* group : news)
  {
    if (FDirection != sdToZELK)
    {
      TAnSContGroup* phone = server.NewContGroup();
      server.LogOut(QStringLiteral("Add3 ") + QString::number(group->FidItem));
      CopyAddressGroupToPhone(*group, *phone);
      // CopyAddressGroupToPhone stores a group when its name or notes differ from the phone's;
      // this call also covers a new group that has neither.
      phone->Store(true);
      // Paired once the phone gave it an id.
      FPendingGroups[phone] = group->FidItem;
    }
    else if (FDeleteItems)
    {
      server.LogOut(QStringLiteral("Groups.DeleteItem ") + QString::number(group->FidItem));
      groups.MoveToTrash(group, true);
    }
    if (Cancelled())
      return false;
  }
  Log(QStringLiteral("GroupStore"));
  groups.Store(true);
  Log(QStringLiteral("Sync Groups OK"));
  return true;
}

void TAndroidSync::PairPendingGroups()
{
  // The first callback compares pointers without following them, so a pending group that has left
  // the server's list is recognised before it is used.
  TAndroidServerExt& server = *FAndroidServer;
  AndroidSyncRecords::PairPending<TAnSContGroup>(
    FPendingGroups, *FContGroupSyncInfo,
    [&server](const TAnSContGroup* phone) {
      for (int i = 0; i < server.ContGroupsCount(); ++i)
        if (server.GetContGroup(i) == phone)
          return true;
      return false;
    },
    [](const TAnSContGroup& phone) { return NameHash(phone.Name()); },
    [&server](const QString& line) { server.LogOut(line); }, [this](const QString& line) { Log(line); });
}
