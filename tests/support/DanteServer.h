#pragma once

#include <QByteArray>
#include <QProcess>

#include "TestSupport.h"

namespace ZelkTest
{
// A SOCKS 4 and 5 proxy for the server tests: Debian's dante-server (danted) with a configuration
// of its own on 127.0.0.1 and a free port, letting loopback clients connect to loopback
// servers without a login (a login a client offers is passed over), stopped when the object
// goes. Log() is what it wrote: a line per connection it passed.
class TDanteServer
{
public:
  // Throws when danted is missing or does not listen within 20 seconds.
  TDanteServer();
  ~TDanteServer();
  TDanteServer(const TDanteServer&) = delete;
  TDanteServer& operator=(const TDanteServer&) = delete;

  int Port() const { return FPort; }
  QByteArray Log() const;

private:
  TempDir FDir;
  QProcess FProcess;
  int FPort = 0;
};
}
