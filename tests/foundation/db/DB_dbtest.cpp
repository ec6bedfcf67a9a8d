#include "DBTestDatabase.h"
#include "FirebirdTools.h"
#include "RowHolder.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbError.h"
#include "foundation/settings/Params.h"

#include <QScopeGuard>
#include <QThread>
#include <cerrno>
#include <functional>
#include <ibase.h>
#include <thread>
#include <gtest/gtest.h>

namespace
{
class DBTest : public ::testing::Test
{
protected:
  void SetUp() override { Vault.Open(DB); }

  int CountItems() { return DB.ReadFieldAsInteger("select count(*) from Items"); }

  TDBTestDatabase Vault;
  TDB DB;
};

TEST_F(DBTest, OpenReadsIdsOnceAndCloseForgetsTheName)
{
  EXPECT_TRUE(DB.Connected());
  EXPECT_EQ(DB.DatabaseName(), Vault.FileName());
  EXPECT_EQ(DB.idDB(), 77);
  EXPECT_EQ(DB.UserID(), 1);
  DB.ExecWriteSQL(1, "update DBParams set ID=78", false);
  EXPECT_EQ(DB.idDB(), 77);  // kept from the first read
  DB.Close();
  EXPECT_FALSE(DB.Connected());
  EXPECT_TRUE(DB.DatabaseName().isEmpty());

  // Pools and transactions survive a close and a later open of the same object.
  Vault.Open(DB);
  EXPECT_EQ(DB.idDB(), 78);
}

TEST_F(DBTest, ReadersReturnTheFirstColumnOrTheirNoRowValue)
{
  DB.ExecWriteSQL(1, "insert into Items (id, Name, Num, Created) values (5, 'five', 55, '2024-02-29 13:45:10.250')", false);
  const QString one = "select %1 from Items where id=5";
  const QString none = "select %1 from Items where id=6";
  const QString oneP = "select %1 from Items where id=:P0";

  EXPECT_EQ(DB.ReadFieldAsInteger(one.arg("Num")), 55);
  EXPECT_EQ(DB.ReadFieldAsInteger(none.arg("Num")), 0);
  EXPECT_EQ(DB.ReadFieldAsInteger(oneP.arg("Num"), 5), 55);
  EXPECT_EQ(DB.ReadFieldAsInteger(oneP.arg("Num"), 6), -1);

  EXPECT_EQ(DB.ReadFieldAsInt64(one.arg("id")), 5);
  EXPECT_EQ(DB.ReadFieldAsInt64(none.arg("id")), 0);
  EXPECT_EQ(DB.ReadFieldAsInt64(oneP.arg("id"), 6), -1);

  EXPECT_EQ(DB.ReadFieldAsString(one.arg("Name")), "five");
  EXPECT_EQ(DB.ReadFieldAsString(none.arg("Name")), "");
  EXPECT_EQ(DB.ReadFieldAsString(oneP.arg("Name"), 6), "");
  EXPECT_EQ(DB.ReadFieldAsUTF8String(oneP.arg("Name"), 5), "five");

  EXPECT_EQ(DB.ReadFieldAsDateTime(one.arg("Created")), EncodeDateTime(2024, 2, 29, 13, 45, 10, 250));
  EXPECT_EQ(DB.ReadFieldAsDateTime(none.arg("Created")), TDateTime());
  EXPECT_EQ(DB.ReadFieldAsDateTime(oneP.arg("Created"), 6), TDateTime());

  // A reader leaves no statement open behind it.
  for (const auto& sql : DB.GetReadSQLs())
    EXPECT_FALSE(sql->Open()) << sql->SQL().toStdString();
}

TEST_F(DBTest, DateTimesAndPlainTextRoundTripThroughParameters)
{
  const TDateTime when = EncodeDateTime(1999, 12, 31, 23, 59, 59, 999);
  TSQL& insert = DB.PrepareWriteSQL(1, "insert into Items (id, Name, Created) values (1, :P0, :P1)");
  DB.StartTransaction(1);
  insert.Params(0).SetAsString(QString::fromUtf8("café"));  // plain text goes out in the default page, UTF-8
  SetAsDateTime(insert.Params(1), when);
  insert.ExecQuery();
  DB.CommitTransaction(1);
  EXPECT_EQ(DB.ReadFieldAsDateTime("select Created from Items"), when);
  EXPECT_EQ(DB.ReadFieldAsString("select Name from Items"), QString::fromUtf8("café"));
  EXPECT_EQ(DB.ReadFieldAsInteger("select octet_length(Name) from Items"), 5);
}

TEST_F(DBTest, AnOpenReadStatementPastThePoolClosesTheLeastRecentlyUsed)
{
  DB.ExecWriteSQL(1, "insert into Items (id) values (1)", false);
  // Room for the statements a window reads in turn (the entry card alone runs a dozen).
  const int pool = static_cast<int>(DB.GetReadSQLs().size());
  EXPECT_EQ(pool, 32);
  std::vector<TSQL*> opened;
  for (int i = 0; i < pool; ++i)
  {
    opened.push_back(&DB.ExecReadSQL(QString("select id + %1 from Items").arg(i)));
    ASSERT_TRUE(opened.back()->Open());
  }
  TSQL& pastPool = DB.ExecReadSQL(QString("select id + %1 from Items").arg(pool));
  EXPECT_EQ(&pastPool, opened.front());  // the least recently used one was taken
  EXPECT_EQ(pastPool.Fields(0).AsInteger(), pool + 1);
  EXPECT_EQ(DB.GetReadSQLs().front().get(), &pastPool);
  for (size_t i = 1; i < opened.size(); ++i)
    EXPECT_TRUE(opened[i]->Open());
  const QStringList trace = Data::GetSQLLogs().split('\n');
  ASSERT_GE(trace.size(), 2);
  EXPECT_TRUE(trace[0].endsWith("  Open select id + 0 from Items")) << trace[0].toStdString();
  EXPECT_TRUE(trace[1].endsWith(QString("  Prep select id + %1 from Items").arg(pool))) << trace[1].toStdString();
}

TEST_F(DBTest, TheSameTextIsPreparedOnceAndMovesToTheFront)
{
  TSQL& first = DB.PrepareReadSQL("select id from Items");
  DB.PrepareReadSQL("select Name from Items");
  const uint64_t prepares = DB.DB().PrepareCount();
  TSQL& again = DB.PrepareReadSQL("select id from Items");
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(DB.GetReadSQLs().front().get(), &first);
  EXPECT_EQ(DB.DB().PrepareCount(), prepares);

  // Write pools work the same way, by text, without regard to open statements.
  TSQL& write = DB.PrepareWriteSQL(1, "update Items set Num=1");
  DB.PrepareWriteSQL(1, "update Items set Num=2");
  const uint64_t writePrepares = DB.DB().PrepareCount();
  EXPECT_EQ(&DB.PrepareWriteSQL(1, "update Items set Num=1"), &write);
  EXPECT_EQ(DB.DB().PrepareCount(), writePrepares);
  // Room for every statement one item's store runs (a contact, its event and occurrences).
  EXPECT_EQ(DB.GetWriteSQLs(1).size(), 32u);
  EXPECT_EQ(DB.GetWriteSQLs(2).size(), 3u);
  EXPECT_THROW(DB.GetWriteTR(3), EFbError);
}

TEST_F(DBTest, AFailedWriteRollsBackTheTransactionItOpened)
{
  DB.StartTransaction(1);
  DB.ExecWriteSQL(1, "insert into Items (id) values (1)", true);
  // Inside the caller's transaction a failure leaves the transaction to the caller.
  EXPECT_THROW(DB.ExecWriteSQL(1, "insert into Items (id) values (1)", true), EFbError);
  EXPECT_TRUE(DB.InTransaction(1));
  DB.CommitTransaction(1);

  EXPECT_THROW(DB.ExecWriteSQL(1, "insert into Items (id) values (1)", false), EFbError);
  EXPECT_FALSE(DB.InTransaction(1));
  EXPECT_THROW(DB.ExecWriteSQL(1, "insert into Items (id) values (:P0)", 1, false), EFbError);
  EXPECT_FALSE(DB.InTransaction(1));
  EXPECT_THROW(DB.ExecSQLBatch(1, "insert into Items (id) values (:P0)", "2,1", false), EFbError);
  EXPECT_FALSE(DB.InTransaction(1));
  EXPECT_EQ(CountItems(), 1);  // the batch's first row went with its rollback

  // No row lock is left behind: another connection updates the row without waiting.
  auto other = CreateDB(DB);
  other->GetWriteTR(1).Params = QStringList{"read_committed", "no_rec_version", "nowait"};
  other->ExecWriteSQL(1, "update Items set Num=1 where id=1", false);
}

// A write the window's thread starts waits for a row another connection holds no longer than
// the window's lock time-out, then fails as a row in use, in the program's words, with nothing
// of it left; a row let go meanwhile is simply written. Every way of writing starts its
// transaction the same way.
TEST_F(DBTest, AWriteOnTheWindowsThreadWaitsForAHeldRowABoundedTime)
{
  ZelkTest::TTestLanguage Language{3387};
  const int Bound = TDB::WindowLockTimeout;
  TDB::WindowLockTimeout = 1;
  const auto restore = qScopeGuard([Bound] { TDB::WindowLockTimeout = Bound; });
  DB.ExecWriteSQL(1, "insert into Items (id, Num) values (1, 10)", false);
  const QString Update = "update Items set Num=20 where id=1";
  const struct
  {
    const char* Name;
    std::function<void()> Write;
  } Cases[] = {
    {"a statement in a transaction of its own", [&] { DB.ExecWriteSQL(1, Update, false); }},
    {"a statement with a parameter", [&] { DB.ExecWriteSQL(1, "update Items set Num=:P0 where id=1", 20, false); }},
    {"the caller's transaction",
     [&] {
       DB.StartTransaction(1);
       try
       {
         DB.ExecWriteSQL(1, Update, true);
         DB.CommitTransaction(1);
       }
       catch (...)
       {
         DB.RollbackTransaction(1);
         throw;
       }
     }},
    {"a script", [&] { DB.ExecSQLStrings(1, Update + ";", false); }},
    {"a script's piece after its commit", [&] { DB.ExecSQLStrings(1, "COMMIT;\n" + Update + ";", false); }},
    {"a batch", [&] { DB.ExecSQLBatch(1, "update Items set Num=:P0 where id=1", "20", false); }},
    {"the second write transaction", [&] { DB.ExecWriteSQL(2, Update, false); }},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    {
      ZelkTest::TRowHolder Holder(DB, "update Items set Num=11 where id=1");
      ASSERT_TRUE(Holder.Held()) << Holder.Error().toStdString();
      QString Message;
      EXPECT_TRUE(Holder.FailsInUse(Case.Write, &Message));
      EXPECT_TRUE(Message.startsWith("T3387\n\n")) << Message.toStdString();
      EXPECT_FALSE(DB.InTransaction(1));
      EXPECT_FALSE(DB.InTransaction(2));
      // The bound was the start's alone: the options stay as the connection gave them.
      EXPECT_EQ(DB.GetWriteTR(1).Params, (QStringList{"read_committed", "no_rec_version", "wait"}));
    }
    EXPECT_EQ(DB.ReadFieldAsInteger("select Num from Items where id=1"), 10);

    ZelkTest::TRowHolder Holder(DB, "update Items set Num=11 where id=1");
    ASSERT_TRUE(Holder.Held()) << Holder.Error().toStdString();
    Holder.CommitWhenWaitedFor();
    EXPECT_NO_THROW(Case.Write());
    Holder.Release();
    EXPECT_TRUE(Holder.Committed());
    EXPECT_EQ(DB.ReadFieldAsInteger("select Num from Items where id=1"), 20);
    DB.ExecWriteSQL(1, "update Items set Num=10 where id=1", false);
  }
}

// Only the window's thread bounds its wait: a worker's write waits as long as the row is held,
// past the window's bound, as it always did; and a transaction whose options say how it waits
// keeps them.
TEST_F(DBTest, AWorkerWaitsForAHeldRowAndOwnOptionsAreKept)
{
  const int Bound = TDB::WindowLockTimeout;
  TDB::WindowLockTimeout = 1;
  const auto restore = qScopeGuard([Bound] { TDB::WindowLockTimeout = Bound; });
  DB.ExecWriteSQL(1, "insert into Items (id, Num) values (1, 10)", false);

  std::unique_ptr<TDB> Worker = CreateDB(DB);
  {
    ZelkTest::TRowHolder Holder(*Worker, "update Items set Num=11 where id=1");
    ASSERT_TRUE(Holder.Held()) << Holder.Error().toStdString();
    Holder.CommitWhenWaitedFor(TDB::WindowLockTimeout * 1000 + 1500);
    QString Failure;
    std::thread Thread([&] {
      try
      {
        Worker->ExecWriteSQL(1, "update Items set Num=30 where id=1", false);
      }
      catch (const Exception& Error)
      {
        Failure = Error.Message();
      }
      Worker.reset();
    });
    Thread.join();
    Holder.Release();
    EXPECT_TRUE(Failure.isEmpty()) << Failure.toStdString();
    EXPECT_TRUE(Holder.Committed());
  }
  EXPECT_EQ(DB.ReadFieldAsInteger("select Num from Items where id=1"), 30);

  ZelkTest::TRowHolder Holder(DB, "update Items set Num=11 where id=1");
  ASSERT_TRUE(Holder.Held()) << Holder.Error().toStdString();
  DB.GetWriteTR(1).Params = QStringList{"read_committed", "no_rec_version", "nowait"};
  EXPECT_TRUE(Holder.FailsInUse([&] { DB.ExecWriteSQL(1, "update Items set Num=40 where id=1", false); }));
  EXPECT_EQ(DB.GetWriteTR(1).Params, (QStringList{"read_committed", "no_rec_version", "nowait"}));
}

TEST_F(DBTest, CommitRaisesOnCommitTransaction)
{
  int commits = 0;
  DB.OnCommitTransaction = [&](TDB& sender) {
    EXPECT_EQ(&sender, &DB);
    ++commits;
  };
  DB.ExecWriteSQL(1, "insert into Items (id) values (1)", false);
  DB.CommitTransaction(2);  // never started: nothing to commit, the event all the same
  EXPECT_EQ(commits, 2);
  DB.RollbackTransaction(2);
}

TEST_F(DBTest, BatchBindsEveryParameterToEachValue)
{
  DB.ExecSQLBatch(1, "insert into Items (id, Name) values (:P0, :P1)", "1, 2,\"3\" ,4", false);
  DB.ExecSQLBatch(1, "update Items set Num=id*2 where Name=:P0", "2,\"4\"", false);
  EXPECT_EQ(CountItems(), 4);
  EXPECT_EQ(DB.ReadFieldAsInteger("select sum(Num) from Items"), 12);
  EXPECT_EQ(DB.ReadFieldAsString("select Name from Items where id=3"), "3");

  DB.ExecSQLBatch(1, "update Items set Name=:P0 where id=1", "\"a, \"\"b\"\"\"", false);
  EXPECT_EQ(DB.ReadFieldAsString("select Name from Items where id=1"), "a, \"b\"");
  EXPECT_THROW(DB.ExecSQLBatch(1, "delete from Items where id=:P0", "x", false), EFbError);
}

TEST_F(DBTest, ScriptWithSetTermRunsATriggerBodyAsOneStatement)
{
  DB.ExecSQLStrings(1,
                    "create generator GenItems;\n"
                    "SET TERM ^ ;\n"
                    "create trigger ItemsBI for Items before insert as\n"
                    "declare variable n integer;\n"
                    "begin\n"
                    "  n = gen_id(GenItems, 1);\n"
                    "  new.Num = :n * 10;\n"
                    "end^\n"
                    "SET TERM ; ^\n"
                    "COMMIT;\n"
                    "insert into Items (id) values (1);\n"
                    "insert into Items (id) values (2);\n",
                    false);
  EXPECT_EQ(DB.ReadFieldAsInteger("select sum(Num) from Items"), 30);
  EXPECT_TRUE(DB.GetWriteSQLs(1).back()->ParamCheck());
  EXPECT_FALSE(DB.InTransaction(1));

  // Named parameters work again in the statement the script used.
  DB.ExecWriteSQL(1, "delete from Items where id=:P0", 1, false);
  EXPECT_EQ(CountItems(), 1);
}

TEST_F(DBTest, AFailingScriptRestoresParsingAndRollsBack)
{
  EXPECT_THROW(DB.ExecSQLStrings(1, "insert into Items (id, Name) values (1, 'a:b');\nselect * from Nowhere;", false),
               EFbError);
  EXPECT_TRUE(DB.GetWriteSQLs(1).back()->ParamCheck());
  EXPECT_FALSE(DB.InTransaction(1));
  EXPECT_EQ(CountItems(), 0);

  // With NoShowError the failing statement is skipped and the rest runs.
  DB.ExecSQLStrings(1, "insert into Items (id) values (1);\ninsert into Items (id) values (1);\ninsert into Items (id) values (2)",
                    false, true);
  EXPECT_EQ(CountItems(), 2);
}

TEST_F(DBTest, ScriptCommitPiecesStartANewTransaction)
{
  EXPECT_THROW(DB.ExecSQLStrings(1,
                                 "insert into Items (id) values (1);\nCOMMIT;\n"
                                 "insert into Items (id) values (2);\ninsert into Items (id) values (1);",
                                 false),
               EFbError);
  // What the script committed stays; the failed rest was rolled back.
  EXPECT_EQ(CountItems(), 1);
  EXPECT_EQ(DB.ReadFieldAsInteger("select id from Items"), 1);
}

TEST_F(DBTest, DropViewFreesThePoolsFirst)
{
  DB.ExecSQLStrings(1, "create view ItemNames (Name) as select Name from Items", false);
  DB.ExecWriteSQL(1, "insert into Items (id, Name) values (1, 'x')", false);
  EXPECT_EQ(DB.ReadFieldAsString("select Name from ItemNames"), "x");
  TSQL& open = DB.ExecReadSQL("select Name from ItemNames");
  ASSERT_TRUE(open.Open());
  DB.ExecSQLStrings(1, "DROP VIEW ItemNames", false);
  EXPECT_EQ(DB.ReadFieldAsInteger("select count(*) from rdb$relations where rdb$relation_name='ITEMNAMES'"), 0);
}

// A connection whose next prepares fail with the given messages, and that waits on no clock.
class TFailingDB : public TDB
{
public:
  QStringList Failures;
  std::vector<int> Waits;

protected:
  void DoPrepare(TSQL& sql) override
  {
    if (!Failures.isEmpty())
      throw EFbError(Failures.takeFirst());
    TDB::DoPrepare(sql);
  }
  void Wait(int ms) override { Waits.push_back(ms); }
};

TEST(DBRetryTest, AReadFailingWithAnIOErrorIsRetriedOnceAfterThreeSeconds)
{
  TDBTestDatabase vault;
  const struct
  {
    QStringList Failures;
    bool Succeeds;
    std::vector<int> Waits;
  } cases[] = {
    {{"I/O error during \"read\" operation"}, true, {3000}},
    {{"I/O error during \"read\"", "I/O error again"}, false, {3000}},
    {{"lock conflict: I/O error in the message only"}, false, {}},
  };
  for (const auto& c : cases)
  {
    TFailingDB db;
    vault.Open(db);
    db.Failures = c.Failures;
    if (c.Succeeds)
      EXPECT_EQ(db.ReadFieldAsInteger("select ID from DBParams"), 77);
    else
      EXPECT_THROW(db.ReadFieldAsInteger("select ID from DBParams"), EFbError);
    EXPECT_EQ(db.Waits, c.Waits) << c.Failures.join('|').toStdString();
    EXPECT_TRUE(Data::GetSQLLogs().contains("Error " + c.Failures.first()));
  }
}

// What the engine reports when a write finds the disk full gets the program's words first,
// wherever it is shown; other I/O errors keep the engine's, which the read retry looks for.
TEST(DBErrorTest, AFullDiskIsToldInTheProgramsWords)
{
  ZelkTest::TTestLanguage Language{3386};
  const struct
  {
    const char* Name;
    intptr_t SystemError;
    bool Explained;
  } Cases[] = {{"no space left", ENOSPC, true}, {"over the quota", EDQUOT, true}, {"a failing disk", EIO, false}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Firebird::CheckStatusWrapper* Status = Fb::Status();
    Status->init();
    const intptr_t Vector[] = {isc_arg_gds, isc_io_error, isc_arg_string, intptr_t("write"), isc_arg_string,
                               intptr_t("/vault.zelk"), isc_arg_gds, isc_io_write_err, isc_arg_unix,
                               Case.SystemError, isc_arg_end};
    Status->setErrors(Vector);
    const EFbError Error = EFbError::FromStatus(Status);
    Status->init();
    EXPECT_EQ(Error.SystemError(), Case.SystemError);
    EXPECT_TRUE(Error.HasCode(isc_io_write_err));
    EXPECT_EQ(Error.Message().startsWith("T3386\n\nI/O error"), Case.Explained) << Error.Message().toStdString();
    EXPECT_TRUE(Error.Message().contains("I/O error")) << Error.Message().toStdString();
  }
}

TEST(SQLTraceTest, KeepsTwentyLinesNewestFirstWithoutRepeats)
{
  for (int i = 0; i < 25; ++i)
  {
    Data::LogAdd(QString("line %1").arg(i));
    Data::LogAdd(QString("line %1").arg(i));  // same text, only the time stamp may differ
  }
  const QStringList lines = Data::GetSQLLogs().split('\n');
  ASSERT_EQ(lines.size(), Data::SQLTraceLines);
  EXPECT_TRUE(lines.first().endsWith("  line 24"));
  EXPECT_TRUE(lines.last().endsWith("  line 5"));
  EXPECT_EQ(lines.first().indexOf("  "), 12);  // "hh:mm:ss.zzz  " comes first

  // A worker thread's line carries its thread id, and is not repeated either.
  QThread* worker = QThread::create([] {
    Data::LogAdd("from a worker");
    Data::LogAdd("from a worker");
  });
  worker->start();
  worker->wait();
  delete worker;
  const QString newest = Data::GetSQLLogs().section('\n', 0, 0);
  const QStringList parts = newest.split("  ");
  ASSERT_EQ(parts.size(), 3) << newest.toStdString();
  EXPECT_GT(parts[1].toLongLong(), 0);
  EXPECT_EQ(parts[2], "from a worker");
  EXPECT_TRUE(Data::GetSQLLogs().section('\n', 1, 1).endsWith("  line 24"));

  // The same text from another thread is a line of its own.
  Data::LogAdd("from a worker");
  Data::LogAdd("from a worker");
  const QStringList last = Data::GetSQLLogs().split('\n');
  EXPECT_EQ(last[0].mid(12), "  from a worker");
  EXPECT_EQ(last[1], newest);
}

TEST(DBNamesTest, ServerPartAndFilePart)
{
  const struct
  {
    const char* Name;
    const char* Server;
    const char* File;
  } cases[] = {
    {"/var/vaults/a.zelk", "", "/var/vaults/a.zelk"},
    {"/var/odd:name/a.zelk", "", "/var/odd:name/a.zelk"},
    {"a.zelk", "", "a.zelk"},
    {"srv:/var/vaults/a.zelk", "srv", "/var/vaults/a.zelk"},
    {"srv/3051:/var/vaults/a.zelk", "srv/3051", "/var/vaults/a.zelk"},
    {"inet://srv:3051//var/vaults/a.zelk", "srv:3051", "/var/vaults/a.zelk"},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(Data::ExtractServerName(c.Name), c.Server) << c.Name;
    EXPECT_EQ(Data::ExtractDBFileName(c.Name), c.File) << c.Name;
    EXPECT_EQ(Data::GetIBFileName(c.Name), c.Name);
  }
  ZelkTest::SettingsSandbox sandbox;
  const QString temp = Data::GetTempFileName(".zelk");
  EXPECT_TRUE(temp.startsWith(Params::TempFolder));
  EXPECT_TRUE(temp.endsWith(".zelk"));
  EXPECT_TRUE(QFileInfo(temp).fileName().startsWith("tmp"));
  EXPECT_FALSE(QFile::exists(temp));
}

TEST_F(DBTest, IsqlOpensADatabaseThisLayerWrote)
{
  DB.ExecWriteSQL(1, "insert into Items (id, Name) values (1, 'written here')", false);
  DB.Close();  // the embedded engine lets one process have the file
  const QString out = ZelkTest::Isql(Vault.FileName(), "select Name from Items; show database;\n").Output;
  EXPECT_TRUE(out.contains("written here")) << out.toStdString();
  EXPECT_TRUE(out.contains("Default Character set: NONE")) << out.toStdString();
}
}
