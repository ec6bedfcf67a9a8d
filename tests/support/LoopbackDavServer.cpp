/*
 * A small scripted HTTP server inside the test process. The constructor opens the socket and
 * starts a thread in Serve, which accepts connections and passes each to Answer, on that thread or
 * on one of its own when FConcurrent is set. Answer reads one request, records it under FLock,
 * asks FScript for the reply and closes the connection. MultiStatus builds a WebDAV listing that a
 * script can return.
 */
#include "LoopbackDavServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "LoopbackHttpServer.h"

namespace ZelkTest
{
namespace
{
// Bodies of the tests stay far below this; a larger one is refused.
constexpr qsizetype MaxBody = 64 * 1024 * 1024;

// Appends what one recv delivers. False after five seconds without data, on an error, or when the
// client has closed its side.
bool ReadMore(int Connection, QByteArray& Into)
{
  char Buffer[65536];
  pollfd Readable{Connection, POLLIN, 0};
  if (::poll(&Readable, 1, 5000) <= 0)
    return false;
  const ssize_t Got = ::recv(Connection, Buffer, sizeof(Buffer), 0);
  if (Got <= 0)
    return false;
  Into.append(Buffer, Got);
  return true;
}
}

LoopbackDavServer::LoopbackDavServer(TScript Script, bool Concurrent)
  : FScript(std::move(Script)), FConcurrent(Concurrent)
{
  FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof(Address);
  if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 ||
      ::listen(FListen, 16) != 0 || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
    throw std::runtime_error("cannot start the loopback WebDAV server");
  FPort = ntohs(Address.sin_port);
  // Started last, because Serve uses FListen at once.
  FThread = std::thread([this] { Serve(); });
}

LoopbackDavServer::~LoopbackDavServer()
{
  // Serve sees the flag when its current step ends. It is joined first because it is what adds to
  // FConnections.
  FStop = true;
  FThread.join();
  for (std::thread& Connection : FConnections)
    Connection.join();
  ::close(FListen);
}

QString LoopbackDavServer::Url(const QString& Path) const
{
  // Path goes in last, so a %20 in it is not taken for a marker by a later arg().
  return QString("http://127.0.0.1:%1%2").arg(FPort).arg(Path);
}

QList<LoopbackDavServer::TRequest> LoopbackDavServer::Requests() const
{
  std::lock_guard Guard(FLock);
  return FRequests;
}

bool LoopbackDavServer::ReadRequest(int Connection, TRequest& Request)
{
  QByteArray Data;
  qsizetype HeadEnd;
  while ((HeadEnd = Data.indexOf("\r\n\r\n")) < 0)
    if (Data.size() > 65536 || !ReadMore(Connection, Data))
      return false;
  const QList<QByteArray> Lines = Data.left(HeadEnd).split('\n');
  const QList<QByteArray> First = Lines.value(0).trimmed().split(' ');
  if (First.size() < 2)
    return false;
  Request.Method = First[0];
  Request.Path = First[1];
  for (qsizetype I = 1; I < Lines.size(); ++I)
  {
    const qsizetype Colon = Lines[I].indexOf(':');
    if (Colon > 0)
      Request.Headers[Lines[I].left(Colon).trimmed().toLower()] = Lines[I].mid(Colon + 1).trimmed();
  }
  // A missing or non-numeric length counts as 0, so the body is then empty.
  const qsizetype Length = Request.Headers.value("content-length", "0").toLongLong();
  if (Length < 0 || Length > MaxBody)
    return false;
  // The last read may have brought part of the body along with the head; the 4 skips the blank
  // line's "\r\n\r\n".
  Request.Body = Data.mid(HeadEnd + 4);
  while (Request.Body.size() < Length)
    if (!ReadMore(Connection, Request.Body))
      return false;
  Request.Body.truncate(Length);
  return true;
}

void LoopbackDavServer::Serve()
{
  while (!FStop)
  {
    pollfd Waiting{FListen, POLLIN, 0};
    // The 50 ms limit lets the loop look at FStop even when nobody connects.
    if (::poll(&Waiting, 1, 50) <= 0)
      continue;
    const int Connection = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (Connection < 0)
      continue;
    // With FConcurrent set, FScript can be called from several threads at once.
    if (FConcurrent)
      FConnections.emplace_back([this, Connection] { Answer(Connection); });
    else
      Answer(Connection);
  }
}

void LoopbackDavServer::Answer(int Connection)
{
  TRequest Request;
  if (ReadRequest(Connection, Request))
  {
    {
      std::lock_guard Guard(FLock);
      FRequests << Request;
    }
    // FLock is already released here, so a script may call Requests() or take its time without
    // blocking others.
    const TAnswer Answer = FScript(Request);
    LoopbackHttpServer::Send(Connection, LoopbackHttpServer::Response(Answer.Status, Answer.Body, Answer.Headers));
  }
  ::close(Connection);
}

LoopbackDavServer::TAnswer LoopbackDavServer::MultiStatus(const QList<TEntry>& Entries, const QByteArray& Quota)
{
  QByteArray Body = "<?xml version=\"1.0\"?>\n<d:multistatus xmlns:d=\"DAV:\">\n";
  for (qsizetype I = 0; I < Entries.size(); ++I)
  {
    const TEntry& Entry = Entries[I];
    Body += "<d:response><d:href>" + Entry.HRef.toUtf8() + "</d:href><d:propstat><d:prop>";
    Body += Entry.IsFolder ? "<d:resourcetype><d:collection/></d:resourcetype>"
                           : "<d:resourcetype/><d:getcontentlength>" + QByteArray::number(Entry.Size) +
                               "</d:getcontentlength>";
    // Only the first entry carries the quota, and only when one is given.
    if (I == 0 && !Quota.isEmpty())
      Body += "<d:quota-available-bytes>" + Quota + "</d:quota-available-bytes>";
    Body += "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>\n";
  }
  Body += "</d:multistatus>";
  return {"207 Multi-Status", Body, "Content-Type: application/xml; charset=utf-8\r\n"};
}
}
