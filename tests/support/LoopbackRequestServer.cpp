/*
 * Records HTTP requests on loopback and answers them through a handler or by relaying them to
 * another local port. One thread accepts connections and starts a worker for each, which reads the
 * request, stores it and then calls the handler, or Relay when a relay port is set. FLock guards
 * the stored requests and the two relay callbacks, which a test may set while workers run; the
 * counters and FStop are atomic. Ending sets FStop, which the waiting loops look at between short
 * polls.
 */
#include "LoopbackRequestServer.h"

#include "LocalPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ZelkTest
{
namespace
{
// Reads until the head is complete and then the body to its Content-Length; false when the
// peer went away first.
bool ReadRequest(int connection, TLoopbackRequest& request, const std::atomic<bool>& stop)
{
  QByteArray data;
  char buffer[16384];
  qsizetype headEnd = -1;
  qsizetype length = 0;
  while (!stop)
  {
    // The head is parsed once, when its blank line has arrived. headEnd then moves past that line
    // to the body: found at 40 it becomes 44, and with a Content-Length of 10 the request is
    // complete at 54 bytes. Without that header the length is 0 and the head alone completes it.
    if (headEnd < 0 && (headEnd = data.indexOf("\r\n\r\n")) >= 0)
    {
      const QList<QByteArray> lines = data.left(headEnd).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.Method = first.value(0);
      request.Path = first.value(1);
      for (qsizetype i = 1; i < lines.size(); ++i)
        request.HeadLines += lines[i].trimmed();
      length = request.Header("Content-Length").toLongLong();
      headEnd += 4;
    }
    if (headEnd >= 0 && data.size() - headEnd >= length)
    {
      request.Body = data.mid(headEnd, length);
      return true;
    }
    pollfd readable{connection, POLLIN, 0};
    // A timeout only leads back to the check of stop; an error falls through to recv, which
    // reports it.
    if (::poll(&readable, 1, 100) == 0)
      continue;
    const ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
    if (got <= 0)
      return false;
    data.append(buffer, got);
  }
  return false;
}
}

QByteArray TLoopbackRequest::Header(const QByteArray& name) const
{
  for (const QByteArray& line : HeadLines)
  {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
      return line.mid(colon + 1).trimmed();
  }
  return {};
}

LoopbackRequestServer::LoopbackRequestServer(int relayPort,
                                             std::function<void(const TLoopbackRequest&, const std::atomic<bool>&)> delay)
    : FRelayPort(relayPort), FDelay(std::move(delay))
{
  Start();
}

LoopbackRequestServer::LoopbackRequestServer(THandler handler) : FHandler(std::move(handler))
{
  Start();
}

void LoopbackRequestServer::Start()
{
  // Called last by both constructors, as a worker may use the handler or relay port as soon as the
  // thread accepts.
  FListen = ListenOnLoopback(64, FPort);
  FThread = std::thread([this] { Serve(); });
}

LoopbackRequestServer::~LoopbackRequestServer()
{
  FStop = true;
  // The accepting thread ends first: it alone adds to FWorkers, so the list no longer changes
  // while the workers are joined.
  FThread.join();
  for (std::thread& worker : FWorkers)
    worker.join();
  ::close(FListen);
}

void LoopbackRequestServer::SetRelayAnswer(TRelayAnswer answer)
{
  std::lock_guard guard(FLock);
  FRelayAnswer = std::move(answer);
}

void LoopbackRequestServer::SetRelayRewrite(TRelayRewrite rewrite)
{
  std::lock_guard guard(FLock);
  FRelayRewrite = std::move(rewrite);
}

QString LoopbackRequestServer::Url(const QString& path) const
{
  return QString("http://127.0.0.1:%1%2").arg(FPort).arg(path);
}

QList<TLoopbackRequest> LoopbackRequestServer::Requests() const
{
  std::lock_guard guard(FLock);
  return FRequests;
}

void LoopbackRequestServer::Serve()
{
  while (!FStop)
  {
    pollfd waiting{FListen, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0)
      continue;
    const int connection = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0)
      FWorkers.emplace_back([this, connection] { Answer(connection); });
  }
}

void LoopbackRequestServer::Answer(int connection)
{
  TLoopbackRequest request;
  if (ReadRequest(connection, request, FStop))
  {
    {
      std::lock_guard guard(FLock);
      // Stored before the answer goes out, so a client that has its answer finds its request in
      // Requests().
      FRequests += request;
    }
    const int now = ++FInFlight;
    int seen = FMaxInFlight;
    // Raises the maximum without a lock. A failed exchange loads the current maximum into seen, so
    // the loop ends once this or another worker has stored a value of at least now.
    while (now > seen && !FMaxInFlight.compare_exchange_weak(seen, now))
    {
    }
    if (FRelayPort)
      Relay(FRelayPort, request, connection);
    else
    {
      FHandler(request, connection, FStop);
      --FInFlight;
    }
  }
  ::close(connection);
}

void LoopbackRequestServer::Relay(int port, const TLoopbackRequest& request, int connection)
{
  if (FDelay)
    FDelay(request, FStop);
  TRelayAnswer own;
  TRelayRewrite rewrite;
  {
    // Copied so that the callbacks run without FLock: they may take their time, or call
    // Requests(), without blocking the other workers.
    std::lock_guard guard(FLock);
    own = FRelayAnswer;
    rewrite = FRelayRewrite;
  }
  if (const QByteArray answer = own ? own(request) : QByteArray(); !answer.isEmpty())
  {
    // Counted out before sending, here and at the end: a client may send its next request as soon
    // as it has the answer, and the two would otherwise count as open at once.
    --FInFlight;
    Send(connection, answer);
    return;
  }
  const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  QByteArray answer;
  if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
  {
    QByteArray head = request.Method + ' ' + request.Path + " HTTP/1.1\r\n";
    // The client's own Connection header is left out because the relay adds its own, which makes
    // the end of the answer visible as the server closing.
    for (const QByteArray& line : request.HeadLines)
      // A rewritten answer must come as plain text.
      if (!line.toLower().startsWith("connection:") && !(rewrite && line.toLower().startsWith("accept-encoding:")))
        head += line + "\r\n";
    Send(upstream, head + "Connection: close\r\n\r\n" + request.Body);
    // The whole answer first (the server closes after it), then back to the client.
    char buffer[16384];
    while (!FStop)
    {
      pollfd readable{upstream, POLLIN, 0};
      if (::poll(&readable, 1, 100) == 0)
        continue;
      const ssize_t got = ::recv(upstream, buffer, sizeof(buffer), 0);
      if (got <= 0)
        break;
      answer.append(buffer, got);
    }
  }
  ::close(upstream);
  // When the connection failed the answer is empty, so there is nothing to rewrite and the client
  // just sees its connection close.
  if (const qsizetype end = answer.indexOf("\r\n\r\n"); rewrite && end >= 0)
  {
    const QByteArray body = rewrite(request, answer.mid(end + 4));
    QByteArray head;
    // The headers that frame the old body are dropped, as the new body may differ in length and
    // gets a Content-Length of its own.
    for (const QByteArray& line : answer.left(end).split('\n'))
      if (!line.toLower().startsWith("content-length:") && !line.toLower().startsWith("transfer-encoding:"))
        head += line.trimmed() + "\r\n";
    answer = head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  }
  --FInFlight;
  Send(connection, answer);
}

void LoopbackRequestServer::Send(int connection, const QByteArray& bytes)
{
  qsizetype sent = 0;
  while (sent < bytes.size())
  {
    // send may take only part of the bytes, so the loop goes on from there; MSG_NOSIGNAL turns a
    // closed peer into an error instead of a SIGPIPE that ends the test process.
    const ssize_t n = ::send(connection, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return;
    sent += n;
  }
}

QByteArray LoopbackRequestServer::Response(const QByteArray& status, const QByteArray& body, const QByteArray& extraHeaders)
{
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" +
         extraHeaders + "\r\n" + body;
}
}
