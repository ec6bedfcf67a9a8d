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

// The indexes the engine keeps inactive, by name, as another process reads them.
QStringList InactiveIndexes(const QString& Vault)
{
  return IsqlRows(Vault, "select trim(rdb$index_name) from rdb$indices where rdb$index_inactive=1 order by 1;");
}

// The same through the scope's own connection.
QStringList InactiveIndexes(TDB& DB)
{
  QStringList Names;
  TSQL& SQL = DB.ExecReadSQL("select trim(rdb$index_name) from rdb$indices where rdb$index_inactive=1 order by 1");
  for (; !SQL.Eof(); SQL.Next())
    Names << SQL.Fields(0).AsString();
  SQL.Close();
  return Names;
}

// The triggers the engine keeps inactive, as another process reads them.
QStringList InactiveTriggers(const QString& Vault)
{
  return IsqlRows(Vault, "select trim(rdb$trigger_name) from rdb$triggers where rdb$trigger_inactive=1 order by 1;");
}

const QStringList AllAside{"LINKS_IDX3", "TASKS_IDX1", "TASKS_IDX2", "TASKS_IDX3", "TASKS_IDX4", "TASKS_IDX6"};
// The same with the links' indexes of look-ups, for a store that looks nothing up.
const QStringList AllAsideLinksUnread{"LINKS_IDX1", "LINKS_IDX2", "LINKS_IDX3", "TASKS_IDX1",
                                      "TASKS_IDX2", "TASKS_IDX3", "TASKS_IDX4", "TASKS_IDX6"};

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

  // Links From..To, the odd ones not in a text (NonText 1); each in a transaction of its own
  // outside one.
  static void AddLinks(TDB& DB, int From, int To)
  {
    for (int I = From; I <= To; ++I)
      DB.ExecWriteSQL(
        1, QString("insert into Links (idLink,idItem,NonText,Link) values(%1,%1,%2,'/notes/%1')").arg(I).arg(I % 2),
        DB.InTransaction(1));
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
  // A scope that asks for a cache of its own size gets just that.
  {
    TBulkWrite Bulk(Database, 3000);
    EXPECT_EQ(Buffers(), 3000);
  }
  EXPECT_EQ(Buffers(), Default);
  EXPECT_TRUE(Database.DB().ForcedWrites());
}

TEST_F(BulkWriteTest, LeavingTheScopeByAnErrorSwitchesThemOnAgainAndBuildsTheIndexesSetAside)
{
  TDatabase Database;
  Open(Database);
  try
  {
    TBulkWrite Bulk(Database);
    Bulk.SetIndexesAside("LINKS", 1);
    ASSERT_EQ(InactiveIndexes(Database), QStringList{"LINKS_IDX3"});
    Bulk.SetInsertTriggerAside("TASKS", 100000);
    ASSERT_NE(Bulk.InsertCreator("TASKS"), 0);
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
  EXPECT_EQ(InactiveIndexes(FVault), QStringList());
  EXPECT_EQ(InactiveTriggers(FVault), QStringList());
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

// The window's listeners are on the program's connection, which its scope reopens at its end,
// after the workers admitted into it have ended; the reopen cancels them, so an event posted
// before it may never reach them. A worker's scope leaves the event of the trigger it set aside
// to the program's scope, as the worker leaves the events of its own commits it names; both are
// posted once the connection is reopened. The listener here starts between the worker's end and
// the program's, so that anything posted before is never heard.
TEST_F(BulkWriteTest, AWorkersEventsArePostedOnceTheProgramsConnectionIsReopened)
{
  TDatabase Database;
  Open(Database);
  static QStringList Heard;
  Heard.clear();
  {
    TBulkWrite Program(Database);
    ASSERT_TRUE(Program.Effective());
    {
      const std::unique_ptr<TDB> Worker = CreateDB(Database);
      const TBulkWrite::TAdmission Admission(Program, *Worker);
      TBulkWrite Bulk(*Worker);
      ASSERT_TRUE(Bulk.Effective());
      Bulk.SetInsertTriggerAside("TASKS", 2000);
      ASSERT_NE(Bulk.InsertCreator("TASKS"), 0);
      // Its commit posts the tags' event.
      Worker->ExecWriteSQL(1, "insert into TagColors (Tag,Color) values('by the worker',1)", false);
      Program.PostAtFinish("TAGCOLORS");
      Bulk.Finish();
    }
    Database.AddEventAlert("TASK,TAGCOLORS", &Heard, [](const QString& Name) { Heard << Name; });
    Program.Finish();
  }
  EXPECT_TRUE(WaitUntil([] { return Heard.contains("TASK") && Heard.contains("TAGCOLORS"); }))
    << Heard.join(u',').toStdString();
  EXPECT_TRUE(Database.DB().ForcedWrites());
  EXPECT_EQ(Database.ReadFieldAsInteger("select count(*) from rdb$triggers where rdb$trigger_inactive=1"), 0);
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

// A large store writes no entry of an index set aside per row: the engine builds each at the
// end from every row, the ones added inside included, one at a time with the caller let in
// between, and the schema is as before.
TEST_F(BulkWriteTest, IndexesSetAsideAreInactiveOnlyInsideTheScopeAndBuiltAgainFromEveryRow)
{
  const QString Before = IsqlMetadata(FVault);
  ASSERT_EQ(InactiveIndexes(FVault), QStringList());
  TDatabase Database;
  Open(Database);
  AddLinks(Database, 1, 1);
  {
    TBulkWrite Bulk(Database);
    // An empty table and one whose row count the rows to add reach.
    Bulk.SetIndexesAside("TASKS", 0);
    Bulk.SetIndexesAside("LINKS", 1);
    EXPECT_EQ(InactiveIndexes(Database), AllAside);
    Database.StartTransaction(1);
    AddLinks(Database, 2, 41);
    Database.CommitTransaction(1);
    // The caller is let in before each index is built and before the file is made durable.
    QList<qsizetype> Left;
    Bulk.Finish([&] { Left << InactiveIndexes(Database).size(); });
    EXPECT_EQ(Left, (QList<qsizetype>{6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(InactiveIndexes(Database), QStringList());
    EXPECT_TRUE(Database.DB().ForcedWrites());
  }
  Database.Close();
  EXPECT_EQ(IsqlMetadata(FVault), Before);
  // Read through the rebuilt index: a row it missed would not be counted.
  EXPECT_EQ(IsqlValue(FVault, "select count(*) from Links where NonText=1 plan (Links index (LINKS_IDX3));"), "21");
  EXPECT_EQ(IsqlValue(FVault, "select count(*) from Links where NonText=0 plan (Links index (LINKS_IDX3));"), "20");
  EXPECT_EQ(ValidateWithGfix(FVault).Output.trimmed().toStdString(), "");
}

// Setting indexes aside pays only when the rebuild reads few rows besides those the scope adds,
// a trigger only for enough rows, and only the scope's sole connection may see them inactive.
TEST_F(BulkWriteTest, IndexesStayActiveWhenSettingThemAsideCostsMoreOrOthersWouldSeeIt)
{
  struct TCase
  {
    const char* Name;
    const char* Table;
    int64_t RowsToAdd;
    // The insert trigger's table and rows: too few rows to pay for it, a table without one.
    const char* TriggerTable;
    int64_t TriggerRows;
    bool OtherConnection;
  };
  const TCase Cases[] = {
    {"fewer rows to add than the table holds", "LINKS", 2, "TASKS", 1999, false},
    {"a table without indexes to set aside", "NOTES", 1000, "NOTES", 100000, false},
    {"another connection", "LINKS", 1000, "TASKS", 100000, true},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TDatabase Database;
    Open(Database);
    Database.ExecWriteSQL(1, "delete from Links", false);
    AddLinks(Database, 1, 3);
    TDB Other;
    if (Case.OtherConnection)
      OpenVault(Other, FVault);
    {
      TBulkWrite Bulk(Database);
      Bulk.SetIndexesAside(Case.Table, Case.RowsToAdd);
      EXPECT_EQ(InactiveIndexes(Database), QStringList());
      Bulk.SetInsertTriggerAside(Case.TriggerTable, Case.TriggerRows);
      EXPECT_EQ(Bulk.InsertCreator(Case.TriggerTable), 0);
    }
    Other.Close();
    Database.Close();
    EXPECT_EQ(InactiveIndexes(FVault), QStringList());
    EXPECT_EQ(InactiveTriggers(FVault), QStringList());
  }
}

// A process killed inside a large write: what it had committed before and inside is there,
// what it had not committed is gone, the file is whole, and the next open switches the forced
// writes on again, builds the indexes and switches on the trigger the write had set aside,
// leaving the schema as before.
TEST_F(BulkWriteTest, AProcessKilledInsideTheScopeLeavesTheVaultWholeAndTheNextOpenRepairsIt)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString Schema = IsqlMetadata(FVault);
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
    Bulk.SetIndexesAside("TASKS", 1000);
    Bulk.SetIndexesAside("LINKS", 1000, TBulkWrite::NoLookUps);
    Bulk.SetInsertTriggerAside("TASKS", 100000);
    if (Bulk.InsertCreator("TASKS") == 0)
      _exit(4);
    Database.StartTransaction(1);
    AddLinks(Database, 1, 40);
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
  EXPECT_EQ(InactiveIndexes(FVault), AllAsideLinksUnread);
  EXPECT_EQ(InactiveTriggers(FVault), QStringList{"TASKS_BI0"});

  TDatabase Database;
  Open(Database);
  EXPECT_TRUE(Database.DB().ForcedWrites());
  Database.Close();
  EXPECT_EQ(ForcedWrites(FVault).toStdString(), "1");
  EXPECT_EQ(InactiveIndexes(FVault), QStringList());
  EXPECT_EQ(InactiveTriggers(FVault), QStringList());
  EXPECT_EQ(IsqlMetadata(FVault), Schema);
  EXPECT_EQ(IsqlValue(FVault, "select count(*) from Links where NonText=1 plan (Links index (LINKS_IDX3));"), "20");
  EXPECT_EQ(IsqlValue(FVault, "select count(*) from Links where idItem>0 plan (Links index (LINKS_IDX1));"),
            IsqlValue(FVault, "select count(*) from Links;"));
  const QString Rebuilt = ValidateWithGfix(FVault).Output;
  EXPECT_FALSE(Rebuilt.contains("errors\t:")) << Rebuilt.toStdString();
}
