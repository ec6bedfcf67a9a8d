/*
 * Sends real HTTPS requests from the translation client over loopback and checks both what arrived
 * at the service and what the receiver was given. One nginx and one request server are shared by
 * the suite; SetUp points the client at them and notes how many requests were already kept, so a
 * test sees just its own. Answered() starts a call, waits for the requests to end and then serves
 * main-thread events until the receiver is called. TearDown lets outstanding requests finish
 * before it takes the settings back, and searches the log messages and nginx's error log for the
 * service key.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QFile>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "DovecotServer.h"
#include "LoopbackRequestServer.h"
#include "NginxServer.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/Params.h"
#include "mail/translate/TranslateClient.h"
#include "mail/translate/TranslateLanguages.h"
#include "platform/http/HostRoutes.h"

using namespace ZelkTest;

// The translation client against a service on loopback: nginx speaks TLS with the test
// authority's certificate for translate.example.test and hands each request to a small server
// of the test that answers as the service documents and keeps what it was sent.
namespace
{
const QString Key = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// Serves the main thread's events until Done or the time is up.
bool TranslateAnswerCame(const std::function<bool()>& Done, int Milliseconds)
{
  QElapsedTimer Clock;
  Clock.start();
  // Done is asked before the clock, so an answer already there returns without serving an event.
  // processEvents handles what is pending and does not sleep when there is nothing, so this polls
  // until the time is up.
  while (!Done() && Clock.elapsed() < Milliseconds)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more, since the last round of events may have brought the answer just as the time
  // ran out.
  return Done();
}

// Listening without a port number lets the system pick a free one. It is read while the server
// still listens; the destructor then closes the socket, so that nginx can bind the same number.
int FreeTranslatePort()
{
  QTcpServer Server;
  Server.listen(QHostAddress::LocalHost);
  return Server.serverPort();
}

// Chooses the answer by the start of the path, and the order of the branches matters: the one for
// to=big must come before the general /translate branch, which would otherwise echo the text. A
// path that fits none gets a 404.
QByteArray ServiceAnswer(const TLoopbackRequest& Request)
{
  const auto Json = [](const QByteArray& Body) {
    return LoopbackRequestServer::Response("200 OK", Body, "Content-Type: application/json; charset=utf-8\r\n");
  };
  // The main language de and the alternative fr are marked as translatable and tlh is not, so a
  // client that filters on this flag arrives at "de,fr".
  if (Request.Path.startsWith("/detect"))
    return Json(R"([{"language":"de","score":0.92,"isTranslationSupported":true,"isTransliterationSupported":false,)"
                R"("alternatives":[{"language":"fr","score":0.4,"isTranslationSupported":true},)"
                R"({"language":"tlh","score":0.1,"isTranslationSupported":false}]}])");
  // Brackets around 5 MiB of spaces, 5,242,882 bytes in all. This is valid JSON for an empty
  // array, so a refusal comes from the size and not from parsing.
  if (Request.Path.startsWith("/translate") && Request.Path.contains("to=big"))
    return Json("[" + QByteArray(5 * 1024 * 1024, ' ') + "]");
  if (Request.Path.startsWith("/translate"))
  {
    // Each text comes back as "EN:" and the text.
    nlohmann::ordered_json Answer = nlohmann::ordered_json::array();
    // One element goes back for each one received, in the same order, because the client matches
    // translations to its text runs by position. The extra braces make "translations" an array
    // that holds one object.
    for (const auto& Element : nlohmann::ordered_json::parse(Request.Body.toStdString()))
      Answer.push_back({{"translations", {{{"text", "EN:" + Element["Text"].get<std::string>()}, {"to", "en"}}}}});
    return Json(QByteArray::fromStdString(Answer.dump()));
  }
  if (Request.Path.startsWith("/languages"))
    return Json(R"({"translation":{"de":{"name":"German","nativeName":"Deutsch","dir":"ltr"},)"
                R"("en":{"name":"English","nativeName":"English","dir":"ltr"}}})");
  return LoopbackRequestServer::Response("404 Not Found", "{}");
}

// The order of the members matters: the nginx configuration reads TlsPort and Service.Port(), so
// both must be initialized before Web. Destruction runs the other way round, so Web is gone before
// the server it passes requests to.
struct TTranslateServers
{
  LoopbackRequestServer Service{[](const TLoopbackRequest& Request, int Connection, const std::atomic<bool>&) {
    LoopbackRequestServer::Send(Connection, ServiceAnswer(Request));
  }};
  int TlsPort = FreeTranslatePort();
  // proxy_pass names no path of its own, so nginx hands on path and query unchanged; the checks on
  // Request.Path depend on that.
  TNginxServer Web{"    listen 127.0.0.1:" + QByteArray::number(TlsPort) + " ssl;\n    ssl_certificate " +
                   TestCertificateFile("example-test").toUtf8() + ";\n    ssl_certificate_key " +
                   TestKeyFile("example-test").toUtf8() +
                   ";\n    location ~ ^/(detect|translate|languages) {\n      proxy_pass http://127.0.0.1:" +
                   QByteArray::number(Service.Port()) + ";\n    }\n"};
};

// The servers last for the whole suite, but the routes, the authority, the service settings and
// the message handler are state of the process. SetUp installs them for each test and TearDown
// must undo them, or they would reach into other suites.
class TranslateClientTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { Servers = new TTranslateServers; }
  static void TearDownTestSuite()
  {
    delete Servers;
    Servers = nullptr;
  }
  void SetUp() override
  {
    // nginx shows a certificate of the test authority. Without this line the handshake fails,
    // which one test below brings about by clearing it again.
    SetExtraHttpAuthorities(ReadFile(TestCertificateFile("ca")));
    // Leads the https default port of the test host to nginx's port on loopback, so the service
    // address below can be written without a port.
    SetHostRoute("translate.example.test", 443, {"127.0.0.1", Servers->TlsPort});
    SetTranslateService({"https://translate.example.test", Key});
    Params::Mail.Offline = false;
    // The service keeps its requests across tests. If three were kept before, FBefore is 3 and
    // Requests() skips those three.
    FBefore = Servers->Service.Requests().size();
    Messages().clear();
    // A lambda without captures is needed here, as Qt takes a plain function pointer; list and
    // lock are therefore reached through static functions. Qt calls the handler on the thread that
    // logs, hence the lock.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& Message) {
      const std::lock_guard<std::mutex> Hold(MessagesLock());
      Messages() << Message;
    });
  }
  void TearDown() override
  {
    // Requests still running could log or read the settings, so they end first. The events served
    // next deliver what is still queued while the handler keeps recording.
    WaitForTranslateRequests();
    QCoreApplication::processEvents();
    // With the default handler back, messages written from here on no longer enter the list that
    // is being searched.
    qInstallMessageHandler(nullptr);
    for (const QString& Message : Messages())
      EXPECT_FALSE(Message.contains(Key)) << "a log holds the key: " << Message.toStdString();
    EXPECT_FALSE(Servers->Web.ErrorLog().contains(Key.toUtf8()));
    SetTranslateService({});
    ClearHostRoutes();
    SetExtraHttpAuthorities({});
    Params::Mail.Offline = false;
  }
  // The requests the service received in this test.
  static QList<TLoopbackRequest> Requests()
  {
    return Servers->Service.Requests().mid(FBefore);
  }
  // Runs Start with a receiver and waits for its answer; false when none came. Once the
  // requests have ended an answer is already on its way.
  static bool Answered(const std::function<void(QObject*, TTranslateReceiver)>& Start, TTranslateAnswer& Answer,
                       int Milliseconds = 2000)
  {
    // The callback writes to Answer and Came by reference. That holds because the receiver dies
    // with this frame and answers for a destroyed receiver are dropped, as a later test checks.
    QObject Receiver;
    bool Came = false;
    Start(&Receiver, [&](const TTranslateAnswer& Given) {
      Answer = Given;
      Came = true;
    });
    // The network exchange ends here, so Milliseconds limits just the delivery through the event
    // loop.
    WaitForTranslateRequests();
    return TranslateAnswerCame([&] { return Came; }, Milliseconds);
  }
  static QStringList& Messages()
  {
    static QStringList List;
    return List;
  }
  static std::mutex& MessagesLock()
  {
    static std::mutex Lock;
    return Lock;
  }

  // Gives texts 1669 and 1670 a test wording that starts with T and the number, so an error is
  // matched by its number.
  TTestLanguage Language{{1669, 1670}};
  static inline TTranslateServers* Servers = nullptr;
  static inline qsizetype FBefore = 0;
};

// Path and body are searched for the key here, the logs in TearDown. The id 42 handed in at the
// start must come back with the answer.
TEST_F(TranslateClientTest, DetectionNamesTheTranslatableLanguagesAndTheKeyTravelsInItsHeaderOnly)
{
  TTranslateAnswer Answer;
  ASSERT_TRUE(Answered([](QObject* Receiver, TTranslateReceiver Done) { StartDetectLanguage("Guten Tag, wie geht es?", 42, Receiver, Done); }, Answer));
  EXPECT_EQ(Answer.FResult, "de,fr");
  EXPECT_EQ(Answer.FidMessage, 42);
  EXPECT_TRUE(Answer.FError.isEmpty()) << Answer.FError.toStdString();
  const QList<TLoopbackRequest> Sent = Requests();
  ASSERT_EQ(Sent.size(), 1);
  EXPECT_EQ(Sent[0].Method, "POST");
  EXPECT_EQ(Sent[0].Path, "/detect?api-version=3.0");
  EXPECT_EQ(Sent[0].Header("Ocp-Apim-Subscription-Key"), Key.toUtf8());
  EXPECT_EQ(Sent[0].Header("Content-Type"), "application/json; charset=UTF-8");
  EXPECT_EQ(Sent[0].Body, R"([{"Text":"Guten Tag, wie geht es?"}])");
  EXPECT_FALSE(Sent[0].Path.contains(Key.toUtf8()));
  EXPECT_FALSE(Sent[0].Body.contains(Key.toUtf8()));
}

// The style, the script and the paragraph 42, which has no letter, are not sent and come back
// unchanged. "Bis " travels with its trailing space, so the words do not run together once they
// are put back.
TEST_F(TranslateClientTest, TranslatingHTMLSendsOnlyItsTextRunsAndPutsTheAnswersBack)
{
  const QString HTML = "<html><head><style>p{color:red}</style><script>var secret='x';</script></head>"
                       "<body><p class=\"intro\">Guten Tag</p><p>42</p><p>Bis <b>bald</b></p></body></html>";
  TTranslateAnswer Answer;
  ASSERT_TRUE(Answered([&](QObject* Receiver, TTranslateReceiver Done) { StartTranslate(HTML, 7, true, "en", "de", Receiver, Done); }, Answer));
  const QList<TLoopbackRequest> Sent = Requests();
  ASSERT_EQ(Sent.size(), 1);
  EXPECT_EQ(Sent[0].Path, "/translate?api-version=3.0&to=en&from=de&textType=html");
  EXPECT_EQ(Sent[0].Header("Accept"), "application/json; charset=UTF-8");
  EXPECT_EQ(Sent[0].Body, R"([{"Text":"Guten Tag"},{"Text":"Bis "},{"Text":"bald"}])");
  EXPECT_EQ(Answer.FResult, "<html><head><style>p{color:red}</style><script>var secret='x';</script></head>"
                            "<body><p class=\"intro\">EN:Guten Tag</p><p>42</p><p>EN:Bis <b>EN:bald</b></p></body></html>");
  EXPECT_EQ(Answer.FidMessage, 7);
}

// An empty source language still leaves "from=" at the end of the path, and no textType follows
// it. Plain text is sent as one element, so <tout> is ordinary text and not a tag.
TEST_F(TranslateClientTest, APlainTextWithoutASourceLanguageLeavesTheServiceToDetectIt)
{
  TTranslateAnswer Answer;
  ASSERT_TRUE(Answered([](QObject* Receiver, TTranslateReceiver Done) { StartTranslate("Bonjour <tout> le monde", 9, false, "en", "", Receiver, Done); }, Answer));
  const QList<TLoopbackRequest> Sent = Requests();
  ASSERT_EQ(Sent.size(), 1);
  EXPECT_TRUE(Sent[0].Path.endsWith("&from=")) << Sent[0].Path.toStdString();
  EXPECT_EQ(Sent[0].Body, R"([{"Text":"Bonjour <tout> le monde"}])");
  EXPECT_EQ(Answer.FResult, "EN:Bonjour <tout> le monde");
}

// The target "big" makes ServiceAnswer send its 5 MiB body. The receiver is called all the same,
// with an empty result and error text 1669, so the caller is not left waiting.
TEST_F(TranslateClientTest, AnAnswerLargerThanTheCapIsRefusedWithAClearMessage)
{
  TTranslateAnswer Answer;
  ASSERT_TRUE(Answered([](QObject* Receiver, TTranslateReceiver Done) { StartTranslate("Hallo Welt", 3, false, "big", "de", Receiver, Done); }, Answer));
  EXPECT_TRUE(Answer.FResult.isEmpty());
  EXPECT_TRUE(Answer.FError.startsWith("T1669")) << Answer.FError.toStdString();
}

// The same certificate no longer verifies once the authority is cleared. That no request was kept
// shows that the connection ended before the text was sent.
TEST_F(TranslateClientTest, AServiceWhoseCertificateDoesNotVerifyGetsNoText)
{
  SetExtraHttpAuthorities({});
  TTranslateAnswer Answer;
  ASSERT_TRUE(Answered([](QObject* Receiver, TTranslateReceiver Done) { StartDetectLanguage("Guten Tag", 4, Receiver, Done); }, Answer));
  EXPECT_TRUE(Answer.FResult.isEmpty());
  EXPECT_TRUE(Answer.FError.startsWith("T1670")) << Answer.FError.toStdString();
  EXPECT_EQ(Requests().size(), 0);
}

// Silence can be shown just by waiting, so each Answered() call runs its full 50 ms: two calls in
// four cases, about 400 ms.
TEST_F(TranslateClientTest, WithoutTheServiceSetUpOrWhileOfflineNothingIsSentAndNothingAnswers)
{
  const struct
  {
    const char* Name;
    TTranslateService Service;
    bool Offline;
  } Cases[] = {
    {"no settings", {}, false},
    {"no key", {"https://translate.example.test", ""}, false},
    {"no host", {"", Key}, false},
    {"offline", {"https://translate.example.test", Key}, true},
  };
  for (const auto& Case : Cases)
  {
    SetTranslateService(Case.Service);
    Params::Mail.Offline = Case.Offline;
    TTranslateAnswer Answer;
    EXPECT_FALSE(Answered([](QObject* Receiver, TTranslateReceiver Done) { StartDetectLanguage("Guten Tag", 1, Receiver, Done); }, Answer, 50))
      << Case.Name;
    EXPECT_FALSE(Answered([](QObject* Receiver, TTranslateReceiver Done) { StartTranslate("Guten Tag", 1, false, "en", "", Receiver, Done); }, Answer, 50))
      << Case.Name;
    // The refresh takes no receiver, so the request count below is what shows that it sent nothing
    // either.
    GetSupportedLanguages();
    WaitForTranslateRequests();
    EXPECT_EQ(Requests().size(), 0) << Case.Name;
  }
}

// The receiver is deleted before any event is served, so the answer finds it gone. The request
// itself still goes out; just the delivery is dropped.
TEST_F(TranslateClientTest, AnAnswerForAReceiverThatIsGoneIsDropped)
{
  bool Called = false;
  auto* Window = new QObject;
  StartDetectLanguage("Guten Tag", 5, Window, [&Called](const TTranslateAnswer&) { Called = true; });
  delete Window;
  WaitForTranslateRequests();
  // The condition never holds, so events are served for the whole 200 ms, time enough for a
  // wrongly delivered answer to set Called.
  TranslateAnswerCame([] { return false; }, 200);
  EXPECT_EQ(Requests().size(), 1);
  EXPECT_FALSE(Called);
}

TEST_F(TranslateClientTest, TheLanguageListIsRefreshedFromTheService)
{
  GetSupportedLanguages();
  WaitForTranslateRequests();
  const auto Languages = TranslationLanguages();
  // The two languages of ServiceAnswer have replaced the longer shipped list; Deutsch sorts before
  // English, so de comes first.
  ASSERT_EQ(Languages->size(), 2u);
  EXPECT_EQ(Languages->front().FID, "de");
  // The list belongs to the whole process, so the shipped one is put back for the tests that
  // follow.
  QFile Shipped(":/mail/translate/DEFAULT_LANGS");
  ASSERT_TRUE(Shipped.open(QIODevice::ReadOnly));
  ParseLangsJSon(Shipped.readAll());
}
}
