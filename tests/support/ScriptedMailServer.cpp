/*
 * Plays a fixed script to one client on a thread of its own. The constructor listens and starts
 * the thread, Serve trades lines for replies, and Received waits for FClosed before it copies the
 * bytes. FLock guards FReceived, which both threads touch; the two flags are atomics.
 */
#include "ScriptedMailServer.h"

#include "LocalPorts.h"

#include <QElapsedTimer>
#include <QThread>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ZelkTest
{
namespace
{
bool SendAll(int Connection, const QByteArray& Bytes)
{
  qsizetype Sent = 0;
  while (Sent < Bytes.size())
  {
    // MSG_NOSIGNAL turns a hung-up client into an error return, where SIGPIPE would end the whole
    // test process.
    const ssize_t Done = ::send(Connection, Bytes.constData() + Sent, size_t(Bytes.size() - Sent), MSG_NOSIGNAL);
    if (Done <= 0)
      return false;
    Sent += Done;
  }
  return true;
}

// Waits for the descriptor in slices, so that the server's end is noticed; false at the end.
bool Readable(int Descriptor, const std::atomic<bool>& Stop)
{
  while (!Stop)
  {
    pollfd Wait{Descriptor, POLLIN, 0};
    if (::poll(&Wait, 1, 50) > 0)
      return true;
  }
  return false;
}
}

TScriptedMailServer::TScriptedMailServer(QByteArray Greeting, QList<QByteArray> Replies)
  : FGreeting(std::move(Greeting)), FReplies(std::move(Replies))
{
  FListen = ListenOnLoopback(1, FPort);
  FThread = std::thread([this] { Serve(); });
}

TScriptedMailServer::~TScriptedMailServer()
{
  // Set before the join: Readable looks at it between polls of 50 ms, and without it an idle Serve
  // would never return.
  FStop = true;
  FThread.join();
  ::close(FListen);
}

void TScriptedMailServer::Serve()
{
  if (!Readable(FListen, FStop))
    return;
  const int Connection = ::accept(FListen, nullptr, nullptr);
  if (Connection < 0)
    return;
  qsizetype Lines = 0;
  qsizetype Replied = 0;
  bool Open = SendAll(Connection, FGreeting);
  char Buffer[16384];
  while (Open && Readable(Connection, FStop))
  {
    const ssize_t Got = ::recv(Connection, Buffer, sizeof(Buffer), 0);
    if (Got <= 0)
      break;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FReceived.append(Buffer, Got);
    }
    Lines += QByteArrayView(Buffer, Got).count('\n');
    // Lines counts newlines over the whole connection, so three lines in one read release up to
    // three replies, and a line split over two reads counts once.
    while (Open && Replied < FReplies.size() && Replied < Lines)
      Open = SendAll(Connection, FReplies[Replied++]);
  }
  ::close(Connection);
  FClosed = true;
}

QByteArray TScriptedMailServer::Received()
{
  QElapsedTimer Waited;
  Waited.start();
  while (!FClosed && Waited.elapsed() < 10000)
    QThread::msleep(10);
  std::lock_guard<std::mutex> Guard(FLock);
  return FReceived;
}
}
