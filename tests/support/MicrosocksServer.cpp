/*
 * Runs microsocks as a child process for the object's lifetime and gathers its output.
 */
#include "MicrosocksServer.h"

#include <QFileInfo>
#include <stdexcept>

#include "LocalPorts.h"

namespace ZelkTest
{
TMicrosocksServer::TMicrosocksServer(const QString& User, const QString& Password)
{
  const QString Program = QStringLiteral("/usr/bin/microsocks");
  if (!QFileInfo(Program).isExecutable())
    throw std::runtime_error("microsocks is not installed (scripts/install-deps installs it)");
  for (int Attempt = 0; Attempt < 5; ++Attempt)
  {
    // A port found free can be taken before microsocks binds it, so another attempt asks for a new
    // one.
    FPort = FreePort();
    if (StartListening(FProcess, Program, {"-i", "127.0.0.1", "-p", QString::number(FPort), "-u", User, "-P", Password},
                       FPort))
      return;
  }
  throw std::runtime_error("microsocks does not listen: " + FProcess.readAll().toStdString());
}

TMicrosocksServer::~TMicrosocksServer()
{
  FProcess.kill();
  FProcess.waitForFinished(5000);
}

QByteArray TMicrosocksServer::Log()
{
  // Waits up to 100 ms for late output; readAll empties the buffer, so FLog keeps the earlier
  // lines.
  FProcess.waitForReadyRead(100);
  FLog += FProcess.readAll();
  return FLog;
}
}
