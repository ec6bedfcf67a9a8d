#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "TestClock.h"
#include "foundation/core/TimerThread.h"

using namespace ZelkTest;

// A timer thread fires at an absolute moment of the one clock and then periodically, in the
// main thread unless told otherwise; the test clock steers it, so no test waits for real time
// except to show that nothing more happens.
namespace
{
constexpr int64_t Minute = 60000;

// Serves the main thread's queue until Done holds or a generous real-time limit passes.
template <typename TDone>
bool ServeUntil(TDone&& Done)
{
  QElapsedTimer Elapsed;
  Elapsed.start();
  while (!Done())
  {
    if (Elapsed.elapsed() > 10000)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Serves the main thread's queue for a short while: long enough for a wrongly armed timer to
// have fired, as "nothing happens" has no moment to wait for.
void ServeBriefly()
{
  QElapsedTimer Elapsed;
  Elapsed.start();
  while (Elapsed.elapsed() < 150)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Records the clock's moment and the thread of every call.
struct TCalls
{
  std::mutex Lock;
  std::vector<QDateTime> Moments;
  std::vector<bool> OnMainThread;

  std::function<void()> Handler()
  {
    return [this] {
      const std::lock_guard guard(Lock);
      Moments.push_back(Clock::CurrentDateTime());
      OnMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    };
  }
  size_t Count()
  {
    const std::lock_guard guard(Lock);
    return Moments.size();
  }
};

TDateTime At(const QDateTime& Moment)
{
  return TDateTime::FromQDateTime(Moment);
}

TEST(TimerThreadTest, ADueTimeInThePastFiresAtOnceAndThenEveryPeriod)
{
  for (const bool Synchronize : {true, false})
  {
    SCOPED_TRACE(Synchronize ? "in the main thread" : "in the timer thread");
    TTestClock TestClock;
    const QDateTime Start = TestClock.CurrentDateTime();
    TCalls Calls;
    TTimerThread Timer(Synchronize);
    Timer.SetOnTimer(Calls.Handler());
    Timer.SetTime(At(Start.addSecs(-3600 - 17)));
    Timer.SetInterval(Minute);
    Timer.SetEnabled(true);
    ASSERT_TRUE(ServeUntil([&] { return Calls.Count() == 1; }));
    // Half a period twice: a call after the first half would carry the earlier moment.
    TestClock.Advance(Minute / 2);
    TestClock.Advance(Minute / 2);
    ASSERT_TRUE(ServeUntil([&] { return Calls.Count() == 2; }));
    TestClock.Advance(Minute);
    ASSERT_TRUE(ServeUntil([&] { return Calls.Count() == 3; }));
    const std::lock_guard guard(Calls.Lock);
    EXPECT_EQ(Calls.Moments, (std::vector<QDateTime>{Start, Start.addMSecs(Minute), Start.addMSecs(2 * Minute)}));
    EXPECT_EQ(Calls.OnMainThread, std::vector<bool>(3, Synchronize));
  }
}

TEST(TimerThreadTest, ADueTimeAheadWaitsForTheClock)
{
  TTestClock TestClock;
  const QDateTime Start = TestClock.CurrentDateTime();
  TCalls Calls;
  TTimerThread Timer;
  Timer.SetOnTimer(Calls.Handler());
  Timer.SetTime(At(Start.addSecs(90)));
  Timer.SetEnabled(true);
  TestClock.Advance(89999);
  ServeBriefly();
  EXPECT_EQ(Calls.Count(), 0u);
  TestClock.Advance(1);
  ASSERT_TRUE(ServeUntil([&] { return Calls.Count() == 1; }));
  EXPECT_EQ(Calls.Moments[0], Start.addSecs(90));
}

TEST(TimerThreadTest, IntervalZeroFiresOnce)
{
  TTestClock TestClock;
  TCalls Calls;
  TTimerThread Timer;
  Timer.SetOnTimer(Calls.Handler());
  Timer.SetTime(At(TestClock.CurrentDateTime().addSecs(10)));
  Timer.SetEnabled(true);
  TestClock.Advance(10000);
  ASSERT_TRUE(ServeUntil([&] { return Calls.Count() == 1; }));
  TestClock.Advance(24 * 3600 * 1000LL);
  ServeBriefly();
  EXPECT_EQ(Calls.Count(), 1u);
}

TEST(TimerThreadTest, OnlyAChangedValueRearmsTheTimer)
{
  TTestClock TestClock;
  TCalls Calls;
  TTimerThread Timer;
  Timer.SetOnTimer(Calls.Handler());
  const TDateTime Past = At(TestClock.CurrentDateTime().addSecs(-5));
  Timer.SetTime(Past);
  Timer.SetEnabled(true);
  ASSERT_TRUE(ServeUntil([&] { return Calls.Count() == 1; }));
  // Re-arming with a past time would fire at once.
  Timer.SetTime(Past);
  Timer.SetInterval(0);
  Timer.SetEnabled(true);
  ServeBriefly();
  EXPECT_EQ(Calls.Count(), 1u);
  Timer.SetTime(Past - 1.0);
  ASSERT_TRUE(ServeUntil([&] { return Calls.Count() == 2; }));
  // Disarmed, it stays quiet however far the clock moves.
  Timer.SetEnabled(false);
  Timer.SetInterval(Minute);
  TestClock.Advance(10 * Minute);
  ServeBriefly();
  EXPECT_EQ(Calls.Count(), 2u);
}

TEST(TimerThreadTest, EndingItFromTheMainThreadNeverWaitsForTheMainThread)
{
  // The timer thread has fired and waits for the main thread, which ends the timer instead of
  // serving the call: the end returns and the queued call is dropped.
  TTestClock TestClock;
  std::atomic<int> Calls{0};
  {
    TTimerThread Timer;
    Timer.SetOnTimer([&] { ++Calls; });
    Timer.SetTime(At(TestClock.CurrentDateTime().addSecs(-1)));
    Timer.SetEnabled(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // let it fire and queue the call
  }
  ServeBriefly();
  EXPECT_EQ(Calls, 0);

  // A handler ends its own timer while the timer thread waits for it; the next period was due
  // already and never comes.
  auto Timer = std::make_unique<TTimerThread>();
  Timer->SetOnTimer([&] {
    ++Calls;
    TestClock.Advance(Minute);
    Timer.reset();
  });
  Timer->SetTime(At(TestClock.CurrentDateTime()));
  Timer->SetInterval(1000);
  Timer->SetEnabled(true);
  ASSERT_TRUE(ServeUntil([&] { return !Timer; }));
  ServeBriefly();
  EXPECT_EQ(Calls, 1);
}

TEST(TimerThreadTest, AHandlerOnTheTimerThreadMayEndItsOwnTimer)
{
  TTestClock TestClock;
  std::atomic<bool> Ended{false};
  auto* Timer = new TTimerThread(false);
  Timer->SetOnTimer([&] {
    delete Timer;
    Ended = true;
  });
  Timer->SetTime(At(TestClock.CurrentDateTime()));
  Timer->SetEnabled(true);
  ASSERT_TRUE(ServeUntil([&] { return Ended.load(); }));
}
}
