#include "foundation/core/WaitableEvent.h"

#include <algorithm>
#include <chrono>

TWaitableEvent::TWaitableEvent(bool Signalled, bool AutoReset) : FSignalled(Signalled), FAutoReset(AutoReset) {}

TWaitableEvent::~TWaitableEvent() = default;

void TWaitableEvent::Set()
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

void TWaitableEvent::Reset()
{
  const std::lock_guard guard(FLock);
  FSignalled = false;
}

bool TWaitableEvent::IsSet() const
{
  const std::lock_guard guard(FLock);
  return FSignalled;
}

bool TWaitableEvent::Take()
{
  const std::lock_guard guard(FLock);
  const bool Was = FSignalled;
  if (FAutoReset)
    FSignalled = false;
  return Was;
}

void TWaitableEvent::AddWaiter(TWaiter* Waiter)
{
  const std::lock_guard guard(FLock);
  FWaiters.push_back(Waiter);
}

void TWaitableEvent::RemoveWaiter(TWaiter* Waiter)
{
  const std::lock_guard guard(FLock);
  FWaiters.erase(std::remove(FWaiters.begin(), FWaiters.end(), Waiter), FWaiters.end());
}

int TWaitableEvent::WaitAny(const std::vector<TWaitableEvent*>& Events, int TimeoutMs)
{
  if (Events.empty())
    return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(TimeoutMs, 0));
  TWaiter waiter;
  for (TWaitableEvent* event : Events)
    event->AddWaiter(&waiter);
  int result = -1;
  for (;;)
  {
    // The events are asked themselves: the waiter's flag only says that one of them was set
    // since, and it may have been reset or taken by another wait again.
    for (size_t i = 0; i < Events.size() && result < 0; ++i)
      if (Events[i]->Take())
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
    waiter.Signalled = false;
  }
  for (TWaitableEvent* event : Events)
    event->RemoveWaiter(&waiter);
  // A signal set between the time-out and the removal is still this wait's.
  for (size_t i = 0; i < Events.size() && result < 0; ++i)
    if (Events[i]->Take())
      result = int(i);
  return result;
}
