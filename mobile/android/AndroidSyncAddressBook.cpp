/*
 * Syncs the Android phone's contacts with the vault's contact list. OnContactsReceived drives the
 * run inside one database transaction: AutoSyncAddressBook hashes the phone's contacts, settles
 * the stored pairs, then the phone's contacts, then sends what is left of the vault's. Two copy
 * methods translate between a phone contact and the vault's numbered fields, and the hash is built
 * through the first of them, so a change in that mapping also changes hashes. New phone contacts
 * wait in FPendingContacts until the batch store is done, and only then are the pairs written and
 * the transaction committed.
 */
#include "AndroidSync.h"
#include "AndroidSyncLog.h"
#include "AndroidSyncRecords.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>

#include "foundation/core/Picture.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateUtils.h"
#include "mobile/protocol/PhoneSyncStatus.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/Contact.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "sync/threads/SynchrThread.h"

// The phone's own address book on an Android phone: its contacts come whole and carry no change
// time, so a change there is told by a content hash of the contact as the vault would hold it.
// Each built-in field takes the entries of one list with one label, joined with ", ".
namespace
{
constexpr int ContactsStatusText = /*lang*/ 1030;
constexpr int ConflictsText = /*lang*/ 1204;
constexpr int ConflictCaptionsText = /*lang*/ 1208;

using AndroidSyncLog::Pair;

// Picks the vector of the phone contact that a table row reads and writes. Values and WriteList
// both switch on it without a default, so a new value needs a case in each.
enum class TList
{
  Phones,
  EMails,
  IMs,
  URLs
};

// One row ties a vault field id to the entries of one list under one label, and serves both copy
// directions.
struct TLabelField
{
  int32_t Field;
  TList List;
  const char* Label;  // for instant messaging: the service
};

// No field id and no pair of list and label occurs twice. A repeated pair would make
// CopyAddressBookToPhone write the same entries twice, the later field wiping out the earlier one.
const TLabelField LabelFields[] = {
  {3, TList::Phones, "_$!<Mobile>!$_"},
  {4, TList::Phones, "_$!<Home>!$_"},
  {5, TList::EMails, "_$!<Home>!$_"},
  {11, TList::IMs, "ICQ"},
  {12, TList::IMs, "MSN"},
  {13, TList::IMs, "AIM"},
  {14, TList::URLs, "_$!<Homepage>!$_"},
  {18, TList::EMails, "_$!<Mobile>!$_"},
  {23, TList::Phones, "_$!<WorkFAX>!$_"},
  {24, TList::Phones, "_$!<Work>!$_"},
  {25, TList::EMails, "_$!<Work>!$_"},
  {26, TList::URLs, "_$!<Work>!$_"},
  {32, TList::Phones, "_$!<WorkMobile>!$_"},
  {33, TList::IMs, "Yahoo"},
  {34, TList::IMs, "GaduGadu"},
  {35, TList::IMs, "Jabber"},
  {36, TList::IMs, "Skype"},
  {38, TList::Phones, "_$!<HomeFAX>!$_"},
  {39, TList::Phones, "_$!<Car>!$_"},
  {40, TList::Phones, "_$!<Radio>!$_"},
  {42, TList::Phones, "_$!<Pager>!$_"},
  {49, TList::EMails, "_$!<Other>!$_"},
  {50, TList::Phones, "_$!<Other>!$_"},
  {51, TList::URLs, "_$!<Home>!$_"},
  {52, TList::URLs, "_$!<Other>!$_"},
  {53, TList::URLs, "_$!<FTP>!$_"},
  {54, TList::URLs, "_$!<Blog>!$_"},
  {55, TList::URLs, "_$!<Profile>!$_"},
  {56, TList::Phones, "_$!<CompanyMain>!$_"},
  {57, TList::Phones, "_$!<Main>!$_"},
  {58, TList::Phones, "_$!<OtherFAX>!$_"},
  {59, TList::Phones, "_$!<Assistant>!$_"},
};

// Address blocks: street, city, state, ZIP and country from the first id on.
const std::pair<int32_t, const char*> AddressBlocks[] = {
  {6, "_$!<Home>!$_"}, {27, "_$!<Work>!$_"}, {44, "_$!<Other>!$_"}};

const QString Birthday = QStringLiteral("_$!<Birthday>!$_");
// The prefix that tells built-in labels from the user's own. A phone number under a built-in label
// that has no row in LabelFields gets no user field, and stays untouched on the phone.
const QString StandardLabel = QStringLiteral("_$!<");
const int32_t BirthdayField = 15;

// The texts of one label's entries, in order.
QStringList Values(const TAnSContact& Phone, TList List, const QString& Label)
{
  // Stays empty when no entry has the label, so the joined text is empty too. Two home numbers 111
  // and 222 come back as two items, which callers join to "111, 222".
  QStringList values;
  switch (List)
  {
  case TList::Phones:
    for (const TAnSPhone& phone : Phone.Phones)
      if (phone.FieldType == Label)
        values << phone.Number;
    break;
  case TList::EMails:
    for (const TAnSEMail& email : Phone.EMails)
      if (email.FieldType == Label)
        values << email.Address;
    break;
  case TList::IMs:
    // Messaging entries are told apart by service, not by label, and case is ignored: "skype" and
    // "Skype" are the same here and in WriteList.
    for (const TAnSIM& im : Phone.IMs)
      if (im.Service.compare(Label, Qt::CaseInsensitive) == 0)
        values << im.ID;
    break;
  case TList::URLs:
    for (const TAnSURL& url : Phone.URLs)
      if (url.FieldType == Label)
        values << url.Link;
    break;
  }
  return values;
}

// Writes the pieces of a local text over the entries of one label: the first piece into the
// first such entry and so on, new ones appended, those left over deleted.
template <class TEntry, class TMatch, class TMake, class TSet>
void WriteEntries(std::vector<TEntry>& Entries, const QString& Text, TMatch Matches, TMake Make, TSet Set)
{
  // Blank pieces are dropped, so an empty text yields no pieces and the loop below then erases
  // each matching entry. With entries A and B, the text "x, y, z" puts x into A and y into B and
  // appends z; the text "x" keeps A and erases B.
  QStringList pieces;
  for (const QString& piece : Text.split(QStringLiteral(", ")))
    if (!piece.trimmed().isEmpty())
      pieces << piece.trimmed();
  qsizetype next = 0;
  for (auto it = Entries.begin(); it != Entries.end();)
  {
    if (!Matches(*it))
    {
      // Entries under other labels keep their place and content.
      ++it;
      continue;
    }
    if (next < pieces.size())
    {
      // Only the value is replaced, so whatever else the entry holds survives an edit.
      Set(*it, pieces[next++]);
      ++it;
    }
    else
      it = Entries.erase(it);
  }
  for (; next < pieces.size(); ++next)
  {
    // Make supplies the label, without which the new entry would not be found by the next read of
    // this field.
    TEntry entry = Make();
    Set(entry, pieces[next]);
    Entries.push_back(entry);
  }
}

void WriteList(TAnSContact& Phone, TList List, const QString& Label, const QString& Text)
{
  // Each case gives WriteEntries the same test that Values uses for that list. The two must stay
  // alike, or a text written here would not read back into the same field.
  switch (List)
  {
  case TList::Phones:
    WriteEntries(
      Phone.Phones, Text, [&](const TAnSPhone& e) { return e.FieldType == Label; },
      [&] {
        return TAnSPhone{QString(), Label};
      },
      [](TAnSPhone& e, const QString& v) { e.Number = v; });
    break;
  case TList::EMails:
    WriteEntries(
      Phone.EMails, Text, [&](const TAnSEMail& e) { return e.FieldType == Label; },
      [&] {
        return TAnSEMail{QString(), Label};
      },
      [](TAnSEMail& e, const QString& v) { e.Address = v; });
    break;
  case TList::IMs:
    WriteEntries(
      Phone.IMs, Text, [&](const TAnSIM& e) { return e.Service.compare(Label, Qt::CaseInsensitive) == 0; },
      [&] {
        // A new messaging entry carries its service first and gets the home label, as the vault
        // field holds only the service and the ID.
        return TAnSIM{Label, QString(), QStringLiteral("_$!<Home>!$_")};
      },
      [](TAnSIM& e, const QString& v) { e.ID = v; });
    break;
  case TList::URLs:
    WriteEntries(
      Phone.URLs, Text, [&](const TAnSURL& e) { return e.FieldType == Label; },
      [&] {
        return TAnSURL{QString(), Label};
      },
      [](TAnSURL& e, const QString& v) { e.Link = v; });
    break;
  }
}

// A phone date: a date without a year ("--mm-dd") is kept in the year 1900; 0 when unreadable.
TDateTime PhoneDate(const QString& Text)
{
  QString text = Text.trimmed();
  if (text.isEmpty())
    return TDateTime();
  // Takes "--05-17" to "-05-17" and then to "1900-05-17", which the parser can read as a full
  // date.
  if (text.startsWith(u'-'))
    text = QStringLiteral("1900") + text.replace(QStringLiteral("--"), QStringLiteral("-"));
  // The cast to a whole number cuts off the time of day, so only the date remains.
  return TDateTime(static_cast<double>(static_cast<int64_t>(InternetTimeStrToDateTime(text).Value())));
}

// The phone's picture becomes the contact's; one that does not decode leaves it as it is.
void TakePicture(TContact& Contact, const QByteArray& Photo)
{
  // A phone contact without a photo leaves the vault's picture in place rather than clearing it.
  if (Photo.isEmpty())
    return;
  QBuffer buffer;
  buffer.setData(Photo);
  buffer.open(QIODevice::ReadOnly);
  // The format is found from the bytes themselves. Qt calls it "jpeg", while the picture class is
  // given "jpg".
  QByteArray format = QImageReader::imageFormat(&buffer);
  if (format == "jpeg")
    format = "jpg";
  TPicture picture;
  try
  {
    picture.LoadFromBytes(Photo, format);
  }
  catch (const std::exception&)
  {
    return;
  }
  Contact.SetPicture(&picture);
}

// The user's phone fields: those of the phone type from id 1000 on.
bool IsUserPhoneField(const TContactField& Field)
{
  return Field.GetidField() >= TAndroidSync::FirstUserField && Field.GetType() == ftPhone;
}

// The last of the phone's contacts with an id; -1 when none has it.
int ContactIndex(const std::vector<TAnSContact*>& Phones, int64_t ID)
{
  // Searches from the end, so with a repeated id the later contact wins.
  for (int i = static_cast<int>(Phones.size()) - 1; i >= 0; --i)
    if (Phones[i]->ID() == ID)
      return i;
  return -1;
}

// A phone contact not yet paired takes the desktop contact of the same names, home e-mail and
// organization.
bool IsSameContact(const TAnSContact& Phone, TContact& Contact)
{
  // All five comparisons must hold exactly, case included. Several home e-mails are joined as in
  // the vault field, so their order counts as well, and an empty value matches only an empty one.
  return Phone.FirstName == Contact.GetFieldByID(1) && Phone.LastName == Contact.GetFieldByID(2) &&
         Phone.MiddleName == Contact.GetFieldByID(16) &&
         Values(Phone, TList::EMails, QStringLiteral("_$!<Home>!$_")).join(QStringLiteral(", ")) ==
           Contact.GetFieldByID(5) &&
         Phone.Organization == Contact.GetFieldByID(21);
}
}

// Overwrites the mapped fields, also with empty text, so that a value removed on the phone
// disappears from the vault. A read-only contact is left as it is. The picture is not handled
// here; callers use TakePicture for it.
void TAndroidSync::CopyAddressBookToLocal(const TAnSContact& Phone, TContact& Contact)
{
  if (Contact.GetReadOnly())
    return;
  Contact.SetFieldByID(1, Phone.FirstName);
  Contact.SetFieldByID(2, Phone.LastName);
  Contact.SetFieldByID(16, Phone.MiddleName);
  Contact.SetFieldByID(19, Phone.NickName);
  Contact.SetFieldByID(21, Phone.Organization);
  Contact.SetFieldByID(22, Phone.JobTitle);
  Contact.SetFieldByID(37, Phone.Department);
  Contact.SetFieldByID(99, Phone.Notes);
  for (const TLabelField& field : LabelFields)
    Contact.SetFieldByID(field.Field,
                         Values(Phone, field.List, QString::fromLatin1(field.Label)).join(QStringLiteral(", ")));
  for (const auto& [first, label] : AddressBlocks)
  {
    // Only the first address with the label is taken. The block starting at 6 fills 6 to 10, the
    // one at 27 fills 27 to 31 and the one at 44 fills 44 to 48.
    const auto address =
      std::find_if(Phone.Addresses.begin(), Phone.Addresses.end(),
                   [label = label](const TAnSAddress& a) { return a.FieldType == QLatin1String(label); });
    const bool found = address != Phone.Addresses.end();
    Contact.SetFieldByID(first, found ? address->Street : QString());
    Contact.SetFieldByID(first + 1, found ? address->City : QString());
    Contact.SetFieldByID(first + 2, found ? address->State : QString());
    Contact.SetFieldByID(first + 3, found ? address->ZIP : QString());
    Contact.SetFieldByID(first + 4, found ? address->Country : QString());
  }
  const auto birthday = std::find_if(Phone.Events.begin(), Phone.Events.end(),
                                     [](const TAnSContactEvent& e) { return e.FieldType == Birthday; });
  const TDateTime date = birthday != Phone.Events.end() ? PhoneDate(birthday->Date) : TDateTime();
  // A missing or unreadable birthday counts as 0 and empties the field.
  Contact.SetFieldByID(BirthdayField, date.Value() == 0 ? QString() : FormatContactDate(date));
  // Numbers under the user's own labels go to the user's phone fields of those names.
  TContactFieldList& fields = FContacts->GetFields();
  // Each user label is collected once, since Values gathers all its numbers in one go.
  QStringList labels;
  for (const TAnSPhone& phone : Phone.Phones)
    if (!phone.FieldType.startsWith(StandardLabel) && !labels.contains(phone.FieldType))
      labels << phone.FieldType;
  for (const QString& label : labels)
  {
    int32_t idField = 0;
    // The search covers every field, not just the enabled ones, and stops at the first user phone
    // field with that exact name. This avoids adding a second field of the same name.
    for (int i = 0; i < fields.Count() && idField == 0; ++i)
      if (IsUserPhoneField(*fields.Items(i)) && fields.Items(i)->GetName() == label)
        idField = fields.Items(i)->GetidField();
    if (idField == 0)
    {
      // The field is created on first sight of the label, which changes the shared field list even
      // when the call comes from AddressBookHash. A negative position means no field was added,
      // and the label is skipped.
      const int position = fields.AddField(label, ftPhone);
      if (position < 0)
        continue;
      idField = fields.Items(position)->GetidField();
    }
    Contact.SetFieldByID(idField, Values(Phone, TList::Phones, label).join(QStringLiteral(", ")));
  }
}

// Writes the vault's values into the phone contact, changing only what has a vault field: entries
// under labels without one remain. The phone contact is changed in place, so a hash taken before
// this call no longer describes it.
void TAndroidSync::CopyAddressBookToPhone(TContact& Contact, TAnSContact& Phone)
{
  Phone.FirstName = Contact.GetFieldByID(1);
  Phone.LastName = Contact.GetFieldByID(2);
  Phone.MiddleName = Contact.GetFieldByID(16);
  Phone.NickName = Contact.GetFieldByID(19);
  Phone.Organization = Contact.GetFieldByID(21);
  Phone.JobTitle = Contact.GetFieldByID(22);
  Phone.Department = Contact.GetFieldByID(37);
  Phone.Notes = Contact.GetFieldByID(99);
  for (const TLabelField& field : LabelFields)
    WriteList(Phone, field.List, QString::fromLatin1(field.Label), Contact.GetFieldByID(field.Field));
  for (const auto& [first, label] : AddressBlocks)
  {
    const QString text = QString::fromLatin1(label);
    const QStringList parts{Contact.GetFieldByID(first), Contact.GetFieldByID(first + 1),
                            Contact.GetFieldByID(first + 2), Contact.GetFieldByID(first + 3),
                            Contact.GetFieldByID(first + 4)};
    auto matches = [&text](const TAnSAddress& a) { return a.FieldType == text; };
    // With all five parts empty, each address under this label is removed. One filled part is
    // enough to keep it.
    if (std::all_of(parts.begin(), parts.end(), [](const QString& part) { return part.isEmpty(); }))
    {
      std::erase_if(Phone.Addresses, matches);
      continue;
    }
    auto address = std::find_if(Phone.Addresses.begin(), Phone.Addresses.end(), matches);
    if (address == Phone.Addresses.end())
    {
      Phone.Addresses.push_back(TAnSAddress{});
      Phone.Addresses.back().FieldType = text;
      // The iterator is taken anew because push_back may move the vector's storage.
      address = std::prev(Phone.Addresses.end());
    }
    address->Street = parts[0];
    address->City = parts[1];
    address->State = parts[2];
    address->ZIP = parts[3];
    address->Country = parts[4];
    // Trimming removes the line breaks that empty parts leave at either end.
    address->Formatted = parts.join(QStringLiteral("\r\n")).trimmed();
    // Keeps the first address of this label, the one just written, and removes later ones. The
    // flag is captured by reference so that it holds even if the algorithm copies the predicate.
    bool seen = false;
    std::erase_if(Phone.Addresses, [&](const TAnSAddress& a) {
      if (!matches(a))
        return false;
      const bool further = seen;
      seen = true;
      return further;
    });
  }
  const TDateTime birthday = StrToContactDate(Contact.GetFieldByID(BirthdayField));
  bool written = false;
  // The first birthday event takes the new date and further ones go. With no birthday in the
  // vault, each of them goes.
  std::erase_if(Phone.Events, [&](TAnSContactEvent& e) {
    if (e.FieldType != Birthday)
      return false;
    if (written || birthday.Value() == 0)
      return true;
    e.Date = DateTimeToXMLDate(birthday);
    written = true;
    return false;
  });
  if (!written && birthday.Value() != 0)
    Phone.Events.push_back(TAnSContactEvent{DateTimeToXMLDate(birthday), Birthday});
  TContactFieldList& fields = FContacts->GetFields();
  // Only enabled user phone fields are written. An empty one removes the phone's numbers under
  // that label.
  for (int i = 0; i < fields.EnabledCount(); ++i)
    if (IsUserPhoneField(*fields.Items(i)))
      WriteList(Phone, TList::Phones, fields.Items(i)->GetName(), Contact.GetFieldByID(fields.Items(i)->GetidField()));
  // Unlike TakePicture, this direction does clear: a contact without a picture empties the phone's
  // photo.
  Phone.Photo = Contact.HasPicture() ? Contact.PictureBytes() : QByteArray();
  Phone.Store(true);
}

// Builds the hash from the non-empty enabled fields as id, colon and value, for example
// "1:Anna2:Lee". Field order and the set of enabled fields are part of the result, so altering
// either can make unchanged contacts look changed. A new photo alone does not alter it.
int32_t TAndroidSync::AddressBookHash(const TAnSContact& Phone)
{
  // The contact as the vault would hold it, its picture aside.
  TContact scratch(FContacts.get());
  CopyAddressBookToLocal(Phone, scratch);
  QString text;
  TContactFieldList& fields = FContacts->GetFields();
  for (int i = 0; i < fields.EnabledCount(); ++i)
  {
    const int32_t idField = fields.Items(i)->GetidField();
    const QString value = scratch.GetFieldByID(idField);
    if (!value.isEmpty())
      text += QString::number(idField) + u':' + value;
  }
  // Keeps the low 32 bits as a signed number, so 0x100000005 gives 5. A result of 0 becomes -1,
  // which means a computed hash is never 0.
  const auto hash = static_cast<int32_t>(static_cast<uint32_t>(GetStrHashInt64(text) & 0xFFFFFFFF));
  return hash == 0 ? -1 : hash;
}

// Returns false only when a pass was cancelled, and the caller must then roll back. Conflicts are
// collected in NotSynced and left for the caller to settle.
bool TAndroidSync::AutoSyncAddressBook(std::vector<TSyncItems>& NotSynced)
{
  TAndroidServerExt& server = *FAndroidServer;
  TContactList& contacts = *FContacts;
  TSyncInfoList& records = *FContactSyncInfo;
  Log(QStringLiteral("ContactsSync"));
  contacts.LoadAccount(1);
  records.Load(server.ClientID(), AddressBookKind);
  Log(QStringLiteral("ContactsCount=%1").arg(contacts.Count()));
  Log(QStringLiteral("ContSyncInfoCount=%1").arg(records.Count()));
  // The two vectors run in parallel: hashes[i] belongs to phones[i]. Contacts marked deleted stay
  // out, so their records are treated as having no phone contact.
  std::vector<TAnSContact*> phones;
  std::vector<int32_t> hashes;
  for (int i = 0; i < server.ContactsCount(); ++i)
    if (!server.GetContact(i)->Deleted())
    {
      phones.push_back(server.GetContact(i));
      hashes.push_back(AddressBookHash(*phones.back()));
    }
  Log(QStringLiteral("AnSContactsCount=%1").arg(phones.size()));
  // Filled by the first pass with unpaired vault contacts, thinned by the second as phone contacts
  // match them, and used up by the third. The passes depend on this order.
  std::vector<TContact*> news;
  if (!AddressBookRecordsPass(phones, hashes, news))
    return false;
  Log(QStringLiteral("NewItems.Count %1").arg(news.size()));
  if (!AddressBookPhonesPass(phones, hashes, news, NotSynced))
    return false;
  Log(QStringLiteral("NewItems.Count %1").arg(news.size()));
  if (!SendNewAddressBookContacts(news))
    return false;
  Log(QStringLiteral("ContactsStore"));
  contacts.Store(true);
  Log(QStringLiteral("ContactsSync OK"));
  return true;
}

// Settles the records that lost one or both sides, then lists the exportable vault contacts
// without a record. Pairs with both sides present are left to AddressBookPhonesPass.
bool TAndroidSync::AddressBookRecordsPass(std::vector<TAnSContact*>& Phones, std::vector<int32_t>& Hashes,
                                          std::vector<TContact*>& News)
{
  TAndroidServerExt& server = *FAndroidServer;
  TContactList& contacts = *FContacts;
  TSyncInfoList& records = *FContactSyncInfo;
  std::vector<int64_t> dropped;
  // Runs backwards so that removing record i does not shift those still to be visited.
  for (int i = records.Count() - 1; i >= 0; --i)
  {
    const TSyncInfo& record = *records.Get(i);
    const int index = ContactIndex(Phones, record.FidRecord);
    TContact* contact = static_cast<TContact*>(contacts.FindItem(record.FidLocalRecord));
    if (index < 0 && !contact)
      records.Delete(i, true);
    else if (index < 0)
    {
      // When the vault leads, deleting the record makes an exportable contact count as new, and it
      // is sent to the phone again.
      if (FDirection == sdFromZELK)
        records.Delete(i, true);
      else if (contact->CanExport() && FDeleteItems)
      {
        server.LogOut(QStringLiteral("Contacts.DeleteItem ") + QString::number(contact->FidItem));
        contacts.MoveToTrash(contact, true);
        records.Delete(i, true);
      }
      else
      {
        // The id is noted before the record leaves the list. Without it the contact would have no
        // record below and would be taken for a new one.
        dropped.push_back(record.FidLocalRecord);
        records.DropFromList(i);
      }
    }
    else if (!contact)
    {
      // When the phone leads, its contact stays in Phones without a record, so the next pass pairs
      // it with a like contact or adds it to the vault again.
      if (FDirection == sdToZELK)
        records.Delete(i, true);
      else
      {
        if (FDeleteItems)
        {
          server.LogOut(QStringLiteral("AnSContact.Delete ") + QString::number(Phones[index]->ID()));
          Phones[index]->Delete(true);
          records.Delete(i, true);
        }
        else
          records.DropFromList(i);
        // Taken out of both vectors at the same index to keep them parallel, and so that the next
        // pass does not add the contact back to the vault.
        Phones.erase(Phones.begin() + index);
        Hashes.erase(Hashes.begin() + index);
      }
    }
    if (Cancelled())
      return false;
  }
  for (int i = 0; i < contacts.Count(); ++i)
  {
    TContact* contact = contacts.Items(i);
    if (contact->CanExport() && records.IndexOfSyncInfo(true, contact->FidItem) < 0 &&
        std::find(dropped.begin(), dropped.end(), contact->FidItem) == dropped.end())
      News.push_back(contact);
  }
  return true;
}

// Handles each remaining phone contact: an unpaired one is matched, added or deleted, and a paired
// one is compared on both sides and copied by direction. A matched vault contact leaves News, or
// it would be sent to the phone as a duplicate.
bool TAndroidSync::AddressBookPhonesPass(const std::vector<TAnSContact*>& Phones, const std::vector<int32_t>& Hashes,
                                         std::vector<TContact*>& News, std::vector<TSyncItems>& NotSynced)
{
  TAndroidServerExt& server = *FAndroidServer;
  TContactList& contacts = *FContacts;
  TSyncInfoList& records = *FContactSyncInfo;
  // A record keeps the last-change time of the contact version it matched (the phone's side is
  // told by hashes): a desktop change made in the millisecond of the store or while the run
  // goes on is later than the record.
  for (size_t p = 0; p < Phones.size(); ++p)
  {
    TAnSContact& phone = *Phones[p];
    const int32_t hash = Hashes[p];
    // The flag chooses the side to search: false looks up the phone's id, true the vault's.
    const int index = records.IndexOfSyncInfo(false, phone.ID());
    if (index < 0)
    {
      auto found =
        std::find_if(News.rbegin(), News.rend(), [&](TContact* contact) { return IsSameContact(phone, *contact); });
      if (found != News.rend())
      {
        server.LogOut(QStringLiteral("Add1 ") + Pair(phone.ID(), (*found)->FidItem));
        // A match only records the pair, and no fields are copied either way.
        records.Get(records.Add(phone.ID(), (*found)->FidItem, hash, QString()))
          ->SetLastChanged((*found)->GetLastChanged());
        // Turns the reverse iterator into a forward one to the same element. With three items and
        // a match on the last, next(found) is one step further back and its base() is index 2
        // again.
        News.erase(std::next(found).base());
      }
      else if (FDirection != sdFromZELK)
      {
        TContact* contact = contacts.AddNew();
        contact->SetidAccount(1);
        server.LogOut(QStringLiteral("Add2 ") + Pair(phone.ID(), contact->FidItem));
        CopyAddressBookToLocal(phone, *contact);
        TakePicture(*contact, phone.Photo);
        records.Get(records.Add(phone.ID(), contact->FidItem, hash, QString()))->SetLastChanged(contact->GetLastChanged());
      }
      else if (FDeleteItems)
      {
        server.LogOut(QStringLiteral("AnSContact.Delete ") + QString::number(phone.ID()));
        phone.Delete(true);
      }
    }
    else
    {
      TSyncInfo& record = *records.Get(index);
      TContact* contact = static_cast<TContact*>(contacts.FindItem(record.FidLocalRecord));
      // A contact that may not be exported is left alone on both sides, and so is its record.
      if (contact && contact->CanExport())
      {
        const bool localChanged = contact->GetLastChanged() > record.FLastChanged;
        if (hash != record.FHash)
        {
          // Only a two-way run can have a conflict. In a one-way run the leading side wins even if
          // both changed.
          if (localChanged && FDirection == sd2Way)
          {
            server.LogOut(QStringLiteral("Copy0 ") + Pair(contact->FidItem, phone.ID()));
            TSyncItems conflict;
            conflict.Item1 = contact;
            conflict.Title2 = phone.GetTitle();
            conflict.Text2 =
              QStringList{phone.GetTitle(), phone.Organization, phone.Notes}.join(QStringLiteral("\r\n"));
            // Points at the server's own contact, which OnContactsReceived later casts back and
            // edits.
            conflict.Contact = &phone;
            NotSynced.push_back(conflict);
          }
          else if (FDirection == sdFromZELK)
          {
            server.LogOut(QStringLiteral("Copy1 ") + Pair(contact->FidItem, phone.ID()));
            CopyAddressBookToPhone(*contact, phone);
            // Taken again after the copy, because the old hash describes the contact before it was
            // overwritten. Keeping that one would report a phone change on the next run.
            record.SetHash(AddressBookHash(phone));
            record.SetLastChanged(contact->GetLastChanged());
          }
          else
          {
            server.LogOut(QStringLiteral("Copy2 ") + Pair(phone.ID(), contact->FidItem));
            CopyAddressBookToLocal(phone, *contact);
            TakePicture(*contact, phone.Photo);
            record.SetHash(hash);
            record.SetLastChanged(contact->GetLastChanged());
          }
        }
        else if (localChanged)
        {
          // The phone did not change, but as it leads, the vault's edit is overwritten with the
          // phone's values.
          if (FDirection == sdToZELK)
          {
            server.LogOut(QStringLiteral("Copy4 ") + Pair(phone.ID(), contact->FidItem));
            CopyAddressBookToLocal(phone, *contact);
            record.SetHash(hash);
          }
          else
          {
            server.LogOut(QStringLiteral("Copy3 ") + Pair(contact->FidItem, phone.ID()));
            CopyAddressBookToPhone(*contact, phone);
            record.SetHash(AddressBookHash(phone));
          }
          record.SetLastChanged(contact->GetLastChanged());
        }
      }
    }
    if (Cancelled())
      return false;
  }
  return true;
}

// Sends the vault contacts left unpaired to the phone, unless the phone leads. In that case they
// go to the trash if deleting is on, and otherwise nothing happens to them.
bool TAndroidSync::SendNewAddressBookContacts(const std::vector<TContact*>& News)
{
  TAndroidServerExt& server = *FAndroidServer;
  TContactList& contacts = *FContacts;
  for (TContact* contact : News)
  {
    if (FDirection != sdToZELK)
    {
      TAnSContact* phone = server.NewContact();
      server.LogOut(QStringLiteral("Add3 ") + QString::number(contact->FidItem));
      CopyAddressBookToPhone(*contact, *phone);
      // Paired once the phone gave it an id.
      FPendingContacts[phone] = contact->FidItem;
    }
    else if (FDeleteItems)
    {
      server.LogOut(QStringLiteral("Contacts.DeleteItem ") + QString::number(contact->FidItem));
      contacts.MoveToTrash(contact, true);
    }
    if (Cancelled())
      return false;
  }
  return true;
}

// Runs the whole address book sync once the phone's contacts are in. Each cancelled step rolls
// back and returns before KindDone, and an exception rolls back and is passed on.
void TAndroidSync::OnContactsReceived()
{
  if (Cancelled())
  {
    Rollback();
    return;
  }
  TAndroidServerExt& server = *FAndroidServer;
  try
  {
    FContacts = std::make_unique<TContactList>(FDB);
    FContactSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
    FPendingContacts.clear();
    // Opened before the first pass, since AutoSyncAddressBook already stores contacts and a later
    // cancel must undo that.
    FDB.StartTransaction(1);
    std::vector<TSyncItems> notSynced;
    if (!AutoSyncAddressBook(notSynced))
    {
      Rollback();
      return;
    }
    if (!notSynced.empty() &&
        TSynchrThread::SynchrItems(notSynced, FormatText(GetLangStr(ConflictCaptionsText), {FThreadParam.FName}),
                                   GetLangStr(ConflictsText)))
    {
      StatusText(GetLangStr(ContactsStatusText));
      for (TSyncItems& conflict : notSynced)
      {
        auto* phone = static_cast<TAnSContact*>(conflict.Contact);
        auto* contact = static_cast<TContact*>(conflict.Item1);
        const int index = FContactSyncInfo->IndexOfSyncInfo(false, phone->ID());
        // Direction 2 leaves the pair and its record untouched, so the next two-way run finds the
        // same conflict again.
        if (conflict.Direction == 2 || index < 0)
          continue;
        if (conflict.Direction == 1)
        {
          CopyAddressBookToLocal(*phone, *contact);
          TakePicture(*contact, phone->Photo);
        }
        else
          CopyAddressBookToPhone(*contact, *phone);
        // Needed for either choice: the record still holds the hash from before the phone's
        // change.
        FContactSyncInfo->Get(index)->SetHash(AddressBookHash(*phone));
      }
      // AutoSyncAddressBook stored the contacts before the conflicts were settled, so the choices
      // taken from the phone need a second store.
      FContacts->Store(true);
    }
    FContactGroups = std::make_unique<TContactList>(FDB, 0, false, true);
    FContGroupSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
    FPendingGroups.clear();
    if (!AutoSyncAddressBookGroups())
    {
      Rollback();
      return;
    }
    TPhoneSyncStatus::NextStep();
    Log(QStringLiteral("AnSContactsStore"));
    // Must come before PairPending, as the new contacts get their ids through it.
    server.BatchStoreContacts(true);
    if (Cancelled())
    {
      Rollback();
      return;
    }
    AndroidSyncRecords::PairPending<TAnSContact>(
      FPendingContacts, *FContactSyncInfo,
      [&server](const TAnSContact* phone) {
        // Compares pointers only, so the check itself never reads a contact that the server's list
        // no longer holds.
        for (int i = 0; i < server.ContactsCount(); ++i)
          if (server.GetContact(i) == phone)
            return true;
        return false;
      },
      [this](const TAnSContact& phone) { return AddressBookHash(phone); },
      [&server](const QString& line) { server.LogOut(line); }, [this](const QString& line) { Log(line); });
    PairPendingGroups();
    // The records are stored after pairing so that the new pairs are among them, and before the
    // commit so that contacts and records are saved together.
    FContactSyncInfo->Store(false, true);
    FContGroupSyncInfo->Store(false, true);
    FDB.CommitTransaction(1);
    FreeLists();
  }
  catch (...)
  {
    Rollback();
    throw;
  }
  KindDone(itContact);
}
