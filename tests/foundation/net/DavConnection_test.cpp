/*
 * Checks how TDavConnection handles redirects, login challenges, broken or stalled answers,
 * cancelling, cookies and logging, against a loopback server. Each test gives the server a handler
 * that writes the raw answer to the connection, then compares the response or the type of the
 * exception with the requests the server recorded. The number of requests is often the real check,
 * since it shows whether the connection repeated, followed or gave up.
 */
#include "foundation/net/DavConnection.h"

#include "LoopbackRequestServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace ZelkTest;
using TServer = LoopbackRequestServer;

namespace
{
const QByteArray PropFindBody = "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:getetag/></D:prop></D:propfind>";

// Extra headers are passed as raw text, so each one has to bring its own line end.
void Answer(int connection, const QByteArray& status, const QByteArray& body = {}, const QByteArray& headers = {})
{
  TServer::Send(connection, TServer::Response(status, body, headers));
}

TEST(DavConnectionTest, ARedirectedPropFindSendsItsBodyAgain)
{
  // The Location is a path without a host, so it has to be resolved against the address of the
  // first request.
  TServer server([](const TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
    if (request.Path == "/old/")
      Answer(connection, "307 Temporary Redirect", {}, "Location: /new/\r\n");
    else
      Answer(connection, "207 Multi-Status", "<multistatus/>", "Content-Type: application/xml\r\n");
  });
  TDavConnection dav;
  const TDavResponse response = dav.Request("PROPFIND", server.Url("/old/"), {"Depth: 0"}, PropFindBody);
  EXPECT_EQ(response.Status, 207);
  EXPECT_EQ(response.Body, "<multistatus/>");
  EXPECT_EQ(response.ContentType(), "application/xml");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2);
  // Both requests must be complete: the redirect may not turn the method into GET or lose the
  // body, the Depth header or the user agent.
  for (const TLoopbackRequest& request : requests)
  {
    EXPECT_EQ(request.Method, "PROPFIND");
    EXPECT_EQ(request.Body, PropFindBody);
    EXPECT_EQ(request.Header("Depth"), "0");
    EXPECT_EQ(request.Header("User-Agent"), TDavConnection::UserAgent().toUtf8());
  }
  EXPECT_EQ(requests[1].Path, "/new/");
  EXPECT_TRUE(TDavConnection::UserAgent().startsWith(QStringLiteral("ZELK Vault/")));
}

TEST(DavConnectionTest, ARedirectLoopStopsAfterTenRedirects)
{
  TServer server([](const TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
    // Each answer adds an x (/loop, /loopx, /loopxx), so no address comes twice and only a limit
    // on the number ends the chain.
    Answer(connection, "302 Found", {}, "Location: " + request.Path + "x\r\n");
  });
  TDavConnection dav;
  EXPECT_THROW(dav.Request("PROPFIND", server.Url("/loop"), {}, PropFindBody), EDavError);
  // The first request and ten redirects followed.
  EXPECT_EQ(server.Requests().size(), 11);
}

TEST(DavConnectionTest, AnUnfollowedRedirectReportsItsLocation)
{
  TServer server([](const TLoopbackRequest&, int connection, const std::atomic<bool>&) {
    Answer(connection, "301 Moved Permanently", {}, "Location: https://elsewhere.example/dav/\r\n");
  });
  TDavConnection dav;
  try
  {
    // The last argument is the number of redirects to follow. With 0 the 301 itself becomes the
    // error, and its target is not contacted.
    dav.Request("PROPFIND", server.Url("/"), {}, PropFindBody, 0);
    FAIL() << "a 301 that is not followed raises";
  }
  catch (const EDavProtocolError& e)
  {
    EXPECT_EQ(e.Status(), 301);
    EXPECT_EQ(e.Location(), "https://elsewhere.example/dav/");
  }
  EXPECT_EQ(server.Requests().size(), 1);
}

// The server asks for Basic credentials and accepts only these.
TServer::THandler Protected(const QByteArray& expected)
{
  // The expected login is captured by value, because the handler is used after this function has
  // returned.
  return [expected](const TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
    if (request.Header("Authorization") != "Basic " + expected.toBase64())
      Answer(connection, "401 Unauthorized", "no", "WWW-Authenticate: Basic realm=\"dav\"\r\n");
    else
      Answer(connection, "207 Multi-Status", "ok");
  };
}

TEST(DavConnectionTest, AChallengeIsAnsweredOnceWithTheBody)
{
  struct TCase
  {
    const char* Password;
    bool AtOnce;
    int Requests;
    long Status;
  };
  // On a challenge the first request goes without a login and the second with it, so both
  // passwords take 2 requests. The wrong one ends there with 401 instead of trying again. Sent at
  // once, the right login needs 1.
  for (const TCase& c : {TCase{"secret", false, 2, 207}, TCase{"wrong", false, 2, 401}, TCase{"secret", true, 1, 207}})
  {
    SCOPED_TRACE(std::string(c.Password) + (c.AtOnce ? " at once" : " on challenge"));
    TServer server(Protected("me:secret"));
    TDavSettings settings;
    settings.UserName = QStringLiteral("me");
    settings.Password = QString::fromLatin1(c.Password);
    settings.BasicAuthAtOnce = c.AtOnce;
    TDavConnection dav(settings);
    long status = 0;
    // A 401 that remains is raised, not returned, so the status comes from the response or from
    // the exception.
    try
    {
      status = dav.Request("PROPFIND", server.Url("/dav/"), {}, PropFindBody).Status;
    }
    catch (const EDavProtocolError& e)
    {
      status = e.Status();
      EXPECT_EQ(e.Body(), "no");
      EXPECT_EQ(e.Message(), u"HTTP/1.1 401 Unauthorized");
    }
    EXPECT_EQ(status, c.Status);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), c.Requests);
    EXPECT_EQ(requests.first().Header("Authorization").isEmpty(), !c.AtOnce);
    // The repeated request must carry the body again, not just the added login.
    EXPECT_EQ(requests.last().Body, PropFindBody);
  }
}

TEST(DavConnectionTest, AConnectionClosedBeforeTheAnswerEndsRaisesConnectionClosed)
{
  struct TCase
  {
    const char* Method;
    QByteArray Sent;  // what the server writes before it closes
  };
  // The connection ends at three points: after 6 of the 100 announced bytes of the body, before a
  // single byte of the answer, and in the middle of the status line.
  const TCase cases[] = {
      {"PROPFIND", "HTTP/1.1 207 Multi-Status\r\nContent-Length: 100\r\n\r\n<multi"},
      {"PUT", ""},
      {"DELETE", "HTTP/1.1 204 No"},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Method);
    TServer server([&](const TLoopbackRequest&, int connection, const std::atomic<bool>&) {
      TServer::Send(connection, c.Sent);
    });
    TDavConnection dav;
    EXPECT_THROW(dav.Request(c.Method, server.Url("/r"), {}, c.Method == QByteArray("PUT") ? "BEGIN:VCARD" : ""),
                 EDavConnectionClosed);
  }
}

// Sends 6 of 100 announced bytes and then holds the connection open, so the client waits for the
// rest. The loop must watch stop, or the handler would not end.
TServer::THandler Stalling()
{
  return [](const TLoopbackRequest&, int connection, const std::atomic<bool>& stop) {
    TServer::Send(connection, "HTTP/1.1 207 Multi-Status\r\nContent-Length: 100\r\n\r\n<multi");
    while (!stop)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
}

TEST(DavConnectionTest, CancelEndsAStalledReadAtOnce)
{
  TServer server(Stalling());
  TDavConnection dav;
  std::thread canceller([&] {
    // Gives the request time to reach the point where it waits for the missing bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    dav.Cancel();
  });
  QElapsedTimer timer;
  timer.start();
  EXPECT_THROW(dav.Request("REPORT", server.Url("/"), {}, PropFindBody), EDavCancelled);
  // 300 ms until the cancel and one second for it to take effect.
  EXPECT_LT(timer.elapsed(), 1300);
  canceller.join();
  // The cancel stays in force: this request fails before it reaches the server, as the count of 1
  // below shows.
  EXPECT_THROW(dav.Request("REPORT", server.Url("/"), {}, PropFindBody), EDavCancelled) << "until ResetCancel";
  EXPECT_EQ(server.Requests().size(), 1);
}

TEST(DavConnectionTest, AServerThatGoesQuietRaisesReadTimeout)
{
  TServer server(Stalling());
  TDavSettings settings;
  // Headers and the start of the body arrive at once, so it is the silence in the middle of the
  // answer that has to run out.
  settings.ReadTimeoutMs = 300;
  TDavConnection dav(settings);
  EXPECT_THROW(dav.Request("REPORT", server.Url("/"), {}, PropFindBody), EDavReadTimeout);
}

TEST(DavConnectionTest, CookiesComeBackAndTheLogMasksThemAndTheCredentials)
{
  TServer server([](const TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
    // The cookie is set just for a request that brings none, so the second request gets no new one
    // and must send back the first.
    Answer(connection, "200 OK", "x", request.Header("Cookie").isEmpty() ? "Set-Cookie: session=s3cr3t; Path=/\r\n" : "");
  });
  QStringList log;
  std::mutex lock;
  TDavSettings settings;
  settings.UserName = QStringLiteral("me");
  settings.Password = QStringLiteral("pa55word");
  settings.BasicAuthAtOnce = true;
  // Appends under a lock, so the callback may also come from another thread than the test's.
  settings.OnLog = [&](const QString& text) {
    std::lock_guard guard(lock);
    log += text;
  };
  TDavConnection dav(settings);
  dav.Request("GET", server.Url("/a"));
  dav.Request("GET", server.Url("/b"));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[1].Header("Cookie"), "session=s3cr3t");
  const QString all = log.join(QString());
  // Proves that requests are logged at all; with an empty log the two checks that follow would
  // pass without meaning.
  EXPECT_TRUE(all.contains(QStringLiteral("GET /b")));
  // Covers both directions: the Set-Cookie of the first answer and the Cookie of the second
  // request.
  EXPECT_FALSE(all.contains(QStringLiteral("s3cr3t")));
  // Looks for the encoded form, since that is how the Authorization header carries the login.
  EXPECT_FALSE(all.contains(QString::fromLatin1(QByteArray("me:pa55word").toBase64())));
}
}
