/*
 * Converts the stored day count to and from milliseconds, Firebird timestamps, Qt dates and
 * calendar fields. Conversions out of a value go through Split, which rounds to whole milliseconds
 * and separates day and time of day; FromDayAndTime joins the two again with the sign rule for
 * days before 1899-12-30. Ordering, distances and IncDays use the Instant form instead, where time
 * runs straight across day 0. Split, the timestamp conversions and the Encode functions raise
 * EConvertError for values they cannot take, while the Try functions return false.
 */
#include "foundation/core/DateTime.h"

#include "foundation/core/ConvertError.h"

#include <cmath>

namespace
{
// Julian day number of 1899-12-30 (day 0) and the Firebird date of that day.
constexpr int64_t JulianDayOfZero = 2415019;
constexpr int64_t TimestampDateOfZero = 15018;
// 0001-01-01 and 9999-12-31 as day counts: the range of every date the program stores.
constexpr int64_t FirstDay = -693593;
constexpr int64_t LastDay = 2958465;

// Division in C++ truncates towards zero, while days and months before the zero point need the
// lower quotient: -21600000 / 86400000 gives 0 with a remainder, so 1 is subtracted and the result
// is -1. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The day (truncated towards zero, as the stored value counts it) and the time of day.
void Split(double value, int64_t& day, int32_t& msecOfDay)
{
  // Far beyond 9999 the product no longer fits; such a value is corrupt, not a date.
  if (!std::isfinite(value) || std::fabs(value) > 1.0e7)
    throw EConvertError(QStringLiteral("Invalid date value: %1").arg(value));
  // Rounding comes before the split so that a time just short of midnight carries into the day:
  // 1.9999999999 becomes 172800000 ms, day 2 at 00:00, and never a time of day of 86400000.
  const int64_t msecs = Round(value * TDateTime::MSecsPerDay);
  day = msecs / TDateTime::MSecsPerDay;
  // The remainder takes the sign of the dividend, hence the absolute value: -1.25 is -108000000
  // ms, which gives day -1 and 21600000 ms, 06:00.
  msecOfDay = static_cast<int32_t>(std::llabs(msecs) % TDateTime::MSecsPerDay);
}

void CheckDay(int64_t day)
{
  if (day < FirstDay || day > LastDay)
    throw EConvertError(QStringLiteral("Date out of range: day %1").arg(day));
}
}

int64_t Round(double value)
{
  // The default floating-point rounding mode is to nearest, halves to even.
  return std::llrint(value);
}

int CompareDateTime(TDateTime a, TDateTime b)
{
  const double days = DaysBetween(b, a);
  if (std::abs(days) < 1.0 / TDateTime::MSecsPerDay)
    return 0;
  return days < 0 ? -1 : 1;
}

int64_t TDateTime::ToMSecs() const
{
  int64_t day;
  int32_t msecOfDay;
  Split(FValue, day, msecOfDay);
  // For -1.25 this is -86400000 + 21600000 = -64800000, a count on the straight time line that
  // FromMSecs floors back to day -1 and 06:00.
  return day * MSecsPerDay + msecOfDay;
}

TDateTime TDateTime::FromMSecs(int64_t msecs)
{
  const int64_t day = FloorDiv(msecs, MSecsPerDay);
  return FromDayAndTime(day, static_cast<int32_t>(msecs - day * MSecsPerDay));
}

// The fraction points away from zero on both sides, so day -1 with 21600000 ms is -1 - 0.25 =
// -1.25. msecOfDay must be 0 to 86399999; it is not checked here.
TDateTime TDateTime::FromDayAndTime(int64_t day, int32_t msecOfDay)
{
  const double fraction = static_cast<double>(msecOfDay) / MSecsPerDay;
  return TDateTime(day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction);
}

double TDateTime::Instant() const
{
  if (FValue >= 0)
    return FValue;
  const double day = std::trunc(FValue);
  return day + (day - FValue);
}

TDateTime TDateTime::FromInstant(double instant)
{
  if (instant >= 0)
    return TDateTime(instant);
  // Undoes Instant: -0.75 floors to day -1, the 0.25 past it is the time of day, and -1 - 0.25
  // restores -1.25.
  const double day = std::floor(instant);
  return TDateTime(day - (instant - day));
}

bool IsBefore(TDateTime a, TDateTime b)
{
  return a.Instant() < b.Instant();
}

TDateTime LaterOf(TDateTime a, TDateTime b)
{
  return IsBefore(a, b) ? b : a;
}

TDateTime EarlierOf(TDateTime a, TDateTime b)
{
  return IsBefore(b, a) ? b : a;
}

double DaysBetween(TDateTime from, TDateTime to)
{
  return to.Instant() - from.Instant();
}

TDateTime IncDays(TDateTime value, double days)
{
  // -1.25 plus 2 days is -0.75 + 2 = 1.25, still 06:00; adding to the raw value would give 0.75,
  // which is 18:00.
  return TDateTime::FromInstant(value.Instant() + days);
}

TTimestamp TDateTime::ToTimestamp() const
{
  int64_t day;
  int32_t msecOfDay;
  Split(FValue, day, msecOfDay);
  CheckDay(day);
  return TTimestamp{static_cast<int32_t>(day + TimestampDateOfZero), static_cast<uint32_t>(msecOfDay) * 10u};
}

TDateTime TDateTime::FromTimestamp(const TTimestamp& timestamp)
{
  if (timestamp.Time >= static_cast<uint32_t>(MSecsPerDay) * 10u)
    throw EConvertError(QStringLiteral("Invalid time of day in a timestamp: %1").arg(timestamp.Time));
  const int64_t day = static_cast<int64_t>(timestamp.Date) - TimestampDateOfZero;
  CheckDay(day);
  return FromDayAndTime(day, static_cast<int32_t>(timestamp.Time / 10u));
}

QDate TDateTime::ToQDate() const
{
  int64_t day;
  int32_t msecOfDay;
  Split(FValue, day, msecOfDay);
  return QDate::fromJulianDay(day + JulianDayOfZero);
}

QTime TDateTime::ToQTime() const
{
  int64_t day;
  int32_t msecOfDay;
  Split(FValue, day, msecOfDay);
  return QTime::fromMSecsSinceStartOfDay(msecOfDay);
}

QDateTime TDateTime::ToQDateTime() const
{
  // Exactly 0 means no date, so midnight of 1899-12-30 itself gives a null QDateTime too.
  if (IsNone())
    return QDateTime();
  return QDateTime(ToQDate(), ToQTime(), Qt::LocalTime);
}

TDateTime TDateTime::FromQDateTime(const QDateTime& dateTime)
{
  if (!dateTime.isValid())
    return TDateTime();
  const QDateTime local = dateTime.toLocalTime();
  return FromQDate(local.date(), local.time());
}

TDateTime TDateTime::FromQDate(const QDate& date, const QTime& time)
{
  if (!date.isValid())
    return TDateTime();
  return FromDayAndTime(date.toJulianDay() - JulianDayOfZero, time.isValid() ? time.msecsSinceStartOfDay() : 0);
}

bool IsLeapYear(int year)
{
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month)
{
  static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The 0 for an impossible month makes TryEncodeDate reject every day in it.
  if (month < 1 || month > 12)
    return 0;
  return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
  if (year < 1 || year > 9999 || day < 1 || day > DaysInAMonth(year, month))
    return false;
  result = TDateTime(static_cast<double>(QDate(year, month, day).toJulianDay() - JulianDayOfZero));
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result)
{
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  result = TDateTime(static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / TDateTime::MSecsPerDay);
  return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result))
    throw EConvertError(QStringLiteral("Invalid date: %1-%2-%3").arg(year).arg(month).arg(day));
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
  TDateTime result;
  if (!TryEncodeTime(hour, minute, second, msec, result))
    throw EConvertError(QStringLiteral("Invalid time: %1:%2:%3.%4").arg(hour).arg(minute).arg(second).arg(msec));
  return result;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
  const TDateTime date = EncodeDate(year, month, day);
  const TDateTime time = EncodeTime(hour, minute, second, msec);
  // Joined by FromDayAndTime rather than added, since a sum goes wrong before 1899-12-30: day -1
  // and 06:00 must give -1.25, not -0.75. The rounding recovers the whole milliseconds from the
  // fraction.
  return TDateTime::FromDayAndTime(static_cast<int64_t>(date.Value()),
                                   static_cast<int32_t>(Round(time.Value() * TDateTime::MSecsPerDay)));
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
  value.ToQDate().getDate(&year, &month, &day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec)
{
  const QTime time = value.ToQTime();
  hour = time.hour();
  minute = time.minute();
  second = time.second();
  msec = time.msec();
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec)
{
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
}

TDateTime IncMonth(TDateTime value, int months)
{
  int64_t day;
  int32_t msecOfDay;
  Split(value.Value(), day, msecOfDay);
  int year, month, dayOfMonth;
  QDate::fromJulianDay(day + JulianDayOfZero).getDate(&year, &month, &dayOfMonth);
  // Months are counted from year 0 so that a shift crosses years by plain division: January 2024
  // minus 1 is 24287, which gives year 2023 and remainder 11, December.
  const int64_t monthIndex = static_cast<int64_t>(year) * 12 + (month - 1) + months;
  year = static_cast<int>(FloorDiv(monthIndex, 12));
  month = static_cast<int>(monthIndex - static_cast<int64_t>(year) * 12) + 1;
  dayOfMonth = std::min(dayOfMonth, DaysInAMonth(year, month));
  // Raises EConvertError when the shift leaves the years 1 to 9999.
  const TDateTime date = EncodeDate(year, month, dayOfMonth);
  return TDateTime::FromDayAndTime(static_cast<int64_t>(date.Value()), msecOfDay);
}
