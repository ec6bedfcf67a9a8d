/*
 * Checks the reading of ISO 8601 and internet time texts, the conversion between UTC and local
 * time, and a few small date helpers. Tables of cases run under a ScopedTimeZone, so the results
 * do not depend on the zone of the machine. Values are compared through Show, to the millisecond.
 * TLocalZoneScope reads the zone once for the conversions made while it lives, so it has to be
 * created after the zone is set.
 */
#include "foundation/text/DateUtils.h"

#include "foundation/core/ConvertError.h"
#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// Berlin and Sydney have different offsets and opposite summers, so a UTC result that picked up
// the local offset would be wrong in both.
const char* const Zones[] = {"Europe/Berlin", "Australia/Sydney"};

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
  return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

std::string Show(TDateTime value)
{
  return value.ToQDate().toString(Qt::ISODate).toStdString() + " " +
         value.ToQTime().toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
}

// Two day counts name the same millisecond (double arithmetic may differ in the last bit).
#define EXPECT_SAME_MOMENT(actual, expected) EXPECT_EQ(Show(actual), Show(expected))

// The ways a text can fail, told apart by FailureOf from the exception type and the beginning of
// its message.
enum class Fails
{
  No,
  Date,    // EDateTimeException "Invalid date string"
  Time,    // EDateTimeException "Invalid time string"
  Offset,  // EDateTimeException "Invalid time Offset string"
  Convert  // EConvertError: an impossible date or time
};

struct IsoCase
{
  const char* Text;
  Fails Failure;
  // Compared only when Failure is No; the failing rows leave it empty.
  TDateTime UTC;
};

// The offset is subtracted to reach UTC: 10:11:12.5+01:00 is 9:11:12.5, and -05:30 gives 15:41:12.
// 24:00:00 is the next midnight and second 60 the next minute, so 24:00 on 31 December at +01:00
// is 23:00 UTC on that day. Fractions round to milliseconds and may carry: .9996 becomes the next
// second. Offsets are read as hh or hh:mm, so "+0100" is refused, and "10-11" is ten o'clock
// eleven hours behind UTC, 21:00.
const IsoCase IsoCases[] = {
  {"2024-01-31T10:11:12.5+01:00", Fails::No, At(2024, 1, 31, 9, 11, 12, 500)},
  {"2024-01-31T10:11:12-05:30", Fails::No, At(2024, 1, 31, 15, 41, 12)},
  {"2024-01-31T01:00:00+02", Fails::No, At(2024, 1, 30, 23, 0)},
  {"2024-01-31T10:11:12Z", Fails::No, At(2024, 1, 31, 10, 11, 12)},
  {"2024-01-31T10:11:12.123456789012345678Z", Fails::No, At(2024, 1, 31, 10, 11, 12, 123)},
  {"2024-01-31T10:11:12.0005Z", Fails::No, At(2024, 1, 31, 10, 11, 12, 0)},  // halves to even
  {"2024-01-31T10:11:12.9996Z", Fails::No, At(2024, 1, 31, 10, 11, 13)},
  {"2024-01-31T10:11", Fails::No, At(2024, 1, 31, 10, 11)},
  {"2024-01-31T24:00:00", Fails::No, At(2024, 2, 1)},
  {"2024-12-31T24:00:00+01:00", Fails::No, At(2024, 12, 31, 23, 0)},
  {"2016-12-31T23:59:60Z", Fails::No, At(2017, 1, 1)},
  {"20240131T101112", Fails::No, At(2024, 1, 31, 10, 11, 12)},
  {"20240131T1011+01", Fails::No, At(2024, 1, 31, 9, 11)},
  {"2024-01-31", Fails::No, At(2024, 1, 31)},
  {"-2024-01-31", Fails::No, At(2024, 1, 31)},
  {"1899-12-29T23:30:00+01:00", Fails::No, At(1899, 12, 29, 22, 30)},
  {"2024-01-31T10:11:12+0100", Fails::Offset, {}},
  {"2024-01-31T10:11:12+", Fails::Offset, {}},
  {"2024-01-31T10:11:12+x1:00", Fails::Offset, {}},
  {"2024-01-31T10:11:12+01:x0", Fails::Offset, {}},
  {"2024-01-31T10:11:12+01Z", Fails::Offset, {}},
  {"2024-01-31T10:11:12+24:00", Fails::Offset, {}},
  {"2024-01-31T10:11:12+01:60", Fails::Offset, {}},
  {"2024-01-31T:11", Fails::Time, {}},
  {"2024-01-31T10-11", Fails::No, At(2024, 1, 31, 21, 0)},  // basic hour with offset -11
  {"2024-01-31T10:x1", Fails::Time, {}},
  {"2024-01-31T1x:11", Fails::Time, {}},
  {"2024-01-31T10:11:12.Z", Fails::Time, {}},
  {"", Fails::Date, {}},
  {"202", Fails::Date, {}},
  {"abcd-01-01", Fails::Date, {}},
  {"2024/01/31", Fails::Date, {}},
  {"2024-01/31", Fails::Date, {}},
  {"20240-01-31", Fails::Date, {}},
  {"2024-01", Fails::Convert, {}},  // the day reads as 00
  {"2024-13-01", Fails::Convert, {}},
  {"2024-02-30T10:00", Fails::Convert, {}},
  {"2024-01-31T10:61", Fails::Convert, {}},
  {"2024-01-31T25:00", Fails::Convert, {}},
};

// Turns the outcome into a value that a table can hold; result is written only when the text was
// read.
Fails FailureOf(const QString& text, TDateTime& result, bool returnUTC)
{
  try
  {
    result = ISO8601ToDate(text, returnUTC);
    return Fails::No;
  }
  catch (const EDateTimeException& e)
  {
    if (e.Message().startsWith("Invalid date string: "))
      return Fails::Date;
    if (e.Message().startsWith("Invalid time string: "))
      return Fails::Time;
    if (e.Message().startsWith("Invalid time Offset string: "))
      return Fails::Offset;
    // An unknown message is recorded as a test failure, so the No returned at the end cannot hide
    // it.
    ADD_FAILURE() << "unexpected message " << e.what();
  }
  catch (const EConvertError&)
  {
    return Fails::Convert;
  }
  return Fails::No;
}

TEST(ISO8601ToDateTest, UTCResultsDoNotDependOnTheLocalZone)
{
  for (const char* zone : Zones)
  {
    ZelkTest::ScopedTimeZone scoped(zone);
    for (const IsoCase& c : IsoCases)
    {
      SCOPED_TRACE(std::string(zone) + " " + c.Text);
      TDateTime result;
      // An ASSERT, so the result is not compared after the wrong outcome.
      ASSERT_EQ(FailureOf(c.Text, result, true), c.Failure);
      if (c.Failure == Fails::No)
      {
        EXPECT_SAME_MOMENT(result, c.UTC);
      }
    }
  }
}

TEST(ISO8601ToDateTest, TheErrorQuotesTheTextThatFailed)
{
  try
  {
    ISO8601ToDate("2024-01-31T10:11:12+0100", true);
    FAIL();
  }
  catch (const EDateTimeException& e)
  {
    // Only the time with its offset is quoted, not the date before the T.
    EXPECT_TRUE(e.Message().endsWith(": 10:11:12+0100")) << e.what();
  }
}

TEST(ISO8601ToDateTest, LocalResultsUseTheBiasOfTheMomentItself)
{
  struct Case
  {
    const char* Zone;
    const char* Text;
    TDateTime Local;
  };
  // The offset is looked up for the UTC moment. Berlin changes at 01:00 UTC: on 31 March 00:30Z is
  // 1:30 and 01:30Z is 3:30, and on 27 October 00:30Z and 01:30Z both read 2:30. A text without an
  // offset counts as UTC.
  const Case cases[] = {
    {"Europe/Berlin", "2024-01-31T10:11:12Z", At(2024, 1, 31, 11, 11, 12)},
    {"Europe/Berlin", "2024-07-01T10:00:00", At(2024, 7, 1, 12, 0)},  // no offset: UTC
    {"Europe/Berlin", "2024-07-01T10:00:00+02:00", At(2024, 7, 1, 10, 0)},
    {"Europe/Berlin", "2024-03-31T00:30:00Z", At(2024, 3, 31, 1, 30)},
    {"Europe/Berlin", "2024-03-31T01:30:00Z", At(2024, 3, 31, 3, 30)},
    {"Europe/Berlin", "2024-10-27T00:30:00Z", At(2024, 10, 27, 2, 30)},
    {"Europe/Berlin", "2024-10-27T01:30:00Z", At(2024, 10, 27, 2, 30)},
    {"Europe/Berlin", "2024-01-31T23:30:00.250-01:00", At(2024, 2, 1, 1, 30, 0, 250)},
    {"Australia/Sydney", "2024-01-31T10:00:00Z", At(2024, 1, 31, 21, 0)},  // daylight time in January
    {"Australia/Sydney", "2024-07-01T10:00:00Z", At(2024, 7, 1, 20, 0)},
    {"Australia/Sydney", "2024-04-06T15:30:00Z", At(2024, 4, 7, 2, 30)},
    {"Australia/Sydney", "2024-04-06T16:30:00Z", At(2024, 4, 7, 2, 30)},
    {"Australia/Sydney", "2024-10-05T15:30:00Z", At(2024, 10, 6, 1, 30)},
    {"Australia/Sydney", "2024-10-05T16:30:00Z", At(2024, 10, 6, 3, 30)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.Zone) + " " + c.Text);
    // Lives for one case, so the next row starts with its own zone.
    ZelkTest::ScopedTimeZone zone(c.Zone);
    EXPECT_SAME_MOMENT(ISO8601ToDate(c.Text, false), c.Local);
  }
}

TEST(LocalTimeTest, BiasFollowsTheDaylightRuleOfEachHemisphere)
{
  struct Case
  {
    const char* Zone;
    TDateTime Local;
    // Minutes by which local time is ahead of UTC: 60 is Berlin in winter, 660 is Sydney at eleven
    // hours in its summer.
    int Bias;
  };
  // The lookup starts from local time, so the rows keep to times that exist exactly once: 1:59 and
  // 3:00 stand on either side of the hour Berlin skips on 31 March.
  const Case cases[] = {
    {"Europe/Berlin", At(2024, 1, 15, 12), 60},       {"Europe/Berlin", At(2024, 7, 15, 12), 120},
    {"Europe/Berlin", At(2024, 3, 31, 1, 59), 60},    {"Europe/Berlin", At(2024, 3, 31, 3, 0), 120},
    {"Europe/Berlin", At(2024, 10, 27, 3, 0), 60},    {"Europe/Berlin", At(1985, 7, 1), 120},
    {"Europe/Berlin", At(1975, 7, 1), 60},  // no daylight saving in that year
    {"Australia/Sydney", At(2024, 1, 15, 12), 660},   {"Australia/Sydney", At(2024, 7, 15, 12), 600},
    {"Australia/Sydney", At(2024, 4, 7, 3, 0), 600},  {"Australia/Sydney", At(2024, 10, 6, 3, 0), 660},
    {"Australia/Sydney", At(2024, 12, 25), 660},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.Zone) + " " + Show(c.Local));
    ZelkTest::ScopedTimeZone zone(c.Zone);
    EXPECT_EQ(GetBiasForDate(c.Local), c.Bias);
  }
}

TEST(LocalTimeTest, UTCAndLocalConvertBothWays)
{
  struct Case
  {
    const char* Zone;
    TDateTime UTC;
    TDateTime Local;
  };
  // Each row has to hold in both directions, so no local time here lies in a repeated hour. For
  // 1890 the local mean time counts as 53 whole minutes.
  const Case cases[] = {
    {"Europe/Berlin", At(2024, 1, 31, 23, 30), At(2024, 2, 1, 0, 30)},
    {"Europe/Berlin", At(2024, 7, 1, 10, 0, 0, 1), At(2024, 7, 1, 12, 0, 0, 1)},
    {"Europe/Berlin", At(1899, 12, 29, 23, 30), At(1899, 12, 30, 0, 30)},  // across day 0
    {"Europe/Berlin", At(1899, 12, 28, 22, 0), At(1899, 12, 28, 23, 0)},
    {"Europe/Berlin", At(1890, 7, 1, 12, 0), At(1890, 7, 1, 12, 53)},  // local mean time
    {"Australia/Sydney", At(2024, 1, 31, 12, 0), At(2024, 1, 31, 23, 0)},
    {"Australia/Sydney", At(2024, 6, 30, 20, 0), At(2024, 7, 1, 6, 0)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.Zone) + " " + Show(c.UTC));
    ZelkTest::ScopedTimeZone zone(c.Zone);
    EXPECT_SAME_MOMENT(UTCToLocalDateTime(c.UTC), c.Local);
    EXPECT_SAME_MOMENT(LocalDateTimeToUTC(c.Local), c.UTC);
  }
}

// A scope that reads the zone once gives what each conversion gives alone: at both sides of
// transitions (to the millisecond), before 1970, in local mean time with its seconds, in zones
// a half or three quarters of an hour off, and far ahead.
TEST(LocalTimeTest, AZoneReadOnceConvertsAsEachConversionAlone)
{
  struct Case
  {
    const char* Zone;
    TDateTime UTC;
  };
  // Rows in pairs stand one millisecond before a transition and exactly on it, where an offset
  // taken from the wrong side would show. Lord Howe shifts by only half an hour.
  const Case cases[] = {
    {"Europe/Berlin", At(2024, 3, 31, 0, 59, 59, 999)},
    {"Europe/Berlin", At(2024, 3, 31, 1, 0)},
    {"Europe/Berlin", At(2024, 10, 27, 0, 59, 59, 999)},
    {"Europe/Berlin", At(2024, 10, 27, 1, 0)},
    {"Europe/Berlin", At(1947, 6, 1, 12, 0)},  // a third hour in that summer
    {"Europe/Berlin", At(1969, 12, 31, 23, 59, 59, 500)},
    {"Europe/Berlin", At(1890, 7, 1, 12, 0)},
    {"Europe/Berlin", At(1899, 12, 29, 23, 30)},
    {"America/St_Johns", At(2024, 3, 10, 5, 29, 59, 999)},
    {"America/St_Johns", At(2024, 3, 10, 5, 30)},
    {"Australia/Lord_Howe", At(2024, 4, 6, 14, 59, 59, 999)},
    {"Australia/Lord_Howe", At(2024, 4, 6, 15, 0)},
    {"Asia/Kathmandu", At(2024, 7, 1, 12, 0)},
    {"Australia/Sydney", At(2024, 10, 5, 16, 0)},
    {"Europe/Berlin", At(2150, 7, 1, 12, 0)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.Zone) + " " + Show(c.UTC));
    ZelkTest::ScopedTimeZone zone(c.Zone);
    // Taken before the scope exists; afterwards both sides of the comparison would use the zone it
    // has read.
    const TDateTime Alone = UTCToLocalDateTime(c.UTC);
    const int BiasAlone = GetBiasForUTCDate(c.UTC);
    const TLocalZoneScope Scope;
    EXPECT_SAME_MOMENT(UTCToLocalDateTime(c.UTC), Alone);
    EXPECT_EQ(GetBiasForUTCDate(c.UTC), BiasAlone);
    // A scope inside another must not change the result while the outer one is still alive.
    const TLocalZoneScope Inner;
    EXPECT_SAME_MOMENT(UTCToLocalDateTime(c.UTC), Alone);
  }
  ZelkTest::ScopedTimeZone zone("America/St_Johns");
  const TLocalZoneScope Scope;
  // St. John's is three and a half hours behind UTC in winter, so noon becomes 8:30.
  EXPECT_SAME_MOMENT(UTCToLocalDateTime(At(2024, 1, 15, 12, 0)), At(2024, 1, 15, 8, 30));
  // The empty date stays empty with a scope alive too, and is not shifted by the offset.
  EXPECT_SAME_MOMENT(UTCToLocalDateTime(TDateTime()), TDateTime());
}

// The zone read by a scope that has ended is not kept: the next conversion sees a new zone.
TEST(LocalTimeTest, AZoneChangedAfterAScopeIsFollowed)
{
  const TDateTime Noon = At(2024, 1, 15, 12, 0);
  {
    ZelkTest::ScopedTimeZone zone("Europe/Berlin");
    // Declared after the zone, so it ends first, while Berlin is still set.
    const TLocalZoneScope Scope;
    EXPECT_SAME_MOMENT(UTCToLocalDateTime(Noon), At(2024, 1, 15, 13, 0));
  }
  ZelkTest::ScopedTimeZone zone("Australia/Sydney");
  // Converted without a scope: 23:00 shows that Sydney is in use, where Berlin's hour would give
  // 13:00.
  EXPECT_SAME_MOMENT(UTCToLocalDateTime(Noon), At(2024, 1, 15, 23, 0));
  // A new scope has to read the zone again and not take over what the first one read.
  const TLocalZoneScope Scope;
  EXPECT_SAME_MOMENT(UTCToLocalDateTime(Noon), At(2024, 1, 15, 23, 0));
}

TEST(LocalTimeTest, NoDateStaysNoDateOnlyOnTheWayToLocalTime)
{
  // The zone needs an offset other than zero; in UTC the second check could not tell a converted
  // value from an untouched one.
  ZelkTest::ScopedTimeZone zone("Europe/Berlin");
  EXPECT_EQ(UTCToLocalDateTime(TDateTime()).Value(), 0.0);
  // On the way to UTC the zero value is an ordinary midnight, so Berlin's offset moves it to the
  // day before.
  EXPECT_NE(LocalDateTimeToUTC(TDateTime()).Value(), 0.0);
}

TEST(LocalTimeTest, TransitionRulesPickTheNthWeekdayOfTheMonth)
{
  struct Case
  {
    TSystemTime Rule;
    int Year;
    TDateTime Expected;
  };
  // Month, day of week (0 = Sunday), occurrence (5 = last), time of day.
  const Case cases[] = {
    {{0, 3, 0, 5, 2, 0, 0, 0}, 2024, At(2024, 3, 31, 2)},         // last Sunday of March
    {{0, 3, 0, 5, 2, 0, 0, 0}, 2023, At(2023, 3, 26, 2)},
    {{0, 10, 0, 5, 3, 0, 0, 0}, 2024, At(2024, 10, 27, 3)},
    {{0, 10, 0, 1, 2, 0, 0, 0}, 2024, At(2024, 10, 6, 2)},        // first Sunday of October
    {{0, 3, 0, 2, 2, 0, 0, 0}, 2024, At(2024, 3, 10, 2)},         // second Sunday of March
    {{0, 3, 5, 5, 23, 59, 59, 999}, 2024, At(2024, 3, 29, 23, 59, 59, 999)},  // fifth Friday exists
    {{0, 2, 4, 5, 0, 0, 0, 0}, 2024, At(2024, 2, 29)},            // fifth Thursday of a leap February
    {{0, 2, 4, 5, 0, 0, 0, 0}, 2023, At(2023, 2, 23)},            // only four: the fourth
    {{0, 0, 0, 5, 2, 0, 0, 0}, 2024, TDateTime()},                // no rule
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(Show(c.Expected));
    // The first matching weekday is found and whole weeks are added. In March 2024 the first
    // Sunday is the 3rd, so the second is the 10th and the fifth the 31st. In February 2023 the
    // first Thursday is the 2nd; four weeks more would leave the month, so the 23rd is used. Month
    // 0 means no rule and gives no date.
    EXPECT_SAME_MOMENT(GetDateTimeForBiasSystemTime(c.Rule, c.Year), c.Expected);
  }
}

TEST(InternetTimeTest, FixedPositionFormsAreReadLeniently)
{
  // Berlin's offset makes a conversion visible: 10:11:12Z has to become 11:11:12.
  ZelkTest::ScopedTimeZone zone("Europe/Berlin");
  struct Case
  {
    const char* Text;
    std::optional<TDateTime> Expected;  // none: EConvertError
  };
  // A Z at the end makes the time UTC and has it converted to local time; without it the time is
  // taken as local already. Year 0001 on its first day means no date, even with a time, while year
  // 0000 becomes 1900. A time needs its seconds, so "T10:11" is refused.
  const Case cases[] = {
    {"20240131T101112Z", At(2024, 1, 31, 11, 11, 12)},
    {"2024-01-31T10:11:12Z", At(2024, 1, 31, 11, 11, 12)},
    {"2024-07-01T10:11:12.999Z", At(2024, 7, 1, 12, 11, 12)},  // the fraction is ignored
    {"2024-01-31T10:11:12+02:00", At(2024, 1, 31, 10, 11, 12)},  // the offset too
    {"20240131T101112", At(2024, 1, 31, 10, 11, 12)},
    {"20240131", At(2024, 1, 31)},
    {"2024-01-31", At(2024, 1, 31)},
    {"0001-01-01", TDateTime()},
    {"0001-01-01T10:11:12Z", TDateTime()},
    {"0000-03-05", At(1900, 3, 5)},
    {"2024-1x-31", std::nullopt},
    {"2024-02-30", std::nullopt},
    {"2024-01-31T25:00:00", std::nullopt},
    {"2024-01-31T10:11", std::nullopt},
    {"abcd", std::nullopt},
    {"", std::nullopt},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Text);
    // Rows without an expected value must throw.
    if (c.Expected)
    {
      EXPECT_SAME_MOMENT(InternetTimeStrToDateTime(c.Text), *c.Expected);
    }
    else
      EXPECT_THROW(InternetTimeStrToDateTime(c.Text), EConvertError);
  }
}

TEST(DateHelpersTest, XMLDateAndSeconds)
{
  // The time of day is dropped and not rounded: 23:59 stays on the same day.
  EXPECT_EQ(DateTimeToXMLDate(At(2024, 3, 5, 23, 59)), "2024-03-05");
  EXPECT_EQ(DateTimeToXMLDate(At(1, 1, 1)), "0001-01-01");
  // No date gives an empty text, unlike the real date 0001-01-01 above.
  EXPECT_EQ(DateTimeToXMLDate(TDateTime()), "");

  // Seconds go down to a multiple of ten and the milliseconds are cut: 19.999 becomes 10, while 20
  // stays.
  EXPECT_SAME_MOMENT(DateTimeTruncTo10Seconds(At(2024, 1, 31, 10, 11, 19, 999)), At(2024, 1, 31, 10, 11, 10));
  EXPECT_SAME_MOMENT(DateTimeTruncTo10Seconds(At(2024, 1, 31, 10, 11, 20)), At(2024, 1, 31, 10, 11, 20));
  // A date before day 0 must also move back in time, from 6:00:09.5 to 6:00:00, though its day
  // count is negative.
  EXPECT_SAME_MOMENT(DateTimeTruncTo10Seconds(At(1899, 12, 29, 6, 0, 9, 500)), At(1899, 12, 29, 6));

  // Seconds ending in the digit 1 count, and 11 is among them; 10 and 12 are not.
  const std::pair<int, bool> seconds[] = {{1, true},   {11, true},  {21, true},  {51, true},
                                          {12, false}, {10, false}, {0, false}, {59, false}};
  for (const auto& [second, hasOne] : seconds)
    EXPECT_EQ(DateTimeHasOneSecond(At(2024, 1, 31, 10, 11, second)), hasOne) << second;
}
}
