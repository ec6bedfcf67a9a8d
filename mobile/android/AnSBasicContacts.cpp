/*
 * Turns contact groups and contacts into XML elements for the phone and back, and marks them for
 * storing or deletion. GetXMLDoc and FromXML use the same element names, so a name changed in one
 * has to change in the other. Store and Delete set the flags first and then, unless the caller is
 * batching, have the server run BatchStoreContacts. Contacts refer to groups by pointer in memory
 * and by id in the XML, which means the server must know the groups before the contacts that name
 * them are read.
 */
#include "AnSBasicContacts.h"

#include <algorithm>

#include "foundation/text/Base64.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/android/AndroidServer.h"
#include "mobile/protocol/CommandMessage.h"

namespace
{
// Falls back to 0, which for an item's own id means that it has none.
int32_t IntOf(const QString& text)
{
  return static_cast<int32_t>(AnSValues::ToInt64(text, 0));
}

// Leaves out a value that is empty or only blanks. The trimming serves the test alone: surrounding
// blanks of any other value are passed on.
void AddText(TXMLNode& element, const char* name, const QString& value)
{
  if (!value.trimmed().isEmpty())
    AddValue(element, QString::fromLatin1(name), AnSValues::FilterString(value));
}

// The entries of a list element: one per child of the entry's name, filled part by part.
template <class T, class TFill>
void ReadEntries(TXMLNode& list, const QString& name, std::vector<T>& entries, TFill fill)
{
  // Appends to what the vector already holds, so the caller has to clear it first, as
  // TAnSContact::FromXML does.
  for (const auto& child : list.ChildNodes())
  {
    if (child->NodeName() != name)
      continue;
    // A fresh entry for each element keeps the parts of one from leaking into the next; parts that
    // are absent stay empty. An element with no parts still yields an entry.
    T entry;
    for (const auto& part : child->ChildNodes())
      fill(entry, part->NodeName(), part->Text());
    entries.push_back(entry);
  }
}

// A list element with one entry element per entry, when there are entries.
template <class T, class TWrite>
void WriteEntries(TXMLNode& element, const char* listName, const char* name, const std::vector<T>& entries,
                  TWrite write)
{
  // Without this an empty vector would still put an empty list element into the XML.
  if (entries.empty())
    return;
  TXMLNode& list = AddValue(element, QString::fromLatin1(listName), QString());
  for (const T& entry : entries)
    write(AddValue(list, QString::fromLatin1(name), QString()), entry);
}
}

// Groups

TXMLNode& TAnSContGroup::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  // The id is left out while it is 0. The name is written even when empty, unlike the notes. The
  // account and the system id are only read, never written here.
  TXMLNode& element = BeginElement(List, QStringLiteral("group"), Operation, OpNum);
  if (FID != 0)
    AddValue(element, QStringLiteral("id"), FID);
  AddValue(element, QStringLiteral("name"), AnSValues::FilterString(FName));
  AddText(element, "notes", FNotes);
  return element;
}

void TAnSContGroup::FromXML(TXMLNode& Element)
{
  // An element without an id must leave the group without one, or HasID would still report the old
  // id.
  FID = 0;
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      FID = IntOf(text);
    else if (name == u"name")
      FName = text;
    else if (name == u"accountName")
      FAccountName = text;
    else if (name == u"accountType")
      FAccountType = text;
    else if (name == u"notes")
      FNotes = AnSValues::ToCRLF(text);
    else if (name == u"systemId")
      FSystemID = text;
  }
}

void TAnSContGroup::Store(bool Batch)
{
  // FlagStored has to stay on the left: it sets the flags, and && would skip it for a batch if the
  // operands were swapped. For a deleted group it returns false and nothing is sent.
  if (FlagStored() && !Batch)
    FAnServer.BatchStoreContacts(false);
}

void TAnSContGroup::Delete(bool Batch)
{
  // The deleted flag also blocks a later Store, since FlagStored refuses deleted items.
  SetDeleted(true);
  SetError(0);
  if (Batch)
    return;
  // Only a group with an id is sent for deletion; one without is just removed from the server's
  // items. In a batch neither happens here, so even a group without an id stays for now, flagged
  // as deleted.
  if (FID != 0)
    FAnServer.BatchStoreContacts(false);
  else
    FAnServer.RemoveBasicItem(this);
}

// Contacts

QString TAnSContact::GetTitle() const
{
  // A display name of blanks counts as missing. With first name "Ann" and no last name the
  // fallback builds "Ann " and trims it to "Ann".
  if (!DisplayName.trimmed().isEmpty())
    return DisplayName;
  return (FirstName + u' ' + LastName).trimmed();
}

void TAnSContact::AddToGroup(TAnSContGroup* Group)
{
  // Keeps FGroups free of null pointers and duplicates, so GetXMLDoc can use each pointer
  // unchecked and writes no group twice.
  if (Group && !IsInGroup(Group))
    FGroups.push_back(Group);
}

void TAnSContact::RemoveFromGroup(TAnSContGroup* Group)
{
  if (Group)
    std::erase(FGroups, Group);
}

bool TAnSContact::IsInGroup(const TAnSContGroup* Group) const
{
  // Compares pointers, not ids: two group objects with the same id count as different groups.
  return !Group || std::find(FGroups.begin(), FGroups.end(), Group) != FGroups.end();
}

void TAnSContact::CheckIsInGroup()
{
  AddToGroup(FAnServer.GetMyContactsGroup());
}

TXMLNode& TAnSContact::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("contact"), Operation, OpNum);
  // Both ids are left out while they are 0, so a new contact goes out without them.
  if (FID != 0)
    AddValue(element, QStringLiteral("id"), FID);
  if (FContactID != 0)
    AddValue(element, QStringLiteral("contactId"), FContactID);
  if (!Photo.isEmpty())
    AddValue(element, QStringLiteral("thumbnail"), Base64Encode(Photo));
  // Pairs each element name with a pointer to the member, which avoids copying the strings. Blank
  // texts are dropped by AddText.
  const std::pair<const char*, const QString*> texts[] = {
    {"title", &DisplayName},
    {"firstName", &FirstName},
    {"lastName", &LastName},
    {"middleName", &MiddleName},
    {"prefix", &Prefix},
    {"suffix", &Suffix},
    {"nickname", &NickName},
    {"firstNamePhonetic", &FirstNamePhonetic},
    {"lastNamePhonetic", &LastNamePhonetic},
    {"middleNamePhonetic", &MiddleNamePhonetic},
    {"organization", &Organization},
    {"jobTitle", &JobTitle},
    {"department", &Department},
    {"note", &Notes}};
  for (const auto& [name, value] : texts)
    AddText(element, name, *value);
  // Writes the type as the first child of each entry, even when it is empty.
  auto typed = [](TXMLNode& one, const QString& type) {
    AddValue(one, QStringLiteral("type"), AnSValues::FilterString(type));
  };
  WriteEntries(element, "emails", "email", EMails, [&](TXMLNode& one, const TAnSEMail& e) {
    typed(one, e.FieldType);
    AddValue(one, QStringLiteral("value"), AnSValues::FilterString(e.Address));
  });
  WriteEntries(element, "addresses", "address", Addresses, [&](TXMLNode& one, const TAnSAddress& a) {
    typed(one, a.FieldType);
    const std::pair<const char*, const QString*> parts[] = {
      {"streets", &a.Street}, {"city", &a.City},   {"state", &a.State},           {"zip", &a.ZIP},
      {"country", &a.Country}, {"poBox", &a.POBox}, {"neighborhood", &a.Neighborhood}};
    bool written = false;
    // Tests for empty, not for blank: a city of one space counts as a part and keeps the formatted
    // text out. With city "Oslo" and a formatted text, only the city is sent.
    for (const auto& [name, value] : parts)
      if (!value->isEmpty())
      {
        AddValue(one, QString::fromLatin1(name), AnSValues::FilterString(*value));
        written = true;
      }
    // The formatted text stands in only for an address without parts.
    if (!written && !a.Formatted.isEmpty())
      AddValue(one, QStringLiteral("formatted"), AnSValues::FilterString(a.Formatted));
  });
  WriteEntries(element, "phones", "phone", Phones, [&](TXMLNode& one, const TAnSPhone& p) {
    typed(one, p.FieldType);
    AddValue(one, QStringLiteral("number"), AnSValues::FilterString(p.Number));
  });
  WriteEntries(element, "IMs", "IM", IMs, [&](TXMLNode& one, const TAnSIM& im) {
    typed(one, im.FieldType);
    AddValue(one, QStringLiteral("service"), AnSValues::FilterString(im.Service));
    AddValue(one, QStringLiteral("username"), AnSValues::FilterString(im.ID));
  });
  WriteEntries(element, "urls", "url", URLs, [&](TXMLNode& one, const TAnSURL& u) {
    typed(one, u.FieldType);
    AddValue(one, QStringLiteral("link"), AnSValues::FilterString(u.Link));
  });
  WriteEntries(element, "contactEvents", "contactEvent", Events, [&](TXMLNode& one, const TAnSContactEvent& e) {
    typed(one, e.FieldType);
    AddValue(one, QStringLiteral("value"), AnSValues::FilterString(e.Date));
  });
  // Reads through the stored pointers, so a group must be taken out of its contacts before it is
  // destroyed.
  for (const TAnSContGroup* group : FGroups)
    AddValue(element, QStringLiteral("groupID"), group->ID());
  return element;
}

void TAnSContact::FromXML(TXMLNode& Element)
{
  // The lists and groups have to be emptied because the loop below only appends; reading a contact
  // a second time would otherwise double its e-mails and phones.
  FGroups.clear();
  FID = 0;
  FContactID = 0;
  FContactVersion = 0;
  EMails.clear();
  Addresses.clear();
  Phones.clear();
  IMs.clear();
  URLs.clear();
  Events.clear();
  Photo.clear();
  // Runs parallel to the names array below: the entry at an index receives the text of the element
  // named at the same index. "suffix" is at index 5, and so is &Suffix. A new field needs an entry
  // at the same position in both, as the loop takes its bound from names alone.
  QString* const texts[] = {&DisplayName,  &FirstName,         &LastName,         &MiddleName,
                            &Prefix,       &Suffix,            &NickName,         &FirstNamePhonetic,
                            &LastNamePhonetic, &MiddleNamePhonetic, &Organization, &JobTitle,
                            &Department,   &FAccountName,      &FAccountType};
  const char* const names[] = {"title",           "firstName",          "lastName",     "middleName",
                               "prefix",          "suffix",             "nickname",     "firstNamePhonetic",
                               "lastNamePhonetic", "middleNamePhonetic", "organization", "jobTitle",
                               "department",      "accountName",        "accountType"};
  for (const auto& child : Element.ChildNodes())
  {
    // The note is handled outside the table because its line breaks are converted. A groupID for
    // which the server returns no group adds nothing, as AddToGroup ignores null. Names found
    // neither here nor in the table are skipped.
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      FID = IntOf(text);
    else if (name == u"contactId")
      FContactID = IntOf(text);
    else if (name == u"contactVersion")
      FContactVersion = IntOf(text);
    else if (name == u"note")
      Notes = AnSValues::ToCRLF(text);
    else if (name == u"thumbnail")
      Photo = AnSValues::ReadPicture(text);
    else if (name == u"groupID")
      AddToGroup(FAnServer.FindContGroupByID(IntOf(text)));
    else if (name == u"emails")
      ReadEntries(*child, QStringLiteral("email"), EMails, [](TAnSEMail& e, const QString& n, const QString& v) {
        if (n == u"type")
          e.FieldType = v;
        else if (n == u"value")
          e.Address = v;
      });
    else if (name == u"addresses")
      ReadEntries(*child, QStringLiteral("address"), Addresses,
                  [](TAnSAddress& a, const QString& n, const QString& v) {
                    // Streets and the formatted text may span lines and get their line breaks
                    // converted. The formatted text is kept here even beside separate parts,
                    // although GetXMLDoc then leaves it out.
                    if (n == u"type")
                      a.FieldType = v;
                    else if (n == u"streets")
                      a.Street = AnSValues::ToCRLF(v);
                    else if (n == u"city")
                      a.City = v;
                    else if (n == u"state")
                      a.State = v;
                    else if (n == u"zip")
                      a.ZIP = v;
                    else if (n == u"country")
                      a.Country = v;
                    else if (n == u"poBox")
                      a.POBox = v;
                    else if (n == u"neighborhood")
                      a.Neighborhood = v;
                    else if (n == u"formatted")
                      a.Formatted = AnSValues::ToCRLF(v);
                  });
    else if (name == u"phones")
      ReadEntries(*child, QStringLiteral("phone"), Phones, [](TAnSPhone& p, const QString& n, const QString& v) {
        if (n == u"type")
          p.FieldType = v;
        else if (n == u"number")
          p.Number = v;
      });
    else if (name == u"IMs")
      ReadEntries(*child, QStringLiteral("IM"), IMs, [](TAnSIM& im, const QString& n, const QString& v) {
        if (n == u"type")
          im.FieldType = v;
        else if (n == u"service")
          im.Service = v;
        else if (n == u"username")
          im.ID = v;
      });
    else if (name == u"urls")
      ReadEntries(*child, QStringLiteral("url"), URLs, [](TAnSURL& u, const QString& n, const QString& v) {
        if (n == u"type")
          u.FieldType = v;
        else if (n == u"link")
          u.Link = v;
      });
    else if (name == u"contactEvents")
      ReadEntries(*child, QStringLiteral("contactEvent"), Events,
                  [](TAnSContactEvent& e, const QString& n, const QString& v) {
                    if (n == u"type")
                      e.FieldType = v;
                    else if (n == u"value")
                      e.Date = v;
                  });
    else
      for (size_t i = 0; i < std::size(names); ++i)
        if (name == QLatin1String(names[i]))
          *texts[i] = text;
  }
}

void TAnSContact::Store(bool Batch)
{
  // Has to come before the group check, so that a deleted contact's groups stay untouched. It also
  // means FlagStored below cannot fail, which is why its result is ignored.
  if (Deleted())
    return;
  CheckIsInGroup();
  FlagStored();
  if (!Batch)
    FAnServer.BatchStoreContacts(false);
}

void TAnSContact::Delete(bool Batch, bool RawContactOnly)
{
  // Set before anything is sent, so that DeleteRawOnly already gives the right answer while the
  // batch store runs.
  FDeleteRawOnly = RawContactOnly;
  SetDeleted(true);
  SetError(0);
  if (Batch)
    return;
  // As with groups, a contact without an id is not sent but only removed from the server's items.
  if (FID != 0)
    FAnServer.BatchStoreContacts(false);
  else
    FAnServer.RemoveBasicItem(this);
}
