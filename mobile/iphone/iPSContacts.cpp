/*
 * Translates contacts and contact groups between the phone's XML elements and objects, and hands
 * local changes to the phone server. A table of plain text fields drives clearing, reading and
 * writing alike, while two templates handle the labelled lists such as phones and addresses. Store
 * and Delete flag the item and, unless batched, have the server send the contacts at once. Groups
 * have to be known to the server before the contacts are read, because a contact turns each group
 * id into a pointer to the server's group.
 */
#include "iPSContacts.h"

#include <algorithm>

#include "foundation/core/Clock.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/iphone/iPSTasks.h"
#include "mobile/iphone/iPhoneServer.h"
#include "mobile/protocol/CommandMessage.h"

namespace
{
// A phone id as the wire item keeps it: 0 is the id of an item the phone does not have.
QString IntegerID(const TXMLNode& Node, const QString& Name)
{
  // The text is rebuilt from the number, so equal ids compare equal as strings. "17" stays "17",
  // while "0" becomes an empty string, which Delete and WriteXML take as not yet on the phone.
  const int64_t id = ToInteger(Node.Text(), Name);
  return id == 0 ? QString() : QString::number(static_cast<int32_t>(id));
}

// A text written only when it holds more than blanks, and then as it stands.
void AddText(TXMLNode& Parent, const QString& Name, const QString& Value)
{
  if (!Value.trimmed().isEmpty())
    AddValue(Parent, Name, Value);
}

// Year, month and day; a date without year carries year 1 and is written without it.
TDateTime ReadDay(TXMLNode& Element, int& Year, int& Month, int& Day)
{
  // Gives the date twice: as the return value and as its parts. A birthday uses the first, an
  // entry of the "dates" list the second.
  Day = static_cast<int>(ChildInteger(Element, QStringLiteral("day")));
  Month = static_cast<int>(ChildInteger(Element, QStringLiteral("month")));
  Year = Element.ChildNodes().FindNode(QStringLiteral("year"))
           ? static_cast<int>(ChildInteger(Element, QStringLiteral("year")))
           : 1;
  return EncodeDate(Year, Month, Day);
}

void AddDay(TXMLNode& Element, int Year, int Month, int Day)
{
  // Undoes the placeholder of ReadDay: 1 May without a year is read as year 1, month 5, day 1 and
  // goes out as month 5 and day 1. A real year such as 1980 is written.
  if (Year > 1)
    AddValue(Element, QStringLiteral("year"), Year);
  AddValue(Element, QStringLiteral("month"), Month);
  AddValue(Element, QStringLiteral("day"), Day);
}

// The contact's plain texts by element name, in the order they are written ("title" comes first
// and "note" last; both have readers of their own).
struct TTextElement
{
  const char* Name;
  // A pointer to member, so that one loop can reach the same field in whichever contact it works
  // on.
  QString TiPSContact::*Member;
};
// A row added here is cleared, read and written with no other change. The order of the rows is the
// order of the elements sent.
const TTextElement TextElements[] = {
  {"firstName", &TiPSContact::FirstName},
  {"lastName", &TiPSContact::LastName},
  {"middleName", &TiPSContact::MiddleName},
  {"prefix", &TiPSContact::Prefix},
  {"suffix", &TiPSContact::Suffix},
  {"nickname", &TiPSContact::NickName},
  {"firstNamePhonetic", &TiPSContact::FirstNamePhonetic},
  {"lastNamePhonetic", &TiPSContact::LastNamePhonetic},
  {"middleNamePhonetic", &TiPSContact::MiddleNamePhonetic},
  {"organization", &TiPSContact::Organization},
  {"jobTitle", &TiPSContact::JobTitle},
  {"department", &TiPSContact::Department},
};

// A list of labelled entries, written only when it holds any: each entry its "type" first.
template <class T, class TWrite>
void WriteEntries(TXMLNode& Parent, const char* List, const char* Item, const std::vector<T>& Entries, TWrite Write)
{
  // Returning early keeps an empty list element out of the contact.
  if (Entries.empty())
    return;
  TXMLNode& list = AddValue(Parent, QString::fromLatin1(List), QString());
  for (const T& entry : Entries)
  {
    TXMLNode& element = AddValue(list, QString::fromLatin1(Item), QString());
    AddValue(element, QStringLiteral("type"), entry.FieldType);
    // The callback adds what is particular to the entry's kind, after the type that the kinds
    // share.
    Write(element, entry);
  }
}

// Each child element becomes one entry, whatever its name; text between the elements is skipped.
// Entries are appended, so the caller empties the list before reading a contact.
template <class T, class TFill>
void ReadEntries(TXMLNode& List, std::vector<T>& Entries, TFill Fill)
{
  for (const auto& child : List.ChildNodes())
    if (child->NodeType() == ntElement)
    {
      T entry;
      Fill(*child, entry);
      Entries.push_back(entry);
    }
}
}

// Groups

void TiPSContGroup::FromXML(TXMLNode& Element)
{
  // Clears what an earlier reading left, so that a group sent without a name ends up with an empty
  // one.
  ResetWireState();
  FName.clear();
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName();
    if (name == u"id")
      SetID(IntegerID(*child, name));
    else if (name == u"name")
      FName = child->Text();
  }
}

QString TiPSContGroup::GetXML() const
{
  return WireItemXML(*this);
}

TXMLNode& TiPSContGroup::WriteXML(TXMLNode& List) const
{
  TXMLNode& element = AddValue(List, QStringLiteral("group"), QString());
  // A new group has no phone id yet and goes out with its name alone.
  if (!ID().isEmpty())
    AddValue(element, QStringLiteral("id"), ID());
  AddValue(element, QStringLiteral("name"), FName);
  return element;
}

void TiPSContGroup::WriteDeleteID(TXMLNode& Element) const
{
  AddValue(Element, QStringLiteral("id"), ID());
}

// A batching caller has to start the sending itself after its last change; here it starts only if
// FlagStored returned true.
void TiPSContGroup::Store(bool Batch)
{
  if (FlagStored() && !Batch)
    FiPServer.BatchStoreContacts(false);
}

// A group with a phone id stays until its deletion has been sent. One without an id is unknown to
// the phone and is removed at once, as the last step, since the object is not to be used
// afterwards.
void TiPSContGroup::Delete(bool Batch)
{
  FlagDeleted();
  if (Batch)
    return;
  if (!ID().isEmpty())
    FiPServer.BatchStoreContacts(false);
  else
    FiPServer.RemoveContGroup(this);
}

// Contacts

QString TiPSContact::GetTitle() const
{
  // The display name wins if it holds more than blanks. Otherwise the names are joined, and
  // trimming drops the blank left by a missing one: "Ann" with no last name gives "Ann". This
  // fallback is for showing; WriteXML sends DisplayName itself.
  if (!DisplayName.trimmed().isEmpty())
    return DisplayName;
  return (FirstName + u' ' + LastName).trimmed();
}

// Ignores null and a group already listed, so each group appears once in FGroups and one groupID
// is written for it. The contact is not flagged here; a Store has to follow for the phone to learn
// of it.
void TiPSContact::AddToGroup(TiPSContGroup* Group)
{
  if (Group && !IsInGroup(Group))
    FGroups.push_back(Group);
}

bool TiPSContact::IsInGroup(const TiPSContGroup* Group) const
{
  // Null stands for no particular group, and every contact counts as being in it.
  return !Group || std::find(FGroups.begin(), FGroups.end(), Group) != FGroups.end();
}

void TiPSContact::RemoveFromGroup(const TiPSContGroup* Group)
{
  // Changes nothing when the group is null or not in the list. As with AddToGroup, the change is
  // sent only after a Store.
  if (Group)
    FGroups.erase(std::remove(FGroups.begin(), FGroups.end(), Group), FGroups.end());
}

void TiPSContact::FromXML(TXMLNode& Element)
{
  // An element left out has to mean an empty field, so everything read below is cleared first. The
  // lists need it doubly, because their entries are appended. A new field read in the loop belongs
  // here too.
  ResetWireState();
  FGroups.clear();
  FCreated = TDateTime();
  SetUpdatedTime(TDateTime());
  Birthday = TDateTime();
  for (const TTextElement& text : TextElements)
    (this->*text.Member).clear();
  DisplayName.clear();
  Notes.clear();
  EMails.clear();
  Addresses.clear();
  Dates.clear();
  Phones.clear();
  IMs.clear();
  URLs.clear();

  for (const auto& child : Element.ChildNodes())
  {
    if (child->NodeType() != ntElement)
      continue;
    TXMLNode& node = *child;
    const QString name = node.NodeName();
    // The table is searched first; names it does not hold fall through to the elements that need
    // treatment of their own.
    const auto text = std::find_if(std::begin(TextElements), std::end(TextElements),
                                   [&name](const TTextElement& entry) { return name == QLatin1String(entry.Name); });
    if (text != std::end(TextElements))
      this->*text->Member = node.Text();
    else if (name == u"title")
      DisplayName = node.Text();
    else if (name == u"recordId")
      SetID(IntegerID(node, name));
    else if (name == u"note")
      Notes = WireCRLF(node.Text());
    else if (name == u"birthday")
    {
      // The parts are needed only for the call; the birthday is kept as one date value, with year
      // 1 when the phone gave no year.
      int year, month, day;
      Birthday = ReadDay(node, year, month, day);
    }
    else if (name == u"emails")
      ReadEntries(node, EMails, [](TXMLNode& e, TiPSEMail& m) {
        m.FieldType = e.ChildValues(QStringLiteral("type"));
        m.Address = e.ChildValues(QStringLiteral("value"));
      });
    else if (name == u"addresses")
      ReadEntries(node, Addresses, [](TXMLNode& e, TiPSAddress& a) {
        a.FieldType = e.ChildValues(QStringLiteral("type"));
        // Streets may run over several lines, so their line breaks are converted as in the note.
        a.Street = WireCRLF(e.ChildValues(QStringLiteral("streets")));
        a.City = e.ChildValues(QStringLiteral("city"));
        a.State = e.ChildValues(QStringLiteral("state"));
        a.ZIP = e.ChildValues(QStringLiteral("zip"));
        a.Country = e.ChildValues(QStringLiteral("country"));
      });
    else if (name == u"dates")
      ReadEntries(node, Dates, [](TXMLNode& e, TiPSDate& d) {
        d.FieldType = e.ChildValues(QStringLiteral("type"));
        // Here the parts are kept and the returned date is dropped, which lets WriteXML pass them
        // on without decoding.
        ReadDay(e, d.Year, d.Month, d.Day);
      });
    else if (name == u"phones")
      ReadEntries(node, Phones, [](TXMLNode& e, TiPSPhone& p) {
        p.FieldType = e.ChildValues(QStringLiteral("type"));
        p.Number = e.ChildValues(QStringLiteral("number"));
      });
    else if (name == u"IMs")
      ReadEntries(node, IMs, [](TXMLNode& e, TiPSIM& m) {
        m.FieldType = e.ChildValues(QStringLiteral("type"));
        m.Service = e.ChildValues(QStringLiteral("service"));
        m.ID = e.ChildValues(QStringLiteral("username"));
      });
    else if (name == u"urls")
      ReadEntries(node, URLs, [](TXMLNode& e, TiPSURL& u) {
        u.FieldType = e.ChildValues(QStringLiteral("type"));
        u.Link = e.ChildValues(QStringLiteral("link"));
      });
    else if (name == u"dateCreated")
      FCreated = FiPServer.PhoneTimeToLocal(ReadTimeStamp(node, true));
    else if (name == u"dateModified")
      SetUpdatedTime(FiPServer.PhoneTimeToLocal(ReadTimeStamp(node, true)));
    else if (name == u"groupID")
      AddToGroup(FiPServer.FindContGroupByID(static_cast<int32_t>(ToInteger(node.Text(), name))));
  }
}

QString TiPSContact::GetXML() const
{
  return WireItemXML(*this);
}

// Blank texts are left out and the others go out untrimmed. The creation and change times are read
// from the phone but not sent back.
TXMLNode& TiPSContact::WriteXML(TXMLNode& List) const
{
  TXMLNode& element = AddItemElement(List, QStringLiteral("contact"), ID());
  AddText(element, QStringLiteral("title"), DisplayName);
  for (const TTextElement& text : TextElements)
    AddText(element, QString::fromLatin1(text.Name), this->*text.Member);
  AddText(element, QStringLiteral("note"), Notes);
  if (!Birthday.IsNone())
  {
    int year, month, day;
    // Decoding gives back year 1 for a birthday without a year, and AddDay then leaves the year
    // out.
    DecodeDate(Birthday, year, month, day);
    AddDay(AddValue(element, QStringLiteral("birthday"), QString()), year, month, day);
  }
  WriteEntries(element, "emails", "email", EMails,
               [](TXMLNode& e, const TiPSEMail& m) { AddValue(e, QStringLiteral("value"), m.Address); });
  WriteEntries(element, "addresses", "address", Addresses, [](TXMLNode& e, const TiPSAddress& a) {
    // Blank parts of an address are skipped, unlike the values of e-mails, phones, IMs and links,
    // which are written even when empty. An address with no parts still goes out with its type.
    AddText(e, QStringLiteral("streets"), a.Street);
    AddText(e, QStringLiteral("city"), a.City);
    AddText(e, QStringLiteral("state"), a.State);
    AddText(e, QStringLiteral("zip"), a.ZIP);
    AddText(e, QStringLiteral("country"), a.Country);
  });
  WriteEntries(element, "dates", "date", Dates,
               [](TXMLNode& e, const TiPSDate& d) { AddDay(e, d.Year, d.Month, d.Day); });
  WriteEntries(element, "phones", "phone", Phones,
               [](TXMLNode& e, const TiPSPhone& p) { AddValue(e, QStringLiteral("number"), p.Number); });
  WriteEntries(element, "IMs", "IM", IMs, [](TXMLNode& e, const TiPSIM& m) {
    AddValue(e, QStringLiteral("service"), m.Service);
    AddValue(e, QStringLiteral("username"), m.ID);
  });
  WriteEntries(element, "urls", "url", URLs,
               [](TXMLNode& e, const TiPSURL& u) { AddValue(e, QStringLiteral("link"), u.Link); });
  // One element for each group, in the order the contact joined them. The pointers are followed
  // here, so a group must leave the contact's list before it is destroyed.
  for (const TiPSContGroup* group : FGroups)
    AddValue(element, QStringLiteral("groupID"), group->IntID());
  return element;
}

void TiPSContact::Store(bool Batch)
{
  // A deleted contact stays deleted: storing it changes neither its flags nor its time.
  if (Deleted())
    return;
  // The change time is set here with Batch as well, so it tells when the contact was changed and
  // not when it was sent.
  SetUpdatedTime(Clock::Now());
  FlagStored();
  if (!Batch)
    FiPServer.BatchStoreContacts(false);
}

// The time is stamped for a deletion too. The contact then follows the same course as a group:
// only flagged with Batch, sent if it has a phone id, and otherwise removed locally with nothing
// done to it afterwards.
void TiPSContact::Delete(bool Batch)
{
  SetUpdatedTime(Clock::Now());
  FlagDeleted();
  if (Batch)
    return;
  if (!ID().isEmpty())
    FiPServer.BatchStoreContacts(false);
  else
    FiPServer.RemoveContact(this);
}
