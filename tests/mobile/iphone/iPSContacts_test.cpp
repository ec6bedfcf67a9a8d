/*
 * Checks how contacts and contact groups turn from XML into fields and back, and what happens to
 * their links when something is deleted. The tests create items through the fixture's Server, fill
 * them either from a parsed element or field by field, and then compare the fields or a flattened
 * form of GetXML. Contacts hold pointers to the server's own group objects, so a group has to
 * exist there, with its number set, before a contact naming it is read.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/text/XMLDocument.h"
#include "phone/PhoneTestServer.h"

using namespace ZelkTest;

namespace
{
class iPSContactsTest : public TPhoneServerFixture
{
protected:
  // The parsed document ends with this call, so whatever the tests check afterwards must be held
  // by the contact itself. An exception from FromXML passes through to the caller, which the test
  // of broken numbers relies on.
  static void Read(TiPSContact& contact, const QString& xml)
  {
    TXMLDocument document;
    document.LoadFromXML(xml);
    contact.FromXML(*document.DocumentElement());
  }

  // The element names and texts of an item's XML, one "name=text" per element, nested ones
  // with their parents' names ("birthday/month=3").
  static QStringList Flat(const QString& xml)
  {
    TXMLDocument document;
    document.LoadFromXML(xml);
    QStringList lines;
    // A std::function rather than a plain lambda, because the walk calls itself by name. It starts
    // with an empty path, so the root's own name never shows up: a month inside a contact's
    // birthday gives "birthday/month=3", not "contact/birthday/month=3".
    std::function<void(TXMLNode&, const QString&)> walk = [&](TXMLNode& node, const QString& path) {
      bool leaf = true;
      for (const auto& child : node.ChildNodes())
        if (child->NodeType() == ntElement)
        {
          leaf = false;
          walk(*child, path.isEmpty() ? child->NodeName() : path + u'/' + child->NodeName());
        }
      // Only elements without child elements give a line, so a parent shows up merely as a prefix.
      // An empty element still gives "name=", which lets a test tell it from one that was left
      // out.
      if (leaf)
        lines << path + u'=' + node.Text();
    };
    walk(*document.DocumentElement(), QString());
    return lines;
  }

  // The group is on the server's list from here on, and its number is what a contact's groupID is
  // matched against.
  TiPSContGroup* Group(int id, const QString& name)
  {
    TiPSContGroup* group = Server.NewContGroup();
    group->SetID(QString::number(id));
    group->SetName(name);
    return group;
  }
};

// Holds one or more entries of each repeated kind and several edge cases: a birthday without a
// year, a phone without a type, LF line breaks in the note and street, a UTC time, and an unknown
// group number between two known ones. The type labels contain angle brackets, which have to be
// escaped inside the XML.
const QString FullContact = QStringLiteral(
  "<contact><recordId>42</recordId><title>Dr. Ann</title><firstName>Ann</firstName><lastName>Lee</lastName>"
  "<organization>ACME</organization><note>a\nb</note>"
  "<birthday><day>9</day><month>3</month></birthday>"
  "<emails><email><type>_$!&lt;Home&gt;!$_</type><value>ann@example.org</value></email></emails>"
  "<addresses><address><type>_$!&lt;Work&gt;!$_</type><streets>1 Road\nFloor 2</streets><city>Town</city>"
  "</address></addresses>"
  "<dates><date><type>anniversary</type><year>2001</year><month>6</month><day>1</day></date></dates>"
  "<phones><phone><type>_$!&lt;Mobile&gt;!$_</type><number>+49 1</number></phone><phone><number>5</number></phone>"
  "</phones>"
  "<IMs><IM><type>_$!&lt;Home&gt;!$_</type><service>Skype</service><username>ann.l</username></IM></IMs>"
  "<urls><url><type>_$!&lt;Homepage&gt;!$_</type><link>https://ann.example.org</link></url></urls>"
  "<dateModified><year>2024</year><month>3</month><day>5</day><hour>9</hour><minute>30</minute><second>0</second>"
  "</dateModified>"
  "<groupID>7</groupID><groupID>99</groupID><groupID>8</groupID></contact>");

TEST_F(iPSContactsTest, AContactIsReadWithItsEntriesAndKnownGroups)
{
  // Both groups are made before the read. Number 99 is left without one on purpose.
  TiPSContGroup* friends = Group(7, "Friends");
  TiPSContGroup* work = Group(8, "Work");
  TiPSContact* contact = Server.NewContact();
  Read(*contact, FullContact);
  // Reading the same element again gives the same contact, not doubled entries.
  Read(*contact, FullContact);

  EXPECT_EQ(contact->ID(), "42");
  EXPECT_EQ(contact->GetTitle(), "Dr. Ann");
  EXPECT_EQ(contact->FirstName, "Ann");
  EXPECT_EQ(contact->Organization, "ACME");
  // The phone's LF becomes CRLF in the field; writing turns it back into LF.
  EXPECT_EQ(contact->Notes, "a\r\nb");
  EXPECT_EQ(contact->Birthday, EncodeDate(1, 3, 9)) << "a birthday without year reads as year 1";
  ASSERT_EQ(contact->EMails.size(), 1u);
  EXPECT_EQ(contact->EMails[0].FieldType, "_$!<Home>!$_");
  EXPECT_EQ(contact->EMails[0].Address, "ann@example.org");
  ASSERT_EQ(contact->Addresses.size(), 1u);
  EXPECT_EQ(contact->Addresses[0].Street, "1 Road\r\nFloor 2");
  EXPECT_EQ(contact->Addresses[0].City, "Town");
  EXPECT_EQ(contact->Addresses[0].Country, "") << "a missing part reads as empty";
  ASSERT_EQ(contact->Dates.size(), 1u);
  EXPECT_EQ(contact->Dates[0].Year, 2001);
  ASSERT_EQ(contact->Phones.size(), 2u);
  EXPECT_EQ(contact->Phones[1].FieldType, "");
  EXPECT_EQ(contact->IMs.at(0).ID, "ann.l");
  EXPECT_EQ(contact->URLs.at(0).Link, "https://ann.example.org");
  // 09:30 UTC is 10:30 in Berlin.
  EXPECT_NEAR(contact->UpdatedTime().Value(), EncodeDateTime(2024, 3, 5, 10, 30, 0, 0).Value(), 1e-6);
  // Group 99 is not on the phone's list.
  ASSERT_EQ(contact->GroupsCount(), 2);
  // Skipping 99 leaves no gap: 7, 99, 8 in the XML become the indexes 0 and 1, in the order of the
  // elements.
  EXPECT_EQ(contact->GetGroup(0), friends);
  EXPECT_EQ(contact->GetGroup(1), work);
}

TEST_F(iPSContactsTest, AContactIsWrittenInItsOrderWithoutBlankTextsOrDates)
{
  TiPSContGroup* friends = Group(7, "Friends");
  TiPSContGroup* work = Group(8, "Work");
  TiPSContact* contact = Server.NewContact();
  contact->FirstName = "Ann";
  // Only spaces, so no middleName line is expected below.
  contact->MiddleName = "   ";
  contact->Notes = "a\r\nb";
  // Year 1 stands for a birthday without a year, the same convention as in reading, so only month
  // and day are written.
  contact->Birthday = EncodeDate(1, 3, 9);
  // The parts left empty give no elements; only type and country reach the XML.
  contact->Addresses.push_back({"_$!<Home>!$_", "Norway", "", "", "", ""});
  contact->Dates.push_back({"anniversary", 2001, 6, 1});
  // The number comes first in this initializer, although the XML has the type before it.
  contact->Phones.push_back({"+49 1", "_$!<Mobile>!$_"});
  contact->AddToGroup(friends);
  contact->AddToGroup(work);
  // Adding a group a second time or adding null changes nothing: the output has groupID 7 and 8
  // once each.
  contact->AddToGroup(friends);
  contact->AddToGroup(nullptr);

  EXPECT_EQ(
    Flat(contact->GetXML()),
    (QStringList{"firstName=Ann", "note=a\nb", "birthday/month=3", "birthday/day=9",
                 "addresses/address/type=_$!<Home>!$_", "addresses/address/country=Norway",
                 "dates/date/type=anniversary", "dates/date/year=2001", "dates/date/month=6", "dates/date/day=1",
                 "phones/phone/type=_$!<Mobile>!$_", "phones/phone/number=+49 1", "groupID=7", "groupID=8"}));

  // Until now the contact had no id and wrote no recordId; with one, that element comes first.
  contact->SetID("42");
  contact->Birthday = EncodeDate(1980, 3, 9);
  contact->RemoveFromGroup(friends);
  const QStringList flat = Flat(contact->GetXML());
  EXPECT_EQ(flat.first(), "recordId=42");
  EXPECT_TRUE(flat.contains("birthday/year=1980"));
  EXPECT_EQ(flat.last(), "groupID=8");
  EXPECT_EQ(flat.filter("groupID").size(), 1);
}

TEST_F(iPSContactsTest, TheTitleFallsBackToTheNames)
{
  struct TCase
  {
    const char* Display;
    const char* First;
    const char* Last;
    const char* Title;
  };
  // A display name of only spaces counts as missing, and a missing first name leaves no space in
  // front: "" and "Lee" give "Lee", not " Lee".
  for (const TCase& test : {TCase{"Boss", "Ann", "Lee", "Boss"}, TCase{"  ", "Ann", "Lee", "Ann Lee"},
                            TCase{"", "", "Lee", "Lee"}, TCase{"", "", "", ""}})
  {
    TiPSContact contact(Server);
    contact.DisplayName = test.Display;
    contact.FirstName = test.First;
    contact.LastName = test.Last;
    EXPECT_EQ(contact.GetTitle(), test.Title) << test.Display << "|" << test.First << "|" << test.Last;
  }
}

TEST_F(iPSContactsTest, AGroupIsReadAndWrittenByItsNumber)
{
  TXMLDocument document;
  document.LoadFromXML("<group><id>12</id><name>Club</name></group>");
  TiPSContGroup* group = Server.NewContGroup();
  group->FromXML(*document.DocumentElement());
  EXPECT_EQ(group->IntID(), 12);
  EXPECT_EQ(Flat(group->GetXML()), (QStringList{"id=12", "name=Club"}));
  // The group was created before it had a number, so the lookup has to see the id that FromXML set
  // later.
  EXPECT_EQ(Server.FindContGroupByID(12), group);
  group->SetID(QString());
  EXPECT_EQ(Flat(group->GetXML()), QStringList{"name=Club"});
}

TEST_F(iPSContactsTest, ABrokenNumberFailsTheElement)
{
  // Besides text where a number belongs and a month of 13, parts that are missing fail too: the
  // birthday has no day and the creation date has no time of day.
  for (const char* xml :
       {"<contact><recordId>x</recordId></contact>", "<contact><groupID>seven</groupID></contact>",
        "<contact><birthday><month>3</month></birthday></contact>",
        "<contact><dates><date><type>t</type><day>1</day><month>13</month></date></dates></contact>",
        "<contact><dateCreated><year>2024</year><month>1</month><day>1</day></dateCreated></contact>"})
  {
    TiPSContact contact(Server);
    EXPECT_THROW(Read(contact, xml), Exception) << xml;
  }
}

TEST_F(iPSContactsTest, DeletingANewGroupTakesItOutOfEveryContact)
{
  TiPSContGroup* sent = Group(7, "Sent");
  TiPSContGroup* fresh = Server.NewContGroup();
  TiPSContact* contact = Server.NewContact();
  contact->AddToGroup(sent);
  contact->AddToGroup(fresh);
  // This group has no phone id, so it leaves the server's list at once. The contact must drop its
  // pointer in the same step, while its link to the other group stays.
  fresh->Delete(false);
  ASSERT_EQ(Server.ContGroupsCount(), 1);
  ASSERT_EQ(contact->GroupsCount(), 1);
  EXPECT_EQ(contact->GetGroup(0), sent);

  TiPSContact* unsent = Server.NewContact();
  unsent->Delete(false);
  EXPECT_EQ(Server.ContactsCount(), 1) << "a contact the phone never had goes at once";
  contact->Delete(true);
  contact->Store(true);
  EXPECT_TRUE(contact->Deleted());
  EXPECT_FALSE(contact->Updated()) << "a deleted contact is left alone";
}
}
