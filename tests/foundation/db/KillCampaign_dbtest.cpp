#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include "FirebirdTools.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"

using namespace ZelkTest;

// The kill campaign: each large write of the vault file (its first master password, a scheduled
// backup, a compaction, a large import) runs in a process of its own that is killed at a random moment, again
// and again. After every kill the vault opens after its unclean close without a question and
// with every row, no file beside it holds a plain value once the password is set, and no file
// under a backup's name is less than a backup. CI runs a few dozen kills of each write;
// scripts/kill-campaign runs as many as asked, on a vault as large as asked:
//   ZELK_KILL_TRIALS   kills per write (16)
//   ZELK_KILL_ENTRIES  password entries of the vault (1000)
//   ZELK_KILL_SEED     the seed of the kill moments (a fixed one)
namespace
{
const QByteArray Canary = "CANARY-KILL-5V8";

int Setting(const char* Name, int Default)
{
  bool Ok = false;
  const int Value = qEnvironmentVariableIntValue(Name, &Ok);
  return Ok && Value > 0 ? Value : Default;
}

QByteArray FileBytes(const QString& Name)
{
  QFile File(Name);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

struct TTrial
{
  bool Finished = false;  // the write ended before the kill
  QString Output;
};

class KillCampaignTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FVault = CopyOfNewVault(FDir.File("vault.zelk"));
    TDB DB;
    OpenVault(DB, FVault);
    DB.StartTransaction(1);
    TSQL& Insert = DB.PrepareWriteSQL(1, "insert into PassEntries (idPassEntry,ReadAccess,WriteAccess,Subject) "
                                         "values(:P0,-1,-1,:P1)");
    for (int I = 0; I < FEntries; ++I)
    {
      Insert.Params(0).SetAsInt64(CreateID(itPassEntry));
      Insert.Params(1).SetAsBytes(Canary + ' ' + QByteArray::number(I));
      Insert.ExecQuery();
    }
    DB.CommitTransaction(1);
    DB.Close();
    FPristine = FileBytes(FVault);
    FBackups = FDir.File("backups") + "/";
    QDir().mkpath(FBackups);
    std::printf("kill campaign: %d kills per write, %d entries, seed %u\n", FTrials, FEntries, FSeed);
  }

  // The vault as it was before the write, whatever the last trial left.
  void Reset()
  {
    for (const QString& Name : QDir(FDir.Path()).entryList(QDir::Files))
      QFile::remove(FDir.File(Name));
    QFile Vault(FVault);
    ASSERT_TRUE(Vault.open(QIODevice::WriteOnly));
    Vault.write(FPristine);
    Vault.close();
    Vault.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }

  // Runs the writer; kills it KillAfter ms after it opened the vault (-1: never).
  static TTrial Run(const QStringList& Arguments, int KillAfter)
  {
    QProcess Writer;
    Writer.setProcessChannelMode(QProcess::MergedChannels);
    Writer.start(RuntimePath("zelk_vault_writer"), Arguments);
    TTrial Trial;
    if (!Writer.waitForStarted(10000))
    {
      Trial.Output = "not started";
      return Trial;
    }
    QByteArray Output;
    while (!Output.contains("open\n") && Writer.state() == QProcess::Running)
    {
      Writer.waitForReadyRead(50);
      Output += Writer.readAll();
    }
    if (KillAfter >= 0 && !Writer.waitForFinished(KillAfter))
    {
      Writer.kill();
      Writer.waitForFinished(30000);
    }
    else
      Writer.waitForFinished(600000);
    Output += Writer.readAll();
    Trial.Output = QString::fromUtf8(Output);
    Trial.Finished = Output.contains("done\n");
    return Trial;
  }

  // The campaign of one write: a whole run to time it, then the kills, each checked.
  void Campaign(const QStringList& Arguments, const std::function<void(const TTrial&)>& Check)
  {
    Reset();
    QElapsedTimer Whole;
    Whole.start();
    const TTrial Full = Run(Arguments, -1);
    ASSERT_TRUE(Full.Finished) << Full.Output.toStdString();
    const int Span = static_cast<int>(Whole.elapsed());
    Check(Full);
    QRandomGenerator Moments(FSeed);
    for (int Trial = 0; Trial < FTrials; ++Trial)
    {
      const int KillAfter = Moments.bounded(Span + 1);
      SCOPED_TRACE(QString("kill %1 after %2 of %3 ms").arg(Trial).arg(KillAfter).arg(Span).toStdString());
      Reset();
      Check(Run(Arguments, KillAfter));
      if (HasFatalFailure())
        return;
    }
  }

  // Opens the vault as the program does after an unclean close: checked first, and no question.
  void OpensWithEveryRow(const QString& Password, int Added = 0)
  {
    Params::Files.FileClosed = false;
    FPrompt.Messages.clear();
    TDatabase Database;
    QString Name = FVault;
    ASSERT_TRUE(Database.Open(Name, Password)) << FPrompt.Messages.join(" / ").toStdString();
    const int Rows = Database.ReadFieldAsInteger("select count(*) from PassEntries");
    EXPECT_TRUE(Rows == FEntries || Rows == FEntries + Added) << Rows;
    EXPECT_TRUE(FPrompt.Messages.isEmpty()) << FPrompt.Messages.join(" / ").toStdString() << GetLogStack().toStdString();
    Database.Close();
  }

  SettingsSandbox FSettings;
  TTestLanguage FLanguage{2608, 2617, 3335};
  TTestPrompt FPrompt;
  TempDir FDir;
  const int FTrials = Setting("ZELK_KILL_TRIALS", 16);
  const int FEntries = Setting("ZELK_KILL_ENTRIES", 1000);
  const quint32 FSeed = static_cast<quint32>(Setting("ZELK_KILL_SEED", 150));
  QString FVault;
  QString FBackups;
  QByteArray FPristine;
};
}

TEST_F(KillCampaignTest, TheFirstPasswordIsSetWithNoPlainValueLeftOrNotAtAll)
{
  Campaign({"password", FVault, "campaign secret"}, [this](const TTrial& Trial) {
    const bool Set = IsqlValue(FVault, "select coalesce(PasswordHash,0) from DBParams;") != "0";
    if (Trial.Finished)
    {
      EXPECT_TRUE(Set);
    }
    // The new vault with no plain value, or the old one, plain as it was.
    EXPECT_NE(FileBytes(FVault).contains(Canary), Set);
    // What the killed write left beside the vault holds no plain value either.
    for (const QString& Name : QDir(FDir.Path()).entryList(QDir::Files))
    {
      if (FDir.File(Name) != FVault)
      {
        EXPECT_FALSE(FileBytes(FDir.File(Name)).contains(Canary)) << Name.toStdString();
      }
    }
    OpensWithEveryRow(Set ? "campaign secret" : QString());
  });
}

TEST_F(KillCampaignTest, AKilledBackupLeavesNothingUnderABackupsName)
{
  Campaign({"backup", FVault, FBackups}, [this](const TTrial& Trial) {
    const QStringList Named = QDir(FBackups).entryList({"vault.backup_*.zelk"}, QDir::Files);
    if (Trial.Finished)
    {
      EXPECT_EQ(Named.size(), 1);
    }
    for (const QString& Name : Named)
      EXPECT_TRUE(TDatabase::LooksLikeBackup(FBackups + Name)) << Name.toStdString();
    for (const QString& Name : QDir(FBackups).entryList(QDir::Files))
      QFile::remove(FBackups + Name);
    OpensWithEveryRow(QString());
  });
}

TEST_F(KillCampaignTest, AKilledCompactionLeavesTheVaultUnderItsName)
{
  Campaign({"compact", FVault}, [this](const TTrial&) {
    ASSERT_TRUE(QFile::exists(FVault));
    EXPECT_TRUE(QDir(FDir.Path()).entryList({"*.replaced"}, QDir::Files).isEmpty());
    OpensWithEveryRow(QString());
  });
}

TEST_F(KillCampaignTest, AKilledImportLeavesAVaultThatOpensWithoutAQuestion)
{
  Campaign({"import", FVault, QString::number(FEntries)}, [this](const TTrial&) { OpensWithEveryRow(QString(), FEntries); });
}
