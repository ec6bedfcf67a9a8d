/*
 * Converts calendars and events to and from the phone's XML and carries out their storing and
 * deleting. GetXMLDoc and FromXML mirror each other: times that are not all-day are local in the
 * objects and UTC in the XML, and colours are split into three parts. Store and Delete set flags
 * on the item and, outside a batch, have the server send the calendars batch. An item without an
 * id is removed from the server object's list instead when deleted. Events point to their
 * calendar, so calendars must be known before the events that name them are read.
 */
#include "AnSBasicCalendars.h"

#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/android/AndroidServer.h"
#include "mobile/protocol/CommandMessage.h"

namespace
{
int IntOf(const QString& text, int defaultValue = 0)
{
  return static_cast<int>(AnSValues::ToInt64(text, defaultValue));
}

// "year", "month", "day", "hour" and "minute" of a time element; an impossible date keeps none.
TDateTime ReadParts(TXMLNode& element)
{
  // Parts that are missing keep these values, so a date without hour and minute means midnight.
  int year = 1, month = 1, day = 1, hour = 0, minute = 0;
  for (const auto& part : element.ChildNodes())
  {
    const QString name = part->NodeName(), text = part->Text();
    if (name == u"year")
      year = IntOf(text);
    else if (name == u"month")
      month = IntOf(text, 1);
    else if (name == u"day")
      day = IntOf(text, 1);
    else if (name == u"hour")
      hour = IntOf(text);
    else if (name == u"minute")
      minute = IntOf(text);
  }
  TDateTime date;
  // The time is checked apart from the date; an hour of 25 would otherwise run over into the next
  // day.
  if (!TryEncodeDate(year, month, day, date) || hour < 0 || hour > 23 || minute < 0 || minute > 59)
    return TDateTime();
  // A TDateTime counts days, so 13:45 adds 825 / 1440, about 0.573.
  return date + (hour * 60 + minute) / 1440.0;
}

void WriteParts(TXMLNode& parent, const char* name, TDateTime value)
{
  // Seconds and milliseconds are decoded but not written: 10:15:42 travels as 10:15.
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  TXMLNode& element = AddValue(parent, QString::fromLatin1(name), QString());
  AddValue(element, QStringLiteral("year"), year);
  AddValue(element, QStringLiteral("month"), month);
  AddValue(element, QStringLiteral("day"), day);
  AddValue(element, QStringLiteral("hour"), hour);
  AddValue(element, QStringLiteral("minute"), minute);
}

void AddText(TXMLNode& element, const char* name, const QString& value)
{
  // Trimming serves the test only; a value that is not blank is written with its outer spaces.
  if (!value.trimmed().isEmpty())
    AddValue(element, QString::fromLatin1(name), AnSValues::FilterString(value));
}
}

// Calendars

TXMLNode& TAnSCalendar::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("calendar"), Operation, OpNum);
  if (!FID.isEmpty())
    AddValue(element, QStringLiteral("id"), FID);
  AddValue(element, QStringLiteral("title"), AnSValues::FilterString(FTitle));
  TXMLNode& color = AddValue(element, QStringLiteral("color"), QString());
  // Red is the lowest byte: 0xFF8040 is written as r 64, g 128, b 255.
  AddValue(color, QStringLiteral("r"), FColor & 255);
  AddValue(color, QStringLiteral("g"), (FColor >> 8) & 255);
  AddValue(color, QStringLiteral("b"), (FColor >> 16) & 255);
  return element;
}

void TAnSCalendar::FromXML(TXMLNode& Element)
{
  // Both flags start as writable; only an "allowsContentModifications" of 0 or an "immutable" of 1
  // sets one. The id, title and account fields are not reset and keep their values when the
  // element has no child for them.
  FReadOnlyCalendar = false;
  FReadOnlyContent = false;
  SetUpdated(false);
  SetDeleted(false);
  FColor = 0;
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      FID = text;
    else if (name == u"title")
      FTitle = text;
    else if (name == u"accountName")
      FAccountName = text;
    else if (name == u"accountType")
      FAccountType = text;
    else if (name == u"allowsContentModifications")
      FReadOnlyContent = text.trimmed() == u"0";
    else if (name == u"immutable")
      FReadOnlyCalendar = text.trimmed() == u"1";
    else if (name == u"color")
    {
      // The mask keeps each part within its own byte, so that a value of 300 becomes 44 and does
      // not spill into the next colour. Children with other names are skipped.
      uint32_t parts[3] = {0, 0, 0};
      for (const auto& part : child->ChildNodes())
      {
        const int index = part->NodeName() == u"r" ? 0 : part->NodeName() == u"g" ? 1 : part->NodeName() == u"b" ? 2 : -1;
        if (index >= 0)
          parts[index] = static_cast<uint32_t>(IntOf(part->Text())) & 255;
      }
      FColor = parts[0] | parts[1] << 8 | parts[2] << 16;
    }
  }
}

void TAnSCalendar::Store(bool Batch)
{
  // In a batch the item is only flagged and the caller has to start the sending. Nothing is sent
  // either when FlagStored returns false.
  if (FlagStored() && !Batch)
    FAnServer.BatchStoreCalendars(false);
}

void TAnSCalendar::Delete(bool Batch)
{
  SetDeleted(true);
  SetError(0);
  if (Batch)
    return;
  // A calendar with an id is deleted through the server's batch, where the deleted flag set above
  // marks it. One without an id is dropped here, together with its events.
  if (!FID.isEmpty())
  {
    FAnServer.BatchStoreCalendars(false);
    return;
  }
  // Backwards, because deleting an event without an id removes it from the list being walked; the
  // later ones that move down have been visited already. The events go first, as they still point
  // to this calendar.
  for (int i = FAnServer.EventsCount() - 1; i >= 0; --i)
    if (FAnServer.GetEvent(i)->Calendar() == this)
      FAnServer.GetEvent(i)->Delete(false);
  // Kept last: no member is used after the object has been removed.
  FAnServer.RemoveBasicItem(this);
}

// Events

TAnSEvent::TAnSEvent(TAndroidServer& Server) : TAnSBasicItem(Server)
{
  // Takes the first calendar that has an account name. Without one FCalendar stays null, and
  // GetXMLDoc then leaves "calendarId" out.
  for (int i = 0; i < Server.CalendarsCount() && !FCalendar; ++i)
    if (!Server.GetCalendar(i)->AccountName().isEmpty())
      FCalendar = Server.GetCalendar(i);
}

void TAnSEvent::SetCalendar(TAnSCalendar* Value)
{
  // Null is refused from callers only; the constructor and FromXML can still leave the event
  // without a calendar.
  if (!Value)
    throw Exception(QStringLiteral("Can not set calendar field to null"));
  FCalendar = Value;
}

TXMLNode& TAnSEvent::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("event"), Operation, OpNum);
  if (!FID.isEmpty())
    AddValue(element, QStringLiteral("id"), FID);
  AddValue(element, QStringLiteral("title"), AnSValues::FilterString(Title));
  AddText(element, "location", Location);
  AddText(element, "notes", Notes);
  AddValue(element, QStringLiteral("allDay"), AllDay ? 1 : 0);
  if (!RecurrenceRule.isEmpty())
    AddValue(element, QStringLiteral("rrule"), RecurrenceRule);
  // Written only for an event that refers to another one by OriginalID. The original time has its
  // own all-day flag, which decides about UTC independently of AllDay.
  if (!OriginalID.isEmpty())
  {
    AddValue(element, QStringLiteral("origId"), OriginalID);
    WriteParts(element, "origTime", OriginalAllDay ? OriginalTime : LocalDateTimeToUTC(OriginalTime));
    if (OriginalAllDay)
      AddValue(element, QStringLiteral("origAllDay"), 1);
  }
  // All-day times go out unconverted, since a shift could change the date: at UTC+2, midnight of 5
  // May would become 22:00 on 4 May.
  WriteParts(element, "starts", AllDay ? StartTime : LocalDateTimeToUTC(StartTime));
  WriteParts(element, "ends", AllDay ? EndTime : LocalDateTimeToUTC(EndTime));
  if (FCalendar)
    AddValue(element, QStringLiteral("calendarId"), FCalendar->ID());
  AddValue(element, QStringLiteral("availability"), static_cast<int>(Availability));
  AddValue(element, QStringLiteral("accessLevel"), static_cast<int>(AccessLevel));
  AddValue(element, QStringLiteral("status"), static_cast<int>(Status));
  for (const TAnSAlarm& alarm : Alarms)
  {
    TXMLNode& one = AddValue(element, QStringLiteral("alarm"), QString());
    AddValue(one, QStringLiteral("minutes"), alarm.Minutes);
    AddValue(one, QStringLiteral("method"), alarm.Method);
  }
  for (const TAnSEAttendee& attendee : Attendees)
  {
    TXMLNode& one = AddValue(element, QStringLiteral("attendee"), QString());
    AddValue(one, QStringLiteral("name"), AnSValues::FilterString(attendee.Name));
    AddValue(one, QStringLiteral("email"), AnSValues::FilterString(attendee.Email));
    AddValue(one, QStringLiteral("relation"), attendee.Relation);
    AddValue(one, QStringLiteral("status"), attendee.Status);
    AddValue(one, QStringLiteral("type"), attendee.AttType);
  }
  for (const TAnSExtProp& property : ExtProps)
  {
    TXMLNode& one = AddValue(element, QStringLiteral("extProp"), QString());
    AddValue(one, QStringLiteral("name"), AnSValues::FilterString(property.Name));
    AddValue(one, QStringLiteral("value"), AnSValues::FilterString(property.Value));
  }
  return element;
}

void TAnSEvent::FromXML(TXMLNode& Element)
{
  // Lists are emptied because the loop appends to them; without this a second read would double
  // alarms and attendees. Texts such as Title, Notes and RecurrenceRule are not reset and keep
  // their values when their child is missing.
  FCalendar = nullptr;
  AllDay = false;
  StartTime = EndTime = OriginalTime = TDateTime();
  OriginalAllDay = false;
  Availability = TAnSEventAvailability::seaBusy;
  AccessLevel = TAnSEventAccessLevel::salDefault;
  Status = TAnSEventStatus::sesTentative;
  Attendees.clear();
  Alarms.clear();
  ExtProps.clear();
  for (const auto& child : Element.ChildNodes())
  {
    // Numbers that become enum values are clamped to the range given, so an availability of 7 is
    // stored as 2. Times are kept as read until the loop has ended.
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      FID = text;
    else if (name == u"accountName")
      FAccountName = text;
    else if (name == u"accountType")
      FAccountType = text;
    else if (name == u"title")
      Title = text;
    else if (name == u"location")
      Location = text;
    else if (name == u"notes")
      Notes = AnSValues::ToCRLF(text);
    else if (name == u"allDay")
      AllDay = text.trimmed() == u"1";
    else if (name == u"availability")
      Availability = static_cast<TAnSEventAvailability>(std::clamp(IntOf(text), 0, 2));
    else if (name == u"accessLevel")
      AccessLevel = static_cast<TAnSEventAccessLevel>(std::clamp(IntOf(text), 0, 3));
    else if (name == u"status")
      Status = static_cast<TAnSEventStatus>(std::clamp(IntOf(text), 0, 2));
    else if (name == u"origId")
      OriginalID = text;
    else if (name == u"origAllDay")
      OriginalAllDay = text.trimmed() == u"1";
    else if (name == u"organizer")
      Organizer = text;
    else if (name == u"rrule")
      RecurrenceRule = text;
    else if (name == u"calendarId")
      FCalendar = FAnServer.FindCalendarByID(text);
    else if (name == u"starts")
      StartTime = ReadParts(*child);
    else if (name == u"ends")
      EndTime = ReadParts(*child);
    else if (name == u"origTime")
      OriginalTime = ReadParts(*child);
    else if (name == u"alarm")
    {
      // Each "alarm" child adds an entry, even an empty one, which keeps the defaults of
      // TAnSAlarm. The method is clamped, the minutes are taken as they come.
      TAnSAlarm& alarm = Alarms.emplace_back();
      for (const auto& part : child->ChildNodes())
        if (part->NodeName() == u"minutes")
          alarm.Minutes = IntOf(part->Text());
        else if (part->NodeName() == u"method")
          alarm.Method = std::clamp(IntOf(part->Text()), 0, 3);
    }
    else if (name == u"attendee")
    {
      TAnSEAttendee& attendee = Attendees.emplace_back();
      for (const auto& part : child->ChildNodes())
      {
        const QString partName = part->NodeName(), value = part->Text();
        if (partName == u"name")
          attendee.Name = value;
        else if (partName == u"email")
          attendee.Email = value;
        else if (partName == u"relation")
          attendee.Relation = std::clamp(IntOf(value), 0, 4);
        else if (partName == u"status")
          attendee.Status = std::clamp(IntOf(value), 0, 4);
        else if (partName == u"type")
          attendee.AttType = std::clamp(IntOf(value), 0, 3);
      }
    }
    else if (name == u"extProp")
    {
      TAnSExtProp& property = ExtProps.emplace_back();
      for (const auto& part : child->ChildNodes())
        if (part->NodeName() == u"name")
          property.Name = part->Text();
        else if (part->NodeName() == u"value")
          property.Value = part->Text();
    }
  }
  // Converted only after the loop, because "allDay" may come after "starts" and "ends" in the
  // element. At UTC+2, 22:00 on 4 May becomes midnight of 5 May.
  if (!AllDay)
  {
    StartTime = UTCToLocalDateTime(StartTime);
    EndTime = UTCToLocalDateTime(EndTime);
  }
  // The same condition as in GetXMLDoc; without an original id there is no original time to
  // convert.
  if (!OriginalAllDay && !OriginalID.isEmpty())
    OriginalTime = UTCToLocalDateTime(OriginalTime);
}

void TAnSEvent::Store(bool Batch)
{
  // The batch covers the server's calendars as a whole, so one event stored outside a batch also
  // starts it for other items.
  if (FlagStored() && !Batch)
    FAnServer.BatchStoreCalendars(false);
}

void TAnSEvent::Delete(bool Batch)
{
  SetDeleted(true);
  SetError(0);
  if (Batch)
    return;
  // An id means the event goes through the server's batch with its deleted flag; without one it is
  // only taken off the list, and the object is not used afterwards.
  if (!FID.isEmpty())
    FAnServer.BatchStoreCalendars(false);
  else
    FAnServer.RemoveBasicItem(this);
}
