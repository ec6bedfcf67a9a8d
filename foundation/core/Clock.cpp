#include "foundation/core/Clock.h"

#include <atomic>
#include <map>
#include <mutex>

namespace
{
std::atomic<IClock*> InstalledClock{nullptr};

struct TMovedListeners
{
  std::mutex Lock;
  std::map<int, std::function<void()>> Listeners;
  int LastID = 0;
};

TMovedListeners& MovedListeners()
{
  static TMovedListeners listeners;
  return listeners;
}
}

IClock* SetClock(IClock* clock)
{
  IClock* previous = InstalledClock.exchange(clock);
  Clock::NotifyMoved();
  return previous;
}

namespace Clock
{
QDateTime CurrentDateTime()
{
  const IClock* clock = InstalledClock.load();
  return clock ? clock->CurrentDateTime().toLocalTime() : QDateTime::currentDateTime();
}

TDateTime Now()
{
  return TDateTime::FromQDateTime(CurrentDateTime());
}

QDate Today()
{
  return CurrentDateTime().date();
}

QTime CurrentTime()
{
  return CurrentDateTime().time();
}

int AddMovedListener(std::function<void()> listener)
{
  TMovedListeners& listeners = MovedListeners();
  const std::lock_guard guard(listeners.Lock);
  const int id = ++listeners.LastID;
  listeners.Listeners.emplace(id, std::move(listener));
  return id;
}

void RemoveMovedListener(int id)
{
  TMovedListeners& listeners = MovedListeners();
  const std::lock_guard guard(listeners.Lock);
  listeners.Listeners.erase(id);
}

void NotifyMoved()
{
  // Called under the lock, so that a removed listener is never called afterwards.
  TMovedListeners& listeners = MovedListeners();
  const std::lock_guard guard(listeners.Lock);
  for (const auto& [id, listener] : listeners.Listeners)
    listener();
}
}
