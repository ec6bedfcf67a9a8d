/*
 * Drives the sync worker's loop: wait for work, connect, run the action, become free again, and
 * end on Terminate or a failed connection. The probe worker replaces connection and action with
 * functions set by the test and counts the calls, while a pool manager hands out the actions.
 * These hooks run on the worker's thread and the test polls for their effects, so a hook must be
 * set before the action that uses it is handed out.
 */
#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "ModelTestVault.h"
#include "TestSupport.h"
#include "WorkerPool.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/SyncThread.h"
#include "model/mail/MailAccount.h"

using namespace ZelkTest;

namespace
{
// A worker whose connection and actions the test scripts.
class TProbeWorker : public Mail::TSyncThread
{
public:
  TProbeWorker(TDB& DB, int32_t idAccount) : TSyncThread(DB, stIMAP, idAccount) {}
  // The thread has to be stopped here, not in the base destructor: it calls overrides and uses
  // members of this class, which are gone by then.
  ~TProbeWorker() override
  {
    Terminate();
    wait();
  }

  std::function<bool()> OnConnect = [] { return true; };
  std::function<void(TProbeWorker&)> OnAction = [](TProbeWorker&) {};
  std::atomic<int> Connects{0}, KeepAlives{0}, Disconnects{0};
  std::mutex Lock;
  std::vector<TIMAPActionData> Ran;

  using TSyncThread::Terminated;

protected:
  bool Connect() override
  {
    ++Connects;
    return OnConnect();
  }
  void RunAction() override
  {
    {
      std::lock_guard Guard(Lock);
      Ran.push_back(FCurAction);
    }
    // Comes after the action is recorded, so a test can see it in Ran while it is still running;
    // the idle test relies on this.
    OnAction(*this);
  }
  void KeepAlive() override { ++KeepAlives; }
  void Disconnect() override { ++Disconnects; }
  // Kept short so that waits run out, and keep-alives follow, within a fraction of a second.
  int IdleWaitMs() const override { return 50; }
};

class SyncThreadTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Probe");
    Accounts.Store();
    idAccount = Account->GetidAccount();
  }
  // The first free worker takes what is handed out.
  void MakePool()
  {
    // The returned pointer hands ownership to the pool; Worker only observes the first one made
    // and must not be used once the manager is gone.
    Manager = StartedWorkerPool(Vault.DB(), idAccount, [this](TIMAPThreadManager&, int) {
      auto Made = std::make_unique<TProbeWorker>(Vault.DB(), idAccount);
      if (!Worker)
        Worker = Made.get();
      return Made;
    });
  }
  // AddAction queues and HandOut passes the action on, so tests that run several actions wait for
  // Free() in between.
  void Run(TIMAPAction Action, int32_t idFolder = 0)
  {
    Manager->AddAction(Action, idFolder);
    ASSERT_TRUE(Manager->HandOut());
  }
  // Both checks are needed: an idling worker reports IsRun() as false while its current action is
  // still acIdle.
  bool Free() const { return Worker->CurrentAction() == acNone && !Worker->IsRun(); }

  // Declared before the manager so that the workers, which use this database, are destroyed first.
  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  int32_t idAccount = 0;
  std::unique_ptr<TIMAPThreadManager> Manager;
  TProbeWorker* Worker = nullptr;
};

TEST_F(SyncThreadTest, ProgressCountsTheStepsOfAnAction)
{
  // This thread is never started; the test plays the worker by setting the counters itself.
  TProbeWorker Probe(Vault.DB(), idAccount);
  EXPECT_EQ(Probe.GetProgress(), -1) << "a free worker";

  Probe.BeginWork(false);
  Probe.FStepCount = 4;
  Probe.NextStep(10);
  Probe.FWorkCount = 5;
  // Progress is (finished steps + FWorkCount / step size) / FStepCount: here (0 + 5/10) / 4, later
  // (2 + 5/10) / 4 = 0.625 and (3 + 2/2) / 4 = 1.
  EXPECT_DOUBLE_EQ(Probe.GetProgress(), 0.125) << "half of the first of four steps";
  Probe.NextStep(10);
  EXPECT_EQ(Probe.FWorkCount, 0) << "a step counts from nothing";
  Probe.NextStep(10);
  Probe.FWorkCount = 5;
  EXPECT_DOUBLE_EQ(Probe.GetProgress(), 0.625) << "half of the third step";
  Probe.NextStep(2);
  Probe.FWorkCount = 2;
  EXPECT_DOUBLE_EQ(Probe.GetProgress(), 1) << "the last step done";

  Probe.BeginWork(true);
  EXPECT_EQ(Probe.GetProgress(), -1) << "a new action starts from nothing";
  EXPECT_TRUE(Probe.FFirstSync);
  Probe.NextStep(8);
  Probe.FWorkCount = 2;
  // BeginWork has dropped the earlier count of four steps, so 2/8 stands for the whole action;
  // with four steps it would be 0.0625.
  EXPECT_DOUBLE_EQ(Probe.GetProgress(), 0.25) << "an action without steps";
}

TEST_F(SyncThreadTest, TheWorkerRunsWhatItIsHandedAndIsFreeAfterwards)
{
  MakePool();
  std::atomic<bool> SawRunning{false};
  Worker->OnAction = [&](TProbeWorker& W) { SawRunning = W.IsRun(); };
  Run(acSyncFolder, 12);
  // Ran grows before the action ends, so its size alone would not show that the worker has
  // finished.
  ASSERT_TRUE(WaitUntil([&] { return Free() && Worker->Ran.size() == 1; }));
  EXPECT_TRUE(SawRunning);
  EXPECT_EQ(Worker->Ran[0].Action, acSyncFolder);
  EXPECT_EQ(Worker->Ran[0].idFolder, 12);
  EXPECT_EQ(Worker->Connects, 1);
  EXPECT_EQ(Worker->GetProgress(), -1);

  Run(acExpunge, 13);
  ASSERT_TRUE(WaitUntil([&] { return Free() && Worker->Ran.size() == 2; }));
  EXPECT_EQ(Worker->Ran[1].Action, acExpunge);
  EXPECT_EQ(Worker->Connects, 2) << "the connection is checked before every action";
}

TEST_F(SyncThreadTest, AnIdlingWorkerCountsAsFree)
{
  MakePool();
  // SawRunning starts as true so that the false expected at the end can only come from the action
  // itself.
  std::atomic<bool> Release{false}, SawRunning{true};
  Worker->OnAction = [&](TProbeWorker& W) {
    SawRunning = W.IsRun();
    // Holds the worker in its idle action until the test has looked at it; a cancel ends the loop
    // too.
    while (!Release && !W.FCancel)
      QThread::msleep(5);
  };
  Manager->FIdleSupported = true;
  Manager->FAccountUseIdle = true;
  ASSERT_TRUE(Manager->StartIdle());
  ASSERT_TRUE(WaitUntil([&] { return Worker->Ran.size() == 1; }));
  EXPECT_EQ(Worker->CurrentAction(), acIdle);
  EXPECT_FALSE(Worker->IsRun());
  Release = true;
  ASSERT_TRUE(WaitUntil([&] { return Worker->CurrentAction() == acNone; }));
  EXPECT_FALSE(SawRunning);
}

TEST_F(SyncThreadTest, AnActionsErrorIsKeptUnlessCancelledAndTheWorkerGoesOn)
{
  MakePool();
  Worker->OnAction = [](TProbeWorker&) { throw std::runtime_error("NO [ALERT] mailbox is gone"); };
  Run(acSyncFolder, 1);
  ASSERT_TRUE(WaitUntil([&] { return Free() && !Worker->GetError().isEmpty(); }));
  EXPECT_EQ(Worker->GetError(), "NO [ALERT] mailbox is gone");
  EXPECT_TRUE(Worker->HasError());

  Worker->OnAction = [](TProbeWorker& W) {
    // The cancel must precede the throw, so that it is already set when the worker handles the
    // error.
    W.Cancel(false);
    throw std::runtime_error("connection dropped by the cancel");
  };
  Run(acSyncFolder, 2);
  ASSERT_TRUE(WaitUntil([&] { return Free() && Worker->Ran.size() == 2; }));
  EXPECT_EQ(Worker->GetError(), "") << "an error of a cancelled action is no error; the next action clears the old";
  EXPECT_FALSE(Worker->FCancel) << "the cancel ends with its action";

  Worker->OnAction = [](TProbeWorker&) {};
  Run(acSyncFolder, 3);
  ASSERT_TRUE(WaitUntil([&] { return Free() && Worker->Ran.size() == 3; }));
  EXPECT_FALSE(Worker->IsFinished());
}

TEST_F(SyncThreadTest, TerminateWakesAWorkerWaitingForWork)
{
  MakePool();
  // Twice the 50 ms idle wait: a first wait with a time-out would have sent a keep-alive by now.
  QThread::msleep(100);
  EXPECT_EQ(Worker->KeepAlives, 0) << "the first wait has no time-out";
  Worker->Terminate();
  ASSERT_TRUE(Worker->wait(5000));
  EXPECT_TRUE(Worker->IsFinished());
  EXPECT_EQ(Worker->CurrentAction(), acNone);
  EXPECT_EQ(Worker->Connects, 0);
  // Disconnect runs on the way out even though no connection was ever made.
  EXPECT_EQ(Worker->Disconnects, 1);
}

TEST_F(SyncThreadTest, AWaitForMoreWorkThatRunsOutKeepsTheConnectionAlive)
{
  MakePool();
  Run(acSyncFolder, 1);
  // Two keep-alives show that the timed wait starts over after running out once.
  ASSERT_TRUE(WaitUntil([&] { return Worker->KeepAlives >= 2; }));
  EXPECT_TRUE(Free());
  Run(acSyncFolder, 2);
  ASSERT_TRUE(WaitUntil([&] { return Worker->Ran.size() == 2; })) << "a worker between keep-alives takes work";
}

TEST_F(SyncThreadTest, AFailedConnectionEndsTheThread)
{
  MakePool();
  Worker->OnConnect = [] { return false; };
  Run(acSyncFolder, 1);
  ASSERT_TRUE(Worker->wait(5000));
  EXPECT_TRUE(Worker->IsFinished());
  EXPECT_TRUE(Worker->Ran.empty());
  EXPECT_EQ(Worker->CurrentAction(), acNone);
  // A wait of 0 only polls: the event must already be set by the time the thread has ended.
  EXPECT_TRUE(Manager->FEndWorkEvent.Wait(0)) << "the manager hears that the worker is gone";
}
}  // namespace
