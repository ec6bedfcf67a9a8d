/*
 * Checks log files on disk and the in-memory list of recent lines. The file tests construct a
 * SettingsSandbox before any TLog, then compare the full listing of Params::LogsFolder, so a stray
 * file there fails them. A log stays a .log while its TLog lives and becomes a .zip when that
 * object is destroyed, which makes object lifetimes part of what is tested. The ring tests use
 * state shared by the whole process and therefore clear it themselves.
 */
#include "foundation/db/Logs.h"

#include "SettingsSandbox.h"
#include "foundation/settings/Params.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// A fixed moment makes file names predictable and lets several logs collide on the same second.
const QDateTime Noon(QDate(2026, 3, 4), QTime(12, 0, 5));

// Sorted by name, so "-1.zip" comes before ".zip", because '-' precedes '.' in character order.
QStringList LogFiles()
{
  return QDir(Params::LogsFolder).entryList(QDir::Files, QDir::Name);
}

QByteArray RunProgram(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(30000);
  if (exitCode)
    *exitCode = process.exitCode();
  return process.readAllStandardOutput();
}

// Group 1 is the optional thread id with its two trailing spaces, group 2 the text. The \r is
// required because callers split at \n only.
const QRegularExpression LineForm(R"(^\d\d:\d\d:\d\d\.\d\d\d  (\d+  )?(.*)\r$)");
}

TEST(Logs, NamesCountersAndZipOnClose)
{
  ZelkTest::SettingsSandbox sandbox;
  QString firstName;
  {
    // Held by pointer so that it can be closed while the second log is still open.
    auto first = std::make_unique<TLog>("Backup", Noon);
    TLog second("Backup", Noon);
    firstName = first->FileName();
    EXPECT_EQ(QFileInfo(firstName).fileName(), "Backup_2026_03_04_12_00_05.log");
    EXPECT_EQ(QFileInfo(second.FileName()).fileName(), "Backup_2026_03_04_12_00_05-1.log");
    first->Add("closing first");
    first.reset();
    // The first is now a zip of the same name: a third log of that second must not
    // take its name, or closing it would overwrite the archive.
    TLog third("Backup", Noon);
    EXPECT_EQ(QFileInfo(third.FileName()).fileName(), "Backup_2026_03_04_12_00_05-2.log");
  }
  // Leaving the block closed the second and third logs, so all three are archives by now.
  EXPECT_EQ(LogFiles(), QStringList({"Backup_2026_03_04_12_00_05-1.zip", "Backup_2026_03_04_12_00_05-2.zip",
                                     "Backup_2026_03_04_12_00_05.zip"}));

  const QString zip = Params::LogsFolder + "Backup_2026_03_04_12_00_05.zip";
  int exitCode = -1;
  RunProgram("unzip", {"-t", zip}, &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(RunProgram("unzip", {"-Z1", zip}), "Backup_2026_03_04_12_00_05.log\n");
  const QByteArray content = RunProgram("unzip", {"-p", zip});
  EXPECT_TRUE(content.startsWith("ZELK Vault 12.5  ")) << content.left(40).toStdString();
  const QList<QByteArray> lines = content.split('\n');
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith('\r'));
  const auto match = LineForm.match(QString::fromUtf8(lines[1]));
  ASSERT_TRUE(match.hasMatch()) << lines[1].toStdString();
  EXPECT_EQ(match.captured(1), "");  // main thread: no id
  EXPECT_EQ(match.captured(2), "closing first");
}

TEST(Logs, OpeningKeepsTheNewestOfItsNameOnly)
{
  ZelkTest::SettingsSandbox sandbox;
  // Each temporary is closed at once, leaving three archives before the fourth log opens.
  for (int minute = 1; minute <= 3; ++minute)
    TLog("Sync", QDateTime(QDate(2026, 1, 1), QTime(10, minute)));
  // Shares the "Sync_" prefix and is older than the rest, so pruning by a loose prefix match would
  // delete it.
  TLog other("Sync_Google", QDateTime(QDate(2025, 1, 1), QTime(10, 0)));
  TLog fourth("Sync", QDateTime(QDate(2026, 1, 1), QTime(10, 4)));
  // Opening 10:04 removed 10:01 and kept the two archives before it. The two logs still open are
  // not zipped yet.
  EXPECT_EQ(LogFiles(), QStringList({"Sync_2026_01_01_10_02_00.zip", "Sync_2026_01_01_10_03_00.zip",
                                     "Sync_2026_01_01_10_04_00.log", "Sync_Google_2025_01_01_10_00_00.log"}));
}

TEST(Logs, LinesFromThreadsStayWhole)
{
  ZelkTest::SettingsSandbox sandbox;
  QString fileName;
  {
    TLog log("SQL", Noon);
    fileName = log.FileName();
    log.Add(4242, "from a worker");
    log.Add(QString::fromUtf8("Grüße"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&log, t] {
        for (int i = 0; i < 500; ++i)
          log.Add(QString("thread %1 line %2 ").arg(t).arg(i) + QString(200, u'x'));
      });
    for (std::thread& thread : threads)
      thread.join();
    // Read while the log is still open, so the lines must reach the file without waiting for the
    // close.
    const QList<QByteArray> lines = ZelkTest::ReadFile(fileName).split('\n');
    ASSERT_EQ(lines.size(), 1 + 2 + 2000 + 1);  // header, two lines, the threads' lines, the end
    EXPECT_EQ(LineForm.match(QString::fromUtf8(lines[1])).captured(1), "4242  ");
    EXPECT_EQ(LineForm.match(QString::fromUtf8(lines[1])).captured(2), "from a worker");
    EXPECT_EQ(LineForm.match(QString::fromUtf8(lines[2])).captured(2), "Grüße");
    // Stops before the last element, the empty piece after the final line break.
    for (qsizetype i = 3; i < lines.size() - 1; ++i)
    {
      const auto match = LineForm.match(QString::fromUtf8(lines[i]));
      ASSERT_TRUE(match.hasMatch()) << i;
      EXPECT_NE(match.captured(1), "");  // a worker line carries its thread id
      EXPECT_TRUE(match.captured(2).endsWith(QString(200, u'x'))) << i;
    }
  }
}

TEST(Logs, CreationFailureRaises)
{
  ZelkTest::SettingsSandbox sandbox;
  // A plain file in the path makes creating the folder impossible whatever the user's rights.
  ZelkTest::WriteFile(sandbox.Path("blocker"), "a file where the folder should be");
  Params::LogsFolder = sandbox.Path("blocker/Logs/");
  EXPECT_THROW(TLog("Backup"), ELogError);
}

TEST(Logs, RingKeepsTheNewestTwenty)
{
  LogLines().Clear();
  EXPECT_EQ(GetLogStack(), "");
  for (int i = 1; i <= 25; ++i)
    LogAdd(QString("line %1").arg(i));
  const QStringList lines = GetLogStack().split(u'\n');
  // Of 25 lines the first five have dropped out, leaving 25 down to 6, newest first.
  ASSERT_EQ(lines.size(), 20);
  EXPECT_TRUE(lines.first().endsWith("  line 25"));
  EXPECT_TRUE(lines.last().endsWith("  line 6"));
  // Lines in the stack carry no \r, so one is added to fit the pattern.
  EXPECT_TRUE(LineForm.match(lines.first() + "\r").hasMatch());
  LogLines().Clear();
}

TEST(Logs, TimeStampsAreZeroPaddedToTheMillisecond)
{
  struct Case
  {
    QTime Time;
    const char* Stamp;
  };
  // Midnight is a valid time and prints in full, while a null QTime leaves just the two separating
  // spaces.
  const Case cases[] = {
    {QTime(0, 0), "00:00:00.000  "},
    {QTime(9, 5, 7, 45), "09:05:07.045  "},
    {QTime(23, 59, 59, 999), "23:59:59.999  "},
    {QTime(), "  "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LogTimeStamp(c.Time).toStdString(), c.Stamp);
}
