#include "VaultDesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <unistd.h>

void TVaultDesktop::SetUp()
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  // Screenshots of an earlier run of this test go, so that those in the folder are this run's.
  QDir artifacts(QFileInfo(ZelkTest::ArtifactPath("desktop/x")).absolutePath());
  for (const QString& old : artifacts.entryList({TestName() + "-*.png"}, QDir::Files))
    artifacts.remove(old);
  FHome = std::make_unique<ZelkTest::TempDir>();
  FEnvironment = QProcessEnvironment::systemEnvironment();
  const QString home = FHome->Path();
  FEnvironment.insert("HOME", home);
  FEnvironment.insert("XDG_CONFIG_HOME", home + "/config");
  FEnvironment.insert("XDG_DATA_HOME", home + "/data");
  FEnvironment.insert("XDG_STATE_HOME", home + "/state");
  FEnvironment.insert("XDG_CACHE_HOME", home + "/cache");
  QDir().mkpath(home + "/runtime");
  QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  FEnvironment.insert("XDG_RUNTIME_DIR", home + "/runtime");
  FEnvironment.insert("QT_QPA_PLATFORM", "xcb");
  FEnvironment.insert("LANG", "C.UTF-8");
  FEnvironment.remove("LC_ALL");
  FEnvironment.remove("FIREBIRD_LOCK");
  // The program as a user with a larger scale would see it (ZELK_DESKTOP_SCALE=1.5).
  FEnvironment.remove("QT_SCALE_FACTOR");
  if (qEnvironmentVariableIsSet("ZELK_DESKTOP_SCALE"))
    FEnvironment.insert("QT_SCALE_FACTOR", qEnvironmentVariable("ZELK_DESKTOP_SCALE"));
}

void TVaultDesktop::TearDown()
{
  if (FVault && VaultRuns())
  {
    Shot("end");
    if (!EndVault())
    {
      Shot("not-ended");
      ADD_FAILURE() << "the program did not end on SIGTERM; " << VaultState().toStdString();
    }
  }
  if (FVault && FVault->state() != QProcess::NotRunning)
  {
    FVault->kill();
    FVault->waitForFinished(5000);
  }
}

void TVaultDesktop::StartVault(const QStringList& arguments)
{
  FVault = std::make_unique<QProcess>();
  FVault->setProcessEnvironment(FEnvironment);
  FVault->setWorkingDirectory(Home());
  FVault->setStandardOutputFile(ZelkTest::ArtifactPath("desktop/" + TestName() + ".out"));
  FVault->setProcessChannelMode(QProcess::MergedChannels);
  FVault->start(ZelkTest::ProgramPath(), arguments);
  ASSERT_TRUE(FVault->waitForStarted(10000)) << FVault->errorString().toStdString();
  ASSERT_TRUE(WaitUntil(
    [&] {
      for (const TWindow& window : VaultWindows())
        if (WindowName(window).contains("ZELK Vault"))
        {
          FMainWindow = window;
          return true;
        }
      return false;
    },
    30000))
    << "no main window; " << VaultState().toStdString();
}

void TVaultDesktop::StartWithTestVault()
{
  StartVault();
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(WaitUntil([&] { return WindowName(MainWindow()).contains("/test.zelk"); }, 20000));
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Pause(500);
}

void TVaultDesktop::TypeNewEntry(const QString& title, const QString& user, const QString& password, const QString& url)
{
  Keys("Insert");
  const TWindow editor = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(editor.isEmpty()) << "no entry editor";
  Pause(800);
  Shot("editor-" + title);
  Type(title);
  Keys("Tab Tab");
  Type(user);
  Keys("Tab");
  Type(password);
  if (!url.isEmpty())
  {
    Keys("Tab Tab");
    Type(url);
  }
  Shot("editor-" + title + "-typed");
  Keys("ctrl+Return");
  ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == MainWindow(); }, 5000)) << "the editor stays open";
  Pause(500);
}

bool TVaultDesktop::EndVault(int milliseconds)
{
  FVault->terminate();
  return FVault->waitForFinished(milliseconds);
}

qint64 TVaultDesktop::Pid() const
{
  return FVault ? FVault->processId() : 0;
}

bool TVaultDesktop::VaultRuns() const
{
  return FVault && FVault->state() == QProcess::Running;
}

QString TVaultDesktop::VaultState() const
{
  if (!FVault)
    return "the program was not started";
  QString state;
  if (FVault->state() != QProcess::Running)
    state = QString("the program ended (exit status %1, %2)")
              .arg(FVault->exitCode())
              .arg(FVault->exitStatus() == QProcess::CrashExit ? "crashed" : "normal exit");
  else
  {
    const QString stacks = Tool("gdb",
                                {"-p", QString::number(Pid()), "-batch", "-nx", "-ex", "set print frame-arguments none",
                                 "-ex", "thread apply all bt 20"},
                                60000);
    state =
      "the program runs; its threads:\n" + stacks.split('\n').filter(QRegularExpression("^(?!\\[New LWP)")).join('\n');
  }
  return state + "\nwindows on the screen: " +
         Tool("xdotool", {"search", "--all", "--onlyvisible", "--name", "."}).split('\n', Qt::SkipEmptyParts).join(' ');
}

QString TVaultDesktop::Tool(const QString& program, const QStringList& arguments, int milliseconds) const
{
  QProcess tool;
  tool.setProcessEnvironment(FEnvironment);
  tool.setStandardErrorFile(QProcess::nullDevice());
  tool.start(program, arguments);
  if (!tool.waitForStarted(milliseconds))
    return {};
  if (!tool.waitForFinished(milliseconds))
  {
    tool.kill();
    tool.waitForFinished(1000);
  }
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QStringList TVaultDesktop::VaultWindows() const
{
  if (!VaultRuns())
    return {};
  return Tool("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(Pid()), "--name", "."})
    .split('\n', Qt::SkipEmptyParts);
}

TVaultDesktop::TWindow TVaultDesktop::ActiveWindow() const
{
  return Tool("xdotool", {"getactivewindow"});
}

QString TVaultDesktop::WindowName(const TWindow& window) const
{
  return Tool("xdotool", {"getwindowname", window});
}

QRect TVaultDesktop::Client(const TWindow& window) const
{
  // xwininfo, as xdotool counts the frame twice in the position.
  QHash<QString, int> values;
  for (const QString& line : Tool("xwininfo", {"-id", window}).split('\n'))
    values[line.section(':', 0, 0).trimmed()] = line.section(':', 1).trimmed().toInt();
  return {values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"]};
}

QRect TVaultDesktop::Frame(const TWindow& window) const
{
  // The window manager names the width of its frame on each side.
  const QString extents = Tool("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
  const QStringList sides = extents.section('=', 1).split(',', Qt::SkipEmptyParts);
  const QRect client = Client(window);
  if (sides.size() != 4)
    return client;
  return client.adjusted(-sides[0].trimmed().toInt(), -sides[2].trimmed().toInt(), sides[1].trimmed().toInt(),
                         sides[3].trimmed().toInt());
}

QRect TVaultDesktop::Screen() const
{
  return QGuiApplication::primaryScreen()->geometry();
}

TVaultDesktop::TWindow TVaultDesktop::WaitForActiveWindowOtherThan(const TWindow& before, int milliseconds) const
{
  TWindow active;
  WaitUntil(
    [&] {
      active = ActiveWindow();
      return !active.isEmpty() && active != before;
    },
    milliseconds);
  return active != before ? active : TWindow();
}

TVaultDesktop::TWindow TVaultDesktop::WaitForActiveWindowNamed(const QString& name, int milliseconds) const
{
  TWindow active;
  WaitUntil(
    [&] {
      active = ActiveWindow();
      return !active.isEmpty() && WindowName(active).contains(name);
    },
    milliseconds);
  return WindowName(active).contains(name) ? active : TWindow();
}

void TVaultDesktop::Xdotool(const QStringList& arguments) const
{
  Tool("xdotool", arguments, 30000);
}

void TVaultDesktop::Keys(const QString& chords) const
{
  Xdotool(QStringList{"key", "--delay", "60"} + chords.split(' ', Qt::SkipEmptyParts));
  Pause(150);
}

void TVaultDesktop::Type(const QString& text) const
{
  Xdotool({"type", "--delay", "40", text});
  Pause(150);
}

void TVaultDesktop::Click(QPoint at) const
{
  Xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  Pause(150);
}

QString TVaultDesktop::Clipboard() const
{
  return Tool("xclip", {"-o", "-selection", "clipboard"}, 5000);
}

qint64 TVaultDesktop::CpuMilliseconds() const
{
  QFile stat(QString("/proc/%1/stat").arg(Pid()));
  if (!stat.open(QIODevice::ReadOnly))
    return -1;
  // The name in parentheses may hold blanks; utime and stime are the 12th and 13th fields after it.
  const QByteArray line = stat.readAll();
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
  return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

QImage TVaultDesktop::Shot(const QString& step)
{
  const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  image.save(
    ZelkTest::ArtifactPath(QString("desktop/%1-%2-%3.png").arg(TestName()).arg(++FShots, 2, 10, QChar('0')).arg(step)));
  return image;
}

void TVaultDesktop::Pause(int milliseconds)
{
  QThread::msleep(milliseconds);
}

bool TVaultDesktop::WaitUntil(const std::function<bool()>& done, int milliseconds)
{
  QElapsedTimer clock;
  clock.start();
  while (!done())
  {
    if (clock.elapsed() > milliseconds)
      return false;
    Pause(100);
  }
  return true;
}

QString TVaultDesktop::TestName()
{
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QString name = QString::fromUtf8(test->test_suite_name()) + "." + QString::fromUtf8(test->name());
  return name.replace('/', '-');
}

QString TVaultDesktop::DataFolder() const
{
  return Home() + "/data/ZELK Vault/";
}

void TVaultDesktop::SetSetting(const QString& section, const QString& key, const QString& value)
{
  const QString name = Home() + "/config/ZELK Vault/ZELKVault.ini";
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  file.close();
  int at = lines.indexOf(QRegularExpression("\\[" + QRegularExpression::escape(section) + "\\]\\r?"));
  if (at < 0)
  {
    lines << "[" + section + "]";
    at = lines.size() - 1;
  }
  lines.removeIf([&](const QString& line) { return line.startsWith(key + "="); });
  lines.insert(at + 1, key + "=" + value);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(lines.join('\n').toUtf8());
}
