#include "model/exchange/iCalRepeatRule.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <functional>

#include "ScopedTimeZone.h"
#include "TestSupport.h"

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
    {"FREQ=MONTHLY;BYMONTHDAY=-1", {rtMonthly1, 1, retNoEnd, -1, {}, -1, -1, -1, 31}},
    {"FREQ=DAILY;BYDAY=MO,WE", {rtWeekly, 1, retNoEnd, -1, {}, Mo | We}},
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
    {
      EXPECT_EQ(Rule.GetOccurCount(), E.Count);
    }
    if (!E.End.IsNone())
    {
      EXPECT_EQ(Rule.GetEndDate(), E.End);
    }
    if (E.Mask >= 0)
    {
      EXPECT_EQ(Rule.GetWeekMask(), E.Mask);
    }
    if (E.WeekNumber >= 0)
    {
      EXPECT_EQ(Rule.GetWeekNumber(), E.WeekNumber);
    }
    if (E.WeekDay >= 0)
    {
      EXPECT_EQ(Rule.GetWeekDay(), E.WeekDay);
    }
    if (E.Day >= 0)
    {
      EXPECT_EQ(Rule.GetDay(), E.Day);
    }
    if (E.Month >= 0)
    {
      EXPECT_EQ(Rule.GetMonth(), E.Month);
    }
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

// The first 20 dates of each "start zone rrule" line as python-dateutil's rrulestr expands
// them, one comma list per line.
QStringList DateutilDates(const QStringList& Input)
{
  QProcess Python;
  Python.start("/usr/bin/python3", {ZelkTest::FixturePath("model/exchange/fixtures/rrulestr_dates.py")});
  EXPECT_TRUE(Python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  Python.write((Input.join('\n') + '\n').toUtf8());
  Python.closeWriteChannel();
  Python.waitForFinished(60000);
  EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString()
                                  << "(python3-dateutil is installed by scripts/install-deps)";
  return QString::fromUtf8(Python.readAllStandardOutput()).split('\n');
}

QString FirstDates(const TRepeatInfo& Rule, int Count = 20)
{
  QStringList Keys;
  for (int I = 0; I < std::min(Count, Rule.DateCount()); ++I)
    Keys << DateKey(Rule.GetDate(I));
  return Keys.join(',');
}

void ExpectSameFields(const TRepeatInfo& Mine, const TRepeatInfo& Read)
{
  // Work days are read back as the weekly rule on Monday to Friday that they write.
  EXPECT_EQ(Read.GetRepeatType(), Mine.GetRepeatType() == rtWorkDays ? rtWeekly : Mine.GetRepeatType());
  EXPECT_EQ(Read.GetRepeatEndType(), Mine.GetRepeatEndType());
  EXPECT_EQ(Read.GetNumber(), Mine.GetNumber());
  EXPECT_EQ(FirstDates(Read, 4000), FirstDates(Mine, 4000));
}

struct TEncodeCase
{
  const char* Name;
  TDateTime Start;
  std::function<void(TRepeatInfo&)> Setup;
  const char* RRule;
};

// Rules set up as the rule editor does, with the start's weekday, day and month as details.
const TEncodeCase EncodeCases[] = {
  {"every second week on Monday and Wednesday, 10 times", EncodeDate(2026, 1, 5),
   [](TRepeatInfo& R) {
     R.SetRepeatType(rtWeekly);
     R.SetNumber(2);
     R.SetWeekMask(Mo | We);
     R.SetOccurCount(10);
   },
   "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10;INTERVAL=2"},
  {"monthly on the 15th without end", EncodeDate(2026, 1, 15),
   [](TRepeatInfo& R) {
     R.SetRepeatType(rtMonthly1);
     R.SetRepeatEndType(retNoEnd);
   },
   "FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=15"},
  {"yearly on the second Tuesday of March until 31 December 2026", EncodeDate(2026, 3, 10),
   [](TRepeatInfo& R) {
     R.SetRepeatType(rtYearly2);
     R.SetRepeatEndType(retDate);
     R.SetEndDate(EncodeDate(2026, 12, 31));
   },
   "FREQ=YEARLY;BYMONTH=3;UNTIL=20261231T235959Z;BYDAY=2TU"},
  {"yearly on the second Tuesday of March for 12 years", EncodeDate(2026, 3, 10),
   [](TRepeatInfo& R) {
     R.SetRepeatType(rtYearly2);
     R.SetOccurCount(12);
   },
   "FREQ=YEARLY;BYMONTH=3;COUNT=12;BYDAY=2TU"},
  {"every 3 days, 25 times", EncodeDate(2026, 1, 7),
   [](TRepeatInfo& R) {
     R.SetRepeatType(rtDaily);
     R.SetNumber(3);
     R.SetOccurCount(25);
   },
   "FREQ=DAILY;COUNT=25;INTERVAL=3"},
  {"work days until a date", EncodeDate(2026, 2, 2),
   [](TRepeatInfo& R) {
     R.SetRepeatType(rtWorkDays);
     R.SetRepeatEndType(retDate);
     R.SetEndDate(EncodeDate(2026, 2, 20));
   },
   "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;UNTIL=20260220T235959Z"},
  {"every 2 months on the last Friday", EncodeDate(2026, 1, 30),
   [](TRepeatInfo& R) {
     R.SetRepeatType(rtMonthly2);
     R.SetNumber(2);
     R.SetWeekNumber(5);
     R.SetRepeatEndType(retNoEnd);
   },
   "FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR"},
  {"yearly on 14 February, 5 times", EncodeDate(2026, 2, 14),
   [](TRepeatInfo& R) {
     R.SetRepeatType(rtYearly1);
     R.SetOccurCount(5);
   },
   "FREQ=YEARLY;BYMONTH=2;COUNT=5;BYMONTHDAY=14"},
  {"every second year on 14 February, 5 times", EncodeDate(2026, 2, 14),
   [](TRepeatInfo& R) {
     R.SetRepeatType(rtYearly1);
     R.SetNumber(2);
     R.SetOccurCount(5);
   },
   "FREQ=YEARLY;BYMONTH=2;COUNT=5;INTERVAL=2;BYMONTHDAY=14"},
};

// In UTC the local end of day and its UTC form have the same digits, so the written rules are
// those of the examples, with FREQ first as RFC 5545 asks.
TEST(iCalRepeatRuleTest, EncodedRulesNameFreqFirstAndExpandToTheEnginesDates)
{
  ZelkTest::ScopedTimeZone Zone("UTC");
  QStringList Input, Mine;
  for (const TEncodeCase& Case : EncodeCases)
  {
    SCOPED_TRACE(Case.Name);
    TRepeatInfo Rule(nullptr);
    Rule.SetStartDate(Case.Start);
    Case.Setup(Rule);
    const QString Text = EncodeiCalRepeatRule(Rule);
    EXPECT_EQ(Text, QString::fromUtf8(Case.RRule));
    Input << DateKey(Case.Start) + "T200000 UTC " + Text;
    Mine << FirstDates(Rule);

    TRepeatInfo Read(nullptr);
    Read.SetStartDate(Case.Start);
    DecodeiCalRepeatRule(Text, Read);
    ExpectSameFields(Rule, Read);
  }
  const QStringList Theirs = DateutilDates(Input);
  ASSERT_GE(Theirs.size(), Mine.size());
  for (int I = 0; I < Mine.size(); ++I)
    EXPECT_EQ(Theirs[I], Mine[I]) << Input[I].toStdString();
}

TEST(iCalRepeatRuleTest, RulesWithoutDetailsWriteNoEmptyParts)
{
  TRepeatInfo Weekly(nullptr);
  Weekly.SetStartDate(EncodeDate(2026, 1, 5));
  Weekly.SetRepeatType(rtWeekly);
  Weekly.SetWeekMask(0);
  Weekly.SetRepeatEndType(retNoEnd);
  EXPECT_EQ(EncodeiCalRepeatRule(Weekly), "FREQ=WEEKLY;INTERVAL=1");
}

// An evening event in New York that ends on 5 November: 20:00 EST is 01:00 UTC of the next
// day, so an end written as local digits with "Z" would drop the last evening.
TEST(iCalRepeatRuleTest, UntilFollowsTheStartsFormAndKeepsTheLastEveningOfAZonedSeries)
{
  ZelkTest::ScopedTimeZone Zone("America/New_York");
  TRepeatInfo Rule(nullptr);
  Rule.SetStartDate(EncodeDate(2026, 10, 28));
  Rule.SetRepeatType(rtDaily);
  Rule.SetRepeatEndType(retDate);
  Rule.SetEndDate(EncodeDate(2026, 11, 5));
  const QString Text = EncodeiCalRepeatRule(Rule, TUntilForm::UTC);
  EXPECT_EQ(Text, "FREQ=DAILY;UNTIL=20261106T045959Z;INTERVAL=1");
  EXPECT_EQ(EncodeiCalRepeatRule(Rule, TUntilForm::Floating), "FREQ=DAILY;UNTIL=20261105T235959;INTERVAL=1");
  EXPECT_EQ(EncodeiCalRepeatRule(Rule, TUntilForm::Date), "FREQ=DAILY;UNTIL=20261105;INTERVAL=1");

  const QStringList Theirs = DateutilDates({"20261028T200000 America/New_York " + Text,
                                            "20261028T200000 - " + EncodeiCalRepeatRule(Rule, TUntilForm::Floating)});
  ASSERT_GE(Theirs.size(), 2);
  EXPECT_EQ(Theirs[0], FirstDates(Rule));
  EXPECT_EQ(Theirs[1], FirstDates(Rule));
  EXPECT_TRUE(Theirs[0].endsWith("20261105"));

  // Read back, the UTC end lands on the local day it was written from.
  for (const QString& Until :
       {QStringLiteral("20261106T045959Z"), QStringLiteral("20261105T235959"), QStringLiteral("20261105")})
  {
    TRepeatInfo Read(nullptr);
    Read.SetStartDate(EncodeDate(2026, 10, 28));
    DecodeiCalRepeatRule("FREQ=DAILY;UNTIL=" + Until, Read);
    EXPECT_EQ(Read.GetEndDate(), EncodeDate(2026, 11, 5)) << Until.toStdString();
  }
  TRepeatInfo Bad(nullptr);
  Bad.SetStartDate(EncodeDate(2026, 10, 28));
  EXPECT_THROW(DecodeiCalRepeatRule("FREQ=DAILY;UNTIL=20261106T2x5959Z", Bad), EConvertError);
}

// A kept rule goes out beside a start written in UTC or as a date: its UNTIL takes that form,
// as the same moment or the same local day, and the rest of the rule stays as it stands.
TEST(iCalRepeatRuleTest, AKeptRulesEndTakesTheFormOfTheStartItGoesWith)
{
  ZelkTest::ScopedTimeZone Zone("Europe/Berlin");
  const struct
  {
    const char* Given;
    TUntilForm Form;
    const char* Written;
  } Cases[] = {
    {"FREQ=MONTHLY;BYSETPOS=-1;UNTIL=20260430T090000;BYDAY=MO,FR", TUntilForm::UTC,
     "FREQ=MONTHLY;BYSETPOS=-1;UNTIL=20260430T070000Z;BYDAY=MO,FR"},
    {"FREQ=MONTHLY;BYSETPOS=-1;UNTIL=20260130", TUntilForm::UTC, "FREQ=MONTHLY;BYSETPOS=-1;UNTIL=20260130T225959Z"},
    {"FREQ=MONTHLY;BYSETPOS=-1;UNTIL=20260130T233000Z", TUntilForm::Date, "FREQ=MONTHLY;BYSETPOS=-1;UNTIL=20260131"},
    {"FREQ=MONTHLY;BYSETPOS=-1;UNTIL=20260130T090000", TUntilForm::Date, "FREQ=MONTHLY;BYSETPOS=-1;UNTIL=20260130"},
    {"FREQ=MONTHLY;BYSETPOS=-1;UNTIL=20260130T090000Z", TUntilForm::UTC,
     "FREQ=MONTHLY;BYSETPOS=-1;UNTIL=20260130T090000Z"},
    {"FREQ=MONTHLY;BYSETPOS=-1;COUNT=3", TUntilForm::Date, "FREQ=MONTHLY;BYSETPOS=-1;COUNT=3"},
    {"FREQ=MONTHLY;UNTIL=2026x130T090000", TUntilForm::UTC, "FREQ=MONTHLY;UNTIL=2026x130T090000"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(WithUntilForm(QString::fromLatin1(Case.Given), Case.Form), QString::fromLatin1(Case.Written))
      << Case.Given;
}

// Rules of other programs: those the engine can hold give dateutil's dates; those it cannot
// (it would move a missing 31st or 29 February to the month's end where RFC 5545 skips it, and
// it has no BYSETPOS or lists of month days) say so, so that their text is kept instead.
TEST(iCalRepeatRuleTest, APeersRuleGivesDateutilsDatesOrSaysTheEngineCannotHoldIt)
{
  ZelkTest::ScopedTimeZone Zone("UTC");
  const struct
  {
    const char* Text;
    TDateTime Start;
    bool Held;
  } Cases[] = {
    {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=12", EncodeDate(2026, 1, 7), true},
    {"FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=14", EncodeDate(2026, 1, 31), true},
    {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", EncodeDate(2026, 1, 30), false},
    {"FREQ=MONTHLY;BYMONTHDAY=1,15", EncodeDate(2026, 1, 1), false},
    {"FREQ=MONTHLY;BYMONTHDAY=31", EncodeDate(2026, 1, 31), false},
    {"FREQ=MONTHLY", EncodeDate(2026, 1, 30), false},
    {"FREQ=YEARLY", EncodeDate(2024, 2, 29), false},
    {"FREQ=DAILY;INTERVAL=2;BYDAY=MO", EncodeDate(2026, 1, 5), false},
    {"FREQ=HOURLY", EncodeDate(2026, 1, 5), false},
  };
  QStringList Input, Mine;
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Text);
    TRepeatInfo Rule(nullptr);
    Rule.SetStartDate(Case.Start);
    EXPECT_EQ(DecodeiCalRepeatRule(QString::fromLatin1(Case.Text), Rule), Case.Held);
    if (!Case.Held)
      continue;
    Input << DateKey(Case.Start) + "T200000 UTC " + Case.Text;
    Mine << FirstDates(Rule);
    // Written back, the rule reads as the same rule.
    TRepeatInfo Read(nullptr);
    Read.SetStartDate(Case.Start);
    EXPECT_TRUE(DecodeiCalRepeatRule(EncodeiCalRepeatRule(Rule), Read));
    ExpectSameFields(Rule, Read);
  }
  const QStringList Theirs = DateutilDates(Input);
  ASSERT_GE(Theirs.size(), Mine.size());
  for (int I = 0; I < Mine.size(); ++I)
    EXPECT_EQ(Theirs[I], Mine[I]) << Input[I].toStdString();
}
}
