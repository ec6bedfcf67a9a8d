/*
 * Holds a calendar resource as unfolded iCalendar lines in FiCal, beside fields for the properties
 * the program uses. SetiCal fills both from a text and takes zone definitions and the item's own
 * X- lines out into FOwnZones and FCustomFields. Setters update a field and its line through
 * SetPropValue, and GetiCalFor puts the resource together again, with hooks for recurrence lines
 * and changed occurrences. Store and Delete either send at once or set flags for a batch; in both
 * cases PrepareStore must run before Put. The free functions convert zones, line values and alarm
 * offsets.
 */
#include "services/caldav/CDItem.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ConvertError.h"
#include "foundation/core/LangTexts.h"
#include "foundation/text/BackslashEscapes.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/QuotedPrintable.h"
#include "model/exchange/iCalRepeatRule.h"
#include "model/types/RepeatInfo.h"
#include "services/caldav/CDCalendar.h"
#include "services/dav/DavPut.h"
#include "services/ical/CustomTimeZone.h"
#include "services/ical/TimeZones.h"
#include "services/ical/iCalCodecs.h"

#include <QRandomGenerator>
#include <QTimeZone>
#include <cmath>

namespace
{
// One of the item's X- lines as the resource holds it. The program's own ("X-ZELK-…") are
// texts: a comma or semicolon in their value is escaped too, or a server that reads the value as
// a list of texts keeps only its first (a formatted text, a list of tags). Another client's
// line keeps the form it came in as far as it was read.
QString XLineText(const QString& Line)
{
  if (!Line.startsWith(QLatin1String("X-ZELK-"), Qt::CaseInsensitive))
    return BSEscape(Line);
  // The value starts at the first colon outside quotes: in X-ZELK-A;P="a:b":x,y that is the second
  // colon, and just "x,y" is escaped.
  bool Quoted = false;
  qsizetype Colon = -1;
  for (qsizetype I = 0; I < Line.size() && Colon < 0; ++I)
    if (Line[I] == u'"')
      Quoted = !Quoted;
    else if (Line[I] == u':' && !Quoted)
      Colon = I;
  if (Colon < 0)
    return BSEscape(Line);
  // Commas and semicolons come after BSEscape, which would otherwise take the added backslashes
  // for part of the text.
  QString Value = BSEscape(Line.mid(Colon + 1));
  Value.replace(u',', QLatin1String("\\,")).replace(u';', QLatin1String("\\;"));
  return Line.left(Colon + 1) + Value;
}

constexpr int RuleReadOnlyText = /*lang*/ 16922;

// Breaks at CR LF, at CR or at LF alone. An empty line inside stays as an empty entry, while a
// break at the very end adds none.
QStringList SplitLines(const QString& text)
{
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i] == u'\r' || text[i] == u'\n')
    {
      lines += text.mid(start, i - start);
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        ++i;
      start = i + 1;
    }
  if (start < text.size())
    lines += text.mid(start);
  return lines;
}

QString Name(const QString& line)
{
  return iCalObj::GetPropertyName(line);
}

bool IsBegin(const QString& line, const char* component)
{
  return Name(line) == u"BEGIN" && CalDAVGetValue(line) == QLatin1String(component);
}

// The TZID parameter's value of a line, quotes removed; empty when it has none.
QString ZoneOf(const QString& line)
{
  const QString params = CalDAVGetParams(line);
  const qsizetype at = params.indexOf(QStringLiteral("TZID="));
  if (at < 0)
    return {};
  QString zone = params.mid(at + 5);
  const qsizetype semicolon = zone.indexOf(u';');
  if (semicolon >= 0)
    zone.truncate(semicolon);
  return zone.remove(u'"');
}

// The definition the table gives a zone name (a Windows name through its IANA zone), and the
// zone's own name in it.
QString TableDefinition(const QString& name, QString& canonical)
{
  // Looks up the name itself, then the IANA zone of a Windows name. If both fail, text and
  // canonical are empty, which makes SetiCal keep the resource's own definition.
  QString text = GetiCalCodeForTZ(name);
  if (text.isEmpty())
    text = GetiCalCodeForTZ(WindowsZoneToIana(name, QString()));
  const qsizetype at = text.indexOf(QStringLiteral("TZID:"));
  // The 5 skips "TZID:"; the name runs to the carriage return that ends its line.
  canonical = at < 0 ? QString() : text.mid(at + 5, text.indexOf(u'\r', at) - at - 5);
  return text;
}

// The random part tells apart alarms made at the same moment.
QString NewAlarmUID()
{
  return CalDAVDateTimeToiCalDate(Clock::Now()) + QString::number(QRandomGenerator::global()->bounded(2147483647));
}
}

bool IsUTCZone(const QString& zone)
{
  return zone == u"UTC" || zone == u"Etc/UTC";
}

// Tries the name as the system knows it, then as a Windows name, then as a zone of the document
// being read. An empty result means no usable zone, and such a time is then handled as floating.
QString ZoneOfName(const QString& name)
{
  if (name.isEmpty())
    return {};
  if (QTimeZone(name.toUtf8()).isValid())
    return name;
  QString iana = WindowsZoneToIana(name, QString());
  // A zone the resource defines itself (as Exchange does): the system's zone of its offsets.
  if (iana.isEmpty())
    iana = TDocumentZones::Alias(name);
  return iana.isEmpty() || !QTimeZone(iana.toUtf8()).isValid() ? QString() : iana;
}

// A "Z" in the value wins over a TZID: "DTSTART:20240105T090000Z" is UTC without a look at the
// parameters.
QString ReadZone(const QString& line)
{
  if (CalDAVGetValue(line).contains(u'Z'))
    return QStringLiteral("UTC");
  return ZoneOfName(ZoneOf(line));
}

// Same moment, other clock: 09:00 in Europe/Berlin in January is 08:00 in UTC. An empty name means
// the computer's zone, which is how the Loc methods use it, so callers must sort out floating
// times before they call.
TDateTime ConvertWallClock(TDateTime value, const QString& fromZone, const QString& toZone)
{
  const auto zone = [](const QString& name)
  { return name.isEmpty() ? QTimeZone::systemTimeZone() : QTimeZone(name.toUtf8()); };
  const QDateTime moment(value.ToQDate(), value.ToQTime(), zone(fromZone));
  const QDateTime there = moment.toTimeZone(zone(toZone));
  return TDateTime::FromQDate(there.date(), there.time());
}

namespace
{
QString DefaultZoneOf(const TCDCalendar* calendar)
{
  return calendar ? calendar->DefaultTimeZone() : QStringLiteral("UTC");
}
}

// FDateTime is held in UTC and converted on the way in and out; an empty value passes unchanged,
// since it stands for no time.
TDateTime TCDReminder::GetDateTimeDef() const
{
  return FDateTime.IsNone() ? FDateTime : ConvertWallClock(FDateTime, QStringLiteral("UTC"), DefaultZoneOf(FCalendar));
}

void TCDReminder::SetDateTimeDef(TDateTime x)
{
  FDateTime = x.IsNone() ? x : ConvertWallClock(x, DefaultZoneOf(FCalendar), QStringLiteral("UTC"));
}

TDateTime TCDReminder::GetDateTimeLoc() const
{
  return FDateTime.IsNone() ? FDateTime : ConvertWallClock(FDateTime, QStringLiteral("UTC"), QString());
}

void TCDReminder::SetDateTimeLoc(TDateTime x)
{
  FDateTime = x.IsNone() ? x : ConvertWallClock(x, QString(), QStringLiteral("UTC"));
}

// A colon inside quotes belongs to a parameter and is passed over. Without a colon the whole line
// counts as the value. Quoted-printable is undone before the backslash escapes, because it is the
// outer encoding.
QString CalDAVGetValue(const QString& line)
{
  bool quoted = false;
  qsizetype colon = -1;
  for (qsizetype i = 0; i < line.size(); ++i)
  {
    const QChar c = line[i];
    if (c == u'"' || c == u'\'')
      quoted = !quoted;
    else if (c == u':' && !quoted)
    {
      colon = i;
      break;
    }
  }
  const QString value = colon < 0 ? line : line.mid(colon + 1);
  return BSUnescape(line.contains(QStringLiteral("QUOTED-PRINTABLE")) ? QPDecode(value) : value);
}

QString CalDAVGetParams(const QString& line)
{
  // "DTSTART;TZID=X:2024" gives "TZID=X". In "SUMMARY:a;b" the colon comes first, so the semicolon
  // is part of the value and there are no parameters.
  const qsizetype semicolon = line.indexOf(u';');
  const qsizetype colon = line.indexOf(u':');
  if (semicolon < 0 || (colon >= 0 && colon < semicolon))
    return {};
  return line.mid(semicolon + 1, colon < 0 ? -1 : colon - semicolon - 1);
}

QString CalDAVDateTimeToiCalDate(TDateTime value)
{
  return iCalObj::WallClockToiCalDate(value);
}

// The sign stands before the P: -15 minutes give "-PT15M" and 2 weeks "P14D". rpDateTime has no
// offset to write; SetReminder handles that form itself.
QString SetTrigger(TReminderPeriod period, int32_t count)
{
  QString text = count < 0 ? QStringLiteral("-P") : QStringLiteral("P");
  // Widened first, because the absolute value of the smallest int32_t does not fit in 32 bits.
  const int64_t size = std::abs(static_cast<int64_t>(count));
  // A reader takes at most nine digits for one number of a duration: a longer offset goes as
  // days and a time, which every reader sums.
  if ((period == rpMinutes || period == rpHours) && size > 100000000)
  {
    // 200000000 minutes are 138888 days and 1280 minutes, written as "P138888DT21H20M".
    const int64_t minutes = period == rpMinutes ? size : size * 60;
    return text + QString::number(minutes / 1440) + QStringLiteral("DT") + QString::number(minutes % 1440 / 60) +
           u'H' + QString::number(minutes % 60) + u'M';
  }
  switch (period)
  {
    case rpMinutes:
      return text + u'T' + QString::number(size) + u'M';
    case rpHours:
      return text + u'T' + QString::number(size) + u'H';
    case rpDays:
      return text + QString::number(size) + u'D';
    case rpWeeks:
      return text + QString::number(size * 7) + u'D';
    case rpDateTime:
      break;
  }
  return text;
}

void GetTrigger(const QString& line, TCDReminder& reminder)
{
  const double days = iCalObj::iCalStrToDateTime(line, true).Value();
  // The sign goes into FAfterStart and the count is never negative; SetReminder joins the two
  // again. An offset of zero leaves FAfterStart false.
  reminder.FAfterStart = days > 0;
  // Whole minutes; the largest period that holds the offset without a remainder, so that
  // nothing is lost when the reminder is written back (an hour and a half stays 90 minutes).
  const int64_t minutes = std::llround(std::abs(days) * 1440);
  // "P14D" is 20160 minutes, a multiple of 10080, and reads as 2 weeks; "P3D" is 4320 minutes and
  // reads as 3 days.
  if (days > 0 && minutes % (7 * 1440) == 0)
  {
    reminder.FPeriod = rpWeeks;
    reminder.FPeriodsCount = static_cast<int32_t>(minutes / (7 * 1440));
  }
  else if (days > 0 && minutes % 1440 == 0)
  {
    reminder.FPeriod = rpDays;
    reminder.FPeriodsCount = static_cast<int32_t>(minutes / 1440);
  }
  else if (minutes > 0 && minutes % 60 == 0)
  {
    reminder.FPeriod = rpHours;
    reminder.FPeriodsCount = static_cast<int32_t>(minutes / 60);
  }
  else
  {
    reminder.FPeriod = rpMinutes;
    reminder.FPeriodsCount = static_cast<int32_t>(minutes);
  }
}

TCDItem::TCDItem(TCDCalendar* calendar) : FCalendar(calendar)
{
  // Time and random number together name the new resource. With a calendar FHRef is the base URL
  // plus that name, without one a bare file name.
  FHRef = (calendar ? calendar->GetBaseURL() : QString()) + CalDAVDateTimeToiCalDate(Clock::Now()) +
          QString::number(QRandomGenerator::global()->bounded(2147483647)) +
          (calendar ? calendar->UsedExtension() : QStringLiteral(".ics"));
}

TCDItem::~TCDItem() = default;

// The order of the steps matters: FItemBegin is an index into FiCal, so it is looked up after
// folds, METHOD, zones and X- lines have been taken out. TCDEvent::SetiCal calls this first and
// then reads FiCal, FOwnZones and FItemBegin.
void TCDItem::SetiCal(const QString& value)
{
  FCustomFields.clear();
  FiCal = SplitLines(value);
  // Unfolds from the bottom up, so the third part of a long line joins the second before that
  // joins the first. The one leading blank is the fold mark and is dropped.
  for (qsizetype i = FiCal.size() - 1; i >= 1; --i)
    if (FiCal[i].startsWith(u' ') || FiCal[i].startsWith(u'\t'))
    {
      FiCal[i - 1] += QStringView(FiCal[i]).mid(1);
      FiCal.removeAt(i);
    }
  // METHOD belongs to calendar messages; a resource stored over CalDAV must not carry it.
  FiCal.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("METHOD:")); });
  // Zone definitions are written anew from the table; those of zones it lacks are kept.
  FOwnZones.clear();
  for (qsizetype i = 0; i < FiCal.size();)
  {
    if (FiCal[i].trimmed() != u"BEGIN:VTIMEZONE")
    {
      ++i;
      continue;
    }
    QStringList block;
    QString zone;
    while (i < FiCal.size())
    {
      const QString line = FiCal.takeAt(i);
      block += line;
      if (Name(line) == u"TZID" && zone.isEmpty())
        zone = CalDAVGetValue(line).trimmed();
      if (line.trimmed() == u"END:VTIMEZONE")
        break;
    }
    QString canonical;
    // A block without a TZID is dropped too, since no line could refer to it.
    if (!zone.isEmpty() && TableDefinition(zone, canonical).isEmpty())
      FOwnZones.append({zone, block});
  }
  // The item's own X- properties (not those of the header, a zone or an alarm).
  int depth = 0;
  // depth is 1 just inside the item: BEGIN:VCALENDAR takes it to -1, BEGIN:VEVENT sets it to 1,
  // BEGIN:VALARM lowers it to 0 and END:VALARM brings it back to 1. X- lines at another depth stay
  // in FiCal.
  for (qsizetype i = 0; i < FiCal.size();)
  {
    const QString& line = FiCal[i];
    if (line.startsWith(QStringLiteral("END:VEVENT")) || line.startsWith(QStringLiteral("END:VTODO")))
      break;
    if (line.startsWith(QStringLiteral("BEGIN:VEVENT")) || line.startsWith(QStringLiteral("BEGIN:VTODO")))
      depth = 1;
    else if (line.startsWith(QStringLiteral("END:")))
      ++depth;
    else if (line.startsWith(QStringLiteral("BEGIN:")))
      --depth;
    else if (line.startsWith(QStringLiteral("X-")) && depth == 1)
    {
      // Kept in the order of the text, so that writing does not reorder them.
      FCustomFields.append(BSUnescape(line));
      FiCal.removeAt(i);
      continue;
    }
    ++i;
  }
  // The item may have held another text before, and a property missing from the new one must not
  // keep its old value. FUID is not reset, so a text without a UID leaves it as it was.
  FPrivacy = epPublic;
  FTitle.clear();
  FDescription.clear();
  FCategories.clear();
  FRepeatRule.clear();
  FLocation.clear();
  FItemBegin = 0;
  FSequence = 0;
  FReminders.clear();
  FLastModified = FDTStamp = TDateTime();
  for (qsizetype i = 0; i < FiCal.size(); ++i)
    if (IsBegin(FiCal[i], "VEVENT") || IsBegin(FiCal[i], "VTODO"))
    {
      FItemBegin = static_cast<int32_t>(i);
      break;
    }
  for (qsizetype i = FItemBegin; i < FiCal.size(); ++i)
  {
    const QString& line = FiCal[i];
    const QString name = Name(line);
    if (name == u"BEGIN" && CalDAVGetValue(line) == u"VALARM")
    {
      // The inner loop uses up the alarm's lines, so an alarm's DESCRIPTION does not overwrite the
      // item's. Entries follow the order of the VALARM blocks, which SetReminder and
      // DeleteReminder count on.
      TCDReminder& reminder = FReminders.emplace_back();
      reminder.FCalendar = FCalendar;
      for (++i; i < FiCal.size() && FiCal[i] != u"END:VALARM"; ++i)
      {
        const QString alarmName = Name(FiCal[i]);
        if (alarmName == u"TRIGGER")
        {
          if (FiCal[i].contains(QStringLiteral("VALUE=DATE-TIME")))
          {
            reminder.FPeriod = rpDateTime;
            reminder.FDateTime = iCalObj::iCalStrToDateTime(FiCal[i], false);
          }
          else
            GetTrigger(FiCal[i], reminder);
        }
        else if (alarmName == u"ACTION")
          reminder.FMethod = CalDAVGetValue(FiCal[i]) == u"EMAIL" ? rmEmail : rmPopUp;
      }
    }
    else if (name == u"LAST-MODIFIED")
      FLastModified = iCalObj::iCalStrToDateTime(line, false);
    else if (name == u"DTSTAMP")
      FDTStamp = iCalObj::iCalStrToDateTime(line, false);
    else if (name == u"SUMMARY")
      FTitle = CalDAVGetValue(line);
    else if (name == u"DESCRIPTION")
      FDescription = CalDAVGetValue(line);
    else if (name == u"CATEGORIES")
      FCategories = CalDAVGetValue(line);
    else if (name == u"LOCATION")
      FLocation = CalDAVGetValue(line);
    else if (name == u"CLASS")
      FPrivacy = CalDAVGetValue(line) == u"PRIVATE" ? epPrivate : epPublic;
    else if (name == u"UID")
      FUID = CalDAVGetValue(line);
    else if (name == u"RRULE")
      FRepeatRule = CalDAVGetValue(line);
    else if (name == u"SEQUENCE")
      FSequence = CalDAVGetValue(line).trimmed().toInt();
    else if (name == u"END" && (CalDAVGetValue(line) == u"VEVENT" || CalDAVGetValue(line) == u"VTODO"))
      break;
  }
  // Put hands on !FStored, so an item read from text is not sent as a new one.
  FStored = true;
}

int TCDItem::ItemEndIndex() const
{
  // From the item's BEGIN line on: an END line in the header above it is not the item's.
  for (qsizetype i = std::max(FItemBegin, 0); i < FiCal.size(); ++i)
    if (FiCal[i].startsWith(QStringLiteral("END:VEVENT")) || FiCal[i].startsWith(QStringLiteral("END:VTODO")))
      return static_cast<int>(i);
  return -1;
}

// New lines go above the item's END line, or to the end of the text when there is none.
int TCDItem::InsertionIndex() const
{
  const int end = ItemEndIndex();
  return end < 0 ? static_cast<int>(FiCal.size()) : end;
}

// Finds a property of the item itself and passes over nested components by depth. Empty params
// accept the first line of that name; an empty first entry accepts a line without parameters;
// otherwise each given text must occur in the line's parameters. Returns -1 when nothing fits.
int TCDItem::FindProp(const QString& propName, const QStringList& params) const
{
  const int end = ItemEndIndex();
  int depth = 0;
  for (int i = FItemBegin + 1; i < FiCal.size() && i != end; ++i)
  {
    const QString name = Name(FiCal[i]);
    if (name == u"BEGIN")
      ++depth;
    else if (name == u"END")
      --depth;
    else if (name == propName && depth == 0)
    {
      const QString lineParams = CalDAVGetParams(FiCal[i]);
      if (params.isEmpty())
        return i;
      if (params.first().isEmpty())
      {
        if (lineParams.isEmpty())
          return i;
        continue;
      }
      if (std::all_of(params.begin(), params.end(), [&](const QString& p) { return lineParams.contains(p); }))
        return i;
    }
  }
  return -1;
}

// Replaces the whole line, old parameters included, or adds one right below the item's BEGIN.
// propName is what is searched for and fullName what is written: "DTSTART" finds the line,
// "DTSTART;TZID=Europe/Berlin" becomes its new head.
void TCDItem::SetPropValue(const QString& propName, const QStringList& params, const QString& value,
                           const QString& fullName)
{
  const QString line = (fullName.isEmpty() ? propName : fullName) + u':' + value;
  const int at = FindProp(propName, params);
  if (at >= 0)
    FiCal[at] = line;
  else
    FiCal.insert(std::min(FItemBegin + 1, static_cast<int32_t>(FiCal.size())), line);
}

void TCDItem::DeleteProp(const QString& propName)
{
  const int at = FindProp(propName, {});
  if (at >= 0)
    FiCal.removeAt(at);
}

void TCDItem::SetDateTimePropValue(const QString& propName, const QString& zone, TDateTime x)
{
  // Only times come here (dates are written as VALUE=DATE by the callers): a time at midnight in
  // UTC keeps its "Z", or it would float beside a start in UTC.
  if (zone.isEmpty())
    SetPropValue(propName, {}, CalDAVDateTimeToiCalDate(x));
  else if (IsUTCZone(zone))
    SetPropValue(propName, {}, CalDAVDateTimeToiCalDate(x) + u'Z');
  else
    SetPropValue(propName, {}, CalDAVDateTimeToiCalDate(x), propName + QStringLiteral(";TZID=") + zone);
}

QString TCDItem::DefaultZone() const
{
  return DefaultZoneOf(FCalendar);
}

TDateTime TCDItem::GetStartTimeDef() const
{
  // A floating or empty time has no moment to convert and comes back unchanged.
  if (FStartTimeTZ.isEmpty() || FStartTime.IsNone())
    return FStartTime;
  return ConvertWallClock(FStartTime, FStartTimeTZ, DefaultZone());
}

// Turns the default zone's clock into that of the item's own zone, so FStartTimeTZ is kept. The
// virtual SetStartTime then lets an event adjust its end and exceptions.
void TCDItem::SetStartTimeDef(TDateTime x)
{
  if (!FStartTimeTZ.isEmpty() && !x.IsNone())
    x = ConvertWallClock(x, DefaultZone(), FStartTimeTZ);
  SetStartTime(x);
}

TDateTime TCDItem::GetStartTimeLoc() const
{
  if (FStartTimeTZ.isEmpty() || FStartTime.IsNone())
    return FStartTime;
  return ConvertWallClock(FStartTime, FStartTimeTZ, QString());
}

void TCDItem::SetStartTimeLoc(TDateTime x)
{
  if (!FStartTimeTZ.isEmpty() && !x.IsNone())
    x = ConvertWallClock(x, QString(), FStartTimeTZ);
  SetStartTime(x);
}

// Text values are written with commas and semicolons escaped too (RFC 5545 TEXT), so that
// other readers do not take them for list separators.
void TCDItem::SetTitle(const QString& value)
{
  // An equal value leaves the line untouched, with the parameters it came with; a change writes it
  // without them.
  if (value == FTitle)
    return;
  FTitle = value;
  SetPropValue(QStringLiteral("SUMMARY"), {}, iCalObj::SetText(value));
}

void TCDItem::SetDescription(const QString& value)
{
  if (value == FDescription)
    return;
  FDescription = value;
  SetPropValue(QStringLiteral("DESCRIPTION"), {}, iCalObj::SetText(value));
}

void TCDItem::SetLocation(const QString& value)
{
  if (value == FLocation)
    return;
  FLocation = value;
  SetPropValue(QStringLiteral("LOCATION"), {}, iCalObj::SetText(value));
}

void TCDItem::SetCategories(const QString& value)
{
  if (value == FCategories)
    return;
  FCategories = value;
  // Commas stay unescaped here, because they separate the categories.
  SetPropValue(QStringLiteral("CATEGORIES"), {}, value);
}

void TCDItem::SetPrivacy(TEventPrivacy value)
{
  if (value == FPrivacy)
    return;
  FPrivacy = value;
  SetPropValue(QStringLiteral("CLASS"), {}, value == epPrivate ? QStringLiteral("PRIVATE") : QStringLiteral("PUBLIC"));
}

// Decodes the rule into a throwaway TRepeatInfo to learn whether the program can hold it; a
// refusal and a conversion error both count as no. Decoding gets the present time when the item
// has no start.
bool TCDItem::RepeatRuleHeld() const
{
  if (FRepeatRule.isEmpty())
    return true;
  TRepeatInfo rule(nullptr);
  rule.SetStartDate(FStartTime.IsNone() ? Clock::Now() : FStartTime);
  try
  {
    return DecodeiCalRepeatRule(FRepeatRule, rule);
  }
  catch (const EConvertError&)
  {
    return false;
  }
}

void TCDItem::SetRepeatRule(const QString& value)
{
  if (value == FRepeatRule)
    return;
  // A rule the program cannot hold may be removed but not replaced. The test looks at the present
  // rule, not at the new one.
  if (!value.isEmpty() && !RepeatRuleHeld())
    throw Exception(GetLangStr(RuleReadOnlyText).replace(QLatin1String("%s"), FRepeatRule));
  FRepeatRule = value;
  if (value.isEmpty())
    DeleteProp(QStringLiteral("RRULE"));
  else
    SetPropValue(QStringLiteral("RRULE"), {}, value);
}

// The UID changes with the address: "a.b.ics" gives "a.b", and a name without a dot is taken
// whole. The UID line in FiCal follows when GetiCalFor runs.
void TCDItem::SetHRef(const QString& value)
{
  FHRef = value;
  const QString file = value.mid(value.lastIndexOf(u'/') + 1);
  const qsizetype dot = file.lastIndexOf(u'.');
  FUID = dot < 0 ? file : file.left(dot);
}

QString TCDItem::GetID() const
{
  return FUID.isEmpty() ? FHRef.mid(FHRef.lastIndexOf(u'/') + 1) : FUID;
}

// DTSTAMP stands in when the resource has no LAST-MODIFIED.
TDateTime TCDItem::GetLastModified() const
{
  return FLastModified.IsNone() ? FDTStamp : FLastModified;
}

void TCDItem::AddReminder(const TCDReminder& value)
{
  FReminders.push_back(value);
  if (!FReminders.back().FCalendar)
    FReminders.back().FCalendar = FCalendar;
  const int end = InsertionIndex();
  // Each line goes in at the same index and pushes the earlier ones down, so the block is inserted
  // from END to BEGIN. ACTION, DESCRIPTION and TRIGGER stay empty until SetReminder fills them,
  // which finds the block as the last one.
  FiCal.insert(end, QStringLiteral("END:VALARM"));
  FiCal.insert(end, QStringLiteral("TRIGGER:"));
  FiCal.insert(end, QStringLiteral("DESCRIPTION:"));
  FiCal.insert(end, QStringLiteral("ACTION:"));
  FiCal.insert(end, QStringLiteral("X-WR-ALARMUID:") + NewAlarmUID());
  FiCal.insert(end, QStringLiteral("BEGIN:VALARM"));
  SetReminder(GetReminderCount() - 1, value);
}

// Rewrites the VALARM block in place and leaves lines of other names alone. An index outside
// FReminders throws; if the text has no such block, the text stays as it was.
void TCDItem::SetReminder(int index, const TCDReminder& value)
{
  FReminders.at(index) = value;
  if (!FReminders[index].FCalendar)
    FReminders[index].FCalendar = FCalendar;
  const int end = ItemEndIndex();
  int found = -1;
  int at = 0;
  // found goes up on VALARM lines alone, so the loop stops at the block with this number, counted
  // from 0.
  for (; at < FiCal.size() && at != end; ++at)
    if (IsBegin(FiCal[at], "VALARM") && ++found == index)
      break;
  if (found != index)
    return;
  for (++at; at < FiCal.size() && FiCal[at] != u"END:VALARM"; ++at)
  {
    const QString name = Name(FiCal[at]);
    if (name == u"DESCRIPTION")
      FiCal[at] = IsTask() ? QStringLiteral("DESCRIPTION:Task reminder") : QStringLiteral("DESCRIPTION:Event reminder");
    else if (name == u"TRIGGER")
    {
      // FDateTime is in UTC, hence the "Z".
      if (value.FPeriod == rpDateTime)
        FiCal[at] = QStringLiteral("TRIGGER;VALUE=DATE-TIME:") + CalDAVDateTimeToiCalDate(value.FDateTime) + u'Z';
      else
      {
        // A count of 15 with FAfterStart false becomes -15 and is written as "-PT15M". A negative
        // count means before the start, whatever FAfterStart says.
        const int32_t count = value.FPeriodsCount < 0 || !value.FAfterStart ? -std::abs(value.FPeriodsCount)
                                                                             : value.FPeriodsCount;
        FiCal[at] = QStringLiteral("TRIGGER;RELATED=START:") + SetTrigger(value.FPeriod, count);
      }
    }
    else if (name == u"ACTION")
      FiCal[at] = value.FMethod == rmEmail ? QStringLiteral("ACTION:EMAIL") : QStringLiteral("ACTION:DISPLAY");
  }
}

void TCDItem::DeleteReminder(int index)
{
  const int end = ItemEndIndex();
  int found = -1;
  for (int at = 0; at < FiCal.size() && at != end; ++at)
    if (IsBegin(FiCal[at], "VALARM") && ++found == index)
    {
      // A removal brings the next line to the same index, so at does not move; the END line is
      // taken out below.
      while (at < FiCal.size() && FiCal[at] != u"END:VALARM")
        FiCal.removeAt(at);
      if (at < FiCal.size())
        FiCal.removeAt(at);
      break;
    }
  // The entry goes together with its block, or later indexes would point to the wrong alarm. index
  // must be valid.
  FReminders.erase(FReminders.begin() + index);
}

// With embedded set, the result is the item's component alone; otherwise it is header, zones,
// component, changed occurrences and closing line. This is more than a read: UID, recurrence lines
// and zone names in FiCal are rewritten on the way.
QString TCDItem::GetiCalFor(bool embedded)
{
  // Turns a UID line with parameters into a plain "UID:" line, so that the loop below removes it
  // too and a single one is left.
  SetPropValue(QStringLiteral("UID"), {}, FUID);
  for (int i = std::min(InsertionIndex(), static_cast<int>(FiCal.size()) - 1); i >= 0; --i)
    if (FiCal[i].startsWith(QStringLiteral("UID:")))
      FiCal.removeAt(i);
  FiCal.insert(InsertionIndex(), QStringLiteral("UID:") + FUID);
  QStringList zones;
  for (const QString& line : std::as_const(FiCal))
    if (const QString zone = ZoneOf(line); !zone.isEmpty() && !zones.contains(zone))
      zones += zone;
  WriteRecurrence(embedded);

  QString result;
  if (!embedded)
    for (int i = 0; i < FItemBegin && i < FiCal.size(); ++i)
      result += FiCal[i] + QStringLiteral("\r\n");
  if (!embedded && WritesZones())
  {
    // Keeps a definition from going out twice when two names used in the lines stand for the same
    // zone.
    QStringList written;
    for (const QString& zone : zones)
    {
      QString canonical;
      const QString definition = TableDefinition(zone, canonical);
      if (!definition.isEmpty())
      {
        // An alias or a Windows name becomes the zone's own name in the lines that use it.
        if (canonical != zone)
          for (QString& line : FiCal)
            if (ZoneOf(line) == zone)
              line.replace(line.indexOf(zone), zone.size(), canonical);
        if (!written.contains(canonical))
          result += definition;
        written += canonical;
      }
      else
        for (const auto& [name, block] : std::as_const(FOwnZones))
          if (name == zone && !written.contains(name))
          {
            result += block.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
            written += name;
          }
    }
  }
  // The item's own component ends at its END line when it is written alone.
  const int last = embedded ? ItemEndIndex() : static_cast<int>(FiCal.size()) - 2;
  for (int i = FItemBegin; i <= last && i < FiCal.size(); ++i)
  {
    result += FiCal[i] + QStringLiteral("\r\n");
    // SetiCal took these lines out of FiCal, so they are put back here, right after BEGIN.
    if (i == FItemBegin)
      for (const QString& field : std::as_const(FCustomFields))
        result += XLineText(field) + QStringLiteral("\r\n");
  }
  if (!embedded)
  {
    result += WriteOccurrences();
    if (!FiCal.isEmpty())
      result += FiCal.last() + QStringLiteral("\r\n");
  }
  return result;
}

// Each call raises SEQUENCE by one and sets a new DTSTAMP, so it belongs to one store. The folder
// comes from the calendar's base URL and just the file name from FHRef, so the item needs a
// calendar.
void TCDItem::PrepareStore(QString& url, QByteArray& body)
{
  SetPropValue(QStringLiteral("DTSTAMP"), {}, CalDAVDateTimeToiCalDate(LocalDateTimeToUTC(Clock::Now())) + u'Z');
  DeleteProp(QStringLiteral("LAST-MODIFIED"));
  ++FSequence;
  SetPropValue(QStringLiteral("SEQUENCE"), {}, QString::number(FSequence));
  url = FCalendar->GetBaseURL() + FHRef.mid(FHRef.lastIndexOf(u'/') + 1);
  body = GetiCal().toUtf8();
}

void TCDItem::Store(bool batch)
{
  // Sends nothing: the flags are read later by BatchStore. Store and Delete each clear the other's
  // flag, so the last call counts.
  if (batch)
  {
    FToStore = true;
    FToDelete = false;
    FStoreError.clear();
    return;
  }
  QString url;
  QByteArray body;
  PrepareStore(url, body);
  DavStoreNow(*this, [&] { Put(FCalendar->Connection(), url, body); });
}

void TCDItem::Put(TDavConnection& connection, const QString& url, const QByteArray& body)
{
  // The request comes first: if it throws, FHRef and FStored keep their values, and a new attempt
  // is made under the same condition.
  DavConditionalPut(connection, url, "text/calendar; charset=UTF-8", body, !FStored, FETag);
  FHRef = url;
  FStored = true;
}

void TCDItem::Delete(bool batch)
{
  if (batch)
  {
    FToStore = false;
    FToDelete = true;
    FStoreError.clear();
    return;
  }
  // Comes before RemoveItem, so an exception from the request leaves the item in its list.
  if (!FHRef.isEmpty())
    DavConditionalDelete(FCalendar->Connection(), FCalendar->GetBaseURL() + FHRef.mid(FHRef.lastIndexOf(u'/') + 1),
                         FETag);
  FCalendar->RemoveItem(this);  // frees this item
}

// Copies the address and the state on the server, but not the text, the fields read from it or the
// calendar.
void TCDItem::Assign(const TCDItem& item)
{
  FHRef = item.FHRef;
  FLastModified = item.FLastModified;
  FETag = item.FETag;
  FETagOnly = item.FETagOnly;
  FStored = item.FStored;
}
