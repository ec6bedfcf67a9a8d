#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <functional>
#include <memory>
#include <string>

#include "TestClock.h"
#include "TestLanguage.h"
#include "ScopedTimeZone.h"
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

// A copy of a rule has the dates the rule gives on the day of the copy: those of its source
// while they still hold, worked out anew when the day moved on, when the source was changed
// behind its dates' back, or when the copy is of the other kind (a to-do rule's regeneration
// means nothing to an event's rule).
TEST_F(RepeatInfoTest, ACopyHasTheDatesItsRuleGivesOnTheDayOfTheCopy)
{
  // A monthly rule without end, with the regeneration given, its dates worked out now.
  const auto Make = [](bool ToDo, int Regenerate) {
    std::unique_ptr<TRepeatInfo> Rule =
      ToDo ? std::make_unique<TToDoRepeatInfo>(nullptr) : std::make_unique<TRepeatInfo>(nullptr);
    Rule->SetStartDate(Day(2021, 1, 31));
    Rule->SetRepeatType(rtMonthly1);
    Rule->SetRepeatEndType(retNoEnd);
    Rule->FRegenerate = Regenerate;
    Rule->SetNumber(2);
    Rule->SetNumber(1);
    return Rule;
  };
  struct TCase
  {
    const char* Name;
    int Regenerate;
    std::function<void(TRepeatInfo& Source)> Then;
    bool ToDoCopy;
    bool SameDates;
  } Cases[] = {
    {"unchanged", 0, [](TRepeatInfo&) {}, true, true},
    {"copied three years later", 0, [this](TRepeatInfo&) { Clock.Advance(qint64(3) * 365 * 86400 * 1000); }, true,
     false},
    {"regeneration set behind the dates", 0, [](TRepeatInfo& Source) { Source.FRegenerate = 2; }, true, false},
    {"regenerating to-do copied into an event", 2, [](TRepeatInfo&) {}, false, false},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Clock.Set(TTestClock::DefaultMoment());
    std::unique_ptr<TRepeatInfo> Source = Make(true, Case.Regenerate);
    const QStringList Before = Keys(*Source);
    Case.Then(*Source);

    std::unique_ptr<TRepeatInfo> Copy =
      Case.ToDoCopy ? std::make_unique<TToDoRepeatInfo>(nullptr) : std::make_unique<TRepeatInfo>(nullptr);
    Copy->Assign(*Source);
    EXPECT_EQ(Keys(*Copy), Keys(*Make(Case.ToDoCopy, Source->FRegenerate)));
    EXPECT_EQ(Keys(*Copy) == Before, Case.SameDates);
  }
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

// Runs a script of the fixtures folder over the input lines with the system's interpreter
// (python3-dateutil is installed for it, not for one earlier on PATH) and gives its output lines.
void RunRrule(const QString& Script, const QStringList& Input, QStringList& Output)
{
  QProcess Python;
  Python.start("/usr/bin/python3", {FixturePath("model/types/fixtures/" + Script)});
  ASSERT_TRUE(Python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  Python.write((Input.join('\n') + '\n').toUtf8());
  Python.closeWriteChannel();
  ASSERT_TRUE(Python.waitForFinished(60000));
  ASSERT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString()
                                  << "(python3-dateutil is installed by scripts/install-deps)";
  Output = QString::fromUtf8(Python.readAllStandardOutput()).split('\n');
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
  QStringList Lines;
  RunRrule("rrule_dates.py", Input, Lines);
  if (HasFatalFailure())
    return;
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

// A rule of the table: how a user sets it up here, and the same rule in RFC 5545's words for
// rrule (DTSTART a day, or a local time in a zone for the rules around summer-time changes).
struct TTableRule
{
  const char* Name;
  TDateTime Start;
  std::function<void(TRepeatInfo&)> Setup;
  const char* DTStart;
  const char* RRule;
};

// A rule of a kind set up field by field, as the rule editor does: the fields given (not 0),
// the interval and the count.
struct TRuleSetup
{
  TRepeatType Type;
  uint8_t Mask = 0, Month = 0, Week = 0, WeekDay = 0, Day = 0, Number = 1;
  int Count = 10;
};
std::function<void(TRepeatInfo&)> Setting(TRuleSetup S)
{
  return [S](TRepeatInfo& R) {
    R.SetRepeatType(S.Type);
    for (const auto& [Value, Set] : {std::pair{S.Mask, &TRepeatInfo::SetWeekMask},
                                     {S.Month, &TRepeatInfo::SetMonth},
                                     {S.Week, &TRepeatInfo::SetWeekNumber},
                                     {S.WeekDay, &TRepeatInfo::SetWeekDay},
                                     {S.Day, &TRepeatInfo::SetDay}})
      if (Value != 0)
        (R.*Set)(Value);
    R.SetNumber(S.Number);
    R.SetOccurCount(S.Count);
  };
}
auto Count(int N)
{
  return Setting({.Type = rtDaily, .Count = N});
}
auto Weekly(uint8_t Mask, uint8_t Number, int N)
{
  return Setting({.Type = rtWeekly, .Mask = Mask, .Number = Number, .Count = N});
}
auto MonthDay(uint8_t Day, uint8_t Number, int N)
{
  return Setting({.Type = rtMonthly1, .Day = Day, .Number = Number, .Count = N});
}
auto MonthWeekDay(uint8_t Week, uint8_t WeekDay, uint8_t Number, int N)
{
  return Setting({.Type = rtMonthly2, .Week = Week, .WeekDay = WeekDay, .Number = Number, .Count = N});
}
auto YearDay(uint8_t Month, uint8_t Day, uint8_t Number, int N)
{
  return Setting({.Type = rtYearly1, .Month = Month, .Day = Day, .Number = Number, .Count = N});
}
auto YearWeekDay(uint8_t Month, uint8_t Week, uint8_t WeekDay, uint8_t Number, int N)
{
  return Setting({.Type = rtYearly2, .Month = Month, .Week = Week, .WeekDay = WeekDay, .Number = Number, .Count = N});
}
template <typename F>
auto Until(F Setup, TDateTime End)
{
  return [=](TRepeatInfo& R) {
    Setup(R);
    R.SetEndDate(End);
  };
}

// 42 rules of every kind (intervals, month ends, leap days, summer-time changes, ends by date
// and by count) against the dates python-dateutil's rrule gave for them. The dates are kept
// in a fixture, made by this test where python3-dateutil is installed when the fixture is
// missing: a changed table asks for the fixture to be deleted and made again.
TEST_F(RepeatInfoTest, FortyTwoRulesGiveTheDatesOfRrule)
{
  // The dates must not depend on the local zone's offsets, also on the days they change.
  ScopedTimeZone Zone("Europe/Berlin");
  const TTableRule Rules[] = {
    {"daily", Day(2021, 3, 1), Count(10), "20210301", "FREQ=DAILY;COUNT=10"},
    {"every 3 days", Day(2021, 3, 1), Setting({.Type = rtDaily, .Number = 3, .Count = 12}), "20210301",
     "FREQ=DAILY;INTERVAL=3;COUNT=12"},
    {"every 10 days until a date", Day(2021, 1, 5), Until(Setting({.Type = rtDaily, .Number = 10}), Day(2021, 6, 30)),
     "20210105", "FREQ=DAILY;INTERVAL=10;UNTIL=20210630T000000"},
    {"daily over a leap day", Day(2024, 2, 26), Count(6), "20240226", "FREQ=DAILY;COUNT=6"},
    {"every 2 days over a year's end", Day(2021, 12, 27), Setting({.Type = rtDaily, .Number = 2, .Count = 5}),
     "20211227", "FREQ=DAILY;INTERVAL=2;COUNT=5"},
    {"weekly on the start's weekday", Day(2021, 3, 2), Weekly(0x02, 1, 8), "20210302", "FREQ=WEEKLY;COUNT=8"},
    {"weekly on Monday, Wednesday and Friday", Day(2021, 3, 1), Weekly(0x15, 1, 10), "20210301",
     "FREQ=WEEKLY;BYDAY=MO,WE,FR;WKST=MO;COUNT=10"},
    {"every 2 weeks on Tuesday and Thursday", Day(2021, 3, 2), Weekly(0x0A, 2, 9), "20210302",
     "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH;WKST=MO;COUNT=9"},
    {"every 3 weeks at the weekend", Day(2021, 3, 6), Weekly(0x60, 3, 8), "20210306",
     "FREQ=WEEKLY;INTERVAL=3;BYDAY=SA,SU;WKST=MO;COUNT=8"},
    {"every 2 weeks on Monday and Friday from a Wednesday", Day(2021, 3, 3), Weekly(0x11, 2, 7), "20210303",
     "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR;WKST=MO;COUNT=7"},
    {"weekly on Sunday until a date", Day(2021, 1, 3), Until(Weekly(0x40, 1, 10), Day(2021, 4, 30)), "20210103",
     "FREQ=WEEKLY;BYDAY=SU;UNTIL=20210430T000000"},
    {"work days", Day(2021, 3, 4), Setting({.Type = rtWorkDays, .Count = 12}), "20210304",
     "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;COUNT=12"},
    {"work days over a year's end until a date", Day(2021, 12, 20),
     Until(Setting({.Type = rtWorkDays}), Day(2022, 1, 10)), "20211220",
     "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;UNTIL=20220110T000000"},
    {"monthly on the 15th", Day(2021, 1, 15), MonthDay(15, 1, 12), "20210115", "FREQ=MONTHLY;BYMONTHDAY=15;COUNT=12"},
    {"monthly on the 31st, the month's last day where it has none", Day(2021, 1, 31), MonthDay(31, 1, 12), "20210131",
     "FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=12"},
    {"monthly on the 30th, the last day of February", Day(2021, 1, 30), MonthDay(30, 1, 6), "20210130",
     "FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1;COUNT=6"},
    {"monthly on the 29th over a leap February", Day(2023, 11, 29), MonthDay(29, 1, 6), "20231129",
     "FREQ=MONTHLY;BYMONTHDAY=28,29;BYSETPOS=-1;COUNT=6"},
    {"every 2 months on the 10th", Day(2021, 1, 10), MonthDay(10, 2, 8), "20210110",
     "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=10;COUNT=8"},
    {"every 3 months on the 31st", Day(2021, 1, 31), MonthDay(31, 3, 8), "20210131",
     "FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=-1;COUNT=8"},
    {"monthly on the 5th from a later day", Day(2021, 1, 20), MonthDay(5, 1, 6), "20210120",
     "FREQ=MONTHLY;BYMONTHDAY=5;COUNT=6"},
    {"every 2 months on the 5th from a later day", Day(2021, 1, 20), MonthDay(5, 2, 5), "20210120",
     "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=5;COUNT=5"},
    {"monthly on the last day until a date", Day(2021, 1, 31), Until(MonthDay(31, 1, 10), Day(2021, 9, 15)), "20210131",
     "FREQ=MONTHLY;BYMONTHDAY=-1;UNTIL=20210915T000000"},
    {"monthly on the second Tuesday", Day(2021, 1, 1), MonthWeekDay(2, 2, 1, 12), "20210101",
     "FREQ=MONTHLY;BYDAY=+2TU;COUNT=12"},
    {"monthly on the last Friday", Day(2021, 1, 1), MonthWeekDay(5, 5, 1, 12), "20210101",
     "FREQ=MONTHLY;BYDAY=-1FR;COUNT=12"},
    {"monthly on the fourth Sunday", Day(2021, 1, 1), MonthWeekDay(4, 7, 1, 8), "20210101",
     "FREQ=MONTHLY;BYDAY=+4SU;COUNT=8"},
    {"every 3 months on the first Monday", Day(2021, 1, 1), MonthWeekDay(1, 1, 3, 8), "20210101",
     "FREQ=MONTHLY;INTERVAL=3;BYDAY=+1MO;COUNT=8"},
    {"monthly on the last Wednesday until a date", Day(2021, 3, 1), Until(MonthWeekDay(5, 3, 1, 10), Day(2021, 12, 31)),
     "20210301", "FREQ=MONTHLY;BYDAY=-1WE;UNTIL=20211231T000000"},
    {"monthly on the third Thursday from after it", Day(2021, 1, 25), MonthWeekDay(3, 4, 1, 5), "20210125",
     "FREQ=MONTHLY;BYDAY=+3TH;COUNT=5"},
    {"yearly on 14 July", Day(2021, 7, 14), YearDay(7, 14, 1, 10), "20210714",
     "FREQ=YEARLY;BYMONTH=7;BYMONTHDAY=14;COUNT=10"},
    {"yearly on 29 February, the 28th in common years", Day(2024, 2, 29), YearDay(2, 29, 1, 9), "20240229",
     "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=28,29;BYSETPOS=-1;COUNT=9"},
    {"every 2 years on 31 December", Day(2021, 12, 31), YearDay(12, 31, 2, 6), "20211231",
     "FREQ=YEARLY;INTERVAL=2;BYMONTH=12;BYMONTHDAY=31;COUNT=6"},
    {"every 4 years on 29 February", Day(2020, 2, 29), YearDay(2, 29, 4, 5), "20200229",
     "FREQ=YEARLY;INTERVAL=4;BYMONTH=2;BYMONTHDAY=29;COUNT=5"},
    {"yearly on 5 March, set up in January", Day(2021, 1, 10), YearDay(3, 5, 1, 5), "20210110",
     "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=5;COUNT=5"},
    {"yearly until a date on an occurrence", Day(2021, 6, 1), Until(YearDay(6, 1, 1, 20), Day(2030, 6, 1)), "20210601",
     "FREQ=YEARLY;BYMONTH=6;BYMONTHDAY=1;UNTIL=20300601T000000"},
    {"yearly on the fourth Thursday of November", Day(2021, 1, 1), YearWeekDay(11, 4, 4, 1, 10), "20210101",
     "FREQ=YEARLY;BYMONTH=11;BYDAY=+4TH;COUNT=10"},
    {"every 2 years on the first Monday of September", Day(2021, 1, 1), YearWeekDay(9, 1, 1, 2, 6), "20210101",
     "FREQ=YEARLY;INTERVAL=2;BYMONTH=9;BYDAY=+1MO;COUNT=6"},
    {"yearly on the day summer time begins in Europe", Day(2021, 1, 1), YearWeekDay(3, 5, 7, 1, 10),
     "TZID=Europe/Berlin:20210101T023000", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=10"},
    {"yearly on the day summer time ends in Europe", Day(2021, 1, 1), YearWeekDay(10, 5, 7, 1, 10),
     "TZID=Europe/Berlin:20210101T023000", "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;COUNT=10"},
    {"yearly on the day summer time begins in New York", Day(2021, 1, 1), YearWeekDay(3, 2, 7, 1, 10),
     "TZID=America/New_York:20210101T020000", "FREQ=YEARLY;BYMONTH=3;BYDAY=+2SU;COUNT=10"},
    {"yearly on the day summer time ends in New York", Day(2021, 1, 1), YearWeekDay(11, 1, 7, 1, 10),
     "TZID=America/New_York:20210101T013000", "FREQ=YEARLY;BYMONTH=11;BYDAY=+1SU;COUNT=10"},
    {"daily at 2:30 over the spring change", Day(2021, 3, 25), Count(7), "TZID=Europe/Berlin:20210325T023000",
     "FREQ=DAILY;COUNT=7"},
    {"weekly on Sunday at 2:30 over the autumn change", Day(2021, 10, 17), Weekly(0x40, 1, 4),
     "TZID=Europe/Berlin:20211017T023000", "FREQ=WEEKLY;BYDAY=SU;COUNT=4"},
  };
  QStringList Input;
  for (const TTableRule& Rule : Rules)
    Input << QStringLiteral("%1 %2").arg(QLatin1String(Rule.DTStart), QLatin1String(Rule.RRule));
  const QString Fixture = FixturePath("model/types/fixtures/rrule_table.txt");
  if (!QFile::exists(Fixture))
  {
    QStringList Dates;
    RunRrule("rrule_table.py", Input, Dates);
    if (HasFatalFailure())
      return;
    QByteArray Text;
    for (size_t I = 0; I < std::size(Rules); ++I)
      Text += (QStringList{Rules[I].Name, Input[int(I)], Dates.value(int(I))}.join('\t') + '\n').toUtf8();
    WriteFile(Fixture, Text);
  }
  const QStringList Lines = QString::fromUtf8(ReadFile(Fixture)).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(Lines.size(), qsizetype(std::size(Rules)))
    << "The table changed: delete " << Fixture.toStdString()
    << " and run this test where python3-dateutil is installed to make it again";
  for (size_t I = 0; I < std::size(Rules); ++I)
  {
    const TTableRule& Case = Rules[I];
    SCOPED_TRACE(Case.Name);
    const QStringList Kept = Lines[int(I)].split('\t');
    ASSERT_EQ(Kept.size(), 3);
    ASSERT_EQ(Kept[0], Case.Name) << "the table changed: make the fixture again";
    ASSERT_EQ(Kept[1], Input[int(I)]) << "the table changed: make the fixture again";
    ASSERT_FALSE(Kept[2].isEmpty());
    TRepeatInfo Rule(nullptr);
    Rule.SetStartDate(Case.Start);
    Case.Setup(Rule);
    EXPECT_EQ(Keys(Rule).join(','), Kept[2]) << Kept[1].toStdString();
  }
}
}
