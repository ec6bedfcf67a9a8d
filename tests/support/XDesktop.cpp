#include "XDesktop.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>

namespace ZelkTest
{
namespace
{
bool WindowManagerRuns(const QString& display)
{
  QProcess xprop;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", display);
  xprop.setProcessEnvironment(environment);
  xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
  if (!xprop.waitForFinished(5000))
    return false;
  return xprop.readAllStandardOutput().contains("window id");
}
}

TXDesktop::~TXDesktop()
{
  Stop();
}

bool TXDesktop::Start(QSize screen)
{
  FServer = std::make_unique<QProcess>();
  // -displayfd: the server takes the first free display and writes its number on fd 1.
  FServer->setStandardErrorFile(QProcess::nullDevice());
  FServer->start("Xvfb",
                 {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(screen.width()).arg(screen.height()),
                  "-nolisten", "tcp", "-noreset"});
  if (!FServer->waitForStarted(10000))
  {
    FError = "Xvfb does not start: " + FServer->errorString();
    FServer.reset();
    return false;
  }
  QElapsedTimer clock;
  clock.start();
  QByteArray number;
  while (!number.contains('\n') && clock.elapsed() < 20000 && FServer->state() == QProcess::Running)
  {
    FServer->waitForReadyRead(200);
    number += FServer->readAllStandardOutput();
  }
  if (!number.contains('\n'))
  {
    FError = "Xvfb gave no display number";
    Stop();
    return false;
  }
  FDisplay = ":" + QString::fromLatin1(number.trimmed());

  FHome = std::make_unique<TempDir>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", FDisplay);
  environment.insert("HOME", FHome->Path());
  environment.insert("XDG_CONFIG_HOME", FHome->Path() + "/config");
  environment.insert("XDG_CACHE_HOME", FHome->Path() + "/cache");
  environment.insert("XDG_DATA_HOME", FHome->Path() + "/data");
  FWindowManager = std::make_unique<QProcess>();
  FWindowManager->setProcessEnvironment(environment);
  FWindowManager->setStandardOutputFile(QProcess::nullDevice());
  FWindowManager->setStandardErrorFile(QProcess::nullDevice());
  FWindowManager->start("openbox", {"--sm-disable"});
  if (!FWindowManager->waitForStarted(10000))
  {
    FError = "openbox does not start: " + FWindowManager->errorString();
    Stop();
    return false;
  }
  while (!WindowManagerRuns(FDisplay))
  {
    if (clock.elapsed() > 20000 || FWindowManager->state() != QProcess::Running)
    {
      FError = "openbox does not manage the screen";
      Stop();
      return false;
    }
    QThread::msleep(50);
  }
  return true;
}

void TXDesktop::Stop()
{
  for (auto* process : {&FWindowManager, &FServer})
    if (*process)
    {
      (*process)->terminate();
      if (!(*process)->waitForFinished(5000))
      {
        (*process)->kill();
        (*process)->waitForFinished(5000);
      }
      process->reset();
    }
}

QString RunTool(const QString& program, const QStringList& arguments, int milliseconds, const QByteArray& input)
{
  QProcess tool;
  tool.setStandardErrorFile(QProcess::nullDevice());
  tool.start(program, arguments);
  if (!tool.waitForStarted(milliseconds))
    return {};
  if (!input.isNull())
  {
    tool.write(input);
    tool.closeWriteChannel();
  }
  if (!tool.waitForFinished(milliseconds))
  {
    tool.kill();
    tool.waitForFinished(1000);
  }
  return QString::fromUtf8(tool.readAllStandardOutput());
}

bool InCI()
{
  const char* ci = std::getenv("CI");
  return ci && QString::fromLatin1(ci).compare("true", Qt::CaseInsensitive) == 0;
}
}
