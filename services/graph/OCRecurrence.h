#pragma once

#include <QByteArray>
#include <QDate>
#include <cstdint>

enum TOCRecPatternType : std::uint8_t
{
  orptNoRecurrence,
  orptDaily,
  orptWeekly,
  orptAbsoluteMonthly,
  orptRelativeMonthly,
  orptAbsoluteYearly,
  orptRelativeYearly
};
enum TOCDayOfWeek : std::uint8_t
{
  odwSunday,
  odwMonday,
  odwTuesday,
  odwWednesday,
  odwThursday,
  odwFriday,
  odwSaturday
};
// A set of days: bit 0 Sunday … bit 6 Saturday.
using TOCDaysOfWeek = std::uint8_t;
enum TOCWeekIndex : std::uint8_t
{
  owiFirst,
  owiSecond,
  owiThird,
  owiFourth,
  owiLast
};
enum TOCRecRangeType : std::uint8_t
{
  ortDate,
  ortNoEnd,
  ortNumbered
};

// The recurrence of an event or a To Do task: its pattern and its range.
class TOCRecurrence
{
public:
  TOCRecurrence() = default;
  // No recurrence: every field zero but the interval 1 and a range without end.
  void Clear();

  // Reads a recurrence object ({"pattern": …, "range": …}); other texts clear it.
  void ParseJSON(const QByteArray& text);
  // The recurrence object, or "null" without a pattern.
  QByteArray GetJSON() const;

  TOCRecPatternType PatternType = orptNoRecurrence;
  std::uint16_t Interval = 1;
  std::uint8_t Month = 0;
  std::uint8_t DayOfMonth = 0;
  TOCDaysOfWeek DaysOfWeek = 0;
  TOCDayOfWeek FirstDayOfWeek = odwSunday;
  TOCWeekIndex WeekIndex = owiFirst;
  TOCRecRangeType RangeType = ortNoEnd;
  QDate StartDate;
  QDate EndDate;  // invalid: none
  std::int32_t NumberOfOccurrences = 0;

  bool operator==(const TOCRecurrence&) const = default;
};
