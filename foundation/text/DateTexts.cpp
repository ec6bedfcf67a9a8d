#include "foundation/text/DateTexts.h"

#include "foundation/core/LangTexts.h"
#include "foundation/text/StringUtils.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <cmath>
#include <vector>

namespace
{
const QString EnDash = QStringLiteral("\u2013");
const QString RangeMarker = QStringLiteral("$!$!$");

// Language texts of the unit words ("|"-separated: minute, hour, day) and the reminder formats.
constexpr int PluralUnitsText = 900;
constexpr int SingularUnitsText = 901;
constexpr int AllDayReminderText = 959;
constexpr int ItemWordsText = /*lang*/ 1050;
constexpr int ItemCountWordText = /*lang*/ 1061;
// FormatItemCount's words of the types from password groups on: 1050 + type would reach
// FormatItemCount2's texts, so these types have their own, from 1083 on.
constexpr int LaterItemWordsText = /*lang*/ 1083;

// Time-zone names have no place in the time of a reminder or an interval.
QString WithoutZone(const QString& format)
{
  QString result;
  bool quoted = false;
  for (QChar c : format)
  {
    if (c == u'\'')
      quoted = !quoted;
    if (quoted || c != u't')
      result += c;
  }
  result.remove(QStringLiteral("()"));
  return result.simplified();
}

QChar TimeSeparatorOf(const QString& format)
{
  bool quoted = false;
  for (QChar c : format)
  {
    if (c == u'\'')
      quoted = !quoted;
    else if (!quoted && !c.isLetter() && !c.isSpace())
      return c;
  }
  return u':';
}

// The value as the clock shows it, free of any time-zone adjustment.
QString FormatValue(const TFormatSettings& settings, TDateTime value, const QString& format)
{
  return settings.Locale.toString(QDateTime(value.ToQDate(), value.ToQTime(), Qt::UTC), format);
}

bool HasTimeOfDay(TDateTime value)
{
  return value.ToQTime().msecsSinceStartOfDay() != 0;
}

// A long date picture cut into runs of the letters d, M, y, g (format tokens) and the
// literal text between them (quotes dropped).
struct TPictureToken
{
  QString Text;
  bool Format;
};
using TPicture = std::vector<TPictureToken>;

TPicture Tokenize(const QString& picture)
{
  TPicture tokens;
  QString literal;
  auto flushLiteral = [&]() {
    if (!literal.isEmpty())
      tokens.push_back({literal, false});
    literal.clear();
  };
  for (qsizetype i = 0; i < picture.size();)
  {
    const QChar c = picture[i];
    if (c == u'\'')
    {
      const qsizetype close = picture.indexOf(u'\'', i + 1);
      if (close == i + 1)
        literal += u'\'';  // '' stands for a quote
      else
        literal += picture.mid(i + 1, close < 0 ? -1 : close - i - 1);
      i = close < 0 ? picture.size() : close + 1;
    }
    else if (c == u'd' || c == u'M' || c == u'y' || c == u'g')
    {
      flushLiteral();
      qsizetype end = i;
      while (end < picture.size() && picture[end] == c)
        ++end;
      tokens.push_back({picture.mid(i, end - i), true});
      i = end;
    }
    else
    {
      literal += c;
      ++i;
    }
  }
  flushLiteral();
  return tokens;
}

QString Join(TPicture::const_iterator first, TPicture::const_iterator last)
{
  QString picture;
  QString literal;  // neighbouring literals go into one quoted run: '' would be a quote
  for (auto token = first; token != last; ++token)
  {
    if (!token->Format)
    {
      literal += token->Text;
      continue;
    }
    if (!literal.isEmpty())
      picture += u'\'' + literal.replace(u'\'', QStringLiteral("''")) + u'\'';
    literal.clear();
    if (!token->Text.startsWith(u'g'))  // no era in these texts
      picture += token->Text;
  }
  if (!literal.isEmpty())
    picture += u'\'' + literal.replace(u'\'', QStringLiteral("''")) + u'\'';
  return picture;
}

QString Join(const TPicture& tokens)
{
  return Join(tokens.begin(), tokens.end());
}

QString TrimmedEnd(QString text)
{
  while (!text.isEmpty() && text.back().isSpace())
    text.chop(1);
  return text;
}

QString TrimmedStart(QString text)
{
  while (!text.isEmpty() && text.front().isSpace())
    text.remove(0, 1);
  return text;
}

// Drops the weekday and the separator that belongs to it.
void RemoveWeekday(TPicture& tokens)
{
  for (int i = static_cast<int>(tokens.size()) - 1; i >= 0; --i)
  {
    if (!tokens[i].Format || (tokens[i].Text != u"dddd" && tokens[i].Text != u"ddd"))
      continue;
    if (i == static_cast<int>(tokens.size()) - 1)
    {
      if (i > 0 && !tokens[i - 1].Format)
      {
        QString text = TrimmedEnd(tokens[i - 1].Text);
        if (text.endsWith(u','))
          text.chop(1);
        text = TrimmedEnd(text);
        tokens[i - 1].Text = text;
        tokens.erase(tokens.begin() + i);
        if (text.isEmpty())
          tokens.erase(tokens.begin() + --i);
        continue;
      }
    }
    else if (!tokens[i + 1].Format)
    {
      QString text = tokens[i + 1].Text;
      if (text.startsWith(QStringLiteral(" ,")))
        text.remove(0, 1);
      if (text.size() > 1)
        text.remove(0, 1);
      text = TrimmedStart(text);
      if (text.isEmpty() || text == u",")
        tokens.erase(tokens.begin() + i + 1);
      else
        tokens[i + 1].Text = text;
    }
    tokens.erase(tokens.begin() + i);
  }
}

int LastTokenOf(const TPicture& tokens, QChar letter)
{
  for (int i = static_cast<int>(tokens.size()) - 1; i >= 0; --i)
    if (tokens[i].Format && tokens[i].Text.startsWith(letter))
      return i;
  return -1;
}

// The picture with the range marker and dash in front of one token.
QString MarkedPicture(TPicture tokens, int before)
{
  tokens.insert(tokens.begin() + before, TPictureToken{RangeMarker + EnDash, false});
  return Join(tokens);
}

QString FillIn(QString format, const QString& value)
{
  const qsizetype at = format.indexOf(QStringLiteral("%s"));
  return at < 0 ? format : format.replace(at, 2, value);
}

QString Unit(int count, int index)
{
  return GetLangSubStr(count == 1 ? SingularUnitsText : PluralUnitsText, index);
}

int YearOfTwoDigits(int year, const TFormatSettings& settings)
{
  return year > settings.TwoDigitYearCenturyWindow ? 1900 + year : 2000 + year;
}

// The text when it is exactly a date in the short date format.
std::optional<TDateTime> ExactShortDate(const QString& text, const TFormatSettings& settings)
{
  QDate date = settings.Locale.toDate(text, settings.ShortDateFormat);
  if (!date.isValid())
    return std::nullopt;
  if (!settings.ShortDateFormat.contains(QStringLiteral("yyy")))
    date = QDate(YearOfTwoDigits(date.year() % 100, settings), date.month(), date.day());
  const TDateTime value = TDateTime::FromQDate(date);
  if (DateForm(settings.ShortDateFormat, value, settings) != text)
    return std::nullopt;
  return value;
}

// Day, month and year in the order of the short date format, from any numbers (or
// month names) in the text.
std::optional<TDateTime> LenientDate(const QString& text, const TFormatSettings& settings)
{
  const QString& format = settings.ShortDateFormat;
  std::vector<std::pair<qsizetype, QChar>> order;
  for (QChar letter : {u'd', u'M', u'y'})
    if (const qsizetype at = format.indexOf(letter); at >= 0)
      order.emplace_back(at, letter);
  std::sort(order.begin(), order.end());

  qsizetype monthRun = 0;
  if (const qsizetype at = format.indexOf(u'M'); at >= 0)
    while (at + monthRun < format.size() && format[at + monthRun] == u'M')
      ++monthRun;

  int day = 1, month = 1, year = 1900;
  int position = 0;
  for (const auto& [at, letter] : order)
  {
    if (letter == u'd')
    {
      day = ExtractNumber(text, position);
      if (day < 1)
        return std::nullopt;
    }
    else if (letter == u'M' && monthRun >= 3)
    {
      const QLocale::FormatType names = monthRun == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
      month = 0;
      for (int m = 12; m >= 1 && month == 0; --m)
        if (text.contains(settings.Locale.monthName(m, names)))
          month = m;
      if (month == 0)
        return std::nullopt;
    }
    else if (letter == u'M')
    {
      month = ExtractNumber(text, position);
      if (month < 1)
        return std::nullopt;
    }
    else
    {
      const int number = ExtractNumber(text, position);
      year = number < 0 ? 1900 : number < 100 ? YearOfTwoDigits(number, settings) : number;
    }
  }
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result))
    return std::nullopt;
  return result;
}
}

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale)
{
  TFormatSettings settings;
  settings.Locale = locale;
  settings.ShortDateFormat = locale.dateFormat(QLocale::ShortFormat);
  settings.LongDateFormat = locale.dateFormat(QLocale::LongFormat);
  settings.ShortTimeFormat = WithoutZone(locale.timeFormat(QLocale::ShortFormat));
  settings.LongTimeFormat = WithoutZone(locale.timeFormat(QLocale::LongFormat));
  settings.TimeSeparator = TimeSeparatorOf(settings.ShortTimeFormat);
  return settings;
}

TFormatSettings DefaultFormatSettings()
{
  // Made again only when the default locale changed: lists ask for it with every date they show.
  thread_local std::optional<TFormatSettings> made;
  const QLocale locale;
  if (!made || made->Locale != locale)
    made = TFormatSettings::FromLocale(locale);
  return *made;
}

namespace
{
// Whether a picture uses none of the letters given outside its quoted parts.
bool UsesNoneOf(const QString& picture, QLatin1StringView letters)
{
  bool quoted = false;
  for (const QChar c : picture)
  {
    if (c == u'\'')
      quoted = !quoted;
    else if (!quoted && letters.contains(c))
      return false;
  }
  return true;
}
}

QString DateTimeText(TDateTime value, const TFormatSettings& settings)
{
  // A list shows the same dates at every refresh and every keystroke of its find box: each
  // value's text is made once (its time-zone conversion is most of the cost) for the locale,
  // picture and zone it was made with. A list's values share their days and times of day far
  // more than whole values: the date and the time are made apart, each once, and joined, unless
  // a part's picture names something of the other or of the zone, or the day has a change of
  // the zone's offset (a time in its gap or its repeated hour reads as the conversion gives it).
  struct TDay
  {
    QString Text;
    bool OffsetChanges = false;
  };
  struct TMadeTexts
  {
    QLocale Locale;
    QString Picture;
    QByteArray Zone;
    QHash<double, QString> Texts;
    bool InParts = false;
    QHash<qint64, TDay> Days;
    QHash<int, QString> Times;
  };
  constexpr qsizetype MaxTexts = 1 << 16;
  thread_local TMadeTexts made;
  const QString picture = settings.ShortDateFormat + u' ' + settings.LongTimeFormat;
  const QByteArray zone = qgetenv("TZ");
  if (made.Locale != settings.Locale || made.Picture != picture || made.Zone != zone || made.Texts.size() >= MaxTexts ||
      made.Days.size() >= MaxTexts || made.Times.size() >= MaxTexts)
  {
    made.Locale = settings.Locale;
    made.Picture = picture;
    made.Zone = zone;
    made.Texts.clear();
    made.Days.clear();
    made.Times.clear();
    made.InParts = UsesNoneOf(settings.ShortDateFormat, QLatin1StringView("hHmszaApPt")) &&
                   UsesNoneOf(settings.LongTimeFormat, QLatin1StringView("dMyt"));
  }
  const double key = value.Value();
  const auto found = made.Texts.constFind(key);
  if (found != made.Texts.constEnd())
    return *found;
  if (made.InParts && !value.IsNone())
  {
    const QDate date = value.ToQDate();
    auto day = made.Days.find(date.toJulianDay());
    if (day == made.Days.end())
    {
      // From noon before to the midnight after: a change at the day's own midnight counts too.
      const bool changes = QDateTime(date.addDays(-1), QTime(12, 0), Qt::LocalTime).offsetFromUtc() !=
                           QDateTime(date.addDays(1), QTime(0, 0), Qt::LocalTime).offsetFromUtc();
      day = made.Days.insert(date.toJulianDay(), {settings.Locale.toString(date, settings.ShortDateFormat), changes});
    }
    if (!day->OffsetChanges)
    {
      const QTime time = value.ToQTime();
      auto text = made.Times.find(time.msecsSinceStartOfDay());
      if (text == made.Times.end())
        text = made.Times.insert(time.msecsSinceStartOfDay(), settings.Locale.toString(time, settings.LongTimeFormat));
      return day->Text + u' ' + *text;
    }
  }
  const QString text = settings.Locale.toString(value.ToQDateTime(), picture);
  made.Texts.insert(key, text);
  return text;
}

QString DateEditMask(const TFormatSettings& settings)
{
  const QString& Format = settings.ShortDateFormat;
  static const QString MaskLetters = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{};");
  QString Mask;
  const auto Literal = [&Mask](QChar C) {
    if (MaskLetters.contains(C))
      Mask += u'\\';
    Mask += C;
  };
  for (qsizetype I = 0; I < Format.size();)
  {
    const QChar C = Format[I];
    if (C == u'\'')
    {
      // Quoted text stands as it is; two quotes are one.
      qsizetype End = I + 1;
      for (; End < Format.size(); ++End)
      {
        if (Format[End] != u'\'')
          Literal(Format[End]);
        else if (End + 1 < Format.size() && Format[End + 1] == u'\'')
          Literal(Format[++End]);
        else
          break;
      }
      if (End == I + 1 && End < Format.size())
        Literal(C);
      I = End + 1;
      continue;
    }
    qsizetype Run = 1;
    while (I + Run < Format.size() && Format[I + Run] == C)
      ++Run;
    if (C == u'M' && Run > 2)
      return QString();  // a month's name is typed freely: the lenient reader takes it
    if (C == u'd' || C == u'M')
      Mask += QStringLiteral("99");
    else if (C == u'y')
      Mask += Run == 2 ? QStringLiteral("99") : QStringLiteral("9999");
    else
      for (qsizetype K = 0; K < Run; ++K)
        Literal(C);
    I += Run;
  }
  return Mask;
}

QString DateForm(const QString& picture, TDateTime date, const TFormatSettings& settings)
{
  return settings.Locale.toString(date.ToQDate(), picture).trimmed();
}

QString GetDateStrForCalendar(TDateTime start, TDateTime end, const TFormatSettings& settings)
{
  TPicture tokens = Tokenize(settings.LongDateFormat);
  RemoveWeekday(tokens);
  const QString picture = Join(tokens);
  if (end.IsNone() || end == start)
    return DateForm(picture, start, settings);

  const int dayToken = LastTokenOf(tokens, u'd');
  const int monthToken = LastTokenOf(tokens, u'M');
  const int yearToken = LastTokenOf(tokens, u'y');
  const QDate first = start.ToQDate();
  const QDate last = end.ToQDate();
  const int dayMonthFirst = std::min(dayToken, monthToken);
  const int dayMonthLast = std::max(dayToken, monthToken);
  if (dayToken < 0 || monthToken < 0 || yearToken < 0 || first.year() != last.year() ||
      (yearToken > dayMonthFirst && yearToken < dayMonthLast))
    return DateForm(picture, start, settings) + EnDash + DateForm(picture, end, settings);

  QString startText;
  QString endText;
  if (first.month() == last.month())
  {
    startText = DateForm(tokens[dayToken].Text, start, settings);
    endText = DateForm(MarkedPicture(tokens, dayToken), end, settings);
  }
  else
  {
    int lastOfStart = dayMonthLast;
    if (lastOfStart + 2 == static_cast<int>(tokens.size()))
      ++lastOfStart;
    startText = DateForm(Join(tokens.begin() + dayMonthFirst, tokens.begin() + lastOfStart + 1), start, settings);
    endText = DateForm(MarkedPicture(tokens, dayMonthFirst), end, settings);
  }
  return endText.replace(RangeMarker, startText);
}

QString FormatTimeInterval(const QString& format, TDateTime start, TDateTime end, const TFormatSettings& settings)
{
  QString startText;
  if (!start.IsNone())
    startText = FormatValue(settings, start, HasTimeOfDay(start) ? format : settings.ShortDateFormat);
  QString endText;
  if (end > start)
  {
    if (!HasTimeOfDay(end))
      endText = FormatValue(settings, end, settings.ShortDateFormat);
    else if (end.ToQDate() == start.ToQDate())
      endText = FormatValue(settings, end, settings.ShortTimeFormat);
    else
      endText = FormatValue(settings, end, format);
  }
  if (!startText.isEmpty() && !endText.isEmpty())
    return startText + EnDash + endText;
  return startText + endText;
}

QString FormatDuration(double duration, bool clockForm)
{
  // Read as a date value, so that a duration no date can span (huge, infinite, not a
  // number) raises "Invalid date value" as every other date routine does.
  const int64_t total = TDateTime(std::fabs(duration)).ToMSecs();
  const int64_t days = total / TDateTime::MSecsPerDay;
  const int64_t msecs = total % TDateTime::MSecsPerDay;
  const int hours = static_cast<int>(msecs / 3600000);
  const int minutes = static_cast<int>(msecs / 60000 % 60);

  QString result;
  if (days > 0)
    result += QStringLiteral("%1 %2 ").arg(days).arg(GetLangSubStr(days == 1 ? SingularUnitsText : PluralUnitsText, 2));
  if (clockForm)
  {
    if (days == 0 || msecs != 0)
      result += QStringLiteral("%1:%2").arg(hours).arg(minutes, 2, 10, QChar(u'0'));
  }
  else
  {
    if (hours != 0 || (days > 0 && minutes != 0))
      result += QStringLiteral("%1 %2 ").arg(hours).arg(Unit(hours, 1));
    if (minutes != 0 || result.isEmpty())
      result += QStringLiteral("%1 %2 ").arg(minutes).arg(Unit(minutes, 0));
  }
  return result.trimmed();
}

QString FormatDuration(TDateTime start, TDateTime end, bool totalClockForm)
{
  if (start.IsNone() || end.IsNone())
    return QString();
  const int64_t msecs = end.ToMSecs() - start.ToMSecs();
  if (!totalClockForm)
    return FormatDuration(static_cast<double>(msecs) / TDateTime::MSecsPerDay, true);
  const int64_t minutes = std::llabs(msecs) / 60000;
  return QStringLiteral("%1%2:%3")
    .arg(msecs < 0 && minutes > 0 ? QStringLiteral("-") : QString())
    .arg(minutes / 60)
    .arg(minutes % 60, 2, 10, QChar(u'0'));
}

QString FormatAllDayReminderTime(double offset, const TFormatSettings& settings)
{
  auto timeText = [&](double dayFraction) {
    const int64_t msecs = Round(dayFraction * TDateTime::MSecsPerDay) % TDateTime::MSecsPerDay;
    return settings.Locale.toString(QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)), settings.LongTimeFormat);
  };
  if (offset > -1 && offset < 0)
    return FillIn(GetLangSubStr(AllDayReminderText, 0), timeText(-offset));
  const double wholeDays = std::trunc(offset);
  const double fraction = offset - wholeDays;
  if (offset > 0 && offset < 3)
    return FillIn(GetLangSubStr(AllDayReminderText, static_cast<int>(wholeDays) + 1), timeText(1 - fraction));
  if (wholeDays == 6)
    return FillIn(GetLangSubStr(AllDayReminderText, 4), timeText(1 - fraction));
  return FormatDuration(offset, false);
}

QString FormatItemCount(int count, TItemType itemType)
{
  const int words = itemType < itPassGroup ? ItemWordsText + itemType : LaterItemWordsText + (itemType - itPassGroup);
  return QString::number(count) + u' ' + GetLangSubStr(words, count > 1 ? 1 : 0);
}

QString FormatItemCount2(int count, TItemType itemType)
{
  return QString::number(count) + u' ' + GetLangStr(ItemCountWordText + itemType);
}

TDateTime ZELKStrToDateDef(const QString& text, const TFormatSettings& settings, TDateTime defaultValue)
{
  if (text.isEmpty())
    return defaultValue;
  if (!text.contains(settings.TimeSeparator))
    if (const std::optional<TDateTime> exact = ExactShortDate(text, settings))
      return *exact;
  return LenientDate(text, settings).value_or(defaultValue);
}

TDateTime ZELKStrToDateDef(const QString& text, TDateTime defaultValue)
{
  return ZELKStrToDateDef(text, DefaultFormatSettings(), defaultValue);
}
