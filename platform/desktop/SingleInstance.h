#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QLocalServer;
class QLocalSocket;

// The running instance of the program listens on a local socket of its user; a second
// start hands its command text over the socket and ends.
//
// A message is the code 0x72A38D90 and the payload's byte count (both 32-bit
// little-endian), then the text in UTF-16LE; the answer is one byte, 1 when the running
// instance took the text. The listener reads at most MaxPayload bytes of text and gives
// a connection ReadTimeoutMs to deliver it; anything else is cut off at once, so a
// stray or hostile client can neither block nor flood the program.
class TSingleInstance : public QObject
{
  Q_OBJECT

public:
  static constexpr uint32_t MessageCode = 0x72A38D90;
  static constexpr int MaxPayload = 64 * 1024;
  static constexpr int ReadTimeoutMs = 2000;
  static constexpr int MaxConnections = 16;

  // The socket of this user: in $XDG_RUNTIME_DIR, else in a private folder under the
  // temporary folder.
  static QString DefaultServerName();

  explicit TSingleInstance(const QString& serverName, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // Makes this process the running instance and starts listening. False when another
  // instance runs (it holds the lock file beside the socket); a socket file left behind
  // by a crashed instance is taken over.
  bool Listen();
  bool IsListening() const;
  // This process is the running instance (it holds the lock), whether or not it listens.
  bool OwnsLock() const { return FLockFile >= 0; }
  const QString& ServerName() const { return FServerName; }

  // Called on the listener's thread for each text handed over; its answer goes back
  // to the sender. Without a handler every text is refused.
  std::function<bool(const QString&)> OnHandOff;

  // Hands text to the instance listening on serverName; true when it took it.
  // Waits at most timeoutMs for each step.
  static bool Send(const QString& serverName, const QString& text, int timeoutMs = 3000);

private:
  void AcceptConnections();
  void ReadFrom(QLocalSocket* socket);

  QString FServerName;
  QLocalServer* FServer = nullptr;
  int FLockFile = -1;
  int FConnections = 0;
};
