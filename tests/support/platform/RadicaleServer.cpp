#include "RadicaleServer.h"

#include "LocalPorts.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

RadicaleServer::RadicaleServer(const QStringList& users)
{
  ZelkTest::WriteFile(FDir.filePath("users"), users.join(u'\n').toUtf8() + '\n');
  // The port is free when chosen, but any program on the machine may take it before radicale
  // binds it: radicale then ends, or (worse) another server answers there and the requests meant
  // for this one go to it. A server counts as started only when its own process listens on the
  // port; otherwise it starts again on another.
  for (int attempt = 0; attempt < 5; ++attempt)
  {
    FPort = ZelkTest::FreePort();
    const QString config =
      QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n"
                     "[auth]\ntype = htpasswd\nhtpasswd_filename = %2\nhtpasswd_encryption = plain\n"
                     "delay = 0\n"
                     "[storage]\nfilesystem_folder = %3\n"
                     "[rights]\ntype = owner_only\n"
                     "[logging]\nlevel = warning\n")
        .arg(FPort)
        .arg(FDir.filePath("users"), FDir.filePath("collections"));
    ZelkTest::WriteFile(FDir.filePath("config"), config.toUtf8());
    // Nothing reads its output while a test runs: a pipe that filled up would stop it.
    FProcess.setStandardOutputFile(QProcess::nullDevice());
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("radicale"),
                                                        QStringLiteral("--config"), FDir.filePath("config")});
    if (!FProcess.waitForStarted())
    {
      ADD_FAILURE() << "radicale did not start (scripts/install-deps installs it)";
      return;
    }
    QElapsedTimer waited;
    waited.start();
    while (FProcess.state() == QProcess::Running && waited.elapsed() < 20000)
    {
      if (ZelkTest::ListensIn(FProcess.processId(), FPort))
        return;
      FProcess.waitForFinished(50);
    }
    Stop();
  }
  ADD_FAILURE() << "radicale does not answer on a port of its own (last tried " << FPort << ")";
}

RadicaleServer::~RadicaleServer()
{
  Stop();
}

void RadicaleServer::Stop()
{
  if (FProcess.state() == QProcess::NotRunning)
    return;
  FProcess.terminate();
  if (!FProcess.waitForFinished(5000))
    FProcess.kill();
  FProcess.waitForFinished(5000);
}

QString RadicaleServer::Url(const QString& path) const
{
  return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
}

QString RadicaleServer::StorageFolder(const QString& path) const
{
  return FDir.filePath(QStringLiteral("collections/collection-root")) + path;
}
