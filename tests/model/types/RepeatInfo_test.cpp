#include <gtest/gtest.h>

#include <QBuffer>
#include <QProcess>
#include <QRandomGenerator>
#include <functional>

#include "TestClock.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "model/types/RepeatInfo.h"

using namespace ZelkTest;

// The occurrence dates of recurrence rules, without a vault: the rule alone (no owner).
namespace
{
TDateTime Day(int Y, int M, int D)
{
  return EncodeDate(Y, M, D);
}

QStringList Keys(const TRepeatInfo& Rule, int Count = -1)
{
  QStringList Result;
  for (int I = 0; I < Rule.DateCount() && (Count < 0 || I < Count); ++I)
    Result << DateKey(Rule.GetDate(I));
  return Result;
}

class RepeatInfoTest : public ::testing::Test
{
protected:
  // Today is 15 June 2021.
  TTestClock Clock;
};

// A rule starting on Start, set up further by Setup, ending after Count occurrences.
struct TRuleCase
{
  const char* Name;
  TDateTime Start;
  std::function<void(TRepeatInfo&)> Setup;
  QStringList Expected;  // the first dates
  int Total = -1;        // the number of dates, when it matters
};

// Sets the rule up as the case says and checks its dates.
void MakeRule(TRepeatInfo& Rule, const TRuleCase& Case)
{
  Rule.SetStartDate(Case.Start);
  Case.Setup(Rule);
  EXPECT_EQ(Keys(Rule, static_cast<int>(Case.Expected.size())), Case.Expected);
  if (Case.Total >= 0)
  {
    EXPECT_EQ(Rule.DateCount(), Case.Total);
  }
}

TEST_F(RepeatInfoTest, EveryKindOfRuleGivesItsDates)
{
  const TRuleCase Cases[] = {
    {"monthly on the 31st clips to the month's last day",
     Day(2021, 1, 31),
     [](TRepeatInfo& R) { R.SetRepeatType(rtMonthly1); },
     {"20210131", "20210228", "20210331", "20210430", "20210531"}},
    {"monthly on the 31st in a leap year",
     Day(2024, 1, 31),
     [](TRepeatInfo& R) { R.SetRepeatType(rtMonthly1); },
     {"20240131", "20240229", "20240331"}},
    {"yearly on 29 February falls on the 28th in common years",
     Day(2024, 2, 29),
     [](TRepeatInfo& R) { R.SetRepeatType(rtYearly1); },
     {"20240229", "20250228", "20260228", "20270228", "20280229"}},
    {"week 5 is the last such weekday of a month with four",
     Day(2021, 2, 1),
     [](TRepeatInfo& R) {
       R.SetRepeatType(rtMonthly2);
       R.SetWeekNumber(5);
       R.SetWeekDay(1);
     },
     {"20210222", "20210329", "20210426"}},
    {"every 2 weeks on Monday and Sunday",
     Day(2021, 1, 4),
     [](TRepeatInfo& R) {
       R.SetRepeatType(rtWeekly);
       R.SetWeekMask(0x41);
       R.SetNumber(2);
     },
     {"20210104", "20210110", "20210118", "20210124", "20210201"}},
    {"a weekly rule without weekdays goes day by day, jumping at each new week",
     Day(2021, 1, 9),
     [](TRepeatInfo& R) {
       R.SetRepeatType(rtWeekly);
       R.SetWeekMask(0);
       R.SetNumber(2);
     },
     {"20210109", "20210110", "20210118", "20210119"}},
    {"an end date on the first occurrence gives no dates",
     Day(2021, 1, 4),
     [](TRepeatInfo& R) { R.SetEndDate(Day(2021, 1, 4)); },
     {},
     0},
    {"an end date on a later occurrence makes it the last",
     Day(2021, 1, 4),
     [](TRepeatInfo& R) {
       R.SetRepeatType(rtWeekly);
       R.SetEndDate(Day(2021, 1, 18));
     },
     {"20210104", "20210111", "20210118"},
     3},
    {"an end date before the start becomes the start plus 9 days",
     Day(2021, 1, 4),
     [](TRepeatInfo& R) { R.SetEndDate(Day(2020, 1, 1)); },
     {"20210104"},
     10},
    {"work days run Monday to Friday",
     Day(2021, 1, 7),
     [](TRepeatInfo& R) { R.SetRepeatType(rtWorkDays); },
     {"20210107", "20210108", "20210111", "20210112", "20210113", "20210114", "20210115", "20210118"}},
    {"a count of 0 gives no dates", Day(2021, 1, 4), [](TRepeatInfo& R) { R.SetOccurCount(0); }, {}, 0},
    {"a negative count gives no dates", Day(2021, 1, 4), [](TRepeatInfo& R) { R.SetOccurCount(-3); }, {}, 0},
    {"a count of 5000 is capped at 4000", Day(2021, 1, 4), [](TRepeatInfo& R) { R.SetOccurCount(5000); }, {}, 4000},
  };
  for (const TRuleCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TRepeatInfo Rule(nullptr);
    MakeRule(Rule, Case);
  }
}

// Setting a rule's fields one by one (a template does) leaves its start where it was set; only
// setting the start itself moves it to the first date.
TEST_F(RepeatInfoTest, OnlySettingTheStartMovesItToTheFirstDate)
{
  const TRuleCase Cases[] = {
    {"yearly: the month, then the day",
     Day(2021, 1, 10),
     [](TRepeatInfo& R) {
       R.SetRepeatType(rtYearly1);
       R.SetMonth(3);
       R.SetDay(5);
     },
     {"20210305", "20220305"}},
    {"monthly: the week, then the weekday",
     Day(2021, 1, 20),
     [](TRepeatInfo& R) {
       R.SetRepeatType(rtMonthly2);
       R.SetWeekNumber(1);
       R.SetWeekDay(1);
     },
     {"20210201", "20210301"}},
    {"an end by count",
     Day(2021, 1, 10),
     [](TRepeatInfo& R) {
       R.SetRepeatType(rtMonthly1);
       R.SetDay(5);
       R.SetOccurCount(3);
     },
     {"20210205", "20210305", "20210405"},
     3},
  };
  for (const TRuleCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TRepeatInfo Rule(nullptr);
    MakeRule(Rule, Case);
    EXPECT_EQ(Rule.GetStartDate(), Case.Start);
    // Setting the start puts it on the first date on or after the day given.
    Rule.SetStartDate(Case.Start + 1);
    EXPECT_EQ(DateKey(Rule.GetStartDate()), Case.Expected.front());
    EXPECT_EQ(Keys(Rule, 1), QStringList{Case.Expected.front()});
  }
}

TEST_F(RepeatInfoTest, ASeriesWithoutEndStopsTwentyYearsAfterToday)
{
  TRepeatInfo Rule(nullptr);
  Rule.SetStartDate(Day(2021, 1, 1));
  Rule.SetRepeatType(rtMonthly1);
  Rule.SetRepeatEndType(retNoEnd);
  EXPECT_EQ(DateKey(Rule.GetDate(Rule.DateCount() - 1)), "20410601");
  EXPECT_EQ(Rule.GetOccurCount(), Rule.DateCount());
  EXPECT_EQ(Rule.GetEndDate(), Rule.GetDate(Rule.DateCount() - 1));
  // A daily rule meets the 4000 dates first.
  Rule.SetRepeatType(rtDaily);
  EXPECT_EQ(Rule.DateCount(), 4000);
}

TEST_F(RepeatInfoTest, MovingTheStartTurnsTheWeekdaysAlong)
{
  struct TCase
  {
    const char* Name;
    TDateTime NewStart;
    uint8_t Mask;
  };
  // A Tuesday-and-Thursday rule from Tuesday 5 January 2021.
  const TCase Cases[] = {
    {"one day on", Day(2021, 1, 6), 0x14},    // Wednesday and Friday
    {"six days on", Day(2021, 1, 11), 0x05},  // Monday and Wednesday
    {"one day back", Day(2021, 1, 4), 0x05},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TRepeatInfo Rule(nullptr);
    Rule.SetStartDate(Day(2021, 1, 5));
    Rule.SetRepeatType(rtWeekly);
    Rule.SetWeekMask(0x0A);
    Rule.SetStartDate(Case.NewStart);
    EXPECT_EQ(Rule.GetWeekMask(), Case.Mask);
  }
  // A Tuesday rule moved to the following Monday, or one day back, repeats on Mondays.
  for (TDateTime NewStart : {Day(2021, 1, 11), Day(2021, 1, 4)})
  {
    TRepeatInfo Rule(nullptr);
    Rule.SetStartDate(Day(2021, 1, 5));
    Rule.SetRepeatType(rtWeekly);
    Rule.SetStartDate(NewStart);
    EXPECT_EQ(Rule.GetWeekMask(), 0x01);
  }
}

TEST_F(RepeatInfoTest, ARuleThatCannotMoveOnEndsAfterItsFirstDate)
{
  TRepeatInfo Rule(nullptr);
  Rule.SetStartDate(Day(2021, 1, 4));
  Rule.SetOccurCount(50);
  Rule.SetNumber(0);
  EXPECT_EQ(Rule.DateCount(), 1);
}

TEST_F(RepeatInfoTest, TheStreamFormHolds32BytesAndRebuildsTheDates)
{
  TRepeatInfo Rule(nullptr);
  Rule.SetStartDate(Day(2021, 3, 2));
  Rule.SetRepeatType(rtMonthly2);
  Rule.SetWeekNumber(3);
  Rule.SetNumber(2);
  Rule.SetOccurCount(7);
  Rule.FRegenerate = 0;
  QBuffer Buffer;
  Buffer.open(QIODevice::ReadWrite);
  Rule.StoreToStream(Buffer);
  EXPECT_EQ(Buffer.size(), 32);
  Buffer.seek(0);
  TRepeatInfo Copy(nullptr);
  Copy.LoadFromStream(Buffer);
  EXPECT_EQ(Keys(Copy), Keys(Rule));
  EXPECT_EQ(Copy.GetWeekNumber(), 3);
  EXPECT_EQ(Copy.GetNumber(), 2);
}

TEST_F(RepeatInfoTest, TheSentenceNamesTheUnitTheDetailAndTheRange)
{
  TTestLanguage Language({}, {{910, "every %s"},
                              {911, "day|week|month|month|year|year|workday"},
                              {912, "Mo|Tu|We|Th|Fr|Sa|Su"},
                              {913, "on %s"},
                              {914, "day %d"},
                              {916, "from %s to %s"},
                              {917, "forever"},
                              {918, "again %s after done"},
                              {1814, "first|second|third|fourth|last"}});
  TRepeatInfo Rule(nullptr);
  Rule.SetStartDate(Day(2021, 1, 4));
  Rule.SetRepeatType(rtWeekly);
  Rule.SetWeekMask(0x41);
  Rule.SetNumber(2);
  Rule.SetRepeatEndType(retNoEnd);
  EXPECT_EQ(Rule.ToString(), "every 2 week on Mo, Su. forever");
  Rule.SetRepeatType(rtMonthly2);
  Rule.SetWeekNumber(5);
  EXPECT_TRUE(Rule.ToString().startsWith("every 1 month on last ")) << Rule.ToString().toStdString();
  TToDoRepeatInfo ToDoRule(nullptr);
  ToDoRule.FRegenerate = 3;
  EXPECT_EQ(ToDoRule.ToString(), "again 3 day after done");
}

// A rule with all its fields at once, as a stream or a row gives it: the setters one by one
// would move the start to the first date after each change.
struct TRuleFields
{
  TRepeatType Type = rtDaily;
  TRepeatEndType EndType = retOccurrence;
  int32_t Count = 10;
  TDateTime End;
  uint8_t Number = 1, Day = 1, WeekMask = 0, WeekNumber = 1, WeekDay = 1, Month = 1;
  TDateTime Start;
};

void LoadRule(TRepeatInfo& Rule, const TRuleFields& F)
{
  QBuffer Buffer;
  Buffer.open(QIODevice::ReadWrite);
  const auto Put = [&](const auto Value) { Buffer.write(reinterpret_cast<const char*>(&Value), sizeof Value); };
  Put(static_cast<uint8_t>(F.Type));
  Put(static_cast<uint8_t>(F.EndType));
  Put(F.Count);
  Put(F.End.Value());
  for (uint8_t Byte : {F.Number, F.Day, F.WeekMask, F.WeekNumber, F.WeekDay, F.Month})
    Put(Byte);
  Put(int32_t(0));
  Put(F.Start.Value());
  Buffer.seek(0);
  Rule.LoadFromStream(Buffer);
}

// The rules both engines define, drawn at random (fixed seed), against python-dateutil's rrule.
// Month-end clipping, where this engine clips and rrule skips, is left out here (see above);
// so are first dates rrule places by another rule (weekly rules start on a Monday, monthly
// n-th weekday rules on the 1st, yearly rules on 1 January).
TEST_F(RepeatInfoTest, GeneratedRulesGiveTheDatesOfAnIndependentRuleEngine)
{
  QRandomGenerator Random(20210615);
  const auto Pick = [&](int Low, int High) { return static_cast<int>(Random.bounded(Low, High + 1)); };
  QStringList Input;
  std::vector<QStringList> Mine;
  for (int I = 0; I < 200; ++I)
  {
    TRuleFields F;
    int Y = Pick(2020, 2030), M = Pick(1, 12), D = Pick(1, 28);
    const int Kind = Pick(0, 5);
    F.Number = static_cast<uint8_t>(Pick(1, 3));
    QString Freq, Weekdays = "-", MonthDay = "-", Month = "-", Nth = "-";
    int MaxCount = 60;
    const auto NthWeekday = [&] {
      F.WeekNumber = static_cast<uint8_t>(Pick(1, 5));
      F.WeekDay = static_cast<uint8_t>(Pick(1, 7));
      Weekdays = QString::number(F.WeekDay - 1);
      Nth = QString::number(F.WeekNumber);
    };
    switch (Kind)
    {
    case 0:
      Freq = "daily";
      F.Type = rtDaily;
      break;
    case 1:
    {
      Freq = "weekly";
      F.Type = rtWeekly;
      F.WeekMask = static_cast<uint8_t>(Pick(1, 127));
      QStringList Days;
      for (int W = 0; W < 7; ++W)
        if (F.WeekMask & (1 << W))
          Days << QString::number(W);
      Weekdays = Days.join(',');
      break;
    }
    case 2:
      Freq = "monthly";
      F.Type = rtMonthly1;
      F.Day = static_cast<uint8_t>(Pick(1, 28));
      MonthDay = QString::number(F.Day);
      MaxCount = 40;
      break;
    case 3:
      Freq = "monthly";
      F.Type = rtMonthly2;
      D = 1;
      NthWeekday();
      MaxCount = 40;
      break;
    default:
      Freq = "yearly";
      F.Type = Kind == 4 ? rtYearly1 : rtYearly2;
      M = 1;
      D = 1;
      F.Month = static_cast<uint8_t>(Pick(1, 12));
      Month = QString::number(F.Month);
      if (Kind == 4)
      {
        F.Day = static_cast<uint8_t>(Pick(1, 28));
        MonthDay = QString::number(F.Day);
      }
      else
        NthWeekday();
      MaxCount = 4;  // within the 20 years after today that every series stops at
      break;
    }
    F.Start = Day(Y, M, D);
    if (Kind == 1)
      F.Start = F.Start - (DayOfTheWeek(F.Start) - 1);
    QString Count = "-", Until = "-";
    TRepeatInfo Rule(nullptr);
    if (Pick(0, 1) == 0)
    {
      F.Count = Pick(1, MaxCount);
      Count = QString::number(F.Count);
      LoadRule(Rule, F);
    }
    else
    {
      F.EndType = retDate;
      F.End = F.Start + Pick(30, 1500);
      LoadRule(Rule, F);
      // The engines part only where the first date is the end date (this one gives none).
      TRuleFields Open = F;
      Open.EndType = retNoEnd;
      TRepeatInfo Probe(nullptr);
      LoadRule(Probe, Open);
      if (Probe.DateCount() > 0 && Probe.GetDate(0) == F.End)
      {
        F.End += 1;
        LoadRule(Rule, F);
      }
      Until = DateKey(F.End);
    }
    Input << QStringList{Freq, QString::number(F.Number), DateKey(F.Start), Weekdays, MonthDay, Month, Nth, Count,
                         Until}
               .join(' ');
    Mine.push_back(Keys(Rule));
  }
  QProcess Python;
  // The system's interpreter: python3-dateutil is installed for it, not for one earlier on PATH.
  Python.start("/usr/bin/python3", {FixturePath("model/types/fixtures/rrule_dates.py")});
  ASSERT_TRUE(Python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  Python.write((Input.join('\n') + '\n').toUtf8());
  Python.closeWriteChannel();
  ASSERT_TRUE(Python.waitForFinished(60000));
  ASSERT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString()
                                  << "(python3-dateutil is installed by scripts/install-deps)";
  const QStringList Lines = QString::fromUtf8(Python.readAllStandardOutput()).split('\n');
  ASSERT_GE(Lines.size(), 200);
  int Compared = 0;
  for (int I = 0; I < 200; ++I)
  {
    const QStringList Theirs = Lines[I].isEmpty() ? QStringList() : Lines[I].split(',');
    EXPECT_EQ(Mine[I], Theirs) << Input[I].toStdString();
    Compared += !Theirs.isEmpty();
  }
  EXPECT_GT(Compared, 150);
}
}
