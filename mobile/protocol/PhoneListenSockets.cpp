/*
 * Listens for phones on the loopback addresses and the machine's private addresses, with one
 * server socket for each address and one port for all. Listen replaces the earlier sockets, and a
 * new connection on one of them calls the shared callback. The owner then fetches the waiting
 * connections through NextPendingConnection until it returns null.
 */
#include "PhoneListenSockets.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

#include "mobile/protocol/ServerSupport.h"

TPhoneListenSockets::TPhoneListenSockets(std::function<void()> OnNewConnection)
  : FOnNewConnection(std::move(OnNewConnection))
{
}

TPhoneListenSockets::~TPhoneListenSockets()
{
  Close();
}

QList<QHostAddress> TPhoneListenSockets::BindAddresses(const QList<QHostAddress>& Own)
{
  QList<QHostAddress> result{QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
  for (const QHostAddress& address : Own)
  {
    if (address.isNull() || !PhoneServer::IsPrivateAddress(address))
      continue;
    // The scope id is compared separately, so the same link-local address on two interfaces counts
    // as two.
    const bool known = std::any_of(result.begin(), result.end(), [&](const QHostAddress& other) {
      return other.isEqual(address, QHostAddress::StrictConversion) && other.scopeId() == address.scopeId();
    });
    if (!known)
      result << address;
  }
  return result;
}

bool TPhoneListenSockets::Listen(uint16_t Port)
{
  return Listen(Port, QNetworkInterface::allAddresses());
}

bool TPhoneListenSockets::Listen(uint16_t Port, const QList<QHostAddress>& Own)
{
  Close();
  FErrorString.clear();
  FError = QAbstractSocket::UnknownSocketError;
  uint16_t port = Port;
  for (const QHostAddress& address : BindAddresses(Own))
  {
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(address, port))
    {
      // Without IPv4 loopback nothing can be served; any other address is served by none.
      if (FServers.empty())
      {
        FErrorString = server->errorString();
        FError = server->serverError();
        return false;
      }
      continue;
    }
    // With port 0 the system picks a free port for the first address, and the later addresses then
    // ask for that same number.
    port = server->serverPort();
    QObject::connect(server.get(), &QTcpServer::newConnection, this, [this] {
      if (FOnNewConnection)
        FOnNewConnection();
    });
    FServers.push_back(std::move(server));
  }
  FPort = port;
  return true;
}

void TPhoneListenSockets::Close()
{
  for (const auto& server : FServers)
  {
    // Disconnected first, so that the callback is not called for a server that is being closed.
    server->disconnect(this);
    server->close();
  }
  FServers.clear();
}

QStringList TPhoneListenSockets::Addresses() const
{
  QStringList result;
  for (const auto& server : FServers)
    result << server->serverAddress().toString();
  return result;
}

QTcpSocket* TPhoneListenSockets::NextPendingConnection()
{
  // Servers are asked in the order they were opened, and one call hands out at most one
  // connection.
  for (const auto& server : FServers)
    if (QTcpSocket* socket = server->nextPendingConnection())
    {
      // A connection outlives a pause, which closes the socket that took it.
      socket->setParent(this);
      return socket;
    }
  return nullptr;
}
