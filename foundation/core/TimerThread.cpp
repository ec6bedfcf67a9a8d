#include "foundation/core/TimerThread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/core/Clock.h"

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
    QCoreApplication* application = QCoreApplication::instance();
    if (!state->SynchronizeOnTimer || !application)
    {
      lock.unlock();
      handler();
      lock.lock();
      return;
    }
    // Waiting on our own condition instead of a blocking queued call lets the owner end the
    // timer from the main thread while this call is still queued there.
    auto done = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
      application,
      [state, done, handler] {
        {
          const std::lock_guard guard(state->Lock);
          if (state->Terminated)
            return;
        }
        handler();
        const std::lock_guard guard(state->Lock);
        *done = true;
        state->Wake.notify_all();
      },
      Qt::QueuedConnection);
    state->Wake.wait(lock, [&] { return state->Terminated || *done; });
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
  Clock::RemoveMovedListener(FState->ListenerID);
  if (FState->Thread.get_id() == std::this_thread::get_id())
    FState->Thread.detach();  // destroyed by its own handler: the thread ends on its own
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
