/*
 * Checks that a set TManualResetEvent satisfies every wait until it is reset, and that WaitAny
 * answers with a position in its list, polling with zero timeouts first and then blocking across
 * two threads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "foundation/core/ManualResetEvent.h"

namespace
{
TEST(ManualResetEventTest, StaysSignalledForEveryWaitUntilReset)
{
  TManualResetEvent event;
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));  // manual reset: the first wait did not clear it
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
  EXPECT_TRUE(TManualResetEvent(true).IsSet());
}

TEST(ManualResetEventTest, WaitAnyAnswersTheLowestSignalledIndexOrMinusOne)
{
  TManualResetEvent a, b, c;
  EXPECT_EQ(TManualResetEvent::WaitAny({}, 0), -1);
  EXPECT_EQ(TManualResetEvent::WaitAny({&a, &b, &c}, 0), -1);
  c.Set();
  EXPECT_EQ(TManualResetEvent::WaitAny({&a, &b, &c}, 0), 2);
  b.Set();
  EXPECT_EQ(TManualResetEvent::WaitAny({&a, &b, &c}, 0), 1);
}

TEST(ManualResetEventTest, WaitAnyWakesWhenAnotherThreadSetsOneEvent)
{
  TManualResetEvent stored, cancel, started;
  int index = -2;
  std::thread waiter([&] {
    started.Set();
    index = TManualResetEvent::WaitAny({&stored, &cancel});
  });
  // Proves only that the waiter runs; cancel stays set, so index becomes 1 even if WaitAny starts
  // later.
  started.Wait();
  cancel.Set();
  waiter.join();
  EXPECT_EQ(index, 1);
}
}  // namespace
