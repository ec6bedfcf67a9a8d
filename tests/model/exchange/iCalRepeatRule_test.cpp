#include "model/exchange/iCalRepeatRule.h"

#include <gtest/gtest.h>

#include "foundation/core/ConvertError.h"
#include "model/types/RepeatInfo.h"

namespace
{
// What a decoded rule holds; -1 leaves a field unchecked.
struct TExpected
{
  TRepeatType Type;
  int Number;
  TRepeatEndType EndType;
  int Count = -1;
  TDateTime End = TDateTime();
  int Mask = -1;
  int WeekNumber = -1;
  int WeekDay = -1;
  int Day = -1;
  int Month = -1;
};

constexpr uint8_t Mo = 1, We = 4, Fr = 16;

// A rule starting on Tuesday 10 June 2025: its details before decoding come from that day.
TEST(iCalRepeatRuleTest, RulesOfBothVersionsFillTheRepeatInformation)
{
  const struct
  {
    const char* Text;
    TExpected Expected;
  } Cases[] = {
    {"FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR", {rtMonthly2, 2, retNoEnd, -1, {}, Fr, 5, 5}},
    {"FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=5", {rtWeekly, 1, retOccurrence, 5, {}, Mo | We | Fr}},
    {"FREQ=YEARLY;BYMONTH=3;UNTIL=20261231T235959Z;BYDAY=2TU",
     {rtYearly2, 1, retDate, -1, EncodeDate(2026, 12, 31), -1, 2, 2, -1, 3}},
    {"FREQ=MONTHLY;BYMONTHDAY=15,16", {rtMonthly1, 1, retNoEnd, -1, {}, -1, -1, -1, 15}},
    {"FREQ=MONTHLY;BYMONTHDAY=-1", {rtMonthly1, 1, retNoEnd, -1, {}, -1, -1, -1, 10}},
    {"FREQ=DAILY;INTERVAL=x", {rtDaily, 1, retNoEnd}},
    {"FREQ=WEEKLY;interval=3", {rtWeekly, 3, retNoEnd, -1, {}, 2}},
    // Unknown frequencies leave the rule as it was: daily, 10 occurrences.
    {"FREQ=HOURLY;INTERVAL=3", {rtDaily, 1, retOccurrence, 10}},
    {"", {rtDaily, 1, retOccurrence, 10}},
    {"W2 MO WE #10", {rtWeekly, 2, retOccurrence, 10, {}, Mo | We}},
    {"MD1 LD #0", {rtMonthly1, 1, retNoEnd, -1, {}, -1, -1, -1, 31}},
    {"MD1 1- #0", {rtMonthly1, 1, retNoEnd, -1, {}, -1, -1, -1, 31}},
    {"MP1 1- FR 20251231", {rtMonthly2, 1, retDate, -1, EncodeDate(2025, 12, 31), -1, 5, 5}},
    {"MP2 2+ MO #4", {rtMonthly2, 2, retOccurrence, 4, {}, -1, 2, 1}},
    {"YD1 60 #0", {rtYearly1, 1, retNoEnd, -1, {}, -1, -1, -1, 1, 3}},
    {"YM1 6 #3", {rtYearly1, 1, retOccurrence, 3, {}, -1, -1, -1, -1, 6}},
    {"D3", {rtDaily, 3, retOccurrence, 10}},
  };
  for (const auto& Case : Cases)
  {
    TRepeatInfo Rule(nullptr);
    Rule.SetStartDate(EncodeDate(2025, 6, 10));
    DecodeiCalRepeatRule(QString::fromUtf8(Case.Text), Rule);
    const TExpected& E = Case.Expected;
    SCOPED_TRACE(Case.Text);
    EXPECT_EQ(Rule.GetRepeatType(), E.Type);
    EXPECT_EQ(Rule.GetNumber(), E.Number);
    EXPECT_EQ(Rule.GetRepeatEndType(), E.EndType);
    if (E.Count >= 0)
      EXPECT_EQ(Rule.GetOccurCount(), E.Count);
    if (!E.End.IsNone())
      EXPECT_EQ(Rule.GetEndDate(), E.End);
    if (E.Mask >= 0)
      EXPECT_EQ(Rule.GetWeekMask(), E.Mask);
    if (E.WeekNumber >= 0)
      EXPECT_EQ(Rule.GetWeekNumber(), E.WeekNumber);
    if (E.WeekDay >= 0)
      EXPECT_EQ(Rule.GetWeekDay(), E.WeekDay);
    if (E.Day >= 0)
      EXPECT_EQ(Rule.GetDay(), E.Day);
    if (E.Month >= 0)
      EXPECT_EQ(Rule.GetMonth(), E.Month);
  }
}

TEST(iCalRepeatRuleTest, MalformedEndDatesAreConversionErrors)
{
  for (const char* Text : {"FREQ=DAILY;UNTIL=2025AB01", "FREQ=DAILY;UNTIL=20251301T000000Z", "D1 2025x231"})
  {
    TRepeatInfo Rule(nullptr);
    Rule.SetStartDate(EncodeDate(2025, 6, 10));
    EXPECT_THROW(DecodeiCalRepeatRule(QString::fromUtf8(Text), Rule), EConvertError) << Text;
  }
  EXPECT_EQ(GetWeekDay("SU"), 7);
  EXPECT_EQ(GetWeekDay("su"), -1);
  EXPECT_EQ(GetFirstValue("3,4"), "3");
}
}
