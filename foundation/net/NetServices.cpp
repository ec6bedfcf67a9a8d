#include "foundation/net/NetServices.h"

#include <QFile>
#include <QHostAddress>
#include <arpa/inet.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <thread>

#include "foundation/text/PercentEncoding.h"

namespace
{
TResolver& Resolver()
{
  static TResolver Installed;
  return Installed;
}

QString SystemResolve(const QString& Name)
{
  addrinfo Hints{};
  Hints.ai_family = AF_INET;
  Hints.ai_socktype = SOCK_STREAM;
  addrinfo* Found = nullptr;
  if (getaddrinfo(Name.toUtf8().constData(), nullptr, &Hints, &Found) != 0 || !Found)
    return QString();
  char Text[INET_ADDRSTRLEN] = {};
  const auto* Address = reinterpret_cast<const sockaddr_in*>(Found->ai_addr);
  inet_ntop(AF_INET, &Address->sin_addr, Text, sizeof Text);
  freeaddrinfo(Found);
  return QString::fromLatin1(Text);
}

// What the worker and its caller share: the caller may leave before the worker ends, so the
// worker owns its half as much as the caller does.
struct TLookup
{
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  QString Answer;
};
}

QStringList GetDNSServers(const QString& ResolvConf)
{
  QStringList Servers;
  QFile File(ResolvConf);
  if (!File.open(QIODevice::ReadOnly))
    return Servers;
  for (const QByteArray& Raw : File.readAll().split('\n'))
  {
    const QList<QByteArray> Words = Raw.simplified().split(' ');
    if (Words.size() < 2 || Words[0] != "nameserver")
      continue;
    const QHostAddress Address(QString::fromLatin1(Words[1]));
    if (Address.protocol() == QAbstractSocket::IPv4Protocol && !Servers.contains(Address.toString()))
      Servers << Address.toString();
  }
  return Servers;
}

void SetResolver(TResolver Value)
{
  Resolver() = std::move(Value);
}

QString GetIPFromDomain(const QString& Name)
{
  auto Lookup = std::make_shared<TLookup>();
  const TResolver Resolve = Resolver() ? Resolver() : TResolver(SystemResolve);
  std::thread([Lookup, Resolve, Name] {
    const QString Answer = Resolve(Name);
    std::lock_guard<std::mutex> Guard(Lookup->Lock);
    Lookup->Answer = Answer;
    Lookup->Finished = true;
    Lookup->Done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> Guard(Lookup->Lock);
  if (!Lookup->Done.wait_for(Guard, std::chrono::milliseconds(LookupWaitMs), [&] { return Lookup->Finished; }))
    return QString();
  return Lookup->Answer;
}

QString ShowOnMapURL(const QString& Address)
{
  if (Address.isEmpty())
    return QString();
  return MapSearchURL + urlEncodeRFC3986(Address.toUtf8());
}
