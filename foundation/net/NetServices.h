#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Small network services: the machine's DNS servers, a host look-up that never keeps its
// caller longer than five seconds, and the map-search link of an address.

// The IPv4 addresses of the "nameserver" lines of the resolver's configuration, in order, each
// once.
QStringList GetDNSServers(const QString& ResolvConf = QStringLiteral("/etc/resolv.conf"));

// The first IPv4 address of a host name ("127.0.0.1"), or empty. Resolver, when set, stands in
// for getaddrinfo.
using TResolver = std::function<QString(const QString& Name)>;
void SetResolver(TResolver Resolver);
// At most LookupWaitMs: a look-up that takes longer gives an empty result and is left to end
// on its own, writing nothing of the caller's.
constexpr int LookupWaitMs = 5000;
QString GetIPFromDomain(const QString& Name);

// The map search of the address (UTF-8, percent-encoded as RFC 3986 asks) at MapSearchURL;
// empty for an empty address.
inline QString MapSearchURL = QStringLiteral("https://www.google.com/maps/search/?api=1&query=");
QString ShowOnMapURL(const QString& Address);
