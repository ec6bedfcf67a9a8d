/*
 * Runs a xandikos server on a local port for as long as the object lives, serving the directory
 * FDir, with Url building addresses on the port that was found.
 */
#include "XandikosServer.h"

#include "LocalPorts.h"

#include <gtest/gtest.h>

XandikosServer::XandikosServer()
{
  for (int attempt = 0; attempt < 5; ++attempt)
  {
    // Each attempt takes a new port, because another process can grab a free one before xandikos
    // listens on it.
    FPort = ZelkTest::FreePort();
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (ZelkTest::StartListening(FProcess, QStringLiteral("/usr/bin/xandikos"),
                                 {QStringLiteral("-d"), FDir.path(), QStringLiteral("-l"), QStringLiteral("127.0.0.1"),
                                  QStringLiteral("-p"), QString::number(FPort), QStringLiteral("--autocreate")},
                                 FPort))
      return;
  }
  ADD_FAILURE() << "xandikos does not listen (scripts/install-deps installs it)";
}

XandikosServer::~XandikosServer()
{
  FProcess.terminate();
  // A server that has not ended five seconds after terminate is killed.
  if (!FProcess.waitForFinished(5000))
    FProcess.kill();
  FProcess.waitForFinished(5000);
}

QString XandikosServer::Url(const QString& path) const
{
  return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
}
