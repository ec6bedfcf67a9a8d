/*
 * Helpers for servers that tests run on 127.0.0.1. FreePort and ListenOnLoopback let the kernel
 * choose a port, Listens probes one by connecting, and ListensIn finds the owner of a listener in
 * /proc without connecting. StartListening builds on Listens to wait for a child process.
 */
#include "LocalPorts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ZelkTest
{
// Binds a socket to port 0, reads back the number the kernel chose and closes the socket again.
// The result is 0 when a step fails.
int FreePort()
{
  const int Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof(Address);
  int Port = 0;
  if (Socket >= 0 && ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0 &&
      ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
    Port = ntohs(Address.sin_port);
  if (Socket >= 0)
    ::close(Socket);
  return Port;
}

// The caller owns the returned socket and has to close it. On failure Port keeps its old value.
int ListenOnLoopback(int Backlog, int& Port)
{
  const int Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof(Address);
  if (Socket < 0 || ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 ||
      ::listen(Socket, Backlog) != 0 || ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
  {
    if (Socket >= 0)
      ::close(Socket);
    throw std::runtime_error("cannot listen on a loopback port");
  }
  Port = ntohs(Address.sin_port);
  return Socket;
}

bool Listens(int Port)
{
  const int Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Address.sin_port = htons(uint16_t(Port));
  const bool Connected = Socket >= 0 && ::connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0;
  if (Socket >= 0)
    ::close(Socket);
  return Connected;
}

bool ListensIn(qint64 Pid, int Port)
{
  // The inode of the socket listening on 127.0.0.1:Port (state 0A), from the system's table.
  QFile Table(QStringLiteral("/proc/net/tcp"));
  if (!Table.open(QIODevice::ReadOnly))
    return false;
  // The table shows the address in the byte order of a little-endian machine, and the port as four
  // upper-case hex digits: 8080 is 1F90, 80 is 0050.
  const QByteArray Local = "0100007F:" + QByteArray::number(Port, 16).toUpper().rightJustified(4, '0');
  QByteArray Inode;
  for (const QByteArray& Line : Table.readAll().split('\n'))
  {
    const QList<QByteArray> Fields = Line.simplified().split(' ');
    if (Fields.size() > 9 && Fields[1] == Local && Fields[3] == "0A")
      Inode = Fields[9];
  }
  if (Inode.isEmpty())
    return false;
  const QByteArray Socket = "socket:[" + Inode + ']';
  const QDir Descriptors(QStringLiteral("/proc/%1/fd").arg(Pid));
  // The links in this folder, such as socket:[12345], name no existing path, and QDir lists such
  // links only with QDir::System.
  for (const QString& Descriptor : Descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
  {
    char Target[64] = {};
    const ssize_t Length =
      ::readlink(QFile::encodeName(Descriptors.filePath(Descriptor)).constData(), Target, sizeof(Target) - 1);
    if (Length > 0 && QByteArray(Target, Length) == Socket)
      return true;
  }
  return false;
}

bool StartListening(QProcess& Process, const QString& Program, const QStringList& Arguments, int Port)
{
  Process.setProcessChannelMode(QProcess::MergedChannels);
  Process.start(Program, Arguments);
  if (!Process.waitForStarted(10000))
    throw std::runtime_error(Program.toStdString() + " did not start");
  QElapsedTimer Waited;
  Waited.start();
  // waitForFinished(20) paces the loop and also ends it as soon as the program exits.
  while (!Process.waitForFinished(20) && !Listens(Port) && Waited.elapsed() < 20000)
  {
  }
  // Another program on the port would satisfy Listens too, so the child must also be running.
  if (Process.state() == QProcess::Running && Listens(Port))
    return true;
  Process.kill();
  Process.waitForFinished(5000);
  return false;
}
}
