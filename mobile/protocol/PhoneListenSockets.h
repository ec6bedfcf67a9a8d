#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

// The listening sockets of one phone server: one on loopback (IPv4, and IPv6 where the system
// has it) and one on each address of a private network this computer has
// (PhoneServer::IsPrivateAddress), all on one port. None listens on a public address, so a host
// from elsewhere does not even reach the port. The addresses are those the computer has when the
// sockets open (Listen, and each resume after a pause): an interface that comes up later is
// served from the next start or resume on. The owner's connections and timers may take this
// object as their context.
class TPhoneListenSockets : public QObject
{
public:
  explicit TPhoneListenSockets(std::function<void()> OnNewConnection);
  ~TPhoneListenSockets() override;

  // The addresses to listen on, of the computer's own: loopback first, then the private ones in
  // the order given, each once; never a public or an unspecified one.
  static QList<QHostAddress> BindAddresses(const QList<QHostAddress>& Own);
  // Opens a socket on each of BindAddresses(Own) on Port; with Port 0 the system chooses it on
  // IPv4 loopback and the others take the same. False, and nothing listens, when IPv4 loopback's
  // socket does not open (Error and ErrorString say why); another address whose socket does not
  // open is left out.
  bool Listen(uint16_t Port, const QList<QHostAddress>& Own);
  // The same over the computer's addresses now.
  bool Listen(uint16_t Port);
  void Close();
  bool IsListening() const { return !FServers.empty(); }
  uint16_t Port() const { return FPort; }
  // The addresses listened on, as texts.
  QStringList Addresses() const;
  // A connection taken by any of the sockets; nullptr when none waits.
  QTcpSocket* NextPendingConnection();
  QString ErrorString() const { return FErrorString; }
  QAbstractSocket::SocketError Error() const { return FError; }

private:
  std::function<void()> FOnNewConnection;
  std::vector<std::unique_ptr<QTcpServer>> FServers;
  uint16_t FPort = 0;
  QString FErrorString;
  QAbstractSocket::SocketError FError = QAbstractSocket::UnknownSocketError;
};
