#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Where a connection to a host's port goes. The system's resolver decides, unless a route names
// that host and port: the connection then goes to the route's address and port, while the
// host's name stays what TLS checks and HTTP sends. One table serves the downloads and the mail
// connections alike, so that servers of made-up domains can stand on loopback addresses; the
// program itself sets no route.
struct THostRoute
{
  QString Address;
  int Port = 0;
};

// Host "*" with port 0 routes every host and port no other route names.
void SetHostRoute(const QString& Host, int Port, const THostRoute& To);
void ClearHostRoutes();
std::optional<THostRoute> FindHostRoute(const QString& Host, int Port);
// Every route as libcurl's connect-to entries, "host:port:address:port", the catch-all last.
QStringList HostRoutesForCurl();

// Certificate authorities (PEM) HTTPS downloads trust besides the system's; empty: none.
void SetExtraHttpAuthorities(const QByteArray& Pem);
QByteArray ExtraHttpAuthorities();
