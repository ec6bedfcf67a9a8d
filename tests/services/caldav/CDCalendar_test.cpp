/*
 * Checks the requests TCDCalendar and CalDAVMultiget send, and what they make of the replies,
 * against a scripted HTTP server on the loopback address. Response builds one entry, MultiStatus
 * wraps entries into a reply and Answer sends it; Server joins them into the discovery chain from
 * principal to home set to calendar list. Handlers choose their reply by method, path, headers or
 * body, and the tests then compare the recorded requests with the expected ones. That shows
 * repeats, fallbacks and needless requests which the client's results alone would not.
 */
#include "services/caldav/CDCalendar.h"
#include "services/caldav/CalDAVMultiget.h"

#include "LoopbackRequestServer.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace ZelkTest;
using TServer = LoopbackRequestServer;

namespace
{
void Answer(int connection, const QByteArray& status, const QByteArray& body = {})
{
  TServer::Send(connection, TServer::Response(status, body, "Content-Type: application/xml\r\n"));
}

QByteArray Response(const QByteArray& href, const QByteArray& prop)
{
  return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + prop +
         "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

QByteArray MultiStatus(const QByteArray& responses)
{
  return "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
         "xmlns:I=\"http://apple.com/ns/ical/\" xmlns:CS=\"http://calendarserver.org/ns/\">" +
         responses + "</D:multistatus>";
}

// A CalDAV server whose /dav/ answers rootStatus (207: as a server does), with a principal whose
// path holds a space and the calendars of calendars.
TServer::THandler Server(QByteArray rootStatus, QByteArray calendars = {})
{
  // Captures by copy, because the handler outlives the call that made it. The root status is
  // tested first, so a refused /dav/ never gets as far as the property asked for; the path is
  // matched by its end, which lets /icloud.com/dav/ through as well.
  return [=](const TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
    if (request.Path.endsWith("/dav/") && rootStatus != "207")
      Answer(connection, rootStatus + " Status");
    else if (request.Body.contains("current-user-principal"))
      Answer(connection, "207 Multi-Status",
             MultiStatus(Response(request.Path, "<D:current-user-principal><D:href>/principals/users/a b/</D:href>"
                                                "</D:current-user-principal>")));
    else if (request.Body.contains("calendar-home-set"))
      Answer(connection, "207 Multi-Status",
             MultiStatus(Response(request.Path, "<C:calendar-home-set><D:href>/cal/a/</D:href></C:calendar-home-set>")));
    else if (request.Body.contains("supported-calendar-component-set"))
      Answer(connection, "207 Multi-Status", MultiStatus(calendars));
    else
      Answer(connection, "404 Not Found");
  };
}

QStringList Paths(const TServer& server)
{
  QStringList paths;
  for (const TLoopbackRequest& request : server.Requests())
    paths += QString::fromUtf8(request.Method + ' ' + request.Path);
  return paths;
}

// With 207 the root names the principal and the principal names the home set, two requests. A 404
// puts the well-known address in between, making three. After 401 or 403 the search ends with the
// first request, since another address would not make the login any better.
TEST(CDCalendarTest, DiscoveryFallsBackToTheWellKnownAddressUnlessTheLoginWasRefused)
{
  struct TCase
  {
    QByteArray RootStatus;
    QStringList Paths;
  };
  const TCase cases[] = {
      {"207", {"PROPFIND /dav/", "PROPFIND /principals/users/a%20b/"}},
      {"404", {"PROPFIND /dav/", "PROPFIND /.well-known/caldav/", "PROPFIND /principals/users/a%20b/"}},
      {"401", {"PROPFIND /dav/"}},
      {"403", {"PROPFIND /dav/"}},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.RootStatus.toStdString());
    TServer server(Server(c.RootStatus));
    TCDCalendar client;
    client.SetBaseURL(server.Url(QStringLiteral("/dav")));
    // A base URL without a closing slash gets one.
    EXPECT_EQ(client.GetBaseURL(), server.Url(QStringLiteral("/dav/")));
    QString home;
    try
    {
      home = client.GetCalendarHomeSet();
    }
    catch (const EDavProtocolError& e)
    {
      // The caller gets the status of the root's own refusal, and home stays empty.
      EXPECT_EQ(e.Status(), c.RootStatus.toLong());
    }
    EXPECT_EQ(home, c.Paths.size() > 1 ? server.Url(QStringLiteral("/cal/a/")) : QString());
    EXPECT_EQ(Paths(server), c.Paths);
  }
}

TEST(CDCalendarTest, ARefusedConnectionFallsBackToTheWellKnownAddress)
{
  TCDCalendar client;
  // Nothing listens on the base URL's port; the well-known address is asked on the same one.
  client.SetBaseURL(QStringLiteral("http://127.0.0.1:1/dav/"));
  EXPECT_THROW(client.GetUserPrincipal(), EDavError);
  // The client stays on the well-known address even though that attempt failed too.
  EXPECT_EQ(client.GetBaseURL(), u"http://127.0.0.1:1/.well-known/caldav/");
}

TEST(CDCalendarTest, PrincipalHRefsAreMadeAbsoluteWithSpacesEncoded)
{
  // The scripted principal is "/principals/users/a b/" with a bare space and no host; the client
  // has to add the server's address and write the space as %20 before it can ask there.
  TServer server(Server("207"));
  TCDCalendar client;
  client.SetBaseURL(server.Url(QStringLiteral("/dav/")));
  EXPECT_EQ(client.GetUserPrincipal(), server.Url(QStringLiteral("/principals/users/a%20b/")));
}

// Four entries go in and two come out: the home collection lacks the calendar type, and the
// nameless one has no display name.
TEST(CDCalendarTest, ListsCalendarsWithNameColourCTagAndComponents)
{
  const QByteArray calendar = "<D:resourcetype><D:collection/><C:calendar/></D:resourcetype>";
  const QByteArray calendars =
      Response("/cal/a/", "<D:resourcetype><D:collection/></D:resourcetype><D:displayname>home</D:displayname>") +
      Response("/cal/a/work/", calendar + "<D:displayname>Work</D:displayname><I:calendar-color>#FF8000FF"
                                          "</I:calendar-color><CS:getctag>ct-1</CS:getctag>"
                                          "<C:supported-calendar-component-set><C:comp name=\"VEVENT\"/>"
                                          "</C:supported-calendar-component-set>") +
      Response("/cal/a/nameless/", calendar) +
      Response("/cal/a/plain/", calendar + "<D:displayname>Plain</D:displayname><I:calendar-color>FF8000</I:calendar-color>"
                                           "<C:supported-calendar-component-set><C:comp name=\"vtodo\"/>"
                                           "<C:comp name=\"VEVENT\"/></C:supported-calendar-component-set>");
  TServer server(Server("207", calendars));
  TCDCalendar client;
  client.SetBaseURL(server.Url(QStringLiteral("/dav/")));
  const auto& list = client.GetCalendars();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->FName, u"Work");
  EXPECT_EQ(list[0]->FURL, server.Url(QStringLiteral("/cal/a/work/")));
  EXPECT_EQ(list[0]->FCTag, u"ct-1");
  // The last pair of #FF8000FF is dropped, and TColor keeps red in its lowest byte: FF, 80, 00
  // becomes 0x0080FF.
  EXPECT_EQ(list[0]->FCalendarColor, TColor(0x0080FF)) << "red 255, green 128, blue 0";
  EXPECT_TRUE(list[0]->FSupportVEVENT);
  EXPECT_FALSE(list[0]->FSupportVTODO);
  // Plain's colour has no leading #, so it counts as no colour.
  EXPECT_EQ(list[1]->FCalendarColor, clNone);
  // Component names match in either case: Plain lists "vtodo" in small letters.
  EXPECT_TRUE(list[1]->FSupportVEVENT && list[1]->FSupportVTODO);
  EXPECT_EQ(client.GetCalendars().size(), 2u) << "asked again, the list is not doubled";
  // The way back turns the bytes round again: red FF from the lowest byte comes first.
  EXPECT_EQ(ColorToText(0x0080FF), u"#FF8000");

  // On iCloud a collection of tasks is no calendar.
  TServer cloud(Server("207", calendars));
  TCDCalendar iCloud;
  // The host is still the loopback address; "icloud.com" in the path is enough for the client to
  // take the server for iCloud.
  iCloud.SetBaseURL(cloud.Url(QStringLiteral("/icloud.com/dav/")));
  ASSERT_TRUE(iCloud.IsiCloud());
  EXPECT_TRUE(iCloud.NotZeroDepth());
  // Plain supports tasks as well as events and is left out for it, which leaves Work.
  ASSERT_EQ(iCloud.GetCalendars().size(), 1u);
  EXPECT_EQ(iCloud.GetCalendars()[0]->FName, u"Work");
}

TEST(CDCalendarTest, AFailedCreationIsRetriedWithoutNameAndTheNameSetAfterwards)
{
  int mkcalendars = 0;
  // The first MKCALENDAR fails and the second succeeds. A PROPFIND outside discovery reports an
  // empty display name, so the client sees that the name is still to be set. Discovery requests
  // fall through to the common handler.
  TServer server([&](const TLoopbackRequest& request, int connection, const std::atomic<bool>& stop) {
    if (request.Method == "MKCALENDAR")
      Answer(connection, ++mkcalendars == 1 ? "500 Failed" : "201 Created");
    else if (request.Method == "PROPPATCH")
      Answer(connection, "207 Multi-Status", MultiStatus({}));
    else if (request.Method == "PROPFIND" && !request.Body.contains("current-user-principal") &&
             !request.Body.contains("calendar-home-set"))
      Answer(connection, "207 Multi-Status", MultiStatus(Response(request.Path, "<D:displayname></D:displayname>")));
    else
      Server("207")(request, connection, stop);
  });
  TCDCalendar client;
  client.SetBaseURL(server.Url(QStringLiteral("/dav/")));
  TCDCollection* made = client.CreateCalendar(QStringLiteral("Trips & <Tours>"), 1, 0x0080FF);
  ASSERT_NE(made, nullptr);
  // Type 1 stands for events without tasks.
  EXPECT_TRUE(made->FSupportVEVENT);
  EXPECT_FALSE(made->FSupportVTODO);
  QStringList methods;
  QList<TLoopbackRequest> creations, patches;
  for (const TLoopbackRequest& request : server.Requests())
  {
    if (request.Method == "MKCALENDAR")
      creations += request;
    if (request.Method == "PROPPATCH")
      patches += request;
  }
  ASSERT_EQ(creations.size(), 2);
  EXPECT_TRUE(creations[0].Body.contains("<![CDATA[Trips & <Tours>]]>"));
  // The second attempt leaves the name empty but still asks for the component, which can't be made
  // good by the PROPPATCH requests that follow.
  EXPECT_TRUE(creations[1].Body.contains("<![CDATA[]]>"));
  EXPECT_TRUE(creations[1].Body.contains("<C:comp name=\"VEVENT\"/>"));
  EXPECT_NE(creations[0].Path, creations[1].Path) << "a new name for the second attempt";
  EXPECT_EQ(made->FURL, server.Url(QString::fromUtf8(creations[1].Path)));
  ASSERT_EQ(patches.size(), 2);
  // The creation carries the name in a CDATA section, the PROPPATCH as escaped text, so the two
  // are compared in different forms.
  EXPECT_TRUE(patches[0].Body.contains("Trips &amp; &lt;Tours&gt;"));
  EXPECT_TRUE(patches[1].Body.contains("#FF8000"));
}

TEST(CDCalendarTest, MultigetRetriesBusyAndUnansweredRequestsAfterAPause)
{
  struct TCase
  {
    QList<QByteArray> Answers;  // one per request; the last repeats
    int Requests;
    // The pauses asked for, in milliseconds. The test's callback only notes them, so the five
    // seconds of the third case are not really waited.
    QList<int> Pauses;
    bool Parsed;
  };
  // Busy replies and closed connections are tried again, a 404 is final. A server that stays busy
  // is asked 6 times: the first try and five repeats, with a pause of 1000 ms before each repeat.
  const TCase cases[] = {
      {{"503 Busy", "503 Busy", "207 Multi-Status"}, 3, {1000, 1000}, true},
      {{"404 Not Found"}, 1, {}, false},
      {{"503 Busy"}, 6, {1000, 1000, 1000, 1000, 1000}, false},
      {{"", "207 Multi-Status"}, 2, {1000}, true},  // the first connection closes without an answer
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Requests);
    // Atomic because the handler runs on another thread while this one waits in the request.
    std::atomic<int> served{0};
    TServer server([&](const TLoopbackRequest&, int connection, const std::atomic<bool>&) {
      // Past the end of the list, value() gives its second argument: with the single answer "503
      // Busy", requests two to six get it again.
      const QByteArray status = c.Answers.value(served++, c.Answers.last());
      if (!status.isEmpty())
        Answer(connection, status, status.startsWith("207") ? MultiStatus({}) : QByteArray());
    });
    TDavConnection dav;
    QList<int> pauses;
    QStringList parsed;
    // The returned text is empty on success. The parser is called once for a 207, even with no
    // entries in it, and not at all after a failure.
    const QString error = CalDAVMultiget(dav, server.Url(QStringLiteral("/cal/")), "<multiget/>",
                                         [&](int ms) { pauses += ms; }, [&](const QString& text) { parsed += text; });
    EXPECT_EQ(server.Requests().size(), c.Requests);
    EXPECT_EQ(pauses, c.Pauses);
    EXPECT_EQ(parsed.size(), c.Parsed ? 1 : 0);
    EXPECT_EQ(error.isEmpty(), c.Parsed);
    for (const TLoopbackRequest& request : server.Requests())
      EXPECT_EQ(request.Body, "<multiget/>");
  }
}

TEST(CDCalendarTest, ARedirectedAndChallengedReportSendsItsBodyEachTime)
{
  // Three requests come of one call: /old/ redirects with 307, which keeps method and body, /new/
  // then asks for a login, and the third carries it. A body used up by the first request would
  // arrive empty at the later ones.
  TServer server([](const TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
    if (request.Path == "/old/")
      TServer::Send(connection, TServer::Response("307 Temporary Redirect", {}, "Location: /new/\r\n"));
    else if (request.Header("Authorization").isEmpty())
      TServer::Send(connection, TServer::Response("401 Unauthorized", {}, "WWW-Authenticate: Basic realm=\"c\"\r\n"));
    else
      Answer(connection, "207 Multi-Status", MultiStatus({}));
  });
  TDavSettings settings;
  settings.UserName = QStringLiteral("me");
  settings.Password = QStringLiteral("pw");
  TDavConnection dav(settings);
  int parsed = 0;
  const QString error = CalDAVMultiget(dav, server.Url(QStringLiteral("/old/")), "<multiget/>", [](int) {},
                                       [&](const QString&) { ++parsed; });
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(parsed, 1);
  EXPECT_EQ(Paths(server), (QStringList{"REPORT /old/", "REPORT /new/", "REPORT /new/"}));
  for (const TLoopbackRequest& request : server.Requests())
    EXPECT_EQ(request.Body, "<multiget/>");
}

// The first REPORT goes without a Depth header and is refused with 400, then repeated with depth
// 1. The client remembers this, so LoadTasks sends depth 1 at once: "", "1", "1". The replies list
// no entries, so no multiget follows to add to the count.
TEST(CDCalendarTest, AQueryRefusedForWantOfDepthIsAskedAgainWithDepthOne)
{
  TServer server([](const TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
    if (request.Header("Depth").isEmpty())
      TServer::Send(connection, TServer::Response("400 Bad Request", "Depth header required"));
    else
      Answer(connection, "207 Multi-Status", MultiStatus({}));
  });
  TCDCalendar client;
  client.SetBaseURL(server.Url(QStringLiteral("/cal/")));
  client.LoadEvents(TDateTime(), 4, 50);
  EXPECT_TRUE(client.NotZeroDepth());
  client.LoadTasks(TDateTime(), 4, 50);
  QList<QByteArray> depths;
  for (const TLoopbackRequest& request : server.Requests())
    depths += request.Header("Depth");
  EXPECT_EQ(depths, (QList<QByteArray>{"", "1", "1"}));
}

TEST(CDCalendarTest, AListingCutShortRaisesAndLeavesTheListsAsTheyWere)
{
  // Set by the test and read by the handler on another thread. It stands before server so that it
  // outlives the handler that refers to it.
  std::atomic<bool> cut{false};
  TServer server([&](const TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
    if (cut)
      return;  // closes without an answer
    Answer(connection, "207 Multi-Status",
           MultiStatus(Response(request.Path, "<D:getetag>\"c\"</D:getetag>") + Response("/cal/a.ics", "<D:getetag>\"1\"</D:getetag>") +
                       Response("/cal/b.ics", "<D:getetag>\"2\"</D:getetag>")));
  });
  TCDCalendar client;
  client.SetBaseURL(server.Url(QStringLiteral("/cal/")));
  client.LoadAllItemsETags();
  ASSERT_EQ(client.Items().size(), 2u) << "the collection itself is no entry";
  EXPECT_EQ(client.Items()[1]->FETag, u"\"2\"");
  cut = true;
  // The old entries may be replaced only once a whole listing has arrived; otherwise a broken
  // connection would look like a calendar emptied on the server.
  EXPECT_THROW(client.LoadAllItemsETags(), EDavConnectionClosed);
  EXPECT_EQ(client.Items().size(), 2u);
}

TEST(CDCalendarTest, ARangeLoadAsksForTheRangeAndResetsClearTheBatchFlags)
{
  TServer server([](const TLoopbackRequest&, int connection, const std::atomic<bool>&) {
    Answer(connection, "207 Multi-Status", MultiStatus({}));
  });
  TCDCalendar client;
  client.SetBaseURL(server.Url(QStringLiteral("/cal/")));
  client.LoadEvents(EncodeDateTime(2025, 3, 1, 0, 0, 0, 0), EncodeDateTime(2025, 4, 1, 0, 0, 0, 0), 4, 50);
  ASSERT_EQ(server.Requests().size(), 1);
  // The times go out as given, without a zone mark: 1 March 2025, midnight, becomes
  // 20250301T000000.
  EXPECT_TRUE(server.Requests()[0].Body.contains("<C:time-range start=\"20250301T000000\" end=\"20250401T000000\"/>"));
  TCDTask* task = client.NewTask();
  task->Store(true);
  task->SetHRef(QStringLiteral("/cal/t1.ics"));
  // Found by the bare name: "/cal/t1.ics" without its folder and extension is "t1".
  EXPECT_EQ(client.IndexOfTask(QStringLiteral("t1")), 0);
  // Takes back the flag that Store(true) set, so a later batch would not send the task.
  client.ResetTasksStoring();
  EXPECT_FALSE(task->FToStore);
}

TEST(CDCalendarTest, AMultigetOnTheCallersThreadNamesAThousandAtATimeAndLeavesEntriesWithoutData)
{
  TServer server([](const TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
    QByteArray responses;
    // Matches the exact form in which the client writes an address, namespace declaration
    // included; a change there would leave the replies empty.
    const QRegularExpression href(QStringLiteral("<D:href xmlns:D=\"DAV:\">([^<]*)</D:href>"));
    for (auto match = href.globalMatch(QString::fromUtf8(request.Body)); match.hasNext();)
    {
      const QByteArray path = match.next().captured(1).toUtf8();
      // Nine is five characters of "/cal/" and four of ".ics": "/cal/e12.ics" has 12 characters,
      // so three are taken from position 5, "e12".
      const QByteArray name = path.mid(5, path.size() - 9);  // "/cal/" name ".ics"
      const QByteArray kind = name.startsWith('t') ? "VTODO" : "VEVENT";
      // The server has no data for e7.
      const QByteArray data = name == "e7" ? QByteArray()
                                           : "<C:calendar-data>BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:" + kind +
                                               "\r\nUID:" + name + "\r\nSUMMARY:Title " + name + "\r\nEND:" + kind +
                                               "\r\nEND:VCALENDAR\r\n</C:calendar-data>";
      responses += Response(path, "<D:getetag>\"" + name + "\"</D:getetag>" + data);
    }
    Answer(connection, "207 Multi-Status", MultiStatus(responses));
  });
  TCDCalendar client;
  client.SetBaseURL(server.Url(QStringLiteral("/cal/")));
  for (int i = 0; i < 1200; ++i)
  {
    TCDEvent* event = client.NewEvent();
    event->SetHRef(QStringLiteral("/cal/e%1.ics").arg(i));
    // Event 3 is left unflagged, so 1199 of the 1200 are asked for: 1000 in the first request and
    // 199 in the second.
    event->FGetOnNextMultiget = i != 3;
  }
  TCDTask* task = client.NewTask();
  task->SetHRef(QStringLiteral("/cal/t1.ics"));
  task->FGetOnNextMultiget = true;

  // The flagged task must not be named here, as its empty title further down confirms; it waits
  // for MultiGetTasks.
  client.MultiGetEvents();
  ASSERT_EQ(server.Requests().size(), 2);
  for (const TLoopbackRequest& request : server.Requests())
  {
    EXPECT_EQ(request.Method, "REPORT");
    EXPECT_TRUE(request.Body.contains("<C:calendar-multiget ")) << request.Body.left(200).toStdString();
    EXPECT_TRUE(request.Header("Depth").isEmpty());
  }
  EXPECT_EQ(server.Requests()[0].Body.count("<D:href "), 1000);
  EXPECT_EQ(server.Requests()[1].Body.count("<D:href "), 1199 - 1000);
  ASSERT_EQ(client.Events().size(), 1200u) << "the entries named are filled, none added";
  EXPECT_EQ(client.Events()[0]->FTitle, u"Title e0");
  // The last event belongs to the second request, so its ETag shows that this reply too was
  // matched to the right entries.
  EXPECT_EQ(client.Events()[1199]->FETag, u"\"e1199\"");
  EXPECT_TRUE(client.Events()[3]->FTitle.isEmpty()) << "not flagged, not asked for";
  EXPECT_TRUE(client.Events()[7]->FTitle.isEmpty());
  EXPECT_FALSE(client.Events()[7]->FGetOnNextMultiget) << "no data: left, and not asked for again";
  EXPECT_TRUE(task->FTitle.isEmpty());

  client.MultiGetTasks();
  ASSERT_EQ(server.Requests().size(), 3);
  EXPECT_EQ(server.Requests()[2].Body.count("<D:href "), 1);
  EXPECT_EQ(task->FTitle, u"Title t1");
  client.MultiGetTasks();
  EXPECT_EQ(server.Requests().size(), 3) << "nothing flagged, nothing asked";
}
}
