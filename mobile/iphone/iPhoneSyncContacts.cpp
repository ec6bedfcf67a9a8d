// The iPhone engine's contacts and contact groups: the phone's labelled entries mapped onto the
// desktop contact's numbered fields, and the groups with their members.
#include <map>

#include "foundation/crypto/ContentHash.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "mobile/iphone/iPhoneKindMerge.h"
#include "mobile/iphone/iPhoneSync.h"
#include "mobile/protocol/PhoneSyncStatus.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
#include "sync/threads/SynchrThread.h"

namespace
{
constexpr int CustomPhoneText = /*lang*/ 254;
constexpr int ConflictsText = /*lang*/ 1204;
constexpr int ConflictCaptionsText = /*lang*/ 1208;
// These two ids are used directly in the code, while the other built-in fields are reached through
// the tables below. The group's name is read and written under 80, the birthday under 15.
constexpr int32_t GroupNameField = 80, BirthdayField = 15;

// The phone's built-in labels are compared as exact text, so they stay untranslated. An entry with
// a label of the user's own matches no table below: it is not copied to the desktop, and writing a
// contact back leaves it in place.
const QString Mobile = QStringLiteral("_$!<Mobile>!$_");
const QString Home = QStringLiteral("_$!<Home>!$_");
const QString Work = QStringLiteral("_$!<Work>!$_");
const QString WorkFAX = QStringLiteral("_$!<WorkFAX>!$_");
const QString HomeFAX = QStringLiteral("_$!<HomeFAX>!$_");
const QString Pager = QStringLiteral("_$!<Pager>!$_");
const QString Other = QStringLiteral("_$!<Other>!$_");
const QString Homepage = QStringLiteral("_$!<Homepage>!$_");

// The desktop's fields and the phone's labelled entries they stand for.
struct TLabelled
{
  int32_t Field;
  QString Label;
};
// Both directions walk this table, so a new row takes effect for reading and writing together.
// Reading takes the first entry with the label.
const TLabelled PhoneFields[] = {{3, Mobile},   {4, Home},   {23, WorkFAX}, {24, Work},
                                 {38, HomeFAX}, {42, Pager}, {50, Other}};
const TLabelled EMailFields[] = {{5, Home}, {25, Work}, {49, Other}};
const TLabelled URLFields[] = {{14, Homepage}, {26, Work}, {51, Home}, {52, Other}};
// The first of the five fields of an address block: street, city, state, ZIP, country.
const TLabelled AddressBlocks[] = {{6, Home}, {27, Work}, {44, Other}};
// Messaging accounts, among the entries labelled home, by service.
const TLabelled IMFields[] = {{11, QStringLiteral("ICQ")},      {12, QStringLiteral("MSN")},
                              {13, QStringLiteral("AIM")},      {33, QStringLiteral("Yahoo")},
                              {34, QStringLiteral("GaduGadu")}, {35, QStringLiteral("Jabber")},
                              {36, QStringLiteral("Skype")}};

// Pairs a desktop field id with a pointer to the member that holds the same text on the phone, so
// that one table serves ContactToLocal and ContactToPhone alike.
struct TTextField
{
  int32_t Field;
  QString TiPSContact::*Member;
};
const TTextField TextFields[] = {{1, &TiPSContact::FirstName},   {2, &TiPSContact::LastName},
                                 {16, &TiPSContact::MiddleName}, {21, &TiPSContact::Organization},
                                 {22, &TiPSContact::JobTitle},   {37, &TiPSContact::Department},
                                 {99, &TiPSContact::Notes}};

// The groups' change test rests on this value: it is computed when the phone's groups are listed,
// again through the kind's Hash, and when a new pair is recorded. The three must use the same
// function, or an unchanged group would look changed.
int32_t NameHash(const QString& Name)
{
  // Keeps the low 32 bits of the 64-bit hash and reinterprets them as signed, so the result may be
  // negative: low bits 0xFFFFFFFF become -1.
  return static_cast<int32_t>(static_cast<uint32_t>(GetStrHashInt64(Name) & 0xFFFFFFFF));
}

// The remote id of a contact or group: its number, sign-extended.
int64_t Remote(const TWireItem& Item)
{
  // An ID that does not parse as an int yields 0, and a negative one keeps its value in 64 bits:
  // "-5" stays -5.
  return static_cast<int64_t>(Item.ID().toInt());
}

// The text of the first entry with the label, empty when none.
template <class T, class TText>
QString Find(const std::vector<T>& Entries, const QString& Label, TText Text)
{
  for (const T& entry : Entries)
    if (entry.FieldType == Label)
      return Text(entry);
  return QString();
}

// An empty text deletes every entry of the label; otherwise the first takes the text (a new
// one when there is none) and later ones of the label go.
template <class T, class TMatch, class TSet>
void SetLabelled(std::vector<T>& Entries, const QString& Text, TMatch Matches, TSet SetText, const T& Fresh)
{
  // Stays true until an entry has taken the text. With the text "9" for Mobile, the entries Home
  // 1, Mobile 2, Mobile 3 become Home 1, Mobile 9: the first Mobile is rewritten in place and the
  // second erased.
  bool first = true;
  // The header has no increment because erase already returns the entry after the removed one;
  // advancing again would skip an entry or run past the end.
  for (auto it = Entries.begin(); it != Entries.end();)
  {
    if (!Matches(*it))
    {
      ++it;
      continue;
    }
    // An empty text never clears the flag, so each matching entry falls through to the erase and
    // nothing is appended afterwards.
    if (first && !Text.isEmpty())
    {
      SetText(*it, Text);
      first = false;
      ++it;
    }
    else
      it = Entries.erase(it);
  }
  // Still being true here with a text to write means that no entry matched. Fresh brings the
  // label, and SetText fills in the value.
  if (first && !Text.isEmpty())
  {
    Entries.push_back(Fresh);
    SetText(Entries.back(), Text);
  }
}

// The custom phone field's position in the definitions, -1 when there is none.
int CustomPhoneField(TContactList& Contacts)
{
  // The field is recognised by its name in the current language together with the phone type. The
  // result is a position, so callers must go through Items(index)->GetidField() to get the id that
  // SetFieldByID and GetFieldByID expect.
  return Contacts.GetFields().IndexOfField(GetLangStr(CustomPhoneText), ftPhone, false);
}

// Overwrites each mapped field even when the phone has nothing for it, so a value deleted on the
// phone is cleared on the desktop too. It serves the merge as well as the temporary contact that
// describes a conflict, and leaves storing to the caller.
void ContactToLocal(const TiPSContact& Phone, TContact& Contact, TContactList& Contacts)
{
  for (const TTextField& text : TextFields)
    Contact.SetFieldByID(text.Field, Phone.*text.Member);
  for (const TLabelled& field : PhoneFields)
    Contact.SetFieldByID(field.Field, Find(Phone.Phones, field.Label, [](const TiPSPhone& p) { return p.Number; }));
  for (const TLabelled& field : EMailFields)
    Contact.SetFieldByID(field.Field, Find(Phone.EMails, field.Label, [](const TiPSEMail& m) { return m.Address; }));
  for (const TLabelled& field : URLFields)
    Contact.SetFieldByID(field.Field, Find(Phone.URLs, field.Label, [](const TiPSURL& u) { return u.Link; }));
  for (const TLabelled& field : IMFields)
  {
    // Declared inside the loop so that a service without an account on the phone clears its field
    // instead of inheriting the previous service's id.
    QString id;
    for (const TiPSIM& im : Phone.IMs)
      if (im.FieldType == Home && im.Service == field.Label)
      {
        id = im.ID;
        break;
      }
    Contact.SetFieldByID(field.Field, id);
  }
  for (const TLabelled& block : AddressBlocks)
  {
    // Stays null when the phone has no address with this label; the five parts are then empty and
    // clear the whole block.
    const TiPSAddress* address = nullptr;
    for (const TiPSAddress& a : Phone.Addresses)
      if (a.FieldType == block.Label)
      {
        address = &a;
        break;
      }
    const QString parts[] = {address ? address->Street : QString(), address ? address->City : QString(),
                             address ? address->State : QString(), address ? address->ZIP : QString(),
                             address ? address->Country : QString()};
    // The order of parts must match the desktop's consecutive ids: Home fills 6 to 10, Work 27 to
    // 31 and Other 44 to 48.
    for (int i = 0; i < 5; ++i)
      Contact.SetFieldByID(block.Field + i, parts[i]);
  }
  // A birthday without year is the desktop's date in the year 1900.
  QString birthday;
  if (!Phone.Birthday.IsNone())
  {
    int year, month, day;
    DecodeDate(Phone.Birthday, year, month, day);
    // A phone date in year 1, such as 0001-05-17, becomes 1900-05-17. ContactToPhone turns 1900
    // back into 1, so the two conversions have to change together.
    birthday = FormatContactDate(EncodeDate(year <= 1 ? 1900 : year, month, day));
  }
  Contact.SetFieldByID(BirthdayField, birthday);

  // The custom phone is the entry with an empty label. It has no row in PhoneFields because its
  // desktop field is found by name, not by a fixed id.
  const QString custom = Find(Phone.Phones, QString(), [](const TiPSPhone& p) { return p.Number; });
  int index = CustomPhoneField(Contacts);
  // Without the right to edit field definitions none is added, and the number stays home.
  if (index < 0 && !custom.isEmpty())
    index = Contacts.GetFields().AddField(GetLangStr(CustomPhoneText), ftPhone);
  // Tested again because the field may be missing still. When it exists, an empty number is
  // written as well, which clears the old one.
  if (index >= 0)
    Contact.SetFieldByID(Contacts.GetFields().Items(index)->GetidField(), custom);
}

// The reverse of ContactToLocal, editing the phone contact in place so that entries outside the
// tables survive. It ends by storing the contact, which is why the contacts' Sent callback need
// not do so.
void ContactToPhone(TContact& Contact, TiPSContact& Phone, TContactList& Contacts)
{
  for (const TTextField& text : TextFields)
    Phone.*text.Member = Contact.GetFieldByID(text.Field);
  for (const TLabelled& field : PhoneFields)
    SetLabelled(
      Phone.Phones, Contact.GetFieldByID(field.Field), [&](const TiPSPhone& p) { return p.FieldType == field.Label; },
      [](TiPSPhone& p, const QString& t) { p.Number = t; }, TiPSPhone{QString(), field.Label});
  for (const TLabelled& field : EMailFields)
    SetLabelled(
      Phone.EMails, Contact.GetFieldByID(field.Field), [&](const TiPSEMail& m) { return m.FieldType == field.Label; },
      [](TiPSEMail& m, const QString& t) { m.Address = t; }, TiPSEMail{QString(), field.Label});
  for (const TLabelled& field : URLFields)
    SetLabelled(
      Phone.URLs, Contact.GetFieldByID(field.Field), [&](const TiPSURL& u) { return u.FieldType == field.Label; },
      [](TiPSURL& u, const QString& t) { u.Link = t; }, TiPSURL{QString(), field.Label});
  // An account is identified by service and the home label together, so the same service under
  // another label is left alone. The fresh entry carries both, otherwise the next read would not
  // find it.
  for (const TLabelled& field : IMFields)
    SetLabelled(
      Phone.IMs, Contact.GetFieldByID(field.Field),
      [&](const TiPSIM& m) { return m.FieldType == Home && m.Service == field.Label; },
      [](TiPSIM& m, const QString& t) { m.ID = t; }, TiPSIM{field.Label, QString(), Home});
  for (const TLabelled& block : AddressBlocks)
  {
    QString parts[5];
    // One filled part is enough to keep the address; it is deleted when the five are empty.
    bool any = false;
    for (int i = 0; i < 5; ++i)
    {
      parts[i] = Contact.GetFieldByID(block.Field + i);
      any = any || !parts[i].isEmpty();
    }
    // SetLabelled uses its text here just to choose between keeping and deleting. The "x" is a
    // non-empty marker that the setter ignores, writing the five parts instead, so it does not
    // reach the phone.
    SetLabelled(
      Phone.Addresses, any ? QStringLiteral("x") : QString(),
      [&](const TiPSAddress& a) { return a.FieldType == block.Label; },
      [&parts](TiPSAddress& a, const QString&) {
        a.Street = parts[0];
        a.City = parts[1];
        a.State = parts[2];
        a.ZIP = parts[3];
        a.Country = parts[4];
      },
      TiPSAddress{block.Label, {}, {}, {}, {}, {}});
  }
  const TDateTime birthday = StrToContactDate(Contact.GetFieldByID(BirthdayField));
  if (birthday.IsNone())
    Phone.Birthday = TDateTime();
  else
  {
    int year, month, day;
    DecodeDate(birthday, year, month, day);
    Phone.Birthday = EncodeDate(year == 1900 ? 1 : year, month, day);
  }
  const int custom = CustomPhoneField(Contacts);
  // Unlike ContactToLocal, this direction does not create the field. While the definition is
  // missing, the phone's unlabelled numbers are left as they are; an existing but empty field
  // deletes them.
  if (custom >= 0)
  {
    const QString text = Contact.GetFieldByID(Contacts.GetFields().Items(custom)->GetidField());
    SetLabelled(
      Phone.Phones, text, [](const TiPSPhone& p) { return p.FieldType.isEmpty(); },
      [](TiPSPhone& p, const QString& t) { p.Number = t; }, TiPSPhone{});
  }
  Phone.Store(true);
}

// The local contact of a phone contact, 0 when they are not paired.
int64_t LocalContactOf(TSyncInfoList& Records, const TiPSContact& Phone)
{
  // The pairing records are searched by the phone's id. Both group functions take 0 as "not
  // paired" and skip the contact, leaving its membership untouched.
  const int index = Records.IndexOfSyncInfo(false, Remote(Phone));
  return index < 0 ? int64_t(0) : Records.Get(index)->FidLocalRecord;
}

// The desktop group's members follow the phone group's: the paired contacts in it are added,
// those no longer in it removed.
void GroupMembersToLocal(TiPhoneServerExt& Server, TSyncInfoList& Records, TiPSContGroup& Phone, TContactGroup& Group)
{
  Group.SetFieldByID(GroupNameField, Phone.Name());
  // The walk covers the phone's contacts, so desktop members with no counterpart on the phone stay
  // in the group.
  for (int i = 0; i < Server.ContactsCount(); ++i)
  {
    const TiPSContact& contact = *Server.GetContact(i);
    const int64_t local = LocalContactOf(Records, contact);
    if (local == 0)
      continue;
    const QString id = QString::number(local);
    // Members are held as decimal text, hence the conversion of the id. Checking first keeps a
    // contact from being added twice or removed when it is absent.
    const bool member = Group.GetLoadedContacts().contains(id);
    if (contact.IsInGroup(&Phone) && !member)
      Group.AddContact(id);
    else if (!contact.IsInGroup(&Phone) && member)
      Group.DeleteContact(id);
  }
}

// The phone group's name and members follow the desktop group's; each changed phone item is
// stored.
void GroupMembersToPhone(TiPhoneServerExt& Server, TSyncInfoList& Records, TContactGroup& Group, TiPSContGroup& Phone)
{
  const QString name = Group.GetFieldByID(GroupNameField);
  // Compared first so that a group whose name is unchanged is not stored again needlessly.
  if (Phone.Name() != name)
  {
    Phone.SetName(name);
    Phone.Store(true);
  }
  const QStringList& members = Group.GetLoadedContacts();
  for (int i = 0; i < Server.ContactsCount(); ++i)
  {
    TiPSContact& contact = *Server.GetContact(i);
    const int64_t local = LocalContactOf(Records, contact);
    if (local == 0)
      continue;
    const bool member = members.contains(QString::number(local));
    // On the phone, membership is changed through the contact, so the contact is stored here and
    // not the group. Contacts that already agree are skipped.
    if (!member && contact.IsInGroup(&Phone))
    {
      contact.RemoveFromGroup(&Phone);
      contact.Store(true);
    }
    else if (member && !contact.IsInGroup(&Phone))
    {
      contact.AddToGroup(&Phone);
      contact.Store(true);
    }
  }
}
}

// Contacts must go first: the group step finds members through the records that the contact step
// loads and completes, so both share one list. If the contacts fail or are cancelled, the groups
// are skipped and the next kind is not requested.
void TiPhoneSync::OnContactsReceived()
{
  const bool done = RunInTransaction([&] {
    // The groups' members are the contacts these records pair.
    TSyncInfoList records(FDB, stiPhone);
    return SyncContacts(records) && SyncContactGroups(records);
  });
  if (done)
    RequestNextKind(2);
}

// Merges in memory, stores the desktop side, lets the user settle conflicts, then sends the phone
// side and finally records the new pairs. False means the merge failed or the user cancelled; the
// pairing records are then not stored here.
bool TiPhoneSync::SyncContacts(TSyncInfoList& Records)
{
  TiPhoneServerExt& server = *FiPhoneServer;
  Log(QStringLiteral("ContactsSync"));
  TContactList contacts(FDB);
  contacts.LoadAccount(1);
  Records.Load(FidDevice, ContactsKind);
  Log(QStringLiteral("ContactsCount=%1 records=%2 phone=%3")
        .arg(contacts.Count())
        .arg(Records.Count())
        .arg(server.ContactsCount()));
  std::vector<iPhoneMerge::TItemInfo<TiPSContact>> infos;
  // The hash is 0 because contacts are not compared by content hash; the pairs added further down
  // carry 0 as well.
  for (int i = 0; i < server.ContactsCount(); ++i)
    infos.push_back({Remote(*server.GetContact(i)), 0, server.GetContact(i)});
  // Maps contacts newly sent to the phone to their desktop ids until the pairs can be recorded.
  // The keys are addresses, so the phone items must stay alive up to CompletePairs.
  std::map<TiPSContact*, int64_t> pending;

  iPhoneMerge::TKind<TContact, TiPSContact> kind;
  kind.LocalCount = [&] { return contacts.Count(); };
  kind.LocalAt = [&](int i) { return contacts.Items(i); };
  kind.FindLocal = [&](int64_t id) { return static_cast<TContact*>(contacts.FindItem(id)); };
  kind.DeleteLocal = [&](TContact* c) { contacts.MoveToTrash(c, true); };
  // Names and organization decide whether two contacts count as the same; differing numbers or
  // addresses do not matter. The ids 1, 2 and 21 are those of TextFields.
  kind.IsEqual = [](const TiPSContact& phone, TContact& contact) {
    return contact.GetFieldByID(1) == phone.FirstName && contact.GetFieldByID(2) == phone.LastName &&
           contact.GetFieldByID(21) == phone.Organization;
  };
  kind.AddLocal = [&] { return contacts.AddNew(); };
  kind.ToLocal = [&](TiPSContact& phone, TContact& contact) { ContactToLocal(phone, contact, contacts); };
  kind.ToPhone = [&](TContact& contact, TiPSContact& phone) { ContactToPhone(contact, phone, contacts); };
  kind.NewWire = [&] { return server.NewContact(); };
  kind.Sent = [&](TiPSContact& phone, TContact& contact) { pending[&phone] = contact.FidItem; };
  // Converts the phone's version with the same function as the merge, so the user is shown it in
  // desktop form. The pointer kept in Contact is cast back when the choices are applied, so it
  // must remain a TiPSContact.
  kind.Conflict = [&](TiPSContact& phone, TSyncItems& conflict) {
    TContact temporary(&contacts);
    ContactToLocal(phone, temporary, contacts);
    conflict.Title2 = temporary.GetShortText();
    conflict.Text2 = temporary.GetForNoteText();
    conflict.Contact = &phone;
  };
  std::vector<TSyncItems> notSynced;
  if (!iPhoneMerge::Merge(MergeContext(), kind, Records, infos, &notSynced))
    return false;
  Log(QStringLiteral("ContactsStore"));
  contacts.Store(true);
  // The question appears only when the merge left conflicts. If it returns false, no choices are
  // applied and the sync goes on with the rest.
  if (!notSynced.empty() &&
      TSynchrThread::SynchrItems(notSynced, FormatText(GetLangStr(ConflictCaptionsText), {FThreadParam.FName}),
                                 GetLangStr(ConflictsText)))
  {
    iPhoneMerge::ApplyChoices<TContact, TiPSContact>(
      kind, Records, notSynced, [](TSyncItems& c) { return static_cast<TiPSContact*>(c.Contact); },
      [](const TiPSContact& c) { return Remote(c); });
    // Applying the choices works through the same callbacks and can change desktop contacts after
    // the first store, so they are stored again.
    contacts.Store(true);
  }
  TPhoneSyncStatus::NextStep();
  // The last chance to stop before the phone is written to. The second check, after the batch,
  // stops before the new pairs are recorded.
  if (Cancelled())
    return false;
  server.BatchStoreContacts(true);
  if (Cancelled())
    return false;
  // Has to follow the batch store: the new contacts' remote ids are read from the server's list
  // here and joined with the desktop ids kept in pending.
  iPhoneMerge::CompletePairs(
    pending, [&] { return server.ContactsCount(); }, [&](int i) { return server.GetContact(i); },
    [&](auto& phone, int64_t localID) { Records.Add(Remote(phone), localID, 0, QString()); },
    [this](const QString& line) { Log(line); });
  // Stored after CompletePairs so that the new pairs are included. The list stays in memory for
  // the group step.
  Records.Store(false, true);
  Log(QStringLiteral("ContactsSync OK"));
  TPhoneSyncStatus::NextStep();
  return true;
}

// Follows the same course as the contacts but asks no questions. ContactRecords must already hold
// the contact pairs, including those just created, or their memberships would be skipped.
bool TiPhoneSync::SyncContactGroups(TSyncInfoList& ContactRecords)
{
  TiPhoneServerExt& server = *FiPhoneServer;
  Log(QStringLiteral("ContGroupSync"));
  TContactList groups(FDB, 0, false, true);
  groups.LoadAccount(1);
  TSyncInfoList groupRecords(FDB, stiPhone);
  groupRecords.Load(FidDevice, ContactGroupsKind);
  std::vector<iPhoneMerge::TItemInfo<TiPSContGroup>> groupInfos;
  for (int i = 0; i < server.ContGroupsCount(); ++i)
  {
    TiPSContGroup* group = server.GetContGroup(i);
    groupInfos.push_back({Remote(*group), NameHash(group->Name()), group});
  }
  std::map<TiPSContGroup*, int64_t> pendingGroups;
  iPhoneMerge::TKind<TContactGroup, TiPSContGroup> groupKind;
  // Groups are tested for change by the hash of their name, so the hash stored with a pair must
  // come from NameHash too.
  groupKind.Test = iPhoneMerge::TChangeTest::ContentHash;
  groupKind.LocalCount = [&] { return groups.Count(); };
  // The casts are unchecked and rely on this list having been built to hold groups.
  groupKind.LocalAt = [&](int i) { return static_cast<TContactGroup*>(groups.Items(i)); };
  groupKind.FindLocal = [&](int64_t id) { return static_cast<TContactGroup*>(groups.FindItem(id)); };
  groupKind.DeleteLocal = [&](TContactGroup* g) { groups.MoveToTrash(g, true); };
  groupKind.IsEqual = [](const TiPSContGroup& phone, TContactGroup& group) {
    return group.GetFieldByID(GroupNameField) == phone.Name();
  };
  groupKind.AddLocal = [&] { return static_cast<TContactGroup*>(groups.AddNew()); };
  groupKind.ToLocal = [&](TiPSContGroup& phone, TContactGroup& group) {
    GroupMembersToLocal(server, ContactRecords, phone, group);
  };
  groupKind.ToPhone = [&](TContactGroup& group, TiPSContGroup& phone) {
    GroupMembersToPhone(server, ContactRecords, group, phone);
  };
  groupKind.NewWire = [&] { return server.NewContGroup(); };
  groupKind.Sent = [&](TiPSContGroup& phone, TContactGroup& group) {
    // GroupMembersToPhone stores the group only when its name differs, so a newly sent one is
    // stored here regardless.
    phone.Store(true);
    pendingGroups[&phone] = group.FidItem;
  };
  groupKind.Hash = [](const TiPSContGroup& phone) { return NameHash(phone.Name()); };
  // No list for conflicts is passed, and accordingly the kind has no Conflict callback.
  if (!iPhoneMerge::Merge(MergeContext(), groupKind, groupRecords, groupInfos, nullptr))
    return false;
  Log(QStringLiteral("ContGroupStore"));
  groups.Store(true);
  // Needed again although the contacts were sent earlier, because membership changes have stored
  // phone contacts since then.
  server.BatchStoreContacts(true);
  if (Cancelled())
    return false;
  // New groups get their pairs after the batch, as contacts do, but with the name's hash so that
  // the next sync has a value to compare against.
  iPhoneMerge::CompletePairs(
    pendingGroups, [&] { return server.ContGroupsCount(); }, [&](int i) { return server.GetContGroup(i); },
    [&](auto& phone, int64_t localID) { groupRecords.Add(Remote(phone), localID, NameHash(phone.Name()), QString()); },
    [this](const QString& line) { Log(line); });
  groupRecords.Store(false, true);
  Log(QStringLiteral("ContGroupSync OK"));
  return true;
}
