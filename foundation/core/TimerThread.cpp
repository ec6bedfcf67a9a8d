#include "foundation/core/TimerThread.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/core/Clock.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/core/ManualResetEvent.h"

namespace
{
// The longest real-time sleep between two looks at the clock: the system's clock may be set or
// change its offset without telling anyone.
constexpr int64_t MaxSleepMSecs = 60000;

int64_t NowMSecs()
{
  return Clock::CurrentDateTime().toMSecsSinceEpoch();
}
}

// Everything the thread touches lives here and is shared with it, so that a timer destroyed by
// its own handler (on the timer thread) or a call still queued on the main thread never reads
// freed memory.
struct TTimerThread::TState
{
  mutable std::mutex Lock;
  std::condition_variable Wake;
  bool Terminated = false;
  uint64_t Generation = 0;  // raised by every change that re-arms
  uint64_t ClockMoves = 0;  // raised when the clock jumps
  TDateTime Time;
  uint32_t Interval = 0;
  bool Enabled = false;
  bool SynchronizeOnTimer = true;
  std::function<void()> OnTimer;
  int ListenerID = 0;
  std::thread Thread;
  TManualResetEvent Cancel;  // set when the timer ends: withdraws a call the main thread has not begun
  std::atomic<bool> InMainThreadHandler{false};

  void Rearm()
  {
    ++Generation;
    Wake.notify_all();
  }

  // Called and left with Lock held; the handler itself runs without it.
  static void Fire(const std::shared_ptr<TState>& state, std::unique_lock<std::mutex>& lock)
  {
    std::function<void()> handler = state->OnTimer;
    if (!handler)
      return;
    const bool synchronize = state->SynchronizeOnTimer;
    lock.unlock();
    if (!synchronize)
      handler();
    else
      // Withdrawn when the owner ends the timer before the main thread took the call up.
      MainThreadCall::Synchronize(
        [&] {
          struct TRunning
          {
            std::atomic<bool>& Flag;
            ~TRunning() { Flag = false; }
          } running{state->InMainThreadHandler};
          running.Flag = true;
          handler();
        },
        &state->Cancel);
    lock.lock();
  }

  static void Execute(std::shared_ptr<TState> state)
  {
    std::unique_lock lock(state->Lock);
    while (!state->Terminated)
    {
      const uint64_t generation = state->Generation;
      const auto rearmed = [&] { return state->Terminated || state->Generation != generation; };
      if (!state->Enabled)
      {
        state->Wake.wait(lock, rearmed);
        continue;
      }
      const uint32_t interval = state->Interval;
      // A due time in the past fires at once; the period counts from there.
      int64_t due = std::max<int64_t>(state->Time.ToQDateTime().toMSecsSinceEpoch(), NowMSecs());
      bool armed = true;
      while (armed && !rearmed())
      {
        const int64_t now = NowMSecs();
        if (now >= due)
        {
          Fire(state, lock);
          if (interval == 0)
            armed = false;
          else
            while (due <= now)
              due += interval;
          continue;
        }
        const uint64_t clockMoves = state->ClockMoves;
        state->Wake.wait_for(lock, std::chrono::milliseconds(std::min(due - now, MaxSleepMSecs)),
                             [&] { return rearmed() || state->ClockMoves != clockMoves; });
      }
      state->Wake.wait(lock, rearmed);
    }
  }
};

TTimerThread::TTimerThread(bool SynchronizeOnTimer) : FState(std::make_shared<TState>())
{
  FState->SynchronizeOnTimer = SynchronizeOnTimer;
  TState* state = FState.get();
  FState->ListenerID = Clock::AddMovedListener([state] {
    const std::lock_guard guard(state->Lock);
    ++state->ClockMoves;
    state->Wake.notify_all();
  });
  FState->Thread = std::thread(&TState::Execute, FState);
}

TTimerThread::~TTimerThread()
{
  {
    const std::lock_guard guard(FState->Lock);
    FState->Terminated = true;
    FState->Enabled = false;
    FState->Wake.notify_all();
  }
  FState->Cancel.Set();
  Clock::RemoveMovedListener(FState->ListenerID);
  // Destroyed by its own handler, on the timer thread or on the main thread while the timer
  // thread waits for that call: the thread ends on its own once the handler has returned.
  if (FState->Thread.get_id() == std::this_thread::get_id() || FState->InMainThreadHandler)
    FState->Thread.detach();
  else
    FState->Thread.join();
}

TDateTime TTimerThread::GetTime() const
{
  const std::lock_guard guard(FState->Lock);
  return FState->Time;
}

void TTimerThread::SetTime(TDateTime Value)
{
  const std::lock_guard guard(FState->Lock);
  if (FState->Time == Value)
    return;
  FState->Time = Value;
  FState->Rearm();
}

uint32_t TTimerThread::GetInterval() const
{
  const std::lock_guard guard(FState->Lock);
  return FState->Interval;
}

void TTimerThread::SetInterval(uint32_t Value)
{
  const std::lock_guard guard(FState->Lock);
  if (FState->Interval == Value)
    return;
  FState->Interval = Value;
  FState->Rearm();
}

bool TTimerThread::GetEnabled() const
{
  const std::lock_guard guard(FState->Lock);
  return FState->Enabled;
}

void TTimerThread::SetEnabled(bool Value)
{
  const std::lock_guard guard(FState->Lock);
  if (FState->Enabled == Value)
    return;
  FState->Enabled = Value;
  FState->Rearm();
}

bool TTimerThread::GetSynchronizeOnTimer() const
{
  const std::lock_guard guard(FState->Lock);
  return FState->SynchronizeOnTimer;
}

void TTimerThread::SetSynchronizeOnTimer(bool Value)
{
  const std::lock_guard guard(FState->Lock);
  FState->SynchronizeOnTimer = Value;
}

void TTimerThread::SetOnTimer(std::function<void()> Value)
{
  const std::lock_guard guard(FState->Lock);
  FState->OnTimer = std::move(Value);
}

void TTimerThread::UpdateTimer()
{
  const std::lock_guard guard(FState->Lock);
  FState->Rearm();
}
