#include "foundation/core/Clock.h"

#include <atomic>

namespace
{
std::atomic<IClock*> InstalledClock{nullptr};
}

IClock* SetClock(IClock* clock)
{
  return InstalledClock.exchange(clock);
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
}
