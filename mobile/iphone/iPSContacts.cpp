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
  Day = static_cast<int>(ChildInteger(Element, QStringLiteral("day")));
  Month = static_cast<int>(ChildInteger(Element, QStringLiteral("month")));
  Year = Element.ChildNodes().FindNode(QStringLiteral("year"))
           ? static_cast<int>(ChildInteger(Element, QStringLiteral("year")))
           : 1;
  return EncodeDate(Year, Month, Day);
}

void AddDay(TXMLNode& Element, int Year, int Month, int Day)
{
  if (Year > 1)
    AddValue(Element, QStringLiteral("year"), Year);
  AddValue(Element, QStringLiteral("month"), Month);
  AddValue(Element, QStringLiteral("day"), Day);
}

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
  if (!ID().isEmpty())
    AddValue(element, QStringLiteral("id"), ID());
  AddValue(element, QStringLiteral("name"), FName);
  return element;
}

void TiPSContGroup::WriteDeleteID(TXMLNode& Element) const
{
  AddValue(Element, QStringLiteral("id"), ID());
}

void TiPSContGroup::Store(bool Batch)
{
  if (FlagStored() && !Batch)
    FiPServer.BatchStoreContacts(false);
}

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
  if (!DisplayName.trimmed().isEmpty())
    return DisplayName;
  return (FirstName + u' ' + LastName).trimmed();
}

void TiPSContact::AddToGroup(TiPSContGroup* Group)
{
  if (Group && !IsInGroup(Group))
    FGroups.push_back(Group);
}

bool TiPSContact::IsInGroup(const TiPSContGroup* Group) const
{
  return !Group || std::find(FGroups.begin(), FGroups.end(), Group) != FGroups.end();
}

void TiPSContact::RemoveFromGroup(const TiPSContGroup* Group)
{
  if (Group)
    FGroups.erase(std::remove(FGroups.begin(), FGroups.end(), Group), FGroups.end());
}

void TiPSContact::FromXML(TXMLNode& Element)
{
  ResetWireState();
  FGroups.clear();
  FCreated = TDateTime();
  SetUpdatedTime(TDateTime());
  Birthday = TDateTime();
  for (QString* text : {&FirstName, &LastName, &MiddleName, &Prefix, &Suffix, &NickName, &FirstNamePhonetic,
                        &LastNamePhonetic, &MiddleNamePhonetic, &Organization, &JobTitle, &Department, &DisplayName,
                        &Notes})
    text->clear();
  EMails.clear();
  Addresses.clear();
  Dates.clear();
  Phones.clear();
  IMs.clear();
  URLs.clear();

  const std::pair<const char*, QString*> texts[] = {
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
    {"title", &DisplayName},
  };
  for (const auto& child : Element.ChildNodes())
  {
    if (child->NodeType() != ntElement)
      continue;
    TXMLNode& node = *child;
    const QString name = node.NodeName();
    const auto text = std::find_if(std::begin(texts), std::end(texts),
                                   [&name](const auto& entry) { return name == QLatin1String(entry.first); });
    if (text != std::end(texts))
      *text->second = node.Text();
    else if (name == u"recordId")
      SetID(IntegerID(node, name));
    else if (name == u"note")
      Notes = WireCRLF(node.Text());
    else if (name == u"birthday")
    {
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
        a.Street = WireCRLF(e.ChildValues(QStringLiteral("streets")));
        a.City = e.ChildValues(QStringLiteral("city"));
        a.State = e.ChildValues(QStringLiteral("state"));
        a.ZIP = e.ChildValues(QStringLiteral("zip"));
        a.Country = e.ChildValues(QStringLiteral("country"));
      });
    else if (name == u"dates")
      ReadEntries(node, Dates, [](TXMLNode& e, TiPSDate& d) {
        d.FieldType = e.ChildValues(QStringLiteral("type"));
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

TXMLNode& TiPSContact::WriteXML(TXMLNode& List) const
{
  TXMLNode& element = AddValue(List, QStringLiteral("contact"), QString());
  if (!ID().isEmpty())
    AddValue(element, QStringLiteral("recordId"), ID());
  AddText(element, QStringLiteral("title"), DisplayName);
  const std::pair<const char*, const QString*> texts[] = {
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
    {"note", &Notes},
  };
  for (const auto& [name, value] : texts)
    AddText(element, QString::fromLatin1(name), *value);
  if (!Birthday.IsNone())
  {
    int year, month, day;
    DecodeDate(Birthday, year, month, day);
    AddDay(AddValue(element, QStringLiteral("birthday"), QString()), year, month, day);
  }
  auto list = [&element](const char* name, bool any) -> TXMLNode* {
    return any ? &AddValue(element, QString::fromLatin1(name), QString()) : nullptr;
  };
  if (TXMLNode* emails = list("emails", !EMails.empty()))
    for (const TiPSEMail& m : EMails)
    {
      TXMLNode& e = AddValue(*emails, QStringLiteral("email"), QString());
      AddValue(e, QStringLiteral("type"), m.FieldType);
      AddValue(e, QStringLiteral("value"), m.Address);
    }
  if (TXMLNode* addresses = list("addresses", !Addresses.empty()))
    for (const TiPSAddress& a : Addresses)
    {
      TXMLNode& e = AddValue(*addresses, QStringLiteral("address"), QString());
      AddValue(e, QStringLiteral("type"), a.FieldType);
      AddText(e, QStringLiteral("streets"), a.Street);
      AddText(e, QStringLiteral("city"), a.City);
      AddText(e, QStringLiteral("state"), a.State);
      AddText(e, QStringLiteral("zip"), a.ZIP);
      AddText(e, QStringLiteral("country"), a.Country);
    }
  if (TXMLNode* dates = list("dates", !Dates.empty()))
    for (const TiPSDate& d : Dates)
    {
      TXMLNode& e = AddValue(*dates, QStringLiteral("date"), QString());
      AddValue(e, QStringLiteral("type"), d.FieldType);
      AddDay(e, d.Year, d.Month, d.Day);
    }
  if (TXMLNode* phones = list("phones", !Phones.empty()))
    for (const TiPSPhone& p : Phones)
    {
      TXMLNode& e = AddValue(*phones, QStringLiteral("phone"), QString());
      AddValue(e, QStringLiteral("type"), p.FieldType);
      AddValue(e, QStringLiteral("number"), p.Number);
    }
  if (TXMLNode* ims = list("IMs", !IMs.empty()))
    for (const TiPSIM& m : IMs)
    {
      TXMLNode& e = AddValue(*ims, QStringLiteral("IM"), QString());
      AddValue(e, QStringLiteral("type"), m.FieldType);
      AddValue(e, QStringLiteral("service"), m.Service);
      AddValue(e, QStringLiteral("username"), m.ID);
    }
  if (TXMLNode* urls = list("urls", !URLs.empty()))
    for (const TiPSURL& u : URLs)
    {
      TXMLNode& e = AddValue(*urls, QStringLiteral("url"), QString());
      AddValue(e, QStringLiteral("type"), u.FieldType);
      AddValue(e, QStringLiteral("link"), u.Link);
    }
  for (const TiPSContGroup* group : FGroups)
    AddValue(element, QStringLiteral("groupID"), group->IntID());
  return element;
}

void TiPSContact::Store(bool Batch)
{
  if (Deleted())
    return;
  SetUpdatedTime(Clock::Now());
  FlagStored();
  if (!Batch)
    FiPServer.BatchStoreContacts(false);
}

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
