/*
 * Converts calendar categories and events between the desktop's form and the phone's XML, and
 * passes storing and deleting on to the server's calendar batch. FromXML first resets the fields
 * to defaults and then takes whatever the element holds, while GetXMLDoc writes optional values
 * only when they are set. Timed events are local in memory and UTC in the XML; all-day events keep
 * their dates unshifted. An all-day event's end is exclusive in memory and inclusive in the XML,
 * so the two methods have to change together.
 */
#include "AnSCalendar.h"

#include <algorithm>
#include <cmath>

#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/protocol/CommandMessage.h"

namespace
{
// The desktop priority of each phone priority; the table read backwards maps the other way.
constexpr int8_t DesktopPriorities[] = {1, 0, -1, -2, 2, 3};

int IntOf(const TXMLNode& node, int64_t defaultValue = 0)
{
  return static_cast<int>(AnSValues::ToInt64(node.Text(), defaultValue));
}

// Drops the time of day: a value of 45000.75 becomes 45000.
TDateTime DayOf(TDateTime value)
{
  return TDateTime(std::floor(value.Value()));
}
}

// Categories

TXMLNode& TAnSZELKCategory::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("category"), Operation, OpNum);
  AddValue(element, QStringLiteral("index"), Index());
  AddValue(element, QStringLiteral("text"), AnSValues::FilterString(Title()));
  AddValue(element, QStringLiteral("color"), AnSValues::EncodeColor(FColor));
  return element;
}

void TAnSZELKCategory::FromXML(TXMLNode& Element)
{
  // The resets give absent elements a defined value. The flags mark the category as stored, with
  // no update or deletion pending, since its content has just come from the XML.
  ReadID(-1);
  SetIndex(0);
  SetTitle(QString());
  FColor = 0;
  SetUpdatedTime(TDateTime());
  SetStored(true);
  SetUpdated(false);
  SetDeleted(false);
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      ReadID(AnSValues::ToInt64(text, -1));
    else if (name == u"index")
      SetIndex(IntOf(*child));
    else if (name == u"text")
      SetTitle(text);
    else if (name == u"lastModified")
      SetUpdatedTime(PhoneTime(text, true));
    else if (name == u"color")
      FColor = AnSValues::ParseColor(text);
  }
}

void TAnSZELKCategory::Delete(bool Batch)
{
  FlagDeleted();
  if (Batch)
    return;
  // A category with an id is deleted through the batch, and its events are not touched here.
  if (ID() != 0)
  {
    FAnServer.BatchStoreZELKCalendar(false);
    return;
  }
  // A category whose ID is 0 goes at once, so events pointing to it are first set to -1, the value
  // for which GetXMLDoc writes no categoryId. This has to precede the removal.
  for (int i = 0; i < FAnServer.ZELKEventsCount(); ++i)
    if (FAnServer.GetZELKEvent(i)->CategoryID() == ID())
      FAnServer.GetZELKEvent(i)->SetCategoryID(-1);
  FAnServer.RemoveItem(this);
}

void TAnSZELKCategory::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStoreZELKCalendar);
}

// Events

TAnSZELKEvent::TAnSZELKEvent(TAndroidServerExt& Server) : TAnSZELKItem(Server) {}

int8_t TAnSZELKEvent::DesktopPriority(int PhoneValue)
{
  // The phone value is an index into the table: 3 gives -2 and 4 gives 2. The clamp keeps the
  // index inside it, so 9 is treated as 5 and gives 3.
  return DesktopPriorities[std::clamp(PhoneValue, 0, 5)];
}

int TAnSZELKEvent::PhonePriority(int8_t DesktopValue)
{
  // The table holds each value from -2 to 3 once, so after the clamp the search always finds one.
  // Desktop 2 gives 4, and 7 is cut to 3 and gives 5. If a value were dropped from the table, the
  // search would return 6, which is no valid index.
  const int8_t value = std::clamp<int8_t>(DesktopValue, -2, 3);
  return static_cast<int>(std::find(std::begin(DesktopPriorities), std::end(DesktopPriorities), value) -
                          std::begin(DesktopPriorities));
}

void TAnSZELKEvent::AdjustRepeatState()
{
  // An event repeats if it has a recurrence itself or if its parent has one. Only the direct
  // parent is looked up, and an event that is its own parent is not looked up again. The state is
  // only ever raised to repeating; an event that does not qualify keeps the state it had.
  bool repeating = FRecurrenceType != NoRecurrence;
  if (!repeating && FParentID > 0 && FParentID != ID())
    if (const TAnSZELKEvent* parent = FAnServer.ZELKEventWithID(FParentID))
      repeating = parent->FRecurrenceType != NoRecurrence;
  if (repeating)
    FRepeatState = TAnSZELKEventRepeatState::erpRepeatingEvent;
}

TXMLNode& TAnSZELKEvent::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("zelkEvent"), Operation, OpNum);
  AddValue(element, QStringLiteral("index"), Index());
  AddValue(element, QStringLiteral("repeating"), static_cast<int>(FRepeatState));
  if (FParentID > 0)
    AddValue(element, QStringLiteral("idParent"), FParentID);
  AddValue(element, QStringLiteral("subject"), AnSValues::FilterString(Title()));
  if (!FNotes.trimmed().isEmpty())
    AddValue(element, QStringLiteral("notes"), AnSValues::FilterString(FNotes));
  // All-day times are not converted to UTC, because that could move them to another day: midnight
  // on 5 May at UTC+2 is 22:00 on 4 May. An event covering just 5 May ends on 6 May in memory and
  // is sent with 5 May as its end.
  if (FAllDay)
  {
    AddValue(element, QStringLiteral("starts"), AnSValues::FormatDateTime(FStartTime));
    AddValue(element, QStringLiteral("ends"), AnSValues::FormatDateTime(FEndTime - 1));
  }
  else
  {
    AddValue(element, QStringLiteral("starts"), AnSValues::FormatDateTime(LocalDateTimeToUTC(FStartTime)));
    AddValue(element, QStringLiteral("ends"), AnSValues::FormatDateTime(LocalDateTimeToUTC(FEndTime)));
  }
  if (FAllDay)
    AddValue(element, QStringLiteral("allDay"), 1);
  AddValue(element, QStringLiteral("priority"), PhonePriority(FPriority));
  AddValue(element, QStringLiteral("completion"), FCompletion);
  if (FExclusive)
    AddValue(element, QStringLiteral("exclusive"), 1);
  if (FCategoryID != -1)
    AddValue(element, QStringLiteral("categoryId"), FCategoryID);
  if (!FLocation.trimmed().isEmpty())
    AddValue(element, QStringLiteral("location"), AnSValues::FilterString(FLocation));
  // Reminders are moments in time and go out as UTC even for an all-day event, unlike its start
  // and end.
  for (const TDateTime reminder : FReminders)
    AddValue(element, QStringLiteral("reminderTime"), AnSValues::FormatDateTime(LocalDateTimeToUTC(reminder)));
  if (FRecurrenceType != NoRecurrence)
  {
    TXMLNode& rule = AddValue(element, QStringLiteral("recurrence"), QString());
    AddValue(rule, QStringLiteral("recType"), FRecurrenceType);
    // Fills in a missing start date with the day of the event's start. This changes the event
    // although the method is const, and the date stays set afterwards: moving the event later does
    // not move it.
    if (FRecurrenceStartDate.Value() == 0)
      FRecurrenceStartDate = DayOf(FStartTime);
    AddValue(rule, QStringLiteral("recStartDate"), AnSValues::FormatDateTime(FRecurrenceStartDate, false));
    AddValue(rule, QStringLiteral("recNumber"), FRecurrenceNumber);
    AddValue(rule, QStringLiteral("recDay"), FRecurrenceDay);
    AddValue(rule, QStringLiteral("recWeekNumber"), FRecurrenceWeekNumber);
    AddValue(rule, QStringLiteral("recWeekMask"), FRecurrenceWeekMask);
    AddValue(rule, QStringLiteral("recWeekDay"), FRecurrenceWeekDay);
    AddValue(rule, QStringLiteral("recMonth"), FRecurrenceMonth);
    AddValue(rule, QStringLiteral("recRange"), static_cast<int>(FRecurrenceRange));
    // Only the limit that belongs to the range is sent, so a count or end date left over from
    // another range stays in memory. The spelling of recOcurrences is part of the format and
    // FromXML expects the same.
    if (FRecurrenceRange == TAnSZELKEventRecurrenceRange::errOcurrences)
      AddValue(rule, QStringLiteral("recOcurrences"), FRecurrenceOcurrences);
    if (FRecurrenceRange == TAnSZELKEventRecurrenceRange::errByDate)
      AddValue(rule, QStringLiteral("recEndDate"), AnSValues::FormatDateTime(FRecurrenceEndDate, false));
  }
  if (!FAttachmentIDs.isEmpty())
    AddValue(element, QStringLiteral("attachmentIDs"), FAttachmentIDs.join(u','));
  if (!FTags.trimmed().isEmpty())
    AddValue(element, QStringLiteral("tags"), FTags);
  return element;
}

void TAnSZELKEvent::FromXML(TXMLNode& Element)
{
  // Everything the loop below may leave out is reset here, so an object can be read again without
  // keeping old values. Attachments are replaced as a whole, but reminders are appended and would
  // pile up without the clear.
  ReadID(-1);
  SetIndex(0);
  SetTitle(QString());
  FCategoryID = -1;
  FParentID = 0;
  FLocation.clear();
  FNotes.clear();
  FAllDay = false;
  FStartTime = TDateTime();
  FEndTime = TDateTime();
  FRepeatState = TAnSZELKEventRepeatState::erpSingleEvent;
  FPriority = 0;
  FCompletion = 0;
  FExclusive = false;
  FRecurrenceStartDate = TDateTime();
  FRecurrenceEndDate = TDateTime();
  FRecurrenceType = NoRecurrence;
  FRecurrenceOcurrences = 0;
  FRecurrenceRange = TAnSZELKEventRecurrenceRange::errNoEnd;
  FRecurrenceNumber = FRecurrenceDay = FRecurrenceWeekMask = FRecurrenceWeekNumber = FRecurrenceWeekDay =
    FRecurrenceMonth = 0;
  SetUpdatedTime(TDateTime());
  FAttachmentIDs.clear();
  FTags.clear();
  FReminders.clear();
  SetStored(true);
  // The recurrence's children are read wherever they stand.
  std::vector<TXMLNode*> nodes;
  for (const auto& child : Element.ChildNodes())
  {
    nodes.push_back(child.get());
    if (child->NodeName() == u"recurrence")
      for (const auto& part : child->ChildNodes())
        nodes.push_back(part.get());
  }
  // Start and end are stored as they stand in the XML and adjusted after the loop. Reminders are
  // converted at once, since they are UTC either way. The recurrence dates are not converted here
  // or in GetXMLDoc.
  for (TXMLNode* child : nodes)
  {
    const QString name = child->NodeName(), text = child->Text();
    // Keeps only the low eight bits, so 300 would become 44.
    auto byte = [child] { return static_cast<uint8_t>(IntOf(*child)); };
    // The repeating state and the recurrence range are clamped to 0 to 2 before the cast, so a 7
    // is read as 2. A priority falls back to the phone's 1, which the table maps to 0, the same
    // value as the reset above.
    if (name == u"id")
      ReadID(AnSValues::ToInt64(text, -1));
    else if (name == u"index")
      SetIndex(IntOf(*child));
    else if (name == u"idParent")
      FParentID = AnSValues::ToInt64(text, -1);
    else if (name == u"repeating")
      FRepeatState = static_cast<TAnSZELKEventRepeatState>(std::clamp(IntOf(*child), 0, 2));
    else if (name == u"subject")
      SetTitle(text);
    else if (name == u"location")
      FLocation = text;
    else if (name == u"notes")
      FNotes = AnSValues::ToCRLF(text);
    else if (name == u"completion")
      FCompletion = byte();
    else if (name == u"exclusive")
      FExclusive = text.trimmed() == u"1";
    else if (name == u"allDay")
      FAllDay = text.trimmed() == u"1";
    else if (name == u"categoryId")
      FCategoryID = AnSValues::ToInt64(text, -1);
    else if (name == u"priority")
      FPriority = DesktopPriority(IntOf(*child, 1));
    else if (name == u"recType")
      FRecurrenceType = static_cast<uint8_t>(IntOf(*child, -1));
    else if (name == u"recRange")
      FRecurrenceRange = static_cast<TAnSZELKEventRecurrenceRange>(std::clamp(IntOf(*child), 0, 2));
    else if (name == u"recOcurrences")
      FRecurrenceOcurrences = IntOf(*child);
    else if (name == u"recNumber")
      FRecurrenceNumber = byte();
    else if (name == u"recDay")
      FRecurrenceDay = byte();
    else if (name == u"recWeekNumber")
      FRecurrenceWeekNumber = byte();
    else if (name == u"recWeekMask")
      FRecurrenceWeekMask = byte();
    else if (name == u"recWeekDay")
      FRecurrenceWeekDay = byte();
    else if (name == u"recMonth")
      FRecurrenceMonth = byte();
    else if (name == u"starts")
      FStartTime = AnSValues::ParseDateTime(text);
    else if (name == u"ends")
      FEndTime = AnSValues::ParseDateTime(text);
    else if (name == u"recStartDate")
      FRecurrenceStartDate = AnSValues::ParseDateTime(text);
    else if (name == u"recEndDate")
      FRecurrenceEndDate = AnSValues::ParseDateTime(text);
    else if (name == u"reminderTime")
      FReminders.push_back(UTCToLocalDateTime(AnSValues::ParseDateTime(text)));
    else if (name == u"lastModified")
      SetUpdatedTime(PhoneTime(text, true));
    else if (name == u"attachmentIDs")
      FAttachmentIDs = AnSValues::SplitIDs(text);
    else if (name == u"tags")
      FTags = text;
  }
  // Whether the times are UTC is known only once the whole element is read.
  if (FAllDay)
    FEndTime += 1;
  else
  {
    // Reverses the conversion in GetXMLDoc for timed events. The all-day branch instead adds back
    // the day that was taken off the end there.
    FStartTime = UTCToLocalDateTime(FStartTime);
    FEndTime = UTCToLocalDateTime(FEndTime);
  }
}

void TAnSZELKEvent::Delete(bool Batch)
{
  // The flag is set in every case; in a batch nothing else happens until the caller has the server
  // store the calendar.
  FlagDeleted();
  if (Batch)
    return;
  // An event whose ID is 0 is not sent for deletion but only removed from the server's items.
  if (ID() != 0)
    FAnServer.BatchStoreZELKCalendar(false);
  else
    FAnServer.RemoveItem(this);
}

void TAnSZELKEvent::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStoreZELKCalendar);
}
