/*
 * Carries events and to-dos to and from the clipboard, as plain text and as two binary streams,
 * one per kind. Copying loads the items by id, makes the text first and then streams the lists.
 * Pasting reads both streams into scratch lists, moves the times towards the target, replaces
 * lists and calendars that cannot take the items, and stores copies. To-dos are finished before
 * events, and NewIDs receives the ids in that order.
 */
#include "model/types/TaskOperations.h"

#include <QBuffer>
#include <cmath>
#include <memory>

#include "foundation/core/Clipboard.h"
#include "foundation/core/ConvertError.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "model/items/ItemUtils.h"
#include "model/items/StreamValue.h"
#include "model/items/UndoStack.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"

namespace
{
constexpr int BadClipboardText = /*lang*/ 960;

// Midnight counts as having no time, so a target at exactly 0:00 is treated as a bare day.
bool HasTimeOfDay(TDateTime Value)
{
  return Value.Value() != std::trunc(Value.Value());
}

TDateTime WholeDay(TDateTime Value)
{
  return TDateTime(std::trunc(Value.Value()));
}

// The day of Target at Time's time of day, or Target itself when it has a time of its own.
TDateTime AtTarget(TDateTime Target, TDateTime Time)
{
  if (HasTimeOfDay(Target))
    return Target;
  // Subtracting the floor gives a fraction from 0 up to but not including 1. A target of 45000 and
  // a time of 44990.25 give 45000.25.
  return IncDays(WholeDay(Target), Time.Instant() - std::floor(Time.Instant()));
}

// A category that belongs to a subscription or a shared calendar means nothing elsewhere.
void DropForeignCategory(TBaseTask& Item)
{
  if (Item.GetCategory().GetReadOnly())
    Item.GetCategory().SetidCategory(0);
}

QByteArray Stream(TZELKItemList& List)
{
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  List.StoreToStream(Buffer);
  return Buffer.data();
}

bool ToDoListExists(TDB& DB, int32_t idList)
{
  return DB.ReadFieldAsInt64(QStringLiteral("select idToDoList from ToDoListEditView where idToDoList=:P0"), idList) !=
         -1;
}
}

bool TaskCopyToClipboard(TDB& DB, const QString& IDs)
{
  TTaskList Events(DB);
  Events.Load(GetItemTypeIDs(IDs, itTask));
  TToDoList ToDos(DB);
  ToDos.Load(GetItemTypeIDs(IDs, itToDo));
  ToDos.LoadAssignees();
  for (int I = 0; I < Events.Count(); ++I)
    DropForeignCategory(*Events.Items(I));
  for (int I = 0; I < ToDos.Count(); ++I)
  {
    DropForeignCategory(*ToDos.Items(I));
    // The repeat rule is fetched here, before the text and the stream are made from the item.
    if (ToDos.Items(I)->IsRepeating())
      ToDos.Items(I)->GetRepeatInfo().Load();
  }
  QString Text = Events.GetFullText();
  // The dashed separator is added only when there are events above it and to-dos below it.
  if (Events.Count() > 0 && ToDos.Count() > 0)
    Text += QStringLiteral("\r\n\r\n") + QString(25, u'-') + QStringLiteral("\r\n\r\n");
  Text += ToDos.GetFullText();
  bool Done = CopyToClipboard(Text, true);
  if (Events.Count() > 0)
  {
    // Attachments and links are loaded after the text has been taken, just ahead of the streaming.
    Events.LoadAttachments(true);
    Events.LoadNonTextLinks();
    Done = CopyToClipboard(Stream(Events), CF_TASK, false);
  }
  if (Done && ToDos.Count() > 0)
  {
    ToDos.SortByLevel(false);
    ToDos.LoadAttachments(true);
    ToDos.LoadNonTextLinks();
    Done = CopyToClipboard(Stream(ToDos), CF_TODO, false);
  }
  return Done;
}

// Fills both lists or neither: whatever goes wrong, they are cleared before the exception leaves.
// Empty data for a kind leaves its list as it was.
void ReadTaskClipboard(const QByteArray& EventData, const QByteArray& ToDoData, TTaskList& Events, TToDoList& ToDos)
{
  const auto Read = [](const QByteArray& Data, auto& List) {
    // QBuffer takes a pointer to a byte array it may change, so it gets a copy of the constant
    // data.
    QByteArray Copy = Data;
    QBuffer Buffer(&Copy);
    Buffer.open(QIODevice::ReadOnly);
    List.LoadFromStream(Buffer);
    // Data left over after the last item means that the stream was not understood, so all of it is
    // refused.
    if (!Buffer.atEnd())
      throw EReadError(QStringLiteral("Bytes after the items"));
    // Dates are reckoned with on the way in: one no calendar holds raises EConvertError here.
    for (int I = 0; I < List.Count(); ++I)
    {
      const auto& Task = static_cast<const TBaseTask&>(*List.Get(I));
      (void)Task.FStartTime.ToMSecs();
      (void)Task.FEndTime.ToMSecs();
    }
  };
  try
  {
    if (!ToDoData.isEmpty())
      Read(ToDoData, ToDos);
    if (!EventData.isEmpty())
      Read(EventData, Events);
  }
  catch (const EConvertError& Error)
  {
    // A date no calendar holds (the bytes may come from any program) is bad data like the rest.
    Events.Clear();
    ToDos.Clear();
    throw EReadError(Error.Message());
  }
  catch (...)
  {
    Events.Clear();
    ToDos.Clear();
    throw;
  }
  // Scheduled to-dos that travelled with the events are to-dos like the others.
  for (int I = Events.Count() - 1; I >= 0; --I)
    if (auto* ToDo = dynamic_cast<TToDo*>(Events.Get(I)))
    {
      // The loop runs from the last index down, so dropping an event leaves the indexes still to
      // be visited valid. The to-do is copied before its original leaves the list.
      ToDos.AddNew()->Assign(*ToDo, false);
      Events.DropFromList(I);
    }
}

// Unreadable data ends in a message box and an empty NewIDs, with nothing stored. With ListTarget,
// events and dated to-dos keep their times; otherwise they move to Target.
void TaskPasteFromClipboard(bool DateOnly, bool ListTarget, TCategoryList& Categories, TDateTime Target,
                            TTaskList& TargetList, int32_t idDefaultCalendar, TUndoStack* Undo, QStringList& NewIDs)
{
  NewIDs.clear();
  TDB& DB = TargetList.GetDB();
  QByteArray EventData;
  QByteArray ToDoData;
  LoadFromClipboard(EventData, CF_TASK);
  LoadFromClipboard(ToDoData, CF_TODO);
  TTaskList Events(DB);
  TToDoList ToDos(DB);
  try
  {
    ReadTaskClipboard(EventData, ToDoData, Events, ToDos);
  }
  catch (const EReadError& Error)
  {
    PromptMessageBox(FormatText(GetLangStr(BadClipboardText), {Error.Message()}), GetLangStr(ErrorCaptionText),
                     MB_OK | MB_ICONERROR);
    return;
  }
  if (Categories.Count() == 0)
    Categories.Load(CategoryTypeBit(ctCategory));

  if (ToDos.Count() > 0)
  {
    const int32_t DefaultList = GetDefaultToDoList(DB, 0, false);
    TToDoList New(DB);
    if (Undo)
      Undo->RegisterList(New);
    for (int I = 0; I < ToDos.Count(); ++I)
    {
      TToDo* Source = ToDos.Items(I);
      TToDo* ToDo = New.AddNew();
      ToDo->Assign(*Source, false);
      const bool HasStart = !Source->FStartTime.IsNone();
      const bool HasDue = !Source->FEndTime.IsNone();
      // A to-do without any date gets one even in a list target, whereas a dated one stays where
      // it was.
      if ((!HasStart && !HasDue) || !ListTarget)
      {
        const double Length = DaysBetween(Source->GetCalendarStartTime(), Source->GetCalendarEndTime());
        TDateTime Start = Source->FStartTime;
        // A to-do with only a due time keeps its empty start, and the due time moves to the target
        // instead.
        if (HasStart || !HasDue)
          Start = AtTarget(Target, Source->FStartTime);
        TDateTime Due = Source->FEndTime;
        // With a start, the length is kept: if it spans 2.125 days and now starts on day
        // 45000.375, it is due at 45002.5.
        if (HasDue)
          Due = HasStart ? IncDays(Start, Length) : AtTarget(Target, Source->FEndTime);
        // The start is emptied first so that the new due time is never set against the old start.
        ToDo->SetStartTime(TDateTime());
        ToDo->SetEndTime(Due);
        ToDo->SetStartTime(Start);
      }
      if (DateOnly)
      {
        ToDo->SetStartTime(WholeDay(ToDo->FStartTime));
        ToDo->SetEndTime(WholeDay(ToDo->FEndTime));
      }
      // The list may be missing in this vault, as the to-do can come from another one.
      if (!ToDoListExists(DB, ToDo->GetidList()))
        ToDo->SetidList(DefaultList);
      ToDo->SetShowInSchedule(true);
      Categories.AddCategory(&ToDo->GetCategory());
    }
    New.Store(false);
    for (int I = 0; I < New.Count(); ++I)
      NewIDs << QString::number(New.Get(I)->GetidItem());
  }

  if (Events.Count() == 0)
    return;
  if (!ListTarget)
  {
    // The group moves as a whole: the earliest start is the anchor, and the distances between the
    // events are kept.
    TDateTime Earliest = Events.Items(0)->FStartTime;
    for (int I = 1; I < Events.Count(); ++I)
      Earliest = EarlierOf(Earliest, Events.Items(I)->FStartTime);
    for (int I = 0; I < Events.Count(); ++I)
    {
      TTask* Event = Events.Items(I);
      // All-day events and bare-day targets shift by whole days. With the earliest start at
      // 10.375, target 20 shifts by 10 and keeps the time of day, while target 20.5 shifts timed
      // events by 10.125 and all-day ones still by 10.
      const double Shift = Event->FAllDay || !HasTimeOfDay(Target)
                             ? DaysBetween(WholeDay(Earliest), WholeDay(Target))
                             : DaysBetween(Earliest, Target);
      // The length has to be taken before the start changes, because the end is rebuilt from it.
      const double Length = DaysBetween(Event->FStartTime, Event->FEndTime);
      Event->FStartTime = IncDays(Event->FStartTime, Shift);
      Event->FEndTime = IncDays(Event->FStartTime, Length);
      Event->GetReminders().ChangeTime(Shift);
    }
  }
  TCalendarList* Shown = TargetList.GetCalendars();
  // Without the shown calendars the vault's own decide: events copied from another vault name
  // calendars this one lacks, and a read-only calendar takes no new event. They go to the
  // default calendar, the first writable one when the caller gives none.
  std::unique_ptr<TCalendarList> Stored;
  if (!Shown)
  {
    Stored = std::make_unique<TCalendarList>(DB);
    Stored->LoadAll();
  }
  const auto Writable = [&Stored](int32_t idCalendar) {
    const auto* Calendar = static_cast<const TCalendar*>(Stored->FindItem(idCalendar));
    return Calendar && !Calendar->FReadOnly && Calendar->FType == ctTasks;
  };
  // Marks where the pasted events begin, so that the ids of events already in the list are not
  // reported.
  const int First = TargetList.Count();
  for (int I = 0; I < Events.Count(); ++I)
  {
    TTask* Event = Events.Items(I);
    if (Shown && !Shown->FindItem(Event->FidCalendar))
      Event->FidCalendar = idDefaultCalendar;
    else if (!Shown && !Writable(Event->FidCalendar))
    {
      // Looked up only when needed, then kept for the events that follow.
      if (idDefaultCalendar == 0)
        idDefaultCalendar = GetDefaultCalendar(DB, 0, false);
      Event->FidCalendar = idDefaultCalendar;
    }
    // An event that fails this check is left out, and the others are still pasted.
    if (!CheckOccupied(DB, Event->FExclusive, Event->FAllDay, Event->FidCalendar, Event->FStartTime, Event->FEndTime,
                       Event->GetidItem()))
      continue;
    // A pasted event stands alone, so its series is ended before the copy is made and once more on
    // the copy.
    Event->SetRepeating(0);
    TTask* Copy = TargetList.AddNew();
    Copy->Assign(*Event, false);
    Copy->SetRepeating(0);
    Categories.AddCategory(&Copy->GetCategory());
  }
  {
    // The pasted events' rows are looked for a few hundred at a time, not one read each.
    const TZELKItemList::TStoreBatch Batch(TargetList);
    // Categories and events share one commit. Store goes over the whole target list, not just the
    // pasted events.
    TWriteTransaction Transaction(DB, false);
    Categories.Store(true);
    TargetList.Store(true, false);
    Transaction.Commit();
  }
  for (int I = First; I < TargetList.Count(); ++I)
    NewIDs << QString::number(TargetList.Get(I)->GetidItem());
}
