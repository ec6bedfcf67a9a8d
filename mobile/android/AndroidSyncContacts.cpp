/*
 * Merges contacts, their user-defined field types and their groups with the phone. StartContacts
 * sends the first request, and OnZELKContactsReceived does the work on the answers: field types,
 * contacts in two phases, then groups. The order matters, since a contact's values find their
 * fields through FContFieldSyncInfo and a group's members find their contacts through
 * FContactSyncInfo. Between the phases the run may wait for whole contacts, so lists, records and
 * the merge object live in members of TAndroidSync. Cancelling or an exception leads to Rollback.
 */
#include "AndroidSync.h"
#include "AndroidSyncLog.h"
#include "AndroidSyncRecords.h"
#include "AnSOnePhaseMerge.h"

#include <algorithm>
#include <functional>
#include <set>

#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateUtils.h"
#include "mobile/protocol/PhoneSyncStatus.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/Contact.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactField.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
#include "sync/threads/SynchrThread.h"

// The program's own contacts on an Android phone: the user's contact field types whole in one
// pass, then the contacts in two phases. A field type is recorded under its phone id with its
// section in the key's upper 32 bits; built-in fields are named by their position in their
// section and never recorded.
namespace
{
using AndroidSyncRecords::LocalOf;
using AndroidSyncRecords::PhoneOf;
constexpr int ContactsStatusText = /*lang*/ 1030;
constexpr int ContactsSteps = 8;
constexpr int AddressBookSteps = 4;
// The sync version from which notes travel as HTML: with 9 the plain notes field is used, with 10
// the HTML one.
constexpr int32_t HTMLNotesVersion = 10;

using AndroidSyncLog::Pair;

constexpr uint8_t PhoneSection = 1, InternetSection = 2, AddressSection = 3, OtherSection = 4;
// The built-in fields in the order of their positions in each section.
const std::vector<int32_t> PhoneFields{3, 24, 4, 57, 23, 38, 32, 41, 59, 56, 39, 42, 50, 58, 40};
// The phone's number for a built-in field is its place here, counted from 1: field 5 is type 1 and
// field 14 is type 2. Inserting or moving an entry would send the values behind it into other
// fields.
const std::vector<int32_t> InternetFields{5,  14, 25, 26, 18, 49, 51, 52, 53, 36,
                                          12, 33, 35, 11, 55, 13, 34, 61, 62, 63};
// Just the heads of the address blocks. The parts follow their head in consecutive ids, so block
// 27 covers 27 to 31.
const std::vector<int32_t> AddressFields{6, 27, 44};
const std::vector<int32_t> OtherFields{15, 60, 22, 37, 43, 54, 17};
// Fields that travel as named elements of the contact.
const int32_t FirstName = 1, LastName = 2, MiddleName = 16, NickName = 19, Company = 21, Notes = 99, FirstEMail = 5;
// A group's name.
const int32_t GroupName = 80;

const std::vector<int32_t>& SectionFields(uint8_t Section)
{
  // A section number outside 1 to 4 gets an empty list, so no type in it counts as built-in. The
  // list is static because a reference to it is returned.
  static const std::vector<int32_t> none;
  switch (Section)
  {
  case PhoneSection: return PhoneFields;
  case InternetSection: return InternetFields;
  case AddressSection: return AddressFields;
  case OtherSection: return OtherFields;
  default: return none;
  }
}

int64_t Key(int64_t PhoneID, uint8_t Section)
{
  // Both ids share one number: type 7 of section 2 becomes 2 * 4294967296 + 7 = 8589934599. The
  // mask keeps larger or negative ids from spilling into the section's bits.
  return (PhoneID & 0xFFFFFFFF) | (static_cast<int64_t>(Section) << 32);
}

bool IsFixed(int32_t idField)
{
  // These fields have setters of their own on the phone's contact, so the loops over field types
  // must pass them by.
  return idField == FirstName || idField == LastName || idField == MiddleName || idField == NickName ||
         idField == Company || idField == Notes;
}

// The five parts of an address block travel together as one address of the contact.
bool IsAddressField(const TContactField& Field)
{
  // A part may have a type other than ftAddress; having a parent is what marks it as belonging to
  // a block.
  return Field.GetType() == ftAddress || Field.GetidParent() != 0;
}

bool IsBlockHead(const TContactField& Field)
{
  // The head is its own parent. It stands for the whole block in records, in titles and when an
  // address is copied.
  return Field.GetType() == ftAddress && Field.GetidParent() == Field.GetidField();
}

// A block's parts in their order: street, city, state, ZIP, country.
constexpr int32_t BlockSize = 5;

// Texts and dates have no section of their own and fall to OtherSection, which is why a date needs
// its separate flag on the phone.
uint8_t SectionOf(const TContactField& Field)
{
  switch (Field.GetType())
  {
  case ftPhone: return PhoneSection;
  case ftInternet: return InternetSection;
  case ftAddress: return AddressSection;
  default: return OtherSection;
  }
}

// A phone date: "yyyy-mm-dd", or "--mm-dd" for a date without a year, which the vault keeps in
// the year 1900.
QString DateToLocal(const QString& Phone)
{
  QString text = Phone.trimmed();
  // For "--05-17" the replacement gives "-05-17", and the year in front makes it "1900-05-17",
  // which the parser can read.
  if (text.startsWith(u'-'))
    text = QStringLiteral("1900") + text.replace(QStringLiteral("--"), QStringLiteral("-"));
  const TDateTime date = InternetTimeStrToDateTime(text);
  // A text that does not parse gives the value 0 and so an empty field.
  return date.Value() == 0 ? QString() : FormatContactDate(date);
}

QString DateToPhone(const QString& Local)
{
  const TDateTime date = StrToContactDate(Local);
  if (date.Value() == 0)
    return QString();
  QString text = DateTimeToXMLDate(date);
  // The way back: "1900-05-17" loses its first four characters and gets a dash, "--05-17". All
  // dates in 1900 therefore go out without a year.
  if (text.startsWith(QStringLiteral("1900")))
    text = QStringLiteral("-") + text.mid(4);
  return text;
}

// The user's field types of the phone: the built-in ones are named by their positions. A user
// address block is its first type (its own parent); the types of its parts are the block's
// own business.
std::vector<TAnSZELKContFieldType*> UserFieldTypes(TAndroidServerExt& Server)
{
  std::vector<TAnSZELKContFieldType*> phones;
  for (int i = 0; i < Server.ZELKContFieldTypesCount(); ++i)
  {
    TAnSZELKContFieldType* phone = Server.GetZELKContFieldType(i);
    // The section decides how many ids are built in: in the address section 1 to 3 are, and 4 is
    // already a user's type.
    const bool builtIn =
      phone->ID() >= 1 && phone->ID() <= static_cast<int64_t>(SectionFields(phone->Section()).size());
    const bool block = phone->Section() == AddressSection && phone->ParentID() == phone->ID();
    // Outside the address section a type that has a parent is left out as well.
    if (!builtIn && (block || (phone->Section() != AddressSection && phone->ParentID() <= 0)))
      phones.push_back(phone);
  }
  return phones;
}

// The last of the phone's field types with a key; -1 when none has it.
int PhoneTypeIndex(const std::vector<TAnSZELKContFieldType*>& Phones, int64_t RecordKey)
{
  for (int i = static_cast<int>(Phones.size()) - 1; i >= 0; --i)
    if (Key(Phones[i]->ID(), Phones[i]->Section()) == RecordKey)
      return i;
  return -1;
}

// A block is named by its address name.
QString FieldTypeTitle(const TContactField& Field)
{
  return IsBlockHead(Field) ? Field.GetAddressName() : Field.GetName();
}

void FieldToPhoneType(TContactField& Field, TAnSZELKContFieldType& Phone)
{
  // An equal title means nothing is sent; the date flag travels along with a changed title.
  if (Phone.Title() == FieldTypeTitle(Field))
    return;
  Phone.SetTitle(FieldTypeTitle(Field));
  Phone.SetIsDate(Field.GetType() == ftDate);
  Phone.Store(true);
}

void PhoneTypeToField(const TAnSZELKContFieldType& Phone, TContactField& Field, bool MayEdit)
{
  // The caller marks the field as handled in this case too, so a rename that may not be made here
  // is not tried again on the next run.
  if (!MayEdit)
    return;
  if (IsBlockHead(Field))
  {
    Field.SetAddressName(Phone.Title());
    return;
  }
  Field.SetName(Phone.Title());
  // The flag just switches between date and text. A phone or internet field without the flag keeps
  // its type.
  if (Phone.IsDate())
    Field.SetType(ftDate);
  else if (Field.GetType() == ftDate)
    Field.SetType(ftText);
}
}

void TAndroidSync::StartContacts()
{
  EndPhases(itContact);
  // Only the request is made here. The phone's own address book takes the shorter way with 4
  // status steps instead of 8.
  if (!FAndroidServer->NewContactsType())
  {
    // The phone's own address book: whole in one pass.
    TPhoneSyncStatus::StartKind(GetLangStr(ContactsStatusText), AddressBookSteps);
    FAndroidServer->GetContacts();
    return;
  }
  TPhoneSyncStatus::StartKind(GetLangStr(ContactsStatusText), ContactsSteps);
  FAndroidServer->GetZELKContactsInfo();
}

// Translates a phone type to the local field: section 1 with type 2 gives field 24 from the
// built-in list, anything beyond the list is looked up in the records. Returns 0 when the type is
// unknown, so FContFieldSyncInfo must be loaded before contacts are copied.
int32_t TAndroidSync::LocalContactField(uint8_t Section, int64_t FieldType) const
{
  const std::vector<int32_t>& builtIn = SectionFields(Section);
  if (FieldType >= 1 && FieldType <= static_cast<int64_t>(builtIn.size()))
    return builtIn[static_cast<size_t>(FieldType - 1)];
  const int index = FContFieldSyncInfo->IndexOfSyncInfo(false, Key(FieldType, Section));
  return index < 0 ? 0 : static_cast<int32_t>(FContFieldSyncInfo->Get(index)->FidLocalRecord);
}

// The reverse of LocalContactField: field 24 gives type 2 and sets Section to 1. For a user's
// field both come out of the record's key, so 8589934599 gives section 2 and type 7. When 0 is
// returned Section is left as the caller set it.
int64_t TAndroidSync::PhoneContactField(int32_t idField, uint8_t& Section) const
{
  for (const uint8_t section : {PhoneSection, InternetSection, AddressSection, OtherSection})
  {
    const std::vector<int32_t>& builtIn = SectionFields(section);
    const auto found = std::find(builtIn.begin(), builtIn.end(), idField);
    if (found != builtIn.end())
    {
      Section = section;
      return found - builtIn.begin() + 1;
    }
  }
  const int index = FContFieldSyncInfo->IndexOfSyncInfo(true, idField);
  if (index < 0)
    return 0;
  const int64_t key = FContFieldSyncInfo->Get(index)->FidRecord;
  Section = static_cast<uint8_t>(key >> 32);
  return key & 0xFFFFFFFF;
}

bool TAndroidSync::AutoSyncContField()
{
  TAndroidServerExt& server = *FAndroidServer;
  TContactFieldList& fields = FContacts->GetFields();
  TSyncInfoList& records = *FContFieldSyncInfo;
  // When editing is not allowed, no local field is added, renamed or deleted, but the phone can
  // still receive the local ones.
  const bool mayEdit = TBaseField::EditingAllowed();
  Log(QStringLiteral("Sync ContFields"));
  records.Load(server.ClientID(), ContactFieldsKind);
  std::vector<TAnSZELKContFieldType*> phones = UserFieldTypes(server);
  Log(QStringLiteral("FieldsCount=%1").arg(fields.Count()));
  Log(QStringLiteral("SyncInfoCount=%1").arg(records.Count()));
  Log(QStringLiteral("ContFieldsCount=%1").arg(phones.size()));
  // Filled by the first pass with fields that have no record, reduced by the second as phone types
  // of the same name are found, and sent or deleted by the third. The passes cannot change places.
  std::vector<TContactField*> news;
  if (!ContFieldRecordsPass(phones, news, mayEdit))
    return false;
  Log(QStringLiteral("NewItems.Count %1").arg(news.size()));
  if (!ContFieldTypesPass(phones, news, mayEdit))
    return false;
  Log(QStringLiteral("NewItems.Count %1").arg(news.size()));
  if (!SendNewContFields(news, mayEdit))
    return false;
  Log(QStringLiteral("FieldStore"));
  fields.Store(true);
  Log(QStringLiteral("Sync ContFields OK"));
  return true;
}

bool TAndroidSync::ContFieldRecordsPass(std::vector<TAnSZELKContFieldType*>& Phones, std::vector<TContactField*>& News,
                                        bool MayEdit)
{
  TAndroidServerExt& server = *FAndroidServer;
  TContactFieldList& fields = FContacts->GetFields();
  TSyncInfoList& records = *FContFieldSyncInfo;
  std::vector<int64_t> dropped;
  // Backwards, since both Delete and DropFromList take the entry out of the list.
  for (int i = records.Count() - 1; i >= 0; --i)
  {
    const TSyncInfo& record = *records.Get(i);
    const int index = PhoneTypeIndex(Phones, record.FidRecord);
    TContactField* field = fields.FindField(static_cast<int32_t>(record.FidLocalRecord));
    if (index < 0 && !field)
      records.Delete(i, true);
    else if (index < 0)
    {
      // The phone no longer has the type. Deleting just the record makes the field count as new
      // below, so SendNewContFields creates it on the phone again.
      if (FDirection == sdFromZELK)
        records.Delete(i, true);
      else if (FDeleteItems && MayEdit)
      {
        server.LogOut(QStringLiteral("Fields.Delete ") + QString::number(field->GetidField()));
        fields.DeleteField(field->GetidField(), true, true);
        records.Delete(i, true);
      }
      else
      {
        // The field stays but must not return to the phone, so it is kept out of News by this
        // list.
        dropped.push_back(record.FidLocalRecord);
        records.DropFromList(i);
      }
    }
    else if (!field)
    {
      // The local field is gone. Without its record the phone's type looks new to
      // ContFieldTypesPass, which can then create the field again.
      if (FDirection == sdToZELK)
        records.Delete(i, true);
      else
      {
        if (FDeleteItems)
        {
          server.LogOut(QStringLiteral("ContField.Delete ") + QString::number(Phones[index]->ID()));
          Phones[index]->Delete(true);
          records.Delete(i, true);
        }
        else
          records.DropFromList(i);
        // Whether deleted or left in place, the type must leave Phones, or the next pass would
        // find it without a record and add it locally.
        Phones.erase(Phones.begin() + index);
      }
    }
    if (Cancelled())
      return false;
  }
  for (int i = 0; i < fields.Count(); ++i)
  {
    TContactField* field = fields.Items(i);
    // Built-in fields are known by position and need no record. Of an address block just the head
    // takes part, as one type stands for all five parts.
    if (field->GetidField() >= FirstUserField && (!IsAddressField(*field) || IsBlockHead(*field)) &&
        records.IndexOfSyncInfo(true, field->GetidField()) < 0 &&
        std::find(dropped.begin(), dropped.end(), field->GetidField()) == dropped.end())
      News.push_back(field);
  }
  return true;
}

namespace
{
// A record is stored by the time of the field version the run handled, so that a change made in
// the millisecond of the store is later than the record.
void ContFieldHandled(TSyncInfoList& Records, int Index, const TContactField& Field)
{
  Records.Get(Index)->SetHandledVersion(Field.FLastChanged, false);
}
}

bool TAndroidSync::ContFieldTypesPass(const std::vector<TAnSZELKContFieldType*>& Phones,
                                      std::vector<TContactField*>& News, bool MayEdit)
{
  TAndroidServerExt& server = *FAndroidServer;
  TContactFieldList& fields = FContacts->GetFields();
  TSyncInfoList& records = *FContFieldSyncInfo;
  for (TAnSZELKContFieldType* phone : Phones)
  {
    const int64_t key = Key(phone->ID(), phone->Section());
    const int index = records.IndexOfSyncInfo(false, key);
    if (index < 0)
    {
      // Title and section must both agree: a phone field and an internet field of the same name
      // stay two types. The search runs from the end, so the last of several equal names is
      // paired.
      auto equal = std::find_if(News.rbegin(), News.rend(), [phone](TContactField* field) {
        return SectionOf(*field) == phone->Section() && FieldTypeTitle(*field) == phone->Title();
      });
      if (equal == News.rend() && FDirection != sdFromZELK && MayEdit)
      {
        // The date flag goes before the section: an entry of section 4 with the flag becomes
        // ftDate, without it ftText.
        const TFieldType type = phone->IsDate()                       ? ftDate
                                : phone->Section() == PhoneSection    ? ftPhone
                                : phone->Section() == InternetSection ? ftInternet
                                                                      : ftText;
        const int position = phone->Section() == AddressSection ? fields.AddAddress(phone->Title(), 0)
                                                                : fields.AddField(phone->Title(), type);
        // No field was added, so no record is made either, and the type is met as new again on the
        // next run.
        if (position < 0)
          continue;
        TContactField& field = *fields.Items(position);
        server.LogOut(QStringLiteral("Add2 ") + Pair(phone->ID(), field.GetidField()));
        // Records the field at the returned position. For an address this has to be the block's
        // head, since CopyContactToLocal skips a block whose recorded field is not one.
        ContFieldHandled(records, records.Add(key, field.GetidField(), QString()), field);
      }
      else if (equal == News.rend() && FDirection == sdFromZELK && FDeleteItems)
      {
        server.LogOut(QStringLiteral("ContField.Delete ") + QString::number(phone->ID()));
        phone->Delete(true);
      }
      else if (equal != News.rend())
      {
        TContactField& field = **equal;
        if (FDirection == sdFromZELK || (FDirection == sd2Way && field.FLastChanged > phone->UpdatedTime()))
        {
          server.LogOut(QStringLiteral("Add11 ") + Pair(phone->ID(), field.GetidField()));
          FieldToPhoneType(field, *phone);
        }
        else
        {
          server.LogOut(QStringLiteral("Add12 ") + Pair(phone->ID(), field.GetidField()));
          PhoneTypeToField(*phone, field, MayEdit);
        }
        ContFieldHandled(records, records.Add(key, field.GetidField(), QString()), field);
        News.erase(std::next(equal).base());
      }
    }
    else
    {
      TSyncInfo& record = *records.Get(index);
      if (TContactField* field = fields.FindField(static_cast<int32_t>(record.FidLocalRecord)))
      {
        // The phone's time has to pass the record's by more than the tolerance; a difference of
        // exactly that size is no change. The local time needs no such margin because the record
        // holds the field's own change time.
        const bool phoneChanged = phone->UpdatedTime() - record.FLastChanged > TContactMerge::PhoneChangeTolerance;
        const bool localChanged = field->FLastChanged > record.FLastChanged;
        if (phoneChanged || localChanged)
        {
          // If both sides changed in a two-way run, the local field wins. With sdToZELK the
          // phone's type is taken even when the change was local.
          if (FDirection == sdFromZELK || (localChanged && FDirection != sdToZELK))
          {
            server.LogOut(QStringLiteral("Copy1 ") + Pair(field->GetidField(), phone->ID()));
            FieldToPhoneType(*field, *phone);
          }
          else
          {
            server.LogOut(QStringLiteral("Copy2 ") + Pair(phone->ID(), field->GetidField()));
            PhoneTypeToField(*phone, *field, MayEdit);
          }
          record.FChanged = true;
          // Called after the copy, so that the time recorded includes the change the copy itself
          // made.
          ContFieldHandled(records, index, *field);
        }
      }
    }
    if (Cancelled())
      return false;
  }
  return true;
}

bool TAndroidSync::SendNewContFields(const std::vector<TContactField*>& News, bool MayEdit)
{
  TAndroidServerExt& server = *FAndroidServer;
  TContactFieldList& fields = FContacts->GetFields();
  TSyncInfoList& records = *FContFieldSyncInfo;
  for (TContactField* field : News)
  {
    if (FDirection != sdToZELK)
    {
      TAnSZELKContFieldType* phone = server.NewZELKContFieldType();
      // A 32-bit id: the key holds the section above it.
      phone->SetID(phone->ID() & 0x7FFFFFFF);
      // Id and section must be final before the type is recorded, because the key is built from
      // both, and the id before the parent, because a block names itself as its parent.
      phone->SetSection(SectionOf(*field));
      if (IsBlockHead(*field))
        phone->SetParentID(phone->ID());
      server.LogOut(QStringLiteral("Add3 ") + QString::number(field->GetidField()));
      FieldToPhoneType(*field, *phone);
      ContFieldHandled(records, records.Add(Key(phone->ID(), phone->Section()), field->GetidField(), QString()), *field);
    }
    else if (FDeleteItems && MayEdit)
    {
      server.LogOut(QStringLiteral("Fields.Delete ") + QString::number(field->GetidField()));
      fields.DeleteField(field->GetidField(), true, true);
    }
    // Stops between two fields; the caller then skips fields.Store and the run is rolled back.
    if (Cancelled())
      return false;
  }
  return true;
}

void TAndroidSync::CopyContactToLocal(const TAnSZELKContact& Phone, TContact& Contact)
{
  // Nothing of a read-only contact is touched, its tags and attachments included.
  if (Contact.GetReadOnly())
    return;
  Contact.SetFieldByID(FirstName, Phone.FirstName());
  Contact.SetFieldByID(LastName, Phone.LastName());
  Contact.SetFieldByID(MiddleName, Phone.MiddleName());
  Contact.SetFieldByID(NickName, Phone.NickName());
  Contact.SetFieldByID(Company, Phone.Company());
  if (FAndroidServer->SyncVersion() < HTMLNotesVersion)
    Contact.SetFieldByID(Notes, Phone.Notes());
  else
    Contact.SetNotesHTML(Phone.Notes());
  TContactFieldList& fields = FContacts->GetFields();
  // The local fields that got a value from the phone; the last loop empties those not in it.
  std::set<int32_t> set;
  const auto take = [&](uint8_t section, const TAnSZELKField& entry) {
    // An entry whose type has no local field is skipped, so its value stays on the phone alone. If
    // two entries have the same type, the later one overwrites the earlier.
    const int32_t idField = LocalContactField(section, entry.FieldType);
    const TContactField* field = idField ? fields.FindField(idField) : nullptr;
    if (!field)
      return;
    Contact.SetFieldByID(idField, field->GetType() == ftDate ? DateToLocal(entry.Value) : entry.Value);
    set.insert(idField);
  };
  for (int i = 0; i < Phone.PhonesCount(); ++i)
    take(PhoneSection, Phone.GetPhone(i));
  for (int i = 0; i < Phone.InternetFieldsCount(); ++i)
    take(InternetSection, Phone.GetInternetField(i));
  for (int i = 0; i < Phone.AdditionalFieldsCount(); ++i)
    take(OtherSection, Phone.GetAdditionalField(i));
  for (int i = 0; i < Phone.AddressesCount(); ++i)
  {
    const TAnSZELKAddressField& address = Phone.GetAddress(i);
    const int32_t block = LocalContactField(AddressSection, address.FieldType);
    const TContactField* head = block ? fields.FindField(block) : nullptr;
    // The parts are reached by adding to the block's id, which is right for a head and would hit
    // foreign fields for anything else.
    if (!head || !IsBlockHead(*head))
      continue;
    const QString parts[BlockSize] = {address.Street, address.City, address.State, address.ZIP, address.Country};
    for (int32_t part = 0; part < BlockSize; ++part)
    {
      // With block 27 the street goes to 27, the city to 28, the state to 29, the ZIP to 30 and
      // the country to 31.
      Contact.SetFieldByID(block + part, parts[part]);
      set.insert(block + part);
    }
  }
  // The phone's version is the whole contact: what it lacks is emptied.
  for (int i = 0; i < fields.EnabledCount(); ++i)
  {
    const TContactField& field = *fields.Items(i);
    // Fields set by name above are not in the set and must be passed by here, or their new values
    // would be wiped. Parts of an address the phone no longer has are emptied like other fields.
    if (!IsFixed(field.GetidField()) && !set.count(field.GetidField()))
      Contact.SetFieldByID(field.GetidField(), QString());
  }
  Contact.SetTags(Phone.Tags());
  CopyAttachmentsToLocal(Phone, Contact.FidItem);
}

void TAndroidSync::AddressToPhone(TContact& Contact, int32_t Block, TAnSZELKContact& Phone)
{
  uint8_t section = AddressSection;
  const int64_t type = PhoneContactField(Block, section);
  // The type must come from the address section, as its number means another field in any other.
  if (type == 0 || section != AddressSection)
    return;
  int found = -1;
  for (int j = 0; j < Phone.AddressesCount() && found < 0; ++j)
    if (Phone.GetAddress(j).FieldType == type)
      found = j;
  QString parts[BlockSize];
  bool empty = true;
  for (int32_t part = 0; part < BlockSize; ++part)
  {
    parts[part] = Contact.GetFieldByID(Block + part);
    empty = empty && parts[part].isEmpty();
  }
  // An address is removed once all five parts are empty. With a single part left it stays, and the
  // empty parts are sent as they are.
  if (empty)
  {
    if (found >= 0)
      Phone.DeleteAddress(found);
    return;
  }
  TAnSZELKAddressField& address = found >= 0 ? Phone.GetAddress(found) : Phone.NewAddress();
  address.FieldType = type;
  address.Street = parts[0];
  address.City = parts[1];
  address.State = parts[2];
  address.ZIP = parts[3];
  address.Country = parts[4];
}

// Writes into the phone's contact as it stands: entries whose type belongs to no local field are
// not touched, unlike in CopyContactToLocal, which empties what the other side lacks.
void TAndroidSync::CopyContactToPhone(TContact& Contact, TAnSZELKContact& Phone)
{
  Phone.SetFirstName(Contact.GetFieldByID(FirstName));
  Phone.SetLastName(Contact.GetFieldByID(LastName));
  Phone.SetMiddleName(Contact.GetFieldByID(MiddleName));
  Phone.SetNickName(Contact.GetFieldByID(NickName));
  Phone.SetCompany(Contact.GetFieldByID(Company));
  Phone.SetNotes(FAndroidServer->SyncVersion() < HTMLNotesVersion ? Contact.GetFieldByID(Notes)
                                                                  : Contact.GetNotesHTML());
  TContactFieldList& fields = FContacts->GetFields();
  for (int i = 0; i < fields.EnabledCount(); ++i)
  {
    const TContactField& field = *fields.Items(i);
    if (IsBlockHead(field))
    {
      // The head sends the whole address, which is why the parts are skipped just below.
      AddressToPhone(Contact, field.GetidField(), Phone);
      continue;
    }
    if (IsFixed(field.GetidField()) || IsAddressField(field))
      continue;
    uint8_t section = OtherSection;
    const int64_t type = PhoneContactField(field.GetidField(), section);
    // A field that has no type on the phone cannot be named there and is left out.
    if (type == 0)
      continue;
    QString value = Contact.GetFieldByID(field.GetidField());
    if (field.GetType() == ftDate)
      value = DateToPhone(value);
    // Phones, internet fields and additional fields are three lists with the same operations.
    // These functions pick the list once, so that finding, changing, adding and removing are
    // written a single time.
    int count = 0;
    std::function<TAnSZELKField&(int)> get;
    std::function<TAnSZELKField&()> add;
    std::function<void(int)> remove;
    if (section == PhoneSection)
    {
      count = Phone.PhonesCount();
      get = [&Phone](int j) -> TAnSZELKField& { return Phone.GetPhone(j); };
      add = [&Phone]() -> TAnSZELKField& { return Phone.NewPhone(); };
      remove = [&Phone](int j) { Phone.DeletePhone(j); };
    }
    else if (section == InternetSection)
    {
      count = Phone.InternetFieldsCount();
      get = [&Phone](int j) -> TAnSZELKField& { return Phone.GetInternetField(j); };
      add = [&Phone]() -> TAnSZELKField& { return Phone.NewInternetField(); };
      remove = [&Phone](int j) { Phone.DeleteInternetField(j); };
    }
    else
    {
      count = Phone.AdditionalFieldsCount();
      get = [&Phone](int j) -> TAnSZELKField& { return Phone.GetAdditionalField(j); };
      add = [&Phone]() -> TAnSZELKField& { return Phone.NewAdditionalField(); };
      remove = [&Phone](int j) { Phone.DeleteAdditionalField(j); };
    }
    int found = -1;
    for (int j = 0; j < count && found < 0; ++j)
      if (get(j).FieldType == type)
        found = j;
    // An empty value is not sent as an entry: an existing one is removed, and where there is none
    // nothing is added.
    if (value.isEmpty())
    {
      if (found >= 0)
        remove(found);
    }
    else if (found >= 0)
      get(found).Value = value;
    else
    {
      TAnSZELKField& entry = add();
      entry.FieldType = type;
      entry.Value = value;
    }
  }
  Phone.SetTags(Contact.GetTags());
  // Must come before the store, since it changes the contact's list of attachment ids.
  CopyAttachmentsToPhone(Contact.FidItem, Phone);
  Phone.Store(true);
}

void TAndroidSync::CopyContGroupToLocal(const TAnSZELKContGroup& Phone, TContactGroup& Group)
{
  if (Group.GetReadOnly())
    return;
  Group.SetFieldByID(GroupName, Phone.Title());
  if (FAndroidServer->SyncVersion() < HTMLNotesVersion)
    Group.SetFieldByID(Notes, Phone.Notes());
  else
    Group.SetNotesHTML(Phone.Notes());
  // A parent that is not paired gives 0, so the group then stands at the top level.
  Group.SetidParent(Phone.ParentID() != 0 ? LocalOf(*FContGroupSyncInfo, Phone.ParentID()) : 0);
  // Members that are paired contacts; the others are left out. Changed in memory: the list's
  // store writes them inside the run's transaction.
  QStringList members;
  for (const QString& id : Phone.ContactIDs())
    if (const int64_t contact = LocalOf(*FContactSyncInfo, id.toLongLong()))
      members << QString::number(contact);
  // A copy on purpose: DeleteContact changes the group's own list while this one is being walked.
  const QStringList current = Group.GetLoadedContacts();
  for (const QString& id : current)
    if (!members.contains(id))
      Group.DeleteContact(id);
  for (const QString& id : members)
    if (!current.contains(id))
      Group.AddContact(id);
}

void TAndroidSync::CopyContGroupToPhone(TContactGroup& Group, TAnSZELKContGroup& Phone)
{
  // The parent's phone id comes from the records, so a parent without one is sent as 0.
  const int64_t parent = Group.GetidParent() != 0 ? PhoneOf(*FContGroupSyncInfo, Group.GetidParent()) : 0;
  const QString notes =
    FAndroidServer->SyncVersion() < HTMLNotesVersion ? Group.GetFieldByID(Notes) : Group.GetNotesHTML();
  bool changed = false;
  if (Phone.Title() != Group.GetFieldByID(GroupName) || Phone.Notes() != notes || Phone.ParentID() != parent)
  {
    Phone.SetTitle(Group.GetFieldByID(GroupName));
    Phone.SetNotes(notes);
    Phone.SetParentID(parent);
    changed = true;
  }
  QStringList members;
  for (const QString& id : Group.GetLoadedContacts())
    if (const int64_t contact = PhoneOf(*FContactSyncInfo, id.toLongLong()))
      members << QString::number(contact);
  // The comparison minds the order: members 1, 2 against 2, 1 count as changed and are stored.
  if (members != Phone.ContactIDs())
  {
    Phone.SetContactIDs(members);
    changed = true;
  }
  if (changed)
    Phone.Store(true);
}

// Runs after the contacts, whose pairs the member lists need, and supplies the merge with what is
// special about groups: how to find, create, copy and delete them on either side. Returns false
// when the merge was stopped, before the groups are stored.
bool TAndroidSync::AutoSyncZELKGroup()
{
  TAndroidServerExt& server = *FAndroidServer;
  TContactList& groups = *FContactGroups;
  TSyncInfoList& records = *FContGroupSyncInfo;
  Log(QStringLiteral("Sync Groups"));
  groups.LoadAccount(1);
  Log(QStringLiteral("GroupsCount=%1").arg(groups.Count()));
  records.Load(server.ClientID(), ContactGroupsKind);
  Log(QStringLiteral("SyncInfoCount=%1").arg(records.Count()));
  std::vector<TAnSZELKContGroup*> phones;
  for (int i = 0; i < server.ZELKContGroupsCount(); ++i)
    phones.push_back(server.GetZELKContGroup(i));
  Log(QStringLiteral("ContGroupsCount=%1").arg(phones.size()));
  std::vector<TContactGroup*> locals;
  for (int i = 0; i < groups.Count(); ++i)
    locals.push_back(static_cast<TContactGroup*>(groups.Items(i)));
  TAnSOnePhaseMerge<TContactGroup, TAnSZELKContGroup> merge;
  merge.Direction = FDirection;
  merge.DeleteItems = FDeleteItems;
  merge.LocalDeleteLog = QStringLiteral("Groups.DeleteItem ");
  merge.PhoneDeleteLog = QStringLiteral("ContGroup.Delete ");
  merge.FindLocal = [&groups](int64_t id) { return static_cast<TContactGroup*>(groups.FindItem(id)); };
  merge.AddLocal = [&groups] {
    auto* group = static_cast<TContactGroup*>(groups.AddNew());
    group->SetidAccount(1);
    return group;
  };
  // Deleted groups go to the trash, as contacts do.
  merge.DeleteLocal = [&groups](TContactGroup& group) { groups.MoveToTrash(&group, true); };
  merge.NewPhone = [&server] { return server.NewZELKContGroup(); };
  merge.CopyToLocal = [this](const TAnSZELKContGroup& phone, TContactGroup& group) {
    CopyContGroupToLocal(phone, group);
  };
  merge.CopyToPhone = [this](TContactGroup& group, TAnSZELKContGroup& phone) { CopyContGroupToPhone(group, phone); };
  // Without a record, groups are matched by title alone; notes, parent and members play no part.
  merge.IsEqual = [](const TAnSZELKContGroup& phone, TContactGroup& group) {
    return group.GetFieldByID(GroupName) == phone.Title();
  };
  merge.LogOut = [&server](const QString& line) { server.LogOut(line); };
  merge.Cancelled = [this] { return Cancelled(); };
  if (!merge.Run(locals, phones, records))
    return false;
  Log(QStringLiteral("GroupStore"));
  groups.Store(true);
  Log(QStringLiteral("Sync Groups OK"));
  return true;
}

void TAndroidSync::MakeContactMerge()
{
  // The callbacks are kept in FContactMerge and are used again when a later answer starts phase 2.
  // They may therefore hold this object and the server, but none of this method's own variables.
  TAndroidServerExt& server = *FAndroidServer;
  FContactMerge = std::make_unique<TContactMerge>();
  TContactMerge& merge = *FContactMerge;
  merge.Direction = FDirection;
  merge.DeleteItems = FDeleteItems;
  merge.ConflictReplace = FConflictReplace;
  merge.FindLocal = [this](int64_t id) { return static_cast<TContact*>(FContacts->FindItem(id)); };
  merge.AddLocal = [this] {
    TContact* contact = FContacts->AddNew();
    contact->SetidAccount(1);
    return contact;
  };
  merge.DeleteLocal = [this](TContact& contact) { FContacts->MoveToTrash(&contact, true); };
  merge.NewPhone = [&server] { return server.NewZELKContact(); };
  merge.CopyToLocal = [this](const TAnSZELKContact& phone, TContact& contact) { CopyContactToLocal(phone, contact); };
  merge.CopyToPhone = [this](TContact& contact, TAnSZELKContact& phone) { CopyContactToPhone(contact, phone); };
  // Decides whether two contacts without a record are the same person: three names, nickname left
  // out, first e-mail address and company must be equal. Phone numbers are not compared.
  merge.IsEqual = [](const TAnSZELKContact& phone, TContact& contact) {
    QString email;
    // Internet type 1 is the first entry of InternetFields, field 5, which is FirstEMail. The loop
    // ends at the first one that is not empty.
    for (int i = 0; i < phone.InternetFieldsCount() && email.isEmpty(); ++i)
      if (phone.GetInternetField(i).FieldType == 1)
        email = phone.GetInternetField(i).Value;
    return phone.FirstName() == contact.GetFieldByID(FirstName) && phone.LastName() == contact.GetFieldByID(LastName) &&
           phone.MiddleName() == contact.GetFieldByID(MiddleName) && email == contact.GetFieldByID(FirstEMail) &&
           phone.Company() == contact.GetFieldByID(Company);
  };
  merge.DescribeConflict = [](TAnSZELKContact& phone, TSyncItems& conflict) {
    conflict.Title2 = phone.GetTitle();
    conflict.Text2 = QStringList{phone.GetTitle(), phone.Company(), phone.Notes()}.join(QStringLiteral("\r\n"));
    // The conflict points to the phone's contact itself, so that contact must stay alive until the
    // conflict is settled.
    conflict.Contact = &phone;
  };
  merge.LogOut = [&server](const QString& line) { server.LogOut(line); };
  merge.Log = [this](const QString& line) { Log(line); };
  merge.Cancelled = [this] { return Cancelled(); };
}

// Handles the answer to the first request and, if whole contacts were asked for, the next one as
// well. FirstStep tells them apart; when nothing more is needed, a single call goes through to the
// end.
void TAndroidSync::OnZELKContactsReceived()
{
  if (Cancelled())
  {
    Rollback();
    return;
  }
  TAndroidServerExt& server = *FAndroidServer;
  try
  {
    if (FirstStep(itContact))
    {
      FContacts = std::make_unique<TContactList>(FDB);
      FContFieldSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      FDB.StartTransaction(1);
      // Field types come before the contacts are even loaded, since new fields must exist when
      // phase 1 copies values into them.
      if (!AutoSyncContField())
      {
        Rollback();
        return;
      }
      FDB.CommitTransaction(1);
      Log(QStringLiteral("AnSContactsStore"));
      server.BatchStoreZELKContacts(true);
      if (Cancelled())
      {
        Rollback();
        return;
      }
      // Stored after the phone was sent its types and the run was not cancelled, so that pairs are
      // not recorded for types that were never sent.
      FContFieldSyncInfo->Store(false, false);
      TPhoneSyncStatus::NextStep();

      FContactSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      // A second transaction, apart from the one for the field types. This method does not commit
      // it on the way to PushAndCommit, so contacts, groups and their records belong together.
      FDB.StartTransaction(1);
      Log(QStringLiteral("ContactsSync1"));
      FContacts->LoadAccount(1);
      FContactSyncInfo->Load(server.ClientID(), ContactsKind);
      std::vector<TContact*> locals;
      for (int i = 0; i < FContacts->Count(); ++i)
        locals.push_back(FContacts->Items(i));
      std::vector<TAnSZELKContact*> phones;
      // Contacts the phone marks as deleted are left out, so that their records meet no phone
      // contact in the merge.
      for (int i = 0; i < server.ZELKContactsCount(); ++i)
        if (!server.GetZELKContact(i)->Deleted())
          phones.push_back(server.GetZELKContact(i));
      Log(QStringLiteral("ContactsCount=%1").arg(locals.size()));
      Log(QStringLiteral("SyncInfoCount=%1").arg(FContactSyncInfo->Count()));
      Log(QStringLiteral("ZELKContactsCount=%1").arg(phones.size()));
      // Has to precede phase 1, because copying a contact also copies its attachments and needs
      // their records loaded.
      StartAttachments(itContact);
      MakeContactMerge();
      const QString load = FContactMerge->Phase1(locals, phones, *FContactSyncInfo);
      if (Cancelled())
      {
        Rollback();
        return;
      }
      Log(QStringLiteral("ContactsSync1 OK"));
      TPhoneSyncStatus::NextStep();
      // Phase 1 names the contacts it needs whole. With an empty list there is nothing to wait
      // for, and phase 2 follows in this same call.
      if (!load.isEmpty())
      {
        // Set before the request, so that the answer is not taken for a first step, which would
        // replace the lists and the merge built here.
        AwaitWhole(itContact);
        server.GetZELKContacts(load);
        return;
      }
    }
    EndPhases(itContact);
    if (!MergePhase2(FContactMerge.get(), QStringLiteral("Contacts"), ContactsStatusText,
                     [this] { FContacts->Store(true); }))
    {
      Rollback();
      return;
    }
    // The groups wait until phase 2 is through, because members are translated by the contact
    // records, and a contact without a pair would be dropped from its groups.
    FContactGroups = std::make_unique<TContactList>(FDB, 0, false, true);
    FContGroupSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
    if (!AutoSyncZELKGroup())
    {
      Rollback();
      return;
    }
    // Hands over the records of contacts and groups together, so both sets are dealt with after
    // the phone has been sent its changes.
    if (!PushAndCommit(itContact, QStringLiteral("AnSContactsStore"),
                       [&server] { server.BatchStoreZELKContacts(true); }, *FContactSyncInfo,
                       {FContactSyncInfo.get(), FContGroupSyncInfo.get()}))
      return;
  }
  catch (...)
  {
    // The exception goes on to the caller, but the open transaction must be ended first.
    Rollback();
    throw;
  }
  // Reached when all steps went through; the early returns above leave the kind unfinished.
  KindDone(itContact);
}
