#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <unistd.h>

#include "FirebirdTools.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultDump.h"
#include "VaultTestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/db/TemplateCompaction.h"
#include "foundation/settings/Params.h"

using namespace ZelkTest;

namespace
{
const QByteArray Marker = "PLAIN-SUBJECT-Q7X2";

// Kills the process at the operation's KillAfterStep-th step: the steps are the tables the copy
// has done, shown by the calling thread while the copy goes on with the next ones on its own.
struct TKillingStatus : IStatusDisplay
{
  TKillingStatus() { SetStatusDisplay(this); }
  ~TKillingStatus() override { SetStatusDisplay(nullptr); }
  void NextStep() override
  {
    if (++Steps == KillAfterStep)
      ::kill(::getpid(), SIGKILL);
  }
  void Progress(int, int) override {}
  int Steps = 0;
  int KillAfterStep = 0;
};

// Compactions that went through a backup, as the log tells them.
int BackupCompactions()
{
  return static_cast<int>(GetLogStack().count("compacted through a backup"));
}

class TemplateCompactionTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::Security.CompatibleVaults = true;
    MakeVault(0);
  }

  // A vault made from the template, every table filled, one password entry whose subject is
  // Marker, all written plain; closed. Index tells the files of the cases of a test apart.
  void MakeVault(int Index)
  {
    FVault = CopyOfNewVault(FDir.File(QString("vault%1.zelk").arg(Index)));
    FTarget = FDir.File(QString("vault%1_restored.zelk").arg(Index));
    TDB DB;
    OpenVault(DB, FVault);
    FillEveryTable(DB);
    DB.StartTransaction(1);
    TSQL& Insert = DB.PrepareWriteSQL(1, "insert into PassEntries (idPassEntry,ReadAccess,WriteAccess,Subject) "
                                         "values(:P0,-1,-1,:P1)");
    Insert.Params(0).SetAsInt64(CreateID(itPassEntry));
    Insert.Params(1).SetAsBytes(Marker);
    Insert.ExecQuery();
    DB.CommitTransaction(1);
    DB.Close();
    ASSERT_TRUE(ReadFile(FVault).contains(Marker));
  }

  static QByteArray ReadFile(const QString& Name)
  {
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }

  void SetPassword(bool Compacted)
  {
    TDatabase Database;
    QString Name = FVault;
    ASSERT_TRUE(Database.Open(Name, QString()));
    Database.FBackupServiceEnabled = Compacted;
    Database.ChangePassword("pw", 0);
  }

  // Rebuild of the closed vault into a file beside it.
  bool Rebuild(QString& Why)
  {
    return TemplateCompaction::Rebuild(FVault, TDatabase::VaultTemplateFile(), FTarget,
                                       {"user_name=SYSDBA", "password=m"}, Why);
  }

  SettingsSandbox FSettings;
  TTestLanguage FLanguage{98, 99, 2617, 3340, 3341, 3342, 3382};
  TTestPrompt FPrompt;
  TempDir FDir;
  QString FVault;
  QString FTarget;
  TDump FPlain;
};
}

TEST_F(TemplateCompactionTest, ANewPasswordNeverLeavesTheOldPlainValuesInTheFile)
{
  // The rows go recoded into the template's copy, which replaces the vault: no old version of
  // a value comes along, whether or not a compaction through a backup could run.
  const struct
  {
    const char* Name;
    bool BackupService;
  } Cases[] = {{"without the backup service", false}, {"with it", true}};
  int Index = 0;
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    MakeVault(++Index);
    const int Before = BackupCompactions();
    SetPassword(Case.BackupService);
    EXPECT_FALSE(ReadFile(FVault).contains(Marker));
    EXPECT_EQ(BackupCompactions(), Before) << "the template's copy took the rows";
    EXPECT_FALSE(GetLogStack().contains("rewritten in place")) << GetLogStack().toStdString();
    EXPECT_EQ(IsqlValue(FVault, "select PasswordHash from DBParams;"), QString::number(Data::GetPasswordHash("pw")));
    EXPECT_FALSE(QFileInfo::exists(FTarget));
  }
}

TEST_F(TemplateCompactionTest, TheCompactedVaultHasTheSchemaRowsSequencesAndSettingsOfTheOld)
{
  ASSERT_EQ(Isql(FVault, "set generator GEN_HISTORY_ID to 4711;").ExitCode, 0);
  const auto Extract = [this] { return RunFirebirdTool("isql-fb", {"-x", "-user", "SYSDBA", FVault}).Output; };
  const QString Schema = Extract();
  ASSERT_TRUE(Schema.contains("CREATE TRIGGER")) << Schema.toStdString();
  {
    TDB DB;
    OpenVault(DB, FVault);
    FPlain = Dump(DB);
  }

  QString Why;
  ASSERT_TRUE(Rebuild(Why)) << Why.toStdString();
  ASSERT_TRUE(QFile::remove(FVault));
  ASSERT_TRUE(QFile::rename(FTarget, FVault));

  EXPECT_EQ(Extract(), Schema) << "tables, indexes, triggers (all on) and views as they were";
  EXPECT_EQ(Differing(DumpOf(FVault), FPlain), QStringList());
  EXPECT_EQ(IsqlValue(FVault, "select gen_id(GEN_HISTORY_ID,0) from rdb$database;"), "4711");
  EXPECT_EQ(IsqlValue(FVault, "select count(*) from PassEntries where Subject='PLAIN-SUBJECT-Q7X2';"), "1");
  EXPECT_EQ(IsqlValue(FVault, "select mon$forced_writes from mon$database;"), "1");
  EXPECT_EQ(QFileInfo(FVault).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
  EXPECT_EQ(ValidateWithGfix(FVault).Output, QString());
}

TEST_F(TemplateCompactionTest, AVaultTheTemplateCannotHoldIsLeftToTheBackup)
{
  const struct
  {
    const char* Name;
    const char* Statements;
    const char* Why;
  } Cases[] = {
    {"a table of its own", "create table Extra (Id integer not null primary key);", "schema"},
    {"a column of its own", "alter table TagColors add Extra integer;", "schema"},
    {"a trigger left off", "alter trigger TAGCOLORS_AI0 inactive;", "schema"},
    {"an empty blob, which the copy would make NULL", "update Contacts set Picture='';", "empty value"},
  };
  int Index = 0;
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    MakeVault(++Index);
    ASSERT_EQ(Isql(FVault, Case.Statements).ExitCode, 0);
    QString Why;
    EXPECT_FALSE(Rebuild(Why));
    EXPECT_TRUE(Why.contains(Case.Why)) << Why.toStdString();
    EXPECT_FALSE(QFileInfo::exists(FTarget));
  }
}

TEST_F(TemplateCompactionTest, APasswordSetOnAVaultWithATableOfItsOwnKeepsItThroughTheBackup)
{
  ASSERT_EQ(Isql(FVault, "create table Extra (Id integer not null primary key, Amount integer);"
                         "commit; insert into Extra values(1, 42);")
              .ExitCode,
            0);
  const int Before = BackupCompactions();
  SetPassword(true);
  EXPECT_EQ(BackupCompactions(), Before + 1) << GetLogStack().toStdString();
  EXPECT_EQ(IsqlValue(FVault, "select Amount from Extra where Id=1;"), "42");
  EXPECT_FALSE(ReadFile(FVault).contains(Marker));
}

TEST_F(TemplateCompactionTest, APasswordSetWhereNoCompactionRunsSaysTheOldValuesAreStillReadable)
{
  // A schema of its own sends the rewrite in place; without the backup service nothing compacts.
  ASSERT_EQ(Isql(FVault, "create table Extra (Id integer not null primary key);").ExitCode, 0);
  SetPassword(false);
  EXPECT_TRUE(ReadFile(FVault).contains(Marker));
  ASSERT_EQ(FPrompt.Messages.size(), 1) << FPrompt.Messages.join(" / ").toStdString();
  EXPECT_TRUE(FPrompt.Messages[0].startsWith("T3382")) << FPrompt.Messages[0].toStdString();
}

// The vault file is only read while the copy with the new password is made: a kill then leaves
// it whole under its name, as it was, without a password, and a partial copy beside it that only
// its owner may read.
using TemplateCompactionDeathTest = TemplateCompactionTest;

TEST_F(TemplateCompactionDeathTest, AKillDuringTheCopyLeavesTheVaultAsItWas)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from its start, in a folder of its own: it takes the
  // parent's vault, named in the environment.
  const char* const SharedName = "ZELK_KILLED_COMPACTION_VAULT";
  const QString Shared = qEnvironmentVariable(SharedName);
  const QString Vault = Shared.isEmpty() ? FVault : Shared;
  int Tables = 0;
  if (Shared.isEmpty())
  {
    {
      // The first open adds the user's own rows: the dump is taken after it.
      TDatabase Database;
      QString Name = Vault;
      ASSERT_TRUE(Database.Open(Name, QString()));
      Tables = static_cast<int>(Database.GetRecodeTables().size());
    }
    FPlain = DumpOf(Vault);
    qputenv(SharedName, Vault.toLocal8Bit());
    qputenv("ZELK_KILLED_COMPACTION_STEPS", QByteArray::number(Tables));
  }
  EXPECT_EXIT(
    {
      QDir(FDir.Path()).removeRecursively();
      TKillingStatus Status;
      // Half-way through the tables.
      Status.KillAfterStep = qEnvironmentVariableIntValue("ZELK_KILLED_COMPACTION_STEPS") / 2;
      TDatabase Database;
      QString Name = Vault;
      if (!Database.Open(Name, QString()))
        std::_Exit(1);
      Database.ChangePassword("pw", 0);
      std::_Exit(2);
    },
    ::testing::KilledBySignal(SIGKILL), "");
  qunsetenv(SharedName);
  qunsetenv("ZELK_KILLED_COMPACTION_STEPS");

  const QString Partial = QFileInfo(Vault).absolutePath() + "/" + QFileInfo(Vault).completeBaseName() +
                          "_restored" + QFileInfo(Vault).suffix().prepend('.');
  ASSERT_TRUE(QFileInfo::exists(Partial)) << "killed before the copy began";
  EXPECT_EQ(QFileInfo(Partial).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
  EXPECT_FALSE(ReadFile(Partial).contains(Marker)) << "the copy holds only recoded values";
  EXPECT_EQ(ValidateWithGfix(Vault).Output, QString());
  EXPECT_EQ(IsqlValue(Vault, "select PasswordHash from DBParams;"), "<null>");
  EXPECT_EQ(Differing(DumpOf(Vault), FPlain), QStringList());
  TDatabase Database;
  QString Name = Vault;
  ASSERT_TRUE(Database.Open(Name, QString()));
  EXPECT_EQ(FPrompt.PasswordPrompts, 0);
}
