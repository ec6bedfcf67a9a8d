/*
 * Runs dnsmasq as a child process on port 53 of a given address and returns from the constructor
 * only once it has answered a query. Every failure on the way throws, with the output of the
 * process where it has started. The destructor ends the process, and Log gathers what it has
 * printed.
 */
#include "DnsmasqServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <QUdpSocket>
#include <stdexcept>
#include <unistd.h>

namespace ZelkTest
{
namespace
{
// A bare DNS query for "ready.test" (type A): any reply means the server listens.
QByteArray ReadyQuery()
{
  QByteArray Query = QByteArray::fromHex("abcd01000001000000000000");
  // In a DNS name each label follows its length and a zero byte ends it: 5 "ready", 4 "test", 0.
  Query += char(5) + QByteArray("ready") + char(4) + QByteArray("test") + char(0);
  Query += QByteArray::fromHex("00010001");
  return Query;
}
}  // namespace

TDnsmasqServer::TDnsmasqServer(const QString& Address, const QStringList& Records) : FAddress(Address)
{
  const QString Program = QStringLiteral("/usr/sbin/dnsmasq");
  if (!QFileInfo(Program).isExecutable())
    throw std::runtime_error("dnsmasq is not installed (scripts/install-deps installs dnsmasq-base)");
  if (geteuid() != 0)
    throw std::runtime_error("dnsmasq needs root to listen on port 53");
  QStringList Arguments{"--no-daemon",      "--no-resolv",           "--no-hosts",
                        "--no-poll",        "--bind-interfaces",     "--listen-address=" + Address,
                        "--port=53",        "--local=/test/",        "--log-queries",
                        "--log-facility=-", "--conf-file=/dev/null", "--user=root",
                        "--pid-file="};
  Arguments += Records;
  // Errors and the query log arrive in one stream, so readAll returns both.
  FProcess.setProcessChannelMode(QProcess::MergedChannels);
  FProcess.start(Program, Arguments);
  if (!FProcess.waitForStarted(10000))
    throw std::runtime_error("dnsmasq does not start");
  QUdpSocket Socket;
  const QDeadlineTimer Deadline(20000);
  while (!Deadline.hasExpired())
  {
    // A process that has ended, for example over a bad record, fails at once with its output
    // instead of using up the 20 seconds.
    if (FProcess.state() != QProcess::Running)
      throw std::runtime_error("dnsmasq ended: " + FProcess.readAll().toStdString());
    // Sent again in each round, because a datagram that arrives before the server listens is lost.
    Socket.writeDatagram(ReadyQuery(), QHostAddress(Address), 53);
    if (Socket.waitForReadyRead(200) && Socket.hasPendingDatagrams())
      return;
    QThread::msleep(50);
  }
  throw std::runtime_error("dnsmasq does not answer: " + FProcess.readAll().toStdString());
}

TDnsmasqServer::~TDnsmasqServer()
{
  FProcess.terminate();
  // Asked to end first, and killed only if it is still running after 5 seconds.
  if (!FProcess.waitForFinished(5000))
  {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
}

QByteArray TDnsmasqServer::Log()
{
  // Waits up to 100 ms for new output, then returns everything gathered so far, not just the new
  // part. The queries of the constructor's wait can appear in it too.
  FProcess.waitForReadyRead(100);
  FLog += FProcess.readAll();
  return FLog;
}
}
