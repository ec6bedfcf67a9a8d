/*
 * Posts database events and checks which of them reach a TFbEvents callback, and on which thread.
 * The callback runs on another thread and stores the names in TDeliveries, whose mutex guards both
 * lists, while the test thread blocks in WaitFor until enough deliveries have come. Events go out
 * only when their transaction commits, so Post ends the transaction it used.
 */
#include "FbTestDatabase.h"
#include "platform/firebird/FbEvents.h"

#include <QThread>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace
{
// Collects deliveries from the alert thread.
class TDeliveries
{
public:
  void Add(const QStringList& names)
  {
    std::lock_guard lock(FLock);
    FList.append(names.join(','));
    FThreads.push_back(QThread::currentThread());
    FSignal.notify_all();
  }
  // Waits (bounded) until count deliveries arrived, returns them.
  QStringList WaitFor(int count)
  {
    std::unique_lock lock(FLock);
    // The predicate is checked before sleeping too, so a delivery that came before the call is not
    // missed; after thirty seconds the list is returned as it stands, perhaps shorter than count.
    FSignal.wait_for(lock, std::chrono::seconds(30), [&] { return FList.size() >= count; });
    return FList;
  }
  std::vector<QThread*> Threads()
  {
    std::lock_guard lock(FLock);
    return FThreads;
  }

private:
  std::mutex FLock;
  std::condition_variable FSignal;
  QStringList FList;
  std::vector<QThread*> FThreads;
};

void Post(TFbTestDatabase& t, const QString& name, bool commit)
{
  t.Exec(QString("execute block as begin post_event '%1'; end").arg(name));
  if (commit)
    t.TR.Commit();
  else
    t.TR.Rollback();
}

TEST(FbEventsTest, DeliversCommittedEventsByNameOnItsOwnThread)
{
  TFbTestDatabase t;
  QStringList names;
  for (int i = 0; i < 20; ++i)  // more than one block of names
    names.append(QString("EVENT%1").arg(i));
  // Declared ahead of events and so destroyed after it, since the callback holds a reference to
  // this object.
  TDeliveries deliveries;
  TFbEvents events(t.DB, names, [&](const QStringList& fired) { deliveries.Add(fired); });

  Post(t, "EVENT3", false);  // rolled back: never posted
  Post(t, "EVENT3", true);
  EXPECT_EQ(deliveries.WaitFor(1), QStringList{"EVENT3"});  // the baseline answer was no event
  Post(t, "EVENT18", true);
  Post(t, "UNWATCHED", true);
  Post(t, "EVENT3", true);
  const QStringList all = deliveries.WaitFor(3);
  EXPECT_EQ(all.size(), 3);
  EXPECT_TRUE(all.contains("EVENT18"));
  for (QThread* thread : deliveries.Threads())
    EXPECT_NE(thread, QThread::currentThread());
}

TEST(FbEventsTest, ClosingTheConnectionCancelsItsAlerts)
{
  TFbTestDatabase t;
  TDeliveries deliveries;
  auto events = std::make_unique<TFbEvents>(t.DB, QStringList{"X"}, [&](const QStringList& f) { deliveries.Add(f); });
  t.DB.Close();
  events.reset();  // after the connection: nothing left to cancel, no crash
  EXPECT_THROW(TFbEvents(t.DB, QStringList{"X"}, nullptr), EFbError);
}
}
