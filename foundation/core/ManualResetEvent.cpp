/*
 * Lets one thread wait for several events at once. The waiting thread enters a waiter on its own
 * stack into each event's list, and Set marks and wakes the waiters it finds there. WaitAny enters
 * its waiter before it asks the events, so a Set in between is not lost. Locks are taken in the
 * order event, then waiter.
 */
#include "foundation/core/ManualResetEvent.h"

#include <algorithm>
#include <chrono>

TManualResetEvent::TManualResetEvent(bool Signalled) : FSignalled(Signalled) {}

TManualResetEvent::~TManualResetEvent() = default;

void TManualResetEvent::Set()
{
  const std::lock_guard guard(FLock);
  FSignalled = true;
  // Under the event's lock, so that a waiter being removed is never woken after it left.
  for (TWaiter* waiter : FWaiters)
  {
    const std::lock_guard waiterGuard(waiter->Lock);
    waiter->Signalled = true;
    waiter->Woken.notify_all();
  }
}

void TManualResetEvent::Reset()
{
  const std::lock_guard guard(FLock);
  FSignalled = false;
}

bool TManualResetEvent::IsSet() const
{
  const std::lock_guard guard(FLock);
  return FSignalled;
}

bool TManualResetEvent::Wait(int TimeoutMs)
{
  return WaitAny({this}, TimeoutMs) == 0;
}

void TManualResetEvent::AddWaiter(TWaiter* Waiter)
{
  const std::lock_guard guard(FLock);
  FWaiters.push_back(Waiter);
}

void TManualResetEvent::RemoveWaiter(TWaiter* Waiter)
{
  const std::lock_guard guard(FLock);
  // Takes out every entry of the waiter, since an event listed twice in one wait holds it twice.
  FWaiters.erase(std::remove(FWaiters.begin(), FWaiters.end(), Waiter), FWaiters.end());
}

int TManualResetEvent::WaitAny(std::initializer_list<TManualResetEvent*> Events, int TimeoutMs)
{
  return WaitAny(std::vector<TManualResetEvent*>(Events), TimeoutMs);
}

int TManualResetEvent::WaitAny(const std::vector<TManualResetEvent*>& Events, int TimeoutMs)
{
  if (Events.empty())
    return -1;
  // Fixed once, so a wake-up that finds no event set does not lengthen the wait. With 0 the events
  // are asked and the wait ends at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(TimeoutMs, 0));
  TWaiter waiter;
  for (TManualResetEvent* event : Events)
    event->AddWaiter(&waiter);
  int result = -1;
  for (;;)
  {
    // The events are asked themselves: the waiter's flag only says that one of them was set
    // since, and it may have been reset again.
    for (size_t i = 0; i < Events.size() && result < 0; ++i)
      if (Events[i]->IsSet())
        result = int(i);
    if (result >= 0)
      break;
    std::unique_lock lock(waiter.Lock);
    if (!waiter.Signalled)
    {
      if (TimeoutMs < 0)
        waiter.Woken.wait(lock, [&] { return waiter.Signalled; });
      else if (!waiter.Woken.wait_until(lock, deadline, [&] { return waiter.Signalled; }))
        break;
    }
    // Cleared before the events are asked again: a Set from here on marks the waiter anew and the
    // next wait returns at once.
    waiter.Signalled = false;
  }
  for (TManualResetEvent* event : Events)
    event->RemoveWaiter(&waiter);
  if (result < 0)
    for (size_t i = 0; i < Events.size() && result < 0; ++i)
      if (Events[i]->IsSet())
        result = int(i);
  return result;
}
