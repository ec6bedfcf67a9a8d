#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

namespace ZelkTest
{
// A tiny HTTP server on 127.0.0.1 and a free port, answering each request on its own
// thread through a handler, for tests of the HTTP client. One request per connection.
class LoopbackHttpServer
{
public:
  // Receives the request path and writes the whole answer to the connection.
  using THandler = std::function<void(const QByteArray& path, int connection, const std::atomic<bool>& stop)>;

  explicit LoopbackHttpServer(THandler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  QString Url(const QString& path) const;
  int Requests() const { return FRequests; }

  // Writes bytes to a connection, ignoring a peer that has gone.
  static void Send(int connection, const QByteArray& bytes);
  static QByteArray Response(const QByteArray& status, const QByteArray& body, const QByteArray& extraHeaders = {});

private:
  void Serve();

  THandler FHandler;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FRequests{0};
  std::thread FThread;
};
}
