#include "foundation/core/ServedWork.h"

#include "foundation/core/MainThreadCall.h"
#include "foundation/core/StatusDisplay.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Counts the pulses of the status display and the threads they come from.
struct TPulseCounter : IStatusDisplay
{
  TPulseCounter() { SetStatusDisplay(this); }
  ~TPulseCounter() override { SetStatusDisplay(nullptr); }
  void Pulse() override
  {
    if (std::this_thread::get_id() != Caller)
      ++Elsewhere;
    ++Pulses;
  }
  void NextStep() override {}
  void Progress(int, int) override {}
  const std::thread::id Caller = std::this_thread::get_id();
  std::atomic<int> Pulses{0};
  std::atomic<int> Elsewhere{0};
};

void WaitFor(const std::function<bool()>& Condition)
{
  while (!Condition())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
}

// The work runs on a thread of its own and the caller is served until it ends: the work waits
// for the caller's pulses and for a call it hands to the main thread, which only a caller that
// goes on serving can give.
TEST(ServedWorkTest, WorkRunsElsewhereWhileTheCallerPulsesAndServesCalls)
{
  const TPulseCounter Display;
  std::thread::id WorkThread;
  std::thread::id WaitingThread;
  bool Served = false;
  TServedWork().Run(
    [&] {
      WorkThread = std::this_thread::get_id();
      WaitFor([&] { return Display.Pulses >= 3; });
      MainThreadCall::Synchronize([&] { Served = true; });
    },
    [&] { WaitingThread = std::this_thread::get_id(); });
  EXPECT_NE(WorkThread, std::this_thread::get_id());
  EXPECT_EQ(WaitingThread, std::this_thread::get_id());
  EXPECT_TRUE(Served);
  EXPECT_GE(Display.Pulses, 3);
  EXPECT_EQ(Display.Elsewhere, 0);
}

// The caller looks at the work's steps while it runs, and once more after it ended: what the
// work reported last is seen before Run returns, however soon after a look it ended.
TEST(ServedWorkTest, TheCallerSeesTheStepsAndTheLastOne)
{
  std::atomic<int> Reported{0};
  std::atomic<int> Seen{0};
  TServedWork().Run(
    [&] {
      Reported = 1;
      WaitFor([&] { return Seen >= 1; });
      Reported = 2;
    },
    [&] { Seen = Reported.load(); });
  EXPECT_EQ(Seen, 2);
}

TEST(ServedWorkTest, FailuresComeBackToTheCallerAfterTheWorkEnded)
{
  struct Case
  {
    const char* Name;
    bool WorkThrows;
    bool WaitingThrows;
    const char* Message;
  };
  for (const Case& C : {Case{"the work's", true, false, "work failed"},
                        Case{"the caller's own, while it waits", false, true, "waiting failed"}})
  {
    SCOPED_TRACE(C.Name);
    std::atomic<bool> Ended{false};
    try
    {
      TServedWork().Run(
        [&] {
          // The caller fails at its first look, before the work ends.
          if (C.WaitingThrows)
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * TServedWork::PulseMs));
          Ended = true;
          if (C.WorkThrows)
            throw Exception("work failed");
        },
        [&] {
          if (C.WaitingThrows)
            throw Exception("waiting failed");
        });
      ADD_FAILURE() << "no failure came back";
    }
    catch (const Exception& E)
    {
      EXPECT_EQ(E.Message(), C.Message);
    }
    EXPECT_TRUE(Ended) << "Run returned before the work, which uses the caller's objects, ended";
  }
}
