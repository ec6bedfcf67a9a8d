#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <unistd.h>

#include "LocalPorts.h"

using namespace ZelkTest;

// A test server counts as started only when its own process listens on its port: the port is
// chosen free, but another program may take it first, and a connection alone would not tell.
TEST(LocalPortsTest, AListenerCountsOnlyForTheProcessThatHoldsIt)
{
  int Port = 0;
  const int Socket = ListenOnLoopback(4, Port);
  const qint64 Self = QCoreApplication::applicationPid();
  QProcess Other;
  Other.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(Other.waitForStarted());

  EXPECT_TRUE(Listens(Port));
  EXPECT_TRUE(ListensIn(Self, Port));
  EXPECT_FALSE(ListensIn(Other.processId(), Port)) << "a program that does not hold the port";
  EXPECT_FALSE(ListensIn(Self, FreePort())) << "a port nobody listens on";
  ::close(Socket);
  EXPECT_FALSE(ListensIn(Self, Port)) << "a listener closed";

  Other.kill();
  Other.waitForFinished();
}
