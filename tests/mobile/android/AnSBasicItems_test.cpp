/*
 * Checks how contacts, groups, events and calendars are read from the phone's XML and written
 * back, and how they stay linked inside one server object. Items are made by the server and filled
 * through Read, so links such as a contact's groups are resolved against what that server already
 * holds. No phone is connected: storing and deleting act on the local lists alone.
 */
#include <gtest/gtest.h>

#include "ScopedTimeZone.h"
#include "foundation/core/DateTime.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AndroidServerExt.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

namespace
{
// Works for any item with FromXML and returns the same item, so a new one can be made, filled and
// used in one expression.
template <class T>
T& Read(T& item, const QString& xml)
{
  TXMLDocument document;
  document.LoadFromXML(xml);
  item.FromXML(*document.DocumentElement());
  return item;
}

TEST(AnSContact, AnAddressSendsItsFormattedTextOnlyWithoutParts)
{
  TAndroidServerExt server;
  TAnSContact* contact = server.NewContact();
  // The fifth value is the street and the last the formatted text. The first address has the
  // formatted text alone, the second has both, and there the parts win.
  contact->Addresses.push_back({"1", "", "", "", "", "", "", "", "Main 1\r\nBremen"});
  contact->Addresses.push_back({"2", "", "", "", "Main 2", "", "", "", "Main 2, Bremen"});
  const QString xml = contact->GetXML();
  // Splitting at the opening tag and dropping the first piece leaves one piece per address, so
  // each can be checked by itself.
  const QStringList addresses = xml.split("<address>").mid(1);
  ASSERT_EQ(addresses.size(), 2);
  EXPECT_EQ(ElementTexts(addresses[0], "type"), QStringList{"1"});
  EXPECT_TRUE(addresses[0].contains("<formatted>Main 1")) << xml.toStdString();
  EXPECT_FALSE(addresses[0].contains("<streets>"));
  EXPECT_TRUE(addresses[1].contains("<streets>Main 2</streets>"));
  EXPECT_FALSE(addresses[1].contains("<formatted>"));
}

TEST(AnSContact, AnElementFillsTheContactAndKnownGroupsOnly)
{
  TAndroidServerExt server;
  // Read before the contact, because a groupID is matched against the groups the server knows at
  // that moment: 3 is found, 99 is dropped.
  Read(*server.NewContGroup(), "<group><id>3</id><name>Friends</name><systemId>Friends</systemId></group>");
  const TAnSContact& contact = Read(
    *server.NewContact(),
    "<contact><id>12</id><contactId>40</contactId><title>Ada L.</title><firstName>Ada</firstName>"
    "<note>a\nb</note><emails><email><type>1</type><value>ada@example.org</value></email></emails>"
    "<phones><phone><type>2</type><number>0421</number></phone></phones><IMs><IM><type>3</type>"
    "<service>xmpp</service><username>ada</username></IM></IMs><urls><url><type>1</type><link>x.org</link></url>"
    "</urls><contactEvents><contactEvent><type>3</type><value>1815-12-10</value></contactEvent></contactEvents>"
    "<groupID>3</groupID><groupID>99</groupID></contact>");
  EXPECT_EQ(contact.ID(), 12);
  EXPECT_EQ(contact.ContactID(), 40);
  EXPECT_EQ(contact.GetTitle(), "Ada L.");
  // A bare line feed from the phone is kept as CR LF.
  EXPECT_EQ(contact.Notes, "a\r\nb");
  ASSERT_EQ(contact.EMails.size(), 1u);
  EXPECT_EQ(contact.EMails[0].Address, "ada@example.org");
  ASSERT_EQ(contact.IMs.size(), 1u);
  EXPECT_EQ(contact.IMs[0].ID, "ada");
  EXPECT_EQ(contact.Events[0].Date, "1815-12-10");
  EXPECT_EQ(contact.GroupsCount(), 1);
  // What is written reads back the same.
  TAnSContact& copy = Read(*server.NewContact(), contact.GetXML());
  // Comparing the written XML covers all the fields GetXML writes, without naming them here. The
  // copy is read in the same server, so group 3 is found again.
  EXPECT_EQ(copy.GetXML(), contact.GetXML());
  EXPECT_EQ(ElementTexts(contact.GetXML(), "groupID"), QStringList{"3"});
}

TEST(AnSContact, StoringJoinsThePhonesGroupOfAllContacts)
{
  TAndroidServerExt server;
  TAnSContact* contact = server.NewContact();
  contact->Store(true);  // the phone has no such group yet
  EXPECT_EQ(contact->GroupsCount(), 0);
  // The group is recognised by its systemId; it has no name here.
  TAnSContGroup& all = Read(*server.NewContGroup(), "<group><id>1</id><systemId>Contacts</systemId></group>");
  contact->Store(true);
  EXPECT_TRUE(contact->IsInGroup(&all));
  EXPECT_TRUE(contact->Updated());
  // Storing again must not add the membership a second time.
  contact->Store(true);
  EXPECT_EQ(contact->GroupsCount(), 1);
  // A contact the phone never had goes at once, without a message (there is no phone).
  contact->Delete(false);
  EXPECT_EQ(server.ContactsCount(), 0);
}

TEST(AnSContGroup, ANameOfControlCharactersIsWrittenWithBlanks)
{
  TAndroidServerExt server;
  TAnSContGroup* group = server.NewContGroup();
  // U+0001 is not allowed in XML 1.0 and becomes a blank, while the tab is allowed and stays.
  group->SetName(QString::fromUtf16(u"a\u0001b\tc"));
  EXPECT_EQ(ElementTexts(group->GetXML(), "name"), QStringList{"a b\tc"});
  // A group the phone has not yet numbered is written without an id.
  EXPECT_FALSE(group->GetXML().contains("<id>"));
  TAnSContact* member = server.NewContact();
  member->AddToGroup(group);
  group->Delete(false);
  EXPECT_EQ(server.ContGroupsCount(), 0);
  // Deleting the group also takes it out of its members, so none keeps a reference to it.
  EXPECT_EQ(member->GroupsCount(), 0);
}

TEST(AnSEvent, TimesAreUTCUnlessAllDayWhereverAllDayStands)
{
  // Summer time applies on that day: Berlin is two hours ahead of UTC, New York four behind, so
  // 08:00 becomes 10:00 and 04:00. One zone on either side of UTC catches a shift in the wrong
  // direction.
  const struct
  {
    const char* Zone;
    int LocalHour;  // of 08:00 UTC on 1 June
  } zones[] = {{"Europe/Berlin", 10}, {"America/New_York", 4}};
  for (const auto& [zone, localHour] : zones)
  {
    // Set before the items are read, because the conversion to local time happens while reading.
    ScopedTimeZone scoped{zone};
    TAndroidServerExt server;
    const QString parts = "<year>2024</year><month>6</month><day>1</day><hour>%1</hour><minute>0</minute>";
    // Here allDay follows the times, in the timed event below it precedes them. The reader
    // therefore cannot decide on the conversion as it meets each time, but has to know the flag
    // first.
    const TAnSEvent& allDay = Read(*server.NewEvent(), "<event><id>e1</id><starts>" + parts.arg(0) +
                                                          "</starts><ends>" + parts.arg(0) +
                                                          "</ends><allDay>1</allDay></event>");
    // Midnight stays midnight in both zones; a conversion would move the event to 02:00 or to the
    // evening before.
    EXPECT_EQ(allDay.StartTime, EncodeDateTime(2024, 6, 1, 0, 0, 0, 0)) << zone;
    const TAnSEvent& timed = Read(*server.NewEvent(), "<event><id>e2</id><allDay>0</allDay><starts>" +
                                                         parts.arg(8) + "</starts><ends>" + parts.arg(9) +
                                                         "</ends></event>");
    EXPECT_EQ(timed.StartTime, EncodeDateTime(2024, 6, 1, localHour, 0, 0, 0)) << zone;
    // Cut down to the start, so the hour of the end is not picked up as well.
    const QString starts = timed.GetXML().section("<starts>", 1).section("</starts>", 0, 0);
    EXPECT_EQ(ElementTexts(starts, "hour"), QStringList{"8"}) << zone;
    const QString allDayStarts = allDay.GetXML().section("<starts>", 1).section("</starts>", 0, 0);
    EXPECT_EQ(ElementTexts(allDayStarts, "hour"), QStringList{"0"}) << zone;
  }
}

TEST(AnSCalendar, TheColourAndTheEventsGoWithTheCalendar)
{
  TAndroidServerExt server;
  TAnSCalendar& calendar = Read(
    *server.NewCalendar(), "<calendar><id>c1</id><title>Home</title><accountName>me</accountName>"
                           "<color><r>255</r><g>128</g><b>0</b></color><immutable>1</immutable></calendar>");
  // Red is the lowest byte: 255 + 128 * 256 + 0 * 65536 = 33023.
  EXPECT_EQ(calendar.Color(), 33023u);
  EXPECT_TRUE(calendar.ReadOnlyCalendar());
  EXPECT_EQ(ElementTexts(calendar.GetXML(), "g"), QStringList{"128"});
  // A new event lands in the first calendar with an account.
  EXPECT_EQ(server.NewEvent()->Calendar(), &calendar);
  // With no colour given, all three bytes are 255, which is white.
  EXPECT_EQ(server.NewCalendar()->Color(), 16777215u);

  // A calendar the phone never had takes its events along at once.
  TAnSCalendar* local = server.NewCalendar();
  TAnSEvent* inLocal = server.NewEvent();
  inLocal->SetCalendar(local);
  // The event made above in the first calendar is in this count too and must survive, so exactly
  // one may go.
  const int before = server.EventsCount();
  local->Delete(false);
  EXPECT_EQ(server.EventsCount(), before - 1);
  // Events of a freed calendar keep no reference to it.
  TAnSCalendar* gone = server.NewCalendar();
  TAnSEvent* kept = server.NewEvent();
  // Moves the event out of the calendar it was given by default, so that removing this one affects
  // it.
  kept->SetCalendar(gone);
  server.RemoveBasicItem(gone);
  EXPECT_EQ(kept->Calendar(), nullptr);
  // A caller may not set an empty calendar, although an event can be left without one when its
  // calendar is freed.
  EXPECT_THROW(kept->SetCalendar(nullptr), std::exception);
}
}
