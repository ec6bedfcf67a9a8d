// The contacts step of the vault-to-vault merge: contact and group field definitions, contacts,
// contact groups, their attachments and the contact list layout.

#include <algorithm>

#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/exchange/DBSync.h"
#include "model/exchange/RecordMerge.h"
#include "model/exchange/SyncPairs.h"
#include "model/items/User.h"
#include "model/types/ContactList.h"

namespace
{
// The steps of SyncContacts build on each other: field definitions are merged before the contacts
// whose values are stored under them, and contacts before the groups that list them as members.
// Each merge leaves its id pairs in a member, and the later steps translate their references
// through those pairs.
constexpr int ContactsStatusText = /*lang*/ 1030;
constexpr int ContactsStatusSteps = 28;
// Ids below this are built-in fields, which mean the same in both vaults and pair by id alone: 999
// is built in, 1000 is custom. A custom id says nothing in the other vault, so such fields pair by
// type and name.
constexpr int32_t FirstCustomField = 1000;
// The head and the parts behind it: with a head at 1200, the parts are looked for at 1201 to 1204.
constexpr int32_t AddressBlockSize = 5;
constexpr int32_t ContactView = 1;

// The head of an address block names the block: its own parent.
bool IsAddressHead(const TContactField& Field)
{
  return Field.GetType() == ftAddress && Field.GetidParent() == Field.GetidField();
}
// An address field with parent 0 is neither head nor part and is handled like a plain field.
bool IsAddressPart(const TContactField& Field)
{
  return Field.GetType() == ftAddress && Field.GetidParent() != 0 && !IsAddressHead(Field);
}
}

// Account 1 matches only account 1, without a look at the pairs. Other accounts match when the
// remote id translates to the local one: with remote 7 paired to local 4, (4, 7) is true and (7,
// 7) is false.
bool TDBSync::SameAccount(int32_t idLocal, int32_t idRemote)
{
  if (idLocal == 1 || idRemote == 1)
    return idLocal == idRemote;
  int64_t Other = 0;
  return ProfilePairs().Translate(idRemote, false, Other) && Other == idLocal;
}

// Account 1 keeps its id on either side. An id without a pair also comes back unchanged, so a
// caller can't tell it from a translated one.
int32_t TDBSync::TranslateAccount(int32_t idAccount, bool ToRemote)
{
  int64_t Other = 0;
  if (idAccount == 1 || !ProfilePairs().Translate(idAccount, ToRemote, Other))
    return idAccount;
  return int32_t(Other);
}

// Built on first use and then kept, since SameAccount asks for it again and again while the merge
// compares contacts.
TSyncPairs& TDBSync::ProfilePairs()
{
  if (!FProfilePairs)
    FProfilePairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::Profiles, FSyncType);
  return *FProfilePairs;
}

// ---------------------------------------------------------------------------------------------
// Contacts and groups

void TDBSync::SyncContacts(bool Collected)
{
  StatusText(GetLangStr(ContactsStatusText));
  StatusProgressCount(ContactsStatusSteps);
  // Both lists are built before the field merge because it works on their own field definitions,
  // which CopyContact later reads through the same contacts.
  TContactList LocalContacts(FDB1, 0, Collected), RemoteContacts(FDB2, 0, Collected);
  // The addresses collected from mail share the contacts' field definitions.
  if (!Collected || !FContactFieldPairs)
  {
    FContactFieldPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::ContactFields, FSyncType);
    SyncContactFields(LocalContacts.GetFields(), RemoteContacts.GetFields(), *FContactFieldPairs);
    // SyncContactFields returns nothing, so a cancel inside it shows only in this flag. Going on
    // would copy contacts with half of the field pairs.
    if (FCancelled)
      return;
  }

  StatusNextStep();
  LoadSides(LocalContacts, RemoteContacts, false, Collected);
  // A reference to the member and not a local: the pairs have to outlive this call for the steps
  // that use them later, and each kind of contact keeps its own set.
  std::unique_ptr<TSyncPairs>& ContactPairs = Collected ? FCollectedPairs : FContactPairs;
  ContactPairs = std::make_unique<TSyncPairs>(
    FDB1, FDB2, Collected ? DBSyncSet::CollectedContacts : DBSyncSet::Contacts, FSyncType);
  // CopyContact translates the members of a group through this pointer, so it must name the
  // contacts of the same run, collected or not, before the groups are merged.
  FMemberPairs = ContactPairs.get();
  TListMerge Contacts;
  Contacts.Local = &LocalContacts;
  Contacts.Remote = &RemoteContacts;
  Contacts.Pairs = ContactPairs.get();
  Contacts.Equal = [this](TZELKItem& L, TZELKItem& R) {
    return SameContact(static_cast<TContact&>(L), static_cast<TContact&>(R));
  };
  Contacts.Copy = [this](TZELKItem& Source, TZELKItem& Target, bool ToRemote) {
    CopyContact(static_cast<TContact&>(Source), static_cast<TContact&>(Target), ToRemote);
  };
  Contacts.AddNew = [](TZELKItemList& List) -> TZELKItem* { return static_cast<TContactList&>(List).AddNew(); };
  Contacts.Store = [](TZELKItemList& List) { static_cast<TContactList&>(List).Store(false); };
  Contacts.CountType = itContact;
  if (!MergeList(Contacts))
    return;
  SyncAttachments(itContact, &LocalContacts, &RemoteContacts, *ContactPairs);
  if (FCancelled)
    return;

  StatusNextStep();
  TContactList LocalGroups(FDB1, 0, Collected, true), RemoteGroups(FDB2, 0, Collected, true);
  // Group fields follow the rule of the contact fields: merged in the regular run, and in the
  // collected run only when no pairs exist yet.
  if (!Collected || !FContactGroupFieldPairs)
  {
    FContactGroupFieldPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::ContactGroupFields, FSyncType);
    SyncContactFields(LocalGroups.GetFields(), RemoteGroups.GetFields(), *FContactGroupFieldPairs);
    if (FCancelled)
      return;
  }
  LoadSides(LocalGroups, RemoteGroups, true, Collected);
  std::unique_ptr<TSyncPairs>& GroupPairs = Collected ? FCollectedGroupPairs : FContactGroupPairs;
  GroupPairs = std::make_unique<TSyncPairs>(
    FDB1, FDB2, Collected ? DBSyncSet::CollectedGroups : DBSyncSet::ContactGroups, FSyncType);
  // A group of collected addresses hangs under the mail account it was collected from.
  if (Collected && !FMailAccountPairs)
    FMailAccountPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::MailAccounts, FSyncType);
  // In the regular run, a group's parent is another group, so the parents are looked up in the
  // very pairs this merge works with.
  FGroupParentPairs = Collected ? FMailAccountPairs.get() : GroupPairs.get();
  // The callbacks are taken over as they are: SameContact compares GroupName too, and CopyContact
  // tells a group by IsGroup(). Only the lists, the pairs and the count type differ.
  TListMerge Groups = Contacts;
  Groups.Local = &LocalGroups;
  Groups.Remote = &RemoteGroups;
  Groups.Pairs = GroupPairs.get();
  Groups.CountType = -1;
  if (!MergeList(Groups))
    return;
  SyncAttachments(itContGroup, &LocalGroups, &RemoteGroups, *GroupPairs);
  // The contact view is merged in the regular run only, which is why the call below can name the
  // regular pairs directly.
  if (FCancelled || Collected)
    return;
  StatusNextStep();
  SyncViews(ContactView, FContactPairs.get(), FContactGroupPairs.get(), FContactFieldPairs.get());
}

bool TDBSync::SameContact(TContact& Local, TContact& Remote)
{
  // All four must agree exactly. A field that is empty on both sides agrees, so a person and a
  // company entry can share this test, and groups are told apart by GroupName.
  for (int32_t idField :
       {ContactField::FirstName, ContactField::LastName, ContactField::Company, ContactField::GroupName})
    if (Local.GetFieldByID(idField) != Remote.GetFieldByID(idField))
      return false;
  // Equal names under different accounts stay two contacts.
  return SameAccount(Local.GetidAccount(), Remote.GetidAccount());
}

void TDBSync::CopyContact(TContact& Source, TContact& Target, bool ToRemote)
{
  const bool Group = Source.IsGroup();
  // A read-only target is left before any setter runs. It isn't listed among the copied items
  // either; a contact is counted as not copied, a group isn't counted at all.
  if (Target.GetReadOnly())
  {
    if (!Group)
      ++FCounts.NotCopied[itContact];
    return;
  }
  TSyncPairs& FieldPairs = Group ? *FContactGroupFieldPairs : *FContactFieldPairs;
  TContactFieldList& Fields = Source.GetFieldDefs();
  for (int I = 0; I < Fields.EnabledCount(); ++I)
  {
    const TContactField* Field = Fields.Items(I);
    int64_t idField = 0;
    // A field whose definition has no counterpart, such as one listed in DroppedFields, has
    // nowhere to go; its value is left out and the rest of the contact is still copied.
    if (!FieldPairs.Translate(Field->GetidField(), ToRemote, idField))
      continue;
    Target.SetFieldByIDHTML(int32_t(idField), Source.GetFieldHTML(I));
    // The parts of a block travel with its head; a part paired itself is copied on its turn.
    if (IsAddressHead(*Field))
      for (int32_t Offset = 1; Offset < AddressBlockSize; ++Offset)
      {
        // With head 1200 paired to 1500, the value of 1202 goes to 1502. If 1202 has a pair of its
        // own, the outer loop writes it to that field, and writing it here too could fill a wrong
        // one.
        int64_t Part = 0;
        if (!FieldPairs.Translate(Field->GetidField() + Offset, ToRemote, Part))
          Target.SetFieldByIDHTML(int32_t(idField) + Offset, Source.GetFieldByIDHTML(Field->GetidField() + Offset));
      }
  }
  Target.SetTags(Source.GetTags());
  Target.SetidAccount(TranslateAccount(Source.GetidAccount(), ToRemote));
  // Users(!ToRemote) is the source's side and Users(ToRemote) the target's; swapping them would
  // read the access list against the wrong vault's users.
  Target.SetAccess(ConvertAccess(Users(!ToRemote), Users(ToRemote), Source.FReadAccess));
  if (Group)
  {
    auto& From = static_cast<TContactGroup&>(Source);
    auto& To = static_cast<TContactGroup&>(Target);
    int64_t Parent = 0;
    // Only a positive parent is looked up. Without a pair the group goes to the top level with
    // parent 0, as the source's id could name some other group in the target.
    if (Source.GetidParent() > 0 && !FGroupParentPairs->Translate(Source.GetidParent(), ToRemote, Parent))
      Parent = 0;
    To.SetidParent(Parent);
    To.SetExpanded(From.GetExpanded());
    QStringList Members;
    for (const QString& Member : From.GetLoadedContacts())
    {
      int64_t Other = 0;
      // A member without a counterpart is dropped from the copy instead of keeping an id of the
      // other vault.
      if (FMemberPairs->Translate(Member.toLongLong(), ToRemote, Other))
        Members << QString::number(Other);
    }
    // The ids are sorted as text, so "10" stands before "9". The order has to be settled before
    // the comparison below, which would otherwise take a mere reordering for a change.
    Members.sort();
    Members.removeDuplicates();
    // Written with the group's row; the members' row stamps the group with its own time.
    To.GetLoadedContacts();
    // The call above is made for its loading, so that the members are compared with what the
    // target really holds. An unchanged list isn't marked and needs no write.
    if (To.FContacts != Members)
    {
      To.FContacts = Members;
      To.FContactsRead = true;
      To.FContactsModified = true;
    }
    To.SetIndex(From.FIndex);
  }
  else if (Source.HasPicture())
    Target.SetPicture(&Source.GetPicture());
  else if (Target.HasPicture())
    Target.SetPicture(nullptr);
  Target.SetStatusReadOnly(Source.GetStatusReadOnly());
  Target.FCreated = Source.FCreated;
  // Set after the other setters so that the copy ends up with the source's time. With the time of
  // the merge, it would look newer than its source.
  Target.SetChangeState(Source.FLastChanged, true);
  (ToRemote ? FCopiedLocal : FCopiedRemote) << QString::number(Source.GetidItem());
  if (!Group)
    ++FCounts.Copied[itContact];
}

// ---------------------------------------------------------------------------------------------
// Contact and group field definitions

void TDBSync::SyncContactFields(TContactFieldList& LocalFields, TContactFieldList& RemoteFields, TSyncPairs& Pairs)
{
  TRecordMerge<TContactField> Merge;
  // Blocks first: their parts are matched by the blocks' pairs.
  const auto Side = [](TContactFieldList& Fields) {
    // Within each of the two groups the fields keep the order they have in the list.
    std::vector<TContactField*> Heads, Others;
    for (int I = 0; I < Fields.EnabledCount(); ++I)
      (IsAddressHead(*Fields.Items(I)) ? Heads : Others).push_back(Fields.Items(I));
    Heads.insert(Heads.end(), Others.begin(), Others.end());
    return Heads;
  };
  Merge.Local = Side(LocalFields);
  Merge.Remote = Side(RemoteFields);
  // Goes with the order made by Side: the head of a block has to be paired before Equal or AddCopy
  // looks up the parent of its parts.
  Merge.Forward = true;
  Merge.SetKeys(&TBaseField::FidField, &TBaseField::FLastChanged);
  Merge.Equal = [&Pairs](const TContactField& L, const TContactField& R) {
    const bool LocalCustom = L.FidField >= FirstCustomField, RemoteCustom = R.FidField >= FirstCustomField;
    if (LocalCustom != RemoteCustom)
      return false;
    // Names aren't compared here, so a built-in field that was renamed on one side still finds its
    // counterpart.
    if (!LocalCustom)
      return L.FidField == R.FidField;
    if (L.GetType() != R.GetType() || L.GetName() != R.GetName())
      return false;
    if (L.GetType() != ftAddress)
      return true;
    if (L.GetAddressName() != R.GetAddressName() || IsAddressHead(L) != IsAddressHead(R))
      return false;
    // Parts match only inside paired blocks: a "City" of the home address never pairs with a
    // "City" of the work address. Both fields are heads or both aren't by now, so testing one is
    // enough.
    int64_t Parent = 0;
    return IsAddressHead(R) || (Pairs.Translate(R.GetidParent(), false, Parent) && Parent == L.GetidParent());
  };
  Merge.Copy = [](const TContactField& Source, TContactField& Target, bool) {
    // Without the right to edit definitions a paired field stays as it is; its pair still serves
    // to copy the contacts' values.
    if (!TBaseField::EditingAllowed())
      return;
    if (IsAddressHead(Source))
      Target.SetAddressName(Source.GetAddressName());
    Target.SetName(Source.FName);
    Target.SetType(Source.FType);
    if (Target.FValues.Lines() != Source.FValues.Lines())
      Target.FValues.SetText(Source.FValues.Text());
    Target.SetShowAtBottom(Source.GetShowAtBottom());
    Target.FLastChanged = Source.FLastChanged;
    Target.FModified = true;
  };
  Merge.AddCopy = [&](const TContactField& Source, bool ToRemote) -> TContactField* {
    if (!TBaseField::EditingAllowed())
    {
      // Each name is noted once, even if several fields bear it. Returning null adds no field.
      if (!FCounts.DroppedFields.contains(Source.GetName()))
        FCounts.DroppedFields << Source.GetName();
      return nullptr;
    }
    TContactFieldList& Fields = ToRemote ? RemoteFields : LocalFields;
    int Index = -1;
    if (IsAddressHead(Source))
      Index = Fields.AddAddress(Source.GetAddressName(), Source.FidField < FirstCustomField ? Source.FidField : 0);
    else if (IsAddressPart(Source))
    {
      // The part keeps its distance from the head: part 1203 of block 1200, whose head is paired
      // to 1500, becomes 1500 + 1203 - 1200 = 1503. CopyContact relies on this distance for parts
      // without a pair.
      int64_t Parent = 0;
      if (!Pairs.Translate(Source.GetidParent(), ToRemote, Parent))
        return nullptr;  // a part without its block
      Index = Fields.AddAddressField(Source.FName, int32_t(Parent),
                                     int32_t(Parent) + Source.FidField - Source.GetidParent());
    }
    else
    {
      // A built-in field keeps its id, by which Equal will find it the next time. A custom one
      // can't, since that id may already belong to another field of the target.
      int32_t idField = Source.FidField;
      if (idField >= FirstCustomField || idField < 0)
        idField = Fields.AddNew()->FidField;  // a new random id of its own
      Index = Fields.TBaseFieldList::AddField(QString(), idField);
    }
    if (Index < 0)
      return nullptr;
    TContactField* New = Fields.Items(Index);
    Merge.Copy(Source, *New, ToRemote);
    return New;
  };
  // Deleting a block's head takes its parts along, which the merge may still hold: the
  // definitions go once the merge is through.
  std::vector<std::pair<int32_t, bool>> Deleted;
  Merge.Delete = [&](TContactField& Field, bool Remote) { Deleted.emplace_back(Field.FidField, Remote); };
  Merge.Progress = Progress();
  // After a cancel the collected deletions are dropped and nothing is stored.
  if (!Merge.Run(Pairs, FDirection, FDeleteItems))
    return;
  for (const auto& [idField, Remote] : Deleted)
  {
    TContactFieldList& Fields = Remote ? RemoteFields : LocalFields;
    // The field may be gone by now: if a head and its part are both listed, deleting the head has
    // already removed the part.
    if (Fields.FindField(idField))
      Fields.DeleteField(idField, true, false);
  }
  Merge.Store(LocalFields, RemoteFields);
}
