/*
 * Runs the event calls of TGCalendar and TGEvent against a scripted server and checks the local
 * list, the requests sent and the errors raised. A test queues its answers first, in the order the
 * calls will use them, then makes the calls and reads back what the server recorded. The fixture
 * gives the tests one account with a token and one calendar, and captures the waits the account
 * asks for.
 */
#include "services/google/GCalendars.h"
#include "services/google/GEvent.h"

#include "ScriptedProvider.h"

#include <gtest/gtest.h>

// Listing, storing and deleting Google events against a scripted server on loopback.
namespace
{
class GCalendarRequestsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // With an access token already set, requests go straight out as Bearer A1, so no answer for a
    // token exchange has to be queued.
    Account.AccessToken = QStringLiteral("A1");
    // Waits are recorded instead of slept, so a test can compare their lengths without taking that
    // time.
    Account.Sleep = [this](int Milliseconds) { Waits << Milliseconds; };
    // The # in the id has to be escaped in a path, which is why the expected paths below read
    // cal%231.
    Calendar.SetJSON(R"({"id":"cal#1","timeZone":"Europe/Berlin"})");
  }
  // The id doubles as the summary. Extra is spliced in behind the summary, so it must bring its
  // own leading comma.
  static QByteArray Item(const QString& ID, const QString& Extra = {})
  {
    return QStringLiteral(R"({"id":"%1","summary":"%1"%2})").arg(ID, Extra).toUtf8();
  }
  // Tail goes behind the closing bracket of the items and also needs a leading comma. An empty
  // Tail means no further page and no sync token.
  static QByteArray Page(const QList<QByteArray>& Items, const QByteArray& Tail)
  {
    QByteArray Joined;
    for (const QByteArray& I : Items)
      Joined += (Joined.isEmpty() ? "" : ",") + I;
    return "{\"items\":[" + Joined + "]" + Tail + "}";
  }
  // Keeps the list order, so comparing the result checks positions as well as membership.
  QStringList IDs() const
  {
    QStringList List;
    for (int I = 0; I < Calendar.EventCount(); ++I)
      List << Calendar.GetEvent(I)->ID();
    return List;
  }

  // Declaration order matters here: Account takes its addresses from Server, and Calendar refers
  // to an object made by Account.
  TScriptedProvider Server;
  TGCalendars Account{Server.Providers().GoogleAccountsBase, Server.Providers().GoogleAPIBase};
  TGCalendar& Calendar = *Account.NewCalendar();
  QList<int> Waits;
};

TEST_F(GCalendarRequestsTest, AListingArrivesPageByPageWithTheLastSyncToken)
{
  // Made runs on across the pages, giving e0 to e4999. Without that, ids would repeat and the
  // repeats would be dropped from the count.
  int Made = 0;
  for (int P = 0; P < 3; ++P)
  {
    QList<QByteArray> Items;
    for (int I = 0; I < (P < 2 ? 2000 : 1000); ++I)
      Items << Item(QString("e%1").arg(Made++));
    // Page tokens contain / and + because both must be escaped in a query: n0/+ has to come back
    // as n0%2F%2B. Only the last page carries the sync token.
    Server.Json(Page(Items, P < 2 ? ",\"nextPageToken\":\"n" + QByteArray::number(P) + "/+\""
                                  : QByteArray(",\"nextSyncToken\":\"sync-3\"")));
  }
  Calendar.LoadEvents();
  EXPECT_EQ(Calendar.EventCount(), 5000);
  EXPECT_EQ(Calendar.NextSyncToken(), "sync-3");
  const auto Requests = Server.Requests();
  // ASSERT ends the test here on a wrong count, so the indexes below stay within the list.
  ASSERT_EQ(Requests.size(), 3);
  EXPECT_EQ(Requests[0].Path, "/calendar/v3/calendars/cal%231/events?maxResults=2000");
  EXPECT_EQ(Requests[1].Path, "/calendar/v3/calendars/cal%231/events?maxResults=2000&pageToken=n0%2F%2B");
  EXPECT_EQ(Requests[0].Header("Authorization"), "Bearer A1");
}

TEST_F(GCalendarRequestsTest, ChangedOccurrencesAreDroppedFromAFullListingButNotFromInstances)
{
  const QByteArray Series = Item("s1", R"(,"recurrence":["RRULE:FREQ=DAILY"])");
  const QByteArray Changed = Item("s1_20250314", R"(,"recurringEventId":"s1","originalStartTime":{"date":"2025-03-14"})");
  // Changed names s1 as its series, so the full listing leaves it out; of the two entries called x
  // one remains.
  Server.Json(Page({Series, Changed, Item("x"), Item("x", R"(,"summary":"second x")")}, {}));
  Calendar.LoadEvents();
  EXPECT_EQ(IDs(), (QStringList{"s1", "x"}));
  EXPECT_EQ(Calendar.GetEvent(1)->Title, "x") << "the earlier of two equal ids stays";

  // This s1 names a series of its own and has the same id as the listed one. The old entry goes
  // and the new one is appended, which moves s1 from the front to the end.
  Server.Json(Page({Changed, Item("s1", R"(,"recurringEventId":"s0")")}, {}));
  // The default TDateTime stands for an open end: the expected path has a timeMin but no timeMax.
  Calendar.LoadInstances(Calendar.GetEvent(0), EncodeDate(2025, 3, 1), TDateTime());
  EXPECT_EQ(IDs(), (QStringList{"x", "s1_20250314", "s1"})) << "an exception replaces the earlier entry";
  EXPECT_EQ(Server.Requests().last().Path,
            "/calendar/v3/calendars/cal%231/events/s1/instances?maxResults=2000&timeMin=2025-03-01T00:00:00.000Z"
            "&showDeleted=true");
}

TEST_F(GCalendarRequestsTest, QueriesAreEncodedAndAGoneListingAsksForAFullOne)
{
  Server.Json("{}");
  // The & must become %26 or it would end the q value; the space becomes %20 and ü its two UTF-8
  // bytes, %C3%BC.
  Calendar.LoadEvents(QStringLiteral("a&b ü"));
  EXPECT_TRUE(Server.Requests().last().Path.endsWith("&q=a%26b%20%C3%BC")) << Server.Requests().last().Path.toStdString();
  struct TCase
  {
    std::function<void()> Load;
    const char* Error;
  };
  // Both loads get the same 410, yet the message depends on what was asked: changes since a sync
  // token, or changes since a date.
  const TCase Cases[] = {
    {[this] { Calendar.LoadChangedEvents("t1"); }, "Full sync required by server."},
    {[this] { Calendar.LoadEvents(EncodeDate(2020, 1, 1), true); },
     "The requested minimum modification time lies too far in the past."},
  };
  for (const TCase& Case : Cases)
  {
    Server.Answer("410 Gone", "{}");
    try
    {
      Case.Load();
      // ADD_FAILURE does not leave the function, so the other case still runs.
      ADD_FAILURE() << Case.Error;
    }
    catch (const Exception& E)
    {
      EXPECT_EQ(E.Message(), Case.Error);
    }
  }
  // Looks at the last request, so the load by date has to stay the final entry in Cases.
  EXPECT_TRUE(Server.Requests().last().Path.contains("updatedMin=2020-01-01T00:00:00.000Z&showDeleted=True"));
}

TEST_F(GCalendarRequestsTest, ANewEventIsPostedThenPutUnderItsNewId)
{
  TGEvent& Event = *Calendar.NewEvent();
  Event.Title = "New";
  Event.StartTime = EncodeDateTime(2025, 3, 14, 10, 0, 0, 0);
  Event.EndTime = EncodeDateTime(2025, 3, 14, 11, 0, 0, 0);
  Server.Json(Item("srv-1"));
  // The first argument chooses batching, the second notifications. An event without a server id is
  // posted, and the id in the answer is taken over, so the next store is a PUT to that id.
  Event.Store(false, true);
  EXPECT_EQ(Event.ID(), "srv-1");
  EXPECT_TRUE(Event.Stored);
  Server.Json(Item("srv-1"));
  Event.Store(false, false);
  EXPECT_EQ(Server.Calls(), (QStringList{"POST /calendar/v3/calendars/cal%231/events",
                                         "PUT /calendar/v3/calendars/cal%231/events/srv-1"}));
  // Calls() shows paths without their query, so the query is checked on the recorded request.
  EXPECT_TRUE(Server.Requests()[0].Path.endsWith("?sendNotifications=true"));
  EXPECT_EQ(Server.Requests()[0].Header("Content-Type"), "application/json; charset=UTF-8");

  Event.Store(true, false);
  EXPECT_TRUE(Event.MarkedChanged()) << "a batched store only marks";
  EXPECT_EQ(Server.Requests().size(), 2);
}

// A rate limit is waited out, each wait twice the last, and given up after a bound; it never
// costs a token renewal.
TEST_F(GCalendarRequestsTest, ARateLimitedStoreWaitsLongerEachTimeAndGivesUp)
{
  const QByteArray Limited = R"({"error":{"errors":[{"reason":"rateLimitExceeded"}],"code":403}})";
  TGEvent& Event = *Calendar.NewEvent();
  // Two refusals and one success make three requests, with a wait after each refusal: 200, then
  // 400.
  Server.Answer("403 Forbidden", Limited);
  Server.Answer("403 Forbidden", Limited);
  Server.Json(Item("srv-2"));
  Event.Store(false, false);
  EXPECT_EQ(Event.ID(), "srv-2");
  EXPECT_EQ(Waits, (QList<int>{200, 400}));
  EXPECT_EQ(Server.Requests().size(), 3);

  Waits.clear();
  // The <= queues one answer more than the retries, for the first attempt. The waits start again
  // at 200, so the delay is not carried over from the previous store.
  for (int I = 0; I <= TGCalendars::MaxRateLimitRetries; ++I)
    Server.Answer("403 Forbidden", Limited);
  EXPECT_THROW(Event.Store(false, false), EHttpProtocolError);
  EXPECT_EQ(Waits, (QList<int>{200, 400, 800, 1600, 3200}));
  EXPECT_EQ(Server.Requests().size(), 3 + TGCalendars::MaxRateLimitRetries + 1);
}

TEST_F(GCalendarRequestsTest, MarkedEventsAreDeletedInBatchesOfFifty)
{
  for (int I = 0; I < 120; ++I)
    Calendar.NewEvent()->SetJSON(Item(QString("d%1").arg(I)));
  Calendar.NewEvent()->SetJSON(Item("kept"));
  // Passing true only marks the events; the requests go out with Calendar.Store() below.
  for (int I = 0; I < 120; ++I)
    Calendar.DeleteEventByID(QString("d%1").arg(I), true);
  // Builds one multipart answer with a 204 part for each event from d<From> on. The boundary in
  // the header must match the one in the body, and the closing line ends in two extra dashes.
  auto Answer = [this](int From, int Count) {
    QByteArray Body;
    for (int I = From; I < From + Count; ++I)
      Body += "--batch_r\r\nContent-Type: application/http\r\nContent-ID: <response-d" + QByteArray::number(I) +
              ">\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n";
    Server.Answer("200 OK", Body + "--batch_r--\r\n", "multipart/mixed; boundary=batch_r");
  };
  // 120 marked events split into 50, 50 and 20, and the answers must cover the ids in that same
  // order.
  Answer(0, 50);
  Answer(50, 50);
  Answer(100, 20);
  Calendar.Store();
  EXPECT_EQ(IDs(), QStringList{"kept"});
  const auto Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 3);
  EXPECT_EQ(Requests[0].Path, "/batch/calendar/v3");
  EXPECT_EQ(Requests[0].Body.count("DELETE /calendar/v3/calendars/cal%231/events/"), 50);
  EXPECT_EQ(Requests[2].Body.count("DELETE "), 20);
  EXPECT_EQ(Requests[0].Header("Content-Type"), "multipart/mixed; boundary=batch_eventsdelete");
}

TEST_F(GCalendarRequestsTest, ABatchPartGoneStaysUnsentAndAFailedPartRaisesItsCode)
{
  for (const char* ID : {"a", "b", "c"})
    Calendar.NewEvent()->SetJSON(Item(ID));
  for (const char* ID : {"a", "b"})
    Calendar.DeleteEventByID(ID, true);
  // The batch itself succeeds with 200, so the outcome lies in the parts: 410 removes b, while 404
  // keeps a in the list and clears its mark.
  Server.Answer("200 OK",
                "--r\r\nContent-ID: <response-a>\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\n"
                "--r\r\nContent-ID: <response-b>\r\n\r\nHTTP/1.1 410 Gone\r\n\r\n--r--\r\n",
                "multipart/mixed; boundary=r");
  Calendar.Store();  // ends: the part the server no longer has is not sent again
  EXPECT_EQ(IDs(), (QStringList{"a", "c"}));
  EXPECT_FALSE(Calendar.GetEvent(0)->MarkedDeleted());

  Calendar.DeleteEventByID("c", true);
  // The part's 400 is raised as the error although the surrounding answer is 200, and c stays
  // listed.
  Server.Answer("200 OK", "--r\r\nContent-ID: <response-c>\r\n\r\nHTTP/1.1 400 Bad Request\r\n\r\n--r--\r\n",
                "multipart/mixed; boundary=r");
  try
  {
    Calendar.Store();
    ADD_FAILURE() << "a failed part raises";
  }
  catch (const EHttpProtocolError& E)
  {
    EXPECT_EQ(E.Status(), 400);
    EXPECT_EQ(E.Message(), "Bad Request");
  }
  EXPECT_EQ(IDs(), (QStringList{"a", "c"}));
}

TEST_F(GCalendarRequestsTest, DeletingAChangedOccurrenceCancelsIt)
{
  Calendar.NewEvent()->SetJSON(Item("o1", R"(,"recurringEventId":"s1","originalStartTime":{"date":"2025-03-14"})"));
  Calendar.NewEvent()->SetJSON(Item("plain"));
  Server.Answer("404 Not Found", "{}");
  Server.Answer("204 No Content", {});
  // A 404 is accepted here. The changed occurrence stays in the list as deleted, so plain is still
  // at index 1 for the next call.
  Calendar.DeleteEvent(0, false);
  Calendar.DeleteEvent(1, false);
  EXPECT_EQ(IDs(), QStringList{"o1"});
  EXPECT_TRUE(Calendar.GetEvent(0)->Deleted());
  EXPECT_EQ(Server.Calls(), (QStringList{"DELETE /calendar/v3/calendars/cal%231/events/o1",
                                         "DELETE /calendar/v3/calendars/cal%231/events/plain"}));
}

TEST_F(GCalendarRequestsTest, AMovedEventChangesListsAndACalendarStoresItsRule)
{
  TGCalendar& Other = *Account.NewCalendar();
  Other.SetJSON(R"({"id":"cal2"})");
  TGEvent& Event = *Calendar.NewEvent();
  Event.SetJSON(Item("m1"));
  Server.Json("{}");
  // The event object itself changes lists, so the reference Event stays usable and now reports
  // Other as its calendar.
  Event.MoveTo(Other, false);
  EXPECT_EQ(Calendar.EventCount(), 0);
  EXPECT_EQ(&Event.Calendar(), &Other);
  EXPECT_EQ(Server.Requests().last().Path, "/calendar/v3/calendars/cal%231/events/m1/move?destination=cal2");

  // Setting the access type sends nothing yet; Store() writes the calendar, its list entry and
  // then the rule. The 404 for the default rule means there is none to update, so it is created
  // with a POST.
  Other.SetPublicAccessType(atReader);
  Server.Json(R"({"id":"cal2"})");
  Server.Json("{}");
  Server.Answer("404 Not Found", "{}");
  Server.Json("{}");
  Other.Store();
  // mid(1) skips the move request made earlier in this test.
  EXPECT_EQ(Server.Calls().mid(1), (QStringList{"PUT /calendar/v3/calendars/cal2", "PUT /calendar/v3/users/me/calendarList/cal2",
                                                "PUT /calendar/v3/calendars/cal2/acl/default",
                                                "POST /calendar/v3/calendars/cal2/acl"}));
  EXPECT_TRUE(Server.Requests().last().Body.contains("\"reader\""));
  // Reading the access type asks the server again, so freeBusyReader wins over the atReader set
  // before. A 404 reads as no public access.
  Server.Json(R"({"role":"freeBusyReader"})");
  EXPECT_EQ(Other.PublicAccessType(), atFreeBusyReader);
  Server.Answer("404 Not Found", "{}");
  EXPECT_EQ(Other.PublicAccessType(), atNone);
}
}
