/*
 * Serves HTTP on the loopback addresses until a browser brings back a sign-in's code. Both
 * listeners feed OnConnection; OnData then gathers a socket's bytes, has ParseLoopbackRequest
 * judge them without any server state, and compares the result with FPath and FState. Expect has
 * to come before the redirect, since no request is accepted while FState is empty. An accepted
 * code stays in FResult until TakeCode or the next Expect clears it.
 */
#include "services/oauth/LoopbackCatcher.h"

#include "foundation/core/LangTexts.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace
{
constexpr int SignedInPageText = /*lang*/ 3917;
}

TLoopbackRequestHead ParseLoopbackRequest(const QByteArray& data)
{
  TLoopbackRequestHead head;
  const qsizetype end = data.indexOf("\r\n\r\n");
  const qsizetype bareEnd = data.indexOf("\n\n");
  const qsizetype headEnd = end >= 0 ? end : bareEnd;
  if (headEnd < 0)
  {
    // A head that cannot end within the limit is complete: it is refused.
    head.Complete = data.size() > TLoopbackCodeCatcher::MaxHead;
    return head;
  }
  head.Complete = true;
  // Complete without Valid tells OnData to answer 404 at once instead of waiting for more bytes.
  if (headEnd > TLoopbackCodeCatcher::MaxHead)
    return head;
  QByteArray line = data.left(data.indexOf('\n'));
  if (line.endsWith('\r'))
    line.chop(1);
  const QList<QByteArray> parts = line.split(' ');
  if (parts.size() != 3 || parts[0] != "GET" || !parts[1].startsWith('/') || !parts[2].startsWith("HTTP/"))
    return head;
  const QUrl url(QString::fromLatin1(parts[1]), QUrl::StrictMode);
  if (!url.isValid())
    return head;
  head.Path = url.path();
  // The query stays encoded until it is split, so an escaped "&" cannot end a value early:
  // "code=a%26b" gives the code "a&b".
  const QUrlQuery query(url.query(QUrl::FullyEncoded));
  head.Code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  head.State = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
  // Valid says nothing about the parameters: a missing code or state is left empty here, and
  // OnData refuses it.
  head.Valid = true;
  return head;
}

TLoopbackCodeCatcher::TLoopbackCodeCatcher(QObject* parent) : QObject(parent)
{
  connect(&FServer, &QTcpServer::newConnection, this, [this] { OnConnection(FServer); });
  connect(&FServer6, &QTcpServer::newConnection, this, [this] { OnConnection(FServer6); });
}

bool TLoopbackCodeCatcher::Listen(quint16 port)
{
  // A free port of the one family may be taken on the other: a few tries find one of both.
  for (int attempt = 0; attempt < (port == 0 ? 8 : 1); ++attempt)
  {
    if (!FServer.listen(QHostAddress::LocalHost, port))
      return false;
    if (FServer6.listen(QHostAddress::LocalHostIPv6, FServer.serverPort()))
      return true;
    // These two errors mean the machine has no usable IPv6, so the IPv4 listener is enough. On any
    // other error the IPv4 port is given up, and with port 0 the next attempt starts from a new
    // one.
    const QAbstractSocket::SocketError error = FServer6.serverError();
    if (error == QAbstractSocket::UnsupportedSocketOperationError ||
        error == QAbstractSocket::SocketAddressNotAvailableError)
      return true;
    FServer.close();
  }
  return false;
}

void TLoopbackCodeCatcher::Expect(const QString& path, const QString& state)
{
  FPath = path;
  FState = state;
  FResult.clear();
}

QString TLoopbackCodeCatcher::TakeCode()
{
  return std::exchange(FResult, QString());
}

void TLoopbackCodeCatcher::OnConnection(QTcpServer& server)
{
  while (QTcpSocket* socket = server.nextPendingConnection())
  {
    if (FConnections >= MaxConnections)
    {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++FConnections;
    // The count falls when the socket object is destroyed, not when it disconnects, so a socket
    // awaiting deletion still takes one of the MaxConnections places.
    connect(socket, &QObject::destroyed, this, [this] { --FConnections; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnData(socket); });
    // Runs once from the accept; arriving data does not restart it. With the socket as context,
    // the timer dies with a socket deleted earlier.
    QTimer::singleShot(FIdleTimeoutMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
  }
}

void TLoopbackCodeCatcher::OnData(QTcpSocket* socket)
{
  // The head so far waits in the socket's property; it never grows past the limit.
  QByteArray data = socket->property("head").toByteArray() + socket->readAll();
  // The 4 spare bytes leave room for the blank line after a head of exactly MaxHead bytes.
  if (data.size() > MaxHead + 4)
    data.truncate(MaxHead + 4);
  const TLoopbackRequestHead head = ParseLoopbackRequest(data);
  if (!head.Complete)
  {
    socket->setProperty("head", data);
    return;
  }
  const bool accepted = head.Valid && FResult.isEmpty() && !FState.isEmpty() && head.Path == FPath &&
                        head.State == FState && !head.Code.isEmpty();
  if (accepted)
  {
    FResult = head.Code;
    // Encoded before it is measured, because Content-Length counts UTF-8 bytes, not characters.
    const QByteArray page = "<html><body>" + GetLangStr(SignedInPageText).toHtmlEscaped().toUtf8() + "</body></html>";
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                  "Content-Length: " +
                  QByteArray::number(page.size()) + "\r\n\r\n" + page);
    QMetaObject::invokeMethod(
      this, [this, code = FResult] { emit CodeReceived(code); }, Qt::QueuedConnection);
  }
  else
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // Closes only after the answer has been written out; the disconnected signal then deletes the
  // socket.
  socket->disconnectFromHost();
}
