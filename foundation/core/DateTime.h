#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <compare>
#include <cstdint>

// The stored form of a Firebird TIMESTAMP (same layout as ISC_TIMESTAMP): the date as
// days since 1858-11-17 and the time of day in units of 1/10000 second.
struct TTimestamp
{
  int32_t Date = 0;
  uint32_t Time = 0;
  friend bool operator==(const TTimestamp&, const TTimestamp&) = default;
};

// A local date and time as the day count every stored item, stream and peer uses:
// days since 1899-12-30 with the time of day as the fraction; 0 stands for "no date".
// Before 1899-12-30 the whole days count back and the fraction still runs forward
// from midnight (-1.25 is 1899-12-29 06:00). Arithmetic works on the double itself so
// that stream forms and comparisons stay exact; conversions to clock fields round to
// the millisecond.
class TDateTime
{
public:
  static constexpr int64_t MSecsPerDay = 86400000;

  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double value) : FValue(value) {}

  constexpr double Value() const { return FValue; }
  constexpr bool IsNone() const { return FValue == 0; }

  // Milliseconds since 1899-12-30 00:00, rounded half to even. The sign follows the
  // day count, so the time of day of a negative value is |MSecs| mod MSecsPerDay.
  int64_t ToMSecs() const;
  static TDateTime FromMSecs(int64_t msecs);
  // Whole days (truncated towards zero, like the stored value) and time of day.
  static TDateTime FromDayAndTime(int64_t day, int32_t msecOfDay);

  // The value on a straight time line, in days: the value itself from 1899-12-30 on; before
  // that the time of day counts forward from the day's start as it does after (-1.25,
  // 1899-12-29 06:00, is -0.75). The raw value orders and subtracts wrongly there (a later
  // time of the same day is smaller), so dates are ordered and measured by this.
  double Instant() const;
  static TDateTime FromInstant(double instant);

  // Exact to the millisecond; the date must lie in 0001-01-01 .. 9999-12-31 (else
  // EConvertError). The tenths of a millisecond of a TIMESTAMP are cut off on reading.
  TTimestamp ToTimestamp() const;
  static TDateTime FromTimestamp(const TTimestamp& timestamp);

  // The calendar date and clock time as they stand, without any time-zone meaning.
  QDate ToQDate() const;
  QTime ToQTime() const;
  // A local-time QDateTime; "no date" gives a null QDateTime and back.
  QDateTime ToQDateTime() const;
  static TDateTime FromQDateTime(const QDateTime& dateTime);
  static TDateTime FromQDate(const QDate& date, const QTime& time = QTime(0, 0));

  friend constexpr TDateTime operator+(TDateTime a, double days) { return TDateTime(a.FValue + days); }
  friend constexpr TDateTime operator-(TDateTime a, double days) { return TDateTime(a.FValue - days); }
  friend constexpr double operator-(TDateTime a, TDateTime b) { return a.FValue - b.FValue; }
  constexpr TDateTime& operator+=(double days) { FValue += days; return *this; }
  constexpr TDateTime& operator-=(double days) { FValue -= days; return *this; }
  friend constexpr auto operator<=>(TDateTime a, TDateTime b) { return a.FValue <=> b.FValue; }
  friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.FValue == b.FValue; }

private:
  double FValue = 0;
};

// The order of two date-times as lists sort them: equal when less than a millisecond apart,
// else by time (IsBefore). Returns -1, 0 or 1.
int CompareDateTime(TDateTime a, TDateTime b);

// Dates as points in time, right on both sides of 1899-12-30: whether A comes before B, the
// later and the earlier of two, the days from one to the other (To - From), and a date moved
// by a number of days (a whole number keeps the time of day). Not for spans kept in a
// TDateTime (a reminder's lead time): those are plain numbers of days.
bool IsBefore(TDateTime a, TDateTime b);
TDateTime LaterOf(TDateTime a, TDateTime b);
TDateTime EarlierOf(TDateTime a, TDateTime b);
double DaysBetween(TDateTime from, TDateTime to);
TDateTime IncDays(TDateTime value, double days);

// Rounding of the day arithmetic: to the nearest integer, halves to the even one.
int64_t Round(double value);

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

// Encoding raises EConvertError for an impossible date or time; the Try forms report it.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);

// The same day and time of day N months later (or earlier); a day that the target
// month lacks becomes its last day (31 January + 1 month = 28 or 29 February).
TDateTime IncMonth(TDateTime value, int months = 1);
