#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "SyncTestProfiles.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "model/items/ThreadParam.h"
#include "sync/threads/SyncThreadList.h"
#include "sync/threads/ThreadManager.h"

using namespace ZelkTest;

// The scheduler: which profile runs when, steered by the test clock.
namespace
{
class ThreadManagerTest : public ::testing::Test
{
protected:
  ThreadManagerTest()
  {
    Manager = std::make_unique<TThreadManager>(Vault.DB());
    Manager->OnRunThread = [this](int32_t id) { Runs.push_back(id); };
    Manager->OnPause = [this](int ms) { Pauses.push_back(ms); };
  }

  int32_t AddProfile(const QString& Name, int RunEvery, TThreadRuns Run = 0)
  {
    return AddSyncProfile(Vault.DB(), stOwnCloud, Name, Run, RunEvery);
  }

  // The ids in the order the profile list loads them.
  std::vector<int32_t> ListOrder(const std::vector<int32_t>& Ids)
  {
    TThreadParamList list(Vault.DB());
    list.LoadAll();
    std::vector<int32_t> sorted;
    for (int i = 0; i < list.Count(); ++i)
      if (std::find(Ids.begin(), Ids.end(), list[i]->FidThreadParam) != Ids.end())
        sorted.push_back(list[i]->FidThreadParam);
    return sorted;
  }

  // Runs the main thread's events, where the timer's event arrives, until Count profiles ran
  // (a little while when they do not).
  void LetTimerFire(size_t Count, int LimitMs = 10000)
  {
    QElapsedTimer waited;
    waited.start();
    while (Runs.size() < Count && waited.elapsed() < LimitMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  TModelTestVault Vault;
  TTestClock Clock;
  std::unique_ptr<TThreadManager> Manager;
  std::vector<int32_t> Runs;
  std::vector<int> Pauses;
};

TEST_F(ThreadManagerTest, TwoProfilesDueTogetherRunInListOrderAfterTheirInterval)
{
  const int32_t a = AddProfile("A", 1);
  const int32_t b = AddProfile("B", 1);
  Manager->ProgramStart();
  EXPECT_TRUE(Runs.empty());  // periodic profiles do not run at start
  ASSERT_TRUE(Manager->TimerEnabled());
  const TDateTime start = Clock.Now();
  EXPECT_EQ(Manager->DueTime().ToMSecs(), start.ToMSecs() + 60000);

  LetTimerFire(1, 300);
  EXPECT_TRUE(Runs.empty());  // not yet due
  Clock.Advance(60000);
  // Both are due at once: the first in list order runs, and the timer, re-armed for the other's
  // due time that has passed, fires again at once.
  LetTimerFire(2);
  ASSERT_EQ(Runs.size(), 2u);
  EXPECT_EQ(Runs, ListOrder({a, b}));
  // Measured from each start: the next run is a minute after the first one's.
  EXPECT_EQ(Manager->CurThread(), Runs[0]);
  EXPECT_EQ(Manager->DueTime().ToMSecs(), start.ToMSecs() + 120000);
}

TEST_F(ThreadManagerTest, AProfileAddedLaterRunsAtOnce)
{
  AddProfile("Hourly", 60);
  Manager->ProgramStart();
  const int32_t added = AddProfile("Added", 5);
  Manager->Update();
  EXPECT_EQ(Manager->CurThread(), added);
  LetTimerFire(1);
  EXPECT_EQ(Runs, std::vector<int32_t>{added});
}

TEST_F(ThreadManagerTest, WithoutAnIntervalTheTimerStaysOff)
{
  AddProfile("Manual", 0, ThreadRunBit(trOnExit));
  Manager->ProgramStart();
  EXPECT_FALSE(Manager->TimerEnabled());
  EXPECT_EQ(Manager->CurThread(), 0);
}

TEST_F(ThreadManagerTest, StartAndExitProfilesRunInListOrderAPauseApart)
{
  const int32_t s1 = AddProfile("S1", 0, ThreadRunBit(trOnStart));
  const int32_t both = AddProfile("Both", 0, ThreadRunBit(trOnStart) | ThreadRunBit(trOnExit));
  const int32_t e1 = AddProfile("E1", 0, ThreadRunBit(trOnExit));

  Manager->ProgramStart();
  EXPECT_EQ(Runs, ListOrder({s1, both}));
  EXPECT_EQ(Pauses, std::vector<int>{100});
  Runs.clear();
  Manager->ProgramExit();
  EXPECT_EQ(Runs, ListOrder({both, e1}));
}

TEST_F(ThreadManagerTest, BeforeAnUpdateNothingIsScheduled)
{
  AddProfile("Often", 1);
  EXPECT_FALSE(Manager->TimerEnabled());  // made without a start: no profiles loaded
  Clock.Advance(3600000);
  LetTimerFire(1, 300);
  EXPECT_TRUE(Runs.empty());
  Manager->Update();
  EXPECT_TRUE(Manager->TimerEnabled());
}
}  // namespace
