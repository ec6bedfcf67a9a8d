/*
 * Runs a program in a temporary home and lets a test watch it from outside. The constructor
 * prepares one environment, which both the program and the helper tools receive, so they share a
 * display. Start replaces the process object that the stopping and status methods then consult;
 * before the first Start they treat it as absent. Window queries go through xdotool, stacks
 * through gdb, and CPU time and thread states are read from /proc by process id.
 */
#include "VaultProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace ZelkTest
{
TVaultProcess::TVaultProcess() : FHome(std::make_unique<TempDir>())
{
  FEnvironment = QProcessEnvironment::systemEnvironment();
  const QString home = FHome->Path();
  FEnvironment.insert("HOME", home);
  FEnvironment.insert("XDG_CONFIG_HOME", home + "/config");
  FEnvironment.insert("XDG_DATA_HOME", home + "/data");
  FEnvironment.insert("XDG_STATE_HOME", home + "/state");
  FEnvironment.insert("XDG_CACHE_HOME", home + "/cache");
  // The XDG rules want the runtime directory to exist and be accessible to its owner alone, hence
  // the explicit permissions.
  QDir().mkpath(home + "/runtime");
  QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  FEnvironment.insert("XDG_RUNTIME_DIR", home + "/runtime");
  // Forces X11 even inside a Wayland session, because xdotool finds only X windows.
  FEnvironment.insert("QT_QPA_PLATFORM", "xcb");
  FEnvironment.insert("LANG", "C.UTF-8");
  // LC_ALL would override the LANG set above.
  FEnvironment.remove("LC_ALL");
  FEnvironment.remove("FIREBIRD_LOCK");
  // The program as a user with a larger scale would see it (ZELK_DESKTOP_SCALE=1.5).
  FEnvironment.remove("QT_SCALE_FACTOR");
  if (qEnvironmentVariableIsSet("ZELK_DESKTOP_SCALE"))
    FEnvironment.insert("QT_SCALE_FACTOR", qEnvironmentVariable("ZELK_DESKTOP_SCALE"));
}

TVaultProcess::~TVaultProcess()
{
  Kill();
}

bool TVaultProcess::Start(const QStringList& arguments, const QString& outputFile)
{
  // Ends the earlier program before its QProcess is replaced, so two never share this home.
  Kill();
  FError.clear();
  FProgram = std::make_unique<QProcess>();
  FProgram->setProcessEnvironment(FEnvironment);
  FProgram->setWorkingDirectory(Home());
  FProgram->setStandardOutputFile(outputFile);
  FProgram->setProcessChannelMode(QProcess::MergedChannels);
  FProgram->start(FProgramPath.isEmpty() ? ProgramPath() : FProgramPath, arguments);
  if (FProgram->waitForStarted(10000))
    return true;
  FError = FProgram->errorString();
  return false;
}

bool TVaultProcess::End(int milliseconds)
{
  Terminate();
  return Ended(milliseconds);
}

void TVaultProcess::Terminate()
{
  if (FProgram)
    FProgram->terminate();
}

bool TVaultProcess::Ended(int milliseconds)
{
  // QProcess's wait returns false when the process has already finished, so false does not prove
  // that it still runs.
  return !FProgram || FProgram->waitForFinished(milliseconds);
}

void TVaultProcess::Kill()
{
  if (FProgram && FProgram->state() != QProcess::NotRunning)
  {
    FProgram->kill();
    // Waits for the exit to be collected, so that the state is NotRunning afterwards, unless five
    // seconds run out.
    FProgram->waitForFinished(5000);
  }
}

qint64 TVaultProcess::Pid() const
{
  return FProgram ? FProgram->processId() : 0;
}

bool TVaultProcess::Runs() const
{
  return FProgram && FProgram->state() == QProcess::Running;
}

QString TVaultProcess::State() const
{
  if (!FProgram)
    return "the program was not started";
  QString state;
  if (FProgram->state() != QProcess::Running)
    state = QString("the program ended (exit status %1, %2)")
              .arg(FProgram->exitCode())
              .arg(FProgram->exitStatus() == QProcess::CrashExit ? "crashed" : "normal exit");
  else
  {
    // Attaches to the live process in batch mode, without reading gdb's init files, and prints at
    // most 20 frames per thread.
    const QString stacks = Tool("gdb",
                                {"-p", QString::number(Pid()), "-batch", "-nx", "-ex", "set print frame-arguments none",
                                 "-ex", "thread apply all bt 20"},
                                60000);
    // The negative lookahead drops gdb's "[New LWP" lines, one of which appears per thread, and
    // keeps the rest.
    state =
      "the program runs; its threads:\n" + stacks.split('\n').filter(QRegularExpression("^(?!\\[New LWP)")).join('\n');
  }
  return state + "\nwindows on the screen: " +
         Tool("xdotool", {"search", "--all", "--onlyvisible", "--name", "."}).split('\n', Qt::SkipEmptyParts).join(' ');
}

QStringList TVaultProcess::Windows() const
{
  if (!Runs())
    return {};
  // With --all a window must match both the process id and the name pattern, so windows without a
  // title are left out.
  return Tool("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(Pid()), "--name", "."})
    .split('\n', Qt::SkipEmptyParts);
}

QString TVaultProcess::WindowName(const TWindow& window) const
{
  return Tool("xdotool", {"getwindowname", window});
}

QString TVaultProcess::Tool(const QString& program, const QStringList& arguments, int milliseconds) const
{
  QProcess tool;
  tool.setProcessEnvironment(FEnvironment);
  tool.setStandardErrorFile(QProcess::nullDevice());
  tool.start(program, arguments);
  if (!tool.waitForStarted(milliseconds))
    return {};
  if (!tool.waitForFinished(milliseconds))
  {
    // A tool that overruns is killed, and whatever it had written by then is still returned.
    tool.kill();
    tool.waitForFinished(1000);
  }
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

qint64 TVaultProcess::CpuMilliseconds() const
{
  // Without a running program the id is 0, /proc/0 does not exist, and the result is -1.
  QFile stat(QString("/proc/%1/stat").arg(Pid()));
  if (!stat.open(QIODevice::ReadOnly))
    return -1;
  // The name in parentheses may hold blanks; utime and stime are the 12th and 13th fields after it.
  const QByteArray line = stat.readAll();
  // Searching for the last parenthesis copes with names that contain one. From "42 (my app) S 1"
  // the list starts at "S", so indexes 11 and 12 are utime and stime.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
  // Ticks become milliseconds: 250 ticks at 100 per second give 2500.
  return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

bool TVaultProcess::Runnable() const
{
  const QDir tasks(QString("/proc/%1/task").arg(Pid()));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
  {
    QFile stat(tasks.filePath(task + "/stat"));
    // A thread can end between the listing and this open; it is skipped.
    if (!stat.open(QIODevice::ReadOnly))
      continue;
    // The state follows the name in parentheses, which may hold blanks.
    const QByteArray line = stat.readAll();
    if (line.mid(line.lastIndexOf(')') + 2, 1) == "R")
      return true;
  }
  return false;
}

QString TVaultProcess::DataFolder() const
{
  return Home() + "/data/ZELK Vault/";
}

QString TVaultProcess::Log() const
{
  QString text;
  const QDir logs(LogsFolder());
  // Time order is newest first, so reversing it joins the logs from oldest to newest.
  for (const QFileInfo& file : logs.entryInfoList({"*.log"}, QDir::Files, QDir::Time | QDir::Reversed))
  {
    QFile log(file.filePath());
    if (log.open(QIODevice::ReadOnly))
      text += QString::fromUtf8(log.readAll());
  }
  return text;
}

QString TVaultProcess::LogsFolder() const
{
  return Home() + "/state/ZELK Vault/Logs/";
}
}
