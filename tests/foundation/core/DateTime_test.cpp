/*
 * Checks a date type that stores a moment as a double: the whole part counts days from 1899-12-30,
 * the fraction is the time of day and counts forward even when the day is negative. The tests take
 * values from calendar fields, Qt dates and Firebird timestamps into that form and back, mostly
 * with exact equality. Because of the sign rule the raw value is not a straight time line before
 * day zero, so the last tests cover the functions that order and move dates as points in time.
 */
#include "foundation/core/DateTime.h"

#include "foundation/core/ConvertError.h"
#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A stored day count beside the calendar fields it stands for; each row is read in both
// directions.
struct ClockCase
{
  double Value;
  int Year, Month, Day, Hour, Minute, Second, MSec;
};

// Values chosen so that the double is exact: the fields must come out of it unchanged,
// and encoding the fields must give back the same double.
const ClockCase ClockCases[] = {
  {0.0, 1899, 12, 30, 0, 0, 0, 0},
  {0.25, 1899, 12, 30, 6, 0, 0, 0},
  {-1.25, 1899, 12, 29, 6, 0, 0, 0},  // before day 0 the fraction still counts forward
  {-1.0, 1899, 12, 29, 0, 0, 0, 0},
  {2.5, 1900, 1, 1, 12, 0, 0, 0},
  {45322.75, 2024, 1, 31, 18, 0, 0, 0},
  {45351.0, 2024, 2, 29, 0, 0, 0, 0},
  {-693593.0, 1, 1, 1, 0, 0, 0, 0},
  {2958465.5, 9999, 12, 31, 12, 0, 0, 0},
};

TEST(DateTimeTest, FieldsComeOutOfTheDayCountAndBack)
{
  for (const ClockCase& c : ClockCases)
  {
    SCOPED_TRACE(c.Value);
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(TDateTime(c.Value), y, mo, d, h, mi, s, ms);
    EXPECT_EQ(y, c.Year);
    EXPECT_EQ(mo, c.Month);
    EXPECT_EQ(d, c.Day);
    EXPECT_EQ(h, c.Hour);
    EXPECT_EQ(mi, c.Minute);
    EXPECT_EQ(s, c.Second);
    EXPECT_EQ(ms, c.MSec);
    EXPECT_EQ(EncodeDateTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.MSec).Value(), c.Value);
  }
}

TEST(DateTimeTest, ClockFieldsRoundToTheNearestMillisecond)
{
  // 0.4 ms before midnight is nearer to 24:00:00.000 than to 23:59:59.999, so the rounding has to
  // carry through every field into the next day, here from 31 January to 1 February.
  const TDateTime justBeforeMidnight = EncodeDate(2024, 1, 31) + 86399.9996 / 86400.0;
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(justBeforeMidnight, y, mo, d, h, mi, s, ms);
  EXPECT_EQ(QDate(y, mo, d), QDate(2024, 2, 1));
  // No field is negative, so the sum is 0 only if all four are.
  EXPECT_EQ(h + mi + s + ms, 0);

  // 12000.4 ms rounds down to 12000. Seconds and milliseconds are compared as one number.
  DecodeTime(EncodeDate(2024, 1, 31) + 12.0004 / 86400.0, h, mi, s, ms);
  EXPECT_EQ(s * 1000 + ms, 12000);
}

TEST(DateTimeTest, ImpossibleFieldsAreRejected)
{
  TDateTime unused;
  // The Try forms answer false where EncodeDate and EncodeTime throw. 2000 is a leap year, being
  // divisible by 400, while 1900 is not; years run from 1 to 9999.
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, unused));
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, unused));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, unused));
  EXPECT_FALSE(TryEncodeDate(2024, 13, 1, unused));
  EXPECT_FALSE(TryEncodeDate(2024, 0, 1, unused));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, unused));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, unused));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, unused));
  EXPECT_FALSE(TryEncodeTime(10, 60, 0, 0, unused));
  EXPECT_FALSE(TryEncodeTime(10, 0, 60, 0, unused));
  EXPECT_FALSE(TryEncodeTime(10, 0, 0, 1000, unused));
  EXPECT_THROW(EncodeDate(2024, 4, 31), EConvertError);
  EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
  int y, m, d;
  EXPECT_THROW(DecodeDate(TDateTime(std::numeric_limits<double>::quiet_NaN()), y, m, d), EConvertError);
}

// A tie goes to the even neighbour, so 1.5 and 2.5 both give 2. The values just beside 2.5 show
// that only an exact tie is treated this way.
TEST(DateTimeTest, RoundIsHalfToEven)
{
  const std::pair<double, int64_t> cases[] = {{0.5, 0},  {1.5, 2},   {2.5, 2},   {-0.5, 0},
                                              {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.5, -2}};
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(Round(value), expected) << value;
}

TEST(DateTimeTest, IncMonthClampsToTheEndOfTheMonthAndKeepsTheTime)
{
  struct Case
  {
    QDate From;
    int Months;
    QDate To;
  };
  // The day is cut to the length of the target month: 31 January plus 1 gives 29 February in 2024
  // and 28 in 2023. The last row goes from day -29 to day 2, where the sign of the stored value
  // changes but the time of day must not.
  const Case cases[] = {
    {{2024, 1, 31}, 1, {2024, 2, 29}},  {{2023, 1, 31}, 1, {2023, 2, 28}}, {{2024, 3, 31}, -1, {2024, 2, 29}},
    {{2024, 5, 31}, 1, {2024, 6, 30}},  {{2024, 12, 15}, 1, {2025, 1, 15}}, {{2024, 1, 15}, -13, {2022, 12, 15}},
    {{2024, 2, 29}, 12, {2025, 2, 28}}, {{2024, 8, 31}, 0, {2024, 8, 31}},  {{1899, 12, 1}, 1, {1900, 1, 1}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE((c.From.toString(Qt::ISODate) + QString(" %1").arg(c.Months)).toStdString());
    const TDateTime result = IncMonth(TDateTime::FromQDate(c.From, QTime(6, 30, 15, 250)), c.Months);
    EXPECT_EQ(result.ToQDate(), c.To);
    EXPECT_EQ(result.ToQTime(), QTime(6, 30, 15, 250));
  }
  // One month on would be in year 10000, past the last year a date can have.
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
}

TEST(DateTimeTest, TimestampMatchesFirebirdsDayAndTimeUnits)
{
  // 2024-01-31 is modified Julian day 60340; 10:11:12.345 is 366,723,450 units of 1/10000 s.
  const TTimestamp stamp = EncodeDateTime(2024, 1, 31, 10, 11, 12, 345).ToTimestamp();
  // The two day counts differ by a fixed 15018: 45322 + 15018 = 60340. Day 0 here is therefore
  // 15018 there, and 1858-11-17 is 0.
  EXPECT_EQ(stamp.Date, 60340);
  EXPECT_EQ(stamp.Time, 366723450u);
  EXPECT_EQ(TDateTime(0).ToTimestamp(), (TTimestamp{15018, 0}));
  EXPECT_EQ(EncodeDate(1858, 11, 17).ToTimestamp(), (TTimestamp{0, 0}));
  EXPECT_EQ(EncodeDateTime(1, 1, 1, 0, 0, 0, 0).ToTimestamp().Date, -678575);
  // The last 9 units are 0.9 ms, which the conversion drops instead of rounding up to 346 ms.
  EXPECT_EQ(TDateTime::FromTimestamp({60340, 366723459}), EncodeDateTime(2024, 1, 31, 10, 11, 12, 345));
}

TEST(DateTimeTest, TimestampRoundTripKeepsEveryMillisecond)
{
  // Both ends of the date range, the days around zero where the sign changes, and one ordinary
  // day.
  const int days[] = {-693593, -2, -1, 0, 1, 45322, 2958465};
  for (int day : days)
  {
    SCOPED_TRACE(day);
    int failures = 0;
    // Counts failures instead of asserting on each value, so a broken conversion gives one message
    // per day and not thousands.
    auto check = [&](int32_t msecOfDay) {
      const TDateTime value = TDateTime::FromDayAndTime(day, msecOfDay);
      const TTimestamp stamp = value.ToTimestamp();
      const TDateTime back = TDateTime::FromTimestamp(stamp);
      if (stamp.Date != day + 15018 || stamp.Time != static_cast<uint32_t>(msecOfDay) * 10u || back != value ||
          back.ToTimestamp() != stamp)
        ++failures;
    };
    for (int32_t ms = 0; ms < 2000; ++ms)
      check(ms);
    // The first and last two seconds are tried in full, the rest in steps. 7919 shares no factor
    // with 1000, so the steps still reach every millisecond within a second.
    for (int32_t ms = 2000; ms < TDateTime::MSecsPerDay - 2000; ms += 7919)
      check(ms);
    for (int32_t ms = TDateTime::MSecsPerDay - 2000; ms < TDateTime::MSecsPerDay; ++ms)
      check(ms);
    EXPECT_EQ(failures, 0);
  }
}

TEST(DateTimeTest, TimestampRejectsWhatFirebirdCannotHold)
{
  // One day past either end of the range is refused: 9999-12-31 plus a day, and -693594, the day
  // before 0001-01-01.
  EXPECT_THROW((EncodeDate(9999, 12, 31) + 1.0).ToTimestamp(), EConvertError);
  EXPECT_THROW(TDateTime(-693594.0).ToTimestamp(), EConvertError);
  EXPECT_THROW(TDateTime(std::numeric_limits<double>::infinity()).ToTimestamp(), EConvertError);
  // A day has 86400 * 10000 = 864000000 units, numbered from 0, so this is the first time that no
  // longer fits.
  EXPECT_THROW(TDateTime::FromTimestamp({60340, 864000000u}), EConvertError);
  EXPECT_THROW(TDateTime::FromTimestamp({3000000, 0}), EConvertError);
}

TEST(DateTimeTest, QDateTimeIsLocalTimeAndNullMeansNoDate)
{
  // The expected hours hold only in this zone: it is two hours ahead of UTC in July, so 12:00 is
  // 10:00 UTC, and one hour ahead in January.
  ZelkTest::ScopedTimeZone zone("Europe/Berlin");
  const TDateTime value = EncodeDateTime(2024, 7, 1, 12, 0, 0, 7);
  const QDateTime local = value.ToQDateTime();
  EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(local.date(), QDate(2024, 7, 1));
  EXPECT_EQ(local.time(), QTime(12, 0, 0, 7));
  EXPECT_EQ(local.toUTC().time(), QTime(10, 0, 0, 7));
  EXPECT_EQ(TDateTime::FromQDateTime(local), value);

  // A moment given in another zone arrives as the local clock reading.
  const QDateTime utc(QDate(2024, 1, 31), QTime(23, 30), Qt::UTC);
  EXPECT_EQ(TDateTime::FromQDateTime(utc), EncodeDateTime(2024, 2, 1, 0, 30, 0, 0));

  // No date and an invalid QDateTime stand for each other in both directions.
  EXPECT_FALSE(TDateTime().ToQDateTime().isValid());
  EXPECT_TRUE(TDateTime::FromQDateTime(QDateTime()).IsNone());
}

TEST(DateTimeTest, ArithmeticWorksOnTheDayCount)
{
  const TDateTime a(45322.5);
  EXPECT_EQ((a + 1.25).Value(), 45323.75);
  EXPECT_EQ((a - 0.5).Value(), 45322.0);
  EXPECT_EQ(TDateTime(45323.0) - a, 0.5);
  // 1e-9 days is less than a tenth of a millisecond, so the comparison is finer than the clock
  // fields are.
  EXPECT_LT(a, a + 1e-9);
  EXPECT_TRUE(TDateTime().IsNone());
  EXPECT_FALSE(a.IsNone());
  // Milliseconds measure the distance from day zero, not the raw value: 1899-12-29 06:00 is stored
  // as -1.25 but lies 18 hours before day zero, which is -64800000 ms.
  EXPECT_EQ(TDateTime::FromMSecs(-64800000).Value(), -1.25);
  EXPECT_EQ(TDateTime(-1.25).ToMSecs(), -64800000);
}

// Two moments an hour apart on days before, across and after 1899-12-30. Before that day a
// later time has the smaller raw value, so raw comparisons and differences get them backwards.
struct InstantCase
{
  const char* Name;
  TDateTime Earlier, Later;
};

// In the second row 23:30 is stored as about -1.979 and 00:30 as about 0.021, so subtracting the
// raw values would give two days instead of one hour.
const InstantCase InstantCases[] = {
  {"1099-03-10 10:00 and 11:00", EncodeDateTime(1099, 3, 10, 10, 0, 0, 0), EncodeDateTime(1099, 3, 10, 11, 0, 0, 0)},
  {"1899-12-29 23:30 and 1899-12-30 00:30", EncodeDateTime(1899, 12, 29, 23, 30, 0, 0),
   EncodeDateTime(1899, 12, 30, 0, 30, 0, 0)},
  {"1899-12-29 00:00 and 01:00", EncodeDateTime(1899, 12, 29, 0, 0, 0, 0), EncodeDateTime(1899, 12, 29, 1, 0, 0, 0)},
  {"1899-12-30 05:00 and 06:00", EncodeDateTime(1899, 12, 30, 5, 0, 0, 0), EncodeDateTime(1899, 12, 30, 6, 0, 0, 0)},
  {"2024-01-31 10:00 and 11:00", EncodeDateTime(2024, 1, 31, 10, 0, 0, 0), EncodeDateTime(2024, 1, 31, 11, 0, 0, 0)},
};

TEST(DateTimeTest, DatesOrderAndMeasureAsPointsInTimeOnBothSidesOfDayZero)
{
  // 1/24 has no exact binary form, so lengths are compared with a tolerance and moved moments by
  // their milliseconds.
  constexpr double Hour = 1.0 / 24;
  for (const InstantCase& c : InstantCases)
  {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(IsBefore(c.Earlier, c.Later));
    EXPECT_FALSE(IsBefore(c.Later, c.Earlier));
    EXPECT_FALSE(IsBefore(c.Earlier, c.Earlier));
    EXPECT_EQ(LaterOf(c.Earlier, c.Later), c.Later);
    EXPECT_EQ(LaterOf(c.Later, c.Earlier), c.Later);
    EXPECT_EQ(EarlierOf(c.Later, c.Earlier), c.Earlier);
    EXPECT_NEAR(DaysBetween(c.Earlier, c.Later), Hour, 1e-9);
    EXPECT_NEAR(DaysBetween(c.Later, c.Earlier), -Hour, 1e-9);
    EXPECT_EQ(CompareDateTime(c.Earlier, c.Later), -1);
    EXPECT_EQ(CompareDateTime(c.Later, c.Earlier), 1);
    // Moving by the length lands on the other moment, to the millisecond and as stored.
    EXPECT_EQ(IncDays(c.Earlier, Hour).ToMSecs(), c.Later.ToMSecs());
    EXPECT_EQ(IncDays(c.Later, -Hour).ToMSecs(), c.Earlier.ToMSecs());
    EXPECT_EQ(IncDays(c.Later, -Hour).ToQTime(), c.Earlier.ToQTime());
    // Instant turns the stored form into a point on a straight time line and FromInstant turns it
    // back; no precision may be lost on the way.
    EXPECT_EQ(TDateTime::FromInstant(c.Later.Instant()), c.Later);
  }
  // From day zero on the instant is the value itself, so stored values and their sums stay exact.
  EXPECT_EQ(TDateTime(45322.5).Instant(), 45322.5);
  EXPECT_EQ(IncDays(TDateTime(45322.5), 1.25).Value(), 45323.75);
  // A whole number of days keeps the time of day across day zero.
  EXPECT_EQ(IncDays(EncodeDateTime(1899, 12, 30, 6, 0, 0, 0), -1), EncodeDateTime(1899, 12, 29, 6, 0, 0, 0));
  // Stored as -2.25, this moment is the instant -1.75; three days on is 1.25, which is 06:00 on
  // day 1.
  EXPECT_EQ(IncDays(EncodeDateTime(1899, 12, 28, 6, 0, 0, 0), 3), EncodeDateTime(1899, 12, 31, 6, 0, 0, 0));
}
}
