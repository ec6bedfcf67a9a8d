/*
 * Shows and orders calendar events and to-dos through their common base class. GetFieldText makes
 * a column's text, while CompareTask orders by the values behind the same column ids. Load reads
 * the categories to show and Store writes them back if they changed; DeleteCategories and
 * DeleteCalendars then take the items not to be shown out of the task list. The TaskTexts
 * functions hold the date texts and the category filter, which need no view.
 */
#include "model/views/TaskView.h"

#include <cmath>

#include "foundation/core/ItemID.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "model/items/ParamStore.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Participant.h"
#include "model/types/Reminder.h"
#include "model/types/TaskList.h"

namespace
{
// Column captions by field id.
const std::pair<int32_t, int> Captions[] = {
  {201, /*lang*/ 2800}, {202, /*lang*/ 1915}, {203, /*lang*/ 1916}, {204, /*lang*/ 1918}, {205, /*lang*/ 833},
  {206, /*lang*/ 1902}, {207, /*lang*/ 1903}, {209, /*lang*/ 2304}, {210, /*lang*/ 242},  {211, /*lang*/ 1938},
  {212, /*lang*/ 838},  {213, /*lang*/ 2801}, {214, /*lang*/ 406},  {215, /*lang*/ 1914}, {216, /*lang*/ 8532},
  {217, /*lang*/ 844},  {218, /*lang*/ 225},  {219, /*lang*/ 121},  {220, /*lang*/ 1082}, {299, /*lang*/ 226},
};

bool HasTimeOfDay(TDateTime Value)
{
  // The fraction of the value is the time of day: 45000.5 is noon and has one, 45000.0 is midnight
  // and counts as having none.
  return Value.Value() != std::trunc(Value.Value());
}

// A whole-day value of a to-do, shown as a date alone.
bool IsWholeDay(const TBaseTask& Task, TDateTime Value)
{
  // Only to-dos qualify; an event at midnight keeps its time unless it is marked all-day. A value
  // whose day part is 0 holds no date and does not count either.
  return GetItemType(Task.GetidItem()) == itToDo && !HasTimeOfDay(Value) && std::trunc(Value.Value()) != 0;
}

QString Participants(TBaseTask& Task)
{
  // The list comes as one participant a line; empty lines are skipped so that no stray commas
  // appear.
  return Task.GetParticipants()
    .AsTextList(true)
    .split(QLatin1String("\r\n"), Qt::SkipEmptyParts)
    .join(QLatin1String(", "));
}
}

// ---------------------------------------------------------------------------------------------
// Date texts

namespace TaskTexts
{
QString Date(TDateTime Value)
{
  const TFormatSettings Settings = DefaultFormatSettings();
  return Settings.Locale.toString(Value.ToQDate(), Settings.ShortDateFormat);
}

QString Time(TDateTime Value)
{
  const TFormatSettings Settings = DefaultFormatSettings();
  return Settings.Locale.toString(Value.ToQDateTime().time(), Settings.LongTimeFormat);
}

QString DateTime(TDateTime Value)
{
  return HasTimeOfDay(Value) ? Date(Value) + u' ' + Time(Value) : Date(Value);
}

QString WeekdayPrefix(TDateTime Value, bool ExportFormat)
{
  const TFormatSettings Settings = DefaultFormatSettings();
  // A date format with "ddd" or "dddd" already shows the weekday, so a prefix would repeat it.
  if (ExportFormat || Settings.ShortDateFormat.contains(QLatin1String("ddd")))
    return QString();
  return Settings.Locale.toString(Value.ToQDate(), QStringLiteral("ddd")) + QLatin1String(", ");
}

QString OptionalDateTime(TDateTime Value)
{
  return Value.IsNone() ? QString() : DateTime(Value);
}

QStringList SortedCategories(const QStringList& IDs)
{
  // Brings the ids into one fixed form, so that two lists can be compared with ==. Trimming comes
  // first, so that blank entries are found empty and "3" and " 3" count as duplicates. The order
  // is that of texts, not numbers: " 3,12,,3" gives "12", "3".
  QStringList Result = IDs;
  for (QString& ID : Result)
    ID = ID.trimmed();
  Result.removeAll(QString());
  Result.sort();
  Result.removeDuplicates();
  return Result;
}

bool AssignCategories(QStringList& Shown, const QStringList& Value)
{
  QStringList Sorted = SortedCategories(Value);
  // Shown must already be in the sorted form, or an equal choice would pass as a change.
  if (Sorted == Shown)
    return false;
  Shown = std::move(Sorted);
  return true;
}

void DeleteUnshown(const QStringList& Shown, TBaseTaskList& List)
{
  // An empty choice means no filter, not an empty list.
  if (Shown.isEmpty())
    return;
  // Runs from the end because a deletion moves the later items down. An item with category id 0
  // stays only if "0" is among the shown ids.
  for (int I = List.Count() - 1; I >= 0; --I)
    if (!Shown.contains(QString::number(List.Items(I)->GetCategory().FidCategory)))
      List.Delete(I);
}
}

// ---------------------------------------------------------------------------------------------
// TTaskView

TTaskView::TTaskView(TDB& DB)
  : TView(DB, ViewID), FCalendars(std::make_unique<TCalendarList>(DB)), FTasks(std::make_unique<TTaskList>(DB))
{
  FCalendars->LoadAll();
  // The task list gets a plain pointer; FCalendars remains the owner.
  FTasks->SetCalendars(FCalendars.get());
}

TTaskView::~TTaskView()
{
  // The tasks go while the calendars lent to their list still exist, whatever the order of the
  // members, which are destroyed only after this body.
  FTasks->Clear();
  FTasks.reset();
}

QString TTaskView::GetFieldName(int32_t idField) const
{
  for (const auto& [ID, Text] : Captions)
    if (ID == idField)
      return GetLangStr(Text);
  return QString();
}

TZELKItemList& TTaskView::GetDataList()
{
  return *FTasks;
}

QString TTaskView::GetFieldText(TZELKItem& Item, int32_t idField, bool ExportFormat)
{
  auto& Task = static_cast<TBaseTask&>(Item);
  // Null for a to-do; the event-only columns below depend on it.
  auto* Event = dynamic_cast<TTask*>(&Item);
  using namespace TaskTexts;
  switch (idField)
  {
  case 202: return Task.FPriority != 0 ? QString::number(Task.FPriority) : QString();
  case 203: return Task.GetCategory().FidCategory != 0 ? Task.GetCategory().GetName() : QString();
  case 204:
  {
    const TDateTime Start = Task.FStartTime;
    if (Start.IsNone())
      return QString();
    const bool DateOnly = (Event && Event->GetAllDay()) || IsWholeDay(Task, Start);
    return WeekdayPrefix(Start, ExportFormat) + (DateOnly ? Date(Start) : Date(Start) + u' ' + Time(Start));
  }
  case 205:
  {
    const TDateTime End = Task.FEndTime;
    if (End.IsNone())
      return QString();
    // The end of whole days is exclusive: an event from day 45000 to 45001 lasts one day, so 45000
    // is shown as its end.
    if ((Event && Event->GetAllDay()) || IsWholeDay(Task, End))
      return WeekdayPrefix(End - 1, ExportFormat) + Date(End - 1);
    return WeekdayPrefix(End, ExportFormat) + Date(End) + u' ' + Time(End);
  }
  case 206: return Task.GetTitle();
  // A negative completion means none is given; 0 shows as "0%".
  case 207: return Task.FCompletion >= 0 ? QString::number(Task.FCompletion) + u'%' : QString();
  case 209: return Task.GetAttachmentNames();
  case 210: return Task.GetStatus() != 0 ? QString::number(Task.GetStatus()) : QString();
  case 211: return Task.FLocation;
  case 212: return FormatDuration(Task.FStartTime, Task.FEndTime, ExportFormat);
  case 213: return OptionalDateTime(Task.FCreated);
  case 214: return OptionalDateTime(Task.FLastChanged);
  case 215: return OptionalDateTime(Task.FCompleted);
  case 216: return OptionalDateTime(Task.GetReminder().GetTime());
  case 217: return QString::number(Event ? Event->GetRepeating() : 0);
  case 218: return Task.GetTags();
  case 219:
    if (Event)
      if (TCalendar* Calendar = Event->GetCalendar())
        return Calendar->GetName();
    return QString();
  case 220: return Participants(Task);
  case 299: return Task.FText;
  }
  return QString();
}

int TTaskView::CompareTask(TBaseTask& A, TBaseTask& B, int32_t K)
{
  const auto Repeating = [](TBaseTask& T) {
    auto* Event = dynamic_cast<TTask*>(&T);
    return Event ? Event->GetRepeating() : 0;
  };
  // Numbers and dates are compared as values, not as shown texts, so a completion of 9 comes
  // before 10.
  switch (K)
  {
  case 0: return A.FIndex - B.FIndex;
  case 201: return GetItemType(A.GetidItem()) - GetItemType(B.GetidItem());
  case 202: return A.FPriority - B.FPriority;
  case 203: return AnsiCompareText(A.GetCategory().GetName(), B.GetCategory().GetName());
  case 204: return CompareDateTime(A.FStartTime, B.FStartTime);
  case 205: return CompareDateTime(A.FEndTime, B.FEndTime);
  case 207: return A.FCompletion - B.FCompletion;
  case 209: return AnsiCompareText(A.GetAttachmentNames(), B.GetAttachmentNames());
  case 210: return A.GetStatus() - B.GetStatus();
  case 211: return AnsiCompareText(A.FLocation, B.FLocation);
  // The lengths in days are wrapped as date values only to be compared by CompareDateTime.
  case 212: return CompareDateTime(TDateTime(DaysBetween(A.FStartTime, A.FEndTime)), TDateTime(DaysBetween(B.FStartTime, B.FEndTime)));
  case 213: return CompareDateTime(A.FCreated, B.FCreated);
  case 214: return CompareDateTime(A.FLastChanged, B.FLastChanged);
  case 215: return CompareDateTime(A.FCompleted, B.FCompleted);
  case 216: return CompareDateTime(A.GetReminder().GetTime(), B.GetReminder().GetTime());
  case 217: return Repeating(A) - Repeating(B);
  case 218: return AnsiCompareText(A.GetTags(), B.GetTags());
  // The calendar's name, empty for to-dos and for events without a calendar, so these tie with
  // each other.
  case 219: return AnsiCompareText(GetFieldText(A, 219, false), GetFieldText(B, 219, false));
  case 299: return AnsiCompareText(A.FText, B.FText);
  }
  return AnsiCompareText(A.GetTitle(), B.GetTitle());
}

int TTaskView::CompareItem(TZELKItem* Item1, TZELKItem* Item2)
{
  auto& A = *static_cast<TBaseTask*>(Item1);
  auto& B = *static_cast<TBaseTask*>(Item2);
  if (const int Result = CompareBySortKeys([&](int32_t Field) { return CompareTask(A, B, Field); }))
    return Result;
  // Ties are broken by calendar, start, end, position, title and last change; the title therefore
  // counts only between items of equal position.
  for (int32_t Field : {219, 204, 205, 0, 206, 214})
    if (const int Result = CompareTask(A, B, Field))
      return Result;
  return 0;
}

void TTaskView::Load(int64_t idParent)
{
  TView::Load(idParent);
  // The parameter's name does not include idParent, so the choice is the same for every parent. An
  // empty value splits into one empty entry, which SortedCategories drops, leaving no filter.
  FShowCategories = TaskTexts::SortedCategories(LoadParam(FDB, QStringLiteral("TasksShowCategories")).split(u','));
  FModified = false;
  ShowOnlyInLinksPanel({204, 205, 206});
}

void TTaskView::Store()
{
  if (FModified)
    StoreParam(FDB, QStringLiteral("TasksShowCategories"), FShowCategories.join(u','));
  TView::Store();
}

void TTaskView::SetShowCategories(const QStringList& Value)
{
  // The flag is only raised here: setting the same categories again must not lose an earlier
  // change not yet stored.
  if (TaskTexts::AssignCategories(FShowCategories, Value))
    FModified = true;
}

void TTaskView::DeleteCategories()
{
  TaskTexts::DeleteUnshown(FShowCategories, *FTasks);
}

void TTaskView::DeleteCalendars()
{
  // Without calendars there is nothing to choose by; going on would remove every task.
  if (FCalendars->Count() == 0)
    return;
  for (int I = FTasks->Count() - 1; I >= 0; --I)
  {
    TCalendar* Calendar = FTasks->Items(I)->GetCalendar();
    // Once there are calendars, a task without one is removed just like those of unselected
    // calendars.
    if (!Calendar || !Calendar->GetSelected())
      FTasks->Delete(I);
  }
}
