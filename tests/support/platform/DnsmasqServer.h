#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ZelkTest
{
// A name server for the server tests: Debian's dnsmasq in the foreground on a loopback address
// of its own and port 53, answering only from the records given (its own options, no upstream,
// no hosts file); every other name under "test" gets NXDOMAIN. Port 53 needs root, as CI runs.
class TDnsmasqServer
{
public:
  // Records are dnsmasq options such as "--mx-host=example.test,mx.example.test,10".
  // Throws when dnsmasq is missing, the process is not root, or it does not answer in 20 s.
  TDnsmasqServer(const QString& Address, const QStringList& Records);
  ~TDnsmasqServer();
  TDnsmasqServer(const TDnsmasqServer&) = delete;
  TDnsmasqServer& operator=(const TDnsmasqServer&) = delete;

  const QString& Address() const { return FAddress; }
  // What dnsmasq printed: with --log-queries, a line per query it was asked.
  QByteArray Log();

private:
  QProcess FProcess;
  QString FAddress;
  QByteArray FLog;
};
}
