/*
 * Tests the backup, validation, repair and compaction of a vault on real database files in a
 * temporary folder. The fixture opens a copy of a new vault, adds a few rows and sends backups to
 * a folder of its own; test doubles for status window, prompt, clock and texts let a test cancel,
 * answer questions and know file names beforehand. The global Params carry settings into the
 * database code and results such as the backup error back out. Results are also checked from
 * outside: Firebird's own tools read the files, and inode numbers tell a replaced file from the
 * old one. Tests that work with a second TDatabase or change the file directly close the fixture's
 * database first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <array>
#include <fcntl.h>
#include <sys/stat.h>

#include "FirebirdTools.h"
#include "LoopbackDavServer.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "UsageRecorder.h"
#include "VaultDamage.h"
#include "VaultTestSupport.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"

using namespace ZelkTest;

namespace
{
// The status window of the tests: records the texts and cancels once asked to.
struct TTestStatus : IStatusDisplay
{
  // Registers itself as the global status display for as long as it lives, so two of these at the
  // same time would displace each other.
  TTestStatus() { SetStatusDisplay(this); }
  ~TTestStatus() override { SetStatusDisplay(nullptr); }
  void ShowText(const QString& Title, const QString& Text, bool CanCancel) override
  {
    // The suffix appears only when cancelling is not allowed, so a test that expects the plain
    // text also proves that the user could cancel.
    Shown << Title + Text + (CanCancel ? "" : " (no cancel)");
  }
  void NextStep() override {}
  void Progress(int, int) override {}
  bool Cancelled() override { return CancelNow; }
  QStringList Shown;
  // Atomic because a started backup may ask Cancelled() from another thread while the test sets
  // the flag.
  std::atomic<bool> CancelNow{false};
};

const QStringList CountedTables{"PASSENTRIES", "TAGCOLORS", "CATEGORIES", "NOTEICONS", "FIELDS", "CONTACTFIELDS"};

// Counts through the open connection. The entries have the form "TAGCOLORS 5", the same as in
// RowCountsOf, so the two lists compare directly and a mismatch names its table.
QStringList RowCounts(TDB& DB)
{
  QStringList Counts;
  for (const QString& Table : CountedTables)
    Counts << Table + " " + QString::number(DB.ReadFieldAsInteger("select count(*) from " + Table));
  return Counts;
}

// Counts in a file by way of isql instead of the program's own connection, so it also works on a
// restored file or a closed vault.
QStringList RowCountsOf(const QString& Vault)
{
  QStringList Counts;
  for (const QString& Table : CountedTables)
    Counts << Table + " " + IsqlValue(Vault, "select count(*) from " + Table + ";");
  return Counts;
}

class DatabaseBackupTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The trailing slash matters, as the tests append file names directly to FBackups.
    FBackups = FDir.File("backups") + "/";
    QDir().mkpath(FBackups);
    Params::Backup.FolderType = 1;
    Params::Backup.Folder = FBackups;
    FVault = CopyOfNewVault(FDir.File("vault.zelk"));
    // Open gets a copy of the path, so FVault stays the same whatever Open does with its argument.
    QString Name = FVault;
    ASSERT_TRUE(FDatabase.Open(Name, QString()));
    // arg() fills both places of %1: I = 3 inserts the tag 'tag 3' with colour 3. The rows give
    // TAGCOLORS content whose loss would show in the counts.
    for (int I = 0; I < 5; ++I)
      FDatabase.ExecWriteSQL(1, QString("insert into TagColors (Tag,Color) values('tag %1',%1)").arg(I), false);
  }

  // Reads one top-level parameter (idParent=0) back from the vault. A missing row gives an empty
  // string, which then fails the comparison with the expected value. The text is taken out before
  // the query is closed.
  QString Param(const QString& Name)
  {
    TSQL& SQL = FDatabase.ExecReadSQL("select Text from Param2View where Name='" + Name + "' and idParent=0");
    const QString Value = SQL.Eof() ? QString() : SQL.Fields(0).AsString();
    SQL.Close();
    return Value;
  }

  // Members are destroyed in reverse order, so FDatabase, declared last, goes first, while the
  // status display, prompt, clock and folder are still there. Keep it last.
  SettingsSandbox FSettings;
  // The texts with these numbers come out as "T" and the number, for example T1425, which makes
  // the checks independent of a language.
  TTestLanguage FLanguage{1425, 2617, 2608, 2609, 82, 3335, 3342, 3380};
  TTestPrompt FPrompt;
  TTestStatus FStatus;
  // Fixes the start of a backup and with it the file name: 11:05:30 on 12 December 2026 becomes
  // 20261212_1105, without the seconds.
  TTestClock FClock{QDateTime(QDate(2026, 12, 12), QTime(11, 5, 30))};
  TempDir FDir;
  QString FBackups;
  QString FVault;
  TDatabase FDatabase;
};
}

TEST_F(DatabaseBackupTest, BackupIsNamedByItsStartAndRestoresToTheSameRows)
{
  // Backup() returns when the backup is done, so file, size and parameters can be checked at once;
  // CheckStartBackup needs WaitForBackup first.
  FDatabase.Backup();
  const QString Backup = FBackups + "vault.backup_20261212_1105.zelk";
  ASSERT_TRUE(QFile::exists(Backup)) << QDir(FBackups).entryList().join(", ").toStdString();
  EXPECT_FALSE(Params::Backup.Error);
  EXPECT_EQ(FStatus.Shown.value(0), "T1425");
  // FBackupSize is the file size in bytes after a success. Negative values are outcomes: -1 for a
  // failed backup, -2 for a cancelled one.
  EXPECT_EQ(FDatabase.FBackupSize.load(), QFileInfo(Backup).size());

  // gbak, not this program, turns the backup into a database again.
  const QString Restored = FDir.File("restored.zelk");
  const TToolRun Run = RunFirebirdTool("gbak", {"-c", "-user", "SYSDBA", "-password", "x", Backup, Restored});
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output.toStdString();
  // The left side is read by isql from the restored file, the right side by the program from the
  // live vault, so equal lists mean that the counted tables kept their number of rows on the way
  // through the backup.
  EXPECT_EQ(RowCountsOf(Restored), RowCounts(FDatabase));

  // The user's backup parameters: minutes since 2020, size, kind.
  const qint64 Minutes = QDateTime(QDate(2020, 1, 1), QTime(0, 0)).secsTo(FClock.CurrentDateTime()) / 60;
  // The division drops the 30 seconds. With the same UTC offset on both dates this is 2537 days *
  // 1440 + 665 minutes = 3653945.
  EXPECT_EQ(Param("BackupLast"), QString::number(Minutes));
  EXPECT_EQ(Param("BackupSize"), QString::number(QFileInfo(Backup).size()));
  EXPECT_EQ(Param("BackupType"), "1");
}

TEST_F(DatabaseBackupTest, ABackupIsItsOwnersAloneWhateverTheUmask)
{
  // A file of the backup's name that others may read, left by someone, is no way in either.
  const QString Backup = FBackups + "vault.backup_20261212_1105.zelk";
  WriteFile(Backup, "old");
  // Mode 0644: the old file is readable by group and others, so the backup must not simply write
  // into it and leave its permissions as they were.
  ASSERT_TRUE(QFile::setPermissions(Backup, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ReadOther));
  // With umask 022 a file created with the usual 0666 would end up as 0644, so 0600 can only come
  // from the backup code itself. The umask belongs to the whole process and is therefore put back
  // right after the backup.
  const mode_t Saved = ::umask(022);
  FDatabase.Backup();
  ::umask(Saved);
  struct stat Info
  {
  };
  ASSERT_EQ(::stat(QFile::encodeName(Backup).constData(), &Info), 0)
    << Params::Backup.Error << " " << QDir(FBackups).entryList(QDir::Files).join(", ").toStdString() << " "
    << GetLogStack().toStdString();
  // The mask removes the file type bits of st_mode and leaves the permissions.
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
  EXPECT_EQ(FDatabase.FBackupSize.load(), QFileInfo(Backup).size());
  // The old content was 3 bytes long, so a larger size shows that a real backup took its place.
  EXPECT_GT(FDatabase.FBackupSize.load(), 3);
}

TEST_F(DatabaseBackupTest, RotationKeepsTheNewestGoodCopiesOfThisVaultOnly)
{
  FDatabase.Backup();
  const QString First = FBackups + "vault.backup_20261212_1105.zelk";
  // The content of a real backup is kept in memory to make copies that pass LooksLikeBackup; the
  // file itself is removed so that it does not count in the rotation.
  const QByteArray Good = ReadFile(First);
  ASSERT_TRUE(TDatabase::LooksLikeBackup(First));
  ASSERT_TRUE(QFile::remove(First));
  // One day later the next backup is named 20261213_1105 and is newer than all dated files in the
  // table.
  FClock.Advance(qint64(24) * 3600 * 1000);
  const struct
  {
    const char* Name;
    QByteArray Content;
    // With three copies allowed, the new backup and those of 8 and 9 December remain. Empty,
    // unreadable and partial files go without using up a place, or they would push out good
    // copies. Files of other vaults, and names without the plain date form, are not touched even
    // when they are old.
    bool Kept;
  } Files[] = {
    {"vault.backup_20261207_1100.zelk", Good, false},  // one good copy too many
    {"vault.backup_20261208_1100.zelk", Good, true},
    {"vault.backup_20261209_1100.zelk", Good, true},
    // Newer than the good ones, but what cut-off backups of earlier versions left: no copies.
    {"vault.backup_20261210_1100.zelk", "", false},
    {"vault.backup_20261211_1100.zelk", "", false},
    {"vault.backup_20261212_1100.zelk", QByteArray("\x01\x02 gbak was cut off"), false},
    // A backup of this version cut off while it was written.
    {"vault.backup_20261212_1200.zelk.part", Good.left(1000), false},
    {"other.backup_20190101_0000.zelk", "", true},
    {"vault.backup_optimization.zelk", "old", true},
    {"vault.backup_repair_20200101_0000.zelk.bak", "old", true},
    {"vault2.backup_20190101_0000.zelk", "old", true},
  };
  QStringList Expected{"vault.backup_20261213_1105.zelk"};
  for (const auto& File : Files)
  {
    WriteFile(FBackups + File.Name, File.Content);
    if (File.Kept)
      Expected << File.Name;
  }
  Params::Backup.Copies = 3;
  FDatabase.Backup();
  // Expected starts with the new backup and follows the table's order, while the folder is listed
  // by name, so it has to be sorted before the comparison.
  Expected.sort();
  EXPECT_EQ(QDir(FBackups).entryList(QDir::Files, QDir::Name), Expected);
  EXPECT_TRUE(TDatabase::LooksLikeBackup(FBackups + "vault.backup_20261213_1105.zelk"));
}

TEST_F(DatabaseBackupTest, BackupStartsWhenItsIntervalHasPassedOrWhenForced)
{
  FDatabase.Backup();
  FDatabase.WaitForBackup();
  const auto BackupCount = [this] { return QDir(FBackups).entryList(QDir::Files).size(); };
  ASSERT_EQ(BackupCount(), 1);
  // The interval is in hours, as the cases below show: 23 hours after the last backup nothing
  // starts, 25 hours after it a backup does.
  Params::Backup.Interval = 24;
  const struct
  {
    int Hours;
    bool Force;
    // The hours add up from case to case: 10:05 on the 13th is too early, 12:05 is due, and 13:05
    // comes one hour after a backup and starts only by force. The different times also give
    // different file names, so each backup adds a file.
    bool Starts;
  } Cases[] = {{23, false, false}, {2, false, true}, {1, true, true}};
  int Expected = 1;
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Hours);
    FClock.Advance(qint64(Case.Hours) * 3600 * 1000);
    FDatabase.CheckStartBackup(Case.Force);
    // CheckStartBackup only starts the backup; without the wait the count could be taken before
    // the file is there.
    FDatabase.WaitForBackup();
    Expected += Case.Starts;
    EXPECT_EQ(BackupCount(), Expected);
  }
}

TEST_F(DatabaseBackupTest, SecondStartWhileABackupRunsStartsNothing)
{
  FStatus.CancelNow = false;
  FDatabase.CheckStartBackup(true);
  FDatabase.CheckStartBackup(true);
  // The backup may already be finished on a fast machine, so either state is accepted: still
  // running, or done with its one file.
  EXPECT_TRUE(FDatabase.BackupRunning() || QDir(FBackups).entryList(QDir::Files).size() == 1);
  FDatabase.WaitForBackup();
  EXPECT_EQ(QDir(FBackups).entryList(QDir::Files).size(), 1);
  EXPECT_EQ(Param("BackupSize"), QString::number(FDatabase.FBackupSize.load()));
}

TEST_F(DatabaseBackupTest, CancelledBackupLeavesNoFileAndRecordsIt)
{
  // Set before the start, so the first time the backup asks Cancelled() it gets a yes.
  FStatus.CancelNow = true;
  FDatabase.Backup();
  EXPECT_TRUE(QDir(FBackups).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(FDatabase.FBackupSize.load(), -2);
  // The outcome is written to the vault's parameters as well as kept in memory, so a cancelled
  // backup is recorded there as -2, not as a size.
  EXPECT_EQ(Param("BackupSize"), "-2");
}

TEST_F(DatabaseBackupTest, FailedBackupIsRecordedAndMakesTheNextOpenCheckTheVault)
{
  // The folder is not created, so the backup has nowhere to write and fails with -1.
  Params::Backup.Folder = FDir.File("no such folder") + "/";
  FDatabase.Backup();
  EXPECT_TRUE(Params::Backup.Error);
  EXPECT_EQ(FDatabase.FBackupSize.load(), -1);
  FDatabase.Close();

  // The next open validates first (status text 2617) and clears the mark.
  FStatus.Shown.clear();
  QString Name = FVault;
  ASSERT_TRUE(FDatabase.Open(Name, QString()));
  EXPECT_TRUE(FStatus.Shown.contains("T2617")) << FStatus.Shown.join(", ").toStdString();
  EXPECT_FALSE(Params::Backup.Error);
  EXPECT_TRUE(FPrompt.Messages.isEmpty()) << "a sound vault opens without a question";
}

namespace
{
// Tells whether a path still leads to the same file: a rename over it brings another inode number,
// writing into it keeps the number. A failed stat gives 0 because Info starts zeroed.
ino_t Inode(const QString& File)
{
  struct stat Info = {};
  ::stat(File.toLocal8Bit().constData(), &Info);
  return Info.st_ino;
}

// A vault whose Failing-th rename fails (0: none).
class TFailingRenames : public TDatabase
{
public:
  int Failing = 0;
  int Renames = 0;
  std::function<void()> DuringRename;

protected:
  // The hook runs before the rename, while the swap is under way. Renames counts from 1, so
  // Failing = 1 makes the first call return false without touching a file, and Failing = 0 matches
  // no call.
  bool RenameFile(const QString& From, const QString& To) override
  {
    if (DuringRename)
      DuringRename();
    return ++Renames != Failing && TDatabase::RenameFile(From, To);
  }
};
}

TEST_F(DatabaseBackupTest, CleanVaultIsValidDamagedOneIsReportedAndAsked)
{
  FDatabase.Close();
  // The clean check runs on a copy: the engine's service may stay attached to the file it
  // checked for a moment after the last line, and would answer the next check from its page
  // cache instead of the damaged file.
  const QString Clean = FDir.File("clean.zelk");
  ASSERT_TRUE(QFile::copy(FVault, Clean));
  QString Report;
  TDatabase Checker;
  // Checker is not opened; Validate needs just the connection parameters and the file name, which
  // are set by hand here.
  Checker.DBParams() = QStringList{"user_name=SYSDBA", "password=m"};
  Checker.DB().DatabaseName = Clean;
  // Ran separates the two meanings of a false result: true means that the check took place and
  // found damage, false that it could not be done at all.
  bool Ran = false;
  EXPECT_TRUE(Checker.Validate(TDatabase::ValidateCheck, &Report, &Ran)) << Report.toStdString();
  EXPECT_TRUE(Ran);

  DamageTable(FVault, "TAGCOLORS");
  Checker.DB().DatabaseName = FVault;
  EXPECT_FALSE(Checker.Validate(TDatabase::ValidateCheck, &Report, &Ran));
  EXPECT_TRUE(Ran);
  EXPECT_TRUE(Report.contains("validation", Qt::CaseInsensitive)) << Report.toStdString();

  // After an unclean close the open checks, reports and asks; No leaves the vault closed.
  Params::Files.FileClosed = false;
  // The one prepared answer refuses the repair, so the open must give up after a single question.
  FPrompt.MessageAnswers = {IDNO};
  QString Name = FVault;
  EXPECT_FALSE(FDatabase.Open(Name, QString()));
  EXPECT_FALSE(FDatabase.Connected());
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_TRUE(FPrompt.Messages[0].startsWith("T2608")) << FPrompt.Messages[0].toStdString();
  // The user sees the same report that Validate returned, not only the fact that something is
  // wrong.
  EXPECT_TRUE(FPrompt.Messages[0].contains(Report)) << FPrompt.Messages[0].toStdString();
  EXPECT_TRUE(FPrompt.MessageCaptions[0].startsWith("T82"));
}

TEST_F(DatabaseBackupTest, ValidationThatCannotRunIsNoCleanBill)
{
  QString Report;
  TDatabase Checker;
  Checker.DBParams() = QStringList{"user_name=SYSDBA", "password=m"};
  Checker.DB().DatabaseName = FDir.File("missing.zelk");
  // Starts as true, so the false expected below must have been set by Validate.
  bool Ran = true;
  EXPECT_FALSE(Checker.Validate(TDatabase::ValidateCheck, &Report, &Ran));
  EXPECT_FALSE(Ran);
  EXPECT_FALSE(Report.isEmpty());
}

// A vault whose check cannot run, as when the engine's service does not start.
class TUncheckable : public TDatabase
{
public:
  bool Validate(unsigned, QString* Report, bool* Ran) override
  {
    if (Report)
      *Report = "the service did not start";
    if (Ran)
      *Ran = false;
    return false;
  }
};

TEST_F(DatabaseBackupTest, ACheckThatCannotRunSaysWhyAndOffersNoRepair)
{
  FDatabase.Close();
  Params::Files.FileClosed = false;
  TUncheckable Database;
  QString Name = FVault;
  // An undone check is no proof of damage, so the vault still opens, unlike the damaged one whose
  // repair was refused.
  EXPECT_TRUE(Database.Open(Name, QString()));
  EXPECT_TRUE(Database.Connected());
  ASSERT_EQ(FPrompt.Messages.size(), 1) << FPrompt.Messages.join(" / ").toStdString();
  EXPECT_TRUE(FPrompt.Messages[0].startsWith("T3335")) << FPrompt.Messages[0].toStdString();
  EXPECT_TRUE(FPrompt.Messages[0].contains("the service did not start")) << FPrompt.Messages[0].toStdString();
  // A warning with nothing but OK: no repair is offered. The empty backup folder below shows that
  // no safety copy was made for one either.
  EXPECT_EQ(FPrompt.MessageFlags.value(0), MB_OK | MB_ICONWARNING);
  EXPECT_TRUE(QDir(FBackups).entryList(QDir::Files).isEmpty());
}

TEST_F(DatabaseBackupTest, APageThatCrashesTheEnginesCheckLeavesTheProgramAliveAtEveryStart)
{
  FDatabase.Close();
  DamageIndexRoot(FVault, "GROUPS");
  // Firebird's own tool confirms that this damage really crashes a validation; otherwise the rest
  // of the test would prove nothing about a crash.
  const TToolRun Witness = ValidateWithGfix(FVault);
  ASSERT_EQ(Witness.ExitCode, -1) << "gfix itself crashes on the page: " << Witness.Output.toStdString();
  const QStringList Counts = RowCountsOf(FVault);
  // Each start after an unclean close checks again; the check's crash is "could not be
  // checked", and the vault opens as it is, its rows all there.
  for (int Start = 1; Start <= 2; ++Start)
  {
    SCOPED_TRACE(Start);
    // Set in each round, so that both opens follow an unclean close whatever the Close at the end
    // of the loop recorded.
    Params::Files.FileClosed = false;
    FPrompt.Messages.clear();
    QString Name = FVault;
    ASSERT_TRUE(FDatabase.Open(Name, QString()));
    EXPECT_EQ(RowCounts(FDatabase), Counts);
    ASSERT_EQ(FPrompt.Messages.size(), 1) << FPrompt.Messages.join(" / ").toStdString();
    EXPECT_TRUE(FPrompt.Messages[0].startsWith("T3335")) << FPrompt.Messages[0].toStdString();
    EXPECT_TRUE(FPrompt.Messages[0].contains("T3380")) << FPrompt.Messages[0].toStdString();
    FDatabase.Close();
  }
}

TEST_F(DatabaseBackupTest, RepairKeepsASafetyCopyAndOpensTheMendedVault)
{
  FDatabase.Close();
  DamageTable(FVault, "TAGCOLORS");
  Params::Files.FileClosed = false;
  // The first Yes accepts the repair; the second is there for the further message that appears if
  // the repair did not mend everything.
  FPrompt.MessageAnswers = {IDYES, IDYES};
  QString Name = FVault;
  EXPECT_TRUE(FDatabase.Open(Name, QString()));
  // The copy's name has "repair" before the date and ends in .bak. The rotation test keeps a file
  // of this form, so later backups do not remove a safety copy.
  EXPECT_TRUE(QFile::exists(FBackups + "vault.backup_repair_20261212_1105.zelk.bak"));
  FDatabase.Close();
  // A mended file may still carry page warnings (pages the mend freed but did not yet reuse);
  // what must be gone are the errors, unless the user was told the repair fell short.
  const TToolRun Check = ValidateWithGfix(FVault);
  // Looks for an error line in the summary of gfix; [^\n]* keeps the match within one line, so a
  // count of warnings is not joined with the word "errors" further down.
  const bool ErrorsLeft = Check.Output.contains(QRegularExpression("Number of [^\\n]*errors"));
  EXPECT_TRUE(!ErrorsLeft || FPrompt.Messages.size() == 2) << Check.Output.toStdString();
}

TEST_F(DatabaseBackupTest, CompactionReplacesTheFileAndKeepsEveryRow)
{
  const QStringList Counts = RowCounts(FDatabase);
  // This is the name compaction gives its new file when the name is free, as the next test shows.
  // Here it is taken, so compaction has to choose another and leave the user's file alone.
  WriteFile(FDir.File("vault_restored.zelk"), "a copy the user keeps");
  const ino_t Before = Inode(FVault);
  EXPECT_TRUE(FDatabase.Compress(0));
  EXPECT_TRUE(FDatabase.Connected());
  EXPECT_EQ(RowCounts(FDatabase), Counts);
  EXPECT_NE(Inode(FVault), Before) << "a new file";
  struct stat Info;
  ASSERT_EQ(::stat(FVault.toLocal8Bit().constData(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(FDir.File("vault_restored.zelk")), "a copy the user keeps");
  QStringList Left = QDir(FDir.Path()).entryList(QDir::Files, QDir::Name);
  // Only the vault and the user's copy remain, so no working file is left behind. The backups
  // folder is not listed because the filter takes files only.
  EXPECT_EQ(Left, (QStringList{"vault.zelk", "vault_restored.zelk"}));
  EXPECT_TRUE(QDir(FBackups).entryList(QDir::Files).isEmpty()) << "the compaction's backup is gone";
}

// File > Compact vault goes through a backup and a restore, both run by the engine's service
// from the main thread: the restore, as long as the backup, keeps serving the windows too (their
// painting, the progress, Cancel), or the program stands frozen until the new file is whole.
TEST_F(DatabaseBackupTest, CompactionThroughABackupServesTheWindowsWhileItRestores)
{
  const QStringList Counts = RowCounts(FDatabase);
  const ino_t Before = Inode(FVault);
  const QString Restored = FDir.File("vault_restored.zelk");
  int ServedWhileRestoring = 0;
  QTimer Served;
  // Adds 1 for each timer call that finds the new file in place, and 0 before it exists, so events
  // served during the backup stage do not count.
  QObject::connect(&Served, &QTimer::timeout, [&] { ServedWhileRestoring += QFile::exists(Restored); });
  // An interval of 0 fires whenever events are processed. The test runs no event loop itself, so
  // the timer can only fire if Compress serves events.
  Served.start(0);
  EXPECT_TRUE(FDatabase.Compress(TDatabase::BackupIgnoreChecksums | TDatabase::BackupNoGarbageCollect));
  Served.stop();
  EXPECT_GT(ServedWhileRestoring, 0) << "no event was served while the new file was restored";
  EXPECT_TRUE(FDatabase.Connected());
  EXPECT_EQ(RowCounts(FDatabase), Counts);
  EXPECT_NE(Inode(FVault), Before) << "a new file";
  EXPECT_FALSE(QFile::exists(Restored));
  EXPECT_TRUE(QDir(FBackups).entryList(QDir::Files).isEmpty()) << "the compaction's backup is gone";
}

TEST_F(DatabaseBackupTest, CompactionThatCannotPutTheNewFileInPlaceKeepsTheOriginal)
{
  // The fixture's connection has to go first, since compaction is refused while another connection
  // uses the vault.
  FDatabase.Close();
  TFailingRenames Database;
  QString Name = FVault;
  ASSERT_TRUE(Database.Open(Name, QString()));
  const QStringList Counts = RowCounts(Database);
  const ino_t Before = Inode(FVault);
  Database.Failing = 1;  // the new file does not take the vault's name
  EXPECT_FALSE(Database.Compress(0));
  EXPECT_EQ(Database.Renames, 1) << "one rename puts the new file over the old";
  // After the failed swap the database is connected again, to the original file, and the finished
  // new file has been removed.
  EXPECT_TRUE(Database.Connected());
  EXPECT_EQ(Inode(FVault), Before);
  EXPECT_EQ(RowCounts(Database), Counts);
  EXPECT_EQ(QDir(FDir.Path()).entryList(QDir::Files), QStringList{"vault.zelk"});
}

TEST_F(DatabaseBackupTest, AnOldCopyACutOffSwapLeftComesBackOnlyWhenTheVaultIsMissing)
{
  FDatabase.Close();
  const QStringList Counts = RowCountsOf(FVault);
  const QString Copy = FDir.File("copy.zelk");
  ASSERT_TRUE(QFile::copy(FVault, Copy));
  const struct
  {
    const char* Name;
    // The order counts: the last name is treated as the newest copy and is the one that should
    // come back if the vault is missing.
    QStringList Aside;  // copies of the vault under these names
    bool VaultThere;
  } Cases[] = {
    {"killed between the two renames", {"vault.zelk.replaced"}, false},
    {"killed twice, the newest comes back", {"vault.zelk-1.replaced", "vault.zelk.replaced"}, false},
    {"killed before the old copy went", {"vault.zelk.replaced", "vault.zelk-1.replaced"}, true},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // QFile::copy does not overwrite, so the vault left by the previous case must go before a new
    // one can be copied in.
    QFile::remove(FVault);
    ino_t Expected = 0;
    for (const QString& Name : Case.Aside)
    {
      ASSERT_TRUE(QFile::copy(Copy, FDir.File(Name)));
      // Ends up with the last copy. The utimensat call below dates the first one to 1 second after
      // the epoch, so of two copies the last is clearly the newest; a single copy comes back in
      // spite of its old date.
      Expected = Inode(FDir.File(Name));
    }
    if (Case.VaultThere)
    {
      ASSERT_TRUE(QFile::copy(Copy, FVault));
      // An existing vault wins over the copies, however new they are: it must stay the same file,
      // and the copies are removed.
      Expected = Inode(FVault);
    }
    // The last one made is the newest.
    ::utimensat(AT_FDCWD, QFile::encodeName(FDir.File(Case.Aside.first())).constData(),
                std::array<timespec, 2>{timespec{1, 0}, timespec{1, 0}}.data(), 0);
    QString Name = FVault;
    ASSERT_TRUE(FDatabase.Open(Name, QString()));
    EXPECT_EQ(RowCounts(FDatabase), Counts);
    FDatabase.Close();
    // The same inode shows that the copy was renamed back into place, not copied.
    EXPECT_EQ(Inode(FVault), Expected);
    EXPECT_EQ(QDir(FDir.Path()).entryList(QDir::Files, QDir::Name), (QStringList{"copy.zelk", "vault.zelk"}));
  }
}

TEST_F(DatabaseBackupTest, CompactionIsRefusedWhileAnotherConnectionUsesTheVault)
{
  // Static so that the handlers can use it without a capture, and so that it still exists if they
  // are called after the test.
  static QStringList Events;
  Events.clear();
  TDBEvents::RegisterEvent(dbeStopThreads, [] { Events << "stop"; });
  TDBEvents::RegisterEvent(dbeStartThreads, [] { Events << "start"; });
  const ino_t Before = Inode(FVault);
  {
    // What it wrote after the backup would be lost with the old file.
    TDB Other;
    OpenVault(Other, FVault);
    try
    {
      FDatabase.Compress(0);
      FAIL() << "compacted under another connection";
    }
    catch (const Exception& E)
    {
      EXPECT_EQ(E.Message(), "T3342");
    }
  }
  EXPECT_TRUE(FDatabase.Connected());
  EXPECT_EQ(Inode(FVault), Before);
  EXPECT_TRUE(QDir(FBackups).entryList(QDir::Files).isEmpty());
  // The program's own workers stop for the compaction and start again, also when it is refused.
  EXPECT_EQ(Events, (QStringList{"stop", "start"}));
  Events.clear();
  EXPECT_TRUE(FDatabase.Compress(0));
  EXPECT_EQ(Events, (QStringList{"stop", "start"}));
}

TEST_F(DatabaseBackupTest, CompactionDropsAlertsWhileLockedAndDeliversThemAfterwards)
{
  FDatabase.Close();
  TFailingRenames Database;
  QString Name = FVault;
  ASSERT_TRUE(Database.Open(Name, QString()));
  static int Alerts;
  Alerts = 0;
  Database.AddEventAlert("TAGCOLORS", &Alerts, [](const QString&) { ++Alerts; });
  {
    TDB Writer;
    OpenVault(Writer, FVault);
    // Arming may itself raise alerts, so the counter is set back to 0 before the compaction.
    ArmEventAlerts(Database, Writer);
  }
  Alerts = 0;
  // Raises an alert in the middle of the swap. The count must still be 0 when Compress returns, so
  // the alert is dropped and not held back for later. No rename fails here; the class serves only
  // for its hook.
  Database.DuringRename = [&Database] { Database.EventAlert("TAGCOLORS"); };
  ASSERT_TRUE(Database.Compress(0));
  EXPECT_EQ(Alerts, 0);

  // Alerts arrive again from the new file.
  TDB Writer;
  OpenVault(Writer, FVault);
  ArmEventAlerts(Database, Writer);
  EXPECT_GT(Alerts, 0);
}

TEST_F(DatabaseBackupTest, UploadOnlyBackupGoesToTheCloudAndLeavesNoLocalFile)
{
  using TDav = LoopbackDavServer;
  TDav Server([](const TDav::TRequest& Request) -> TDav::TAnswer {
    // PROPFIND is answered as if the path asked for were an existing folder; every other request
    // succeeds with 201, so the upload can run to its end.
    if (Request.Method == "PROPFIND")
      return TDav::MultiStatus({{QString::fromUtf8(Request.Path) + "/", true}});
    return {"201 Created"};
  });
  Params::Backup.FolderType = -1;
  Params::Backup.OnlineType = 0;
  Params::Backup.ZCServer = Server.Url("/");
  Params::Backup.ZCLogin = "anna";
  Params::Backup.ZCPassword = "secret";
  TUsageRecorder Usage;
  FDatabase.Backup();
  EXPECT_EQ(Usage.Events(), QStringList{"Backup=Cloud"});
  EXPECT_TRUE(QDir(FBackups).entryList(QDir::Files).isEmpty());
  // Also looks next to the vault, in case a temporary backup was left there instead of in the
  // backup folder.
  EXPECT_TRUE(QDir(FDir.Path()).entryList({"*.backup_*"}, QDir::Files).isEmpty());
  QStringList Moves;
  for (const TDav::TRequest& Request : Server.Requests())
    if (Request.Method == "MOVE")
      Moves << QString::fromUtf8(Request.Headers.value("destination"));
  // The upload gets its final name by a single MOVE. The path contains the login, and the space in
  // the folder name is encoded as %20.
  EXPECT_EQ(Moves,
            QStringList{Server.Url("/remote.php/dav/files/anna/ZELK%20Backups/vault.backup_20261212_1105.zelk")});
  EXPECT_GT(FDatabase.FBackupSize.load(), 0);
  // The recorded kind is "2" for a backup that was only uploaded and "1" for one in the local
  // folder.
  EXPECT_EQ(Param("BackupType"), "2");
  EXPECT_TRUE(Params::Backup.UploadError.isEmpty()) << Params::Backup.UploadError.toStdString();
}

// The statistics hear of the online kind a backup used, by its name alone; a backup without
// one, or one the user cancelled, reports nothing.
TEST_F(DatabaseBackupTest, ABackupReportsTheOnlineKindItUsed)
{
  struct Case
  {
    const char* What;
    int32_t OnlineType;
    QString Login;
    bool Cancel;
    // The report depends on the online kind, not on a finished upload: the case without a login
    // still reports its kind. A cancelled backup reports nothing although a kind is set.
    QStringList Events;
  } Cases[] = {
    {"no online kind", -1, "", false, {}},
    {"another service: nothing to upload here", 3, "", false, {"Backup=Dropbox"}},
    {"the maker's cloud without a login", 0, "", false, {"Backup=Cloud"}},
    {"cancelled", 1, "", true, {}},
  };
  for (const Case& C : Cases)
  {
    SCOPED_TRACE(C.What);
    Params::Backup.OnlineType = C.OnlineType;
    Params::Backup.ZCLogin = C.Login;
    FStatus.CancelNow = C.Cancel;
    // A new recorder for each case, so the events of earlier cases do not mix in.
    TUsageRecorder Usage;
    FDatabase.Backup();
    EXPECT_EQ(Usage.Events(), C.Events);
    // The backup names here start with "vault.", so finding that text in a request body would mean
    // that a file name was sent along.
    for (const QByteArray& Body : Usage.Bodies())
      EXPECT_FALSE(Body.contains("vault.")) << "no file name leaves: " << Body.toStdString();
  }
}
