/*
 * Pairs the user's field definitions and the password groups with those of the phone, and carries
 * the field values of single entries over these pairs. The definitions run through
 * AutoSyncFieldTypes, which leaves its pairs in FFieldSyncInfo; PhoneFieldType reads them there,
 * so values can be copied only after that pass. The groups are matched by TAnSOnePhaseMerge, with
 * the copy methods here as its callbacks. Group members are translated through FSyncInfo, so the
 * entries have to be paired before the groups. FDirection and FDeleteItems decide in both passes
 * which side gives way, and a cancelled pass returns false without storing its local list.
 */
#include "AndroidSync.h"
#include "AndroidSyncLog.h"

#include <algorithm>

#include "mobile/android/AnSOnePhaseMerge.h"
#include "mobile/protocol/RecordWalk.h"
#include "model/items/SyncInfo.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"

// The user's field definitions and the password groups of the Android engine, each whole in one pass.
using AndroidSyncLog::Pair;

bool TAndroidSync::AutoSyncPassField()
{
  TAndroidServerExt& server = *FAndroidServer;
  // AllNew is false here, so definitions with ids below FirstUserField are never taken as new for
  // the phone.
  TFieldTypes types{QStringLiteral("Pass"), PassFieldsKind, false, {}, [&server] { return server.NewPassFieldType(); }};
  for (int i = 0; i < server.PassFieldTypesCount(); ++i)
    types.Phones.push_back(server.GetPassFieldTypes(i));
  return AutoSyncFieldTypes(*FFields, types);
}

// Works in three steps: the walk over the records settles deletions, the loop over the phone's
// types pairs or updates them, and the last loop deals with local definitions still without a
// partner. Local changes stay in the list until fields.Store at the end, which a cancelled run
// doesn't reach.
bool TAndroidSync::AutoSyncFieldTypes(TBaseFieldList& fields, TFieldTypes& Types)
{
  TAndroidServerExt& server = *FAndroidServer;
  TSyncInfoList& records = *FFieldSyncInfo;
  // When editing is not allowed, local definitions are neither added, renamed nor deleted; the
  // phone's side can still be changed.
  const bool mayEdit = TBaseField::EditingAllowed();
  const QString name = Types.Name;
  Log(QStringLiteral("Sync %1Fields").arg(name));
  Log(QStringLiteral("FieldsCount=%1").arg(fields.Count()));
  records.Load(server.ClientID(), Types.Kind);
  Log(QStringLiteral("SyncInfoCount=%1").arg(records.Count()));
  std::vector<TAnSFieldType*>& phones = Types.Phones;
  Log(QStringLiteral("%1FieldsCount=%2").arg(name).arg(phones.size()));
  // The result is a position in phones and holds only until ForgetPhone erases an entry, which
  // moves the later ones down by one. An unknown id gives -1.
  auto phoneIndex = [&phones](int64_t id) {
    for (int i = static_cast<int>(phones.size()) - 1; i >= 0; --i)
      if (phones[i]->ID() == id)
        return i;
    return -1;
  };
  // Local ids the walk hands back. The search for new definitions skips them, as without a record
  // they would otherwise pass for new ones.
  std::vector<int64_t> dropped;
  TRecordWalk walk;
  walk.LocalExists = [&fields](int64_t id) { return fields.FindField(static_cast<int32_t>(id)) != nullptr; };
  walk.PhoneIndex = phoneIndex;
  walk.MayDeleteLocal = [mayEdit](int64_t) { return mayEdit; };
  walk.DeleteLocal = [&fields, &server](int64_t id) {
    server.LogOut(QStringLiteral("Fields.Delete ") + QString::number(id));
    fields.DeleteField(static_cast<int32_t>(id), true, true);
  };
  walk.DeletePhone = [&phones, &server, &name](int index) {
    server.LogOut(QStringLiteral("%1Field.Delete %2").arg(name).arg(phones[index]->ID()));
    phones[index]->Delete(true);
  };
  // Takes only the pointer out of the vector, so that the loop over phones below no longer meets
  // this type.
  walk.ForgetPhone = [&phones](int index) { phones.erase(phones.begin() + index); };
  walk.Cancelled = [this] { return Cancelled(); };
  // Has to run before newLocals is built, because that list depends on which records are left and
  // on what was dropped.
  if (!WalkRecords(records, FDirection, FDeleteItems, walk, dropped))
    return false;
  std::vector<int32_t> newLocals;
  for (int i = 0; i < fields.Count(); ++i)
  {
    const int32_t idField = fields.Items(i)->GetidField();
    // New means: no record, not dropped by the walk and, unless AllNew is set, an id of at least
    // FirstUserField.
    if ((Types.AllNew || idField >= FirstUserField) && records.IndexOfSyncInfo(true, idField) < 0 &&
        std::find(dropped.begin(), dropped.end(), idField) == dropped.end())
      newLocals.push_back(idField);
  }
  // A record is stored by the time of the definition version the run handled, so that a rename
  // made in the millisecond of the store is later than the record.
  auto handled = [&records](int index, const TBaseField& field) {
    // The time is read at the moment of the call, so each caller finishes its renaming first.
    records.Get(index)->SetHandledVersion(field.FLastChanged, false);
  };
  // The title is all that is carried over. An equal title causes no store, so an unchanged type is
  // not written to the phone again.
  auto copyToPhone = [](TBaseField& field, TAnSFieldType& phone) {
    if (phone.Title() != field.GetName())
    {
      phone.SetTitle(field.GetName());
      phone.Store(true);
    }
  };
  for (TAnSFieldType* phone : phones)
  {
    const int index = records.IndexOfSyncInfo(false, phone->ID());
    if (index < 0)
    {
      // Searches from the end, so of several new definitions with the same name the last one is
      // paired. FindField finds each id, as no definition is deleted before the last loop.
      auto equal = std::find_if(newLocals.rbegin(), newLocals.rend(),
                                [&](int32_t id) { return fields.FindField(id)->GetName() == phone->Title(); });
      if (equal == newLocals.rend())
      {
        // With sdFromZELK the local side is the source, so a phone type without a local partner is
        // deleted, or left unpaired when FDeleteItems is off.
        if (FDirection == sdFromZELK)
        {
          if (FDeleteItems)
          {
            server.LogOut(QStringLiteral("%1Field.Delete %2").arg(name).arg(phone->ID()));
            phone->Delete(true);
          }
        }
        // A definition of that name that is not new here (a fixed one, or one paired already)
        // stays as it is, unpaired.
        else if (mayEdit && fields.IndexOfFieldByName(phone->Title()) < 0)
        {
          const int position = fields.AddNewField(phone->Title());
          // A negative position means that nothing was added; the type then gets no record and
          // stays unpaired.
          if (position >= 0)
          {
            const int32_t idField = fields.Items(position)->GetidField();
            server.LogOut(QStringLiteral("Add2 ") + Pair(phone->ID(), idField));
            handled(records.Add(phone->ID(), idField, QString()), *fields.Items(position));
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
      handled(records.Add(phone->ID(), field.GetidField(), QString()), field);
      // Turns the reverse iterator into a forward one to the same element. With ids 7, 8, 9 and
      // equal at 8, next(equal) stands at 7 and its base() at 8, which is erased. Without this
      // step the same definition could be paired with a second phone type of that name.
      newLocals.erase(std::next(equal).base());
    }
    else
    {
      TSyncInfo& record = *records.Get(index);
      TBaseField* field = fields.FindField(static_cast<int32_t>(record.FidLocalRecord));
      if (!field)
        continue;
      // A phone time exactly PhoneChangeTolerance after the record still counts as unchanged,
      // while a local time counts as changed as soon as it is later at all.
      const bool phoneChanged = phone->UpdatedTime() - record.FLastChanged > PhoneChangeTolerance;
      const bool localChanged = field->FLastChanged > record.FLastChanged;
      if (phoneChanged || localChanged)
      {
        // In sd2Way a local change wins even if the phone changed too: with the record at 100 and
        // the field at 101, the local name goes to the phone whatever the phone's time is. The
        // phone's title is taken only when the local name is unchanged or the direction is
        // sdToZELK.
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
        handled(index, *field);
      }
    }
    if (Cancelled())
      return false;
  }
  // What is left here has no partner of the same name. It is created on the phone, unless the
  // direction is sdToZELK; then it is deleted locally, provided that deleting and editing are both
  // allowed.
  for (int32_t idField : newLocals)
  {
    if (FDirection != sdToZELK)
    {
      server.LogOut(QStringLiteral("Add3 ") + QString::number(idField));
      TAnSFieldType* phone = Types.New();
      copyToPhone(*fields.FindField(idField), *phone);
      // Stores the new type even if copyToPhone found the title equal and skipped its own store.
      // The id for the record is read only afterwards.
      phone->Store(true);
      handled(records.Add(phone->ID(), idField, QString()), *fields.FindField(idField));
    }
    else if (FDeleteItems && mayEdit)
    {
      server.LogOut(QStringLiteral("Fields.Delete ") + QString::number(idField));
      fields.DeleteField(idField, true, true);
    }
  }
  Log(QStringLiteral("FieldStore"));
  fields.Store(true);
  Log(QStringLiteral("Sync %1Fields OK").arg(name));
  return true;
}

// Gives the phone's id of a paired field, or -1 if the id is below FirstID, the records were never
// created or the field has no pair. Callers take any negative result as a reason to skip the
// field.
int64_t TAndroidSync::PhoneFieldType(int32_t idField, int32_t FirstID) const
{
  if (idField < FirstID || !FFieldSyncInfo)
    return -1;
  const int index = FFieldSyncInfo->IndexOfSyncInfo(true, idField);
  return index < 0 ? -1 : FFieldSyncInfo->Get(index)->FidRecord;
}

void TAndroidSync::FieldValuesToLocal(const TAnSZELKFieldsItem& Phone, const TBaseFieldList& Fields,
                                      const std::function<void(int32_t, const QString&)>& Set)
{
  // The user's fields that both sides have paired; a field the phone lacks is emptied.
  for (int i = 0; i < Fields.Count(); ++i)
  {
    const TBaseField& field = *Fields.Items(i);
    const int64_t type = PhoneFieldType(field.GetidField(), FirstUserField);
    if (!field.GetEnabled() || type < 0)
      continue;
    QString value;
    // The loop runs on after a match, so if the phone holds several values of one type, the last
    // one counts.
    for (int j = 0; j < Phone.AdditionalFieldsCount(); ++j)
      if (Phone.GetAdditionalField(j).FieldType == type)
        value = Phone.GetAdditionalField(j).Value;
    Set(field.GetidField(), value);
  }
}

// FirstID lets the caller set from which id on fields take part, where FieldValuesToLocal is fixed
// to FirstUserField.
void TAndroidSync::FieldValuesToPhone(const TBaseFieldList& Fields, int32_t FirstID,
                                      const std::function<QString(int32_t)>& Get, TAnSZELKFieldsItem& Phone)
{
  // The fields that both sides have paired: an emptied value removes the phone's field.
  for (int i = 0; i < Fields.Count(); ++i)
  {
    const TBaseField& field = *Fields.Items(i);
    const int64_t type = PhoneFieldType(field.GetidField(), FirstID);
    if (!field.GetEnabled() || type < 0)
      continue;
    const QString value = Get(field.GetidField());
    int found = -1;
    for (int j = 0; j < Phone.AdditionalFieldsCount() && found < 0; ++j)
      if (Phone.GetAdditionalField(j).FieldType == type)
        found = j;
    // An empty value with no field on the phone falls through all three branches, so no empty
    // field is created there.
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
}

// Supplies the merge with both sides and the callbacks. GrSyncInfo goes to Run and to the copy
// callbacks alike, so a parent's pair is found as soon as it has been added.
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
  std::vector<TPassGroup*> locals;
  for (int i = 0; i < Groups.Count(); ++i)
    locals.push_back(Groups.Items(i));
  TAnSOnePhaseMerge<TPassGroup, TAnSPassGroup> merge;
  merge.Direction = FDirection;
  merge.DeleteItems = FDeleteItems;
  merge.LocalDeleteLog = QStringLiteral("Groups.DeleteItem ");
  merge.PhoneDeleteLog = QStringLiteral("PassGroup.Delete ");
  merge.FindLocal = [&Groups](int64_t id) { return static_cast<TPassGroup*>(Groups.FindItem(id)); };
  merge.AddLocal = [&Groups] { return Groups.AddNew(); };
  merge.DeleteLocal = [&Groups](TPassGroup& group) { Groups.MoveToTrash(&group, true); };
  merge.NewPhone = [&server] { return server.NewPassGroup(); };
  merge.CopyToLocal = [&](const TAnSPassGroup& phone, TPassGroup& group) { CopyGroupToLocal(phone, group, GrSyncInfo); };
  merge.CopyToPhone = [&](TPassGroup& group, TAnSPassGroup& phone) { CopyGroupToPhone(group, phone, GrSyncInfo); };
  // Only the titles are compared, so groups of the same name under different parents count as
  // equal.
  merge.IsEqual = [](const TAnSPassGroup& phone, TPassGroup& group) { return group.GetShortText() == phone.Title(); };
  merge.LogOut = [&server](const QString& line) { server.LogOut(line); };
  merge.Cancelled = [this] { return Cancelled(); };
  if (!merge.Run(locals, phones, GrSyncInfo))
    return false;
  Log(QStringLiteral("GroupStore"));
  Groups.Store(true);
  Log(QStringLiteral("SyncPassGroups OK"));
  return true;
}

void TAndroidSync::CopyGroupToLocal(const TAnSPassGroup& Phone, TPassGroup& Group, TSyncInfoList& GrSyncInfo)
{
  // A root group and a group whose parent has no pair both end with parent 0. With a record
  // pairing phone group 5 and local group 12, a phone parent of 5 becomes 12.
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
  // A copy taken before the changes, so both loops compare with the original members. With current
  // 3, 4 and members 4, 9, entry 3 is removed, 9 is added and 4 is not touched.
  const QStringList current = Group.GetLoadedPassEntries();
  for (const QString& id : current)
    if (!members.contains(id))
      Group.DeletePassEntry(id);
  for (const QString& id : members)
    if (!current.contains(id))
      Group.AddPassEntry(id);
}

// The counterpart of CopyGroupToLocal: it looks up the same records by local id and stores the
// phone group only if something differs.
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
  // The lists are compared with their order, so 7, 9 against 9, 7 counts as a change. Local
  // entries without a pair have been left out of members by now.
  if (members != Phone.PasswordIDs())
  {
    Phone.SetPasswordIDs(members);
    changed = true;
  }
  if (changed)
    Phone.Store(true);
}
