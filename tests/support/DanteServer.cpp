/*
 * Runs danted as a child process for the life of one TDanteServer: the constructor writes a
 * configuration, starts the program and returns once the port answers; the destructor stops it.
 * StartListening does the starting and waiting. Configuration, log and pid file share the
 * temporary folder FDir.
 */
#include "DanteServer.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <unistd.h>

#include "LocalPorts.h"

namespace ZelkTest
{
TDanteServer::TDanteServer()
{
  const QString Program = QStringLiteral("/usr/sbin/danted");
  if (!QFileInfo(Program).isExecutable())
    throw std::runtime_error("danted is not installed (scripts/install-deps installs dante-server)");
  // As root it changes to an unprivileged user for its work; otherwise it stays who it is.
  const QString Users = getuid() == 0 ? QStringLiteral("user.privileged: root\nuser.unprivileged: nobody\n") : QString();
  // Another program can take the port between FreePort and danted's own bind, so each of the five
  // attempts draws a port and rewrites the configuration with it.
  for (int Attempt = 0; Attempt < 5; ++Attempt)
  {
    FPort = FreePort();
    WriteFile(FDir.File("danted.conf"),
              QStringLiteral("logoutput: %1\n"
                             "internal: 127.0.0.1 port = %2\n"
                             "external: 127.0.0.1\n"
                             "clientmethod: none\n"
                             "socksmethod: none\n"
                             "%3"
                             "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: connect error\n}\n"
                             "socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n  command: connect\n"
                             "  protocol: tcp\n  log: connect error\n}\n")
                .arg(FDir.File("danted.log"))
                .arg(FPort)
                .arg(Users)
                .toUtf8());
    // Without -D danted stays in the foreground, so FProcess is the server itself and the
    // destructor can stop it.
    if (StartListening(FProcess, Program, {"-f", FDir.File("danted.conf"), "-p", FDir.File("danted.pid"), "-N", "1"},
                       FPort))
      return;
  }
  throw std::runtime_error("danted does not listen: " + (FProcess.readAll() + Log()).toStdString());
}

TDanteServer::~TDanteServer()
{
  FProcess.terminate();
  if (!FProcess.waitForFinished(5000))
  {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
}

QByteArray TDanteServer::Log() const
{
  QFile File(FDir.File("danted.log"));
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}
}
