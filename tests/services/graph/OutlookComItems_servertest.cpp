/*
 * Runs the client's calendar, event and contact calls against scripted answers and compares both
 * the resulting lists and the requests that were sent. The fixture holds one mock service and one
 * client; tests that need a calendar load the list first, then script further answers before the
 * call that uses them. Addresses without a script answer 404, and some tests rely on that. The
 * checks on ids also fix the order of the lists.
 */
#include "services/graph/OutlookCom.h"

#include "MockGraph.h"
#include "foundation/core/Picture.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

// Graph events and contacts against a scripted Graph service on loopback.
namespace
{
// Encodes a small red image in memory, so the photo tests need no image files.
QByteArray ImageBytes(const char* Format)
{
  QImage Image(4, 3, QImage::Format_RGB32);
  Image.fill(Qt::red);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, Format);
  return Bytes;
}

class OutlookComItemsTest : public ::testing::Test
{
protected:
  // Loading the calendars is a recorded request of its own, so tests that look at the calls have
  // to skip the first one. The list also holds C2, a second calendar whose events are kept apart
  // from those of CAL.
  TOCCalendar& LoadedCalendar()
  {
    Graph.On("GET", "/v1.0/me/calendars", "200 OK", R"({"value":[{"id":"CAL","name":"Work"},{"id":"C2"}]})");
    Client->LoadCalendars();
    return *Client->GetCalendar(QStringLiteral("CAL"));
  }
  static QStringList EventIDs(const TOCCalendar& Calendar)
  {
    QStringList IDs;
    for (int I = 0; I < Calendar.EventsCount(); ++I)
      IDs << Calendar.GetEvent(I)->ID;
    return IDs;
  }
  QStringList ContactIDs() const
  {
    QStringList IDs;
    for (int I = 0; I < Client->ContactsCount(); ++I)
      IDs << Client->GetContact(I)->ID();
    return IDs;
  }

  TMockGraph Graph;
  // Declared after Graph because its initializer calls it; members are also destroyed in reverse
  // order, so the client goes before the service it talks to.
  std::unique_ptr<TOutlookCom> Client = Graph.Client();
};

TEST_F(OutlookComItemsTest, ASeriesIsAskedInWindowsOfSixtyMonthsAndOnlyTheFirstEmptiesTheList)
{
  TOCCalendar& Calendar = LoadedCalendar();
  // Sits in the list before the load, so its absence at the end proves that the first window
  // emptied the list.
  Calendar.NewEvent()->ID = QStringLiteral("old");
  Graph.On("GET", "/v1.0/me/events/M/instances", "200 OK", R"({"value":[{"id":"M.1","type":"occurrence"}]})");
  const QDateTime Start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
  // Twelve years are 144 months, which gives windows of 60, 60 and 24 months. Each window starts
  // where the one before ended, and the last is cut at the requested end, 2032.
  Calendar.LoadSerie(QStringLiteral("M"), Start, Start.addYears(12), true);
  const QStringList Calls = Graph.Calls().mid(1);
  ASSERT_EQ(Calls.size(), 3);
  const char* const Windows[] = {"startDateTime=2020-01-01T00:00:00&endDateTime=2025-01-01T00:00:00",
                                 "startDateTime=2025-01-01T00:00:00&endDateTime=2030-01-01T00:00:00",
                                 "startDateTime=2030-01-01T00:00:00&endDateTime=2032-01-01T00:00:00"};
  for (int I = 0; I < 3; ++I)
    EXPECT_TRUE(Calls[I].contains(Windows[I])) << Calls[I].toStdString();
  // The one scripted answer serves all three requests, so M.1 is listed once per window; a load
  // that emptied the list each time would leave a single entry.
  EXPECT_EQ(EventIDs(Calendar), (QStringList{"M.1", "M.1", "M.1"})) << "later windows keep what came before";
}

TEST_F(OutlookComItemsTest, DeletingTheLastOccurrenceRereadsItsMasterOrDropsAGoneOne)
{
  TOCCalendar& Calendar = LoadedCalendar();
  Graph.On("GET", "/v1.0/me/calendars/CAL/events", "200 OK",
           R"({"value":[{"id":"M","type":"seriesMaster","subject":"Old"},{"id":"O1","type":"occurrence",
             "seriesMasterId":"M"},{"id":"N","type":"seriesMaster"},{"id":"O2","type":"occurrence",
             "seriesMasterId":"N"},{"id":"S","subject":"Single"}]})");
  // Two series with one listed occurrence each, and a single event that must survive every
  // deletion below.
  Calendar.LoadEvents();
  ASSERT_EQ(EventIDs(Calendar), (QStringList{"M", "O1", "N", "O2", "S"}));
  Graph.On("DELETE", "/v1.0/me/events/O1", "204 No Content", "");
  Graph.On("DELETE", "/v1.0/me/events/O2", "204 No Content", "");
  Graph.On("GET", "/v1.0/me/events/M", "200 OK", R"({"id":"M","type":"seriesMaster","subject":"Read again"})");
  // O1 is the last listed occurrence of M, so M is requested again and its subject changes from
  // "Old" to the new text while it keeps its place in the list.
  Calendar.DeleteEvent(Calendar.GetEvent(QStringLiteral("O1")), false);
  EXPECT_EQ(Calendar.GetEvent(QStringLiteral("M"))->Subject, "Read again");
  Calendar.DeleteEvent(Calendar.GetEvent(QStringLiteral("O2")), false);  // N answers 404
  EXPECT_EQ(EventIDs(Calendar), (QStringList{"M", "S"}));

  // A deleted series takes its listed occurrences along.
  Calendar.NewEvent()->ParseJSON(R"({"id":"M.2","type":"occurrence","seriesMasterId":"M"})");
  Graph.On("DELETE", "/v1.0/me/events/M", "204 No Content", "");
  Calendar.DeleteEvent(Calendar.GetEvent(QStringLiteral("M")), false);
  EXPECT_EQ(EventIDs(Calendar), QStringList{"S"});
}

TEST_F(OutlookComItemsTest, OneEventGoesWhereAskedAndADeletionByIdReachesEveryCalendar)
{
  TOCCalendar& Calendar = LoadedCalendar();
  TOCCalendar& Other = *Client->GetCalendar(QStringLiteral("C2"));
  Calendar.NewEvent()->ID = QStringLiteral("A");
  Other.NewEvent()->ID = QStringLiteral("X");
  Other.NewEvent()->ID = QStringLiteral("Y");
  Graph.On("GET", "/v1.0/me/events/B", "200 OK", R"({"id":"B","subject":"First"})");
  // The second argument is the position in the list: with 0 the event lands in front of A, not
  // behind it.
  Calendar.LoadEvent(QStringLiteral("B"), 0);
  EXPECT_EQ(EventIDs(Calendar), (QStringList{"B", "A"}));
  Graph.On("DELETE", "/v1.0/me/events/X", "204 No Content", "");
  // No calendar is named, yet X has to leave the list of C2 while CAL stays as it was.
  Client->DeleteEventByID(QStringLiteral("X"));
  EXPECT_EQ(EventIDs(Other), QStringList{"Y"});
  EXPECT_EQ(EventIDs(Calendar), (QStringList{"B", "A"}));
}

TEST_F(OutlookComItemsTest, ADeltaRunOverAViewEndsWithTheNextToken)
{
  TOCCalendar& Calendar = LoadedCalendar();
  Graph.On("GET", "/v1.0/me/calendars/CAL/calendarview/delta", "200 OK",
           R"({"value":[{"id":"E1","subject":"Kept"}],
             "@odata.deltaLink":"{base}/v1.0/me/calendars/CAL/calendarview/delta?$deltatoken=D1"})");
  // The delimiter j is needed because the removed event's id ends in a bracket and a quote. That
  // id comes wrapped as calendarView('E0') and is listed as plain E0.
  Graph.On("GET", "/v1.0/me/calendars/CAL/calendarview/delta?$deltatoken=D1", "200 OK",
           R"j({"value":[{"@removed":{"reason":"deleted"},"id":"calendarView('E0')"}],
             "@odata.deltaLink":"{base}/v1.0/me/calendars/CAL/calendarview/delta?$deltatoken=D2"})j");
  const QDateTime Start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
  // Two requests are made: the first page ends with the link for D1, that link is asked at once,
  // and the token of its answer, D2, is the result.
  EXPECT_EQ(Calendar.LoadSync(Start, Start.addMonths(1), QString()), "D2");
  ASSERT_EQ(EventIDs(Calendar), (QStringList{"E1", "E0"}));
  EXPECT_EQ(Calendar.GetEvent(1)->EventType, oetDeleted);
  const auto Requests = Graph.Requests();
  // HTTP header names are case-insensitive, so both spellings are accepted. The last request is
  // the one for D1, which shows that the preference goes with the follow-up too.
  EXPECT_TRUE(Requests.last().HeadLines.contains("Prefer: odata.track-changes") ||
              Requests.last().HeadLines.contains("prefer: odata.track-changes"));
}

TEST_F(OutlookComItemsTest, ANewContactsPhotoGoesToTheIdTheServiceGave)
{
  TOCContact& Contact = *Client->NewContact();
  Contact.DisplayName = QStringLiteral("Ann");
  TPicture Photo;
  Photo.LoadFromBytes(ImageBytes("png"), "png");
  Contact.SetPhoto(&Photo);
  EXPECT_TRUE(Contact.PhotoChanged());
  Graph.On("POST", "/v1.0/me/contacts", "201 Created", R"({"id":"NEW","displayName":"Ann"})");
  Graph.On("PUT", "/v1.0/me/contacts/NEW/photo/$value", "200 OK", "{}");
  // One Store makes two requests in a fixed order: the POST creates the contact and returns the id
  // NEW, and the PUT of the photo needs that id in its address.
  Contact.Store();
  EXPECT_EQ(Contact.ID(), "NEW");
  EXPECT_FALSE(Contact.PhotoChanged());
  const auto Requests = Graph.Requests();
  EXPECT_EQ(Requests.last().Header("Content-Type"), "image/png");
  // The photo travels as raw image bytes, not wrapped in JSON or base64.
  EXPECT_EQ(Requests.last().Body, Photo.SaveToBytes());

  // A JPEG reply becomes the photo, a GIF reply none, and a 404 leaves what there is.
  struct TCase
  {
    QByteArray Answer;
    QByteArray Format;
  };
  const TCase Cases[] = {
    {ZelkTest::LoopbackRequestServer::Response("200 OK", ImageBytes("jpg"), "Content-Type: image/jpeg\r\n"), "jpg"},
    {TMockGraph::NotFound(), "jpg"},
    {ZelkTest::LoopbackRequestServer::Response("200 OK", ImageBytes("gif"), "Content-Type: image/gif\r\n"), ""},
  };
  // Answers for the same address are given out in the order they were scripted, so the loop below
  // gets one case per LoadPhoto call.
  for (const TCase& Case : Cases)
    Graph.OnRaw("GET", "/v1.0/me/contacts/NEW/photo/$value", Case.Answer);
  for (const TCase& Case : Cases)
  {
    Contact.LoadPhoto();
    // A contact without a photo returns null, which is compared as an empty format. The second
    // case still expects jpg because the picture from the first stays.
    EXPECT_EQ(Contact.Photo() ? Contact.Photo()->Format() : QByteArray(), Case.Format);
    EXPECT_FALSE(Contact.PhotoChanged());
  }
}

TEST_F(OutlookComItemsTest, ContactsAreListedByDeltaReadAgainInPlaceAndDeletedLocally)
{
  Graph.On("GET", "/v1.0/me/contacts/delta", "200 OK",
           R"({"value":[{"id":"c1","displayName":"One"}],"@odata.deltaLink":"{base}/v1.0/me/contacts/delta?$deltatoken=D1"})");
  Graph.On("GET", "/v1.0/me/contacts/delta?$deltatoken=D1", "200 OK",
           R"({"value":[],"@odata.deltaLink":"{base}/v1.0/me/contacts/delta?$deltatoken=D2"})");
  EXPECT_EQ(Client->LoadContactsSync(QString(), QString()), "D2");
  EXPECT_EQ(ContactIDs(), QStringList{"c1"});
  Graph.On("GET", "/v1.0/me/contacts/delta?$deltatoken=D2", "200 OK",
           R"({"value":[{"id":"c2"}],"@odata.deltaLink":"{base}/v1.0/me/contacts/delta?$deltatoken=D3"})");
  Graph.On("GET", "/v1.0/me/contacts/delta?$deltatoken=D3", "200 OK",
           R"({"value":[],"@odata.deltaLink":"{base}/v1.0/me/contacts/delta?$deltatoken=D4"})");
  // Starting from D2, the run asks D2 and then D3, and returns D4. The list is not emptied first,
  // unlike in the series load above.
  EXPECT_EQ(Client->LoadContactsSync(QString(), QStringLiteral("D2")), "D4");
  EXPECT_EQ(ContactIDs(), (QStringList{"c1", "c2"})) << "changes are added to what is listed";

  Graph.On("GET", "/v1.0/me/contacts/c1", "200 OK", R"({"id":"c1","displayName":"One again"})");
  TOCContact* Read = Client->LoadContact(QStringLiteral("c1"));
  // Same pointer as the listed contact: the read fills the existing object, so pointers held by
  // callers stay good and the count stays at 2.
  EXPECT_EQ(Read, Client->GetContact(QStringLiteral("c1")));
  EXPECT_EQ(Read->DisplayName, "One again");
  EXPECT_EQ(Client->ContactsCount(), 2);

  const int Before = int(Graph.Requests().size());
  // With true as the second argument the contact leaves the list without a request, as the
  // unchanged request count shows.
  Client->DeleteContact(Read, true);
  EXPECT_EQ(int(Graph.Requests().size()), Before);
  EXPECT_EQ(ContactIDs(), QStringList{"c2"});
}
}
