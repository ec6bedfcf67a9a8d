/*
 * Runs ExpandRuleDates on calendar rules given as text and compares the days found with known
 * lists. The tests go through one helper, which turns the dates into a comma-separated string, so
 * that a wrong expansion and a refused rule both show up as a readable difference. The cases cover
 * rules that expand, rules that only the limit or the count stops, and rules that must be refused.
 */
#include "model/types/RuleDates.h"

#include <gtest/gtest.h>

#include <QStringList>

// The days of calendar files' rules that the repeat fields cannot hold. The expected days are
// python3-dateutil's for the same rule and first day.
namespace
{
// A refused rule gives "not expanded", which no list of dates can equal. The defaults lie far
// beyond the cases of the first test, so there COUNT or UNTIL ends the series, not the limit.
QString Days(const QString& Rule, const char* First, const char* Limit = "20991231", int MaxCount = 4000)
{
  std::vector<QDate> Found;
  if (!ExpandRuleDates(Rule, QDate::fromString(First, "yyyyMMdd"), QDate::fromString(Limit, "yyyyMMdd"), MaxCount,
                       Found))
    return QStringLiteral("not expanded");
  QStringList Result;
  for (const QDate& Day : Found)
    Result << Day.toString("yyyyMMdd");
  return Result.join(u',');
}

TEST(RuleDatesTest, RulesExpandAsTheStandardSays)
{
  // WKST decides which days share a week: with weeks from Sunday, 4 and 10 January 2026 lie in
  // one, and INTERVAL=2 then leads to 18 and 24 January.
  const struct
  {
    const char* First;
    const char* Rule;
    const char* Days;
  } Cases[] = {
    {"20260130", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=4", "20260130,20260227,20260331,20260430"},
    {"20260101", "FREQ=MONTHLY;BYMONTHDAY=1,15;COUNT=5", "20260101,20260115,20260201,20260215,20260301"},
    {"20260131", "FREQ=MONTHLY;BYMONTHDAY=31;COUNT=4", "20260131,20260331,20260531,20260731"},
    {"20280229", "FREQ=YEARLY;COUNT=3", "20280229,20320229,20360229"},
    {"20260105", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;UNTIL=20260205T235959Z",
     "20260105,20260108,20260119,20260122,20260202,20260205"},
    {"20260329", "FREQ=MONTHLY;BYDAY=-1SU;COUNT=3", "20260329,20260426,20260531"},
    {"20261126", "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH;COUNT=3", "20261126,20271125,20281123"},
    {"20260101", "FREQ=DAILY;INTERVAL=10;BYMONTH=1,2;COUNT=8",
     "20260101,20260111,20260121,20260131,20260210,20260220,20270106,20270116"},
    {"20260131", "FREQ=YEARLY;BYMONTHDAY=-1;COUNT=3", "20260131,20260228,20260331"},
    {"20260104", "FREQ=WEEKLY;WKST=SU;INTERVAL=2;BYDAY=SU,SA;COUNT=4", "20260104,20260110,20260118,20260124"},
    {"20260105", "FREQ=YEARLY;BYDAY=1MO;COUNT=2", "20260105,20270104"},
    // Names and values in any case, as other programs write them.
    {"20260130", "freq=monthly;byday=mo,tu,we,th,fr;bysetpos=-1;count=2", "20260130,20260227"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Days(Case.Rule, Case.First), Case.Days) << Case.Rule;
}

TEST(RuleDatesTest, ASeriesWithoutEndStopsAtTheLimitOrTheCountGiven)
{
  // 29 February 2040 would be next, but lies after the limit of 1 January 2040.
  EXPECT_EQ(Days("FREQ=YEARLY", "20280229", "20400101"), "20280229,20320229,20360229");
  EXPECT_EQ(Days("FREQ=DAILY", "20260101", "20991231", 3), "20260101,20260102,20260103");
  // A rule that names no day ends at the limit instead of searching on.
  EXPECT_EQ(Days("FREQ=MONTHLY;BYMONTHDAY=31;BYMONTH=2", "20260101", "20300101"), "20260101");
}

TEST(RuleDatesTest, RulesOfOtherPartsOrUnreadableOnesAreLeftToTheCaller)
{
  // The empty rule is refused too, not read as a single day.
  for (const char* Rule : {"FREQ=HOURLY;COUNT=3", "FREQ=DAILY;BYHOUR=9,17", "FREQ=YEARLY;BYWEEKNO=20",
                           "FREQ=YEARLY;BYYEARDAY=100", "COUNT=3", "FREQ=DAILY;INTERVAL=0", "FREQ=WEEKLY;BYDAY=XX",
                           "FREQ=MONTHLY;BYMONTHDAY=32", "FREQ=DAILY;UNTIL=2026", "FREQ=DAILY;COUNT", ""})
    EXPECT_EQ(Days(Rule, "20260101"), "not expanded") << Rule;
}
}  // namespace
