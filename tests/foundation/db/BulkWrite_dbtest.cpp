#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <unistd.h>

#include "FirebirdTools.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "foundation/db/BulkWrite.h"
#include "foundation/db/Database.h"

using namespace ZelkTest;

namespace
{
// The engine's own word on the file's forced writes, read by another process.
QString ForcedWrites(const QString& Vault)
{
  return IsqlValue(Vault, "select mon$forced_writes from mon$database;");
}

QStringList Tags(const QString& Vault)
{
  return IsqlRows(Vault, "select Tag from TagColors order by Tag;");
}

class BulkWriteTest : public ::testing::Test
{
protected:
  void SetUp() override { FVault = CopyOfNewVault(FDir.File("vault.zelk")); }

  void Open(TDatabase& Database)
  {
    QString Name = FVault;
    ASSERT_TRUE(Database.Open(Name, QString()));
  }

  static void AddTag(TDB& DB, const QString& Tag)
  {
    DB.ExecWriteSQL(1, "insert into TagColors (Tag,Color) values('" + Tag + "',1)", true);
  }

  SettingsSandbox FSettings;
  TTestLanguage FLanguage{98, 99, 2617, 3340, 3341};
  TTestPrompt FPrompt;
  TempDir FDir;
  QString FVault;
};
}

TEST(CreateDatabaseForcedWritesTest, ANewVaultIsWrittenWithForcedWritesOn)
{
  SettingsSandbox Sandbox;
  TempDir Dir;
  const QString Target = Dir.File("new.zelk");
  {
    TDatabase Database;
    Database.CreateDatabase(Target);
  }
  EXPECT_EQ(ForcedWrites(Target).toStdString(), "1");
  EXPECT_EQ(IsqlValue(Target, "select count(*) from PassEntryFields;").toStdString(), "4");
  EXPECT_EQ(ValidateWithGfix(Target).Output.trimmed().toStdString(), "");
}

TEST_F(BulkWriteTest, OffInsideTheScopeOnAfterItAndWhatWasCommittedInsideIsKept)
{
  TDatabase Database;
  Open(Database);
  ASSERT_TRUE(Database.DB().ForcedWrites());
  {
    TBulkWrite Bulk(Database);
    EXPECT_FALSE(Database.DB().ForcedWrites());
    {
      // A scope inside the first one leaves the switching to the outer one.
      TBulkWrite Inner(Database);
      Inner.Finish();
      EXPECT_FALSE(Database.DB().ForcedWrites());
    }
    Database.StartTransaction(1);
    AddTag(Database, "inside");
    Database.CommitTransaction(1);
    Bulk.Finish();
    EXPECT_TRUE(Database.DB().ForcedWrites());
  }
  EXPECT_TRUE(Database.DB().ForcedWrites());
  Database.Close();
  EXPECT_EQ(ForcedWrites(FVault).toStdString(), "1");
  EXPECT_EQ(Tags(FVault), QStringList{"inside"});
}

// A large write keeps its pages in a cache of its own size until it ends; the connection
// afterwards has the engine's default cache again.
TEST_F(BulkWriteTest, TheScopeHasALargerPageCacheThatEndsWithIt)
{
  TDatabase Database;
  Open(Database);
  const auto Buffers = [&Database] { return Database.ReadFieldAsInteger("select mon$page_buffers from mon$database"); };
  const int Default = Buffers();
  ASSERT_LT(Default, BulkCachePages);
  {
    TBulkWrite Bulk(Database);
    EXPECT_EQ(Buffers(), BulkCachePages);
    Bulk.Finish();
    EXPECT_EQ(Buffers(), Default);
  }
  {
    TBulkWrite Bulk(Database);
    EXPECT_EQ(Buffers(), BulkCachePages);
  }
  EXPECT_EQ(Buffers(), Default);
  EXPECT_TRUE(Database.DB().ForcedWrites());
}

TEST_F(BulkWriteTest, LeavingTheScopeByAnErrorSwitchesThemOnAgain)
{
  TDatabase Database;
  Open(Database);
  try
  {
    TBulkWrite Bulk(Database);
    Database.StartTransaction(1);
    AddTag(Database, "lost");
    throw std::runtime_error("the operation failed");
  }
  catch (const std::runtime_error&)
  {
  }
  EXPECT_TRUE(Database.DB().ForcedWrites());
  Database.Close();
  EXPECT_EQ(ForcedWrites(FVault).toStdString(), "1");
  EXPECT_EQ(Tags(FVault), QStringList());
}

TEST_F(BulkWriteTest, AnotherConnectionKeepsThemOn)
{
  TDatabase Database;
  Open(Database);
  TDB Other;
  OpenVault(Other, FVault);
  {
    TBulkWrite Bulk(Database);
    EXPECT_TRUE(Database.DB().ForcedWrites());
  }
  Other.Close();
  EXPECT_TRUE(Database.DB().ForcedWrites());
}

// The scope would reopen the connection: whatever the connection is in the middle of keeps it
// from switching, and stays as it was.
TEST_F(BulkWriteTest, AConnectionInTheMiddleOfSomethingIsLeftAlone)
{
  struct TCase
  {
    const char* Name;
    std::function<void(TDatabase&)> Begin;
    std::function<bool(TDatabase&)> StillThere;
  };
  const TCase Cases[] = {
    {"write transaction 1", [](TDatabase& DB) { DB.StartTransaction(1); },
     [](TDatabase& DB) { return DB.InTransaction(1); }},
    {"write transaction 2", [](TDatabase& DB) { DB.StartTransaction(2); },
     [](TDatabase& DB) { return DB.InTransaction(2); }},
    {"a reading", [](TDatabase& DB) { DB.ExecReadSQL("select idField from PassEntryFields"); },
     [](TDatabase& DB) { return DB.GetReadSQLs().front()->Open(); }},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TDatabase Database;
    Open(Database);
    Case.Begin(Database);
    {
      TBulkWrite Bulk(Database);
      EXPECT_TRUE(Database.DB().ForcedWrites());
      EXPECT_TRUE(Case.StillThere(Database));
    }
    EXPECT_TRUE(Case.StillThere(Database));
    Database.Close();
  }
}

TEST_F(BulkWriteTest, AWorkersConnectionIsLeftAlone)
{
  {
    // The test vaults have them off; the program's open switches them on.
    TDatabase Database;
    Open(Database);
  }
  TDB Worker;
  OpenVault(Worker, FVault);
  {
    TBulkWrite Bulk(Worker);
    EXPECT_TRUE(Worker.DB().ForcedWrites());
  }
  Worker.Close();
}

TEST_F(BulkWriteTest, APasswordChangeLeavesThemOn)
{
  TDatabase Database;
  Open(Database);
  Database.ChangePassword("secret", 0);
  EXPECT_TRUE(Database.DB().ForcedWrites());
  Database.Close();
  EXPECT_EQ(ForcedWrites(FVault).toStdString(), "1");
}

// A process killed inside a large write: what it had committed before and inside is there,
// what it had not committed is gone, the file is whole, and the next open switches the forced
// writes on again.
TEST_F(BulkWriteTest, AProcessKilledInsideTheScopeLeavesTheVaultWholeAndTheNextOpenRepairsIt)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from its start, in a folder of its own: it is told where
  // the parent's vault is (the child keeps what it inherits).
  setenv("ZELK_BULK_KILL_VAULT", FVault.toUtf8().constData(), 0);
  const auto WriteAndDie = [] {
    SettingsSandbox Settings;
    TTestPrompt Prompt;
    TDatabase Database;
    QString Name = QString::fromUtf8(qgetenv("ZELK_BULK_KILL_VAULT"));
    if (!Database.Open(Name, QString()))
      _exit(2);
    Database.StartTransaction(1);
    AddTag(Database, "before");
    Database.CommitTransaction(1);
    TBulkWrite Bulk(Database);
    if (Database.DB().ForcedWrites())
      _exit(3);
    Database.StartTransaction(1);
    for (int I = 0; I < 500; ++I)
      AddTag(Database, QString("inside %1").arg(I, 3, 10, QChar('0')));
    Database.CommitTransaction(1);
    Database.StartTransaction(1);
    for (int I = 0; I < 500; ++I)
      AddTag(Database, QString("uncommitted %1").arg(I));
    ::kill(::getpid(), SIGKILL);
  };
  EXPECT_EXIT(WriteAndDie(), ::testing::KilledBySignal(SIGKILL), "");
  unsetenv("ZELK_BULK_KILL_VAULT");

  EXPECT_EQ(ForcedWrites(FVault).toStdString(), "0");
  // Pages the killed transaction had taken belong to nothing now: warnings, as after any
  // crash; an error would be a broken file.
  const QString Validation = ValidateWithGfix(FVault).Output;
  EXPECT_FALSE(Validation.contains("errors\t:")) << Validation.toStdString();
  const QStringList Kept = Tags(FVault);
  ASSERT_EQ(Kept.size(), 501);
  EXPECT_EQ(Kept.first(), "before");
  EXPECT_EQ(Kept.last(), "inside 499");

  TDatabase Database;
  Open(Database);
  EXPECT_TRUE(Database.DB().ForcedWrites());
  Database.Close();
  EXPECT_EQ(ForcedWrites(FVault).toStdString(), "1");
}
