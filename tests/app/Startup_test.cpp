#include "platform/desktop/SingleInstance.h"

#include "FirebirdTools.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The program itself, in processes of its own: start-up, the first vault, the hand-off to the
// running copy and the end of a session.
namespace
{
struct TRun
{
  int ExitCode = -1;
  QByteArray Errors;
};

class StartupTest : public ::testing::Test
{
protected:
  QString Path(const QString& relative) const { return FDir.File(relative); }

  void Prepare(QProcess& process)
  {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
      environment.insert(name, Path(QString(name).toLower()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("TMPDIR", Path("tmp"));
    QDir().mkpath(Path("xdg_runtime_dir"));
    QDir().mkpath(Path("tmp"));
    process.setProcessEnvironment(environment);
  }

  // A run that ends by itself.
  TRun Start(const QString& program, const QStringList& arguments = {})
  {
    QProcess process;
    Prepare(process);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardError()};
  }

  // The text of the program's log of this run in the logs folder.
  QString Log(const QString& logsFolder) const
  {
    QString text;
    for (const QFileInfo& file : QDir(logsFolder).entryInfoList({"ZELKVault_*.log"}, QDir::Files))
      text += QString::fromUtf8(ZelkTest::ReadFile(file.filePath()));
    return text;
  }

  // Starts the program and waits for its first idle moment to have passed.
  void Launch(QProcess& process, const QString& program, const QString& logsFolder, const QStringList& arguments = {})
  {
    Prepare(process);
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(ZelkTest::WaitUntil([&] { return Log(logsFolder).contains("OpenLastDB OK"); }, 60000))
      << process.readAllStandardError().toStdString();
  }

  // Ends the program as the desktop session does.
  TRun Terminate(QProcess& process)
  {
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardError()};
  }

  // A copy of the program in a folder of its own, with or without its language files.
  QString CopyOfProgram(const QString& folder, bool withLanguages)
  {
    QDir().mkpath(Path(folder));
    const QString copy = Path(folder + "/zelkvault");
    EXPECT_TRUE(QFile::copy(ZelkTest::ProgramPath(), copy));
    if (withLanguages)
    {
      QDir().mkpath(Path(folder + "/Languages"));
      EXPECT_TRUE(QFile::copy(ZelkTest::RuntimePath("Languages/English.lng"),
                              Path(folder + "/Languages/English.lng")));
    }
    return copy;
  }

  QString InstalledLogs() const { return Path("xdg_state_home/ZELK Vault/Logs"); }
  QString InstalledIni() const { return Path("xdg_config_home/ZELK Vault/ZELKVault.ini"); }

  ZelkTest::TempDir FDir;
};
}

TEST_F(StartupTest, InstalledStartWritesTheSettingsWhenTheSessionEnds)
{
  const QString ini = InstalledIni();
  ZelkTest::WriteFile(ini, "[Kept]\r\nKey=Value\r\n[Files]\r\nDeleteOnStartup=" + Path("old.tmp").toUtf8() + "\r\n");
  ZelkTest::WriteFile(Path("old.tmp"), "x");
  QProcess process;
  Launch(process, ZelkTest::ProgramPath(), InstalledLogs(), {"/autorun"});
  EXPECT_FALSE(QFileInfo::exists(Path("old.tmp")));
  const TRun run = Terminate(process);
  EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
  const QByteArray saved = ZelkTest::ReadFile(ini);
  EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF[Kept]\r\nKey=Value\r\n"));
  EXPECT_TRUE(saved.contains("\r\nLanguageFile=English.lng\r\n"));
  EXPECT_TRUE(QFileInfo(Path("xdg_data_home/ZELK Vault")).isDir());
}

TEST_F(StartupTest, PortableStartKeepsEverythingBesideTheProgram)
{
  const QString program = CopyOfProgram("portable", true);
  ZelkTest::WriteFile(Path("portable/ZELKVault.ini"), "[Options]\nTheme=1\n");
  ZelkTest::WriteFile(Path("portable/Temp/left.tmp"), "from the last run");
  QProcess process;
  Launch(process, program, Path("portable/Logs"));
  const TRun run = Terminate(process);
  EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
  EXPECT_TRUE(ZelkTest::ReadFile(Path("portable/ZELKVault.ini")).contains("Theme=1"));
  EXPECT_TRUE(QFileInfo(Path("portable/Database")).isDir());
  EXPECT_TRUE(QDir(Path("portable/Temp")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  EXPECT_FALSE(QFileInfo::exists(InstalledIni()));
}

TEST_F(StartupTest, BadStartsEndWithAMessageAndWriteNothing)
{
  // No language file anywhere: nothing can be shown, so the program ends at once.
  const QString bare = CopyOfProgram("bare", false);
  TRun run = Start(bare);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Errors.contains("Language file not found or corrupted")) << run.Errors.toStdString();
  EXPECT_FALSE(QFileInfo::exists(InstalledIni()));

  // A settings file that cannot be one is refused and left as it is.
  const QString ini = InstalledIni();
  QFile big(ini);
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(40 * 1024 * 1024));
  big.close();
  run = Start(ZelkTest::ProgramPath());
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Errors.contains("too large")) << run.Errors.toStdString();
  EXPECT_EQ(QFileInfo(ini).size(), 40 * 1024 * 1024);
}

// With empty folders the first idle moment makes the vault named test; the end of the
// session closes it cleanly and records it.
TEST_F(StartupTest, TheFirstRunCreatesTheTestVaultAndTheEndRecordsIt)
{
  QProcess process;
  Launch(process, ZelkTest::ProgramPath(), InstalledLogs());
  const QString vault = Path("xdg_data_home/ZELK Vault/test.zelk");
  EXPECT_TRUE(QFileInfo::exists(vault));
  EXPECT_TRUE(Log(InstalledLogs()).contains("DBOpen OK"));
  const TRun run = Terminate(process);
  EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
  const QString ini = QString::fromUtf8(ZelkTest::ReadFile(InstalledIni()));
  EXPECT_TRUE(ini.contains(QRegularExpression("\nOpenFile=test\\.zelk\r?\n"))) << ini.toStdString();
  EXPECT_TRUE(ini.contains(QRegularExpression("\nFileClosed=1\r?\n")));
  EXPECT_EQ(ZelkTest::IsqlValue(vault, "select count(*) from PassEntries;"), "0");
}

// One copy runs: a second start hands its arguments over and ends, writing nothing; a hand-off
// of a new entry reaches the running copy once; garbage on its socket does not harm it.
TEST_F(StartupTest, ASecondStartHandsOverToTheRunningCopy)
{
  QProcess first;
  Launch(first, ZelkTest::ProgramPath(), InstalledLogs());
  const QByteArray iniBefore = ZelkTest::ReadFile(InstalledIni());

  TRun second = Start(ZelkTest::ProgramPath());
  EXPECT_EQ(second.ExitCode, 0) << second.Errors.toStdString();
  EXPECT_EQ(ZelkTest::ReadFile(InstalledIni()), iniBefore);

  QElapsedTimer clock;
  clock.start();
  second = Start(ZelkTest::ProgramPath(), {"/jumplist newpassword"});
  RecordProperty("JumpListMilliseconds", QString::number(clock.elapsed()).toStdString());
  EXPECT_EQ(second.ExitCode, 0);
  ASSERT_TRUE(ZelkTest::WaitUntil([&] { return Log(InstalledLogs()).count("InsertPass") >= 1; }));

  {
    // A client that sends something else, and one that sends too much.
    QLocalSocket junk;
    junk.connectToServer(Path("xdg_runtime_dir/zelkvault.socket"));
    ASSERT_TRUE(junk.waitForConnected(5000));
    junk.write(QByteArray(3 * 1024 * 1024, '\xFF'));
    junk.waitForBytesWritten(2000);
    junk.waitForDisconnected(5000);
    QLocalSocket flood;
    flood.connectToServer(Path("xdg_runtime_dir/zelkvault.socket"));
    ASSERT_TRUE(flood.waitForConnected(5000));
    flood.write(QByteArray::fromHex("908da372") + QByteArray::fromHex("00000100"));  // 16 MB announced
    flood.waitForDisconnected(5000);
  }
  second = Start(ZelkTest::ProgramPath(), {"/jumplist newpassword"});
  EXPECT_EQ(second.ExitCode, 0);
  ASSERT_TRUE(ZelkTest::WaitUntil([&] { return Log(InstalledLogs()).count("InsertPass") >= 2; }));
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_EQ(Log(InstalledLogs()).count("InsertPass"), 2);

  const TRun run = Terminate(first);
  EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
}

// The hand-off alone: with nobody listening the started copy still ends; with a listener its
// arguments arrive there, and the settings file is left untouched.
TEST_F(StartupTest, AHandOffReachesAListenerAndEndsWhenNobodyListens)
{
  ZelkTest::WriteFile(InstalledIni(), "[Options]\nTheme=1\n");
  const QFileInfo iniBefore(InstalledIni());
  const auto runServed = [&](const QStringList& arguments) {
    QProcess program;
    Prepare(program);
    program.start(ZelkTest::ProgramPath(), arguments);
    ZelkTest::WaitUntil([&] { return program.state() == QProcess::NotRunning; }, 30000);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    return program.exitCode();
  };

  EXPECT_EQ(runServed({"/jumplist newpassword"}), 0);

  TSingleInstance listener(Path("xdg_runtime_dir/zelkvault.socket"));
  ASSERT_TRUE(listener.Listen());
  QStringList received;
  listener.OnHandOff = [&](const QString& text) {
    received << text;
    return true;
  };
  EXPECT_EQ(runServed({"/jumplist newpassword"}), 0);
  EXPECT_EQ(received, QStringList{"/jumplist newpassword"});
  EXPECT_EQ(ZelkTest::ReadFile(InstalledIni()), "[Options]\nTheme=1\n");
  EXPECT_EQ(QFileInfo(InstalledIni()).lastModified(), iniBefore.lastModified());
}

namespace
{
// The program as a user's desktop may start it: core dumps allowed without limit. When the test
// runs as root the program runs as "nobody", as the kernel shows an undumpable process by
// handing its /proc files to root, which a root process is anyway.
constexpr uid_t Nobody = 65534;

void ChownTree(const QString& Folder, uid_t User)
{
  const QByteArray Path = QFile::encodeName(Folder);
  chown(Path.constData(), User, static_cast<gid_t>(-1));
  for (const QFileInfo& Entry :
       QDir(Folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    if (Entry.isDir() && !Entry.isSymLink())
      ChownTree(Entry.filePath(), User);
    else
      chown(QFile::encodeName(Entry.filePath()).constData(), User, static_cast<gid_t>(-1));
}

void StartAsAUserMight(QProcess& Process)
{
  Process.setChildProcessModifier([] {
    const rlimit Unlimited{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &Unlimited);
    if (getuid() == 0)
    {
      setgroups(0, nullptr);
      if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
        _exit(126);
    }
  });
}

// The owner of a process's status file and the user the process runs as.
std::pair<uid_t, QString> StatusOwnerAndUser(qint64 Pid)
{
  const QString Status = "/proc/" + QString::number(Pid) + "/status";
  struct stat Info;
  if (stat(QFile::encodeName(Status).constData(), &Info) != 0)
    return {uid_t(-1), QString()};
  const QString Text = QString::fromUtf8(ZelkTest::ReadFile(Status));
  const QRegularExpressionMatch Uid = QRegularExpression("\\nUid:\\s+(\\d+)").match(Text);
  return {Info.st_uid, Uid.captured(1)};
}
}

// A crash of the running program leaves no core file, whatever the limits it was started with,
// and the running program cannot be dumped or traced; the next start clears the lock files the
// crashed engine left behind.
TEST_F(StartupTest, ACrashLeavesNoCoreFileAndTheNextStartClearsWhatTheEngineLeft)
{
  QDir().mkpath(Path("cwd"));
  QDir().mkpath(InstalledLogs());
  QDir().mkpath(Path("xdg_runtime_dir"));
  QDir().mkpath(Path("tmp"));
  // The user the program runs as may not reach the build folder (a checkout under /root): it
  // runs from a copy, with its language files, in the test's own folder.
  QString Program = ZelkTest::ProgramPath();
  if (getuid() == 0)
  {
    Program = CopyOfProgram("program", true);
    ChownTree(FDir.Path(), Nobody);
  }
  const QString LockFolder =
    Path("xdg_runtime_dir/zelkvault-firebird-" + QString::number(getuid() == 0 ? Nobody : getuid()));
  const auto Traces = [&] { return QDir(LockFolder).entryList({"fb_trace_*"}, QDir::Files | QDir::System); };

  // Started as a user's desktop may start it, with the program's own engine folder (not the
  // test's), until its first idle moment has passed (the log tells the runs apart).
  int Runs = 0;
  const auto Start = [&](QProcess& Process) {
    StartAsAUserMight(Process);
    Process.setWorkingDirectory(Path("cwd"));
    Prepare(Process);
    QProcessEnvironment Environment = Process.processEnvironment();
    Environment.remove("FIREBIRD_LOCK");
    Process.setProcessEnvironment(Environment);
    Process.start(Program, {});
    ++Runs;
    return Process.waitForStarted() &&
           ZelkTest::WaitUntil([&] { return Log(InstalledLogs()).count("OpenLastDB OK") >= Runs; }, 60000);
  };
  QProcess First;
  ASSERT_TRUE(Start(First)) << First.readAllStandardError().toStdString();

  const auto [Owner, User] = StatusOwnerAndUser(First.processId());
  EXPECT_NE(User, "0") << "the program runs as a user";
  EXPECT_EQ(Owner, 0u) << "the process of user " << User.toStdString() << " is not dumpable";
  const QStringList Left = Traces();
  EXPECT_EQ(Left.size(), 1) << Left.join(' ').toStdString();

  ASSERT_EQ(kill(pid_t(First.processId()), SIGSEGV), 0);
  ASSERT_TRUE(First.waitForFinished(30000));
  EXPECT_EQ(First.exitStatus(), QProcess::CrashExit);
  QStringList Cores;
  for (const QString& Folder : {Path("cwd"), FDir.Path()})
    Cores += QDir(Folder).entryList({"core*"}, QDir::Files | QDir::System);
  EXPECT_TRUE(Cores.isEmpty()) << Cores.join(' ').toStdString();
  EXPECT_EQ(Traces(), Left) << "the crashed engine left its trace file";
  // A file of the last minute may be a starting process's, so the cleanup leaves it: the
  // crash is made an hour old, as after a user's restart the next day.
  for (const QString& Name : Left)
  {
    const timespec Old{time(nullptr) - 3600, 0};
    const timespec Times[2]{Old, Old};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(QDir(LockFolder).filePath(Name)).constData(), Times, 0), 0);
  }

  QProcess Second;
  ASSERT_TRUE(Start(Second)) << Second.readAllStandardError().toStdString();
  const QStringList Now = Traces();
  EXPECT_FALSE(Now.contains(Left.value(0))) << Now.join(' ').toStdString();
  EXPECT_EQ(Now.size(), 1) << "the running program's own";
  const TRun Run = Terminate(Second);
  EXPECT_EQ(Run.ExitCode, 0) << Run.Errors.toStdString();
}
