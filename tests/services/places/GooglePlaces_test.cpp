/*
 * Runs the autocomplete and reverse-lookup threads for real over HTTP, and checks their path
 * building, parsing and cache file by direct static calls. The fixture points the global Params at
 * FServer, whose handler records each path in FPaths and then sends what FAnswer returns. Results
 * come back as callbacks on the test's own thread, so a test has to pump events through Wait
 * before it reads them. FAnswer is read without a lock, so a test sets it before it starts a
 * request.
 */
#include "services/places/GooglePlacesAutocompleteThread.h"
#include "services/places/GooglePlacesReverseThread.h"

#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "foundation/settings/Params.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using ZelkTest::LoopbackHttpServer;

// The place lookups against a server on loopback that answers as the service does: the
// requests they send, the answers they take (and the damaged ones they refuse), the reverse
// lookup's cache file, and that nothing goes out offline or without a key.
namespace
{
// The second description holds a JSON-escaped line break and the third entry has no description,
// so a good parse gives two one-line descriptions but three place ids.
const QByteArray CologneSuggestions = R"({"predictions":[
  {"description":"Kölner Dom, Domkloster, Köln, Deutschland","place_id":"p1"},
  {"description":"Köln Hbf,\r\nKöln, Deutschland","place_id":"p2"},
  {"place_id":"p3"}],"status":"OK"})";
// The name expected from this is the formatted address; the country code is the short name of the
// component typed "country", here DE.
const QByteArray CologneName = R"({"results":[{"formatted_address":"Köln, Deutschland","address_components":[
  {"short_name":"Köln","types":["locality","political"]},
  {"short_name":"DE","types":["country","political"]}]}],"status":"OK"})";

// Returns in silence after ten seconds as well as on success, so callers must assert the condition
// again afterwards. It has to process events: a callback meant for this thread is not delivered
// while the thread just sleeps.
void Wait(const std::function<bool()>& done)
{
  QDeadlineTimer deadline(10000);
  while (!done() && !deadline.hasExpired())
  {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

class GooglePlacesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A fresh struct first, so that fields no test sets here start from their defaults and not
    // from what ran before.
    Params::Places = Params::TPlacesParams{};
    Params::Places.Host = FServer.Url(QString());
    Params::Places.Key = QStringLiteral("test-key");
    Params::Mail.Offline = false;
  }
  void TearDown() override
  {
    Params::Places = Params::TPlacesParams{};
    Params::Mail.Offline = false;
  }
  QString CacheFile() const { return FDir.File("places.txt"); }
  // A missing file and an empty one both give an empty list. Skipping empty parts also drops the
  // piece after the closing line break.
  QStringList CacheLines() const
  {
    QFile file(CacheFile());
    if (!file.open(QIODevice::ReadOnly))
      return {};
    return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
  }
  // A failed ASSERT here leaves this helper only; the calling test runs on. The text reaches the
  // disk when the QFile goes out of scope.
  void WriteCache(const QByteArray& text) const
  {
    QFile file(CacheFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  // Returns a copy taken under the lock, since the server's handler may append a path while the
  // test reads.
  QByteArrayList Paths()
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    return FPaths;
  }

  std::mutex FMutex;
  QByteArrayList FPaths;
  // The answer for a path, by a part of it.
  std::function<QByteArray(const QByteArray& path)> FAnswer = [](const QByteArray& path) {
    if (path.contains("/place/autocomplete/"))
      return LoopbackHttpServer::Response("200 OK", CologneSuggestions);
    return LoopbackHttpServer::Response("200 OK", CologneName);
  };
  // Declared after FMutex, FPaths and FAnswer, so it is built after them and destroyed first: its
  // handler uses all three through the captured this.
  LoopbackHttpServer FServer{[this](const QByteArray& path, int connection, const std::atomic<bool>&) {
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      // Recorded before the answer is sent, so a test that has its result finds the path in
      // Paths() without more waiting.
      FPaths << path;
    }
    LoopbackHttpServer::Send(connection, FAnswer(path));
  }};
  ZelkTest::TempDir FDir;
};
}

// Query and key are both percent-encoded: ö becomes its two UTF-8 bytes, %C3%B6, and the key "k 1"
// becomes k%201. A caret at 0 adds no offset parameter, while 4 adds &offset=4. The parentheses of
// (cities) stay as they are.
TEST_F(GooglePlacesTest, TheAutocompleteRequestCarriesTheQueryTheKeyTheSessionAndTheCaret)
{
  struct Case
  {
    const char* name;
    bool cities;
    int offset;
    QString expected;
  };
  const Case cases[] = {
    {"caret at the start", false, 0,
     "/maps/api/place/autocomplete/json?input=K%C3%B6ln%20Dom&key=k%201&sessiontoken=s-1"},
    {"caret inside", false, 4,
     "/maps/api/place/autocomplete/json?input=K%C3%B6ln%20Dom&key=k%201&sessiontoken=s-1&offset=4"},
    {"cities", true, 0,
     "/maps/api/place/autocomplete/json?input=K%C3%B6ln%20Dom&key=k%201&sessiontoken=s-1&types=(cities)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TGooglePlacesAutocompleteThread::RequestPath("k 1", "s-1", c.cities, c.offset, "Köln Dom"), c.expected)
      << c.name;
  EXPECT_EQ(TGooglePlacesReverseThread::RequestPath("k", 50.9375, -6.96),
            "/maps/api/geocode/json?latlng=50.9375,-6.96&result_type=locality&key=k");
}

TEST_F(GooglePlacesTest, AnAnswerGivesItsDescriptionsOnOneLineEachAndADamagedOneNone)
{
  const QByteArray good = CologneSuggestions;
  QByteArray flipped = good;
  // The word starts at index 2, after the brace and the quote, so this changes byte 0: the object
  // now opens as a list and the JSON no longer parses.
  flipped[good.indexOf("predictions") - 2] = '[';
  struct Case
  {
    const char* name;
    QByteArray body;
    QStringList descriptions;
  };
  // In the whole answer "Köln Hbf,\r\nKöln" becomes "Köln Hbf, Köln": the two break characters
  // turn into one space. A body that does not parse, or has another shape, must give an empty list
  // and not a partial one.
  const Case cases[] = {
    {"whole", good, {"Kölner Dom, Domkloster, Köln, Deutschland", "Köln Hbf, Köln, Deutschland"}},
    {"empty", "", {}},
    {"cut", good.left(good.size() / 2), {}},
    {"a byte flipped", flipped, {}},
    {"no predictions", R"({"status":"ZERO_RESULTS"})", {}},
    {"predictions no list", R"({"predictions":"Köln"})", {}},
    {"not an object", R"(["Köln"])", {}},
  };
  for (const Case& c : cases)
  {
    TPlacesSuggestions result;
    TGooglePlacesAutocompleteThread::ParseAnswer(c.body, result);
    EXPECT_EQ(result.Descriptions, c.descriptions) << c.name;
  }
}

TEST_F(GooglePlacesTest, ASuggestionRequestAnswersOnTheReceiversThreadAndNotAfterItIsGone)
{
  auto receiver = std::make_unique<QObject>();
  std::optional<TPlacesSuggestions> got;
  ASSERT_NE(TGooglePlacesAutocompleteThread::Start(receiver.get(), "s-9", false, 0, "Köln",
                                                   [&](const TPlacesSuggestions& result) { got = result; }),
            nullptr);
  Wait([&] { return got.has_value(); });
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Query, "Köln");
  EXPECT_EQ(got->Descriptions.size(), 2);
  // The entry without a description still gives its id, so this list can be longer than
  // Descriptions.
  EXPECT_EQ(got->PlaceIDs, QStringList({"p1", "p2", "p3"}));
  ASSERT_EQ(Paths().size(), 1);
  EXPECT_TRUE(Paths()[0].contains("&key=test-key&sessiontoken=s-9")) << Paths()[0].toStdString();

  // A window closed before the answer came gets none.
  bool late = false;
  TGooglePlacesAutocompleteThread::Start(receiver.get(), "s-9", false, 0, "Bonn",
                                         [&](const TPlacesSuggestions&) { late = true; });
  // No event has been processed since Start, so the callback cannot have been delivered yet when
  // the receiver goes.
  receiver.reset();
  // The second path shows that the request did go out. The extra rounds of events then give a late
  // callback its chance to run; without them the flag would be read too early to prove anything.
  Wait([&] { return Paths().size() == 2; });
  for (int i = 0; i < 20; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(late);
}

// Start gives back null when it refuses, so the null callback is never needed. A key of two spaces
// counts as no key.
TEST_F(GooglePlacesTest, NoRequestGoesOutOfflineOrWithoutAKey)
{
  struct Case
  {
    const char* name;
    bool offline;
    QString key;
  };
  const Case cases[] = {{"offline", true, "test-key"}, {"no key", false, ""}, {"a blank key", false, "  "}};
  QObject receiver;
  for (const Case& c : cases)
  {
    Params::Mail.Offline = c.offline;
    Params::Places.Key = c.key;
    EXPECT_EQ(TGooglePlacesAutocompleteThread::Start(&receiver, "s", false, 0, "Köln", nullptr), nullptr) << c.name;
    // This test has no cache file, so an empty name cannot come from a remembered place. The
    // result can be read as soon as JustExecute returns.
    TGooglePlacesReverseThread reverse(CacheFile(), 50.94, 6.96);
    reverse.JustExecute();
    EXPECT_TRUE(reverse.Result().Name.isEmpty()) << c.name;
  }
  EXPECT_EQ(FServer.Requests(), 0);
}

// The big answer is well-formed JSON with status 200 and over 1100 KB, so its size is what rules
// it out. The broken one carries good suggestions under status 500. Both still call back, with an
// empty list, so a caller is not left waiting.
TEST_F(GooglePlacesTest, AnOversizedOrFailedAnswerOffersNothing)
{
  FAnswer = [](const QByteArray& path) {
    if (path.contains("input=big"))
      return LoopbackHttpServer::Response("200 OK", "{\"predictions\":[{\"description\":\"" +
                                                      QByteArray(1100 * 1024, 'x') + "\"}]}");
    return LoopbackHttpServer::Response("500 Internal Server Error", CologneSuggestions);
  };
  QObject receiver;
  for (const char* query : {"big", "broken"})
  {
    std::optional<TPlacesSuggestions> got;
    TGooglePlacesAutocompleteThread::Start(&receiver, "s", false, 0, query,
                                           [&](const TPlacesSuggestions& result) { got = result; });
    Wait([&] { return got.has_value(); });
    ASSERT_TRUE(got.has_value()) << query;
    EXPECT_TRUE(got->Descriptions.isEmpty()) << query;
  }
}

// A hit needs both coordinates to be near: 50.99 and 6.91 lie 0.05 from the saved position and
// match, while 0.11 on one axis alone is already a miss.
TEST_F(GooglePlacesTest, TheReverseCacheAnswersNearPositionsAndKeepsTheNewestHundred)
{
  TGooglePlacesReverseThread::CacheSave(CacheFile(), 50.94, 6.96, "Köln, Deutschland", "DE");
  struct Case
  {
    const char* name;
    double lat, lng;
    bool hit;
  };
  const Case cases[] = {
    {"the same place", 50.94, 6.96, true},
    {"0.05 away both ways", 50.99, 6.91, true},
    {"0.11 away in latitude", 51.05, 6.96, false},
    {"0.11 away in longitude", 50.94, 6.85, false},
  };
  for (const Case& c : cases)
  {
    QString name, code;
    EXPECT_EQ(TGooglePlacesReverseThread::CacheLookup(CacheFile(), c.lat, c.lng, name, code), c.hit) << c.name;
    if (c.hit)
    {
      EXPECT_EQ(name, "Köln, Deutschland") << c.name;
      EXPECT_EQ(code, "DE") << c.name << ": a hit still tells the country";
    }
  }
  // The same place again: one line, the last.
  TGooglePlacesReverseThread::CacheSave(CacheFile(), 1, 1, "One", "");
  TGooglePlacesReverseThread::CacheSave(CacheFile(), 50.94, 6.96, "Köln", "DE");
  EXPECT_EQ(CacheLines(), QStringList({"1!1=One", "50.94!6.96=Köln\tDE"}));
  // 99 more: the 101st line drops the oldest.
  for (int i = 0; i < 99; ++i)
    TGooglePlacesReverseThread::CacheSave(CacheFile(), 10 + i, 20, QString::number(i), "");
  const QStringList lines = CacheLines();
  ASSERT_EQ(lines.size(), TGooglePlacesReverseThread::MaxCacheLines);
  EXPECT_EQ(lines.first(), "50.94!6.96=Köln\tDE");
  EXPECT_EQ(lines.last(), "108!20=98");
}

TEST_F(GooglePlacesTest, TheReverseCacheReadsOldLinesAndDropsUnreadableOnes)
{
  WriteCache("50.94!6.96=Köln\r\nbroken line\r\n!7=No latitude\r\nx!y=Not numbers\r\n");
  // Filled beforehand to show that a hit clears the code when its line has none.
  QString name, code = "stale";
  EXPECT_TRUE(TGooglePlacesReverseThread::CacheLookup(CacheFile(), 50.94, 6.96, name, code));
  EXPECT_EQ(name, "Köln");
  EXPECT_TRUE(code.isEmpty()) << "a line of an older version has no country";
  // The lookup itself rewrote the file. Lines without a separator or without a latitude are gone,
  // but x!y stays: it has the right shape though its parts are no numbers.
  EXPECT_EQ(CacheLines(), QStringList({"50.94!6.96=Köln", "x!y=Not numbers"}));
  // A name with line breaks stays on its line.
  TGooglePlacesReverseThread::CacheSave(CacheFile(), 3, 4, "Two\r\nlines=here", "D\nE");
  EXPECT_EQ(CacheLines().last(), "3!4=Two lines=here\tD E");
  EXPECT_TRUE(TGooglePlacesReverseThread::CacheLookup(CacheFile(), 3, 4, name, code));
  EXPECT_EQ(name, "Two lines=here");
}

// A place that has no locality is remembered as "?", so it is not asked for again. A damaged
// answer gives an empty name and is not stored, so the second lookup has to ask once more: two
// requests, not one.
TEST_F(GooglePlacesTest, AReverseLookupAsksOnceAndRemembersThePlaceOrThatThereIsNone)
{
  struct Case
  {
    const char* name;
    QByteArray answer;
    QString place;
    QString code;
    bool cached;
  };
  const Case cases[] = {
    {"a locality", CologneName, "Köln, Deutschland", "DE", true},
    {"no locality", R"({"results":[],"status":"ZERO_RESULTS"})", "?", "", true},
    {"a damaged answer", CologneName.left(40), "", "", false},
  };
  for (const Case& c : cases)
  {
    // Otherwise the place saved by the case before would answer this one and no request would be
    // made.
    QFile::remove(CacheFile());
    // Holds c by reference, so both lookups of a case must end within this pass of the loop.
    FAnswer = [&](const QByteArray&) { return LoopbackHttpServer::Response("200 OK", c.answer); };
    const int before = FServer.Requests();
    QObject receiver;
    std::optional<TPlaceName> got;
    TGooglePlacesReverseThread::Start(&receiver, CacheFile(), 50.94, 6.96,
                                      [&](const TPlaceName& result) { got = result; });
    Wait([&] { return got.has_value(); });
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->Name, c.place) << c.name;
    EXPECT_EQ(got->CountryCode, c.code) << c.name;
    // 0.01 away from the first position, near enough for the cached line to match.
    TGooglePlacesReverseThread again(CacheFile(), 50.95, 6.97);
    again.JustExecute();
    EXPECT_EQ(again.Result().Name, c.place) << c.name;
    EXPECT_EQ(FServer.Requests() - before, c.cached ? 1 : 2) << c.name;
  }
}
