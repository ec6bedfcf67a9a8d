/*
 * Holds a repeat rule, works out the dates it gives, and writes the rows of a repeating series. A
 * changed field or a loaded row or stream leads to UpdateDates, which rebuilds FDates from
 * GetFirstDate and then repeated GetNextDate, unless a rule text gives the days. TTaskRepeatInfo
 * builds on these dates: its task is the master and stands for the first one, and NewOccurrence
 * makes copies for the later ones. An empty FStartDate means there is no rule. Occurrences with
 * Repeating 1 can be made again from the rule; those with 2 were changed and must be matched back
 * to their original dates.
 */
#include "model/types/RepeatInfo.h"

#include <optional>

#include <QIODevice>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <set>

#include "foundation/core/Clock.h"
#include "foundation/core/ConvertError.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Reminder.h"
#include "model/types/RuleDates.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"

namespace
{
// Ids of language texts. ToString picks parts of the units, weekdays and ordinals texts by index,
// so the order of those parts is tied to the repeat type, the weekday bits and the week number.
constexpr int RuleHeadText = /*lang*/ 910;
constexpr int RuleUnitsText = /*lang*/ 911;
constexpr int RuleWeekdaysText = /*lang*/ 912;
constexpr int RuleDetailText = /*lang*/ 913;
constexpr int RuleMonthDayText = /*lang*/ 914;
constexpr int RuleOfMonthText = /*lang*/ 915;
constexpr int RuleRangeText = /*lang*/ 916;
constexpr int RuleNoEndText = /*lang*/ 917;
constexpr int RuleRegenerateText = /*lang*/ 918;
constexpr int WeekOrdinalsText = /*lang*/ 1814;

// The series is never longer than this, whatever the rule says.
constexpr int MaxDates = 4000;

// LoadFromSQL reads the columns by position, so a change of their order here has to be made there
// too.
const QString SelectSQL = QStringLiteral(
  "select StartDate,RepeatType,RepeatEndType,OccurCount,EndDate,Number,NDay,WeekMask,WeekNumber,NWeekDay,NMonth,"
  "Regenerate from RepeatInfo where idTask=:P0");
// Spares the master, whose idParent is its own id, and the changed occurrences (Repeating 2),
// which the rule could not make again.
const QString DeleteOccurrencesSQL =
  QStringLiteral("delete from TaskEditView where idParent=:P0 and idTask<>idParent and Repeating<>2");

// A date that cannot be made: the step ends with what it reached.
struct EBadDate
{
};

TDateTime WholeDay(TDateTime Value)
{
  return TDateTime(std::trunc(Value.Value()));
}

TDateTime MakeDate(int Year, int Month, int Day)
{
  TDateTime Result;
  if (!TryEncodeDate(Year, Month, Day, Result))
    throw EBadDate();
  return Result;
}

// The month may be a stored FMonth that was not checked on loading, so it is tested before the
// month's length is asked for.
int DaysIn(int Year, int Month)
{
  if (Month < 1 || Month > 12)
    throw EBadDate();
  return DaysInAMonth(Year, Month);
}

int YearOf(TDateTime Value)
{
  int Y, M, D;
  DecodeDate(Value, Y, M, D);
  return Y;
}

int MonthOf(TDateTime Value)
{
  int Y, M, D;
  DecodeDate(Value, Y, M, D);
  return M;
}

int DayOf(TDateTime Value)
{
  int Y, M, D;
  DecodeDate(Value, Y, M, D);
  return D;
}

// The first weekday of D .. D+6 whose bit Mask has; D when it has none.
TDateTime FirstInMask(TDateTime D, int Mask)
{
  // Bit 0 stands for Monday. With Wednesday and Friday set (4 + 16 = 20) and D a Thursday, bit 3
  // is clear and bit 4 is set, so the result is D + 1.
  for (int I = 0; I < 7; ++I)
    if (Mask & (1 << (DayOfTheWeek(D + I) - 1)))
      return D + I;
  return D;
}

QString ShortDate(TDateTime Value)
{
  const TFormatSettings Settings = DefaultFormatSettings();
  return Settings.Locale.toString(Value.ToQDate(), Settings.ShortDateFormat);
}
}

int DayOfTheWeek(TDateTime Value)
{
  // Day 0, 30 December 1899, was a Saturday. The day of a value before it is its whole part
  // (its time of day counts away from zero), not the next lower whole number.
  const int64_t Day = static_cast<int64_t>(std::trunc(Value.Value()));
  // The remainder of a negative number is negative in C++, hence the added 7 and the second
  // remainder. Day 0 gives 5 + 1 = 6, Saturday; day -6 gives -1, then 6, then 7, Sunday.
  return static_cast<int>(((Day + 5) % 7 + 7) % 7) + 1;
}

// The given weekday of the given week in a month, where a fifth one that does not exist becomes
// the last. If a 30-day month begins on a Wednesday, its first Monday is the 6th; the fifth would
// be day 34, so one week is taken off and the 27th results. One step back is enough for week
// numbers up to 5. A year or month that cannot be encoded throws EBadDate.
TDateTime EncodeDateMonthWeek(int Year, int Month, int WeekNumber, int WeekDay)
{
  const TDateTime First = MakeDate(Year, Month, 1);
  const int D = DayOfTheWeek(First);
  TDateTime Result = First + (WeekDay - D) + (WeekDay < D ? 7 : 0);
  Result += (WeekNumber - 1) * 7;
  if (MonthOf(Result) != Month && Result > First)
    Result -= 7;
  return Result;
}

// Year first and with fixed width, so that keys sorted as text are in date order. The time of day
// is not part of it: two moments on one day share a key.
QString DateKey(TDateTime Date)
{
  return Date.ToQDate().toString(QStringLiteral("yyyyMMdd"));
}

// ---------------------------------------------------------------------------------------------
// TRepeatInfo

TRepeatInfo::TRepeatInfo(TBaseTask* Parent) : FParent(Parent)
{
  // Both statements take the same thirteen parameters in the same order, with idTask last, so that
  // StoreToSQL can fill either one.
  FStoreUpdSQL = QStringLiteral(
    "update RepeatInfo set StartDate=:P0,RepeatType=:P1,RepeatEndType=:P2,OccurCount=:P3,EndDate=:P4,Number=:P5,"
    "NDay=:P6,WeekMask=:P7,WeekNumber=:P8,NWeekDay=:P9,NMonth=:P10,Regenerate=:P11 where idTask=:P12");
  FStoreNewSQL = QStringLiteral(
    "insert into RepeatInfo (StartDate,RepeatType,RepeatEndType,OccurCount,EndDate,Number,NDay,WeekMask,WeekNumber,"
    "NWeekDay,NMonth,Regenerate,idTask) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12)");
  Reset();
}

TRepeatInfo::~TRepeatInfo() = default;

void TRepeatInfo::Assign(const TRepeatInfo& Source)
{
  FStartDate = Source.FStartDate;
  FRepeatType = Source.FRepeatType;
  FOccurCount = Source.FOccurCount;
  FEndDate = Source.FEndDate;
  FRepeatEndType = Source.FRepeatEndType;
  FNumber = Source.FNumber;
  FDay = Source.FDay;
  FWeekMask = Source.FWeekMask;
  FWeekNumber = Source.FWeekNumber;
  FWeekDay = Source.FWeekDay;
  FMonth = Source.FMonth;
  FRegenerate = Source.FRegenerate;
  FRuleText = Source.FRuleText;
  const TDateTime Today = TDateTime::FromQDate(Clock::Today());
  // The source's list is taken over only if UpdateDates would give the same one here: made from
  // the source's present fields, on this same day, and for an owner of the same kind. A list made
  // yesterday is worked out anew, since its limit moves with today.
  if (Source.FDatesBasis && *Source.FDatesBasis == Source.DatesBasis(Today) && Source.IsToDoRule() == IsToDoRule())
  {
    FDates = Source.FDates;
    FDatesBasis = Source.FDatesBasis;
  }
  else
    UpdateDates();
}

// Everything the list of dates depends on. A new field that influences UpdateDates has to be added
// here as well, or Assign could hand on dates that no longer fit the rule.
TRepeatInfo::TDatesBasis TRepeatInfo::DatesBasis(TDateTime Today) const
{
  return TDatesBasis{FStartDate, FEndDate,  Today,       FRepeatType, FRepeatEndType, FOccurCount, FRegenerate,
                     FNumber,    FDay,      FWeekMask,   FWeekNumber, FWeekDay,       FMonth,      IsToDoRule(),
                     FRuleText};
}

// Derives the rule's fields from the start so that the start fits the rule under any repeat type.
// For Wednesday the 17th: day 17, weekday 3, mask 1 << 2 = 4, and week number (17 - 1) / 7 + 1 =
// 3. Type and end type stay as they are.
void TRepeatInfo::Reset()
{
  int Y, M, D;
  DecodeDate(FStartDate, Y, M, D);
  FNumber = 1;
  FDay = static_cast<uint8_t>(D);
  FWeekDay = static_cast<uint8_t>(DayOfTheWeek(FStartDate));
  FWeekMask = static_cast<uint8_t>(1 << (FWeekDay - 1));
  FWeekNumber = static_cast<uint8_t>((FDay - 1) / 7 + 1);
  FMonth = static_cast<uint8_t>(M);
  FRegenerate = 0;
  UpdateDates();
}

TDateTime TRepeatInfo::GetDate(int Index) const
{
  return Index >= 0 && Index < DateCount() ? FDates[Index] : TDateTime();
}

// The first date of the rule at or after D. D need not be a date of the rule itself, which is what
// lets GetNextDate jump roughly ahead and leave the exact day to this method.
TDateTime TRepeatInfo::GetFirstDate(TDateTime D) const
{
  // For a to-do that regenerates, the rule's day fields play no part: D stands as given.
  if (IsToDoRule() && FRegenerate > 0)
    return D;
  // If a date below cannot be made, the exception is swallowed and Result is returned as far as it
  // got, at first D itself. UpdateDates notices a date that does not move on and ends the series.
  TDateTime Result = D;
  try
  {
    switch (FRepeatType)
    {
    case rtDaily: break;
    case rtWeekly: Result = FirstInMask(D, FWeekMask); break;
    case rtWorkDays: Result = FirstInMask(D, WorkWeekMask); break;
    case rtMonthly1:
    {
      TDateTime From = D;
      // The day has passed in this month, so a whole interval is skipped. With FDay 15 and an
      // interval of 2, the 20th of March leads to the 15th of May.
      if (DayOf(From) > FDay)
        From = IncMonth(From, FNumber);
      const int Y = YearOf(From), M = MonthOf(From);
      // A day the month does not have becomes its last: day 31 gives the 30th in April.
      Result = MakeDate(Y, M, std::min<int>(FDay, DaysIn(Y, M)));
      break;
    }
    case rtMonthly2:
    {
      Result = EncodeDateMonthWeek(YearOf(D), MonthOf(D), FWeekNumber, FWeekDay);
      if (Result < D)
      {
        // One month on, not FNumber: GetNextDate has already applied the interval before it asks.
        const TDateTime Next = IncMonth(D, 1);
        Result = EncodeDateMonthWeek(YearOf(Next), MonthOf(Next), FWeekNumber, FWeekDay);
      }
      break;
    }
    case rtYearly1:
    {
      const int Y = YearOf(D);
      // A 29th of February falls on the 28th in a year without a leap day. The length is asked
      // again for the following year, which may differ.
      Result = MakeDate(Y, FMonth, std::min<int>(FDay, DaysIn(Y, FMonth)));
      if (Result < D)
        Result = MakeDate(Y + 1, FMonth, std::min<int>(FDay, DaysIn(Y + 1, FMonth)));
      break;
    }
    case rtYearly2:
    {
      const int Y = YearOf(D);
      Result = EncodeDateMonthWeek(Y, FMonth, FWeekNumber, FWeekDay);
      if (Result < D)
        Result = EncodeDateMonthWeek(Y + 1, FMonth, FWeekNumber, FWeekDay);
      break;
    }
    }
  }
  catch (const EBadDate&)
  {
  }
  catch (const Exception&)
  {
    // Month arithmetic beyond the calendar's range.
  }
  return Result;
}

// The date after D, where D is a date of the series. Returns an empty date when none can be made
// or the repeat type is unknown; UpdateDates stops on it.
TDateTime TRepeatInfo::GetNextDate(TDateTime D) const
{
  try
  {
    switch (FRepeatType)
    {
    case rtDaily: return D + FNumber;
    case rtWeekly:
    case rtWorkDays:
    {
      TDateTime N = GetFirstDate(D + 1);
      // A weekday number not above D's means a new week has begun, and the weeks between are
      // skipped here. For Monday and Thursday every 2 weeks, Monday leads to Thursday of the same
      // week, but Thursday finds Monday 4 days on and adds 7, 11 days in all. Equality counts too:
      // a single weekday is found 7 days on and moved to 14.
      if (DayOfTheWeek(N) <= DayOfTheWeek(D))
        N += (FNumber - 1) * 7;
      return N;
    }
    // FDay, not the day of D, decides the result, so a date cut short in one month recovers in the
    // next: the 28th of February with FDay 31 leads to the 31st of March.
    case rtMonthly1: return GetFirstDate(IncMonth(D, FNumber));
    // Counts from the 1st because the weekday can fall earlier in the next month. From a second
    // Tuesday on the 14th, a plain month's step would pass one on the 11th and lose that month.
    case rtMonthly2: return GetFirstDate(IncMonth(MakeDate(YearOf(D), MonthOf(D), 1), FNumber));
    case rtYearly1:
    // Goes back 31 days from the same day years later, since a weekday rule can fall earlier in
    // the new year. The second Tuesday of January 2025 is the 14th; the search starts on 14
    // December 2025 and finds 13 January 2026.
    case rtYearly2: return GetFirstDate(IncMonth(D, 12 * FNumber) - 31);
    }
  }
  catch (const EBadDate&)
  {
  }
  catch (const Exception&)
  {
  }
  return TDateTime();
}

// Rebuilds the dates and also corrects the end fields, so both may differ afterwards from what was
// set. Call it after a change to any field that DatesBasis lists.
void TRepeatInfo::UpdateDates()
{
  FDates.clear();
  // An empty or very early start is reckoned from day 1, so that the steps below have a real date
  // to begin with.
  const TDateTime C = FStartDate.Value() > 1 ? FStartDate : TDateTime(1);
  const TDateTime First = GetFirstDate(C);
  const TDateTime Today = TDateTime::FromQDate(Clock::Today());
  // The list ends 130 years (1560 months) after the first date or 20 years (240 months) after
  // today, whichever comes first. A rule without end therefore reaches further when it is expanded
  // on a later day.
  TDateTime Limit = std::min(IncMonth(First, 1560), IncMonth(Today, 240));
  if (FRepeatEndType == retOccurrence && FOccurCount < 0)
    FOccurCount = 0;
  // An end before the start is replaced by the start plus 9 days, which leaves a daily rule ten
  // dates.
  if (FRepeatEndType == retDate && IsBefore(FEndDate, FStartDate))
    FEndDate = FStartDate + 9;
  int CountLimit = MaxDates;
  if (FRepeatEndType == retOccurrence)
    CountLimit = std::min(FOccurCount, MaxDates);
  if (FRepeatEndType == retDate)
    Limit = std::min(Limit, FEndDate);
  std::vector<QDate> Kept;
  // When the text cannot be expanded, the condition fails and the rule's fields decide the dates
  // instead.
  if (!FRuleText.isEmpty() && FStartDate.Value() > 1 &&
      ExpandRuleDates(FRuleText, FStartDate.ToQDate(), Limit.ToQDate(), CountLimit, Kept))
  {
    // The kept rule decides the days and its own end; the fields' end follows from them.
    for (const QDate& Day : Kept)
      FDates.push_back(TDateTime::FromQDate(Day));
  }
  else if (!First.IsNone() && CountLimit != 0 && First < Limit)
  {
    FDates.push_back(First);
    while (static_cast<int>(FDates.size()) < CountLimit)
    {
      const TDateTime Next = GetNextDate(FDates.back());
      // A rule that cannot move on (an interval of 0, a kind without next date) ends here
      // rather than repeating one day thousands of times.
      if (Next > Limit || Next <= FDates.back())
        break;
      FDates.push_back(Next);
    }
  }
  // Only the kind of end that was chosen keeps its value; the other is derived from the dates. Ten
  // daily occurrences from the 1st of March set FEndDate to the 10th, which ToString then shows.
  if (FRepeatEndType != retDate)
    FEndDate = FDates.empty() ? FStartDate : FDates.back();
  if (FRepeatEndType != retOccurrence)
    FOccurCount = static_cast<int32_t>(FDates.size());
  // Taken last, because FEndDate and FOccurCount may have been changed above. An earlier copy
  // would not match the fields, and Assign would work the dates out again for nothing.
  FDatesBasis = DatesBasis(Today);
}

void TRepeatInfo::SetRuleText(const QString& Value)
{
  if (Value == FRuleText)
    return;
  FRuleText = Value;
  if (!FStartDate.IsNone())
    UpdateDates();
}

// A rule without a parent has nothing to stamp, but loading, storing and deleting need one.
void TRepeatInfo::StampOwner()
{
  if (FParent)
    FParent->SetLastChanged(Clock::Now());
}

void TRepeatInfo::SetStartDate(TDateTime Value)
{
  Value = WholeDay(Value);
  if (Value == FStartDate)
    return;
  // The first start ever set determines the whole rule through Reset. This path does not stamp the
  // owner.
  if (FStartDate.IsNone())
  {
    FStartDate = Value;
    Reset();
    NormaliseStart();
    return;
  }
  const int64_t Days = Round(Value - FStartDate);
  // The weekdays turn with the start, as a ring of seven bits. From a Monday to a Wednesday S is
  // 2, and Monday with Saturday (33) becomes 132 | 1, cut to seven bits 5: Monday and Wednesday. A
  // start moved back by one day gives S = 6.
  const int S = static_cast<int>(((Days % 7) + 7) % 7);
  const int Mask = FWeekMask & 0x7F;
  FWeekMask = static_cast<uint8_t>(((Mask << S) | (Mask >> (7 - S))) & 0x7F);
  FStartDate = Value;
  UpdateDates();
  NormaliseStart();
  StampOwner();
}

// Makes the start the first date of the series. With FDay 17 and a monthly interval of 1, a start
// set to the 20th of March becomes the 17th of April. The second UpdateDates brings the end fields
// and the basis in line with it.
void TRepeatInfo::NormaliseStart()
{
  // Only here, where the start itself is set: a rule set up field by field (a template) would
  // otherwise move its start on to the first date after every field and end up a month or a
  // year late.
  if (!FDates.empty() && FStartDate.Value() > 0 && FDates.front() != FStartDate)
  {
    FStartDate = FDates.front();
    UpdateDates();
  }
}

// Set the type before the number, the day and the other rule fields: Reset overwrites them with
// values derived from the start.
void TRepeatInfo::SetRepeatType(TRepeatType Value)
{
  if (Value == FRepeatType)
    return;
  FRepeatType = Value;
  Reset();
}

void TRepeatInfo::SetRepeatEndType(TRepeatEndType Value)
{
  if (Value == FRepeatEndType)
    return;
  FRepeatEndType = Value;
  UpdateDates();
  StampOwner();
}

// A new count also makes the rule end by count. The count it already has, which may be a derived
// one, changes nothing, not even the end type.
void TRepeatInfo::SetOccurCount(int32_t Value)
{
  if (Value == FOccurCount)
    return;
  FOccurCount = Value;
  FRepeatEndType = retOccurrence;
  UpdateDates();
  StampOwner();
}

// Switches the rule to end by date in the same way, again only for a new value. UpdateDates
// replaces an end that lies before the start.
void TRepeatInfo::SetEndDate(TDateTime Value)
{
  Value = WholeDay(Value);
  if (Value == FEndDate)
    return;
  FEndDate = Value;
  FRepeatEndType = retDate;
  UpdateDates();
  StampOwner();
}

namespace
{
// After runs once the new value is in the field, and not at all for an equal value, so that
// setting the same value neither rebuilds the dates nor stamps the owner.
template <typename F>
void SetByte(uint8_t& Field, uint8_t Value, F&& After)
{
  if (Field == Value)
    return;
  Field = Value;
  After();
}
}

// The byte setters from here on take their value unchecked. With a number of 0 a daily rule cannot
// move on and keeps just its first date.
void TRepeatInfo::SetNumber(uint8_t Value)
{
  SetByte(FNumber, Value, [this] { UpdateDates(), StampOwner(); });
}

void TRepeatInfo::SetDay(uint8_t Value)
{
  SetByte(FDay, Value, [this] { UpdateDates(), StampOwner(); });
}

void TRepeatInfo::SetWeekMask(uint8_t Value)
{
  SetByte(FWeekMask, Value, [this] { UpdateDates(), StampOwner(); });
}

void TRepeatInfo::SetWeekNumber(uint8_t Value)
{
  SetByte(FWeekNumber, Value, [this] { UpdateDates(), StampOwner(); });
}

void TRepeatInfo::SetWeekDay(uint8_t Value)
{
  SetByte(FWeekDay, Value, [this] { UpdateDates(), StampOwner(); });
}

void TRepeatInfo::SetMonth(uint8_t Value)
{
  SetByte(FMonth, Value, [this] { UpdateDates(), StampOwner(); });
}

// ---------------------------------------------------------------------------------------------
// Rows

void TRepeatInfo::LoadFromSQL(TFbSQL& Statement)
{
  // No row means no rule, shown by the empty start; the other fields are left as they were. The
  // statement must already have been executed.
  if (Statement.Eof())
  {
    FStartDate = TDateTime();
    return;
  }
  FStartDate = AsDateTime(Statement.Fields(0));
  FRepeatType = static_cast<TRepeatType>(Statement.Fields(1).AsInteger());
  FRepeatEndType = static_cast<TRepeatEndType>(Statement.Fields(2).AsInteger());
  FOccurCount = Statement.Fields(3).AsInteger();
  FEndDate = AsDateTime(Statement.Fields(4));
  // An interval of 0 would stop the series early, so a row that holds one is read as 1.
  FNumber = static_cast<uint8_t>(std::max(1, Statement.Fields(5).AsInteger()));
  FDay = static_cast<uint8_t>(Statement.Fields(6).AsInteger());
  FWeekMask = static_cast<uint8_t>(Statement.Fields(7).AsInteger());
  FWeekNumber = static_cast<uint8_t>(Statement.Fields(8).AsInteger());
  FWeekDay = static_cast<uint8_t>(Statement.Fields(9).AsInteger());
  FMonth = static_cast<uint8_t>(Statement.Fields(10).AsInteger());
  FRegenerate = Statement.Fields(11).AsInteger();
  // The dates are not stored. They are expanded anew, which lets a series without end reach 20
  // years from today.
  UpdateDates();
}

void TRepeatInfo::StoreToSQL(TFbSQL& Statement, int64_t idTask)
{
  SetAsDateTime(Statement.Params(0), FStartDate);
  Statement.Params(1).SetAsInteger(FRepeatType);
  Statement.Params(2).SetAsInteger(FRepeatEndType);
  // The column is a small integer; the series never has more dates than fit.
  Statement.Params(3).SetAsInteger(std::clamp<int32_t>(FOccurCount, -32768, 32767));
  SetAsDateTime(Statement.Params(4), FEndDate);
  Statement.Params(5).SetAsInteger(FNumber);
  Statement.Params(6).SetAsInteger(FDay);
  Statement.Params(7).SetAsInteger(FWeekMask);
  Statement.Params(8).SetAsInteger(FWeekNumber);
  Statement.Params(9).SetAsInteger(FWeekDay);
  Statement.Params(10).SetAsInteger(FMonth);
  Statement.Params(11).SetAsInteger(std::clamp<int32_t>(FRegenerate, -32768, 32767));
  Statement.Params(12).SetAsInt64(idTask);
  Statement.ExecQuery();
}

void TRepeatInfo::Load()
{
  TSQL& SQL = FParent->GetDB().PrepareReadSQL(SelectSQL);
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FParent->GetidItem());
  SQL.ExecQuery();
  LoadFromSQL(SQL);
}

void TRepeatInfo::StoreInfo()
{
  // A rule stored without a start takes the parent's start day, or its end day when it has no
  // start time, and SetStartDate derives the remaining fields from it.
  if (FStartDate.IsNone())
  {
    if (!FParent->FStartTime.IsNone())
      SetStartDate(FParent->FStartTime);
    else if (!FParent->FEndTime.IsNone())
      SetStartDate(FParent->FEndTime);
  }
  TDB& DB = FParent->GetDB();
  const int64_t ID = FParent->GetidItem();
  // Tries the update first and inserts if it met no row. For a parent known to be new the update
  // is left out, as it could find nothing.
  if (!ParentIsFresh())
  {
    TSQL& Update = DB.PrepareWriteSQL(1, FStoreUpdSQL);
    StoreToSQL(Update, ID);
    if (Update.RowsAffected() > 0)
      return;
  }
  StoreToSQL(DB.PrepareWriteSQL(1, FStoreNewSQL), ID);
}

// FIsStored alone is not taken as proof that the vault has no row: the list must confirm it. In
// doubt the answer is false, which merely costs a statement that finds nothing.
bool TRepeatInfo::ParentIsFresh() const
{
  return !FParent->FIsStored && FParent->GetList() && FParent->GetList()->KnownUnstored(FParent->GetidItem());
}

void TRepeatInfo::Store(bool InTransaction)
{
  TWriteTransaction Transaction(FParent->GetDB(), InTransaction);
  StoreInfo();
  Transaction.Commit();
}

void TRepeatInfo::Delete(bool InTransaction)
{
  const int64_t ID = FParent->GetidItem();
  TDB& DB = FParent->GetDB();
  // A result of -1 is taken as no row. The owner is then not stamped, but the start is still
  // cleared below, so the rule counts as absent either way.
  if (ID != 0 && DB.ReadFieldAsInt64(QStringLiteral("select idTask from RepeatInfo where idTask=:P0"), ID) != -1)
  {
    TWriteTransaction Transaction(DB, InTransaction);
    DB.ExecWriteSQL(1, QStringLiteral("delete from RepeatInfo where idTask=:P0"), ID, true);
    Transaction.Commit();
    StampOwner();
  }
  FStartDate = TDateTime();
}

// ---------------------------------------------------------------------------------------------
// Stream form and text

void TRepeatInfo::StoreToStream(QIODevice& Stream) const
{
  // LoadFromStream reads the same values with the same widths in the same order; neither side can
  // change alone. The rule text is not part of the stream.
  StoreValueToStream<uint8_t>(Stream, FRepeatType);
  StoreValueToStream<uint8_t>(Stream, FRepeatEndType);
  StoreValueToStream<int32_t>(Stream, FOccurCount);
  StoreDateTimeToStream(Stream, FEndDate.Value());
  for (uint8_t Byte : {FNumber, FDay, FWeekMask, FWeekNumber, FWeekDay, FMonth})
    StoreValueToStream<uint8_t>(Stream, Byte);
  StoreValueToStream<int32_t>(Stream, FRegenerate);
  StoreDateTimeToStream(Stream, FStartDate.Value());
}

void TRepeatInfo::LoadFromStream(QIODevice& Stream)
{
  // Everything is read into locals first, so that a date refused below leaves this rule as it was.
  const auto Type = LoadValueFromStream<uint8_t>(Stream);
  const auto EndType = LoadValueFromStream<uint8_t>(Stream);
  const auto Count = LoadValueFromStream<int32_t>(Stream);
  const double End = LoadDateTimeFromStream(Stream);
  uint8_t Bytes[6];
  for (uint8_t& Byte : Bytes)
    Byte = LoadValueFromStream<uint8_t>(Stream);
  const auto Regenerate = LoadValueFromStream<int32_t>(Stream);
  const double Start = LoadDateTimeFromStream(Stream);
  // The rule's dates are reckoned with below: one no calendar holds is bad data, refused here.
  for (const double Date : {End, Start})
    try
    {
      (void)TDateTime(Date).ToMSecs();
    }
    catch (const EConvertError& Error)
    {
      throw EReadError(Error.Message());
    }
  // The members are set directly, since the setters would rebuild the dates after each one, and
  // SetRepeatType would overwrite the fields through Reset.
  FRepeatType = static_cast<TRepeatType>(Type);
  FRepeatEndType = static_cast<TRepeatEndType>(EndType);
  FOccurCount = Count;
  FEndDate = TDateTime(End);
  FNumber = Bytes[0];
  FDay = Bytes[1];
  FWeekMask = Bytes[2];
  FWeekNumber = Bytes[3];
  FWeekDay = Bytes[4];
  FMonth = Bytes[5];
  FRegenerate = Regenerate;
  FStartDate = TDateTime(Start);
  UpdateDates();
}

QString TRepeatInfo::ToString() const
{
  const QLocale Locale = DefaultFormatSettings().Locale;
  const int Type = FRepeatType;
  if (FRegenerate > 0)
    return FormatText(GetLangStr(RuleRegenerateText),
                      {QString::number(FRegenerate) + u' ' + GetLangSubStr(RuleUnitsText, Type)});
  // The locale numbers days 1 to 7 and months 1 to 12, while a loaded byte can be outside these
  // ranges.
  const QString WeekDayName = Locale.dayName(std::clamp<int>(FWeekDay, 1, 7), QLocale::LongFormat);
  const QString MonthName = Locale.monthName(std::clamp<int>(FMonth, 1, 12), QLocale::LongFormat);
  QString Head;
  switch (FRepeatType)
  {
  case rtYearly1: Head = MonthName + u' ' + QString::number(FDay); break;
  case rtYearly2:
    Head = GetLangSubStr(WeekOrdinalsText, FWeekNumber - 1) + u' ' + WeekDayName + u' ' +
           FormatText(GetLangStr(RuleOfMonthText), {MonthName});
    break;
  case rtWorkDays: Head = GetLangSubStr(RuleUnitsText, 6); break;
  default: Head = QString::number(FNumber) + u' ' + GetLangSubStr(RuleUnitsText, Type); break;
  }
  QString Result = FormatText(GetLangStr(RuleHeadText), {Head});
  QString Detail;
  if (FRepeatType == rtWeekly)
  {
    QStringList Days;
    for (int I = 0; I < 7; ++I)
      if (FWeekMask & (1 << I))
        Days << GetLangSubStr(RuleWeekdaysText, I);
    Detail = Days.join(QLatin1String(", "));
  }
  else if (FRepeatType == rtMonthly1)
    Detail = FormatText(GetLangStr(RuleMonthDayText), {QString::number(FDay)});
  else if (FRepeatType == rtMonthly2)
    Detail = GetLangSubStr(WeekOrdinalsText, FWeekNumber - 1) + u' ' + WeekDayName;
  if (!Detail.isEmpty())
    Result += u' ' + FormatText(GetLangStr(RuleDetailText), {Detail});
  Result += QLatin1String(". ");
  // A rule that ends by count is also shown as a range, because UpdateDates has set FEndDate to
  // its last date.
  if (FRepeatEndType == retNoEnd)
    Result += GetLangStr(RuleNoEndText);
  else
    Result += FormatText(GetLangStr(RuleRangeText), {ShortDate(FStartDate), ShortDate(FEndDate)});
  return Result;
}

// ---------------------------------------------------------------------------------------------
// TTaskRepeatInfo

TTaskRepeatInfo::TTaskRepeatInfo(TTask* Parent) : TRepeatInfo(Parent) {}

TTaskRepeatInfo::~TTaskRepeatInfo() = default;

// The cast holds because the constructor accepts nothing but a TTask as parent.
TTask* TTaskRepeatInfo::GetTask() const
{
  return static_cast<TTask*>(FParent);
}

// The map and the list are made together on first use. The map holds plain pointers to tasks of
// FTasks, so it has to be emptied whenever that list is cleared.
std::map<QString, TTask*>& TTaskRepeatInfo::GetExceptions()
{
  if (!FExceptions)
  {
    FExceptions = std::make_unique<std::map<QString, TTask*>>();
    FTasks = std::make_unique<TTaskList>(FParent->GetDB());
  }
  return *FExceptions;
}

// Adds a copy of the master on the given day to List; storing it is left to the caller. For a
// master on Monday from 9:00 to 10:30 and a Wednesday as Date, the copy runs on Wednesday from
// 9:00 to 10:30 and its reminders move by 2 days.
TTask* TTaskRepeatInfo::NewOccurrence(TTaskList& List, TDateTime Date)
{
  TTask* Master = GetTask();
  TTask* Task = List.AddNew();
  // The copy is no change of the series: its parent is set after it, so that copying the
  // category or calendar does not stamp the master's stored row once per occurrence.
  Task->Assign(*Master, false);
  Task->FidParent = Master->GetidItem();
  const TDateTime MasterStart = Task->FStartTime;
  const double Length = DaysBetween(Master->FStartTime, Master->FEndTime);
  // The time of day of the copied start on the new day.
  TDateTime Start = IncDays(WholeDay(Date), MasterStart.Instant() - std::floor(MasterStart.Instant()));
  // A start the series' own zone moves onto another day would read as an occurrence of that
  // day: such a one keeps the local time of day.
  if (OnOccurrenceStart && !Master->GetAllDay())
    if (const TDateTime Kept = OnOccurrenceStart(Start); !Kept.IsNone() && WholeDay(Kept) == WholeDay(Start))
      Start = Kept;
  Task->FStartTime = Start;
  Task->FEndTime = IncDays(Start, Length);
  // Marks an unchanged occurrence, which the next Store may delete and make again.
  Task->FRepeating = 1;
  Task->GetReminders().ChangeTime(DaysBetween(Master->FStartTime, Start));
  return Task;
}

// Puts a fresh occurrence in place of whatever the map held for that day and returns its key. It
// reaches the vault when StoreFromExceptions runs.
QString TTaskRepeatInfo::AddChangingException(TDateTime Date)
{
  std::map<QString, TTask*>& Exceptions = GetExceptions();
  const QString Key = DateKey(Date);
  Exceptions[Key] = NewOccurrence(*FTasks, Date);
  return Key;
}

// Fills the map with the dates that have no ordinary occurrence: a task where a changed one stands
// for the date, null where nothing is left. A date with an ordinary occurrence has no entry.
// StoreFromExceptions relies on these three cases.
void TTaskRepeatInfo::LoadToExceptions()
{
  std::map<QString, TTask*>& Exceptions = GetExceptions();
  Exceptions.clear();
  FTasks->Clear();
  FTasks->LoadSerie(FParent->GetidParent());
  if (FStartDate.IsNone())
    Load();
  // Changed occurrences under an empty key (before every date, the latest start first), the
  // others under their day.
  std::multimap<QString, TTask*> Loaded;
  for (int I = 0; I < FTasks->Count(); ++I)
  {
    TTask* Task = FTasks->Items(I);
    // With lower_bound as the hint a task goes in front of those with an equal key; without it, it
    // would go behind them and the order of the changed ones would turn round.
    Loaded.emplace_hint(Loaded.lower_bound(Task->FRepeating == 2 ? QString() : DateKey(Task->FStartTime)),
                        Task->FRepeating == 2 ? QString() : DateKey(Task->FStartTime), Task);
  }
  std::vector<QString> Unmatched;
  for (TDateTime Date : FDates)
  {
    const QString Key = DateKey(Date);
    const auto Found = Loaded.find(Key);
    if (Found != Loaded.end() && !Key.isEmpty())
      Loaded.erase(Found);
    else
      Unmatched.push_back(Key);
  }
  // Changed occurrences are paired in turn with the dates left over. If the 3rd and 4th are
  // unmatched and there is one changed occurrence, it gets the 3rd, and the 4th becomes null.
  size_t Next = 0;
  for (auto It = Loaded.begin(); It != Loaded.end() && It->first.isEmpty(); ++It)
  {
    if (Next >= Unmatched.size())
      break;
    Exceptions[Unmatched[Next++]] = It->second;
  }
  for (; Next < Unmatched.size(); ++Next)
    Exceptions[Unmatched[Next]] = nullptr;
}

// Both ways of storing call this before they use FDates, so that the dates follow the master's
// present start.
void TTaskRepeatInfo::BeginSeries()
{
  TTask* Master = GetTask();
  Master->SetRepeating(1);
  SetStartDate(Master->FStartTime);
}

void TTaskRepeatInfo::Store(bool InTransaction)
{
  TTask* Master = GetTask();
  TDB& DB = Master->GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  BeginSeries();
  // The changed occurrences stand for their original dates: a date one of them covers gets no
  // second occurrence, wherever the changed one lies now. A new series has none yet.
  std::set<QString> Kept;
  if (!ParentIsFresh())
  {
    // Must come before the delete and before StoreInfo: it compares the unchanged occurrences with
    // the rule as still stored, and those two steps replace both.
    Kept = ChangedOccurrenceDates();
    DB.ExecWriteSQL(1, DeleteOccurrencesSQL, Master->GetidItem(), true);
  }
  // The master is its own parent. The queries for occurrences tell it apart by idTask<>idParent.
  Master->SetidParent(Master->GetidItem());
  StoreInfo();
  // The occurrences' list takes the master's field definitions and calendar accesses.
  std::optional<TTaskList> Occurrences;
  if (const TTaskList* Like = Master->GetEventList())
    Occurrences.emplace(DB, *Like);
  else
    Occurrences.emplace(DB);
  TTaskList& List = *Occurrences;
  {
    // The occurrences are new from their first look at their reminders and participants on.
    const TZELKItemList::TStoreBatch Fresh(List, TZELKItemList::TStoreBatch::FreshItems);
    // Starts at 1 because the master itself stands for the first date.
    for (size_t I = 1; I < FDates.size(); ++I)
      if (!Kept.contains(DateKey(FDates[I])))
        NewOccurrence(List, FDates[I]);
    List.Store(true, false);
  }
  Transaction.Commit();
}

// Returns the keys of the original dates of changed occurrences. The vault does not say which date
// one of them came from, so it is inferred from the gaps the unchanged ones leave in the stored
// series.
std::set<QString> TTaskRepeatInfo::ChangedOccurrenceDates()
{
  TDB& DB = FParent->GetDB();
  const int64_t ID = FParent->GetidItem();
  // Read in write transaction 1, which sees what the caller wrote in it. The series' rows are
  // sorted after they were found by their parent: ordered by the start's index the engine would
  // walk every event of the vault for each series.
  std::set<QString> Covered;
  std::vector<TDateTime> Changed;
  {
    TSQL& SQL = DB.PrepareWriteSQL(
      1, QStringLiteral("select StartTime,Repeating from TaskEditView where idParent=:P0 and idTask<>idParent "
                        "order by StartTime+0"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(ID);
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
    {
      const TDateTime Start = AsDateTime(SQL.Fields(0));
      if (SQL.Fields(1).AsInteger() == 2)
        Changed.push_back(WholeDay(Start));
      else
        Covered.insert(DateKey(Start));
    }
  }
  if (Changed.empty())
    return {};
  // The dates of the series as stored that no unchanged occurrence covers: those the changed
  // ones stood on. An occurrence deleted alone is such a changed one too, in the trash, so that
  // its date stays empty.
  std::vector<TDateTime> Uncovered;
  {
    // A second rule object is loaded from the row because this one may already carry edited
    // fields, whose dates say nothing about where the old occurrences stood.
    TRepeatInfo Stored(FParent);
    TSQL& SQL = DB.PrepareWriteSQL(1, SelectSQL);
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(ID);
    SQL.ExecQuery();
    Stored.LoadFromSQL(SQL);
    if (!Stored.GetStartDate().IsNone())
      for (size_t I = 1; I < Stored.GetDates().size(); ++I)
        if (!Covered.contains(DateKey(Stored.GetDates()[I])))
          Uncovered.push_back(Stored.GetDates()[I]);
  }
  // A changed occurrence still on an uncovered date (changed, not moved) takes that one; each
  // moved one then the nearest uncovered date left; one without any stands for its own day.
  std::set<QString> Result;
  std::vector<TDateTime> Moved;
  // Two passes, so that a moved occurrence cannot take a date on which another still stands. With
  // the 3rd, 10th and 15th uncovered and changed ones on the 8th and 10th, the 10th keeps its own
  // and the 8th gets the 3rd, 5 days off against 7. In one pass the 8th would have taken the 10th.
  for (TDateTime Day : Changed)
  {
    const auto Own = std::find(Uncovered.begin(), Uncovered.end(), Day);
    if (Own == Uncovered.end())
    {
      Moved.push_back(Day);
      continue;
    }
    Result.insert(DateKey(Day));
    Uncovered.erase(Own);
  }
  for (TDateTime Day : Moved)
  {
    const auto Nearest = std::min_element(Uncovered.begin(), Uncovered.end(), [Day](TDateTime A, TDateTime B) {
      return std::abs(DaysBetween(Day, A)) < std::abs(DaysBetween(Day, B));
    });
    if (Nearest == Uncovered.end())
    {
      Result.insert(DateKey(Day));
      continue;
    }
    Result.insert(DateKey(*Nearest));
    Uncovered.erase(Nearest);
  }
  return Result;
}

// Writes the series from the exceptions map, which must hold its changed and deleted dates
// beforehand: a date without an entry gets an ordinary occurrence.
void TTaskRepeatInfo::StoreFromExceptions(bool InTransaction)
{
  TTask* Master = GetTask();
  TDB& DB = Master->GetDB();
  std::map<QString, TTask*>& Exceptions = GetExceptions();
  TWriteTransaction Transaction(DB, InTransaction);
  BeginSeries();
  // Unlike in Store, the changed occurrences are deleted as well, since the map holds them and
  // they are written back below.
  DB.ExecWriteSQL(1, QStringLiteral("delete from TaskEditView where idParent=:P0 and idTask<>idParent"),
                  Master->GetidItem(), true);
  Master->SetidParent(Master->GetidItem());
  StoreInfo();
  {
    // Every occurrence row went above: none of them is looked for in the vault.
    const TZELKItemList::TStoreBatch Fresh(*FTasks, TZELKItemList::TStoreBatch::FreshItems);
    for (size_t I = 1; I < FDates.size(); ++I)
    {
      // No entry means an ordinary occurrence is made, a task is written again, and null leaves
      // the date empty.
      const auto Found = Exceptions.find(DateKey(FDates[I]));
      if (Found == Exceptions.end())
        NewOccurrence(*FTasks, FDates[I])->Store(true);
      else if (Found->second)
        // Its row went with the others.
        Found->second->StoreAgain(true);
    }
  }
  Transaction.Commit();
}

void TTaskRepeatInfo::Delete(bool InTransaction)
{
  TTask* Owner = GetTask();
  // Also works from an occurrence: its idParent leads to the master, under whose id the rule is
  // stored. The master's row and the changed occurrences remain.
  const int64_t ID = Owner->GetidParent() != 0 ? Owner->GetidParent() : Owner->GetidItem();
  TDB& DB = Owner->GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  DB.ExecWriteSQL(1, QStringLiteral("delete from RepeatInfo where idTask=:P0"), ID, true);
  DB.ExecWriteSQL(1, DeleteOccurrencesSQL, ID, true);
  Transaction.Commit();
  FStartDate = TDateTime();
}
