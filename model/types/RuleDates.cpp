/*
 * Turns the text of a repeat rule into a list of calendar days. The text is first read into a
 * TRule, and one part that cannot be read refuses the whole rule. ExpandRuleDates then steps from
 * the period holding the first day to later ones, Interval periods at a time, and asks PeriodDays
 * for each period's days. It keeps those after the first day until the end date or the count is
 * reached. The steps rely on each period being named by its opening day.
 */
#include "model/types/RuleDates.h"

#include <QStringList>
#include <algorithm>
#include <optional>
#include <set>

namespace
{
// One entry of BYDAY: "-1FR" becomes Ordinal -1 and Day 5, the last Friday, and "FR" alone leaves
// Ordinal at 0.
struct TWeekday
{
  int Ordinal = 0;  // 0: every such weekday of the period
  int Day = 0;      // 1 Monday .. 7 Sunday
};

struct TRule
{
  // The order must match the Kinds list in ReadRule, whose index is cast straight to this type.
  enum TFreq
  {
    fDaily,
    fWeekly,
    fMonthly,
    fYearly
  } Freq = fDaily;
  int Interval = 1;
  // 0 stands for no count, so COUNT=0 is read like a rule without COUNT.
  int Count = 0;
  std::optional<QDate> Until;
  std::vector<TWeekday> ByDay;
  std::vector<int> ByMonthDay;
  std::vector<int> ByMonth;
  std::vector<int> BySetPos;
  int WeekStart = 1;
};

// Gives 0 for an unknown code, which the callers take as a failure; "WE" is at index 2 and gives
// 3.
int WeekdayOf(const QString& Code)
{
  static const QStringList Codes{"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  const int Index = Codes.indexOf(Code);
  return Index < 0 ? 0 : Index + 1;
}

// A comma list of whole numbers, none of them 0 and each within Bound either way.
bool ReadNumbers(const QString& Text, int Bound, std::vector<int>& Into)
{
  for (const QString& Part : Text.split(u','))
  {
    // An empty part is no number either, so "1,,2" is refused as a whole.
    bool Ok = false;
    const int Value = Part.trimmed().toInt(&Ok);
    if (!Ok || Value == 0 || Value > Bound || Value < -Bound)
      return false;
    Into.push_back(Value);
  }
  return true;
}

// On false the rule may be half filled, so the caller must not use it.
bool ReadRule(const QString& Text, TRule& Rule)
{
  bool HasFreq = false;
  for (const QString& Pair : Text.split(u';', Qt::SkipEmptyParts))
  {
    const qsizetype Eq = Pair.indexOf(u'=');
    // Refuses a part with no equals sign as well as one with nothing before it.
    if (Eq <= 0)
      return false;
    const QString Name = Pair.left(Eq).trimmed().toUpper();
    const QString Value = Pair.mid(Eq + 1).trimmed().toUpper();
    bool Ok = true;
    if (Name == u"FREQ")
    {
      static const QStringList Kinds{"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
      const int Index = Kinds.indexOf(Value);
      if (Index < 0)
        return false;
      Rule.Freq = static_cast<TRule::TFreq>(Index);
      HasFreq = true;
    }
    else if (Name == u"INTERVAL")
      Rule.Interval = Value.toInt(&Ok);
    else if (Name == u"COUNT")
      Rule.Count = Value.toInt(&Ok);
    else if (Name == u"UNTIL")
    {
      // Only the date counts: 20250131T235959Z ends the rule on 31 January 2025, and its time and
      // zone are dropped.
      Rule.Until = QDate::fromString(Value.left(8), QStringLiteral("yyyyMMdd"));
      Ok = Rule.Until->isValid();
    }
    else if (Name == u"BYDAY")
      for (const QString& Part : Value.split(u','))
      {
        // The last two characters are the weekday and what stands before them the ordinal: "-2MO"
        // splits into -2 and MO.
        TWeekday Day;
        Day.Day = WeekdayOf(Part.right(2));
        if (Part.size() > 2)
          Day.Ordinal = Part.left(Part.size() - 2).toInt(&Ok);
        if (!Ok || Day.Day == 0 || Day.Ordinal > 53 || Day.Ordinal < -53)
          return false;
        Rule.ByDay.push_back(Day);
      }
    else if (Name == u"BYMONTHDAY")
      Ok = ReadNumbers(Value, 31, Rule.ByMonthDay);
    else if (Name == u"BYMONTH")
      Ok = ReadNumbers(Value, 12, Rule.ByMonth) &&
           std::all_of(Rule.ByMonth.begin(), Rule.ByMonth.end(), [](int Month) { return Month > 0; });
    else if (Name == u"BYSETPOS")
      Ok = ReadNumbers(Value, 366, Rule.BySetPos);
    else if (Name == u"WKST")
      Ok = (Rule.WeekStart = WeekdayOf(Value)) != 0;
    else
      return false;  // times of day, week and year numbers: not expanded here
    if (!Ok)
      return false;
  }
  // An interval of more than a few thousand periods leaves the first day alone anyway.
  return HasFreq && Rule.Interval > 0 && Rule.Interval <= 10000 && Rule.Count >= 0;
}

bool InMonths(const TRule& Rule, const QDate& Day)
{
  return Rule.ByMonth.empty() || std::find(Rule.ByMonth.begin(), Rule.ByMonth.end(), Day.month()) != Rule.ByMonth.end();
}

// A negative number is compared with the day counted from the month's end: the 31st of a 31-day
// month is 31 - 31 - 1 = -1, the 30th is -2. An empty list accepts any day.
bool IsMonthDay(const TRule& Rule, const QDate& Day)
{
  for (const int Wanted : Rule.ByMonthDay)
    if (Wanted == Day.day() || Wanted == Day.day() - Day.daysInMonth() - 1)
      return true;
  return Rule.ByMonthDay.empty();
}

// The days of [From, To) that BYDAY names, ordinals counted within that span.
std::vector<QDate> WeekdaysIn(const TRule& Rule, const QDate& From, const QDate& To)
{
  std::vector<QDate> Result;
  for (const TWeekday& Wanted : Rule.ByDay)
  {
    std::vector<QDate> All;
    // Starts at the first wanted weekday on or after From: from a Wednesday (3) to a Monday (1) it
    // is (1 - 3 + 7) % 7 = 5 days.
    for (QDate Day = From.addDays((Wanted.Day - From.dayOfWeek() + 7) % 7); Day < To; Day = Day.addDays(7))
      All.push_back(Day);
    // With five Fridays, ordinal -1 takes All[4], the last one; ordinal 6 or -6 finds nothing and
    // adds no day.
    const int N = static_cast<int>(All.size());
    if (Wanted.Ordinal == 0)
      Result.insert(Result.end(), All.begin(), All.end());
    else if (Wanted.Ordinal > 0 && Wanted.Ordinal <= N)
      Result.push_back(All[Wanted.Ordinal - 1]);
    else if (Wanted.Ordinal < 0 && -Wanted.Ordinal <= N)
      Result.push_back(All[N + Wanted.Ordinal]);
  }
  return Result;
}

// The days one month gives: BYMONTHDAY and BYDAY (ordinals within the month) together, else
// the first day's day of the month.
std::vector<QDate> MonthDays(const TRule& Rule, int Year, int Month, const QDate& First)
{
  // BYDAY and BYMONTHDAY narrow each other: FR with 13 leaves only a Friday the 13th. With
  // neither, a first day on the 31st makes an invalid date in April, and that month gives nothing.
  const QDate Start(Year, Month, 1);
  std::vector<QDate> Result;
  if (!Rule.ByDay.empty())
  {
    for (const QDate& Day : WeekdaysIn(Rule, Start, Start.addMonths(1)))
      if (IsMonthDay(Rule, Day))
        Result.push_back(Day);
  }
  else if (!Rule.ByMonthDay.empty())
  {
    for (QDate Day = Start; Day.month() == Month; Day = Day.addDays(1))
      if (IsMonthDay(Rule, Day))
        Result.push_back(Day);
  }
  else if (const QDate Day(Year, Month, First.day()); Day.isValid())
    Result.push_back(Day);
  return Result;
}

// The candidate days of the period that holds Anchor, before BYSETPOS.
std::vector<QDate> PeriodDays(const TRule& Rule, const QDate& Anchor, const QDate& First)
{
  std::vector<QDate> Result;
  switch (Rule.Freq)
  {
  case TRule::fDaily:
    if (InMonths(Rule, Anchor) && IsMonthDay(Rule, Anchor) &&
        (Rule.ByDay.empty() || std::any_of(Rule.ByDay.begin(), Rule.ByDay.end(),
                                           [&](const TWeekday& Day) { return Day.Day == Anchor.dayOfWeek(); })))
      Result.push_back(Anchor);
    break;
  case TRule::fWeekly:
    // Anchor is the week's first day by WKST. The month is tested for each day, since a week can
    // lie in two months.
    for (int I = 0; I < 7; ++I)
    {
      const QDate Day = Anchor.addDays(I);
      const bool Named = Rule.ByDay.empty() ? Day.dayOfWeek() == First.dayOfWeek()
                                            : std::any_of(Rule.ByDay.begin(), Rule.ByDay.end(), [&](const TWeekday& W) {
                                                return W.Day == Day.dayOfWeek();
                                              });
      if (Named && InMonths(Rule, Day))
        Result.push_back(Day);
    }
    break;
  case TRule::fMonthly:
    if (InMonths(Rule, Anchor))
      Result = MonthDays(Rule, Anchor.year(), Anchor.month(), First);
    break;
  case TRule::fYearly:
    // Once months or month days are named, BYDAY ordinals count within each month. With BYDAY
    // alone they count through the year, so 20MO is its twentieth Monday.
    if (!Rule.ByMonth.empty() || !Rule.ByMonthDay.empty())
    {
      for (int Month = 1; Month <= 12; ++Month)
        if (Rule.ByMonth.empty() ? !Rule.ByMonthDay.empty() : InMonths(Rule, QDate(Anchor.year(), Month, 1)))
          for (const QDate& Day : MonthDays(Rule, Anchor.year(), Month, First))
            Result.push_back(Day);
    }
    else if (!Rule.ByDay.empty())
      Result = WeekdaysIn(Rule, QDate(Anchor.year(), 1, 1), QDate(Anchor.year() + 1, 1, 1));
    else if (const QDate Day(Anchor.year(), First.month(), First.day()); Day.isValid())
      Result.push_back(Day);
    break;
  }
  // The entries of a rule can give days out of order or twice, as MO and 1MO do; the positions
  // below need a sorted list without repeats.
  std::sort(Result.begin(), Result.end());
  Result.erase(std::unique(Result.begin(), Result.end()), Result.end());
  if (Rule.BySetPos.empty())
    return Result;
  // The set keeps the picks in date order and takes a day once when two positions meet on it, such
  // as 1 and -1 in a period with a single day.
  std::set<QDate> Picked;
  const int N = static_cast<int>(Result.size());
  for (const int Position : Rule.BySetPos)
    if (Position > 0 && Position <= N)
      Picked.insert(Result[Position - 1]);
    else if (Position < 0 && -Position <= N)
      Picked.insert(Result[N + Position]);
  return {Picked.begin(), Picked.end()};
}

// The first day of the period after the one that holds Anchor, Interval periods on.
QDate NextPeriod(const TRule& Rule, const QDate& Anchor)
{
  // Since Anchor is the first of a month or 1 January for the longer periods, adding months or
  // years never has to shorten the date.
  switch (Rule.Freq)
  {
  case TRule::fDaily: return Anchor.addDays(Rule.Interval);
  case TRule::fWeekly: return Anchor.addDays(7 * Rule.Interval);
  case TRule::fMonthly: return Anchor.addMonths(Rule.Interval);
  case TRule::fYearly: return Anchor.addYears(Rule.Interval);
  }
  return {};
}

// A weekly rule goes back to the start of its week: a first day on Wednesday (3) with weeks from
// Sunday (7) goes back (3 - 7 + 7) % 7 = 3 days.
QDate FirstPeriod(const TRule& Rule, const QDate& First)
{
  switch (Rule.Freq)
  {
  case TRule::fDaily: return First;
  case TRule::fWeekly: return First.addDays(-((First.dayOfWeek() - Rule.WeekStart + 7) % 7));
  case TRule::fMonthly: return QDate(First.year(), First.month(), 1);
  case TRule::fYearly: return QDate(First.year(), 1, 1);
  }
  return {};
}
}

bool ExpandRuleDates(const QString& Text, QDate First, QDate Limit, int MaxCount, std::vector<QDate>& Days)
{
  TRule Rule;
  // Tested before Days is cleared, so a refused rule leaves the caller's list untouched.
  if (!First.isValid() || !ReadRule(Text, Rule))
    return false;
  Days.clear();
  const int Count = Rule.Count > 0 ? std::min(Rule.Count, MaxCount) : MaxCount;
  const QDate End = Rule.Until ? std::min(*Rule.Until, Limit) : Limit;
  // The first day goes in whether or not the rule's parts name it, and it uses up one of the
  // count.
  Days.push_back(First);
  // Periods without a day (a 31st in short months, 29 February) go by; a rule that names no
  // day at all ends at the limit.
  for (QDate Period = FirstPeriod(Rule, First); Period.isValid() && Period <= End && static_cast<int>(Days.size()) < Count;
       Period = NextPeriod(Rule, Period))
    for (const QDate& Day : PeriodDays(Rule, Period, First))
    {
      // The first period is expanded whole, so that BYSETPOS counts all its days; those up to the
      // first day are passed over here.
      if (Day <= First)
        continue;
      // The days are sorted, so the rest of this period is out too, and the loop over periods then
      // ends by its own condition.
      if (Day > End || static_cast<int>(Days.size()) >= Count)
        break;
      Days.push_back(Day);
    }
  return true;
}
