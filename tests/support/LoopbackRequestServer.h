#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ZelkTest
{
// One request as it reached the server: the request line's parts, the head's lines and the
// body (read to its Content-Length).
struct TLoopbackRequest
{
  QByteArray Method;
  QByteArray Path;
  QList<QByteArray> HeadLines;
  QByteArray Body;
  // The value of the first header of that name (case ignored), or empty.
  QByteArray Header(const QByteArray& name) const;
};

// An HTTP server on 127.0.0.1 and a free port for tests of the protocol clients: it reads
// each whole request (head and body) on a thread of its own, hands it to a handler that writes
// the answer, and keeps every request for the test to look at. Relay() makes one that passes
// every request on to another server and counts how many are in flight at once.
class LoopbackRequestServer
{
public:
  // Writes the answer to the connection (which closes after it); stop is set when the server
  // ends, for handlers that stall.
  using THandler = std::function<void(const TLoopbackRequest& request, int connection, const std::atomic<bool>& stop)>;

  explicit LoopbackRequestServer(THandler handler);
  ~LoopbackRequestServer();
  LoopbackRequestServer(const LoopbackRequestServer&) = delete;
  LoopbackRequestServer& operator=(const LoopbackRequestServer&) = delete;

  // A relay to 127.0.0.1:port that forwards each request unchanged (on a connection of its
  // own, "Connection: close") and its answer back. A request counts as in flight until its
  // whole answer is about to go back, so MaxInFlight is what the client had open at once;
  // delay (when given) runs before a request is passed on.
  explicit LoopbackRequestServer(int relayPort, std::function<void(const TLoopbackRequest&, const std::atomic<bool>&)> delay = {});

  // A relay's own answer to a request: a non-empty answer goes back instead, and the request is
  // not passed on (a server refusing a method); empty passes it on.
  using TRelayAnswer = std::function<QByteArray(const TLoopbackRequest&)>;
  // What a relay hands back of the server's answer body (Content-Length is set to fit it): a
  // server whose answers arrive damaged.
  using TRelayRewrite = std::function<QByteArray(const TLoopbackRequest&, const QByteArray& body)>;
  void SetRelayAnswer(TRelayAnswer answer);
  void SetRelayRewrite(TRelayRewrite rewrite);

  QString Url(const QString& path) const;
  int Port() const { return FPort; }
  QList<TLoopbackRequest> Requests() const;
  int MaxInFlight() const { return FMaxInFlight; }

  static void Send(int connection, const QByteArray& bytes);
  static QByteArray Response(const QByteArray& status, const QByteArray& body, const QByteArray& extraHeaders = {});

private:
  void Start();
  void Serve();
  void Answer(int connection);
  void Relay(int port, const TLoopbackRequest& request, int connection);

  THandler FHandler;
  int FRelayPort = 0;
  std::function<void(const TLoopbackRequest&, const std::atomic<bool>&)> FDelay;
  TRelayAnswer FRelayAnswer;
  TRelayRewrite FRelayRewrite;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FInFlight{0};
  std::atomic<int> FMaxInFlight{0};
  mutable std::mutex FLock;
  QList<TLoopbackRequest> FRequests;
  std::vector<std::thread> FWorkers;
  std::thread FThread;
};
}
