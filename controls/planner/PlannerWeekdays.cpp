#include "controls/planner/PlannerWeekdays.h"

#include <bit>
#include <cmath>

namespace
{
constexpr int32_t AllDays = 127;

int64_t DayNumber(TDateTime date)
{
  return static_cast<int64_t>(std::trunc(date.Value()));
}

// 1899-12-30, day 0, was a Saturday.
int IsoWeekDayOf(int64_t day)
{
  return static_cast<int>(((day + 5) % 7 + 7) % 7) + 1;
}

bool DayVisible(int32_t mask, int64_t day)
{
  return (mask >> (IsoWeekDayOf(day) - 1)) & 1;
}

// Visible days among the `count` days from `first` on.
int VisibleAmong(int32_t mask, int64_t first, int count)
{
  const int perWeek = std::popcount(static_cast<uint32_t>(mask));
  int visible = count / 7 * perWeek;
  for (int i = count / 7 * 7; i < count; ++i)
    visible += DayVisible(mask, first + i);
  return visible;
}
}

int IsoWeekDay(TDateTime date)
{
  return IsoWeekDayOf(DayNumber(date));
}

bool IsWeekDayVisible(int32_t visibleDays, TDateTime date)
{
  return DayVisible(visibleDays & AllDays, DayNumber(date));
}

int RealToVisibleDay(int32_t visibleDays, TDateTime startDate, int index)
{
  const int32_t mask = visibleDays & AllDays;
  const int64_t start = DayNumber(startDate);
  if (!DayVisible(mask, start + index))
    return index >= 0 ? -1 : 1;
  if (index >= 0)
    return VisibleAmong(mask, start, index + 1) - 1;
  return -VisibleAmong(mask, start + index, -index);
}

int VisibleToRealDay(int32_t visibleDays, TDateTime startDate, int index)
{
  const int32_t mask = visibleDays & AllDays;
  const int perWeek = std::popcount(static_cast<uint32_t>(mask));
  if (perWeek == 0)
    return index;
  const int64_t start = DayNumber(startDate);
  // The n-th visible day (n ≥ 1) going forwards from offset 0 or backwards from offset -1:
  // whole weeks first, then at most one more week day by day.
  const int n = index >= 0 ? index + 1 : -index;
  const int step = index >= 0 ? 1 : -1;
  int offset = (n - 1) / perWeek * 7 * step;
  int wanted = (n - 1) % perWeek + 1;
  int day = index >= 0 ? offset : offset - 1;
  for (;; day += step)
    if (DayVisible(mask, start + day) && --wanted == 0)
      return day;
}
