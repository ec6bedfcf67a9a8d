#include "platform/http/HostRoutes.h"

#include <map>
#include <mutex>
#include <utility>

namespace
{
std::mutex GLock;
// By lower-case host and port; names are compared as DNS compares them.
std::map<std::pair<QString, int>, THostRoute> GRoutes;
QByteArray GExtraAuthorities;

const std::pair<QString, int> CatchAll{QStringLiteral("*"), 0};
}  // namespace

void SetHostRoute(const QString& Host, int Port, const THostRoute& To)
{
  std::lock_guard Lock(GLock);
  GRoutes[{Host.toLower(), Port}] = To;
}

void ClearHostRoutes()
{
  std::lock_guard Lock(GLock);
  GRoutes.clear();
}

std::optional<THostRoute> FindHostRoute(const QString& Host, int Port)
{
  std::lock_guard Lock(GLock);
  for (const auto& Key : {std::pair{Host.toLower(), Port}, CatchAll})
    if (const auto It = GRoutes.find(Key); It != GRoutes.end())
      return It->second;
  return std::nullopt;
}

QStringList HostRoutesForCurl()
{
  std::lock_guard Lock(GLock);
  QStringList Entries;
  const auto Entry = [](const QString& Host, const QString& Port, const THostRoute& To) {
    // An IPv6 address goes in brackets, as in a URL.
    const QString Address = To.Address.contains(u':') ? u'[' + To.Address + u']' : To.Address;
    return Host + u':' + Port + u':' + Address + u':' + QString::number(To.Port);
  };
  for (const auto& [Key, To] : GRoutes)
    if (Key != CatchAll)
      Entries << Entry(Key.first, QString::number(Key.second), To);
  // An empty host and port match any: curl takes the first entry that matches.
  if (const auto It = GRoutes.find(CatchAll); It != GRoutes.end())
    Entries << Entry(QString(), QString(), It->second);
  return Entries;
}

void SetExtraHttpAuthorities(const QByteArray& Pem)
{
  std::lock_guard Lock(GLock);
  GExtraAuthorities = Pem;
}

QByteArray ExtraHttpAuthorities()
{
  std::lock_guard Lock(GLock);
  return GExtraAuthorities;
}
