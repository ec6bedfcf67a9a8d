#include "RadicaleServer.h"

#include "TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

RadicaleServer::RadicaleServer(const QStringList& users)
{
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    FPort = probe.serverPort();
  }
  ZelkTest::WriteFile(FDir.filePath("users"), users.join(u'\n').toUtf8() + '\n');
  const QString config = QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n"
                                        "[auth]\ntype = htpasswd\nhtpasswd_filename = %2\nhtpasswd_encryption = plain\n"
                                        "delay = 0\n"
                                        "[storage]\nfilesystem_folder = %3\n"
                                        "[rights]\ntype = owner_only\n"
                                        "[logging]\nlevel = warning\n")
                             .arg(FPort)
                             .arg(FDir.filePath("users"), FDir.filePath("collections"));
  ZelkTest::WriteFile(FDir.filePath("config"), config.toUtf8());
  FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  FProcess.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--config"), FDir.filePath("config")});
  if (!FProcess.waitForStarted())
  {
    ADD_FAILURE() << "radicale did not start (scripts/install-deps installs it)";
    return;
  }
  for (int i = 0; i < 200; ++i)
  {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(FPort));
    if (socket.waitForConnected(100))
      return;
    if (FProcess.state() != QProcess::Running)
      break;
    QThread::msleep(50);
  }
  ADD_FAILURE() << "radicale does not answer on port " << FPort;
}

RadicaleServer::~RadicaleServer()
{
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
