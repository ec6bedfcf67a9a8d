/*
 * Keeps a VTODO in two forms at once: parsed fields for start, due, priority, completion and
 * parent, and the iCalendar lines they came from. SetiCal fills the fields from the lines; the
 * setters for times, completion, priority and parent change a field and rewrite its property lines
 * in the same call. The zone setters change only the field, so a zone belongs in place before the
 * time that uses it. Times are held as wall-clock values of their own zone, and the Def and Loc
 * accessors convert at the edge.
 */
#include "services/caldav/CDTask.h"

#include "foundation/core/Clock.h"
#include "foundation/text/DateUtils.h"
#include "services/caldav/CDCalendar.h"
#include "services/ical/Calendar.h"
#include "services/ical/CustomTimeZone.h"
#include "services/ical/iCalCodecs.h"

namespace
{
// True when the day count has a fraction: 45000.5 gives true, 45000.0 false. Midnight therefore
// counts as a plain date.
bool HasTime(TDateTime value)
{
  return value.Value() != static_cast<double>(static_cast<int64_t>(value.Value()));
}
}

TCDTask::TCDTask(TCDCalendar* calendar) : TCDItem(calendar)
{
  const QString prodId = calendar && !calendar->FProdId.isEmpty() ? calendar->FProdId : iCalObj::ZELKProdID;
  const QString file = FHRef.mid(FHRef.lastIndexOf(u'/') + 1);
  // The UID is the resource's file name without its extension: "/cal/abc.ics" gives "abc". Without
  // a dot, left(-1) keeps the whole name.
  FUID = file.left(file.lastIndexOf(u'.'));
  // BEGIN:VTODO must stay at index 4, the initial FItemBegin; a header line added before it has to
  // move that value too.
  FiCal = QStringList{QStringLiteral("BEGIN:VCALENDAR"),
                      QStringLiteral("VERSION:2.0"),
                      QStringLiteral("PRODID:") + prodId,
                      QStringLiteral("CALSCALE:GREGORIAN"),
                      QStringLiteral("BEGIN:VTODO"),
                      QStringLiteral("DTSTAMP:") + CalDAVDateTimeToiCalDate(LocalDateTimeToUTC(Clock::Now())) + u'Z',
                      QStringLiteral("UID:") + FUID,
                      QStringLiteral("SEQUENCE:0"),
                      QStringLiteral("END:VTODO"),
                      QStringLiteral("END:VCALENDAR")};
  const QString zone = calendar ? calendar->DefaultTimeZone() : QStringLiteral("UTC");
  SetStartTimeTZ(zone);
  SetDueTimeTZ(zone);
}

void TCDTask::SetiCal(const QString& value)
{
  TCDItem::SetiCal(value);
  // Its times may name a zone it defines itself.
  const TDocumentZones zones(FOwnZones);
  FPriority = 0;
  FCompleted = false;
  FStartTime = FEndTime = TDateTime();
  FParentID.clear();
  // Stops at END:VTODO; the END of a nested alarm has another value and does not end the loop.
  for (int i = FItemBegin; i < FiCal.size(); ++i)
  {
    const QString& line = FiCal[i];
    const QString name = iCalObj::GetPropertyName(line);
    const QString value = CalDAVGetValue(line);
    if (name == u"DTSTART")
    {
      FStartTime = iCalObj::iCalStrToDateTime(line, false);
      FStartTimeTZ = ReadZone(line);
    }
    else if (name == u"DUE")
    {
      FEndTime = iCalObj::iCalStrToDateTime(line, false);
      FEndTimeTZ = ReadZone(line);
    }
    else if (name == u"RELATED-TO")
      FParentID = value;
    else if (name == u"PRIORITY")
      FPriority = static_cast<uint8_t>(std::clamp(value.trimmed().toInt(), 0, 255));
    else if (name == u"STATUS")
      FCompleted = FCompleted || value == u"COMPLETED";
    else if (name == u"COMPLETED")
      FCompleted = true;
    else if (name == u"PERCENT-COMPLETE")
      FCompleted = FCompleted || value.trimmed() == u"100";
    else if (name == u"END" && value == u"VTODO")
      break;
  }
}

void TCDTask::SetStartTime(TDateTime x)
{
  if (x == FStartTime)
    return;
  DeleteProp(QStringLiteral("DTSTART"));
  if (x.IsNone())
  {
    FStartTimeTZ.clear();
    return;
  }
  // Assigned before the due time is moved, because SetDueTime clamps against FStartTime. With due
  // at 10:00, a start moved from 9:00 to 12:00 takes due to 12:00.
  FStartTime = x;
  // A due time before the new start moves to it.
  if (!FEndTime.IsNone() && FEndTime < x)
    SetDueTime(x);
  if (!HasTime(x))
  {
    FStartTimeTZ.clear();
    SetPropValue(QStringLiteral("DTSTART;VALUE=DATE"), {}, CalDAVDateTimeToiCalDate(x).left(8));
  }
  else
    SetDateTimePropValue(QStringLiteral("DTSTART"), FStartTimeTZ, x);
}

void TCDTask::SetDueTime(TDateTime x)
{
  if (x == FEndTime)
    return;
  // The old line goes first, since the new one may need other parameters: VALUE=DATE, a TZID or
  // none.
  DeleteProp(QStringLiteral("DUE"));
  if (x.IsNone())
  {
    FEndTimeTZ.clear();
    return;
  }
  // A due time before the start is raised to it: start 45000.5 and x 45000.25 store 45000.5.
  FEndTime = std::max(x, FStartTime);
  if (!HasTime(x))
  {
    FEndTimeTZ.clear();
    SetPropValue(QStringLiteral("DUE"), {}, CalDAVDateTimeToiCalDate(FEndTime).left(8), QStringLiteral("DUE;VALUE=DATE"));
  }
  else
    SetDateTimePropValue(QStringLiteral("DUE"), FEndTimeTZ, FEndTime);
}

void TCDTask::SetStartTimeTZ(const QString& zone)
{
  // The new zone takes effect when the time is next written.
  FStartTimeTZ = zone;
}

void TCDTask::SetDueTimeTZ(const QString& zone)
{
  FEndTimeTZ = zone;
}

// Replaces both times in one step, without the equality check or the clamping of the single
// setters, so a change of zone alone is written too and the caller answers for the order of start
// and due. The dates flag, not the fraction, picks the form, which lets a midnight time be written
// as a date-time.
void TCDTask::SetStartAndDue(TDateTime start, const QString& startZone, TDateTime due, const QString& dueZone,
                             bool dates)
{
  DeleteProp(QStringLiteral("DTSTART"));
  DeleteProp(QStringLiteral("DUE"));
  FStartTime = start;
  FEndTime = due;
  FStartTimeTZ = dates || start.IsNone() ? QString() : startZone;
  FEndTimeTZ = dates || due.IsNone() ? QString() : dueZone;
  if (!start.IsNone() && dates)
    SetPropValue(QStringLiteral("DTSTART"), {}, CalDAVDateTimeToiCalDate(start).left(8),
                 QStringLiteral("DTSTART;VALUE=DATE"));
  else if (!start.IsNone())
    SetDateTimePropValue(QStringLiteral("DTSTART"), FStartTimeTZ, start);
  if (!due.IsNone() && dates)
    SetPropValue(QStringLiteral("DUE"), {}, CalDAVDateTimeToiCalDate(due).left(8), QStringLiteral("DUE;VALUE=DATE"));
  else if (!due.IsNone())
    SetDateTimePropValue(QStringLiteral("DUE"), FEndTimeTZ, due);
}

// Keeps STATUS, PERCENT-COMPLETE and COMPLETED in step. SetiCal takes any one of them as proof of
// completion, so a leftover COMPLETED line would make a reopened task finished again on the next
// read.
void TCDTask::SetCompleted(bool value)
{
  FCompleted = value;
  if (value)
  {
    SetPropValue(QStringLiteral("STATUS"), {}, QStringLiteral("COMPLETED"));
    SetPropValue(QStringLiteral("PERCENT-COMPLETE"), {}, QStringLiteral("100"));
    SetPropValue(QStringLiteral("COMPLETED"), {}, CalDAVDateTimeToiCalDate(LocalDateTimeToUTC(Clock::Now())) + u'Z');
  }
  else
  {
    SetPropValue(QStringLiteral("STATUS"), {}, QStringLiteral("NEEDS-ACTION"));
    DeleteProp(QStringLiteral("COMPLETED"));
    DeleteProp(QStringLiteral("PERCENT-COMPLETE"));
  }
}

void TCDTask::SetPriority(int value)
{
  // Narrower than the range SetiCal accepts: 12 is stored and written as 9.
  FPriority = static_cast<uint8_t>(std::clamp(value, 0, 9));
  SetPropValue(QStringLiteral("PRIORITY"), {}, QString::number(FPriority));
}

void TCDTask::SetParentId(const QString& value)
{
  if (value == FParentID)
    return;
  FParentID = value;
  if (value.isEmpty())
    DeleteProp(QStringLiteral("RELATED-TO"));
  else
    SetPropValue(QStringLiteral("RELATED-TO"), {}, value);
}

// A floating or date-only due has no zone to convert from and is returned as it stands. Otherwise
// 10:00 in Europe/Berlin in winter reads as 09:00 when the default zone is UTC.
TDateTime TCDTask::GetDueTimeDef() const
{
  return FEndTimeTZ.isEmpty() || FEndTime.IsNone() ? FEndTime : ConvertWallClock(FEndTime, FEndTimeTZ, DefaultZone());
}

void TCDTask::SetDueTimeDef(TDateTime x)
{
  SetDueTime(FEndTimeTZ.isEmpty() || x.IsNone() ? x : ConvertWallClock(x, DefaultZone(), FEndTimeTZ));
}

TDateTime TCDTask::GetDueTimeLoc() const
{
  return FEndTimeTZ.isEmpty() || FEndTime.IsNone() ? FEndTime : ConvertWallClock(FEndTime, FEndTimeTZ, QString());
}

// Takes the computer's wall-clock time, which the empty zone name stands for, and turns it into
// the due's own zone before SetDueTime compares, clamps and writes it.
void TCDTask::SetDueTimeLoc(TDateTime x)
{
  SetDueTime(FEndTimeTZ.isEmpty() || x.IsNone() ? x : ConvertWallClock(x, QString(), FEndTimeTZ));
}
