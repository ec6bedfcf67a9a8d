#include "platform/desktop/SingleInstance.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>

#include <future>

namespace
{
// Serves the listener's events until done() holds or the time is up.
bool ServeUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Sends from another thread while this one serves the listener.
bool SendServed(const QString& name, const QString& text)
{
  auto sent = std::async(std::launch::async, [&] { return TSingleInstance::Send(name, text); });
  ServeUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return sent.get();
}

QByteArray Message(uint32_t code, uint32_t length, const QByteArray& payload)
{
  QByteArray message(8, '\0');
  qToLittleEndian<uint32_t>(code, message.data());
  qToLittleEndian<uint32_t>(length, message.data() + 4);
  return message + payload;
}

// Writes raw bytes and waits until the listener hangs up; returns what it answered.
QByteArray SendRaw(const QString& name, const QByteArray& bytes)
{
  auto done = std::async(std::launch::async, [&] {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(3000))
      return QByteArray("no connection");
    socket.write(bytes);
    socket.waitForBytesWritten(3000);
    QByteArray answer;
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(5000))
      answer += socket.readAll();
    return answer + socket.readAll();
  });
  ServeUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return done.get();
}
}

TEST(SingleInstance, HandOffReachesTheListener)
{
  ZelkTest::TempDir dir;
  const QString name = dir.File("instance.socket");
  TSingleInstance listener(name);
  ASSERT_TRUE(listener.Listen());
  EXPECT_TRUE(listener.IsListening());

  EXPECT_FALSE(SendServed(name, "/jumplist newpassword"));  // no handler: refused
  QStringList received;
  bool accept = true;
  listener.OnHandOff = [&](const QString& text) {
    received << text;
    return accept;
  };
  EXPECT_TRUE(SendServed(name, "/jumplist newpassword"));
  accept = false;
  EXPECT_FALSE(SendServed(name, QString::fromUtf8("zelk://Passwords/Grüße")));
  EXPECT_EQ(received, QStringList({"/jumplist newpassword", QString::fromUtf8("zelk://Passwords/Grüße")}));

  // A second listener on the name finds the first running, and leaves it working.
  TSingleInstance second(name);
  EXPECT_FALSE(second.Listen());
  accept = true;
  EXPECT_TRUE(SendServed(name, "again"));
  EXPECT_EQ(received.size(), 3);
  // Nobody listening: nothing to hand to.
  EXPECT_FALSE(TSingleInstance::Send(dir.File("nobody.socket"), "/jumplist", 500));
}

TEST(SingleInstance, LeftOverSocketFileIsTakenOver)
{
  ZelkTest::TempDir dir;
  const QString name = dir.File("instance.socket");
  ZelkTest::WriteFile(name, "left behind by a crash");
  TSingleInstance listener(name);
  EXPECT_TRUE(listener.Listen());
}

TEST(SingleInstance, GarbageNeitherBlocksNorFloods)
{
  ZelkTest::TempDir dir;
  const QString name = dir.File("instance.socket");
  TSingleInstance listener(name);
  ASSERT_TRUE(listener.Listen());
  QStringList received;
  listener.OnHandOff = [&](const QString& text) {
    received << text;
    return true;
  };

  QByteArray garbage(1024 * 1024, '\0');
  for (char& c : garbage)
    c = static_cast<char>(QRandomGenerator::global()->generate());
  EXPECT_EQ(SendRaw(name, garbage), "");
  EXPECT_EQ(SendRaw(name, Message(TSingleInstance::MessageCode, 0x7FFFFFF0, "ab")), "");  // too long
  EXPECT_EQ(SendRaw(name, Message(TSingleInstance::MessageCode, 3, "abc")), "");          // half a character
  // A message at the limit still goes through.
  const QString longest(TSingleInstance::MaxPayload / 2, u'x');
  EXPECT_TRUE(SendServed(name, longest));

  // A client that connects and says nothing is cut off, and others go through meanwhile.
  QLocalSocket silent;
  silent.connectToServer(name);
  ASSERT_TRUE(silent.waitForConnected(3000));
  EXPECT_TRUE(SendServed(name, "/jumplist newpassword"));
  ServeUntil([&] { return silent.state() == QLocalSocket::UnconnectedState; }, TSingleInstance::ReadTimeoutMs + 5000);
  EXPECT_EQ(silent.state(), QLocalSocket::UnconnectedState);

  EXPECT_EQ(received, QStringList({longest, "/jumplist newpassword"}));
}
