/*
 * Pins down an event that holds at most one signal, which a successful wait uses up. A timeout of
 * 0 asks without blocking, so the single-threaded tests can check the state after each step. The
 * threaded ones show that a signal also wakes a waiter in another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/core/AutoResetEvent.h"

namespace
{
TEST(AutoResetEventTest, OneSetLetsOneWaitThroughAndIsKeptUntilTaken)
{
  TAutoResetEvent event;
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  event.Set();  // two signals with nobody waiting are still one
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
  EXPECT_TRUE(TAutoResetEvent(true).Wait(0));
}

TEST(AutoResetEventTest, WaitAnyTakesOnlyTheSignalItAnswers)
{
  TAutoResetEvent a, b, c;
  EXPECT_EQ(TAutoResetEvent::WaitAny({}, 0), -1);
  EXPECT_EQ(TAutoResetEvent::WaitAny({&a, &b, &c}, 0), -1);
  b.Set();
  c.Set();
  // Two events are set, and the one listed first wins: the answer is its position, 1 for b, and c
  // is not touched.
  EXPECT_EQ(TAutoResetEvent::WaitAny({&a, &b, &c}, 0), 1);
  EXPECT_FALSE(b.IsSet());
  EXPECT_TRUE(c.IsSet());  // still there for the next wait
  EXPECT_EQ(TAutoResetEvent::WaitAny({&a, &b, &c}, 0), 2);
  EXPECT_EQ(TAutoResetEvent::WaitAny({&a, &b, &c}, 0), -1);
}

TEST(AutoResetEventTest, EachSetWakesExactlyOneOfSeveralWaiters)
{
  TAutoResetEvent event, release;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (event.Wait(5000))
        ++woken;
    });
  for (int i = 0; i < 3; ++i)
  {
    event.Set();
    // The one taker of this signal counts before the next one is set.
    while (woken.load() < i + 1)
      std::this_thread::yield();
    EXPECT_EQ(woken.load(), i + 1);
  }
  for (auto& waiter : waiters)
    waiter.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_FALSE(event.IsSet());
}

TEST(AutoResetEventTest, WaitAnyWakesWhenAnotherThreadSetsOneEvent)
{
  TAutoResetEvent added, ended;
  // Neither a position nor the -1 of a wait that found nothing, so an index never written would
  // show.
  int index = -2;
  std::thread waiter([&] { index = TAutoResetEvent::WaitAny({&added, &ended}); });
  // The order of the threads does not matter: a signal set before the wait begins is kept for it.
  // The join makes the plain int readable here.
  ended.Set();
  waiter.join();
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(ended.IsSet());
}
}  // namespace
