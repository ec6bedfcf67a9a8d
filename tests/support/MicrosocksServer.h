#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace ZelkTest
{
// A SOCKS5 proxy for the server tests: Debian's microsocks on 127.0.0.1 and a free port, with a
// login, stopped when the object goes. Log() is what it printed: a line per connection it made.
class TMicrosocksServer
{
public:
  // Throws when microsocks is missing or does not listen within 20 seconds.
  TMicrosocksServer(const QString& User, const QString& Password);
  ~TMicrosocksServer();
  TMicrosocksServer(const TMicrosocksServer&) = delete;
  TMicrosocksServer& operator=(const TMicrosocksServer&) = delete;

  int Port() const { return FPort; }
  QByteArray Log();

private:
  QProcess FProcess;
  int FPort = 0;
  QByteArray FLog;
};
}
