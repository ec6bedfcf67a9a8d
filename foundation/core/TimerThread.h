#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/core/DateTime.h"

// A timer on a thread of its own that fires at an absolute local date-time and then every
// Interval milliseconds, independent of any window's event loop: the sync scheduler and the
// mail check timers run on it. "Now" is the one clock's (Clock.h), so a test clock steers it;
// the thread also wakes when that clock jumps.
//
// Created running but disarmed. Arm it with SetEnabled(true) after SetTime (and SetInterval).
// A due time in the past fires at once and the period counts from that call. Interval 0 fires
// once; the timer then stays quiet until Time, Interval or Enabled changes. Calls that fall due
// while the handler still runs are merged into one.
//
// With SynchronizeOnTimer (the default) OnTimer runs on the main thread (MainThreadCall) while
// the timer thread waits for it, so a handler may touch the user interface; without an
// application object, or with SynchronizeOnTimer false, it runs on the timer thread. Destroying
// the timer on the main thread never waits for the main thread: a call still queued there is
// withdrawn. The handler may destroy its own timer.
//
// The setters are meant for the owner's thread; they only store the value and wake the thread,
// and only when the value changes.
class TTimerThread
{
public:
  explicit TTimerThread(bool SynchronizeOnTimer = true);
  // Ends the thread and waits for it; a handler running on the main thread at that moment may
  // still finish, but no further call starts.
  ~TTimerThread();
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  TDateTime GetTime() const;
  void SetTime(TDateTime Value);
  uint32_t GetInterval() const;
  void SetInterval(uint32_t Value);
  bool GetEnabled() const;
  void SetEnabled(bool Value);
  bool GetSynchronizeOnTimer() const;
  void SetSynchronizeOnTimer(bool Value);
  // The handler; empty for none. Guarded, as the thread reads it while the owner may set it.
  void SetOnTimer(std::function<void()> Value);

  // Wakes the thread, which re-arms from Time, Interval and Enabled as they are now.
  void UpdateTimer();

private:
  struct TState;
  std::shared_ptr<TState> FState;
};
