/*
 * Decides which peers a phone server may accept, opens and closes its sockets, and holds a batch
 * until statuses arrive. MayConnect asks IsPrivateAddress first and lists the computer's own
 * addresses only when that fails. The functions keep no state of their own: Blocked, Waiting and
 * Paused belong to the caller and must outlive the calls.
 */
#include "ServerSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include "mobile/protocol/PhoneListenSockets.h"

QStringList PhoneServer::LocalIPv4Addresses()
{
  QStringList addresses;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
  {
    const auto flags = interface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
      continue;
    for (const QNetworkAddressEntry& entry : interface.addressEntries())
      if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
        addresses << entry.ip().toString();
  }
  return addresses;
}

bool PhoneServer::MayConnect(const QHostAddress& Peer)
{
  if (IsPrivateAddress(Peer))
    return true;
  // This computer itself, by one of its own addresses.
  bool ipv4 = false;
  const quint32 v4 = Peer.toIPv4Address(&ipv4);
  const QHostAddress peer = ipv4 ? QHostAddress(v4) : Peer;
  const QList<QHostAddress> own = QNetworkInterface::allAddresses();
  return std::any_of(own.begin(), own.end(), [&peer](const QHostAddress& address) { return address.isEqual(peer); });
}

bool PhoneServer::IsPrivateAddress(const QHostAddress& Address)
{
  bool ipv4 = false;
  const quint32 v4 = Address.toIPv4Address(&ipv4);
  // The shifts compare network prefixes. 172.16 to 172.31 share the top twelve bits 0xAC1: 172 is
  // 0xAC, and 16 to 31 have the high half 1.
  if (ipv4)
    return (v4 >> 24) == 127 || (v4 >> 24) == 10 || (v4 >> 20) == 0xAC1 || (v4 >> 16) == 0xC0A8 || (v4 >> 16) == 0xA9FE;
  if (Address.protocol() != QAbstractSocket::IPv6Protocol)
    return false;
  const Q_IPV6ADDR v6 = Address.toIPv6Address();
  return Address.isLoopback() || (v6[0] & 0xFE) == 0xFC || (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80);
}

void PhoneServer::CloseSocket(QTcpSocket* Socket)
{
  // Connected before disconnectFromHost, which can emit disconnected at once when nothing is left
  // to write.
  QObject::connect(Socket, &QAbstractSocket::disconnected, Socket, &QObject::deleteLater);
  // With the socket as its context, the timer does not fire once the socket is gone.
  QTimer::singleShot(2000, Socket, [Socket] {
    Socket->abort();
    Socket->deleteLater();
  });
  Socket->disconnectFromHost();
}

void PhoneServer::WaitForStatuses(bool& Blocked, bool& Waiting, const std::function<void()>& ProcessMessages)
{
  if (Waiting)
    return;
  Waiting = true;
  Blocked = true;
  try
  {
    while (Blocked)
      if (ProcessMessages)
        ProcessMessages();
      else
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  catch (...)
  {
    // Cleared on an exception too, or later waits would return at once as nested ones.
    Waiting = false;
    throw;
  }
  Waiting = false;
}

bool PhoneServer::PauseListening(TPhoneListenSockets& Sockets, bool& Paused, uint16_t Port, bool Value)
{
  if (Value)
  {
    // Paused is set only when the sockets were open, so resuming does not open a server that was
    // not listening before.
    if (Sockets.IsListening())
    {
      Sockets.Close();
      Paused = true;
    }
    return false;
  }
  if (Paused)
  {
    Paused = false;
    Sockets.Listen(Port);
  }
  return Sockets.IsListening();
}
