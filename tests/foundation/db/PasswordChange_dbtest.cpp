#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <unistd.h>
#include <map>

#include "FirebirdTools.h"
#include "ScopedCodePage.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultDump.h"
#include "VaultTestSupport.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "platform/firebird/FbClient.h"

using namespace ZelkTest;

namespace
{
// Cancels the operation once it has advanced CancelAtStep steps (0: never). Notes the pulses
// that keep the window served, and any report that comes from another thread than the test's.
struct TCancellingStatus : IStatusDisplay
{
  TCancellingStatus() { SetStatusDisplay(this); }
  ~TCancellingStatus() override { SetStatusDisplay(nullptr); }
  void ShowText(const QString&, const QString& Text, bool) override { Shown << Text; }
  void Pulse() override
  {
    Note();
    ++(Steps == 0 ? PulsesBeforeFirstStep : PulsesAfterFirstStep);
  }
  void NextStep() override
  {
    Note();
    ++Steps;
    if (KillAtStep > 0 && Steps >= KillAtStep)
      ::kill(::getpid(), SIGKILL);
  }
  void Progress(int, int) override {}
  bool Cancelled() override { return CancelAtStep > 0 && Steps >= CancelAtStep; }
  void Note()
  {
    if (QThread::currentThread() != Caller)
      ++ReportsElsewhere;
  }
  QStringList Shown;
  QThread* Caller = QThread::currentThread();
  int ReportsElsewhere = 0;
  int PulsesBeforeFirstStep = 0;
  int PulsesAfterFirstStep = 0;
  int Steps = 0;
  int CancelAtStep = 0;
  int KillAtStep = 0;  // the process dies there, as in a power cut (0: never)
};

class PasswordChangeTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The rewrite itself, in the legacy key form whose check values these tests compute; the
    // hardened form has tests of its own.
    Params::Security.CompatibleVaults = true;
    FVault = CopyOfNewVault(FDir.File("vault.zelk"));
    TDB DB;
    OpenVault(DB, FVault);
    FillEveryTable(DB);
    DB.Close();
    // The first open adds the user's own rows; the dumps compare what follows.
    Open();
    FDatabase.Close();
    FPlain = DumpOf(FVault);
  }

  void Open(const QString& Password = {})
  {
    QString Name = FVault;
    ASSERT_TRUE(FDatabase.Open(Name, Password));
  }

  int64_t StoredHash()
  {
    return FDatabase.ReadFieldAsInt64("select PasswordHash from DBParams");
  }

  int Tables()
  {
    return FDatabase.ReadFieldAsInteger(
      "select count(*) from rdb$relations where coalesce(rdb$system_flag,0)=0 and rdb$view_blr is null");
  }

  QString FirstTag() { return FDatabase.ReadFieldAsString("select first 1 Tag from TagColors order by Color"); }

  void ResetStatus(int CancelAtStep = 0)
  {
    FStatus.Steps = 0;
    FStatus.PulsesBeforeFirstStep = 0;
    FStatus.PulsesAfterFirstStep = 0;
    FStatus.ReportsElsewhere = 0;
    FStatus.CancelAtStep = CancelAtStep;
  }

  SettingsSandbox FSettings;
  TTestLanguage FLanguage{98, 99, 2617, 3340, 3341};
  TTestPrompt FPrompt;
  TCancellingStatus FStatus;
  TempDir FDir;
  QString FVault;
  std::map<QString, QStringList> FPlain;
  TDatabase FDatabase;
};
}

TEST_F(PasswordChangeTest, FixtureFillsTheTablesWhoseColumnsWereOnceLeftPlain)
{
  for (const char* Table : {"PARTICIPANTS", "MAILICONS", "MAILRULEACTIONS", "MESSAGESTRANS", "NOTETABS", "PARAMS2",
                            "MESSAGEEMAILS", "RECEIVEDMESSAGES", "TAGCOLORS", "SYNCINFO", "VIEWPARAMS"})
    EXPECT_GE(FPlain[Table].size(), 2) << Table;
}

TEST_F(PasswordChangeTest, NewPasswordRewritesEveryValueAndReadsBackEqual)
{
  Open();
  FDatabase.ChangePassword("new secret", 0);
  EXPECT_EQ(FStatus.Shown.value(0), "T98");
  EXPECT_EQ(StoredHash(), Data::GetPasswordHash("new secret"));
  EXPECT_TRUE(FDatabase.Connected());
  FDatabase.Close();

  const auto Raw = DumpOf(FVault);
  for (const auto& [Table, Rows] : FPlain)
  {
    SCOPED_TRACE(Table.toStdString());
    ASSERT_EQ(Raw.at(Table).size(), Rows.size());
    for (const QString& Row : Raw.at(Table))
      if (!QString(Row).remove("NULL").remove('|').isEmpty())
      {
        EXPECT_FALSE(Rows.contains(Row)) << "a row kept its plain bytes: " << Row.toStdString();
      }
  }
  EXPECT_EQ(Differing(DumpOf(FVault, "new secret", 0), FPlain), QStringList());

  // The vault opens with the new password and asks for nothing else.
  Open("new secret");
  EXPECT_EQ(FPrompt.PasswordPrompts, 0);
}

TEST_F(PasswordChangeTest, CipherAloneChangesAndPasswordRemovalLeavesPlainValues)
{
  Open();
  FDatabase.ChangePassword("pw", 0);
  const auto FirstCipher = DumpOf(FVault, QString(), 0);
  FDatabase.ChangePassword("pw", 3);
  FDatabase.Close();
  const auto SecondCipher = DumpOf(FVault);
  EXPECT_NE(SecondCipher.at("PASSENTRIES"), FirstCipher.at("PASSENTRIES"));
  EXPECT_EQ(Differing(DumpOf(FVault, "pw", 3), FPlain), QStringList());

  Open("pw");
  FDatabase.ChangePassword(QString(), 0);
  EXPECT_EQ(FStatus.Shown.last(), "T99");
  EXPECT_EQ(StoredHash(), 0);
  FDatabase.Close();
  EXPECT_EQ(Differing(DumpOf(FVault), FPlain), QStringList()) << "every value is plain again, byte for byte";
  Open();
  EXPECT_EQ(FPrompt.PasswordPrompts, 0);
}

TEST_F(PasswordChangeTest, CancelAnywhereLeavesTheVaultAsItWas)
{
  Open();
  FDatabase.ChangePassword("old", 0);
  FDatabase.Close();
  const auto Before = DumpOf(FVault);
  for (int Step : {1, 20, 40})
  {
    SCOPED_TRACE(Step);
    Open("old");
    FStatus.Steps = 0;
    FStatus.CancelAtStep = Step;
    FDatabase.ChangePassword("new", 2);
    FStatus.CancelAtStep = 0;
    EXPECT_EQ(StoredHash(), Data::GetPasswordHash("old"));
    // The connection reads and writes with the old key again.
    EXPECT_EQ(FDatabase.ReadFieldAsString("select first 1 Tag from TagColors order by Color"),
              QString::fromUtf8("1TAGCOLORS TAG é"));
    FDatabase.Close();
    EXPECT_EQ(Differing(DumpOf(FVault), Before), QStringList());
  }
}

// A hardened key's derivation and the copy with the new key run off the calling thread, which
// keeps the status window served: pulses come while the key is derived (before the first table
// is done) and every table is a step, all reported on the calling thread.
TEST_F(PasswordChangeTest, HardenedChangeKeepsTheCallingThreadServedAndReportsEveryTable)
{
  Open();
  const int TableCount = Tables();
  // A derivation of some length, so that the calling thread is seen waiting for it.
  Params::Security.KeyMemory = 32 * 1024;
  Params::Security.KeyIterations = 3;
  ResetStatus();
  FDatabase.ChangePassword("new secret", 2, kfHardened);
  EXPECT_EQ(FStatus.Shown.value(0), "T98");
  EXPECT_GT(FStatus.PulsesBeforeFirstStep, 0) << "the derivation held the calling thread";
  EXPECT_EQ(FStatus.Steps, TableCount);
  EXPECT_EQ(FStatus.ReportsElsewhere, 0);
  EXPECT_EQ(FDatabase.KeyForm(), kfHardened);
  EXPECT_EQ(FirstTag(), QString::fromUtf8("1TAGCOLORS TAG é"));
  FDatabase.Close();

  Open("new secret");
  EXPECT_EQ(FPrompt.PasswordPrompts, 0);
  EXPECT_EQ(FirstTag(), QString::fromUtf8("1TAGCOLORS TAG é"));
}

// A vault whose schema the template cannot hold is rewritten in place on the calling thread's
// connection: the rows are written with pulses between them, each table is a step.
TEST_F(PasswordChangeTest, ARewriteInPlacePulsesBetweenTheRows)
{
  ASSERT_EQ(Isql(FVault, "create table Extra (Id integer not null primary key);").ExitCode, 0);
  Open();
  const auto Recoded = static_cast<int>(FDatabase.GetRecodeTables().size());
  ResetStatus();
  FDatabase.ChangePassword("pw", 0);
  EXPECT_EQ(StoredHash(), Data::GetPasswordHash("pw"));
  EXPECT_EQ(FStatus.Steps, Recoded);
  EXPECT_GT(FStatus.PulsesAfterFirstStep, Recoded) << "no pulses between the rows";
  EXPECT_EQ(FStatus.ReportsElsewhere, 0);
  EXPECT_EQ(FirstTag(), QString::fromUtf8("1TAGCOLORS TAG é"));
}

// A Cancel while the copy runs, up to its last table, leaves the file as it was: the vault
// opens with the old hardened password and reads every value.
TEST_F(PasswordChangeTest, HardenedChangeCancelledDuringTheCopyLeavesTheVaultAsItWas)
{
  Open();
  const int TableCount = Tables();
  FDatabase.ChangePassword("old", 2, kfHardened);
  FDatabase.Close();
  const auto Before = DumpOf(FVault);
  for (const int Step : {1, TableCount / 2, TableCount})
  {
    SCOPED_TRACE(Step);
    Open("old");
    ResetStatus(Step);
    FDatabase.ChangePassword("new", 3, kfHardened);
    ResetStatus();
    EXPECT_EQ(FDatabase.KeyForm(), kfHardened);
    EXPECT_EQ(FirstTag(), QString::fromUtf8("1TAGCOLORS TAG é")) << "the connection reads with the old key";
    FDatabase.Close();
    EXPECT_EQ(Differing(DumpOf(FVault), Before), QStringList());
  }
  Open("old");
  EXPECT_EQ(FPrompt.PasswordPrompts, 0);
  FDatabase.Close();
  QString Name = FVault;
  EXPECT_FALSE(FDatabase.Open(Name, "new")) << "the cancelled password opens the vault";
}

TEST_F(PasswordChangeTest, TriggersAreBackAfterwards)
{
  const auto ActiveUpdateTriggers = [this] {
    return FDatabase.ReadFieldAsInteger("select count(*) from rdb$triggers where rdb$trigger_type in (3,4) and "
                                        "coalesce(rdb$trigger_inactive,0)=0 and coalesce(rdb$system_flag,0)=0");
  };
  Open();
  const int Before = ActiveUpdateTriggers();
  ASSERT_GT(Before, 12);
  FDatabase.ChangePassword("pw", 0);
  EXPECT_EQ(ActiveUpdateTriggers(), Before);
  FStatus.CancelAtStep = 3;
  FDatabase.ChangePassword("other", 0);
  EXPECT_EQ(ActiveUpdateTriggers(), Before);
}

// A change killed half-way leaves the vault as it was: the new values were going into a copy
// that had not yet taken the vault's name.
using PasswordChangeDeathTest = PasswordChangeTest;

TEST_F(PasswordChangeDeathTest, AChangeKilledHalfWayLeavesTheVaultWithItsOldPassword)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process runs this test again from its start, in a folder of its own: it takes
  // the parent's vault, named in the environment.
  const char* const SharedName = "ZELK_KILLED_CHANGE_VAULT";
  const QString Shared = qEnvironmentVariable(SharedName);
  const QString Vault = Shared.isEmpty() ? FVault : Shared;
  std::map<QString, QStringList> Before;
  if (Shared.isEmpty())
  {
    Open();
    FDatabase.ChangePassword("old", 0);
    FDatabase.Close();
    Before = DumpOf(Vault);
    qputenv(SharedName, Vault.toLocal8Bit());
  }
  EXPECT_EXIT(
    {
      // The child's own folder would outlive its killing.
      QDir(FDir.Path()).removeRecursively();
      QString Name = Vault;
      if (!FDatabase.Open(Name, "old"))
        std::_Exit(1);
      FStatus.KillAtStep = 5;
      FDatabase.ChangePassword("new", 2);
      std::_Exit(2);
    },
    ::testing::KilledBySignal(SIGKILL), "");
  qunsetenv(SharedName);
  EXPECT_EQ(Differing(DumpOf(Vault), Before), QStringList());
  Open("old");
  EXPECT_EQ(StoredHash(), Data::GetPasswordHash("old"));
  EXPECT_EQ(FDatabase.ReadFieldAsString("select first 1 Tag from TagColors order by Color"),
            QString::fromUtf8("1TAGCOLORS TAG é"));
}

// Earlier versions rewrote the values in place with the update triggers off; one killed
// half-way left them off, and the next open of the administrator switches them on and logs it.
TEST_F(PasswordChangeTest, TriggersAKilledRewriteLeftOffAreOnAgainAtTheNextOpen)
{
  ASSERT_EQ(Isql(FVault, "alter trigger PASSENTRIES_BU0 inactive;").ExitCode, 0);
  Open();
  EXPECT_EQ(FDatabase.ReadFieldAsInteger("select count(*) from rdb$triggers where rdb$trigger_inactive=1"), 0);
  EXPECT_TRUE(GetLogStack().contains("PASSENTRIES_BU0")) << GetLogStack().toStdString();
}

TEST_F(PasswordChangeTest, RefusedWhileAnotherConnectionIsOpen)
{
  Open();
  TDB Other;
  OpenVault(Other, FVault);
  try
  {
    FDatabase.ChangePassword("pw", 0);
    FAIL() << "another connection would keep the old key";
  }
  catch (const Exception& E)
  {
    EXPECT_TRUE(E.Message().startsWith("T3341")) << E.Message().toStdString();
  }
  Other.Close();
  EXPECT_EQ(StoredHash(), 0);
  EXPECT_EQ(Differing(DumpOf(FVault), FPlain), QStringList());
  // Once the others are gone the change goes through: they are counted anew each time.
  FDatabase.ChangePassword("pw", 0);
  EXPECT_EQ(StoredHash(), Data::GetPasswordHash("pw"));
}

TEST_F(PasswordChangeTest, ProgramThreadsStopAroundTheChange)
{
  static QStringList Events;
  Events.clear();
  TDBEvents::RegisterEvent(dbeStopThreads, [] { Events << "stop"; });
  TDBEvents::RegisterEvent(dbeStartThreads, [] { Events << "start"; });
  Open();
  FDatabase.ChangePassword("pw", 0);
  EXPECT_EQ(Events, (QStringList{"stop", "start"}));
}

TEST_F(PasswordChangeTest, PasswordTheCodePageCannotHoldIsRefused)
{
  const TScopedCodePage Page("windows-1252");
  Open();
  try
  {
    FDatabase.ChangePassword(QString::fromUtf8("пароль"), 0);
    FAIL() << "the key would stand for another password";
  }
  catch (const Exception& E)
  {
    EXPECT_TRUE(E.Message().startsWith("T3340")) << E.Message().toStdString();
  }
  EXPECT_EQ(StoredHash(), 0);
  FDatabase.ChangePassword(QString::fromUtf8("Grüße"), 0);
  EXPECT_EQ(StoredHash(), Data::GetPasswordHash(QString::fromUtf8("Grüße")));
}
