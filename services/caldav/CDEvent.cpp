/*
 * Keeps a calendar event in two forms at once: iCalendar lines in FiCal, and times, zones and
 * exceptions in fields. SetiCal lets the base class parse the common properties, then reads the
 * times and moves further VEVENT blocks out of the lines into FExceptions, each as an event of its
 * own. The setters change a field and its line together, and a new start also adjusts the end and
 * the exception keys. When the base class writes the resource, WriteRecurrence and
 * WriteOccurrences turn the exceptions back into text.
 */
#include "services/caldav/CDEvent.h"

#include "foundation/core/Clock.h"
#include "foundation/text/DateUtils.h"
#include "platform/core/Exception.h"
#include "services/caldav/CDCalendar.h"
#include "services/ical/Calendar.h"
#include "services/ical/CustomTimeZone.h"
#include "services/ical/iCalCodecs.h"

#include <optional>

namespace
{
// A DTSTART or DTEND line holding a date (VALUE=DATE, not VALUE=DATE-TIME).
bool IsDateLine(const QString& line)
{
  // The shorter text is also the beginning of ";VALUE=DATE-TIME", so a hit counts just when the
  // longer one does not stand at the same place.
  const qsizetype date = line.indexOf(QStringLiteral(";VALUE=DATE"));
  return date >= 0 && date != line.indexOf(QStringLiteral(";VALUE=DATE-TIME"));
}

// A TDateTime counts days, with the time as the fraction: 45000.75 splits into day 45000 here and
// 0.75, which is 18:00, in TimeOf.
TDateTime DateOf(TDateTime value)
{
  return TDateTime(static_cast<double>(static_cast<int64_t>(value.Value())));
}

double TimeOf(TDateTime value)
{
  return value.Value() - DateOf(value).Value();
}
}

TCDEvent::TCDEvent(TCDCalendar* calendar) : TCDItem(calendar)
{
  const QString prodId = calendar && !calendar->FProdId.isEmpty() ? calendar->FProdId : iCalObj::ZELKProdID;
  const QString file = FHRef.mid(FHRef.lastIndexOf(u'/') + 1);
  // The base constructor has already made up a file name; the part before its extension becomes
  // the UID, so the two agree.
  FUID = file.left(file.lastIndexOf(u'.'));
  FiCal = QStringList{QStringLiteral("BEGIN:VCALENDAR"),
                      QStringLiteral("VERSION:2.0"),
                      QStringLiteral("PRODID:") + prodId,
                      QStringLiteral("CALSCALE:GREGORIAN"),
                      QStringLiteral("BEGIN:VEVENT"),
                      QStringLiteral("DTSTAMP:") + CalDAVDateTimeToiCalDate(LocalDateTimeToUTC(Clock::Now())) + u'Z',
                      QStringLiteral("UID:") + FUID,
                      QStringLiteral("SEQUENCE:0"),
                      QStringLiteral("END:VEVENT"),
                      QStringLiteral("END:VCALENDAR")};
  const QString zone = calendar ? calendar->DefaultTimeZone() : QStringLiteral("UTC");
  // The zones go first, because SetStartTime and SetEndTime write their lines with the zone held
  // at that moment.
  SetStartTimeTZ(zone);
  SetEndTimeTZ(zone);
  const QTime now = Clock::CurrentTime();
  // At 14:35 the event runs from 14:00 to 15:00, an hour being 1/24 of a day.
  const TDateTime start = TDateTime::FromQDate(Clock::Today(), QTime(now.hour(), 0));
  SetStartTime(start);
  SetEndTime(start + 1.0 / 24);
}

TCDEvent::TCDEvent(TCDCalendar* calendar, const QString& text) : TCDItem(calendar)
{
  SetiCal(text);
}

TCDEvent::~TCDEvent() = default;

void TCDEvent::SetiCal(const QString& value)
{
  TCDItem::SetiCal(value);
  // Its times, and those of its changed occurrences, may name a zone it defines itself.
  const TDocumentZones zones(FOwnZones);
  FExceptions.clear();
  FRecurrenceID = TDateTime();
  FAllDay = false;
  FStartTime = FEndTime = TDateTime();
  bool previousDate = false;
  std::optional<TDateTime> duration;
  int end = -1;
  for (int i = FItemBegin; i < FiCal.size(); ++i)
  {
    const QString& line = FiCal[i];
    const QString name = iCalObj::GetPropertyName(line);
    if (name == u"DTSTART" || name == u"DTEND")
    {
      const bool date = IsDateLine(line);
      (name == u"DTSTART" ? FStartTime : FEndTime) = iCalObj::iCalStrToDateTime(line, false);
      (name == u"DTSTART" ? FStartTimeTZ : FEndTimeTZ) = ReadZone(line);
      // Both lines must hold dates, in whichever order they come; the first of the two leaves this
      // false.
      FAllDay = previousDate && date;
      previousDate = date;
    }
    else if (name == u"RECURRENCE-ID")
      FRecurrenceID = iCalObj::iCalStrToDateTime(line, false);
    else if (name == u"DURATION")
      duration = iCalObj::iCalStrToDateTime(line, false);
    else if (name == u"EXDATE")
    {
      // One EXDATE line may name several occurrences; each becomes an exception without an
      // instance.
      for (const QString& part : CalDAVGetValue(line).split(u',', Qt::SkipEmptyParts))
        FExceptions.push_back({part.trimmed(), nullptr});
    }
    else if (name == u"END" && CalDAVGetValue(line) == u"VEVENT")
    {
      end = i;
      break;
    }
  }
  // The end of a DURATION is the start's wall clock plus the duration, in the start's zone,
  // wherever the line stands.
  if (duration)
  {
    // A start of 09:00 with PT90M, which is 0.0625 days, ends at 10:30.
    FEndTime = FStartTime + duration->Value();
    FEndTimeTZ = FStartTimeTZ;
    // Without a DTSTART, FindProp gives -1 and value() returns an empty line, which is not a date.
    FAllDay = IsDateLine(FiCal.value(FindProp(QStringLiteral("DTSTART"), {})));
  }
  if (FAllDay)
    FStartTimeTZ.clear(), FEndTimeTZ.clear();
  if (end < 0)
    return;
  // Changed occurrences: the further VEVENT blocks of the resource.
  for (int i = end + 1; i < FiCal.size();)
  {
    if (!(iCalObj::GetPropertyName(FiCal[i]) == u"BEGIN" && CalDAVGetValue(FiCal[i]) == u"VEVENT"))
    {
      ++i;
      continue;
    }
    QStringList block;
    while (i < FiCal.size())
    {
      // Taking a line out brings the next one to the same index, so i stays. FiCal keeps the main
      // event and the calendar's frame.
      const QString line = FiCal.takeAt(i);
      block += line;
      if (iCalObj::GetPropertyName(line) == u"END" && CalDAVGetValue(line) == u"VEVENT")
        break;
    }
    // The block holds a single VEVENT, so the nested SetiCal finds no further ones and the nesting
    // ends there.
    auto instance = std::make_unique<TCDEvent>(FCalendar, block.join(QStringLiteral("\r\n")));
    if (instance->FRecurrenceID.IsNone())
      continue;
    QString key = CalDAVDateTimeToiCalDate(instance->FRecurrenceID);
    if (instance->FStartTimeTZ.isEmpty() || IsUTCZone(instance->FStartTimeTZ))
      key += u'Z';
    FExceptions.push_back({key, std::move(instance)});
  }
}

// FStartTime is set before SetEndTime runs, because that call keeps the end from lying before the
// start. Moving 09:00-10:00 to 11:00 leaves an end of 11:00, so a caller who wants to keep the
// length sets the end afterwards.
void TCDEvent::SetStartTime(TDateTime x)
{
  if (FAllDay)
    x = DateOf(x);
  FStartTime = x;
  SetEndTime(FEndTime);
  // The old line must go first: SetPropValue would look for a property called
  // "DTSTART;VALUE=DATE", find none and add a second start.
  DeleteProp(QStringLiteral("DTSTART"));
  if (FAllDay)
  {
    FStartTimeTZ.clear();
    SetPropValue(QStringLiteral("DTSTART;VALUE=DATE"), {}, CalDAVDateTimeToiCalDate(FStartTime).left(8));
  }
  else
    SetDateTimePropValue(QStringLiteral("DTSTART"), FStartTimeTZ, FStartTime);
  // Exception keys follow the series' time of day.
  for (TException& exception : FExceptions)
  {
    // When the start moves from 09:00 to 11:00, the key "20240110T090000" becomes
    // "20240110T110000"; the day and a trailing "Z" stay.
    const TDateTime t = DateOf(iCalObj::iCalDateToDateTime(exception.Key, true)) + TimeOf(FStartTime);
    exception.Key = CalDAVDateTimeToiCalDate(t) + (exception.Key.contains(u'Z') ? QStringLiteral("Z") : QString());
    if (exception.Instance)
      exception.Instance->FRecurrenceID = t;
  }
}

void TCDEvent::SetEndTime(TDateTime x)
{
  if (FAllDay)
    x = DateOf(x);
  DeleteProp(QStringLiteral("DTEND"));
  // An end is DTEND or DURATION, never both (RFC 5545 3.6.1).
  DeleteProp(QStringLiteral("DURATION"));
  if (FAllDay)
  {
    // DTEND of a date is exclusive: an all-day event lasts a day at least.
    FEndTime = std::max(x, FStartTime + 1.0);
    FEndTimeTZ.clear();
    SetPropValue(QStringLiteral("DTEND;VALUE=DATE"), {}, CalDAVDateTimeToiCalDate(FEndTime).left(8));
  }
  else
  {
    FEndTime = std::max(x, FStartTime);
    SetDateTimePropValue(QStringLiteral("DTEND"), FEndTimeTZ, FEndTime);
  }
}

// The wall clock stays and the moment moves: 09:00 in the old zone becomes 09:00 in the new one.
// SetStartTime rewrites the line with the new zone.
void TCDEvent::SetStartTimeTZ(const QString& zone)
{
  if (zone == FStartTimeTZ)
    return;
  FStartTimeTZ = zone;
  SetStartTime(FStartTime);
}

void TCDEvent::SetEndTimeTZ(const QString& zone)
{
  if (zone == FEndTimeTZ)
    return;
  FEndTimeTZ = zone;
  SetEndTime(FEndTime);
}

// Switching on cuts the times to dates and drops both zones: 5 January 14:00-15:00 becomes 5 to 6
// January, end exclusive.
void TCDEvent::SetAllDay(bool value)
{
  if (value == FAllDay)
    return;
  FAllDay = value;
  SetStartTime(FStartTime);
  SetEndTime(FEndTime);
}

TDateTime TCDEvent::GetExceptionOrigDateTime(int index) const
{
  return iCalObj::iCalDateToDateTime(FExceptions.at(index).Key, true);
}

// Joins the occurrence's day with the series' time of day, so the time in occurrenceDate does not
// matter. Throws on an occurrence instance and when an equal key is in the list.
QString TCDEvent::NewExceptionKey(TDateTime occurrenceDate) const
{
  if (!FRecurrenceID.IsNone())
    throw Exception(QStringLiteral("Can not add exception to occurrence instance"));
  const QString key = CalDAVDateTimeToiCalDate(DateOf(occurrenceDate) + TimeOf(FStartTime));
  for (const TException& exception : FExceptions)
    if (exception.Key.compare(key, Qt::CaseInsensitive) == 0)
      throw Exception(QStringLiteral("Exception for date \"%1\" already exists").arg(key));
  return key;
}

int TCDEvent::AddRemovalException(TDateTime occurrenceDate)
{
  FExceptions.push_back({NewExceptionKey(occurrenceDate), nullptr});
  return ExceptionsCount() - 1;
}

int TCDEvent::AddChangingException(TDateTime occurrenceDate)
{
  // Made before anything else, so a refusal leaves the series unchanged.
  const QString key = NewExceptionKey(occurrenceDate);
  auto instance = std::make_unique<TCDEvent>(FCalendar, GetiCalFor(true));
  const TDateTime day = DateOf(occurrenceDate);
  const TDateTime seriesDay = DateOf(FStartTime);
  // Offsets from the series' first day keep time and length: a series from 5 January 22:00 to 6
  // January 01:00 gives 12 January 22:00 to 13 January 01:00.
  instance->SetStartTime(day + (FStartTime - seriesDay));
  instance->SetEndTime(day + (FEndTime - seriesDay));
  instance->FSequence = 1;
  instance->SetPropValue(QStringLiteral("SEQUENCE"), {}, QStringLiteral("1"));
  instance->SetRepeatRule(QString());
  instance->DeleteProp(QStringLiteral("RRULE"));
  instance->FRecurrenceID = day + TimeOf(FStartTime);
  FExceptions.push_back({key, std::move(instance)});
  return ExceptionsCount() - 1;
}

// index must be valid. A changed instance is freed with its entry.
void TCDEvent::DeleteException(int index)
{
  FExceptions.erase(FExceptions.begin() + index);
}

void TCDEvent::WriteRecurrence(bool embedded)
{
  const auto removeAbove = [this](const QString& prefix)
  {
    // Runs from the bottom up, so a removal does not shift lines still to be checked.
    for (int i = InsertionIndex() - 1; i >= 0; --i)
      if (FiCal[i].startsWith(prefix))
        FiCal.removeAt(i);
  };
  const bool zoned = !FStartTimeTZ.isEmpty() && !IsUTCZone(FStartTimeTZ);
  const auto stamp = [&](const QString& name, TDateTime t)
  {
    return zoned ? name + QStringLiteral(";TZID=") + FStartTimeTZ + u':' + CalDAVDateTimeToiCalDate(t)
                 : name + u':' + CalDAVDateTimeToiCalDate(t) + u'Z';
  };
  removeAbove(QStringLiteral("RECURRENCE-ID"));
  if (!FRecurrenceID.IsNone())
  {
    FiCal.insert(InsertionIndex(), stamp(QStringLiteral("RECURRENCE-ID"), FRecurrenceID));
    // A single occurrence must not carry the series' rule and repeat by itself.
    removeAbove(QStringLiteral("RRULE"));
  }
  removeAbove(QStringLiteral("EXDATE"));
  if (embedded)
    return;
  // Exceptions before the series' first day are not written but stay in FExceptions, so they count
  // again if the start moves back.
  for (int i = 0; i < ExceptionsCount(); ++i)
    if (!FExceptions[i].Instance && DateOf(GetExceptionOrigDateTime(i)) >= DateOf(FStartTime))
      FiCal.insert(InsertionIndex(), stamp(QStringLiteral("EXDATE"), DateOf(GetExceptionOrigDateTime(i)) + TimeOf(FStartTime)));
}

QString TCDEvent::WriteOccurrences()
{
  QString result;
  for (int i = 0; i < ExceptionsCount(); ++i)
    if (TCDEvent* instance = FExceptions[i].Instance.get(); instance && DateOf(GetExceptionOrigDateTime(i)) >= DateOf(FStartTime))
    {
      // The instance takes the series' present time of day and UID, by which readers join it to
      // the series.
      instance->FRecurrenceID = DateOf(GetExceptionOrigDateTime(i)) + TimeOf(FStartTime);
      instance->FUID = FUID;
      result += instance->GetiCalFor(true);
    }
  return result;
}

TDateTime TCDEvent::GetEndTimeDef() const
{
  return FEndTimeTZ.isEmpty() ? FEndTime : ConvertWallClock(FEndTime, FEndTimeTZ, DefaultZone());
}

void TCDEvent::SetEndTimeDef(TDateTime x)
{
  SetEndTime(FEndTimeTZ.isEmpty() ? x : ConvertWallClock(x, DefaultZone(), FEndTimeTZ));
}

TDateTime TCDEvent::GetEndTimeLoc() const
{
  return FEndTimeTZ.isEmpty() ? FEndTime : ConvertWallClock(FEndTime, FEndTimeTZ, QString());
}

void TCDEvent::SetEndTimeLoc(TDateTime x)
{
  SetEndTime(FEndTimeTZ.isEmpty() ? x : ConvertWallClock(x, QString(), FEndTimeTZ));
}
