/*
 * Accepts connections on a loopback port and serves them one after another on a single thread: it
 * reads a request up to the end of its head, takes the path from the request line and leaves the
 * answer to the handler, which can build it with Response and write it with Send. The handler runs
 * on that same thread, so a slow one holds up the next connection. The destructor waits for it,
 * which is why it is given FStop.
 */
#include "LoopbackHttpServer.h"

#include "LocalPorts.h"

#include <QList>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ZelkTest
{
LoopbackHttpServer::LoopbackHttpServer(THandler handler) : FHandler(std::move(handler))
{
  FListen = ListenOnLoopback(16, FPort);
  FThread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
  FStop = true;
  FThread.join();
  ::close(FListen);
}

QString LoopbackHttpServer::Url(const QString& path) const
{
  return QString("http://127.0.0.1:%1%2").arg(FPort).arg(path);
}

void LoopbackHttpServer::Serve()
{
  while (!FStop)
  {
    // The wait ends after 50 ms so that FStop is looked at again when no client comes.
    pollfd waiting{FListen, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0)
      continue;
    const int connection = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
      continue;
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n") && request.size() < 65536)
    {
      pollfd readable{connection, POLLIN, 0};
      if (::poll(&readable, 1, 2000) <= 0)
        break;
      const ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
      if (got <= 0)
        break;
      request.append(buffer, got);
    }
    // Counted before the handler runs, so a client that has its answer finds its request in the
    // count.
    ++FRequests;
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    FHandler(requestLine.size() > 1 ? requestLine[1] : QByteArray(), connection, FStop);
    ::close(connection);
  }
}

void LoopbackHttpServer::Send(int connection, const QByteArray& bytes)
{
  qsizetype sent = 0;
  while (sent < bytes.size())
  {
    const ssize_t n = ::send(connection, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return;
    sent += n;
  }
}

QByteArray LoopbackHttpServer::Response(const QByteArray& status, const QByteArray& body, const QByteArray& extraHeaders)
{
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}
}
