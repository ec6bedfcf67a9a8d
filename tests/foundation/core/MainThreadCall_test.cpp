/*
 * Tests calls that a worker thread hands to the main thread and waits for. TCaller starts such a
 * worker, while the test plays the main thread and decides when calls are served, cancelled or
 * refused. The worker sets Done once its call has run, raised or been withdrawn; the results are
 * read after that.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <stdexcept>
#include <thread>

#include "foundation/core/MainThreadCall.h"
#include "foundation/core/ManualResetEvent.h"

namespace
{
// A worker that makes one call to the main thread and records what it answered.
struct TCaller
{
  TManualResetEvent Cancel, Done;
  bool Answer = false;
  bool Ran = false;
  QThread* RanOn = nullptr;
  std::string Error;
  std::thread Worker;

  explicit TCaller(std::function<void()> Extra = {})
  {
    Worker = std::thread([this, Extra] {
      try
      {
        Answer = MainThreadCall::Synchronize(
          [this, Extra] {
            Ran = true;
            RanOn = QThread::currentThread();
            if (Extra)
              Extra();
          },
          &Cancel);
      }
      catch (const std::exception& e)
      {
        Error = e.what();
      }
      // Reached after an exception as well, so a test waiting for Done does not hang on a failed
      // call.
      Done.Set();
    });
  }
  // The worker uses this object through its captured pointer, so it has to end before the members
  // go.
  ~TCaller()
  {
    if (Worker.joinable())
      Worker.join();
  }
};

class MainThreadCallTest : public ::testing::Test
{
protected:
  // Opens calls again after a test that closed them and serves what is left, so the next test
  // starts from the same state.
  ~MainThreadCallTest() override
  {
    MainThreadCall::CloseCalls(false);
    MainThreadCall::ServeCalls();
  }
};

TEST_F(MainThreadCallTest, AWorkersCallRunsOnTheMainThreadWhileTheMainThreadWaitsForTheWorker)
{
  TCaller caller;
  ASSERT_TRUE(MainThreadCall::WaitServingCalls(caller.Done, 10000));
  EXPECT_TRUE(caller.Answer);
  EXPECT_TRUE(caller.Ran);
  EXPECT_EQ(caller.RanOn, QThread::currentThread());
}

TEST_F(MainThreadCallTest, ACallCancelledBeforeItStartsIsWithdrawnAndNeverRuns)
{
  // Whether the worker withdraws it first or the main thread comes to it first: it never runs.
  for (bool serveAtOnce : {false, true})
  {
    SCOPED_TRACE(serveAtOnce);
    TCaller caller;
    // Waits until the call is queued, so that Cancel meets a waiting call and not one still to be
    // made.
    while (!MainThreadCall::HasPendingCalls())
      std::this_thread::yield();
    caller.Cancel.Set();
    if (serveAtOnce)
      MainThreadCall::ServeCalls();
    ASSERT_TRUE(caller.Done.Wait(10000));  // the worker did not need the main thread to end
    // Serving once more shows that the withdrawn call is no longer in the queue.
    MainThreadCall::ServeCalls();
    EXPECT_FALSE(caller.Answer);
    EXPECT_FALSE(caller.Ran);
  }
}

TEST_F(MainThreadCallTest, ACallCancelledWhileItRunsIsWaitedForToItsEnd)
{
  // The lambda needs a pointer to an object still under construction. It runs only when the main
  // thread serves calls, which happens after self is set.
  TCaller* self = nullptr;
  TCaller caller([&] { self->Cancel.Set(); });
  self = &caller;
  ASSERT_TRUE(MainThreadCall::WaitServingCalls(caller.Done, 10000));
  EXPECT_TRUE(caller.Ran);
  EXPECT_TRUE(caller.Answer);
}

TEST_F(MainThreadCallTest, ClosingWithdrawsTheWaitingCallsAndRefusesNewOnes)
{
  TCaller waiting;
  // The call cannot run: the main thread serves nothing here.
  while (!MainThreadCall::HasPendingCalls())
    std::this_thread::yield();
  MainThreadCall::CloseCalls(true);
  ASSERT_TRUE(waiting.Done.Wait(10000));
  EXPECT_FALSE(waiting.Answer);
  EXPECT_FALSE(waiting.Ran);

  TCaller refused;
  ASSERT_TRUE(refused.Done.Wait(10000));
  EXPECT_FALSE(refused.Answer);
  EXPECT_FALSE(refused.Ran);
}

TEST_F(MainThreadCallTest, AnExceptionOfTheCallReachesTheWorker)
{
  TCaller caller([] { throw std::runtime_error("boom"); });
  ASSERT_TRUE(MainThreadCall::WaitServingCalls(caller.Done, 10000));
  EXPECT_EQ(caller.Error, "boom");
}

TEST_F(MainThreadCallTest, OnTheMainThreadTheCallRunsAtOnce)
{
  bool ran = false;
  // Nobody serves the queue here, so a queued call would leave the main thread waiting for itself.
  EXPECT_TRUE(MainThreadCall::Synchronize([&] { ran = true; }));
  EXPECT_TRUE(ran);
}
}  // namespace
