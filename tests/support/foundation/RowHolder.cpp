/*
 * Keeps a row locked from a second connection so that a test can see how writes behave when they
 * meet it. The constructor starts a thread that runs the update in transaction 1 and then stays in
 * Run until it is told to roll back, or to commit once the watched connection is busy. Requests
 * and the error text cross between the threads under FLock, with FChanged as the signal, while
 * FHeld and FCommitted are atomics read without it. FLock is not held during database calls, so
 * Release can get through while one runs.
 */
#include "RowHolder.h"

#include "foundation/db/DB.h"
#include "foundation/db/RowInUse.h"
#include "platform/firebird/FbSQL.h"
#include "platform/firebird/FbTransaction.h"

#include <QElapsedTimer>
#include <chrono>

namespace ZelkTest
{
TRowHolder::TRowHolder(TDB& DB, const QString& Update)
{
  // Read over DB's own connection, so it is the attachment number that WatchedWaits later looks
  // for from the other one.
  FWatched = DB.ReadFieldAsInt64(QStringLiteral("select current_connection from rdb$database"));
  // The connection is made here, from DB's, and used on the holder's thread alone.
  std::unique_ptr<TDB> Own = CreateDB(DB);
  FThread = std::thread([this, Update, Own = std::move(Own)]() mutable {
    try
    {
      Own->StartTransaction(1);
      Own->ExecWriteSQL(1, Update, true);
      FHeld = true;
    }
    catch (const Exception& E)
    {
      std::lock_guard Guard(FLock);
      FError = E.Message();
    }
    {
      // Set after a failure as well, or the constructor would wait for ever.
      std::lock_guard Guard(FLock);
      FStarted = true;
    }
    FChanged.notify_all();
    Run(std::move(Own));
  });
  std::unique_lock Guard(FLock);
  FChanged.wait(Guard, [this] { return FStarted; });
}

TRowHolder::~TRowHolder()
{
  Release();
}

::testing::AssertionResult TRowHolder::FailsInUse(const std::function<void()>& Write, QString* Message)
{
  QElapsedTimer Clock;
  Clock.start();
  try
  {
    Write();
  }
  catch (const EFbError& Error)
  {
    if (Message)
      *Message = Error.Message();
    if (!IsRowInUse(Error))
      return ::testing::AssertionFailure() << "it failed otherwise: " << Error.Message().toStdString();
    if (Clock.elapsed() >= 10000)
      return ::testing::AssertionFailure() << "it failed only after " << Clock.elapsed() << " ms";
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "it went through the held row";
}

QString TRowHolder::Error() const
{
  std::lock_guard Guard(FLock);
  return FError;
}

void TRowHolder::CommitWhenWaitedFor(int ExtraMilliseconds)
{
  {
    std::lock_guard Guard(FLock);
    FCommitWhenWaited = true;
    FExtra = ExtraMilliseconds;
  }
  FChanged.notify_all();
}

void TRowHolder::Release()
{
  {
    std::lock_guard Guard(FLock);
    FRelease = true;
  }
  FChanged.notify_all();
  // The check lets Release run twice, as it does when a test calls it and the destructor follows.
  if (FThread.joinable())
    FThread.join();
}

bool TRowHolder::WatchedWaits(TDB& Own) const
{
  // The monitoring tables show one picture per transaction: a transaction of its own sees now.
  TFbTransaction Transaction(&Own.DB());
  Transaction.Params = QStringList{"read", "read_committed", "rec_version"};
  Transaction.StartTransaction();
  TFbSQL SQL(&Own.DB(), &Transaction);
  // State 1 marks a statement that is executing; idle prepared ones do not count.
  SQL.SetSQL(
    QStringLiteral("select count(*) from mon$statements where mon$attachment_id=%1 and mon$state=1").arg(FWatched));
  SQL.ExecQuery();
  const bool Waits = SQL.Fields(0).AsInteger() > 0;
  SQL.Close();
  Transaction.Commit();
  return Waits;
}

void TRowHolder::Run(std::unique_ptr<TDB> Own)
{
  using namespace std::chrono;
  for (;;)
  {
    bool Watch = false;
    {
      std::unique_lock Guard(FLock);
      FChanged.wait(Guard, [this] { return FRelease || FCommitWhenWaited; });
      if (FRelease)
        break;
      // If the update failed there is no row to wait for, so Watch stays false and the thread
      // ends.
      Watch = FCommitWhenWaited && FHeld;
    }
    if (!Watch)
      break;
    bool Seen = false;
    try
    {
      Seen = WatchedWaits(*Own);
    }
    catch (const Exception& E)
    {
      std::lock_guard Guard(FLock);
      FError = E.Message();
      break;
    }
    if (Seen)
    {
      int Extra;
      {
        std::lock_guard Guard(FLock);
        Extra = FExtra;
      }
      std::unique_lock Guard(FLock);
      // A Release during the extra delay wins: the loop ends without the commit and the code below
      // rolls back.
      if (FChanged.wait_for(Guard, milliseconds(Extra), [this] { return FRelease; }))
        break;
      Guard.unlock();
      Own->CommitTransaction(1);
      FCommitted = true;
      break;
    }
    // Polls about every 5 ms; a Release cuts the pause short and is acted on at the top of the
    // loop.
    std::unique_lock Guard(FLock);
    FChanged.wait_for(Guard, milliseconds(5), [this] { return FRelease; });
  }
  try
  {
    if (Own->InTransaction(1))
      Own->RollbackTransaction(1);
  }
  catch (const Exception&)
  {
  }
  // Ends the connection on the thread that used it, before the join in Release returns.
  Own.reset();
}
}
