#include "foundation/core/Clock.h"

#include <algorithm>
#include <atomic>
#include <ctime>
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

// The system's local date and time of day without a QDateTime: item stamps and log lines ask
// for them thousands of times in a row, and a local QDateTime re-reads the zone file each
// time. localtime_r uses the zone rules of the last tzset, which every local QDateTime
// conversion anywhere in the program refreshes.
bool SystemLocalNow(QDate& date, QTime& time)
{
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0)
    return false;
  // Asked for every traced statement and stamped item: the local time of a second is worked out
  // once, again when the zone was set anew (tzset) in between.
  thread_local time_t lastSecond = -1;
  thread_local long lastZone = 0;
  thread_local const char* lastNames[2] = {nullptr, nullptr};
  thread_local tm local{};
  if (now.tv_sec != lastSecond || ::timezone != lastZone || ::tzname[0] != lastNames[0] ||
      ::tzname[1] != lastNames[1])
  {
    lastSecond = -1;
    if (!localtime_r(&now.tv_sec, &local))
      return false;
    lastSecond = now.tv_sec;
    lastZone = ::timezone;
    lastNames[0] = ::tzname[0];
    lastNames[1] = ::tzname[1];
  }
  date = QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // A leap second is told as the last second of its minute.
  time = QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(now.tv_nsec / 1000000));
  return date.isValid() && time.isValid();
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
  QDate date;
  QTime time;
  if (!InstalledClock.load() && SystemLocalNow(date, time))
    return TDateTime::FromQDate(date, time);
  return TDateTime::FromQDateTime(CurrentDateTime());
}

QDate Today()
{
  QDate date;
  QTime time;
  if (!InstalledClock.load() && SystemLocalNow(date, time))
    return date;
  return CurrentDateTime().date();
}

QTime CurrentTime()
{
  QDate date;
  QTime time;
  if (!InstalledClock.load() && SystemLocalNow(date, time))
    return time;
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
