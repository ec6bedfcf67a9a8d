/*
 * Converts events, to-dos and alarms between iCalendar lines and typed fields. LoadFromStrings
 * gathers a component's lines into FStrings and hands over to LoadProperties, which fills the
 * fields; StoreToStrings has StoreProperties rebuild FStrings from the fields and then appends the
 * folded result. FStrings is therefore working storage in both directions, and edits made to it
 * directly are lost at the next store. Events and to-dos pass each line to LoadCommonProperty
 * first and look only at what it declines, and both finish writing with StoreTail, which nests the
 * alarms.
 */
#include "services/ical/CalendarObject.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/Clock.h"
#include "services/ical/iCalCodecs.h"

namespace iCalObj
{
namespace
{
// "NAME;VALUE=DATE:" + date for a whole day, else "NAME;TZID=zone:" + that zone's wall-clock
// time or "NAME:" + date-time in UTC; a timed value at midnight stays a time.
QString DateLine(const QString& Name, TDateTime Value, bool AllDay, const QString& Zone = QString())
{
  // The date is taken as it stands, without conversion to UTC, which could move the day: midnight
  // on 1 May in a zone two hours ahead is 22:00 on 30 April in UTC. This test comes first, so a
  // whole-day value gets no TZID.
  if (AllDay)
    return Name + QStringLiteral(";VALUE=DATE:") + Value.ToQDate().toString(QStringLiteral("yyyyMMdd"));
  if (!Zone.isEmpty())
    return Name + QStringLiteral(";TZID=") + Zone + QLatin1Char(':') + WallClockToiCalDate(Value);
  return Name + QLatin1Char(':') + DateTimeToiCalUTC(Value);
}

// The dates of an EXDATE or RDATE line, each value with the line's zone (a PERIOD of RDATE by
// its start).
std::vector<TDateTime> DatesOf(const QString& Line, const QString& Name)
{
  std::vector<TDateTime> Dates;
  const QString Params = GetParams(Line);
  // Each value is put back behind the line's name and parameters and parsed as a line of its own,
  // so EXDATE;TZID=Europe/Paris:20240501T090000,20240508T090000 yields two dates in that zone. For
  // a period such as 20240501T090000Z/PT1H only the part before the slash is read.
  for (const QString& Value : GetValue(Line).split(QLatin1Char(','), Qt::SkipEmptyParts))
  {
    const TDateTime Date = GetDateTime(Name + (Params.isEmpty() ? QString() : u';' + Params) + u':' +
                                       Value.section(QLatin1Char('/'), 0, 0).trimmed());
    if (!Date.IsNone())
      Dates.push_back(Date);
  }
  return Dates;
}

// A DTSTART that is a date: VALUE=DATE, or a bare eight-digit value.
bool IsDateLine(const QString& Line)
{
  // 20240501 has eight characters and 20240501T090000 has fifteen, so length alone tells a date
  // from a time when VALUE is missing.
  return GetParamValue(GetParams(Line), QStringLiteral("VALUE")).compare(QLatin1String("DATE"), Qt::CaseInsensitive) ==
           0 ||
         GetValue(Line).trimmed().size() == 8;
}
}

TCalendarObject::TCalendarObject(QString Name, TCalendar* Calendar) : FName(std::move(Name)), FCalendar(Calendar) {}

TCalendarObject::~TCalendarObject() = default;

QString TCalendarObject::GetOrganizer() const
{
  return FOrganizer.isEmpty() ? FOrganizerEMail : FOrganizer;
}

QString TCalendarObject::GetPartList() const
{
  QStringList Parts;
  for (const auto& P : FParticipants)
    Parts << P->GetFullString();
  return Parts.join(QStringLiteral(", "));
}

void TCalendarObject::LoadFromStrings(const QStringList& Lines, int& Index)
{
  FStrings.clear();
  // Index stands on the BEGIN line, which the pre-increment steps over. Without a matching END the
  // loop takes all remaining lines and leaves Index at Lines.size().
  while (++Index < Lines.size())
  {
    const QString& Line = Lines[Index];
    // The name has to match too: END:VALARM inside an event is kept as one of its lines and dealt
    // with later by LoadCommonProperty.
    if (GetPropertyName(Line) == QLatin1String("END") && GetValue(Line) == FName)
      break;
    FStrings << Line;
  }
  LoadProperties();
}

void TCalendarObject::StoreToStrings(QStringList& Target)
{
  StoreProperties();
  // An alarm with no field set produces no lines and so leaves no empty BEGIN and END pair behind.
  if (FStrings.isEmpty())
    return;
  AppendFolded(Target, QStringLiteral("BEGIN:") + FName);
  for (const QString& Line : FStrings)
    AppendFolded(Target, Line);
  AppendFolded(Target, QStringLiteral("END:") + FName);
}

void TCalendarObject::ReadOrganizer(const QString& Line)
{
  QString Text = Line;
  // With colons turned into separators, ORGANIZER;CN=Sales:mailto:ADDRESS splits into ORGANIZER,
  // CN=Sales, mailto and ADDRESS, which leaves the address without its scheme.
  Text.replace(QLatin1Char(':'), QLatin1Char(';'));
  // The last element is the address; CN the first element of that name.
  const QStringList Elements = QString(Text).split(QLatin1Char(';'));
  FOrganizer = GetParamValue(Text, QStringLiteral("CN"));
  FOrganizerEMail = Elements.isEmpty() ? QString() : Elements.last();
}

void TCalendarObject::WriteOrganizer()
{
  if (FOrganizerEMail.isEmpty())
    return;
  if (!FOrganizer.isEmpty())
    FStrings << QStringLiteral("ORGANIZER;CN=") + QuoteParamValue(FOrganizer) + QStringLiteral(":mailto:") +
                  FOrganizerEMail;
  else
    FStrings << QStringLiteral("ORGANIZER:mailto:") + FOrganizerEMail;
}

// TCalendarAlarm

void TCalendarAlarm::LoadProperties()
{
  for (const QString& Line : FStrings)
  {
    const QString Name = GetPropertyName(Line);
    if (Name == QLatin1String("DURATION"))
      FDuration = GetDateTime(Line);
    else if (Name == QLatin1String("DESCRIPTION"))
      FDescription = GetText(Line);
    else if (Name == QLatin1String("ATTACH"))
      FAttach = GetValue(Line);
    else if (Name == QLatin1String("TRIGGER"))
    {
      // A trigger fifteen minutes ahead of the start becomes -15 / 1440, about -0.0104 days.
      // Without RELATED the offset counts from the start.
      FTrigger = GetDateTime(Line);
      FRelatedToEnd =
        GetParamValue(GetParams(Line), QStringLiteral("RELATED")).compare(QLatin1String("END"), Qt::CaseInsensitive) ==
        0;
    }
    else if (Name == QLatin1String("REPEAT"))
      FRepeat = StrToInt(GetValue(Line));
    else if (Name == QLatin1String("ACTION"))
      FAction = GetValue(Line);
  }
}

void TCalendarAlarm::StoreProperties()
{
  FStrings.clear();
  // Size alone tells the two kinds of trigger apart, as no field records which one was read:
  // -0.0104 counts as an offset, a value of 365 or more as a date. An offset therefore has to stay
  // under 365 days.
  if (!FTrigger.IsNone())
  {
    // A relative trigger is a DURATION value (the property's default type); only an absolute
    // one is marked DATE-TIME.
    if (std::fabs(FTrigger.Value()) < 365)
      FStrings << (FRelatedToEnd ? QStringLiteral("TRIGGER;RELATED=END:") : QStringLiteral("TRIGGER:")) +
                    DateTimeToiCalDate(FTrigger);
    else
      FStrings << QStringLiteral("TRIGGER;VALUE=DATE-TIME:") + DateTimeToiCalUTC(FTrigger);
  }
  if (!FDuration.IsNone())
    FStrings << QStringLiteral("DURATION:") + DateTimeToiCalDate(FDuration);
  if (FRepeat != 0)
    FStrings << QStringLiteral("REPEAT:") + QString::number(FRepeat);
  if (!FAction.isEmpty())
    FStrings << QStringLiteral("ACTION:") + FAction;
  if (!FDescription.isEmpty())
    FStrings << GetiCalStr(QStringLiteral("DESCRIPTION"), FDescription);
  if (!FAttach.isEmpty())
    FStrings << QStringLiteral("ATTACH:") + FAttach;
}

// TCalendarItem

TDateTime TCalendarItem::GetEndTime() const
{
  // An explicit end wins over the duration. Otherwise a start at 10:00 with a duration of 1/24 day
  // ends at 11:00.
  if (!FEndTime.IsNone())
    return FEndTime;
  return FStartTime + FDuration.Value();
}

bool TCalendarItem::LoadCommonProperty(const QString& Name, const QString& Line, int& Index)
{
  if (Name == QLatin1String("BEGIN"))
  {
    if (GetValue(Line) == QLatin1String("VALARM"))
    {
      auto Alarm = std::make_unique<TCalendarAlarm>();
      // Index is the caller's loop counter: it comes back on END:VALARM, and the caller's ++Index
      // moves past it. Without that the alarm's DESCRIPTION, DURATION and ATTACH lines would be
      // taken for the item's own.
      Alarm->LoadFromStrings(FStrings, Index);
      FAlarms.push_back(std::move(Alarm));
    }
  }
  else if (Name == QLatin1String("UID"))
    FUID = GetValue(Line);
  else if (Name == QLatin1String("LAST-MODIFIED"))
    FLastModified = GetDateTime(Line);
  else if (Name == QLatin1String("DTSTART"))
  {
    // The parsed value is only a point in time, so whether the line held a date and which zone it
    // named are recorded separately. FTimeZone, which decides the zone on writing, is not set
    // here.
    FStartTime = GetDateTime(Line);
    FAllDay = IsDateLine(Line);
    FStartZone = GetDateZone(Line);
  }
  else if (Name == QLatin1String("DURATION"))
    FDuration = GetDateTime(Line);
  else if (Name == QLatin1String("SUMMARY"))
    FSummary = GetText(Line);
  else if (Name == QLatin1String("DESCRIPTION"))
    FDescription = GetText(Line);
  else if (Name == QLatin1String("ATTACH"))
    FAttachments.push_back(std::make_unique<TCalendarAttachment>(Line));
  else if (Name == QLatin1String("CLASS"))
    FPrivate = PrivateStrToInt(GetText(Line));
  else if (Name == QLatin1String("LOCATION"))
    FLocation = GetText(Line);
  else if (Name == QLatin1String("DTSTAMP"))
    FDTStamp = GetDateTime(Line);
  else if (Name == QLatin1String("CATEGORIES"))
    FCategories = ReadCategories(GetText(Line));
  else if (Name == QLatin1String("RRULE"))
    FRepeatRule = GetValue(Line);
  else if (Name == QLatin1String("EXDATE") || Name == QLatin1String("RDATE"))
  {
    // Read now, while the document's own zones are known.
    const bool Ex = Name == QLatin1String("EXDATE");
    (Ex ? FExDateLines : FRDateLines) << Line;
    // An item may have several of these lines, so the dates are appended; the loaders empty the
    // lists beforehand.
    const std::vector<TDateTime> Dates = DatesOf(Line, Name);
    (Ex ? FExDates : FRDates).insert((Ex ? FExDates : FRDates).end(), Dates.begin(), Dates.end());
  }
  else if (Name == QLatin1String("ATTENDEE"))
  {
    auto Participant = std::make_unique<TParticipant>();
    Participant->SetiCalStr(Line);
    FParticipants.push_back(std::move(Participant));
  }
  else if (Name == QLatin1String("ORGANIZER"))
    ReadOrganizer(Line);
  else
    return false;
  return true;
}

void TCalendarItem::StoreTail()
{
  if (!FCategories.isEmpty())
    FStrings << QStringLiteral("CATEGORIES") + GetEncoding(FCategories.join(QString())) + QLatin1Char(':') +
                  WriteCategories(FCategories);
  if (!FRepeatRule.isEmpty())
    FStrings << QStringLiteral("RRULE:") + FRepeatRule;
  // Only the raw lines are written. A change to FExDates or FRDates alone does not reach the
  // output.
  FStrings << FExDateLines << FRDateLines;
  for (const auto& Alarm : FAlarms)
    Alarm->StoreToStrings(FStrings);
  for (const auto& Attachment : FAttachments)
    FStrings << Attachment->FStr;
}

// TCalendarEvent

TCalendarEvent::TCalendarEvent(TCalendar* Calendar) : TCalendarItem(QStringLiteral("VEVENT"), Calendar)
{
  FDTStamp = Clock::Now();
}

TDateTime TCalendarEvent::GetRecurrenceIDAsDateTime() const
{
  // With its zone: the instant the occurrence replaces, not that wall-clock time here.
  return GetDateTime(QStringLiteral("RECURRENCE-ID") +
                     (FRecurrenceIDParams.isEmpty() ? QString() : u';' + FRecurrenceIDParams) + u':' + FRecurrenceID);
}

void TCalendarEvent::SetRecurrenceIDAsDateTime(TDateTime Value)
{
  // The old parameters would misdescribe the new value, such as a TZID left in front of a UTC
  // time. FAllDay decides the form written, so it has to be set before this call.
  FRecurrenceIDParams.clear();
  if (Value.IsNone())
    FRecurrenceID.clear();
  else if (FAllDay)
  {
    FRecurrenceIDParams = QStringLiteral("VALUE=DATE");
    FRecurrenceID = Value.ToQDate().toString(QStringLiteral("yyyyMMdd"));
  }
  else
    FRecurrenceID = DateTimeToiCalUTC(Value);
}

void TCalendarEvent::LoadProperties()
{
  // Loading appends to these lists, so a second load would otherwise double their entries.
  FAttachments.clear();
  FKeptLines.clear();
  FExDateLines.clear();
  FRDateLines.clear();
  FExDates.clear();
  FRDates.clear();
  for (int Index = 0; Index < FStrings.size(); ++Index)
  {
    const QString& Line = FStrings[Index];
    const QString Name = GetPropertyName(Line);
    if (LoadCommonProperty(Name, Line, Index))
      continue;
    if (Name == QLatin1String("DTEND"))
      FEndTime = GetDateTime(Line);
    else if (Name == QLatin1String("STATUS") || Name == QLatin1String("COMPLETED") ||
             Name == QLatin1String("PRIORITY") || Name == QLatin1String("TRANSP"))
      FKeptLines << Line;
    else if (Name == QLatin1String("RECURRENCE-ID"))
    {
      FRecurrenceID = GetValue(Line);
      FRecurrenceIDParams = GetParams(Line);
    }
  }
}

void TCalendarEvent::StoreProperties()
{
  FStrings.clear();
  WriteOrganizer();
  for (const auto& Participant : FParticipants)
    FStrings << Participant->GetiCalStr();
  FStrings << GetiCalStr(QStringLiteral("DESCRIPTION"), FDescription);
  if (!FUID.isEmpty())
    FStrings << QStringLiteral("UID:") + FUID;
  FStrings << GetiCalStr(QStringLiteral("SUMMARY"), FSummary);
  if (!FStartTime.IsNone())
    FStrings << DateLine(QStringLiteral("DTSTART"), FStartTime, FAllDay, FTimeZone);
  // A duration is written as the end it leads to, so an event read with DURATION comes out with
  // DTEND.
  if (!FEndTime.IsNone() || !FDuration.IsNone())
    FStrings << DateLine(QStringLiteral("DTEND"), GetEndTime(), FAllDay, FTimeZone);
  // The clamp keeps the index within 0 to 2: -1 is written as class 0 and 5 as class 2.
  FStrings << QStringLiteral("CLASS:") + QLatin1String(ClassNames[std::clamp(FPrivate, 0, 2)]);
  if (!FDTStamp.IsNone())
    FStrings << QStringLiteral("DTSTAMP:") + DateTimeToiCalUTC(FDTStamp);
  if (!FLocation.isEmpty())
    FStrings << GetiCalStr(QStringLiteral("LOCATION"), FLocation);
  if (!FLastModified.IsNone())
    FStrings << QStringLiteral("LAST-MODIFIED:") + DateTimeToiCalUTC(FLastModified);
  if (!FRecurrenceID.isEmpty())
    FStrings << QStringLiteral("RECURRENCE-ID") +
                  (FRecurrenceIDParams.isEmpty() ? QString() : u';' + FRecurrenceIDParams) + QLatin1Char(':') +
                  FRecurrenceID;
  FStrings << FKeptLines;
  StoreTail();
}

// TCalendarToDo

TCalendarToDo::TCalendarToDo(TCalendar* Calendar) : TCalendarItem(QStringLiteral("VTODO"), Calendar)
{
  FDTStamp = Clock::Now();
}

void TCalendarToDo::LoadProperties()
{
  FAttachments.clear();
  FExDateLines.clear();
  FRDateLines.clear();
  FExDates.clear();
  FRDates.clear();
  // DUE has to win over DTEND whichever comes first: a later DUE overwrites the end time, and
  // HaveDue blocks a later DTEND.
  bool HaveDue = false;
  for (int Index = 0; Index < FStrings.size(); ++Index)
  {
    const QString& Line = FStrings[Index];
    const QString Name = GetPropertyName(Line);
    if (LoadCommonProperty(Name, Line, Index))
      continue;
    // The due time is DUE (RFC 5545); older files of ours wrote DTEND, read when DUE is missing.
    if (Name == QLatin1String("DUE"))
    {
      // If DTSTART came earlier, FStartTime is already set and its FAllDay stays; if it comes
      // later, LoadCommonProperty overwrites FAllDay. The order of the two lines thus makes no
      // difference.
      FEndTime = GetDateTime(Line);
      HaveDue = true;
      // A to-do due on a day without a start is a whole-day one; a DTSTART decides otherwise.
      if (FStartTime.IsNone())
        FAllDay = IsDateLine(Line);
    }
    else if (Name == QLatin1String("DTEND") && !HaveDue)
      FEndTime = GetDateTime(Line);
    else if (Name == QLatin1String("RELATED-TO"))
      FParentUID = GetValue(Line);
    else if (Name == QLatin1String("PERCENT-COMPLETE"))
      FPercentComplete = StrToInt(GetValue(Line));
    else if (Name == QLatin1String("PRIORITY"))
      FPriority = StrToInt(GetValue(Line));
  }
}

void TCalendarToDo::StoreProperties()
{
  FStrings.clear();
  if (!FUID.isEmpty())
    FStrings << QStringLiteral("UID:") + FUID;
  if (!FParentUID.isEmpty())
    FStrings << QStringLiteral("RELATED-TO:") + FParentUID;
  if (!FLastModified.IsNone())
    FStrings << QStringLiteral("LAST-MODIFIED:") + DateTimeToiCalUTC(FLastModified);
  if (!FStartTime.IsNone())
    FStrings << DateLine(QStringLiteral("DTSTART"), FStartTime, FAllDay, FTimeZone);
  // DUE is written whichever of DUE, DTEND or DURATION was read, so a to-do loaded with DTEND is
  // stored with DUE.
  if (!FEndTime.IsNone() || !FDuration.IsNone())
    FStrings << DateLine(QStringLiteral("DUE"), GetEndTime(), FAllDay, FTimeZone);
  WriteOrganizer();
  for (const auto& Participant : FParticipants)
    FStrings << Participant->GetiCalStr();
  if (!FSummary.isEmpty())
    FStrings << GetiCalStr(QStringLiteral("SUMMARY"), FSummary);
  if (!FDescription.isEmpty())
    FStrings << GetiCalStr(QStringLiteral("DESCRIPTION"), FDescription);
  // For this number and the priority 0 means not set, so an explicit PERCENT-COMPLETE:0 is not
  // written back.
  if (FPercentComplete != 0)
    FStrings << QStringLiteral("PERCENT-COMPLETE:") + QString::number(FPercentComplete);
  if (FPriority != 0)
    FStrings << QStringLiteral("PRIORITY:") + QString::number(FPriority);
  FStrings << QStringLiteral("CLASS:") + QLatin1String(ClassNames[std::clamp(FPrivate, 0, 2)]);
  if (!FLocation.isEmpty())
    FStrings << GetiCalStr(QStringLiteral("LOCATION"), FLocation);
  if (!FDTStamp.IsNone())
    FStrings << QStringLiteral("DTSTAMP:") + DateTimeToiCalUTC(FDTStamp);
  StoreTail();
}
}
