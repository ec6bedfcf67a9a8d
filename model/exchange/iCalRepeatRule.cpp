/*
 * Translates the repeat rules of calendar files to and from TRepeatInfo. DecodeiCalRepeatRule
 * picks one of two parsers by the presence of "FREQ"; the iCalendar 2.0 parser also reports
 * whether the rule holds the text exactly. EncodeiCalRepeatRule writes 2.0 text from a rule, while
 * WithUntilForm edits the UNTIL part of a foreign text without building a rule. Both readers take
 * dates through EIStrToDateDef; its EConvertError passes through the decoder, whereas
 * WithUntilForm answers it with the unchanged text.
 */
#include "model/exchange/iCalRepeatRule.h"

#include <QMap>
#include <QStringList>
#include <algorithm>

#include "foundation/core/ConvertError.h"
#include "foundation/text/DateUtils.h"
#include "model/types/RepeatInfo.h"

int GetWeekDay(const QString& Code)
{
  static const char* const Codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  for (int I = 0; I < 7; ++I)
    if (Code == QLatin1String(Codes[I]))
      return I + 1;
  return -1;
}

QString GetFirstValue(const QString& List)
{
  const qsizetype Comma = List.indexOf(QLatin1Char(','));
  return Comma < 0 ? List : List.left(Comma);
}

TDateTime EIStrToDateDef(const QString& Text, TDateTime Default)
{
  // The length is tested before the content, so a short text such as "2024" gives Default rather
  // than an error.
  if (Text.size() < 8)
    return Default;
  bool OkY = false, OkM = false, OkD = false;
  const int Y = Text.mid(0, 4).toInt(&OkY);
  const int M = Text.mid(4, 2).toInt(&OkM);
  const int D = Text.mid(6, 2).toInt(&OkD);
  // toInt accepts a sign, so "2024+1+2" would pass as three numbers; the digit check rejects it.
  const auto AllDigits = [&Text] {
    for (int I = 0; I < 8; ++I)
      if (!Text[I].isDigit())
        return false;
    return true;
  };
  if (!OkY || !OkM || !OkD || !AllDigits())
    throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(Text));
  return EncodeDate(Y, M, D);
}

namespace
{
// The upper bound keeps the cast from wrapping: 256 becomes 255, not 0.
uint8_t Clamp8(int Value, int Low)
{
  return static_cast<uint8_t>(std::clamp(Value, Low, 255));
}

// Bit 0 is Monday and bit 6 Sunday, so MO and WE give 1 + 4 = 5. Codes that GetWeekDay does not
// know add nothing.
uint8_t MaskOf(const QStringList& Codes)
{
  uint8_t Mask = 0;
  for (const QString& Code : Codes)
  {
    const int Day = GetWeekDay(Code);
    if (Day > 0)
      Mask |= static_cast<uint8_t>(1 << (Day - 1));
  }
  return Mask;
}

// An UNTIL value as the local day it ends on: a date-time in UTC is moved into local time
// first, any other value is read by its date digits.
TDateTime UntilToLocalDate(const QString& Text)
{
  const TDateTime Date = EIStrToDateDef(Text, TDateTime());
  // The UTC form needs 16 characters: eight date digits, "T", six time digits and "Z". A shorter
  // value such as "20240131T2359Z" counts by its date digits alone.
  if (Date.IsNone() || Text.size() < 16 || Text[8] != QLatin1Char('T') || !Text.endsWith(QLatin1Char('Z')))
    return Date;
  bool OkH = false, OkN = false, OkS = false;
  const int H = Text.mid(9, 2).toInt(&OkH);
  const int N = Text.mid(11, 2).toInt(&OkN);
  const int S = Text.mid(13, 2).toInt(&OkS);
  TDateTime Time;
  if (!OkH || !OkN || !OkS || !TryEncodeTime(H, N, S, 0, Time))
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Text));
  // The date is taken after the move to local time: five hours behind UTC, "20240201T035959Z" is
  // 22:59:59 on 31 January, so the rule ends on 31 January. Encoding the date again drops the time
  // of day.
  int Y, M, D;
  DecodeDate(UTCToLocalDateTime(Date + Time.Value()), Y, M, D);
  return EncodeDate(Y, M, D);
}

// One BYDAY entry: its ordinal (0 for none) and weekday (1 Monday .. 7 Sunday, -1 unknown).
struct TByDay
{
  int Ordinal = 0;
  int WeekDay = -1;
};

// The last two characters are the weekday and whatever precedes them the ordinal: "-1FR" gives -1
// and 5, "MO" gives 0 and 1. An ordinal that is zero or no number makes the weekday -1, which the
// caller counts as inexact.
TByDay ReadByDay(const QString& Entry)
{
  TByDay Day;
  Day.WeekDay = GetWeekDay(Entry.right(2));
  if (Entry.size() > 2)
  {
    bool Ok = false;
    Day.Ordinal = Entry.left(Entry.size() - 2).toInt(&Ok);
    if (!Ok || Day.Ordinal == 0)
      Day.WeekDay = -1;
  }
  return Day;
}

// Reads an iCalendar 2.0 rule into the rule; false when the repeat engine cannot hold it as
// RFC 5545 expands it (it is then held as nearly as it can, or not at all for an unknown
// frequency).
bool DecodeVersion20(const QString& Text, TRepeatInfo& Rule)
{
  // Part names are compared in upper case, and a part given twice keeps its last value.
  QMap<QString, QString> Pairs;
  for (const QString& Pair : Text.split(QLatin1Char(';')))
  {
    const qsizetype Equals = Pair.indexOf(QLatin1Char('='));
    if (Equals > 0)
      Pairs.insert(Pair.left(Equals).trimmed().toUpper(), Pair.mid(Equals + 1).trimmed());
  }
  // An unknown frequency returns below before any setter is called, so the rule keeps its former
  // content.
  const QString Freq = Pairs.value(QStringLiteral("FREQ"));
  TRepeatType Type;
  if (Freq == QLatin1String("YEARLY"))
    Type = rtYearly1;
  else if (Freq == QLatin1String("MONTHLY"))
    Type = rtMonthly1;
  else if (Freq == QLatin1String("WEEKLY"))
    Type = rtWeekly;
  else if (Freq == QLatin1String("DAILY"))
    Type = rtDaily;
  else
    return false;
  // Parts the engine has no counterpart for.
  bool Exact = true;
  for (const char* Part : {"BYSETPOS", "BYWEEKNO", "BYYEARDAY", "BYHOUR", "BYMINUTE", "BYSECOND"})
    if (Pairs.contains(QLatin1String(Part)))
      Exact = false;

  // A missing INTERVAL means 1. A value that does not fit the 1 to 255 range is clamped and marks
  // the rule inexact: 300 is held as 255.
  bool IntervalOk = false;
  const int Interval = Pairs.value(QStringLiteral("INTERVAL")).toInt(&IntervalOk);
  const uint8_t Number = IntervalOk ? Clamp8(Interval, 1) : 1;
  if (IntervalOk && Interval != Number)
    Exact = false;

  QList<TByDay> ByDays;
  for (const QString& Entry : Pairs.value(QStringLiteral("BYDAY")).split(QLatin1Char(','), Qt::SkipEmptyParts))
  {
    ByDays << ReadByDay(Entry.trimmed());
    if (ByDays.last().WeekDay < 0)
      Exact = false;
  }
  // The rule has room for one week number, so just a single entry with an ordinal is positional.
  // "1MO,3MO" is not: it sets AnyOrdinal instead and ends up inexact.
  const bool Positional = ByDays.size() == 1 && ByDays[0].Ordinal != 0 && ByDays[0].WeekDay > 0;
  bool AnyOrdinal = false;
  for (const TByDay& Day : ByDays)
    AnyOrdinal = AnyOrdinal || Day.Ordinal != 0;
  // Collects the entries without an ordinal: "TU,TH" gives 2 + 8 = 10.
  uint8_t Mask = 0;
  for (const TByDay& Day : ByDays)
    if (Day.WeekDay > 0 && Day.Ordinal == 0)
      Mask |= static_cast<uint8_t>(1 << (Day.WeekDay - 1));

  // A daily rule on some weekdays is the weekly rule on them (RFC 5545: BYDAY limits the days),
  // when it has no interval to keep.
  if (Type == rtDaily && !ByDays.isEmpty())
  {
    // "FREQ=DAILY;BYDAY=MO,TU" becomes weekly with mask 3. With INTERVAL=2 it stays daily and
    // inexact, because every second day limited to certain weekdays follows no weekly pattern.
    if (Number != 1 || AnyOrdinal)
      Exact = false;
    else
      Type = rtWeekly;
  }
  // A positional BYDAY ("2TU", "-1FR") makes a monthly or yearly rule an n-th weekday rule;
  // the type is set first, since a new type resets the details.
  if (Positional && (Type == rtMonthly1 || Type == rtYearly1))
    Type = Type == rtMonthly1 ? rtMonthly2 : rtYearly2;
  Rule.SetRepeatType(Type);
  Rule.SetNumber(Number);
  // Clears an end the rule may already have, so a text with neither COUNT nor UNTIL repeats
  // without end.
  Rule.SetRepeatEndType(retNoEnd);
  const int Count = Pairs.value(QStringLiteral("COUNT")).toInt();
  if (Count > 0)
  {
    Rule.SetRepeatEndType(retOccurrence);
    Rule.SetOccurCount(Count);
  }
  // Read after COUNT, so a readable UNTIL wins when a text holds both.
  if (Pairs.contains(QStringLiteral("UNTIL")))
  {
    const TDateTime Until = UntilToLocalDate(Pairs.value(QStringLiteral("UNTIL")));
    if (!Until.IsNone())
    {
      Rule.SetRepeatEndType(retDate);
      Rule.SetEndDate(Until);
    }
  }

  const QStringList Months = Pairs.value(QStringLiteral("BYMONTH")).split(QLatin1Char(','), Qt::SkipEmptyParts);
  // Without BYMONTH the value is 0 and the month that came with the new type stays.
  const int Month = Months.isEmpty() ? 0 : Months[0].toInt();
  if (Month > 0 && Month <= 12)
    Rule.SetMonth(static_cast<uint8_t>(Month));
  // The rule holds one month and uses it in yearly types alone. "BYMONTH=3,9" keeps March and is
  // inexact, and so is a month limit on a weekly rule.
  if (Months.size() > 1 || (!Months.isEmpty() && Type != rtYearly1 && Type != rtYearly2))
    Exact = false;
  const QStringList MonthDays = Pairs.value(QStringLiteral("BYMONTHDAY")).split(QLatin1Char(','), Qt::SkipEmptyParts);
  // Only the first day is taken: "BYMONTHDAY=10,20" sets day 10, and the check on the list's size
  // below marks the rule inexact.
  const int Day = MonthDays.isEmpty() ? 0 : MonthDays[0].toInt();
  if (Day > 0 && Day <= 31)
    Rule.SetDay(static_cast<uint8_t>(Day));
  // The last day of the month: the engine's day 31, which it moves to each month's end.
  else if (Day == -1 && Type == rtMonthly1)
    Rule.SetDay(31);
  else if (!MonthDays.isEmpty())
    Exact = false;
  // Beside a daily, weekly or n-th weekday type, a month day is a further limit that the rule
  // cannot express.
  if (MonthDays.size() > 1 || (!MonthDays.isEmpty() && Type != rtMonthly1 && Type != rtYearly1))
    Exact = false;

  if (Positional)
  {
    // "-1FR" gives weekday 5, mask 16 and week 5. "5FR" is clamped to the same values but marked
    // inexact, as is a positional day in a daily or weekly rule.
    const TByDay& ByDay = ByDays[0];
    Rule.SetWeekDay(static_cast<uint8_t>(ByDay.WeekDay));
    Rule.SetWeekMask(static_cast<uint8_t>(1 << (ByDay.WeekDay - 1)));
    // The engine's fifth week is the last one; a fifth weekday that some months lack is not.
    Rule.SetWeekNumber(ByDay.Ordinal == -1 ? 5 : static_cast<uint8_t>(std::clamp(ByDay.Ordinal, 1, 5)));
    if (ByDay.Ordinal < -1 || ByDay.Ordinal > 4 || (Type != rtMonthly2 && Type != rtYearly2))
      Exact = false;
  }
  else if (!ByDays.isEmpty())
  {
    Rule.SetWeekMask(Mask);
    if (AnyOrdinal || Type != rtWeekly)
      Exact = false;
  }

  // RFC 5545 skips a month (or year) that lacks the day; the engine moves to its last day.
  if (Type == rtMonthly1 && Rule.GetDay() > 28 && Day != -1)
    Exact = false;
  // Month and day are read back from the rule, not from the text, because they may stem from the
  // start date: a plain "FREQ=YEARLY" starting on 29 February is inexact too.
  if (Type == rtYearly1 && Rule.GetMonth() == 2 && Rule.GetDay() == 29)
    Exact = false;
  return Exact;
}

// Reads tokens separated by spaces: a code with its interval, the details of that code, then a
// count or an end date. "MP2 2+ TU #6" gives the n-th weekday type with interval 2, week 2,
// Tuesday and six occurrences.
void DecodeVersion10(const QString& Text, TRepeatInfo& Rule)
{
  const QStringList Tokens = Text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (Tokens.isEmpty() || Tokens[0].size() < 2)
    return;
  const QString& First = Tokens[0];
  // The second character tells a two-letter code from a one-letter one: "MD1" splits into "MD" and
  // 1, "W2" into "W" and 2.
  const int CodeLength = QStringLiteral("DMP").contains(First[1]) ? 2 : 1;
  const QString Code = First.left(CodeLength);
  bool IntervalOk = false;
  const int Interval = First.mid(CodeLength).toInt(&IntervalOk);
  const uint8_t Number = IntervalOk ? Clamp8(Interval, 1) : 1;
  const QString Second = Tokens.size() > 1 ? Tokens[1] : QString();

  if (Code == QLatin1String("D"))
    Rule.SetRepeatType(rtDaily);
  else if (Code == QLatin1String("W"))
  {
    Rule.SetRepeatType(rtWeekly);
    // The last token is left for the count or end date, so "W1 MO WE #10" takes MO and WE. Without
    // tokens in between, the mask is not touched.
    if (Tokens.size() > 2)
      Rule.SetWeekMask(MaskOf(Tokens.mid(1, Tokens.size() - 2)));
  }
  else if (Code == QLatin1String("MP"))
  {
    Rule.SetRepeatType(rtMonthly2);
    bool Ok = false;
    int N = Second.left(Second.size() - 1).toInt(&Ok);
    if (!Ok)
      N = 1;
    // A trailing minus counts from the end of the month: "1-" becomes 6 - 1 = 5, the engine's last
    // week, and "2-" becomes 4.
    Rule.SetWeekNumber(static_cast<uint8_t>(std::clamp(Second.endsWith(QLatin1Char('-')) ? 6 - N : N, 1, 5)));
    const int WeekDay = Tokens.size() > 2 ? GetWeekDay(Tokens[2]) : -1;
    if (WeekDay > 0)
      Rule.SetWeekDay(static_cast<uint8_t>(WeekDay));
  }
  else if (Code.startsWith(QLatin1Char('M')) && CodeLength == 2)
  {
    Rule.SetRepeatType(rtMonthly1);
    // Day 31 means the end of the month to the engine, so "LD" gives 31 and a day counted from the
    // end is 32 less the number: "1-" gives 31, "3-" gives 29.
    int Day;
    bool Ok = false;
    if (Second == QLatin1String("LD"))
      Day = 31;
    else if (Second.size() >= 2 && Second.endsWith(QLatin1Char('-')))
      Day = 32 - Second.left(Second.size() - 1).toInt();
    else
    {
      Day = Second.toInt(&Ok);
      if (!Ok)
        Day = 1;
    }
    Rule.SetDay(static_cast<uint8_t>(std::clamp(Day, 1, 31)));
  }
  else if (Code == QLatin1String("YM"))
  {
    Rule.SetRepeatType(rtYearly1);
    const int Month = Second.toInt();
    if (Month >= 1 && Month <= 12)
      Rule.SetMonth(static_cast<uint8_t>(Month));
  }
  else if (Code.startsWith(QLatin1Char('Y')) && CodeLength == 2)
  {
    Rule.SetRepeatType(rtYearly1);
    const int DayOfYear = Second.toInt();
    if (DayOfYear >= 1 && DayOfYear <= 365)
    {
      // Counted in a year of 365 days.
      int Y, M, D;
      // Day 60 lies 59 days after 1 January, which is 1 March in 2001; day 365 is 31 December.
      DecodeDate(EncodeDate(2001, 1, 1) + (DayOfYear - 1), Y, M, D);
      Rule.SetMonth(static_cast<uint8_t>(M));
      Rule.SetDay(static_cast<uint8_t>(D));
    }
  }
  else
  {
    Rule.SetNumber(Number);
    return;
  }
  // Set after the type, since a new type resets the details.
  Rule.SetNumber(Number);

  const QString& Last = Tokens.last();
  // With a single token, Last is the code itself and must not be read as a count or date.
  if (Tokens.size() < 2)
    return;
  if (Last.startsWith(QLatin1Char('#')))
  {
    bool Ok = false;
    const int Count = Last.mid(1).toInt(&Ok);
    // "#0" stands for a rule without end, not for one with no occurrences.
    if (Ok && Count == 0)
      Rule.SetRepeatEndType(retNoEnd);
    else if (Ok && Count > 0)
    {
      Rule.SetRepeatEndType(retOccurrence);
      Rule.SetOccurCount(Count);
    }
  }
  else
  {
    // A last token shorter than 8 characters, such as a closing weekday code, gives no date and
    // leaves the end as it was.
    const TDateTime End = EIStrToDateDef(Last, TDateTime());
    if (!End.IsNone())
    {
      Rule.SetRepeatEndType(retDate);
      Rule.SetEndDate(End);
    }
  }
}
}

bool DecodeiCalRepeatRule(const QString& Text, TRepeatInfo& Rule)
{
  if (Text.contains(QStringLiteral("FREQ")))
    return DecodeVersion20(Text, Rule);
  // The 1.0 parser has no measure of exactness, so its rules return true, as does an empty text.
  if (!Text.trimmed().isEmpty())
    DecodeVersion10(Text, Rule);
  return true;
}

namespace
{
const char* const WeekDayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// Just the date of EndDate counts. The end is put at 23:59:59 local time so that an occurrence on
// the last day is included whatever its hour: 31 January 2024 gives "20240131T235959" as Floating
// and, two hours ahead of UTC, "20240131T215959Z" as UTC.
QString UntilText(TDateTime EndDate, TUntilForm Form)
{
  int Y, M, D, H, N, S, MS;
  DecodeDate(EndDate, Y, M, D);
  if (Form == TUntilForm::Date)
    return QStringLiteral("%1%2%3")
      .arg(Y, 4, 10, QLatin1Char('0'))
      .arg(M, 2, 10, QLatin1Char('0'))
      .arg(D, 2, 10, QLatin1Char('0'));
  TDateTime End = EncodeDateTime(Y, M, D, 23, 59, 59, 0);
  if (Form == TUntilForm::UTC)
    End = LocalDateTimeToUTC(End);
  // The date is decoded anew because the move to UTC can change it: five hours behind UTC,
  // 23:59:59 becomes 04:59:59 on the next day.
  DecodeDateTime(End, Y, M, D, H, N, S, MS);
  return QStringLiteral("%1%2%3T%4%5%6")
           .arg(Y, 4, 10, QLatin1Char('0'))
           .arg(M, 2, 10, QLatin1Char('0'))
           .arg(D, 2, 10, QLatin1Char('0'))
           .arg(H, 2, 10, QLatin1Char('0'))
           .arg(N, 2, 10, QLatin1Char('0'))
           .arg(S, 2, 10, QLatin1Char('0')) +
         (Form == TUntilForm::UTC ? QStringLiteral("Z") : QString());
}
}

QString EncodeiCalRepeatRule(const TRepeatInfo& Rule, TUntilForm Until)
{
  const TRepeatType Type = Rule.GetRepeatType();
  QStringList Pairs;
  // A part with an empty value is left out, so a weekly rule with an empty mask gets no BYDAY.
  const auto Add = [&Pairs](const char* Name, const QString& Value) {
    if (!Value.isEmpty())
      Pairs << QLatin1String(Name) + QLatin1Char('=') + Value;
  };
  switch (Type)
  {
  case rtDaily: Add("FREQ", QStringLiteral("DAILY")); break;
  case rtWeekly:
  case rtWorkDays: Add("FREQ", QStringLiteral("WEEKLY")); break;
  case rtMonthly1:
  case rtMonthly2: Add("FREQ", QStringLiteral("MONTHLY")); break;
  default: Add("FREQ", QStringLiteral("YEARLY")); break;
  }
  if (Type == rtWeekly || Type == rtWorkDays)
  {
    const uint8_t Mask = Type == rtWorkDays ? WorkWeekMask : Rule.GetWeekMask();
    QStringList Days;
    for (int I = 0; I < 7; ++I)
      if (Mask & (1 << I))
        Days << QLatin1String(WeekDayCodes[I]);
    Add("BYDAY", Days.join(QLatin1Char(',')));
  }
  if (Type == rtYearly1 || Type == rtYearly2)
    Add("BYMONTH", QString::number(Rule.GetMonth()));
  // COUNT and UNTIL exclude each other, as RFC 5545 demands. A rule that ends by date but has none
  // is written without an end.
  if (Rule.GetRepeatEndType() == retOccurrence)
    Add("COUNT", QString::number(Rule.GetOccurCount()));
  else if (Rule.GetRepeatEndType() == retDate && !Rule.GetEndDate().IsNone())
    Add("UNTIL", UntilText(Rule.GetEndDate(), Until));
  // A yearly rule writes its interval only when it skips years, which the engine honours and
  // other programs would otherwise repeat every year.
  if (Type <= rtMonthly2 || ((Type == rtYearly1 || Type == rtYearly2) && Rule.GetNumber() > 1))
    Add("INTERVAL", QString::number(Rule.GetNumber()));
  // The engine moves day 31 to each month's end: RFC 5545's last day of the month (31 alone
  // would skip the shorter months).
  if (Type == rtMonthly1)
    Add("BYMONTHDAY", Rule.GetDay() == 31 ? QStringLiteral("-1") : QString::number(Rule.GetDay()));
  else if (Type == rtYearly1)
    Add("BYMONTHDAY", QString::number(Rule.GetDay()));
  // The range check guards the index into WeekDayCodes. Week 2 on Tuesday gives "2TU"; week 5 on
  // Friday gives "-1FR", which DecodeVersion20 turns back into week 5.
  if ((Type == rtMonthly2 || Type == rtYearly2) && Rule.GetWeekDay() >= 1 && Rule.GetWeekDay() <= 7)
    Add("BYDAY", (Rule.GetWeekNumber() >= 5 ? QStringLiteral("-1") : QString::number(Rule.GetWeekNumber())) +
                   QLatin1String(WeekDayCodes[Rule.GetWeekDay() - 1]));
  return Pairs.join(QLatin1Char(';'));
}

// Handles the first UNTIL part and returns from there; a text without one falls out of the loop
// unchanged.
QString WithUntilForm(const QString& Text, TUntilForm Form)
{
  QStringList Parts = Text.split(QLatin1Char(';'));
  for (QString& Part : Parts)
  {
    if (!Part.startsWith(QLatin1String("UNTIL="), Qt::CaseInsensitive))
      continue;
    const QString Value = Part.mid(6);
    // The form is judged by shape: eight characters are a date, a closing "Z" means UTC, and the
    // rest counts as local time.
    const bool IsDate = Value.size() == 8;
    const bool InUTC = Value.endsWith(QLatin1Char('Z'));
    const TUntilForm Given = IsDate ? TUntilForm::Date : InUTC ? TUntilForm::UTC : TUntilForm::Floating;
    if (Given == Form)
      return Text;
    try
    {
      if (IsDate || Form == TUntilForm::Date)
      {
        // With a date on either side the value passes through its local day: five hours behind
        // UTC, "20240201T035959Z" becomes "20240131" as Date.
        const TDateTime Day = UntilToLocalDate(Value);
        if (Day.IsNone())
          return Text;
        Part = QStringLiteral("UNTIL=") + UntilText(Day, Form);
        return Parts.join(QLatin1Char(';'));
      }
      // A time of day moves between local time and UTC as the same moment.
      const TDateTime Date = EIStrToDateDef(Value, TDateTime());
      // On a short value mid gives an empty text and toInt reports failure, so the parts may be
      // read before the length is checked.
      bool OkH = false, OkN = false, OkS = false;
      const int H = Value.mid(9, 2).toInt(&OkH);
      const int N = Value.mid(11, 2).toInt(&OkN);
      const int S = Value.mid(13, 2).toInt(&OkS);
      TDateTime Time;
      if (Date.IsNone() || Value.size() < 15 || Value[8] != QLatin1Char('T') || !OkH || !OkN || !OkS ||
          !TryEncodeTime(H, N, S, 0, Time))
        return Text;
      // The given and wanted forms differ and neither is a date, so InUTC alone settles the
      // direction.
      const TDateTime Moment =
        InUTC ? UTCToLocalDateTime(Date + Time.Value()) : LocalDateTimeToUTC(Date + Time.Value());
      int Y, M, D, HH, NN, SS, MS;
      DecodeDateTime(Moment, Y, M, D, HH, NN, SS, MS);
      Part = QStringLiteral("UNTIL=%1%2%3T%4%5%6")
               .arg(Y, 4, 10, QLatin1Char('0'))
               .arg(M, 2, 10, QLatin1Char('0'))
               .arg(D, 2, 10, QLatin1Char('0'))
               .arg(HH, 2, 10, QLatin1Char('0'))
               .arg(NN, 2, 10, QLatin1Char('0'))
               .arg(SS, 2, 10, QLatin1Char('0')) +
             (Form == TUntilForm::UTC ? QStringLiteral("Z") : QString());
      return Parts.join(QLatin1Char(';'));
    }
    catch (const EConvertError&)
    {
      return Text;
    }
  }
  return Text;
}
