/*
 * Converts to-dos, their lists and their repeat rules to the phone's XML and back. A task holds
 * its start and due in local time; the phone's text holds UTC when it has a time and a bare date
 * when it has none, and ReadPhoneDate and WritePhoneDate choose between the two. A due date
 * without a time is held as the midnight that ends its day, so reading adds a day and writing
 * takes it off. Lists and tasks are sent through one batch, BatchStoreTasks.
 */
#include "AnSTasks.h"

#include <cmath>

#include "foundation/core/Clock.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/WireItem.h"

namespace
{
// Days are whole numbers and the time of day is the fraction: 45000.0 is a whole day, 45000.5 is
// noon. A time of exactly midnight thus can't be told from a date alone.
bool IsWholeDay(TDateTime value)
{
  return std::floor(value.Value()) == value.Value();
}

// A start or due text: a date and time is UTC, a date alone a local whole day.
TDateTime ReadPhoneDate(const QString& text)
{
  const TDateTime value = AnSValues::ParseDateTime(text);
  // The form is told by length: 2024-05-01 has 10 characters and stays as it is, 2024-05-01
  // 10:30:00 has 19 and is shifted from UTC. Shifting a bare date could land it on the day before.
  return text.trimmed().size() > 18 ? UTCToLocalDateTime(value) : value;
}

QString WritePhoneDate(TDateTime value)
{
  // The test needs the local value: midnight in a zone two hours ahead is 22:00 of the day before
  // in UTC and would no longer look like a whole day.
  return IsWholeDay(value) ? AnSValues::FormatDateTime(value, false)
                           : AnSValues::FormatDateTime(LocalDateTimeToUTC(value));
}

int IntOf(const TXMLNode& node, int64_t defaultValue = 0)
{
  return static_cast<int>(AnSValues::ToInt64(node.Text(), defaultValue));
}

void ReadRepeatInfo(TXMLNode& element, TAnSRepeatInfo& rule)
{
  for (const auto& child : element.ChildNodes())
  {
    const QString name = child->NodeName();
    // Parsed with default 0 for every child; repeatEndType is parsed again because its default is
    // 2.
    const int value = IntOf(*child);
    if (name == u"repeatType")
      rule.RepeatType = static_cast<TAnSRepeatType>(value);
    else if (name == u"repeatEndType")
      rule.RepeatEndType = static_cast<TAnSRepeatEndType>(IntOf(*child, 2));
    else if (name == u"occurCount")
      rule.OccurCount = value;
    else if (name == u"endTime")
      rule.EndTime = AnSValues::ParseDateTime(child->Text());
    else if (name == u"number")
      rule.Number = static_cast<uint8_t>(value);
    else if (name == u"day")
      rule.Day = static_cast<uint8_t>(value);
    else if (name == u"weekMask")
      rule.WeekMask = static_cast<uint8_t>(value);
    else if (name == u"weekNumber")
      rule.WeekNumber = static_cast<uint8_t>(value);
    else if (name == u"weekDay")
      rule.WeekDay = static_cast<uint8_t>(value);
    else if (name == u"month")
      rule.Month = static_cast<uint8_t>(value);
    else if (name == u"regenerateCount")
      rule.RegenerateCount = static_cast<uint16_t>(value);
  }
}

void WriteRepeatInfo(TXMLNode& parent, const TAnSRepeatInfo& rule)
{
  TXMLNode& element = AddValue(parent, QStringLiteral("repeatInfo"), QString());
  AddValue(element, QStringLiteral("repeatType"), static_cast<int>(rule.RepeatType));
  AddValue(element, QStringLiteral("repeatEndType"), static_cast<int>(rule.RepeatEndType));
  AddValue(element, QStringLiteral("occurCount"), rule.OccurCount);
  // Goes out without a shift to UTC and is read back without one, unlike the task's alert times,
  // so both sides must change together.
  AddValue(element, QStringLiteral("endTime"), AnSValues::FormatDateTime(rule.EndTime));
  AddValue(element, QStringLiteral("number"), rule.Number);
  AddValue(element, QStringLiteral("day"), rule.Day);
  AddValue(element, QStringLiteral("weekMask"), rule.WeekMask);
  AddValue(element, QStringLiteral("weekNumber"), rule.WeekNumber);
  AddValue(element, QStringLiteral("weekDay"), rule.WeekDay);
  AddValue(element, QStringLiteral("month"), rule.Month);
  AddValue(element, QStringLiteral("regenerateCount"), rule.RegenerateCount);
}
}

// Lists

void TAnSTaskList::SetIndex(int32_t Value)
{
  // The server moves the list first, and the base keeps the position it returns, which need not be
  // Value.
  TAnSZELKBaseItem::SetIndex(FAnServer.MoveTaskList(*this, Value));
}

TXMLNode& TAnSTaskList::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("taskList"), Operation, OpNum);
  AddValue(element, QStringLiteral("title"), AnSValues::FilterString(Title()));
  AddValue(element, QStringLiteral("index"), FAnServer.TaskListPosition(*this));
  return element;
}

void TAnSTaskList::FromXML(TXMLNode& Element)
{
  ReadID(-1);
  // The base method is called here and in the loop, because the override would move the list among
  // the server's lists while it is being read.
  TAnSZELKBaseItem::SetIndex(0);
  SetTitle(QString());
  SetStored(true);
  SetUpdatedTime(Clock::Now());
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      ReadID(AnSValues::ToInt64(text, -1));
    else if (name == u"title")
      SetTitle(text);
    else if (name == u"index")
      TAnSZELKBaseItem::SetIndex(IntOf(*child));
    else if (name == u"lastChanged")
      SetUpdatedTime(PhoneTime(text, true));
  }
}

void TAnSTaskList::Delete(bool Batch)
{
  FlagDeleted();
  // Tasks are taken out after the flag is set and before the send. The pass runs backwards because
  // a removal closes the gap: going up, with tasks 3 and 4 both in this list, removing 3 would
  // bring 4 into its place and skip it.
  for (int i = FAnServer.TasksCount() - 1; i >= 0; --i)
    if (FAnServer.GetTask(i)->ListID() == ID())
      FAnServer.RemoveItem(FAnServer.GetTask(i));
  if (!Batch)
    FAnServer.BatchStoreTasks(false);
}

void TAnSTaskList::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStoreTasks);
}

// To-dos

TAnSTask* TAnSTask::GetParent() const
{
  if (FParentID == 0)
    return nullptr;
  return FAnServer.TaskWithID(FParentID);
}

int TAnSTask::GetLevel() const
{
  return ChainLevel(this, [](const TAnSTask* task) { return task->GetParent(); });
}

TXMLNode& TAnSTask::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("task"), Operation, OpNum);
  AddValue(element, QStringLiteral("index"), Index());
  AddValue(element, QStringLiteral("title"), AnSValues::FilterString(Title()));
  AddValue(element, QStringLiteral("listId"), FListID);
  if (FParentID != 0)
    AddValue(element, QStringLiteral("parentId"), FParentID);
  if (FExpanded)
    AddValue(element, QStringLiteral("expanded"), 1);
  if (FStartTime.Value() != 0)
    AddValue(element, QStringLiteral("startTime"), WritePhoneDate(FStartTime));
  // Sends the day itself and not the midnight after it: a due date held as 45001.0 goes out as
  // 45000. A due time such as 45000.75 keeps its day and is sent in UTC.
  if (FDueTime.Value() != 0)
    AddValue(element, QStringLiteral("dueTime"),
             IsWholeDay(FDueTime) ? WritePhoneDate(FDueTime - 1) : WritePhoneDate(FDueTime));
  if (FShowInCalendar)
    AddValue(element, QStringLiteral("showInCalendar"), 1);
  // One element for each reminder, shifted to UTC even at midnight, so WritePhoneDate isn't used.
  for (const TDateTime reminder : FReminders)
    AddValue(element, QStringLiteral("alertTime"), AnSValues::FormatDateTime(LocalDateTimeToUTC(reminder)));
  if (!FLocation.trimmed().isEmpty())
    AddValue(element, QStringLiteral("location"), AnSValues::FilterString(FLocation));
  AddValue(element, QStringLiteral("completion"), FCompletion);
  AddValue(element, QStringLiteral("priority"), FPriority);
  // -1 means no category; 0 is sent like another id.
  if (FCategoryID != -1)
    AddValue(element, QStringLiteral("categoryId"), FCategoryID);
  if (!FNotes.trimmed().isEmpty())
    AddValue(element, QStringLiteral("notes"), AnSValues::FilterString(FNotes));
  if (FRepeatInfo)
    WriteRepeatInfo(element, *FRepeatInfo);
  if (!FContactIDs.isEmpty())
    AddValue(element, QStringLiteral("assigneeIDs"), FContactIDs.join(u','));
  WriteAdditionalFields(element);
  if (!FAttachmentIDs.isEmpty())
    AddValue(element, QStringLiteral("attachmentIDs"), FAttachmentIDs.join(u','));
  if (!FTags.trimmed().isEmpty())
    AddValue(element, QStringLiteral("tags"), FTags);
  return element;
}

void TAnSTask::FromXML(TXMLNode& Element)
{
  // Everything below is reset first, since the object may have been filled before. This matters
  // most for the reminders: each alertTime is appended, so old ones would pile up.
  ReadID(-1);
  SetIndex(0);
  SetTitle(QString());
  FCategoryID = -1;
  FNotes.clear();
  FLocation.clear();
  FParentID = 0;
  FListID = 0;
  FExpanded = false;
  FStartTime = TDateTime();
  FDueTime = TDateTime();
  FCompletion = 0;
  FPriority = 0;
  FShowInCalendar = false;
  FRepeatInfo.reset();
  FContactIDs.clear();
  FAdditionalFields.clear();
  FAttachmentIDs.clear();
  FTags.clear();
  FReminders.clear();
  SetStored(true);
  // Stands for an element without lastChanged, which then counts as changed now.
  SetUpdatedTime(Clock::Now());
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      ReadID(AnSValues::ToInt64(text, -1));
    else if (name == u"index")
      SetIndex(IntOf(*child));
    else if (name == u"title")
      SetTitle(text);
    else if (name == u"parentId")
      FParentID = AnSValues::ToInt64(text, 0);
    else if (name == u"listId")
      FListID = AnSValues::ToInt64(text, 0);
    else if (name == u"expanded")
      FExpanded = text.trimmed() == u"1";
    else if (name == u"showInCalendar")
      FShowInCalendar = text.trimmed() == u"1";
    else if (name == u"completion")
      FCompletion = static_cast<uint8_t>(IntOf(*child));
    else if (name == u"priority")
      FPriority = static_cast<int8_t>(IntOf(*child));
    else if (name == u"categoryId")
      FCategoryID = AnSValues::ToInt64(text, -1);
    else if (name == u"location")
      FLocation = text;
    else if (name == u"notes")
      FNotes = AnSValues::ToCRLF(text);
    else if (name == u"startTime")
      FStartTime = ReadPhoneDate(text);
    else if (name == u"dueTime")
    {
      FDueTime = ReadPhoneDate(text);
      // Zero is tested first, because an unset date is a whole number too and would turn into day
      // 1. A date of 45000 becomes 45001.0, which GetXMLDoc undoes.
      if (FDueTime.Value() != 0 && IsWholeDay(FDueTime))
        FDueTime += 1;
    }
    else if (name == u"alertTime")
      FReminders.push_back(UTCToLocalDateTime(AnSValues::ParseDateTime(text)));
    else if (name == u"lastChanged")
      SetUpdatedTime(PhoneTime(text, true));
    else if (name == u"repeatInfo")
    {
      auto rule = std::make_unique<TAnSRepeatInfo>();
      ReadRepeatInfo(*child, *rule);
      SetRepeatInfo(std::move(rule));
    }
    else if (name == u"attachmentIDs")
      FAttachmentIDs = AnSValues::SplitIDs(text);
    else if (name == u"tags")
      FTags = text;
    else if (name == u"assigneeIDs")
      FContactIDs = AnSValues::SplitIDs(text);
    else if (name == u"additionalFields")
      ReadAdditionalFields(*child);
  }
}

void TAnSTask::Delete(bool Batch)
{
  // Only this task is handed over; tasks that name it as parent are not looked up here.
  DeleteVia(Batch, &TAndroidServerExt::BatchStoreTasks);
}

void TAnSTask::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStoreTasks);
}
