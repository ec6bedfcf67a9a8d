/*
 * Translates calendars and events between the phone's XML elements and objects, and hands local
 * changes to the phone server. FromXML fills an object from an element and WriteXML builds the
 * element to send; timed events are UTC on the wire and local in memory. Store and Delete flag the
 * change and, unless batched, have the server send it at once; with Batch the caller starts the
 * sending later. Calendars have to be known to the server before the events that name them,
 * because an event looks its calendar up by id while it is read.
 */
#include "iPSCalendars.h"

#include "foundation/core/Clock.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/iphone/iPSTasks.h"
#include "mobile/iphone/iPhoneServer.h"
#include "mobile/protocol/CommandMessage.h"

namespace
{
int32_t Integer(TXMLNode& Node)
{
  return static_cast<int32_t>(ToInteger(Node.Text(), Node.NodeName()));
}

int32_t ChildInt(TXMLNode& Parent, const char* Name)
{
  return static_cast<int32_t>(ChildInteger(Parent, QString::fromLatin1(Name)));
}

// A start or end: minutes at most, the seconds are not carried.
TDateTime ReadMinute(TXMLNode& Element)
{
  return EncodeDateTime(ChildInt(Element, "year"), ChildInt(Element, "month"), ChildInt(Element, "day"),
                        ChildInt(Element, "hour"), ChildInt(Element, "minute"), 0, 0);
}

// Five parts go out, so 14:30:45 is written as hour 14 and minute 30. The value is written as
// given: the caller has already turned it to UTC where that is needed.
void AddMinute(TXMLNode& Parent, const QString& Name, TDateTime Value)
{
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(Value, year, month, day, hour, minute, second, msec);
  TXMLNode& element = AddValue(Parent, Name, QString());
  AddValue(element, QStringLiteral("year"), year);
  AddValue(element, QStringLiteral("month"), month);
  AddValue(element, QStringLiteral("day"), day);
  AddValue(element, QStringLiteral("hour"), hour);
  AddValue(element, QStringLiteral("minute"), minute);
}

TiPSEParticipant ReadParticipant(TXMLNode& Element)
{
  TiPSEParticipant participant;
  participant.Name = Element.ChildValues(QStringLiteral("name"));
  participant.Role = ChildInt(Element, "role");
  participant.Status = ChildInt(Element, "status");
  participant.PartType = ChildInt(Element, "type");
  participant.URL = Element.ChildValues(QStringLiteral("url"));
  // The contact id is optional; a participant without the element keeps ID 0.
  if (Element.ChildNodes().FindNode(QStringLiteral("abRecordID")))
    participant.ID = ChildInt(Element, "abRecordID");
  return participant;
}

// Frequency and interval are fetched by name; the other parts are gathered in one pass, because
// the list elements may repeat and their values keep the order of the elements.
TiPSRecurrenceRule ReadRule(TXMLNode& Element)
{
  TiPSRecurrenceRule rule;
  rule.Frequency = static_cast<TiPSRecurrenceFrequency>(ChildInt(Element, "frequency"));
  rule.Interval = ChildInt(Element, "interval");
  for (const auto& child : Element.ChildNodes())
  {
    if (child->NodeType() != ntElement)
      continue;
    const QString name = child->NodeName();
    const QString value = child->Text();
    if (name == u"weekday")
    {
      // The attribute's presence decides, not its text: day 2 with weekNumber -1 is kept as
      // "2=-1", day 2 without the attribute as "2". WriteRule splits the entry at the "=" again,
      // so both must use the same form.
      const QString week = child->GetAttribute(QStringLiteral("weekNumber"));
      rule.WeekDays << (child->AttributeNodes().FindNode(QStringLiteral("weekNumber")) ? value + u'=' + week : value);
    }
    else if (name == u"monthday")
      rule.MonthDays << value;
    else if (name == u"month")
      rule.YearMonths << value;
    else if (name == u"week")
      rule.YearWeeks << value;
    else if (name == u"yearday")
      rule.YearDays << value;
    else if (name == u"position")
      rule.Positions << value;
    else if (name == u"endDate")
      rule.EndDate = ReadTimeStamp(*child, false);
    else if (name == u"endCount")
      rule.EndCount = Integer(*child);
  }
  return rule;
}

// Mirror of ReadRule: an element added to one needs its counterpart in the other, or that part of
// the rule is lost when the event is sent back.
void WriteRule(TXMLNode& Event, const TiPSRecurrenceRule& Rule)
{
  TXMLNode& element = AddValue(Event, QStringLiteral("recurrenceRule"), QString());
  AddValue(element, QStringLiteral("frequency"), Rule.Frequency);
  AddValue(element, QStringLiteral("interval"), Rule.Interval);
  for (const QString& day : Rule.WeekDays)
  {
    // "2=-1" has its "=" at 1, giving the text "2" and the weekNumber "-1"; "2" has none and is
    // written without the attribute.
    const qsizetype at = day.indexOf(u'=');
    TXMLNode& weekday = AddValue(element, QStringLiteral("weekday"), at < 0 ? day : day.left(at));
    if (at >= 0)
      weekday.SetAttribute(QStringLiteral("weekNumber"), day.mid(at + 1));
  }
  // These lists hold plain values and need no splitting. They go out in this order, one element
  // for each value, and an empty list leaves no element.
  const std::pair<const char*, const QStringList*> lists[] = {
    {"monthday", &Rule.MonthDays}, {"month", &Rule.YearMonths},   {"week", &Rule.YearWeeks},
    {"yearday", &Rule.YearDays},   {"position", &Rule.Positions},
  };
  for (const auto& [name, values] : lists)
    for (const QString& value : *values)
      AddValue(element, QString::fromLatin1(name), value);
  // The last argument has to match the one ReadRule passes to ReadTimeStamp, so that the end date
  // is written in the form it is read in.
  if (!Rule.EndDate.IsNone())
    AddTimeStamp(element, QStringLiteral("endDate"), Rule.EndDate, false);
  if (Rule.EndCount != 0)
    AddValue(element, QStringLiteral("endCount"), Rule.EndCount);
}
}

// Calendars

void TiPSCalendar::FromXML(TXMLNode& Element)
{
  // The object may hold an earlier reading. Everything goes back to its default first, so that an
  // element left out means the default and not the old value.
  ResetWireState();
  Title.clear();
  CalendarType = scltLocal;
  ReadOnlyCalendar = ReadOnlyContent = false;
  Color = 0;
  for (const auto& child : Element.ChildNodes())
  {
    if (child->NodeType() != ntElement)
      continue;
    const QString name = child->NodeName();
    // "default" counts by its presence; its text is not read. "allowsContentModifications" is
    // turned round: 0 makes ReadOnlyContent true.
    if (name == u"recordId")
      SetID(child->Text());
    else if (name == u"default")
      FiPServer.SetDefaultCalendar(this);
    else if (name == u"title")
      Title = child->Text();
    else if (name == u"allowsContentModifications")
      ReadOnlyContent = Integer(*child) == 0;
    else if (name == u"immutable")
      ReadOnlyCalendar = Integer(*child) == 1;
    else if (name == u"type")
      CalendarType = static_cast<TiPSCalendarType>(Integer(*child));
    else if (name == u"color")
    {
      // Each part is cut to one byte so that it cannot spill into its neighbour. Red 255, green
      // 128 and blue 0 give 0 * 65536 + 128 * 256 + 255 = 33023.
      auto part = [&child](const char* name) { return static_cast<uint32_t>(ChildInt(*child, name) & 0xFF); };
      Color = part("b") * 65536 + part("g") * 256 + part("r");
    }
  }
}

QString TiPSCalendar::GetXML() const
{
  return WireItemXML(*this);
}

TXMLNode& TiPSCalendar::WriteXML(TXMLNode& List) const
{
  TXMLNode& element = AddItemElement(List, QStringLiteral("calendar"), ID());
  AddValue(element, QStringLiteral("title"), Title);
  TXMLNode& color = AddValue(element, QStringLiteral("color"), QString());
  // Takes the bytes apart in the order FromXML packed them: 33023 gives r 255, g 128 and b 0.
  AddValue(color, QStringLiteral("r"), Color & 0xFF);
  AddValue(color, QStringLiteral("g"), (Color >> 8) & 0xFF);
  AddValue(color, QStringLiteral("b"), (Color >> 16) & 0xFF);
  return element;
}

void TiPSCalendar::WriteDeleteID(TXMLNode& Element) const
{
  AddValue(Element, QStringLiteral("id"), ID());
}

// Sending needs both: FlagStored returning true and a caller that is not batching.
void TiPSCalendar::Store(bool Batch)
{
  if (FlagStored() && !Batch)
    FiPServer.BatchStoreCalendars(false);
}

// With Batch the calendar is only flagged and stays with the server. Otherwise one with a phone id
// has its deletion sent, and one without an id is removed locally, as the phone has nothing to
// delete.
void TiPSCalendar::Delete(bool Batch)
{
  FlagDeleted();
  if (Batch)
    return;
  if (!ID().isEmpty())
  {
    FiPServer.BatchStoreCalendars(false);
    return;
  }
  // The events hold plain pointers to this calendar, so they are deleted before it goes. Deleting
  // can shorten the server's list: the loop runs from the end and checks the index again before
  // each access.
  for (int i = FiPServer.EventsCount() - 1; i >= 0; --i)
    if (i < FiPServer.EventsCount() && FiPServer.GetEvent(i)->Calendar() == this)
      FiPServer.GetEvent(i)->Delete(false);
  // Kept as the last step: nothing here uses the object once the server has removed it.
  FiPServer.RemoveCalendar(this);
}

// Events

void TiPSEvent::FromXML(TXMLNode& Element)
{
  FCalendar = nullptr;
  AllDay = false;
  // The loop below appends to these lists, so without clearing, a second reading would double the
  // rules, attendees and alarms.
  RecRules.clear();
  Attendees.clear();
  Alarms.clear();
  Availability = 255;
  Organizer.reset();
  Status = sesNone;
  BirthdayPersonID = 0;
  // Tell whether this element brought the times. Without them an event read again with no "starts"
  // would have its already local StartTime converted a second time.
  bool starts = false, ends = false;
  for (const auto& child : Element.ChildNodes())
  {
    if (child->NodeType() != ntElement)
      continue;
    TXMLNode& node = *child;
    const QString name = node.NodeName();
    if (name == u"recordId")
      SetID(node.Text());
    else if (name == u"title")
      Title = node.Text();
    else if (name == u"location")
      Location = node.Text();
    else if (name == u"timeZone")
      TimeZone = node.Text();
    else if (name == u"url")
      URL = node.Text();
    else if (name == u"uuid")
      UUID = node.Text();
    else if (name == u"notes")
      Notes = WireCRLF(node.Text());
    else if (name == u"allDay")
      AllDay = Integer(node) == 1;
    else if (name == u"availability")
      Availability = Integer(node);
    else if (name == u"status")
      Status = static_cast<TiPSEventStatus>(Integer(node));
    else if (name == u"birthdayPersonID")
      BirthdayPersonID = Integer(node);
    else if (name == u"isDetached")
      Detached = Integer(node) == 1;
    else if (name == u"organizer")
      Organizer = std::make_unique<TiPSEParticipant>(ReadParticipant(node));
    else if (name == u"attendee")
      Attendees.push_back(ReadParticipant(node));
    else if (name == u"recurrenceRule")
      RecRules.push_back(ReadRule(node));
    else if (name == u"alarm")
    {
      TiPSAlarm alarm;
      // An absolute date takes precedence, and the offset is then not read. It comes in UTC and is
      // kept local; with no absolute date AbsoluteDate stays empty, which is how WriteXML
      // recognises a relative alarm.
      if (TXMLNode* absolute = node.ChildNodes().FindNode(QStringLiteral("absoluteDate")))
        alarm.AbsoluteDate = UTCToLocalDateTime(ReadTimeStamp(*absolute, true));
      else
        alarm.RelativeOffset = ChildInt(node, "relativeOffset");
      Alarms.push_back(alarm);
    }
    else if (name == u"starts")
    {
      StartTime = ReadMinute(node);
      starts = true;
    }
    else if (name == u"ends")
    {
      EndTime = ReadMinute(node);
      ends = true;
    }
    else if (name == u"dateCreated")
      FCreated = FiPServer.PhoneTimeToLocal(ReadTimeStamp(node, true));
    else if (name == u"dateModified")
      SetUpdatedTime(FiPServer.PhoneTimeToLocal(ReadTimeStamp(node, true)));
    else if (name == u"calendarId")
      FCalendar = FiPServer.FindCalendarByID(node.Text());
  }
  // Only the whole element tells an all-day event, whose days stand as they are, from a timed
  // one, whose times come in UTC.
  if (!AllDay)
  {
    // At two hours ahead of UTC a timed start of 10:00 becomes 12:00. An all-day start at 00:00
    // must skip this: five hours behind UTC it would land at 19:00 on the day before.
    if (starts)
      StartTime = UTCToLocalDateTime(StartTime);
    if (ends)
      EndTime = UTCToLocalDateTime(EndTime);
  }
  // Copied after the conversion, so that both start times are on the same clock and equal right
  // after reading.
  if (starts)
    OrigStartTime = StartTime;
}

QString TiPSEvent::GetXML() const
{
  return WireItemXML(*this);
}

// Writes less than FromXML reads: status, uuid, organizer, attendees, birthday person, the
// detached mark and the two time stamps are not sent back.
TXMLNode& TiPSEvent::WriteXML(TXMLNode& List) const
{
  TXMLNode& element = AddItemElement(List, QStringLiteral("event"), ID());
  AddValue(element, QStringLiteral("title"), Title);
  // A blank optional text is left out, while one with content goes out untrimmed. The title is
  // written even when empty.
  if (!Location.trimmed().isEmpty())
    AddValue(element, QStringLiteral("location"), Location);
  if (!Notes.trimmed().isEmpty())
    AddValue(element, QStringLiteral("notes"), Notes);
  AddValue(element, QStringLiteral("allDay"), AllDay ? 1 : 0);
  // Undoes the conversion in FromXML under the same condition, so an event read and written
  // unchanged keeps its times.
  AddMinute(element, QStringLiteral("starts"), AllDay ? StartTime : LocalDateTimeToUTC(StartTime));
  AddMinute(element, QStringLiteral("ends"), AllDay ? EndTime : LocalDateTimeToUTC(EndTime));
  // An event without a calendar is sent without a calendarId.
  if (FCalendar)
    AddValue(element, QStringLiteral("calendarId"), FCalendar->ID());
  if (!TimeZone.trimmed().isEmpty())
    AddValue(element, QStringLiteral("timeZone"), TimeZone);
  if (!URL.trimmed().isEmpty())
    AddValue(element, QStringLiteral("url"), URL);
  AddValue(element, QStringLiteral("availability"), Availability);
  for (const TiPSRecurrenceRule& rule : RecRules)
    WriteRule(element, rule);
  for (const TiPSAlarm& alarm : Alarms)
  {
    TXMLNode& node = AddValue(element, QStringLiteral("alarm"), QString());
    if (alarm.AbsoluteDate.IsNone())
      AddValue(node, QStringLiteral("relativeOffset"), alarm.RelativeOffset);
    else
      AddTimeStamp(node, QStringLiteral("absoluteDate"), LocalDateTimeToUTC(alarm.AbsoluteDate), true);
  }
  return element;
}

void TiPSEvent::Store(bool Batch)
{
  // Storing a deleted event does nothing, so a late Store cannot turn a pending deletion into a
  // change.
  if (Deleted())
    return;
  SetUpdatedTime(Clock::Now());
  FlagStored();
  if (!Batch)
    FiPServer.BatchStoreCalendars(false);
}

// Same course as for a calendar: flagged only with Batch, sent when the phone knows the event,
// otherwise removed locally. RemoveEvent comes last because the object is not to be used after it.
void TiPSEvent::Delete(bool Batch)
{
  SetUpdatedTime(Clock::Now());
  FlagDeleted();
  if (Batch)
    return;
  if (!ID().isEmpty())
    FiPServer.BatchStoreCalendars(false);
  else
    FiPServer.RemoveEvent(this);
}
