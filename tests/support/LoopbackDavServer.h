#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <atomic>

namespace ZelkTest
{
// A scripted HTTP server on 127.0.0.1 and a free port for tests of the WebDAV client: it reads
// each whole request (head and a Content-Length body), records it and answers what the script
// returns. One request per connection, served one after another, or each on a thread of its own
// when Concurrent (the script may then hold an answer back while others are served).
class LoopbackDavServer
{
public:
  struct TRequest
  {
    QByteArray Method;
    QByteArray Path;  // as sent, percent-encoded
    QMap<QByteArray, QByteArray> Headers;  // names in lower case
    QByteArray Body;
  };
  struct TAnswer
  {
    TAnswer(QByteArray status = "200 OK", QByteArray body = {}, QByteArray headers = {})
      : Status(std::move(status)), Body(std::move(body)), Headers(std::move(headers))
    {
    }
    QByteArray Status;
    QByteArray Body;
    QByteArray Headers;  // further "Name: value\r\n" lines
  };
  using TScript = std::function<TAnswer(const TRequest& Request)>;

  explicit LoopbackDavServer(TScript Script, bool Concurrent = false);
  ~LoopbackDavServer();
  LoopbackDavServer(const LoopbackDavServer&) = delete;
  LoopbackDavServer& operator=(const LoopbackDavServer&) = delete;

  // "http://127.0.0.1:<port>" + Path.
  QString Url(const QString& Path = QString()) const;
  // The requests served so far, in order.
  QList<TRequest> Requests() const;

  // A multistatus answer listing the entries: each an href, whether it is a folder, and its
  // size; Quota adds quota-available-bytes to the first entry when it is not empty.
  struct TEntry
  {
    QString HRef;
    bool IsFolder = false;
    qint64 Size = 0;
  };
  static TAnswer MultiStatus(const QList<TEntry>& Entries, const QByteArray& Quota = {});

private:
  void Serve();
  void Answer(int Connection);
  bool ReadRequest(int Connection, TRequest& Request);

  TScript FScript;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  mutable std::mutex FLock;
  QList<TRequest> FRequests;
  std::thread FThread;
  bool FConcurrent = false;
  std::vector<std::thread> FConnections;
};
}
