/*
 * Lets the first process of a user receive the texts of later ones. Listen takes a file lock,
 * which settles who is first, and opens the socket. AcceptConnections gives a connection its size
 * limit and deadline, and ReadFrom gathers the message over as many readyRead signals as it takes,
 * passes the text to OnHandOff and answers with one byte. Send is the other end: it writes header
 * and text, then blocks for that byte.
 */
#include "platform/desktop/SingleInstance.h"

#include "platform/desktop/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
constexpr int HeaderSize = 8;
const char* const BufferProperty = "zelkHandOffBuffer";

// The length counts bytes, not characters: "hi" has length 4, and its header is 90 8D A3 72 04 00
// 00 00.
QByteArray Header(uint32_t length)
{
  QByteArray header(HeaderSize, '\0');
  qToLittleEndian<uint32_t>(TSingleInstance::MessageCode, header.data());
  qToLittleEndian<uint32_t>(length, header.data() + 4);
  return header;
}
}

QString TSingleInstance::DefaultServerName()
{
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
    return QDir(runtime).filePath("zelkvault.socket");
  const QString folder = PrivateFolderUnderTemp("zelkvault-run");
  return folder.isEmpty() ? QString() : folder + "zelkvault.socket";
}

TSingleInstance::TSingleInstance(const QString& serverName, QObject* parent)
  : QObject(parent), FServerName(serverName)
{
}

TSingleInstance::~TSingleInstance()
{
  delete FServer;  // removes the socket file while the lock is still held
  // Closing the descriptor gives up the lock; the lock file itself stays.
  if (FLockFile >= 0)
    ::close(FLockFile);
}

bool TSingleInstance::IsListening() const
{
  return FServer && FServer->isListening();
}

bool TSingleInstance::Listen()
{
  if (IsListening())
    return true;
  if (FServerName.isEmpty())
    return false;
  // The lock decides which instance is the first: it is held as long as the process
  // lives and vanishes with it however it ends, so a crash leaves nothing stale.
  if (FLockFile < 0)
  {
    // O_CLOEXEC keeps the descriptor from programs started by this one, which could otherwise hold
    // the lock after this process has ended.
    const int fd = ::open(QFile::encodeName(FServerName + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
      return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
      ::close(fd);
      return false;
    }
    // Kept even when listening fails below, so a later call goes straight on to the socket.
    FLockFile = fd;
  }
  // Done only with the lock held: without it, the file could be the socket of a running instance.
  QLocalServer::removeServer(FServerName);  // a socket file of an instance that did not end cleanly
  delete FServer;
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  FServer->setMaxPendingConnections(MaxConnections);
  if (!FServer->listen(FServerName))
    return false;
  connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
  return true;
}

void TSingleInstance::AcceptConnections()
{
  while (QLocalSocket* socket = FServer->nextPendingConnection())
  {
    if (FConnections >= MaxConnections)
    {
      // Not counted yet, and the handler that lowers the count is not connected, so FConnections
      // stays right.
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++FConnections;
    socket->setReadBufferSize(HeaderSize + MaxPayload);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this] { --FConnections; });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
    // A sender that does not finish in time is cut off.
    QTimer::singleShot(ReadTimeoutMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    // Bytes that came before readyRead was connected may give no signal of their own.
    if (socket->bytesAvailable() > 0)
      ReadFrom(socket);
  }
}

// A partial message waits in a property of the socket between calls. The loop first wants 8 bytes,
// then 8 + length, so it does not read past the message: "hi" takes 8, then 12 in total. A length
// of 0 ends after the header with an empty text.
void TSingleInstance::ReadFrom(QLocalSocket* socket)
{
  QByteArray buffer = socket->property(BufferProperty).toByteArray();
  for (;;)
  {
    qsizetype wanted = HeaderSize;
    if (buffer.size() >= HeaderSize)
    {
      const uint32_t code = qFromLittleEndian<uint32_t>(buffer.constData());
      const uint32_t length = qFromLittleEndian<uint32_t>(buffer.constData() + 4);
      // The limit is checked before the length is added to anything, and an odd length cannot be
      // UTF-16.
      if (code != MessageCode || length > MaxPayload || length % 2 != 0)
      {
        // Not one of ours: dropped before another byte is read.
        socket->abort();
        socket->deleteLater();
        return;
      }
      wanted = HeaderSize + length;
      if (buffer.size() == wanted)
        break;
    }
    const QByteArray chunk = socket->read(wanted - buffer.size());
    if (chunk.isEmpty())
    {
      socket->setProperty(BufferProperty, buffer);
      return;
    }
    buffer += chunk;
  }
  socket->setProperty(BufferProperty, QVariant());
  disconnect(socket, &QLocalSocket::readyRead, this, nullptr);

  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.constData() + HeaderSize),
                                    (buffer.size() - HeaderSize) / 2);
  while (text.endsWith(QChar(0)))
    text.chop(1);
  const bool taken = OnHandOff && OnHandOff(text);
  socket->write(QByteArray(1, taken ? '\1' : '\0'));
  socket->flush();
  // Closes only after the answer still waiting has been written.
  socket->disconnectFromServer();
}

bool TSingleInstance::Send(const QString& serverName, const QString& text, int timeoutMs)
{
  if (serverName.isEmpty())
    return false;
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(timeoutMs))
    return false;
  QByteArray payload(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  // The listener refuses more, so a text is cut to 65536 bytes, or 32768 UTF-16 units.
  payload.truncate(MaxPayload);
  socket.write(Header(static_cast<uint32_t>(payload.size())) + payload);
  if (!socket.waitForBytesWritten(timeoutMs))
    return false;
  while (socket.bytesAvailable() < 1)
    if (!socket.waitForReadyRead(timeoutMs))
      return false;
  char answer = 0;
  return socket.getChar(&answer) && answer == 1;
}
