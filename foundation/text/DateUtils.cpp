#include "foundation/text/DateUtils.h"

#include "foundation/core/ConvertError.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <ctime>

namespace
{
// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t UnixEpochDay = 25569;
constexpr int64_t MSecsPerMinute = 60000;

int MinutesOf(int offsetSeconds)
{
  return static_cast<int>(std::lround(offsetSeconds / 60.0));
}

// Moves along the linear clock: adding to the day count itself would move a value
// before 1899-12-30 the wrong way, as its fraction counts forward from midnight.
TDateTime AddMinutes(TDateTime value, int minutes)
{
  return TDateTime::FromMSecs(value.ToMSecs() + minutes * MSecsPerMinute);
}

// ---- fixed-position reader ----

QString Copy(const QString& text, int position, int count)
{
  return text.mid(position - 1, count);
}

// A whole number: an optional sign and at least one digit, nothing else.
int StrToInt(const QString& text)
{
  int i = 0;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
    ++i;
  const int digitsFrom = i;
  while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128 && i - digitsFrom < 9)
    ++i;
  if (i == digitsFrom || i != text.size())
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return text.toInt();
}

// ---- ISO 8601 reader ----

enum class TDTField
{
  Date,
  Time,
  Offset
};

[[noreturn]] void DTFmtError(TDTField field, const QString& value)
{
  switch (field)
  {
  case TDTField::Date:
    throw EDateTimeException(QStringLiteral("Invalid date string: %1").arg(value));
  case TDTField::Time:
    throw EDateTimeException(QStringLiteral("Invalid time string: %1").arg(value));
  case TDTField::Offset:
    break;
  }
  throw EDateTimeException(QStringLiteral("Invalid time Offset string: %1").arg(value));
}

// A cursor over the date or the time text with the reading rules they share.
class TDTReader
{
public:
  TDTReader(const QString& text, TDTField field) : FText(text), FField(field) {}

  bool AtEnd() const { return FPos >= FText.size(); }
  // A component is read only while at least two characters remain from the cursor.
  bool CanRead() const { return FText.size() - FPos >= 2; }
  bool At(QChar c) const { return !AtEnd() && FText[FPos] == c; }
  bool AtDigit() const { return !AtEnd() && IsDigit(FText[FPos]); }
  void Skip() { ++FPos; }

  // Up to maxDigits digits; an empty run is an error when the component is required.
  QString Digits(int maxDigits, bool required, TDTField errorField)
  {
    const int from = FPos;
    while (FPos < FText.size() && FPos - from < maxDigits && IsDigit(FText[FPos]))
      ++FPos;
    if (FPos == from && required)
      Fail(errorField);
    return FText.mid(from, FPos - from);
  }
  QString Digits(int maxDigits, bool required) { return Digits(maxDigits, required, FField); }

  // GetNextDTComp: an optional component, introduced by prefix when it is not null. At
  // the very end of the text it takes the default; a wrong prefix is an error.
  int NextComponent(QChar prefix, int maxDigits, int defaultValue)
  {
    if (!CanRead())
      return defaultValue;
    if (!prefix.isNull())
    {
      if (!At(prefix))
        Fail(FField);
      Skip();
    }
    const QString digits = Digits(maxDigits, !prefix.isNull() || FField == TDTField::Date);
    return digits.isEmpty() ? defaultValue : digits.toInt();
  }

  [[noreturn]] void Fail(TDTField field) const { DTFmtError(field, FText); }

private:
  static bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

  const QString& FText;
  TDTField FField;
  int FPos = 0;
};

void DecodeISO8601Date(QString text, int& year, int& month, int& day)
{
  if (text.startsWith(u'-'))
    text.remove(0, 1);
  if (text.size() < 4)
    DTFmtError(TDTField::Date, text);
  TDTReader reader(text, TDTField::Date);
  year = reader.Digits(4, true).toInt();
  const QChar separator = text.contains(u'-') ? QChar(u'-') : QChar();
  month = reader.NextComponent(separator, 2, 0);
  day = reader.NextComponent(separator, 2, 0);
}

struct TISOTime
{
  int Hour = 0, Minute = 0, Second = 0, MSec = 0;
  int HourOffset = 0, MinuteOffset = 0;
};

TISOTime DecodeISO8601Time(const QString& text)
{
  TISOTime t;
  if (text.isEmpty())
    return t;
  TDTReader reader(text, TDTField::Time);
  t.Hour = reader.Digits(2, true).toInt();
  if (!text.contains(u':'))
  {
    t.Minute = reader.NextComponent(QChar(), 2, 0);
    t.Second = reader.NextComponent(QChar(), 2, 0);
  }
  else
  {
    if (!reader.At(u':'))
      reader.Fail(TDTField::Time);
    reader.Skip();
    t.Minute = reader.Digits(2, true).toInt();
    if (reader.CanRead() && reader.At(u':'))
      t.Second = reader.NextComponent(u':', 2, 0);
  }
  if (reader.CanRead() && reader.At(u'.'))
  {
    reader.Skip();
    const QString fraction = reader.Digits(18, true);
    t.MSec = static_cast<int>(Round(QString(QStringLiteral("0.") + fraction).toDouble() * 1000));
  }
  if (reader.At(u'+') || reader.At(u'-'))
  {
    const int sign = reader.At(u'-') ? -1 : 1;
    reader.Skip();
    if (!reader.AtDigit())
      reader.Fail(TDTField::Offset);
    const int hours = reader.Digits(2, true, TDTField::Offset).toInt();
    int minutes = 0;
    if (!reader.AtEnd())
    {
      // "+hhmm" and anything else after the hours but ":mm" is a malformed zone.
      if (!reader.At(u':'))
        reader.Fail(TDTField::Offset);
      reader.Skip();
      minutes = reader.Digits(2, true, TDTField::Offset).toInt();
    }
    if (hours > 23 || minutes > 59)
      reader.Fail(TDTField::Offset);
    t.HourOffset = sign * hours;
    t.MinuteOffset = sign * minutes;
  }
  return t;
}

// AdjustDateTime: from the text's offset to UTC, and then to local time when asked.
TDateTime AdjustDateTime(int hourOffset, int minuteOffset, bool returnUTC, int64_t msecs)
{
  const int64_t utc = msecs - (60 * static_cast<int64_t>(hourOffset) + minuteOffset) * MSecsPerMinute;
  if (returnUTC)
    return TDateTime::FromMSecs(utc);
  return TDateTime::FromMSecs(utc + GetBiasForUTCDate(TDateTime::FromMSecs(utc)) * MSecsPerMinute);
}
}

TDateTime GetDateTimeForBiasSystemTime(const TSystemTime& rule, int year)
{
  if (rule.Month < 1 || rule.Month > 12 || year < 1 || year > 9999)
    return TDateTime();
  const QDate first(year, rule.Month, 1);
  // QDate counts Monday as 1 and Sunday as 7; the rule counts Sunday as 0.
  const int firstDayOfWeek = first.dayOfWeek() % 7;
  const int firstMatch = 1 + (rule.DayOfWeek % 7 - firstDayOfWeek + 7) % 7;
  int day = firstMatch + 7 * (std::clamp<int>(rule.Day, 1, 5) - 1);
  while (day > first.daysInMonth())
    day -= 7;
  TDateTime time;
  if (!TryEncodeTime(rule.Hour, rule.Minute, rule.Second, rule.Milliseconds, time))
    return TDateTime();
  return EncodeDateTime(year, rule.Month, day, rule.Hour, rule.Minute, rule.Second, rule.Milliseconds);
}

int GetBiasForDate(TDateTime localDateTime)
{
  const QDateTime local(localDateTime.ToQDate(), localDateTime.ToQTime(), Qt::LocalTime);
  return MinutesOf(local.offsetFromUtc());
}

namespace
{
// Scopes alive on this thread.
thread_local int LocalZoneScopes = 0;
}

TLocalZoneScope::TLocalZoneScope()
{
  if (LocalZoneScopes++ == 0)
    tzset();
}

TLocalZoneScope::~TLocalZoneScope()
{
  --LocalZoneScopes;
}

int GetBiasForUTCDate(TDateTime utcDateTime)
{
  const int64_t sinceEpoch = utcDateTime.ToMSecs() - UnixEpochDay * TDateTime::MSecsPerDay;
  if (LocalZoneScopes == 0)
    return MinutesOf(QDateTime::fromMSecsSinceEpoch(sinceEpoch, Qt::LocalTime).offsetFromUtc());
  // The zone the scope read: the same offset the system's local time gives, without reading
  // the zone again (the whole second the millisecond lies in).
  const time_t Seconds = time_t(sinceEpoch >= 0 ? sinceEpoch / 1000 : -((999 - sinceEpoch) / 1000));
  struct tm Parts = {};
  if (!localtime_r(&Seconds, &Parts))
    return MinutesOf(QDateTime::fromMSecsSinceEpoch(sinceEpoch, Qt::LocalTime).offsetFromUtc());
  return MinutesOf(int(Parts.tm_gmtoff));
}

TDateTime UTCToLocalDateTime(TDateTime utcDateTime)
{
  if (utcDateTime.IsNone())
    return utcDateTime;
  return AddMinutes(utcDateTime, GetBiasForUTCDate(utcDateTime));
}

TDateTime LocalDateTimeToUTC(TDateTime localDateTime)
{
  return AddMinutes(localDateTime, -GetBiasForDate(localDateTime));
}

TDateTime InternetTimeStrToDateTime(const QString& text)
{
  int year = StrToInt(Copy(text, 1, 4));
  if (year == 1)
    return TDateTime();
  if (year == 0)
    year = 1900;
  const bool extended = Copy(text, 5, 1) == u"-";
  const int month = StrToInt(Copy(text, extended ? 6 : 5, 2));
  const int day = StrToInt(Copy(text, extended ? 9 : 7, 2));
  const TDateTime date = EncodeDate(year, month, day);
  int32_t msecOfDay = 0;
  if (text.contains(u'T'))
  {
    const bool basic = !text.contains(u':');
    const int hour = StrToInt(Copy(text, basic ? 10 : 12, 2));
    const int minute = StrToInt(Copy(text, basic ? 12 : 15, 2));
    const int second = StrToInt(Copy(text, basic ? 14 : 18, 2));
    msecOfDay = static_cast<int32_t>(Round(EncodeTime(hour, minute, second, 0).Value() * TDateTime::MSecsPerDay));
  }
  const TDateTime result = TDateTime::FromDayAndTime(static_cast<int64_t>(date.Value()), msecOfDay);
  return text.contains(u'Z') ? UTCToLocalDateTime(result) : result;
}

QString DateTimeToXMLDate(TDateTime value)
{
  if (value.IsNone())
    return QString();
  int year, month, day;
  DecodeDate(value, year, month, day);
  return QStringLiteral("%1-%2-%3")
    .arg(year, 4, 10, QChar(u'0'))
    .arg(month, 2, 10, QChar(u'0'))
    .arg(day, 2, 10, QChar(u'0'));
}

TDateTime ISO8601ToDate(const QString& text, bool returnUTC)
{
  const qsizetype t = text.indexOf(u'T');
  const QString dateText = t < 0 ? text : text.left(t);
  const QString timeText = t < 0 ? QString() : text.mid(t + 1);

  int year, month, day;
  DecodeISO8601Date(dateText, year, month, day);
  TISOTime time = DecodeISO8601Time(timeText);

  // "24:00" is midnight at the end of the day and second 60 a leap second; both move on
  // to the following day or minute instead of being impossible.
  int64_t carry = 0;
  if (time.Hour == 24)
  {
    time.Hour = 0;
    carry += TDateTime::MSecsPerDay;
  }
  if (time.Second == 60)
  {
    time.Second = 0;
    carry += 60000;
  }
  // A fraction such as .9996 rounds up to the next second rather than to an impossible
  // 1000 milliseconds.
  if (time.MSec == 1000)
  {
    time.MSec = 0;
    carry += 1000;
  }
  const TDateTime date = EncodeDate(year, month, day);
  const TDateTime clock = EncodeTime(time.Hour, time.Minute, time.Second, time.MSec);
  const int64_t msecs = date.ToMSecs() + Round(clock.Value() * TDateTime::MSecsPerDay) + carry;
  return AdjustDateTime(time.HourOffset, time.MinuteOffset, returnUTC, msecs);
}

TDateTime DateTimeTruncTo10Seconds(TDateTime value)
{
  const int msecOfDay = value.ToQTime().msecsSinceStartOfDay();
  return TDateTime::FromQDate(value.ToQDate(), QTime::fromMSecsSinceStartOfDay(msecOfDay - msecOfDay % 10000));
}

bool DateTimeHasOneSecond(TDateTime value)
{
  int hour, minute, second, msec;
  DecodeTime(value, hour, minute, second, msec);
  return second % 10 == 1;
}
