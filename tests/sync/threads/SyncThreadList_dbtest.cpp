/*
 * Drives the thread list with real threads whose work each test supplies. The fixture registers a
 * factory for stOwnCloud that wraps Body in a TTestThread, so Body must be set before RunThread
 * starts such a profile. WaitFinished then serves the main thread's calls until the run ends, and
 * the tests read the outcome from the list, Destroyed and AccountErrors. Two derived fixtures put
 * a thread into a state to be stopped from: idling in its message loop, or blocked on a call to
 * the main thread.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>

#include "SyncTestProfiles.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "UsageRecorder.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Status.h"
#include "foundation/db/DBEvents.h"
#include "model/items/SyncType.h"
#include "model/items/ThreadParam.h"
#include "platform/core/Exception.h"
#include "sync/threads/SyncThreadList.h"

using namespace ZelkTest;

// The thread list: starting, replacing, stopping and freeing the sync threads of profiles.
namespace
{
// A sync thread whose body the test gives; it notes its own destruction.
class TTestThread : public TBaseSynchrThread
{
public:
  TTestThread(int32_t idThread, TDB* DB, std::function<void(TTestThread&)> Body, std::atomic<int>* Destroyed)
    : TBaseSynchrThread(idThread, DB, true), FBody(std::move(Body)), FDestroyed(Destroyed)
  {
  }
  // The thread has to end here: ExecuteSync uses FBody, which is already destroyed when the base
  // destructor runs.
  ~TTestThread() override
  {
    if (isRunning())
    {
      Terminate();
      wait();
    }
    if (FDestroyed)
      ++*FDestroyed;
  }
  using TBaseSynchrThread::FCancel;

protected:
  void ExecuteSync() override { FBody(*this); }

private:
  std::function<void(TTestThread&)> FBody;
  std::atomic<int>* FDestroyed;
};

class SyncThreadListTest : public ::testing::Test
{
protected:
  SyncThreadListTest()
  {
    // Body is copied into each thread as it is made, so setting it later affects only threads made
    // after that.
    SetThreadFactory(stOwnCloud,
                     [this](int32_t id, TDB* DB) { return std::make_unique<TTestThread>(id, DB, Body, &Destroyed); });
    SetAccountErrorDisplay([this](int Item) { AccountErrors.push_back(Item); });
  }
  ~SyncThreadListTest() override
  {
    // Threads go first, since their bodies use the fixture's members. The hooks are global and
    // capture this, so they are cleared before the next test's fixture takes over.
    ThreadsDone();
    SetThreadFactory(stOwnCloud, {});
    SetAccountErrorDisplay({});
    TSynchrThread::SetSyncEntry(stiPhone, {});
    MainThreadCall::CloseCalls(false);
  }

  int32_t AddProfile(TSyncType SyncType, const QString& Name, TThreadRuns Run = 0)
  {
    return AddSyncProfile(Vault.DB(), SyncType, Name, Run);
  }

  // Serves queued main-thread calls while it waits, as a run blocked in Synchronize could not end
  // otherwise. Returns null when the list has no thread for the id; the list still owns the object
  // returned.
  TBaseSynchrThread* WaitFinished(int32_t id)
  {
    TBaseSynchrThread* thread = SyncThreadList()->Find(id);
    if (thread)
      MainThreadCall::WaitServingCalls(thread->Ended(), 20000);
    return thread;
  }

  TModelTestVault Vault;
  // A listed id reads as T and its number, so text 1041 comes out as "T1041", which a test below
  // expects as an error.
  TTestLanguage Language{{1041, 1914, 6306, 6307}};
  std::function<void(TTestThread&)> Body = [](TTestThread&) {};
  std::atomic<int> Destroyed{0};
  std::vector<int> AccountErrors;
  // Outlives the threads: ThreadsDone runs in the destructor's body.
  TManualResetEvent Release;
};

TEST_F(SyncThreadListTest, AFailedRunShowsItsErrorUntilStoppedAndTheNextSweepRemovesIt)
{
  Body = [](TTestThread&) { throw Exception("boom"); };
  const int32_t id = AddProfile(stOwnCloud, "Cloud");
  RunThread(Vault.DB(), id);
  TBaseSynchrThread* thread = WaitFinished(id);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->GetStatusText(), "boom");

  TSyncThreadList::TSweep sweep = SyncThreadList()->Sweep(true);
  EXPECT_EQ(sweep.Errors, 1);
  EXPECT_EQ(AccountErrors, (std::vector<int>{-id, -1}));
  // The failed thread has ended but keeps its row so that its error can still be read; it takes
  // the stop below to let a sweep free it.
  EXPECT_EQ(SyncThreadList()->Count(), 1);

  TerminateThread(id);  // a stopped thread reports no error
  AccountErrors.clear();
  sweep = SyncThreadList()->Sweep(true);
  EXPECT_EQ(sweep.Errors, 0);
  EXPECT_EQ(AccountErrors, std::vector<int>{-3});
  EXPECT_EQ(SyncThreadList()->Count(), 0);
  EXPECT_EQ(Destroyed, 1);
}

TEST_F(SyncThreadListTest, RunningAProfileAgainStartsNothingWhileItRunsAndReplacesAFailedRun)
{
  // Waiting on FCancel as well lets a stop end a run that was never released. A stopped run
  // returns without throwing and so leaves no error.
  Body = [this](TTestThread& self) {
    TManualResetEvent::WaitAny({&Release, &self.FCancel});
    if (!self.Terminated())
      throw Exception("failed");
  };
  const int32_t a = AddProfile(stOwnCloud, "A");
  const int32_t b = AddProfile(stOwnCloud, "B");
  RunThread(Vault.DB(), a);
  RunThread(Vault.DB(), b);
  TBaseSynchrThread* first = SyncThreadList()->Find(a);
  // The latest start comes first: b was started after a.
  EXPECT_EQ(SyncThreadList()->Rows(), (std::vector<TBaseSynchrThread*>{SyncThreadList()->Find(b), first}));

  RunThread(Vault.DB(), a);  // still running: its row moves to the top, nothing starts
  EXPECT_EQ(SyncThreadList()->Count(), 2);
  EXPECT_EQ(SyncThreadList()->Rows().front(), first);
  EXPECT_TRUE(IsThreadsRun());

  // The event stays set, so this frees both runs, and the new run of a below finds it set and
  // fails at once.
  Release.Set();
  WaitFinished(a);
  WaitFinished(b);
  EXPECT_FALSE(IsThreadsRun());
  RunThread(Vault.DB(), a);  // failed before: a new object replaces it
  // The count proves the replacement, as a new object may get the freed one's address. The failed
  // run of b stays, which keeps the list at two.
  EXPECT_EQ(Destroyed, 1);
  EXPECT_NE(SyncThreadList()->Find(a), nullptr);
  EXPECT_EQ(SyncThreadList()->Count(), 2);
}

// A run tells the statistics the kind of sync once a day, never the profile's name.
TEST_F(SyncThreadListTest, ARunReportsItsKindOfSyncOnceADay)
{
  TUsageRecorder Usage;
  // Both names share a marker word, so one search of the sent bodies finds either name.
  const int32_t a = AddProfile(stOwnCloud, "Canary home");
  const int32_t b = AddProfile(stOwnCloud, "Canary work");
  RunThread(Vault.DB(), a);
  WaitFinished(a);
  RunThread(Vault.DB(), b);
  WaitFinished(b);
  RunThread(Vault.DB(), 4242);  // no such profile: no kind to report
  // Two runs of one kind on one day give a single event, and the run without a profile adds none.
  EXPECT_EQ(Usage.Events(), QStringList{GetSyncName(stOwnCloud)});
  for (const QByteArray& Body : Usage.Bodies())
    EXPECT_FALSE(Body.contains("Canary")) << Body.toStdString();
}

TEST_F(SyncThreadListTest, RunAndWaitQuestionsAnswerFalseWithoutAList)
{
  EXPECT_FALSE(IsThreadsRun());
  EXPECT_FALSE(IsThreadsWait());
  const int32_t id = AddProfile(stOwnCloud, "A");
  RunThread(Vault.DB(), id);
  WaitFinished(id);
  // Frees the list, so the questions below are asked with a null SyncThreadList, as they were
  // before the first run.
  ThreadsDone();
  EXPECT_EQ(SyncThreadList(), nullptr);
  EXPECT_FALSE(IsThreadsRun());
  EXPECT_FALSE(IsThreadsWait());
}

// A phone profile idles in its message loop until the phone connects.
class PhoneThreadTest : public SyncThreadListTest
{
protected:
  PhoneThreadTest()
  {
    // Stands in for the phone sync's work. The name is copied because the profile is gone once the
    // run ends, and it is written before the thread starts to wait, so a test reads it after
    // IsThreadsWait turns true.
    TSynchrThread::SetSyncEntry(stiPhone, [this](TDB&, TThreadParam& Param, TSynchrThread& Thread) {
      NameDuringRun = Param.FName;
      Thread.ExecuteMessages();
    });
  }
  QString NameDuringRun;
};

TEST_F(PhoneThreadTest, AWaitingThreadIsNotRunningAndTheStopEventEndsIt)
{
  const int32_t id = AddProfile(stiPhone, "Phone");
  RunThread(Vault.DB(), id);
  TBaseSynchrThread* thread = SyncThreadList()->Find(id);
  // The thread counts as waiting only once it has reached its message loop, which takes a moment
  // after the start.
  while (!IsThreadsWait())
    QThread::yieldCurrentThread();
  EXPECT_FALSE(IsThreadsRun());

  TDBEvents::DoEvent(dbeStopThreads);  // returns only when no thread waits
  EXPECT_FALSE(IsThreadsWait());
  EXPECT_TRUE(thread->Finished());
  EXPECT_TRUE(thread->wait(10000));
  EXPECT_TRUE(thread->Error().isEmpty());
}

TEST_F(PhoneThreadTest, TheProfileIsTheRunsOwnAndWhatTheWindowReadsOutlivesIt)
{
  const int32_t phone = AddProfile(stiPhone, "Phone");
  const int32_t calDav = AddProfile(stCalDav, "Calendar");
  RunThread(Vault.DB(), phone);
  RunThread(Vault.DB(), calDav);
  auto* thread = static_cast<TSynchrThread*>(SyncThreadList()->Find(phone));
  while (!IsThreadsWait())
    QThread::yieldCurrentThread();
  EXPECT_EQ(NameDuringRun, "Phone");
  thread->Terminate();
  WaitFinished(phone);
  EXPECT_EQ(thread->ThreadParam(), nullptr);  // the body's profile list is gone
  EXPECT_EQ(thread->SyncType(), stiPhone);

  // A type the phone thread cannot run ends with an error under the profile's name.
  TBaseSynchrThread* other = WaitFinished(calDav);
  EXPECT_EQ(other->Error(), "T1041");
  EXPECT_EQ(other->SyncType(), stCalDav);
  ASSERT_NE(other->GetStatus(), nullptr);
  EXPECT_EQ(other->GetStatus()->Title(), "Calendar");
}

TEST_F(SyncThreadListTest, AProfileWithoutARowRunsNothingAndEndsWithoutError)
{
  // The id still gets a thread and a row in the list; only the work is left out.
  RunThread(Vault.DB(), 4242);
  TBaseSynchrThread* thread = WaitFinished(4242);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(thread->Error().isEmpty());
}

// A run that waits for the user (a prompt through the main thread).
class PromptingThreadTest : public SyncThreadListTest
{
protected:
  PromptingThreadTest()
  {
    // Synchronize blocks the sync thread until the main thread has run the call or the call is
    // withdrawn; it returns false in the second case.
    Body = [this](TTestThread& self) {
      Asked = true;
      const bool answered = self.Synchronize([this] { ++PromptsShown; });
      Answered = answered;
    };
  }
  void WaitUntilAsking()
  {
    // Only yields: serving the main thread's calls here would show the prompt and end the wait the
    // tests need.
    while (!MainThreadCall::HasPendingCalls())
      QThread::yieldCurrentThread();
  }
  std::atomic<bool> Asked{false};
  std::atomic<bool> Answered{false};
  // Changed only inside the synchronized call, which runs on the main thread, so it needs no
  // atomic.
  int PromptsShown = 0;
};

TEST_F(PromptingThreadTest, ClosingTheVaultWhileARunWaitsForAPromptEndsWithoutDeadlock)
{
  const int32_t id = AddProfile(stOwnCloud, "Cloud");
  RunThread(Vault.DB(), id);
  WaitUntilAsking();

  // The close sequence of the main window, without the modal window.
  ThreadsOnProgramExit();
  TDBEvents::DoEvent(dbeStopThreads);
  EXPECT_TRUE(IsThreadsRun());  // asking the user is running, not waiting
  // The run waits for the main thread while the main thread waits for the run, so the pending call
  // has to be withdrawn for this to return.
  ThreadsDone();
  EXPECT_EQ(Destroyed, 1);
  EXPECT_FALSE(Answered);
  EXPECT_EQ(PromptsShown, 0);  // withdrawn, never shown after the stop
}

TEST_F(PromptingThreadTest, DeletingTheProfileOfARunThatWaitsForAPromptDoesNotWaitForIt)
{
  const int32_t id = AddProfile(stOwnCloud, "Cloud");
  ThreadsInit(Vault.DB(), false);
  RunThread(Vault.DB(), id);
  WaitUntilAsking();
  TBaseSynchrThread* thread = SyncThreadList()->Find(id);

  Vault.DB().ExecWriteSQL(1, "delete from ThreadView where idThread=:P0", id, false);
  ThreadsUpdate();  // must not wait for the run under the list's lock
  EXPECT_EQ(SyncThreadList()->Count(), 0);
  // The thread has left the list but is not freed yet, so the pointer taken above holds until the
  // sweep below.
  EXPECT_EQ(Destroyed, 0);

  ASSERT_TRUE(thread->Ended().Wait(20000));  // the stop withdrew its call
  EXPECT_FALSE(Answered);
  SyncThreadList()->Sweep(true);
  EXPECT_EQ(Destroyed, 1);
}

TEST_F(SyncThreadListTest, TheExitRunsKeepTheListAndWithoutThemItIsFreed)
{
  ThreadsInit(Vault.DB(), false);
  const int32_t onExit = AddProfile(stOwnCloud, "Exit", ThreadRunBit(trOnExit));
  ThreadsOnProgramExit();
  // The exit has just started this profile's run, and the list must stay as long as it holds that
  // thread.
  ASSERT_NE(SyncThreadList(), nullptr);
  EXPECT_NE(SyncThreadList()->Find(onExit), nullptr);
  ThreadsDone();

  // With the exit profile gone, the second exit has nothing to start; "Once" has no run bits and
  // runs only when told to.
  Vault.DB().ExecWriteSQL(1, "delete from ThreadView where idThread=:P0", onExit, false);
  ThreadsInit(Vault.DB(), false);
  RunThread(Vault.DB(), AddProfile(stOwnCloud, "Once"));
  WaitFinished(SyncThreadList()->Rows().front()->idThread());
  // Removes the finished run, which leaves the list empty for the exit to free.
  SyncThreadList()->Sweep(true);
  ThreadsOnProgramExit();
  EXPECT_EQ(SyncThreadList(), nullptr);
}
}  // namespace
