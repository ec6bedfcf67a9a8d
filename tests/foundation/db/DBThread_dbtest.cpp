/*
 * Starts a worker that reads through a connection of its own and records what it saw in a log
 * owned by the test, which waits for the worker's destruction before checking it, once for a
 * normal end and once for a throw.
 */
#include "foundation/db/DBThread.h"

#include "DBTestDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace
{
struct TWorkerLog
{
  // The plain fields below need no lock: they are written before Destroyed is set and read only
  // after it is seen.
  std::atomic<bool> Ran{false}, Destroyed{false};
  QThread* RanOn = nullptr;
  QThread::Priority Priority = QThread::InheritPriority;
  int Value = 0;
};

class TReadingThread : public TDBThread
{
public:
  TReadingThread(TDB* DB, TWorkerLog& Log, bool Fail) : TDBThread(DB), FLog(Log), FFail(Fail) {}
  ~TReadingThread() override { FLog.Destroyed = true; }

protected:
  void Execute() override
  {
    FLog.RanOn = QThread::currentThread();
    FLog.Priority = priority();
    auto db = CreateDB(*FDB);
    FLog.Value = db->ReadFieldAsInteger("select ID from DBParams");
    FLog.Ran = true;
    // Thrown after everything is recorded, so both runs meet the same checks.
    if (FFail)
      throw EFbError("worker failure");
  }

private:
  TWorkerLog& FLog;
  bool FFail;
};

bool WaitFor(const std::atomic<bool>& flag)
{
  QDeadlineTimer deadline(30000);
  while (!flag && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return flag;
}

TEST(DBThreadTest, RunsAtLowPriorityOnItsOwnConnectionAndDeletesItself)
{
  TDBTestDatabase vault;
  TDB db;
  vault.Open(db);
  for (bool fail : {false, true})
  {
    TWorkerLog log;
    TDBThread::Run<TReadingThread>(&db, log, fail);
    ASSERT_TRUE(WaitFor(log.Destroyed)) << fail;
    EXPECT_TRUE(log.Ran);
    EXPECT_NE(log.RanOn, QThread::currentThread());
    EXPECT_EQ(log.Priority, QThread::LowPriority);
    EXPECT_EQ(log.Value, 77);
  }
  EXPECT_TRUE(Data::GetSQLLogs().contains("Error worker failure"));
}
}
