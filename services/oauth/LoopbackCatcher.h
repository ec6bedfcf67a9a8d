#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

// One request as the loopback catcher reads it.
struct TLoopbackRequestHead
{
  bool Complete = false;  // the head has ended (a blank line came)
  bool Valid = false;     // a GET whose target is a path with a query, of at most MaxHead bytes
  QString Path;           // decoded path, "/msauth"
  QString Code;           // the "code" parameter, percent-decoded; empty when missing
  QString State;          // the "state" parameter, percent-decoded
};
// Reads what came so far of a request on the catcher's socket.
TLoopbackRequestHead ParseLoopbackRequest(const QByteArray& data);

// Catches the redirect of a sign-in in the system browser: an HTTP server on the loopback
// address of both families (127.0.0.1 and ::1, one port), since the redirect names "localhost"
// and a browser may reach it over either; a port another program holds on one of them is no
// place for the code. The server
// takes the code of one GET on the expected path carrying the state the sign-in sent, answers
// with a short page, and hands the code to its owner by a queued signal. Any other request
// (another path, a wrong or missing state, a head over 8 KB) changes nothing, and while one
// code is pending (until TakeCode) a further one is ignored. Lives on the owner's thread.
class TLoopbackCodeCatcher : public QObject
{
  Q_OBJECT
public:
  static constexpr int DefaultPort = 8998;
  static constexpr int MaxHead = 8 * 1024;
  static constexpr int MaxConnections = 16;

  explicit TLoopbackCodeCatcher(QObject* parent = nullptr);
  // False when the port is taken on either family (a machine without IPv6 listens on 127.0.0.1
  // alone). Port 0 takes a free port of both.
  bool Listen(quint16 port = DefaultPort);
  quint16 Port() const { return FServer.serverPort(); }
  // The path and the state that the next redirect must carry; a new sign-in sets new ones and
  // drops a pending code.
  void Expect(const QString& path, const QString& state);
  bool Pending() const { return !FResult.isEmpty(); }
  // A connection that has not sent its whole request after this long is closed, so that idle
  // local connections cannot pile up.
  void SetIdleTimeoutMs(int value) { FIdleTimeoutMs = value; }
  // The pending code, which stops being pending.
  QString TakeCode();

signals:
  void CodeReceived(const QString& code);

private:
  void OnConnection(QTcpServer& server);
  void OnData(QTcpSocket* socket);

  QTcpServer FServer;
  QTcpServer FServer6;
  QString FPath;
  QString FState;
  QString FResult;
  int FIdleTimeoutMs = 10000;
  int FConnections = 0;
};
