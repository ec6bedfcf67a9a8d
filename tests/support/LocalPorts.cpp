#include "LocalPorts.h"

#include <QElapsedTimer>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ZelkTest
{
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

bool StartListening(QProcess& Process, const QString& Program, const QStringList& Arguments, int Port)
{
  Process.setProcessChannelMode(QProcess::MergedChannels);
  Process.start(Program, Arguments);
  if (!Process.waitForStarted(10000))
    throw std::runtime_error(Program.toStdString() + " did not start");
  QElapsedTimer Waited;
  Waited.start();
  while (!Process.waitForFinished(20) && !Listens(Port) && Waited.elapsed() < 20000)
  {
  }
  if (Process.state() == QProcess::Running && Listens(Port))
    return true;
  Process.kill();
  Process.waitForFinished(5000);
  return false;
}
}
