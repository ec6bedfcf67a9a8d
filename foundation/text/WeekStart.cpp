#include "foundation/text/WeekStart.h"

#include <cmath>

TDateTime StartOfTheWeek(TDateTime Date)
{
  const int64_t Day = static_cast<int64_t>(std::trunc(Date.Value()));
  // Day 0 (30 December 1899) was a Saturday: (day mod 7) counts the days since the last
  // Saturday, so shifting by 5 − FirstDayOfWeek counts them since the first day of the week.
  const int64_t Shifted = Day - FirstDayOfWeek.load() + 5;
  const int64_t SinceFirstDay = ((Shifted % 7) + 7) % 7;
  return TDateTime(static_cast<double>(Day - SinceFirstDay));
}
