/*
 * Tests THttpSession against loopback servers: streaming bodies both ways, the cap on an answer's
 * size, cancelling from another thread, and what the traffic log is shown. Each test fills a
 * THttpRequest, runs it with the blocking Perform and checks the THttpReply, the streams or the
 * pieces passed to OnTraffic. Cancelling is a lasting state of the session, so a cancelled session
 * needs ResetCancel before it can be used again.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <atomic>
#include <thread>

#include "LoopbackDavServer.h"
#include "LoopbackRequestServer.h"
#include "TestSupport.h"
#include "platform/http/HttpRequest.h"

using namespace ZelkTest;
using TDav = LoopbackDavServer;

TEST(HttpSessionTest, ABodyStreamGoesFromItsPositionAndOnlyA2xxAnswerReachesTheResponseStream)
{
  TDav Server([](const TDav::TRequest& Request) -> TDav::TAnswer {
    if (Request.Path == "/missing")
      return {"404 Not Found", "not here"};
    return {"201 Created", "echo:" + Request.Body, "ETag: \"t1\"\r\n"};
  });
  THttpSession Session;
  QBuffer Body;
  Body.setData("skip|sent");
  Body.open(QIODevice::ReadOnly);
  Body.seek(5);
  const struct
  {
    const char* Path;
    long Status;
    QByteArray Streamed;
    QByteArray InReply;
  } Cases[] = {{"/file", 201, "echo:sent", ""}, {"/missing", 404, "", "not here"}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Path);
    // Each transfer reads the shared buffer to its end, so it is put back to 5, just past "skip|",
    // before each one.
    Body.seek(5);
    QBuffer Answer;
    Answer.open(QIODevice::ReadWrite);
    THttpRequest Request;
    Request.Method = "PUT";
    Request.Url = Server.Url(Case.Path);
    Request.BodyStream = &Body;
    Request.ResponseStream = &Answer;
    const THttpReply Reply = Session.Perform(Request);
    ASSERT_TRUE(Reply.Answered) << Reply.Error.toStdString();
    EXPECT_EQ(Reply.Status, Case.Status);
    EXPECT_EQ(Answer.data(), Case.Streamed);
    // The body lands in exactly one place: a 201 fills the stream and leaves Reply.Body empty, a
    // 404 does the reverse.
    EXPECT_EQ(Reply.Body, Case.InReply);
  }
  EXPECT_EQ(Server.Requests().at(0).Method, "PUT");
  EXPECT_EQ(Server.Requests().at(0).Body, "sent");
}

TEST(HttpSessionTest, AnAnswerOverTheCallersCapFailsClearly)
{
  TDav Server([](const TDav::TRequest&) -> TDav::TAnswer { return {"200 OK", QByteArray(3000, 'x')}; });
  THttpSession Session;
  QBuffer Answer;
  Answer.open(QIODevice::ReadWrite);
  THttpRequest Request;
  Request.Url = Server.Url("/big");
  Request.ResponseStream = &Answer;
  // One byte below the 3000 that the server sends; the second run raises the cap to exactly 3000
  // to fix the boundary as inclusive.
  Request.MaxResponseBytes = 2999;
  const THttpReply Reply = Session.Perform(Request);
  EXPECT_FALSE(Reply.Answered);
  EXPECT_TRUE(Reply.TooLarge);
  EXPECT_EQ(Reply.Error, "The answer is larger than 2999 bytes.");
  Request.MaxResponseBytes = 3000;
  EXPECT_TRUE(Session.Perform(Request).Answered) << "the same size is allowed";
}

TEST(HttpSessionTest, CancelFromAnotherThreadAbortsAStalledAnswerAtOnce)
{
  std::atomic<bool> Release{false};
  TDav Server(
    [&](const TDav::TRequest&) -> TDav::TAnswer {
      // Holds the answer back until the test releases it, with 60 s as the upper bound.
      WaitUntil([&] { return Release.load(); }, 60000);
      return {"200 OK", "late"};
    },
    true);
  THttpSession Session;
  THttpRequest Request;
  Request.Url = Server.Url("/slow");
  THttpReply Reply;
  std::thread Transfer([&] { Reply = Session.Perform(Request); });
  // Cancelling before the server has the request would not test a transfer that is under way.
  ASSERT_TRUE(WaitUntil([&] { return Server.Requests().size() == 1; }));
  Session.Cancel();
  // Reply is written by the other thread and may be read only after the join.
  Transfer.join();
  EXPECT_FALSE(Release.load()) << "the answer was still held back";
  EXPECT_TRUE(Reply.Cancelled);
  EXPECT_FALSE(Reply.Answered);
  // Requests after a cancel stay cancelled until it is taken back.
  EXPECT_TRUE(Session.Perform(Request).Cancelled);
  // Released before the cancel is taken back, so the last request is answered without a wait.
  Release = true;
  Session.ResetCancel();
  EXPECT_EQ(Session.Perform(Request).Body, "late");
}

TEST(HttpSessionTest, CredentialsInRequestHeadsAreMasked)
{
  const struct
  {
    QByteArray Head;
    QByteArray Masked;
  } Cases[] = {
    {"GET / HTTP/1.1\r\nAuthorization: Basic bWU6cHc=\r\nHost: h\r\n\r\n",
     "GET / HTTP/1.1\r\nAuthorization: ***\r\nHost: h\r\n\r\n"},
    {"CONNECT h:443 HTTP/1.1\r\nproxy-authorization: Basic eDp5\r\n\r\n",
     "CONNECT h:443 HTTP/1.1\r\nproxy-authorization: ***\r\n\r\n"},
    {"GET / HTTP/1.1\r\nX-Authorization-Hint: none\r\n\r\n", "GET / HTTP/1.1\r\nX-Authorization-Hint: none\r\n\r\n"},
  };
  // The header's name is matched in any case and kept as written, only its value is replaced; a
  // longer name that merely contains the word stays untouched.
  for (const auto& Case : Cases)
    EXPECT_EQ(MaskCredentials(Case.Head), Case.Masked);
}

// Logs see an answer's head whole, as they see a request's (one piece, not a piece a line), with
// its cookies masked; a second head after an interim answer is a piece of its own, and a head the
// server cut short is still told.
TEST(HttpSessionTest, TheTrafficTellsEachAnswersHeadWholeWithCredentialsMasked)
{
  // The interim head is expected without its closing blank line, while a complete final head keeps
  // it. The body "ok" is a piece apart from its head.
  const struct
  {
    const char* Name;
    QByteArray Sent;
    QList<QByteArray> Incoming;
  } Cases[] = {
    {"one head",
     "HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nContent-Length: 2\r\n\r\nok",
     {"HTTP/1.1 200 OK\r\nSet-Cookie: ***\r\nContent-Length: 2\r\n\r\n", "ok"}},
    {"after an interim answer",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n",
     {"HTTP/1.1 100 Continue\r\n", "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n"}},
    {"cut short", "HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\n", {"HTTP/1.1 200 OK\r\nSet-Cookie: ***\r\n"}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    LoopbackRequestServer Server([&Case](const TLoopbackRequest&, int Connection, const std::atomic<bool>&) {
      LoopbackRequestServer::Send(Connection, Case.Sent);
    });
    THttpSession Session;
    THttpRequest Request;
    Request.Method = "PUT";
    Request.Url = Server.Url(QStringLiteral("/f"));
    Request.Body = "body";
    QList<QByteArray> Incoming, Outgoing;
    Request.OnTraffic = [&](bool In, const QByteArray& Data) { (In ? Incoming : Outgoing) << Data; };
    // The reply is ignored on purpose, since the cut-short answer is about what the log was told
    // and not about success.
    Session.Perform(Request);
    EXPECT_EQ(Incoming, Case.Incoming);
    // The request's head and its body are also logged as two separate pieces.
    ASSERT_EQ(Outgoing.size(), 2);
    EXPECT_TRUE(Outgoing[0].startsWith("PUT /f HTTP/1.1\r\n")) << Outgoing[0].toStdString();
    EXPECT_EQ(Outgoing[1], "body");
  }
}
