#pragma once

#include <QHostAddress>
#include <QStringList>
#include <functional>

class QTcpSocket;
class TPhoneListenSockets;

// What both phone servers do alike.
namespace PhoneServer
{
// The computer's IPv4 addresses a phone can reach: interfaces that are up, loopback left out.
QStringList LocalIPv4Addresses();

// Whether a peer may connect to a phone server: one on a private network (IsPrivateAddress), or
// this computer itself by any of its own addresses.
bool MayConnect(const QHostAddress& Peer);

// Whether an address belongs to a private network a phone may sync from: loopback, the private
// IPv4 ranges (10/8, 172.16/12, 192.168/16), link-local (169.254/16, fe80::/10) and IPv6 unique
// local addresses (fc00::/7), an IPv4 one also when mapped into IPv6.
bool IsPrivateAddress(const QHostAddress& Address);

// Closes a phone's socket: what was written to it still leaves, then it goes; a phone that does
// not take it loses the socket after two seconds anyway. The socket frees itself.
void CloseSocket(QTcpSocket* Socket);

// Closes a started server's listening sockets (Value true) or opens them again on Port; a
// connection already taken goes on. Paused is the server's own flag. Returns whether the server
// listens afterwards.
bool PauseListening(TPhoneListenSockets& Sockets, bool& Paused, uint16_t Port, bool Value);

// The wait of a batch for the phone's statuses: sets Blocked and pumps (ProcessMessages, or the
// thread's event loop without it) until something clears it, unless Waiting tells that a wait
// is already in progress further up (a nested batch store sends and returns).
void WaitForStatuses(bool& Blocked, bool& Waiting, const std::function<void()>& ProcessMessages);
}
