/*
 * Drives the loopback code catcher over real sockets, with the test playing the browser. The
 * fixture starts the catcher, tells it which path and state to expect and gathers the codes it
 * signals; Send then carries one raw request through and returns the status line. Catcher and
 * client share one thread, so the catcher makes progress only while a test processes events. An
 * accepted code stays pending until TakeCode, and until then the catcher turns further codes away.
 */
#include "services/oauth/LoopbackCatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace
{
// A catcher on a free port waiting for the redirect of a sign-in that sent state "s1".
class LoopbackCatcherServerTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(FCatcher.Listen(0));
    FCatcher.Expect(QStringLiteral("/msauth"), QStringLiteral("s1"));
    // Codes are gathered in a list rather than a single string, so a signal sent twice for one
    // redirect would show.
    QObject::connect(&FCatcher, &TLoopbackCodeCatcher::CodeReceived, [this](const QString& code) { FCodes << code; });
  }

  // Sends raw bytes as a browser would and serves the catcher until it closes the connection;
  // the answer's status line.
  QByteArray Send(const QByteArray& request, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
  {
    QTcpSocket socket;
    socket.connectToHost(address, FCatcher.Port());
    QByteArray answer;
    // Five seconds bound the whole exchange, so a catcher that never closes the connection fails
    // the comparison instead of hanging the run.
    const QDeadlineTimer deadline(5000);
    bool sent = false;
    while (!deadline.hasExpired())
    {
      // The catcher accepts, reads and answers from this thread's event loop. Waiting on the
      // client socket alone would leave it without a turn.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (!sent && socket.state() == QAbstractSocket::ConnectedState)
      {
        socket.write(request);
        sent = true;
      }
      answer += socket.readAll();
      // The sent flag keeps a socket that has not connected yet from passing for one the catcher
      // has closed. Reading before this check keeps bytes that arrived together with the close.
      if (sent && socket.state() == QAbstractSocket::UnconnectedState)
        break;
      socket.waitForReadyRead(10);
    }
    // The queued hand-off.
    QCoreApplication::processEvents();
    return answer.left(answer.indexOf('\r'));
  }

  TLoopbackCodeCatcher FCatcher;
  QStringList FCodes;
};
}

TEST_F(LoopbackCatcherServerTest, TheExpectedRedirectHandsItsCodeOver)
{
  EXPECT_EQ(Send("GET /msauth?code=M.C5&state=s1 HTTP/1.1\r\nHost: localhost\r\n\r\n"), "HTTP/1.1 200 OK");
  EXPECT_EQ(FCodes, QStringList{"M.C5"});
  EXPECT_TRUE(FCatcher.Pending());
  // While it is pending a second code changes nothing.
  EXPECT_EQ(Send("GET /msauth?code=OTHER&state=s1 HTTP/1.1\r\n\r\n"), "HTTP/1.1 404 Not Found");
  // Taking the code ends the pending state. The path and state stay expected, so the next redirect
  // is accepted without another Expect.
  EXPECT_EQ(FCatcher.TakeCode(), "M.C5");
  EXPECT_FALSE(FCatcher.Pending());
  EXPECT_EQ(Send("GET /msauth?code=a%2Bb%2Fc%3D&state=s1 HTTP/1.1\r\n\r\n"), "HTTP/1.1 200 OK");
  EXPECT_EQ(FCatcher.TakeCode(), "a+b/c=");
}

TEST_F(LoopbackCatcherServerTest, OtherRequestsChangeNothing)
{
  // Each request spoils one thing in an otherwise good redirect: a wrong state, no state, another
  // path, no code, a head of over 9000 bytes, and a method other than GET.
  const QByteArray requests[] = {
    "GET /msauth?code=M.C5&state=wrong HTTP/1.1\r\n\r\n",
    "GET /msauth?code=M.C5 HTTP/1.1\r\n\r\n",
    "GET /other?code=M.C5&state=s1 HTTP/1.1\r\n\r\n",
    "GET /msauth?state=s1 HTTP/1.1\r\n\r\n",
    "GET /msauth?code=M.C5&state=s1 HTTP/1.1\r\nX-Pad: " + QByteArray(9000, 'a') + "\r\n\r\n",
    "POST /msauth?code=M.C5&state=s1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
  };
  for (const QByteArray& request : requests)
  {
    Send(request);
    EXPECT_TRUE(FCodes.isEmpty()) << request.left(50).toStdString();
    EXPECT_FALSE(FCatcher.Pending()) << request.left(50).toStdString();
  }
}

TEST_F(LoopbackCatcherServerTest, AnIdleConnectionIsClosedAndTheRedirectStillComes)
{
  FCatcher.SetIdleTimeoutMs(50);
  QTcpSocket idle;
  idle.connectToHost(QHostAddress::LocalHost, FCatcher.Port());
  ASSERT_TRUE(idle.waitForConnected(5000));
  // The request line is good but the blank line that ends the head never comes, so the connection
  // has to run into the 50 ms limit without giving its code.
  idle.write("GET /msauth?code=M.C5&state=s1 HTTP/1.1\r\n");
  const QDeadlineTimer deadline(5000);
  while (idle.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
  {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    idle.waitForDisconnected(10);
  }
  EXPECT_EQ(idle.state(), QAbstractSocket::UnconnectedState);
  EXPECT_TRUE(FCodes.isEmpty());
  // Raised again so that the short limit cannot cut off the good request that follows.
  FCatcher.SetIdleTimeoutMs(10000);
  EXPECT_EQ(Send("GET /msauth?code=M.C5&state=s1 HTTP/1.1\r\n\r\n"), "HTTP/1.1 200 OK");
  EXPECT_EQ(FCodes, QStringList{"M.C5"});
}

// "localhost" in the redirect may reach either family: both hand the code over.
TEST_F(LoopbackCatcherServerTest, TheRedirectComesOverEitherLoopbackFamily)
{
  EXPECT_EQ(Send("GET /msauth?code=V6&state=s1 HTTP/1.1\r\n\r\n", QHostAddress(QHostAddress::LocalHostIPv6)),
            "HTTP/1.1 200 OK");
  // Taking the first code is needed here: while V6 is pending, the V4 request would get a 404.
  EXPECT_EQ(FCatcher.TakeCode(), "V6");
  EXPECT_EQ(Send("GET /msauth?code=V4&state=s1 HTTP/1.1\r\n\r\n"), "HTTP/1.1 200 OK");
  EXPECT_EQ(FCatcher.TakeCode(), "V4");
}

// Another program on the port of one family would get the codes the browser sends there.
TEST(LoopbackCatcherPortTest, APortTakenOnEitherFamilyIsRefused)
{
  for (const QHostAddress::SpecialAddress family : {QHostAddress::LocalHost, QHostAddress::LocalHostIPv6})
  {
    SCOPED_TRACE(family);
    QTcpServer other;
    // Port 0 lets the system pick a port, which is then held on one family only. The catcher needs
    // it on both, so Listen fails although the other family may be free.
    ASSERT_TRUE(other.listen(family, 0));
    TLoopbackCodeCatcher catcher;
    EXPECT_FALSE(catcher.Listen(other.serverPort()));
  }
}
