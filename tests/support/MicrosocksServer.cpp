#include "MicrosocksServer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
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
    FPort = FreePort();
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    FProcess.start(Program, {"-i", "127.0.0.1", "-p", QString::number(FPort), "-u", User, "-P", Password});
    if (!FProcess.waitForStarted(10000))
      throw std::runtime_error("microsocks did not start");
    QElapsedTimer Waited;
    Waited.start();
    while (FProcess.state() == QProcess::Running && !Listens(FPort) && Waited.elapsed() < 20000)
      QThread::msleep(20);
    if (FProcess.state() == QProcess::Running && Listens(FPort))
      return;
    FProcess.kill();
    FProcess.waitForFinished(5000);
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
  FProcess.waitForReadyRead(100);
  FLog += FProcess.readAll();
  return FLog;
}
}
