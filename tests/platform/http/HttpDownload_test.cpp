/*
 * Tests HttpGet against a loopback server whose path picks the behaviour: a plain answer, a
 * redirect, an oversized body or a peer that goes silent. One test runs a table of paths and
 * limits and compares the whole result, the other covers time-outs, cancelling and refused URLs.
 * Serve runs for each connection and is told through the stop flag when to give up.
 */
#include "platform/http/HttpDownload.h"

#include "LoopbackHttpServer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <poll.h>

using ZelkTest::LoopbackHttpServer;

namespace
{
// Waits until the client hangs up (or the test ends): a peer that never sends more.
void Stall(int connection, const std::atomic<bool>& stop)
{
  // At most 100 waits of 100 ms, about 10 s, which is well beyond the 4 s the stall test allows
  // the client.
  for (int i = 0; i < 100 && !stop; ++i)
  {
    pollfd hangup{connection, POLLIN, 0};
    if (::poll(&hangup, 1, 100) > 0)
      return;
  }
}

void Serve(const QByteArray& path, int connection, const std::atomic<bool>& stop)
{
  if (path == "/ok")
    LoopbackHttpServer::Send(connection, LoopbackHttpServer::Response("200 OK", "hello"));
  else if (path == "/redirect")
    LoopbackHttpServer::Send(connection, LoopbackHttpServer::Response("302 Found", "", "Location: /ok\r\n"));
  else if (path == "/to-file")
    LoopbackHttpServer::Send(connection, LoopbackHttpServer::Response("302 Found", "", "Location: file:///etc/passwd\r\n"));
  else if (path == "/big")
    LoopbackHttpServer::Send(connection, LoopbackHttpServer::Response("200 OK", QByteArray(5000, 'b')));
  else if (path == "/big-unannounced")
  {
    // No length: the limit must hold while the body streams in.
    LoopbackHttpServer::Send(connection, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    // Up to 50,000 bytes are offered, far over the 1000 that the small limits allow.
    for (int i = 0; i < 50 && !stop; ++i)
      LoopbackHttpServer::Send(connection, QByteArray(1000, 'u'));
  }
  else if (path == "/stall")
  {
    // Only 4 of the 100 announced bytes are sent, so the client has to keep waiting for the rest.
    LoopbackHttpServer::Send(connection, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
    Stall(connection, stop);
  }
  else
    LoopbackHttpServer::Send(connection, LoopbackHttpServer::Response("404 Not Found", "no"));
}
}

TEST(HttpDownload, AnswersAndLimits)
{
  LoopbackHttpServer server(Serve);
  THttpLimits small;
  small.MaxBytes = 1000;
  THttpLimits noRedirects;
  noRedirects.FollowRedirects = false;
  struct Case
  {
    const char* Path;
    THttpLimits Limits;
    bool Ok;
    long Status;
    QByteArray Body;
  };
  // A failed download still tells its status but gives no body: the 404 loses its "no", and /big
  // under the 1000-byte limit ends with status 200, Ok false and nothing in Body.
  const Case cases[] = {
    {"/ok", {}, true, 200, "hello"},
    {"/redirect", {}, true, 200, "hello"},
    {"/redirect", noRedirects, false, 302, ""},
    {"/to-file", {}, false, 302, ""},  // never leaves http and https
    {"/missing", {}, false, 404, ""},
    {"/big", small, false, 200, ""},
    {"/big", {}, true, 200, QByteArray(5000, 'b')},
    {"/big-unannounced", small, false, 200, ""},
  };
  for (const Case& c : cases)
  {
    const THttpResult result = HttpGet(server.Url(c.Path), c.Limits);
    EXPECT_EQ(result.Ok, c.Ok) << c.Path << " " << result.Error.toStdString();
    EXPECT_EQ(result.Status, c.Status) << c.Path;
    EXPECT_EQ(result.Body, c.Body) << c.Path;
    EXPECT_EQ(result.Error.isEmpty(), c.Ok) << c.Path;
  }
}

TEST(HttpDownload, StalledPeersAndOtherSchemesFail)
{
  LoopbackHttpServer server(Serve);
  QElapsedTimer timer;
  timer.start();
  const THttpResult stalled = HttpGet(server.Url("/stall"));
  EXPECT_FALSE(stalled.Ok);
  EXPECT_LT(timer.elapsed(), 4000);  // the read time-out ended it, not the peer

  // The flag is already set when the call starts, so even a path that would answer at once has to
  // fail.
  std::atomic<bool> cancel{true};
  THttpLimits cancelled;
  cancelled.Cancel = &cancel;
  EXPECT_FALSE(HttpGet(server.Url("/ok"), cancelled).Ok);

  const int before = server.Requests();
  EXPECT_FALSE(HttpGet("file:///etc/hostname").Ok);
  EXPECT_FALSE(HttpGet("ftp://127.0.0.1/x").Ok);
  EXPECT_FALSE(HttpGet("not a url").Ok);
  EXPECT_EQ(server.Requests(), before);
}
