#pragma once

#include <QByteArray>
#include <QList>
#include <atomic>
#include <mutex>
#include <thread>

namespace ZelkTest
{
// A mail server's side as a script, for the clients' tests against hostile and failing
// servers over a real connection: on 127.0.0.1 and a free port it takes one client, sends the
// greeting, then each reply once the client has sent one more line (a reply may carry bytes
// of its own behind the answer, as whoever sits on the line would add them). After the last
// reply it only listens. Every byte the client sent is kept.
class TScriptedMailServer
{
public:
  explicit TScriptedMailServer(QByteArray Greeting, QList<QByteArray> Replies = {});
  ~TScriptedMailServer();
  TScriptedMailServer(const TScriptedMailServer&) = delete;
  TScriptedMailServer& operator=(const TScriptedMailServer&) = delete;

  int Port() const { return FPort; }
  // What the client sent, once it closed the connection (or after 10 seconds).
  QByteArray Received();

private:
  void Serve();

  QByteArray FGreeting;
  QList<QByteArray> FReplies;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FClosed{false};
  std::mutex FLock;
  QByteArray FReceived;
  std::thread FThread;
};
}
