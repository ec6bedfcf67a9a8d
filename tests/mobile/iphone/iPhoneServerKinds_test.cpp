/*
 * Covers the exchange of contacts, calendars and to-dos with a scripted phone: requests, paged
 * pulls, cancelling, pushes, and how statuses assign ids. The fixture pairs and then proves the
 * master password, because the server takes none of these kinds before that; a separate fixture
 * skips the proof to show the refusal. Pulls are driven by an answering handler and end in a
 * received event, while the batch calls return after the statuses. Messages are counted from the
 * end of the proof onwards.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "mobile/protocol/CommandMessage.h"
#include "phone/PhoneTestServer.h"

using namespace ZelkTest;

namespace
{
class iPhoneServerKindsTest : public TPhoneServerFixture
{
protected:
  void SetUp() override
  {
    TPhoneServerFixture::SetUp();
    Pair();
    Prove();
    // Pairing and proof leave messages of their own at the phone. Their number is remembered so
    // that Sent() starts with the first message of the test itself.
    Proof = static_cast<int>(Phone.Received().size());
  }

  // The desktop's messages after the phone proved itself.
  QStringList Sent() const { return Phone.Received().mid(Proof); }
  int Proof = 0;

  // The phone answers each request of the kind with the next page.
  void AnswerRequests(const QString& requestType, const QStringList& pages)
  {
    // Replaces any earlier list and handler. The request type is copied into the handler, which
    // outlives this call.
    Pages = pages;
    Phone.OnMessage = [this, requestType](const QString& message) {
      if (message.contains("<type>" + requestType + "</type>") && !Pages.isEmpty())
        Phone.Send(Pages.takeFirst());
    };
  }

  QStringList Pages;
};

TEST_F(iPhoneServerKindsTest, TheCalendarsRequestCarriesTheDateRange)
{
  Server.GetCalendars(EncodeDate(2024, 3, 1), EncodeDateTime(2024, 12, 31, 23, 0, 0, 0), false);
  // The request may not have arrived when GetCalendars returns. The count includes the messages of
  // the proof.
  ASSERT_TRUE(Phone.WaitForMessages(Proof + 1));
  // Only the dates travel: the end was given as 23:00 on 31 December, and the hour does not
  // appear. The flag for recurrences is written as 0, not left out.
  EXPECT_EQ(Sent()[0],
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command>\r\n  <type>6</type>\r\n  <id>0</id>\r\n"
            "  <startDate>\r\n    <year>2024</year>\r\n    <month>3</month>\r\n    <day>1</day>\r\n  </startDate>\r\n"
            "  <endDate>\r\n    <year>2024</year>\r\n    <month>12</month>\r\n    <day>31</day>\r\n  </endDate>\r\n"
            "  <showRecurrences>0</showRecurrences>\r\n</command>");
}

TEST_F(iPhoneServerKindsTest, AContactsPullReadsEveryPageAndCountsThem)
{
  int received = 0;
  std::vector<std::pair<int, int>> progress;
  Server.OnContactsReceived = [&](TiPhoneServer&) { ++received; };
  Server.OnContactsReceivedCount = [&](int32_t done, int32_t total, bool&) { progress.push_back({done, total}); };
  // The first page has id 1, so another follows, and announces 3 contacts in all. The second has
  // id 0 and no count.
  AnswerRequests("2", {"<command><type>1</type><id>1</id><count>3</count><groups><group><id>7</id><name>Friends</name>"
                       "</group></groups><contacts><contact><recordId>1</recordId><groupID>7</groupID></contact>"
                       "<contact><recordId>2</recordId></contact></contacts></command>",
                       "<command><type>1</type><id>0</id><contacts><contact><recordId>3</recordId><groupID>7</groupID>"
                       "</contact></contacts></command>"});
  Server.GetContacts();
  ASSERT_TRUE(WaitUntil([&] { return received == 1; }));
  Phone.Settle();

  // The first request has id 0 and the one for the following page id 1; after the last page there
  // is no third.
  EXPECT_EQ(Sent(), (QStringList{TCommandMessage::ControlText(2, 0), TCommandMessage::ControlText(2, 1)}));
  ASSERT_EQ(Server.ContactsCount(), 3);
  ASSERT_EQ(Server.ContGroupsCount(), 1);
  EXPECT_TRUE(Server.GetContact(2)->IsInGroup(Server.GetContGroup(0))) << "groups of earlier pages are known";
  // Two contacts on the first page and one on the second give 2 of 3, then 3 of 3. The total is
  // kept from the first page, as the second does not repeat it.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{2, 3}, {3, 3}}));
  EXPECT_EQ(received, 1);
}

// Before the phone proved its master password nothing of the other kinds is taken, even from
// the paired phone and asked for: the connection ends. By message type of the page.
class iPhoneServerUnprovedTest : public TPhoneServerFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(iPhoneServerUnprovedTest, APageOfAnotherKindBeforeTheCheckTextClosesTheConnection)
{
  // Paired but without the proof, which is the only thing that sets this apart from an ordinary
  // pull.
  Pair();
  int received = 0;
  // The three events share one counter, so whichever kind is under test, any received event shows.
  Server.OnContactsReceived = Server.OnCalendarsReceived = Server.OnTasksReceived = [&](TiPhoneServer&) {
    ++received;
  };
  QString page;
  // The parameter is the type of the page the phone sends. The matching request is made first, so
  // a refusal cannot come from the page being unasked for.
  switch (GetParam())
  {
  case 1:
    Server.GetContacts();
    page = "<command><type>1</type><id>0</id><contacts><contact><recordId>1</recordId></contact></contacts></command>";
    break;
  case 5:
    Server.GetCalendars(EncodeDate(2024, 3, 1), EncodeDate(2024, 4, 1), false);
    page = "<command><type>5</type><id>0</id><calendars></calendars><events></events></command>";
    break;
  default:
    Server.GetTasks();
    page = "<command><type>8</type><id>0</id><tasks><task><id>t1</id></task></tasks></command>";
  }
  Phone.Send(page);
  EXPECT_TRUE(Phone.WaitForDisconnect());
  EXPECT_EQ(received, 0);
  EXPECT_EQ(Server.ContactsCount() + Server.EventsCount() + Server.TasksCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, iPhoneServerUnprovedTest, ::testing::Values(1, 5, 8));

TEST_F(iPhoneServerKindsTest, ACancelledPullEndsWithTheCancelMessage)
{
  int received = 0;
  Server.OnCalendarsReceived = [&](TiPhoneServer&) { ++received; };
  // Cancels through the reference parameter as soon as the first page is counted.
  Server.OnEventsReceivedCount = [](int32_t, int32_t, bool& cancel) { cancel = true; };
  AnswerRequests("6",
                 {"<command><type>5</type><id>1</id><count>9</count><calendars><calendar><recordId>C</recordId>"
                  "<default/></calendar></calendars><events><event><recordId>E</recordId><calendarId>C</calendarId>"
                  "</event></events></command>"});
  Server.GetCalendars(EncodeDate(2024, 3, 1), EncodeDate(2024, 4, 1), true);
  ASSERT_TRUE(WaitUntil([&] { return received == 1; }));
  ASSERT_TRUE(Phone.WaitForMessages(Proof + 2));
  // The cancel message takes the place of the next request. The pull still ends with its received
  // event, and the event already read is kept.
  EXPECT_EQ(Sent()[1], TCommandMessage::ControlText(4, 5));
  ASSERT_EQ(Server.EventsCount(), 1);
  EXPECT_EQ(Server.GetEvent(0)->Calendar(), Server.DefaultCalendar());
}

TEST_F(iPhoneServerKindsTest, GroupsGoFirstThenContactsTwentyAMessage)
{
  Server.GetContacts();
  Phone.Settle();
  TiPSContGroup* known = Server.NewContGroup();
  known->SetID("7");
  // Has no phone id, so its deletion stays local and must not show up in the group message.
  TiPSContGroup* never = Server.NewContGroup();
  TiPSContact* member = Server.NewContact();
  member->AddToGroup(known);
  member->SetID("12");
  member->Store(true);
  // Together with the member above this makes 25 contacts, which split into messages of 20 and 5.
  for (int i = 0; i < 24; ++i)
    Server.NewContact()->Store(true);
  known->Delete(true);
  never->Delete(true);
  // Makes the phone give plain numbers as ids instead of the ones starting with "r", since
  // contacts and their groups use numeric ids.
  Phone.AnswerPushes(QString());
  std::vector<std::pair<int, int>> progress;
  Server.OnContactsSentCount = [&](int32_t done, int32_t total, bool&) { progress.push_back({done, total}); };
  int statuses = 0;
  Server.OnContactStatusesReceived = [&](TiPhoneServer&) { ++statuses; };

  Server.BatchStoreContacts(true);

  EXPECT_EQ(statuses, 1);
  const QStringList pushes = Sent().mid(1);
  ASSERT_EQ(pushes.size(), 3);
  EXPECT_TRUE(
    pushes[0].contains("<groups>\r\n    <group>\r\n      <opNum>1</opNum>\r\n      <operation>2</operation>\r\n"
                       "      <id>7</id>\r\n    </group>\r\n  </groups>"))
    << pushes[0].toStdString();
  EXPECT_FALSE(pushes[0].contains("<contacts>"));
  EXPECT_EQ(ElementTexts(pushes[1], "opNum").size(), 20);
  EXPECT_EQ(ElementTexts(pushes[2], "opNum").size(), 5);
  EXPECT_EQ(Server.ContGroupsCount(), 0);
  EXPECT_EQ(member->GroupsCount(), 0) << "a confirmed deleted group leaves its contacts";
  // A new contact takes the phone's number; one the phone knew keeps its own.
  EXPECT_EQ(member->ID(), "12");
  for (int i = 0; i < Server.ContactsCount(); ++i)
  {
    EXPECT_FALSE(Server.GetContact(i)->Updated());
    EXPECT_GT(Server.GetContact(i)->IntID(), 0);
  }
  EXPECT_EQ(progress.front(), (std::pair<int, int>{1, 25})) << "the group message counts too";
  // One group and 25 contacts make 26 operations done, while the total counts the contacts alone.
  EXPECT_EQ(progress.back(), (std::pair<int, int>{26, 25}));
}

// What a status with code 0 does to a changed item that had or had not its phone id.
struct TIDCase
{
  const char* Name;
  int Type;  // 3 contacts, 7 calendars
  // Chooses the kind that holds others: a contact group instead of a contact, or a calendar
  // instead of an event.
  bool Container;
  const char* OldID;
  // The id in the phone's status, which the item may take or ignore, depending on its kind.
  const char* RecordID;
  const char* NewID;
  bool Pending;  // still to be sent: no id
};

void PrintTo(const TIDCase& test, std::ostream* out)
{
  *out << test.Name;
}

class iPhoneServerKindsIDTest : public iPhoneServerKindsTest, public ::testing::WithParamInterface<TIDCase>
{
};

TEST_P(iPhoneServerKindsIDTest, TheStatusGivesTheIdByTheKindsRule)
{
  const TIDCase& test = GetParam();
  TWireItem* item = nullptr;
  if (test.Type == 3)
  {
    Server.GetContacts();
    // The cast gives both branches one type; pointers to two unrelated derived classes would not
    // compile here.
    item = test.Container ? static_cast<TWireItem*>(Server.NewContGroup()) : Server.NewContact();
  }
  else
  {
    Server.GetCalendars(EncodeDate(2024, 1, 1), EncodeDate(2024, 2, 1), false);
    item = test.Container ? static_cast<TWireItem*>(Server.NewCalendar()) : Server.NewEvent();
  }
  Phone.Settle();
  item->SetID(test.OldID);
  // Flags the item directly, so that even one with a phone id goes out as a change.
  item->SetUpdated(true);
  Phone.OnMessage = [&](const QString& message) {
    const QString opNum = ElementTexts(message, "opNum").value(0);
    // Messages without operations get no answer; only a push has an opNum.
    if (!opNum.isEmpty())
      Phone.Send(TScriptedPhone::Statuses(test.Type, {{opNum, "0", test.RecordID}}));
  };
  if (test.Type == 3)
    Server.BatchStoreContacts(true);
  else
    Server.BatchStoreCalendars(true);

  EXPECT_EQ(item->ID(), test.NewID);
  EXPECT_EQ(item->Error() != 0, test.Pending);
  EXPECT_EQ(item->Updated(), test.Pending);
  EXPECT_FALSE(Server.StoringBlocked());
}

// A new item takes the phone's id whatever its kind. With a known one, contacts and calendars keep
// theirs, so "12" stays although the status says "55", while an event changes from "E1" to "E2". A
// new item whose status has no id is not settled: it keeps its flag and has an error.
INSTANTIATE_TEST_SUITE_P(Cases, iPhoneServerKindsIDTest,
                         ::testing::Values(TIDCase{"NewContactTakesTheNumber", 3, false, "", "55", "55", false},
                                           TIDCase{"KnownContactKeepsItsNumber", 3, false, "12", "55", "12", false},
                                           TIDCase{"NewContactWithoutNumberWaits", 3, false, "", "", "", true},
                                           TIDCase{"NewGroupTakesTheNumber", 3, true, "", "8", "8", false},
                                           TIDCase{"KnownEventTakesTheNewId", 7, false, "E1", "E2", "E2", false},
                                           TIDCase{"NewEventWithoutIdWaits", 7, false, "", "", "", true},
                                           TIDCase{"KnownCalendarKeepsItsId", 7, true, "C1", "C2", "C1", false},
                                           TIDCase{"NewCalendarTakesTheId", 7, true, "", "C2", "C2", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(iPhoneServerKindsTest, AConfirmedDeleteOfTheDefaultCalendarLeavesNothingPointingAtIt)
{
  AnswerRequests("6", {"<command><type>5</type><id>0</id><calendars><calendar><recordId>C</recordId><default/>"
                       "</calendar></calendars><events><event><recordId>E</recordId><calendarId>C</calendarId>"
                       "</event></events></command>"});
  int received = 0;
  Server.OnCalendarsReceived = [&](TiPhoneServer&) { ++received; };
  Server.GetCalendars(EncodeDate(2024, 3, 1), EncodeDate(2024, 4, 1), false);
  ASSERT_TRUE(WaitUntil([&] { return received == 1; }));
  // Held across the push, so the event object itself has to survive the removal of its calendar.
  TiPSEvent* event = Server.GetEvent(0);
  ASSERT_NE(Server.DefaultCalendar(), nullptr);
  // The calendar has a phone id, so it stays on the list until the phone confirms the deletion
  // during the push.
  Server.DefaultCalendar()->Delete(true);
  Phone.AnswerPushes();

  Server.BatchStoreCalendars(true);

  EXPECT_EQ(Server.CalendarsCount(), 0);
  EXPECT_EQ(Server.DefaultCalendar(), nullptr);
  ASSERT_EQ(Server.EventsCount(), 1);
  EXPECT_EQ(event->Calendar(), nullptr);
  // A new event starts in the default calendar. With that one gone it must start with none, not
  // with a pointer to the freed calendar.
  EXPECT_EQ(Server.NewEvent()->Calendar(), nullptr);
  // The event is written without a calendar rather than through a freed one.
  EXPECT_FALSE(event->GetXML().contains("calendarId"));
}
}
