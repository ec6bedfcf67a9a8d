/*
 * Carries out the commands of an agenda list of events and to-dos: menu, keyboard, mouse and drag
 * and drop all end in the same small set of methods. Those methods take the selected ids, look the
 * items up in the view's task list or read them apart from it, store the change and then refresh
 * the rows. Database errors are shown in a message instead of leaving the handler. The menu is
 * built once and brought up to date for the focused row before it opens. The day under the pointer
 * is shared through FTaskDate for the menu and FDragDate for a drag.
 */
#include "app/calendar/TasksSubForm.h"

#include "app/calendar/TaskDialog.h"
#include "app/calendar/TaskViewRoutines.h"
#include "app/calendar/TasksMoveDialog.h"
#include "app/calendar/ToDoDialog.h"
#include "app/shell/ModuleHost.h"
#include "controls/PropertiesDialog.h"
#include "controls/VTEditors.h"
#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/AgendaParams.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/UndoStack.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/views/TaskView.h"
#include "platform/core/Exception.h"
#include "relations/links/TextLinks.h"
#include "services/sendmail/SendMail.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QLabel>

namespace
{
// These numbers are what GetLangStr takes to fetch the shown text, for the menu built in
// CreateMenu and the messages of the conversions, so changing a number changes the wording on
// screen.
constexpr int EditText = /*lang*/ 800;
constexpr int NewEventText = /*lang*/ 131;
constexpr int NewToDoText = /*lang*/ 132;
constexpr int DeleteText = /*lang*/ 802;
constexpr int GoToItemText = /*lang*/ 8508;
constexpr int CutText = /*lang*/ 113;
constexpr int CopyText = /*lang*/ 114;
constexpr int PasteText = /*lang*/ 115;
constexpr int ShowInScheduleText = /*lang*/ 1941;
constexpr int ConvertToText = /*lang*/ 6121;
constexpr int ToDoWordText = /*lang*/ 1945;
constexpr int NoteWordText = /*lang*/ 401;
constexpr int AdjustDatesText = /*lang*/ 986;
constexpr int CalendarText = /*lang*/ 121;
constexpr int PriorityText = /*lang*/ 1915;
constexpr int CompletionText = /*lang*/ 1903;
constexpr int CategoryText = /*lang*/ 1916;
constexpr int StatusMenuText = /*lang*/ 242;
constexpr int ReadOnlyText = /*lang*/ 3456;
constexpr int HideCompletedText = /*lang*/ 1928;
constexpr int ConvertedText = /*lang*/ 1972;
constexpr int ConvertedCountText = /*lang*/ 1973;
constexpr int InformationText = /*lang*/ 83;
constexpr int CopyLinkText = /*lang*/ 118;
constexpr int SendByMailText = /*lang*/ 17180;
constexpr int TagsText = /*lang*/ 225;
constexpr int PropertiesText = /*lang*/ 21;

// A double click that follows a tick within this many milliseconds belongs to the tick.
constexpr int CheckGuardMs = 1000;

// Runs Work and shows the message of an Exception that leaves it. The rest of Work is skipped
// then, but the caller goes on after the call, so a refresh placed outside the lambda runs even
// after a failure, while one placed inside runs only on success.
void Guarded(const std::function<void()>& Work)
{
  try
  {
    Work();
  }
  catch (const Exception& Error)
  {
    PromptMessageBox(Error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
}

// The day's midnight plus the time of day of Value.
TDateTime OnDay(TDateTime Day, TDateTime Value)
{
  // A missing time stays missing: DropOnDay relies on this for items that have no start or no end.
  if (Value.IsNone())
    return Value;
  // The distance from the value's own midnight is its time of day as a fraction: 18:00 gives 0.75,
  // so the result is Day plus 0.75. Day has to be a midnight itself for this to hold.
  return IncDays(Day, DaysBetween(TDateTime::FromQDate(Value.ToQDate()), Value));
}
}  // namespace

QStringList TTasksSubForm::TitleLinks(const QString& Title)
{
  // Web and mail addresses, phone numbers, item links and file names or paths: whatever the
  // text names as a target.
  static const QRegularExpression Link(
    QStringLiteral(R"((?:[a-zA-Z][a-zA-Z0-9+.-]*:(?://)?[^\s<>"]+|www\.[^\s<>"]+|~?/[^\s<>"]+))"));
  // Targets are collected in the order in which they stand in the title, and a target that occurs
  // twice is listed twice.
  QStringList Found;
  for (auto Match = Link.globalMatch(Title); Match.hasNext();)
  {
    QString Target = Match.next().captured(0);
    // Punctuation that closes a sentence is matched along with the target, so it is taken off one
    // character at a time: "~/a.txt)," loses the comma, then the bracket, and leaves "~/a.txt".
    while (!Target.isEmpty() && QStringLiteral(".,;:!?)").contains(Target.back()))
      Target.chop(1);
    // With the scheme added, the result is no longer a literal part of the title. TreeClick allows
    // for this when it searches the title for the link.
    if (Target.startsWith(QLatin1String("www.")))
      Target.prepend(QStringLiteral("http://"));
    if (!Target.isEmpty())
      Found << Target;
  }
  return Found;
}

// Hands the link to OpenStoredLink with a callback that takes the link out of the title. The
// callback holds the id and not the reference to the item, and finds the item again when it is
// called, so an item that has left the list by then is simply passed over.
void TTasksSubForm::OpenTitleLink(TBaseTask& Task, const QString& Url)
{
  const int64_t ID = Task.GetidItem();
  OpenStoredLink(Url, [this, ID, Url] {
    auto* Owner = static_cast<TBaseTask*>(FView->GetTasks().FindItem(ID));
    if (!Owner || Owner->GetReadOnly())
      return;
    Guarded([&] {
      QString Title = Owner->GetTitle();
      Title.remove(Url);
      // Removing the link can leave two blanks in a row or one at an end; simplified() reduces
      // them.
      Owner->SetTitle(Title.simplified());
      Owner->Store(false);
    });
    // The refresh waits for the event loop, so the rows are not rebuilt while the callback is
    // still running. With the form as context, the call is dropped if the form is destroyed first.
    QTimer::singleShot(0, this, [this] { UpdateTasks(); });
  });
}

// Stores the tick of a row and returns true only when the item was written. Read-only items and
// the week mode refuse it before anything is changed.
bool TTasksSubForm::SetChecked(TBaseTask& Task, bool Checked)
{
  if (Task.GetReadOnly() || WeekMode())
    return false;
  // The id is taken while the item is certain to exist; the delayed UpdateTasks below runs after
  // to-dos may have been deleted.
  const int64_t ID = Task.GetidItem();
  try
  {
    // An unticked item goes to -1 and not to 0: the completion menu offers both as separate
    // choices, with -1 shown as a dash.
    Task.SetCompletion(Checked ? 100 : -1);
    Task.Store(false);
    // A to-do completed here may take old completed ones with it, as the to-do list does.
    if (Checked && dynamic_cast<TToDo*>(&Task))
      DeleteCompletedToDos(FDB, false);
  }
  catch (const Exception& Error)
  {
    ShowError(Error.Message());
    return false;
  }
  LogAdd(Checked ? QStringLiteral("Agenda item ticked") : QStringLiteral("Agenda item unticked"));
  // RowDoubleClicked compares against this moment to tell a quick second click on the tick from a
  // real double click.
  FCheckTime = Clock::Now();
  // The tick is handled first; then the rows follow (a completed item may leave them).
  QTimer::singleShot(0, this, [this, ID] { UpdateTasks(ID); });
  return true;
}

// Opens the editor for an item row, or starts a new event when the row has only a day. Rows with
// neither do nothing.
void TTasksSubForm::RowDoubleClicked(const TTreeNode* Node)
{
  // Dates count in days, so the difference is multiplied by 86400000 to get milliseconds. A double
  // click 400 ms after a tick gives 400, which is below 1000, and is ignored; without this,
  // ticking twice quickly would open the editor.
  if (!FCheckTime.IsNone() && DaysBetween(FCheckTime, Clock::Now()) * 86400000.0 < CheckGuardMs)
    return;
  if (TaskOf(Node))
    EditFocused();
  else if (const TDateTime Day = RowDate(Node); !Day.IsNone())
    AddEvent(Day);
}

void TTasksSubForm::EditFocused()
{
  TBaseTask* Task = FocusedTask();
  if (!Task)
    return;
  // An event is handed over as the object in the list, a to-do by its id only.
  if (auto* Event = dynamic_cast<TTask*>(Task))
    EditTask(FHost, *Event, FUndoStack, false);
  else
    EditToDo(FHost, Task->GetidItem(), TDateTime(), TDateTime(), FUndoStack, false);
}

void TTasksSubForm::AddEvent(TDateTime Day)
{
  if (Day.IsNone())
    Day = TDateTime::FromQDate(Clock::Today());
  // The end comes before the start in this call: the new event runs from Day to the following
  // midnight when Day is a midnight.
  NewTask(FHost, true, 0, FUndoStack, IncDays(Day, 1), Day);
}

void TTasksSubForm::AddToDo(TDateTime Day)
{
  if (Day.IsNone())
    Day = TDateTime::FromQDate(Clock::Today());
  EditToDo(FHost, 0, Day, Day, FUndoStack, false);
}

// Deletes the editable part of the selection, but hands TaskDelete the full selection as well. The
// list is read again only when TaskDelete reports that it went through.
void TTasksSubForm::DeleteSelected()
{
  const QString Edit = GetSelection(true);
  if (Edit.isEmpty())
    return;
  Guarded([&] {
    if (TaskDelete(FView->GetTasks(), Edit, GetSelection(false), true))
      ReloadTasks();
  });
}

void TTasksSubForm::DropToTrash()
{
  DeleteSelected();
}

// Copies the whole selection, read-only items included, and for a cut then deletes the editable
// ones.
void TTasksSubForm::CopySelected(bool Cut)
{
  const QString IDs = GetSelection(false);
  if (IDs.isEmpty())
    return;
  Guarded([&] {
    // The deletion comes after the copy and only if the copy succeeded, so a cut that could not
    // reach the clipboard removes nothing.
    if (!TaskCopyToClipboard(FDB, IDs) || !Cut)
      return;
    if (const QString Edit = GetSelection(true); !Edit.isEmpty())
    {
      DeleteTasks(FView->GetTasks(), Edit, false);
      ReloadTasks();
    }
  });
}

// Pastes onto the day that PrepareMenu left in FTaskDate, or onto today when there is none, and
// asks for the first new item to be selected.
void TTasksSubForm::Paste()
{
  Guarded([&] {
    TCategoryList Categories(FDB);
    QStringList NewIDs;
    TaskPasteFromClipboard(false, true, Categories, FTaskDate.IsNone() ? TDateTime::FromQDate(Clock::Today()) : FTaskDate,
                           FView->GetTasks(), 0, nullptr, NewIDs);
    ReloadTasks(NewIDs.isEmpty() ? 0 : NewIDs.front().toLongLong());
  });
}

// Writes a title edited in the list. An unchanged title returns early, so no question is asked and
// nothing is stored for an edit that changed nothing.
void TTasksSubForm::StoreTitle(int64_t idItem, const QString& Title)
{
  auto* Task = static_cast<TBaseTask*>(FView->GetTasks().FindItem(idItem));
  if (!Task || Task->GetReadOnly() || Title == Task->GetTitle())
    return;
  Guarded([&] {
    const int Answer = AskForUpdate(*Task, false);
    // Answer 2 gives the edit up. This leaves only the lambda, so UpdateTasks below still runs and
    // the row shows the stored title again.
    if (Answer == 2)
      return;
    Task->SetTitle(Title);
    Task->Store(false);
    LogAdd(QStringLiteral("Agenda title stored"));
  });
  UpdateTasks(idItem);
}

// Moves the items, or copies of them, to Day and keeps their times of day. It returns true only
// when the whole drop was committed: the items share one transaction, so an error or a cancelled
// question undoes the entire drop.
bool TTasksSubForm::DropOnDay(const QList<int64_t>& IDs, TDateTime Day, bool Copy)
{
  if (IDs.isEmpty() || Day.IsNone())
    return false;
  int64_t Select = 0;
  bool Stored = false;
  try
  {
    TWriteTransaction Transaction(FDB, false);
    // These lists hold the copies and end with the try block, which is why only the id of the last
    // item is carried out of it.
    TTaskList Copies(FDB);
    TToDoList ToDoCopies(FDB);
    bool Cancelled = false;
    for (int64_t ID : IDs)
    {
      auto* Source = static_cast<TBaseTask*>(FView->GetTasks().FindItem(ID));
      // A read-only item can still be copied, since the source is not changed; only a move passes
      // over it.
      if (!Source || (!Copy && Source->GetReadOnly()))
        continue;
      TBaseTask* Moved = Source;
      // Ctrl: a copy with the same content goes to the day and the dragged item stays.
      if (Copy)
      {
        if (auto* ToDo = dynamic_cast<TToDo*>(Source))
        {
          TToDo* New = ToDoCopies.AddNew();
          New->Assign(*ToDo, false);
          Moved = New;
        }
        else
        {
          TTask* New = Copies.AddNew();
          New->Assign(*Source, false);
          // The copy of an event stands alone on the target day and does not bring the repetition
          // of its source along.
          New->SetRepeating(0);
          Moved = New;
        }
      }
      const TDateTime Start = OnDay(Day, Moved->FStartTime);
      const TDateTime End = OnDay(Day, Moved->FEndTime);
      // The answer decides who sets the times: below 0 stops the whole drop, 0 leaves the new
      // times to the code below, and above 0 means nothing more is changed here.
      const int Answer = TaskMove(*Moved, FUndoStack, true, Start, End);
      if (Answer < 0)
      {
        Cancelled = true;
        break;
      }
      if (Answer == 0)
      {
        // The length has to be measured before the start is changed. It carries events over
        // midnight: from 22:00 to 01:00 is 0.125 days, and the new start plus 0.125 is 01:00 of
        // the next day, while End would be 01:00 of the same day, before the start.
        const double Length = !Moved->FStartTime.IsNone() && !Moved->FEndTime.IsNone()
                                ? DaysBetween(Moved->FStartTime, Moved->FEndTime)
                                : 0;
        if (!Moved->FStartTime.IsNone())
          Moved->SetStartTime(Start);
        // With a start, the end follows from start and length, so an item that has no end gets one
        // equal to its start. Without a start, the item keeps its own end time, put on the new
        // day.
        Moved->SetEndTime(!Moved->FStartTime.IsNone() ? IncDays(Start, Length) : End);
        Moved->Store(true);
      }
      // Each pass overwrites this, so the last item handled is the one selected after the reload.
      Select = Moved->GetidItem();
    }
    // A cancelled series question leaves every item where it was, the earlier ones of this
    // drop included: nothing is committed and the items are read again.
    if (!Cancelled)
    {
      Transaction.Commit();
      Stored = true;
    }
    LogAdd(Stored ? QStringLiteral("Agenda items dropped") : QStringLiteral("Agenda drop cancelled"));
  }
  catch (const Exception& Error)
  {
    ShowError(Error.Message());
  }
  FDragDate = TDateTime();
  // After a cancelled or failed drop the reload matters as much as after a good one: items in the
  // list may already carry new times that were not committed.
  ReloadTasks(Stored ? Select : 0);
  return Stored;
}

// Puts the focused item at an exact time. Its length is kept if it has both a start and an end;
// otherwise the target decides the length.
void TTasksSubForm::DropToTime(bool AllDay, int Scale, TDateTime Time)
{
  TBaseTask* Task = FocusedTask();
  if (!Task || Task->GetReadOnly() || Time.IsNone())
    return;
  const int64_t ID = Task->GetidItem();
  Guarded([&] {
    // Without both times the length is one day for an all-day target, or one step of the scale: 30
    // minutes give 30 / 1440, about 0.0208 days. A scale of 0 or less counts as one minute, so the
    // length stays above zero.
    const double Length = !Task->FStartTime.IsNone() && !Task->FEndTime.IsNone()
                            ? DaysBetween(Task->FStartTime, Task->FEndTime)
                            : (AllDay ? 1.0 : std::max(Scale, 1) / 1440.0);
    const TDateTime End = IncDays(Time, Length);
    const int Answer = TaskMove(*Task, FUndoStack, false, Time, End);
    if (Answer == 0)
    {
      if (!Task->FStartTime.IsNone())
        Task->SetStartTime(Time);
      // An item without a start is not given one: the drop time becomes its end and the length is
      // not used.
      Task->SetEndTime(Task->FStartTime.IsNone() ? Time : End);
      Task->Store(false);
    }
  });
  // This runs whatever TaskMove answered and after an error too, so the list shows what is stored.
  ReloadTasks(ID);
}

// Makes a to-do of each selected event. To-dos in the selection and ids no longer in the list fall
// out at the dynamic_cast.
void TTasksSubForm::ConvertToToDos()
{
  // The events are gathered first because their number decides, before the first conversion,
  // whether it runs silently with one summary at the end.
  QList<TTask*> Events;
  for (const QString& ID : SelectedIDs(false))
    if (auto* Event = dynamic_cast<TTask*>(FView->GetTasks().FindItem(ID.toLongLong())))
      Events << Event;
  if (Events.isEmpty())
    return;
  const bool Silent = Events.size() > 1;
  int Made = 0;
  for (TTask* Event : Events)
  {
    // The to-do keeps a link back to the event it came from.
    const QString Link = QStringLiteral("<a href=\"%1\">%2</a><br>")
                           .arg(Event->GetItemLink().toHtmlEscaped(), Event->GetTitle().toHtmlEscaped());
    if (ToDoFromOther(FHost, Event->GetTitle(), Link + Event->GetTextHTML(), nullptr, Silent, Event))
      ++Made;
  }
  if (Silent)
    PromptMessageBox(GetLangStr(ConvertedText) + QStringLiteral("\n") + GetLangStr(ConvertedCountText) +
                       QStringLiteral(" ") + FormatItemCount(Made, itToDo),
                     GetLangStr(InformationText), MB_OK | MB_ICONINFORMATION);
}

// Hands each selected item to the MakeNote callback. Without a callback there is nothing to do,
// and UpdateMenu hides the command as well.
void TTasksSubForm::ConvertToNotes()
{
  if (!MakeNote)
    return;
  QList<TBaseTask*> Items;
  for (const QString& ID : SelectedIDs(false))
    if (auto* Task = static_cast<TBaseTask*>(FView->GetTasks().FindItem(ID.toLongLong())))
      Items << Task;
  const bool Silent = Items.size() > 1;
  for (TBaseTask* Task : Items)
  {
    // The note keeps a link back to the item it came from.
    const QString Link = QStringLiteral("<a href=\"%1\">%2</a><br>")
                           .arg(Task->GetItemLink().toHtmlEscaped(), Task->GetTitle().toHtmlEscaped());
    // The guard is inside the loop, so an item that fails shows its message and the following ones
    // are still converted.
    Guarded([&] { MakeNote(FHost, Task->GetTitle(), Link + Task->GetTextHTML(), *Task, Silent); });
  }
}

// Adds the tag to the editable items of the selection. The guard is around the whole loop: an
// error stops it, and the items stored before it keep the tag. A repaint is enough here, as the
// rows themselves are not read again.
void TTasksSubForm::AddTag(const QString& TagName)
{
  Guarded([&] {
    for (const QString& ID : SelectedIDs(true))
      if (auto* Task = static_cast<TBaseTask*>(FView->GetTasks().FindItem(ID.toLongLong())))
      {
        Task->AddTag(TagName);
        Task->Store(false);
      }
  });
  TasksVT->viewport()->update();
}

// Adds or removes one tag on the editable items, as the tags menu asks. An error stops the loop,
// with the earlier items already stored.
void TTasksSubForm::ToggleTag(const QString& Tag, bool Add)
{
  Guarded([&] {
    for (const QString& ID : SelectedIDs(true))
      if (auto* Task = static_cast<TBaseTask*>(FView->GetTasks().FindItem(ID.toLongLong())))
      {
        if (Add)
          Task->AddTag(Tag);
        else
        {
          // The tags are one text separated by commas. Each part is trimmed before the comparison,
          // as removeAll needs an exact match: taking "b" from "a, b" would otherwise miss " b".
          // The rest is joined without blanks.
          QStringList Kept = Task->GetTags().split(u',', Qt::SkipEmptyParts);
          for (QString& Each : Kept)
            Each = Each.trimmed();
          Kept.removeAll(Tag);
          Task->SetTags(Kept.join(u','));
        }
        Task->Store(false);
      }
  });
  TasksVT->viewport()->update();
}

void TTasksSubForm::SetPriority(int Priority)
{
  // The priority is set on rows read apart from the list, so no undo step records it.
  Guarded([&] {
    TTaskList Apart(FDB);
    TaskSetPriority(GetSelection(true), Apart, Priority, nullptr);
  });
  ReloadTasks();
}

// Gives only ids and the database to the change, so the items in the list know nothing of it until
// ReloadTasks reads them again.
void TTasksSubForm::SetCompletion(int Completion)
{
  Guarded([&] { TaskSetCompletion(FDB, GetSelection(true), Completion); });
  ReloadTasks();
}

// The change is made on a separate list with the undo stack handed along; the shown list catches
// up through the reload, which also runs after an error.
void TTasksSubForm::SetCategory(int32_t idCategory)
{
  Guarded([&] {
    TTaskList Apart(FDB);
    TaskSetCategory(GetSelection(true), Apart, idCategory, FUndoStack);
  });
  ReloadTasks();
}

void TTasksSubForm::SetCalendar(int32_t idCalendar)
{
  Guarded([&] {
    TTaskList Apart(FDB);
    TaskSetCalendar(GetSelection(true), Apart, idCalendar, FUndoStack);
  });
  ReloadTasks();
}

void TTasksSubForm::SetPrivacy(int Status)
{
  ChangeApart(GetSelection(true), [Status](TBaseTask& Task) { Task.SetStatus(static_cast<uint8_t>(Status)); });
}

// Turns the read-only status of the focused item round and gives that one value to the whole
// selection, so a mixed selection ends up uniform: if the focused item is locked, all selected
// items are unlocked. The full selection is used because the editable one would leave out the very
// items to unlock.
void TTasksSubForm::ToggleReadOnly()
{
  TBaseTask* Focused = FocusedTask();
  if (!Focused)
    return;
  const bool ReadOnly = !Focused->GetStatusReadOnly();
  ChangeApart(GetSelection(false), [ReadOnly](TBaseTask& Task) { Task.SetStatusReadOnly(ReadOnly); });
}

// Applies Change to the given events and to-dos with undo, then reads the list again. SetPrivacy
// and ToggleReadOnly go through here.
void TTasksSubForm::ChangeApart(const QString& IDs, const std::function<void(TBaseTask&)>& Change)
{
  if (IDs.isEmpty())
    return;
  Guarded([&] {
    // The rows are read apart from the list so that the undo step holds their states before
    // the change, one step for the whole selection.
    TTaskList Events(FDB);
    TToDoList ToDos(FDB);
    // The same ids go to both lists, since the text of ids does not tell events from to-dos.
    Events.Load(IDs, tkEvents);
    ToDos.Load(IDs);
    FUndoStack->AddItems(IDs, Events, iaModify);
    FUndoStack->AddItems(IDs, ToDos, iaModify);
    // All items are stored in one transaction, so an error at one of them skips Commit and none of
    // the changes is kept.
    TWriteTransaction Transaction(FDB, false);
    for (TZELKItemList* List : {static_cast<TZELKItemList*>(&Events), static_cast<TZELKItemList*>(&ToDos)})
      for (int I = 0; I < List->Count(); ++I)
      {
        Change(*static_cast<TBaseTask*>(List->Get(I)));
        List->Get(I)->Store(true);
      }
    Transaction.Commit();
  });
  ReloadTasks();
}

// Builds the menu and its shortcuts. Texts, names and handlers are fixed here; what is visible,
// enabled or ticked, and most of the submenu contents, is set by UpdateMenu.
void TTasksSubForm::CreateMenu()
{
  TaskPM = new QMenu(this);
  TaskPM->setObjectName("TaskPM");
  // Adds one entry with its handler. An entry with a key is also added to the form itself: that
  // makes the shortcut work while the menu is closed, and puts it among the actions() that
  // eventFilter searches.
  const auto Item = [this](const char* Name, int Text, auto Slot, QKeySequence Key = {}) {
    QAction* Action = TaskPM->addAction(GetLangStr(Text));
    Action->setObjectName(Name);
    if (!Key.isEmpty())
    {
      Action->setShortcut(Key);
      Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      addAction(Action);
    }
    connect(Action, &QAction::triggered, this, Slot);
    return Action;
  };
  EditMI = Item("EditMI", EditText, [this] { EditFocused(); });
  TaskPM->setDefaultAction(EditMI);
  AddMI = Item("AddMI", NewEventText, [this] { AddEvent(FTaskDate); }, QKeySequence(Qt::Key_Insert));
  AddToDoMI = Item("AddToDoMI", NewToDoText, [this] { AddToDo(FTaskDate); }, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T));
  DeleteMI = Item("DeleteMI", DeleteText, [this] { DeleteSelected(); }, QKeySequence(Qt::Key_Delete));
  // Jumps to the day of the item's calendar start, at midnight, through the OnDateClick callback
  // if one is set.
  GoToItemMI = Item("GoToItemMI", GoToItemText, [this] {
    if (TBaseTask* Task = FocusedTask(); Task && OnDateClick)
      OnDateClick(TDateTime::FromQDate(Task->GetCalendarStartTime().ToQDate()));
  });
  TaskPM->addSeparator();
  CutMI = Item("CutMI", CutText, [this] { CopySelected(true); }, QKeySequence(QKeySequence::Cut));
  CopyMI = Item("CopyMI", CopyText, [this] { CopySelected(false); }, QKeySequence(QKeySequence::Copy));
  PasteMI = Item("PasteMI", PasteText, [this] { Paste(); }, QKeySequence(QKeySequence::Paste));
  CopyLinkMI = Item("CopyLink", CopyLinkText, [this] { VTCopySelectedLinkToClipboard(*TasksVT, true); });
  TaskPM->addSeparator();
  ShowInSch = Item("ShowInSch", ShowInScheduleText, [this] {
    // The cast gives null for an event and for no focused item alike, so only a to-do gets any
    // further.
    if (auto* ToDo = dynamic_cast<TToDo*>(FocusedTask()); ToDo && !ToDo->GetReadOnly())
      Guarded([&] {
        ToDo->SetShowInSchedule(!ToDo->GetShowInSchedule());
        ToDo->Store(false);
        ReloadTasks();
      });
  });
  ConvertToSMI = TaskPM->addMenu(GetLangStr(ConvertToText));
  ConvertToSMI->setObjectName("ConvertToSMI");
  // The two conversions are added directly, because Item would put them into the main menu and not
  // into this submenu.
  SaveToDo = ConvertToSMI->addAction(GetLangStr(ToDoWordText));
  SaveToDo->setObjectName("SaveToDo");
  connect(SaveToDo, &QAction::triggered, this, [this] { ConvertToToDos(); });
  SaveNote = ConvertToSMI->addAction(GetLangStr(NoteWordText));
  SaveNote->setObjectName("SaveNote");
  connect(SaveNote, &QAction::triggered, this, [this] { ConvertToNotes(); });
  AdjustDates = Item("AdjustDates", AdjustDatesText, [this] {
    SaveData();
    const QString IDs = GetSelection(true);
    if (!IDs.isEmpty() && TasksMove(this, FView->GetTasks(), IDs))
      ReloadTasks();
  });
  SendMailMI = Item("SendMail", SendByMailText, [this] {
    if (const QString IDs = GetSelection(false); !IDs.isEmpty())
      Guarded([&] { SendTasksByEMail(FDB, IDs, QString(), false, false, nullptr); });
  });
  TaskPM->addSeparator();
  CalendarMI = TaskPM->addMenu(GetLangStr(CalendarText));
  CalendarMI->setObjectName("CalendarMI");
  PriorityMI = TaskPM->addMenu(GetLangStr(PriorityText));
  PriorityMI->setObjectName("PriorityMI");
  CompletionMI = TaskPM->addMenu(GetLangStr(CompletionText));
  CompletionMI->setObjectName("CompletionMI");
  CategoryMI = TaskPM->addMenu(GetLangStr(CategoryText));
  CategoryMI->setObjectName("CategoryMI");
  TagsMI = TaskPM->addMenu(GetLangStr(TagsText));
  TagsMI->setObjectName("TagsMI");
  StatusMI = TaskPM->addMenu(GetLangStr(StatusMenuText));
  StatusMI->setObjectName("StatusMI");
  ReadOnlyMI = Item("ReadOnlyMI", ReadOnlyText, [this] { ToggleReadOnly(); });
  ReadOnlyMI->setCheckable(true);
  TaskPM->addSeparator();
  HideComplMI = Item("HideComplMI", HideCompletedText, [this] {
    // The setting is the source of the state, not the tick of the entry: UpdateMenu sets the tick
    // from it each time.
    Params::Agenda.HideCompleted = !Params::Agenda.HideCompleted;
    UpdateTasks();
  }, QKeySequence(Qt::CTRL | Qt::Key_H));
  HideComplMI->setCheckable(true);
  PropMI = Item("PropMI", PropertiesText, [this] {
    if (TBaseTask* Task = FocusedTask())
      ShowProperties(this, *Task);
  });
  // The pick menus are filled for the row they open on.
  for (int Value : {-1, 0, 25, 50, 75, 100})
  {
    QAction* Choice = CompletionMI->addAction(Value < 0 ? QStringLiteral("—") : QStringLiteral("%1%").arg(Value));
    Choice->setCheckable(true);
    // The value is kept as the tag of the entry, so UpdateMenu can tick the one equal to the
    // focused item's completion.
    SetActionTag(Choice, Value);
    connect(Choice, &QAction::triggered, this, [this, Value] { SetCompletion(Value); });
  }
}

// Opens the menu for the row at Pos, given in viewport coordinates. A right click and the menu key
// both fit, as eventFilter works out a position for the latter.
void TTasksSubForm::ShowContextMenu(const QPoint& Pos)
{
  const TTreeNode* Node = TasksVT->Model().NodeOf(TasksVT->indexAt(Pos));
  const QPoint Global = TasksVT->viewport()->mapToGlobal(Pos);
  // Day headings from today on open the weather menu instead, provided it has entries and the list
  // is not in week mode.
  if (Node && Node->Kind == HeadingKind && !WeekMode() && !WeatherPM->isEmpty() &&
      RowDate(Node) >= TDateTime::FromQDate(Clock::Today()))
  {
    WeatherPM->exec(Global);
    return;
  }
  // This has to come before exec: it sets the day and the selection that the commands work on.
  PrepareMenu(Pos);
  TaskPM->exec(Global);
}

void TTasksSubForm::PrepareMenu(const QPoint& Pos)
{
  const TTreeNode* Node = TasksVT->Model().NodeOf(TasksVT->indexAt(Pos));
  // New items and Paste read this day later, also when they are started by a shortcut after the
  // menu has closed.
  FTaskDate = RowDate(Node);
  if (FTaskDate.IsNone())
    FTaskDate = TDateTime::FromQDate(Clock::Today());
  // A click on an item outside the selection selects that item alone. Inside the selection nothing
  // changes, so a command can still apply to several items.
  if (TaskOf(Node) && !TasksVT->IsSelected(Node))
    TasksVT->selectionModel()->setCurrentIndex(TasksVT->Model().IndexOf(Node),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  UpdateMenu();
}

// Fits the menu to the current selection. Most states depend on three things: the full selection,
// its editable part and the focused item, whose values also supply the ticks in the submenus.
void TTasksSubForm::UpdateMenu()
{
  TBaseTask* Focused = FocusedTask();
  const QStringList All = SelectedIDs(false);
  // The sizes of the two lists are compared below: with three items selected and one of them
  // read-only, this holds two ids against three, and cut and delete are disabled.
  const QStringList Edit = SelectedIDs(true);
  const bool Any = Focused && !All.isEmpty();
  const bool Writable = Any && !Focused->GetReadOnly();
  EditMI->setEnabled(!All.isEmpty() && All.size() <= 15);
  AddToDoMI->setVisible(Params::IsItemEnabled(itToDo));
  GoToItemMI->setEnabled(All.size() == 1);
  CopyMI->setEnabled(Any);
  // Cut and delete take nothing read-only away.
  CutMI->setEnabled(Any && Edit.size() == All.size());
  DeleteMI->setEnabled(Any && Edit.size() == All.size());
  const QMimeData* Clip = QApplication::clipboard()->mimeData();
  PasteMI->setEnabled(Clip && (Clip->hasFormat(CF_TASK) || Clip->hasFormat(CF_TODO)));
  ShowInSch->setVisible(dynamic_cast<TToDo*>(Focused) != nullptr && All.size() == 1);
  ConvertToSMI->menuAction()->setVisible(Params::IsItemEnabled(itToDo) || (MakeNote && Params::IsItemEnabled(itNote)));
  SaveToDo->setVisible(Params::IsItemEnabled(itToDo));
  SaveNote->setVisible(MakeNote && Params::IsItemEnabled(itNote));
  SaveNote->setEnabled(Any);
  SaveToDo->setEnabled(Any && dynamic_cast<TTask*>(Focused));
  AdjustDates->setEnabled(!Edit.isEmpty());
  CopyLinkMI->setEnabled(Any);
  SendMailMI->setEnabled(!All.isEmpty());
  PropMI->setVisible(All.size() == 1);
  for (QMenu* Menu : {CalendarMI, PriorityMI, CompletionMI, CategoryMI, TagsMI, StatusMI})
    Menu->menuAction()->setVisible(Writable);
  // A locked item is not writable, so it needs its own condition, or the lock could never be taken
  // off here. It holds only if the item's own status locks it and the network does not.
  ReadOnlyMI->setEnabled(Writable || (Focused && Focused->GetStatusReadOnly() && !Focused->GetNetworkReadOnly()));
  ReadOnlyMI->setChecked(Focused && Focused->GetStatusReadOnly());
  HideComplMI->setChecked(Params::Agenda.HideCompleted);
  // The submenus are hidden in this case and need no filling. The return also guarantees a focused
  // item for everything below, which uses it without a check.
  if (!Writable)
    return;
  UpdatePriorityMenu(PriorityMI, true, Focused->FPriority, [this](QAction* Choice) { SetPriority(ActionTag(Choice)); });
  for (QAction* Choice : CompletionMI->actions())
    Choice->setChecked(ActionTag(Choice) == Focused->FCompletion);
  QList<TPickCategory> Categories;
  {
    TCategoryList List(FDB);
    // If the categories cannot be loaded, the message is shown and the menu goes on with those the
    // list holds.
    Guarded([&] { List.Load(CategoryTypeBit(ctCategory)); });
    for (int I = 0; I < List.Count(); ++I)
      Categories << TPickCategory{List.Items(I)->FidCategory, List.Items(I)->GetName(), List.Items(I)->FColor};
  }
  UpdateCategoryMenu(CategoryMI, Categories, Focused->GetCategory().FidCategory, {}, true,
                     [this](QAction* Choice) { SetCategory(ActionTag(Choice)); });
  QList<TPickCalendar> Calendars;
  TCalendarList& Shown = FView->GetCalendars();
  for (int I = 0; I < Shown.Count(); ++I)
  {
    TCalendar* Calendar = Shown.Items(I);
    Calendars << TPickCalendar{Calendar->GetidItem(), Calendar->GetName(), Calendar->GetidAccount(), QString(),
                               static_cast<TColor>(Calendar->GetColor()), 0, Calendar->GetReadOnly()};
  }
  // A to-do has no current calendar to mark here, so 0 is passed for it.
  UpdateCalendarMenu(CalendarMI, Calendars, dynamic_cast<TTask*>(Focused) ? Focused->GetidCalendar() : 0, true,
                     [this](QAction* Choice) { SetCalendar(ActionTag(Choice)); });
  // One list of tags for each editable item, so the tags menu is given the tags of the whole
  // selection and not just those of the focused item.
  QList<QStringList> Tags;
  for (const QString& ID : Edit)
    if (auto* Task = static_cast<TBaseTask*>(FView->GetTasks().FindItem(ID.toLongLong())))
      Tags << Task->GetTags().split(u',', Qt::SkipEmptyParts);
  // Qt uses & in menu texts to mark the access key; it is taken out so that the text matches the
  // tag. The tick is already the new state when the handler runs, so ticked means add.
  UpdateTagsMenu(TagsMI, Tags, [this](QAction* Choice) { ToggleTag(Choice->text().remove(u'&'), Choice->isChecked()); });
  UpdateStatusMenu(StatusMI, TStatusPick{Focused->GetIsStored(), Focused->GetReadOnly(), Focused->GetStatus()}, true,
                   [this](QAction* Choice) {
                     // Public or private; sharing with chosen users is the editor's.
                     if (ActionTag(Choice) <= 1)
                       SetPrivacy(ActionTag(Choice));
                   });
}

// Moves the focus by Step among the rows of kind 0, passing over the other kinds such as headings.
// With Extend the target joins the selection; going back does not take rows out again.
void TTasksSubForm::MoveFocus(int Step, bool Extend)
{
  std::vector<TTreeNode*> Rows;
  TasksVT->Model().ForEachNode([&Rows](TTreeNode& Node) {
    if (Node.Kind == 0)
      Rows.push_back(&Node);
  });
  if (Rows.empty())
    return;
  const auto At = std::find(Rows.begin(), Rows.end(), TasksVT->FocusedNode());
  // If the focus is on none of these rows, down starts at the first and up at the last. Otherwise
  // the step is held inside the list: from the last of five rows, index 4 + 1 = 5 is clamped to 4.
  int Index = At == Rows.end() ? (Step > 0 ? 0 : static_cast<int>(Rows.size()) - 1)
                                : std::clamp(static_cast<int>(At - Rows.begin()) + Step, 0, static_cast<int>(Rows.size()) - 1);
  const QModelIndex Target = TasksVT->Model().IndexOf(Rows[size_t(Index)]);
  TasksVT->selectionModel()->setCurrentIndex(
    Target, (Extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) | QItemSelectionModel::Rows);
  TasksVT->scrollTo(Target);
}

// Opens the title of the focused row for editing, unless it is read-only. Typed is empty when no
// key started the edit.
void TTasksSubForm::StartTitleEdit(const QString& Typed)
{
  TTreeNode* Node = TasksVT->FocusedNode();
  TBaseTask* Task = TaskOf(Node);
  if (!Task || Task->GetReadOnly())
    return;
  // The editor has to be opened first: the delegate is asked for it just below in order to put in
  // the typed text.
  TasksVT->edit(TasksVT->Model().IndexOf(Node, 1));
  // The key that started the edit is its first letter: it replaces the title.
  if (!Typed.isEmpty())
    if (auto* Editor = FDelegate->Editor())
      if (auto* Line = qobject_cast<QLineEdit*>(Editor->Edit()))
        Line->setText(Typed);
}

// Handles the keys that are not shortcuts of the form's actions. True means the key is used up and
// eventFilter keeps it from the tree.
bool TTasksSubForm::TreeKey(QKeyEvent* Key)
{
  const bool Shift = Key->modifiers() & Qt::ShiftModifier;
  switch (Key->key())
  {
  case Qt::Key_Up:
  case Qt::Key_Down:
    // Arrows with Ctrl or Alt are left to the tree. The keypad flag is let through because Qt can
    // set it on arrow keys, for instance those of the number pad.
    if (Key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
      return false;
    MoveFocus(Key->key() == Qt::Key_Up ? -1 : 1, Shift);
    return true;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    EditFocused();
    return true;
  case Qt::Key_Delete:
    if (Shift)
    {
      DeleteSelected();
      return true;
    }
    // A plain Delete normally does not get this far, since eventFilter finds it first as the
    // shortcut of the delete entry.
    return false;
  default:
    break;
  }
  const QString Text = Key->text();
  // Printable text without Ctrl or Alt starts a title edit; Shift is allowed, so capitals work.
  if (!Text.isEmpty() && Text.at(0).isPrint() && !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
  {
    StartTitleEdit(Text);
    // With an item focused the key counts as used even if the item is read-only and no editor
    // opened.
    return FocusedTask() != nullptr;
  }
  return false;
}

// Gives the day a drop at Pos would go to, or none where dropping is not possible. A footer counts
// for its day down to 14 pixels below its top: with the top at 100, y = 114 still belongs to the
// day and y = 115 does not.
TDateTime TTasksSubForm::DropDateAt(const QPoint& Pos) const
{
  const QModelIndex Index = TasksVT->indexAt(Pos);
  const TTreeNode* Node = TasksVT->Model().NodeOf(Index);
  if (!Node)
    return TDateTime();
  // Over a footer only its top part belongs to its day.
  if (Node->Kind == FooterKind && Pos.y() - TasksVT->visualRect(Index).top() > 14)
    return TDateTime();
  return RowDate(Node);
}

// Handles a left click: on a heading it reports the day, on a title it opens the link under the
// pointer. Only column 1 holds titles.
void TTasksSubForm::TreeClick(QMouseEvent* Mouse)
{
  const QModelIndex Index = TasksVT->indexAt(Mouse->pos());
  TTreeNode* Node = TasksVT->Model().NodeOf(Index);
  if (!Node)
    return;
  if (Node->Kind == HeadingKind)
  {
    if (OnDateClick)
      OnDateClick(RowDate(Node));
    return;
  }
  TBaseTask* Task = TaskOf(Node);
  if (!Task || Index.column() != 1)
    return;
  const QStringList Links = TitleLinks(Task->GetTitle());
  if (Links.isEmpty())
    return;
  // The link under the pointer: the title is drawn from the title rectangle's left.
  const QRect Title = TitleRect(TasksVT->visualRect(Index));
  const QFontMetrics Metrics(TasksVT->font());
  const QString Text = Task->GetTitle();
  for (const QString& Link : Links)
  {
    QString Shown = Link;
    int At = Text.indexOf(Shown);
    // TitleLinks puts a scheme before targets that begin with www, so such a link is not found as
    // it is. Without its first 7 characters it matches the title again. Shown is changed too,
    // since the width below must be that of the visible text.
    if (At < 0 && Link.startsWith(QLatin1String("http://www.")))
      At = Text.indexOf(Shown = Link.mid(7));
    if (At < 0)
      continue;
    // The place of the link comes from text widths: with the title at 30, 40 pixels of text before
    // the link and a link 60 wide, it covers x from 70 to 130.
    const int Left = Title.left() + Metrics.horizontalAdvance(Text.left(At));
    const int Right = Left + Metrics.horizontalAdvance(Shown);
    if (Mouse->pos().x() >= Left && Mouse->pos().x() <= Right)
    {
      OpenTitleLink(*Task, Link);
      return;
    }
  }
}

// Ends a drag over the list. The day is worked out again from the drop position, and the drag
// state and the scroll timer are cleared even if nothing can be dropped there.
void TTasksSubForm::TreeDrop(QDropEvent* Drop)
{
  const TDateTime Day = DropDateAt(Drop->position().toPoint());
  FDragDate = TDateTime();
  FScrollTimer->stop();
  TasksVT->viewport()->update();
  if (Day.IsNone())
    return;
  if (DropFromTree(qobject_cast<TNodeTree*>(Drop->source()), Day, Drop->modifiers() & Qt::ControlModifier))
    Drop->acceptProposedAction();
}

// Tells by the source tree what a drop means. True says that the source was accepted, even if the
// move was then cancelled, so TreeDrop accepts the drop in that case too.
bool TTasksSubForm::DropFromTree(TNodeTree* Source, TDateTime Day, bool Copy)
{
  if (!Source || Day.IsNone())
    return false;
  if (Source == TasksVT)
  {
    QList<int64_t> IDs;
    // Read-only items are passed on as well; DropOnDay leaves them out of a move but can copy
    // them.
    for (const QString& ID : SelectedIDs(false))
      IDs << ID.toLongLong();
    DropOnDay(IDs, Day, Copy);
    return true;
  }
  // A to-do dragged out of the to-do list gets a place in the schedule on that day.
  if (Source->objectName() != QLatin1String("ToDosVT"))
    return false;
  // The leading :: is needed: inside the class, the plain name would find the method DropToTime
  // and not the free function.
  Guarded([&] { ::DropToTime(*Source, -1, Day); });
  ReloadTasks();
  return true;
}

// Sees the events of the tree and its viewport before they do. Returning true keeps an event from
// them, while a break lets it go on to the base class and the normal handling.
bool TTasksSubForm::eventFilter(QObject* Watched, QEvent* Event)
{
  // The menu key opens the menu of the focused row, under it.
  if ((Watched == TasksVT || Watched == TasksVT->viewport()) && Event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(Event)->reason() == QContextMenuEvent::Keyboard &&
      TasksVT->currentIndex().isValid())
  {
    // A position inside the focused row is made up, 24 pixels from its left edge and at half its
    // height, so the same path as for a right click can be used.
    const QRect Row = TasksVT->visualRect(TasksVT->currentIndex());
    ShowContextMenu(QPoint(Row.left() + 24, Row.center().y()));
    return true;
  }
  if (Watched == TasksVT && (Event->type() == QEvent::ShortcutOverride || Event->type() == QEvent::KeyPress) &&
      !FDelegate->Editor())
  {
    // The list's own keys win over the window's and the main window's while it has the focus
    // (Ctrl+H, Ctrl+C and Del mean its items here): the key comes to the list as a key press.
    auto* Key = static_cast<QKeyEvent*>(Event);
    const QKeySequence Pressed(Key->keyCombination());
    // Qt first asks with ShortcutOverride; accepting it brings the same key back as a key press.
    // The action is triggered only on that second event, so it runs once. A disabled action does
    // nothing when triggered, but the key is still used up.
    for (QAction* Action : actions())
      if (Action->shortcut() == Pressed)
      {
        Event->accept();
        if (Event->type() == QEvent::KeyPress)
          Action->trigger();
        return true;
      }
    // This comes after the actions, so a key that belongs to an action never reaches TreeKey.
    if (Event->type() == QEvent::KeyPress && TreeKey(Key))
      return true;
  }
  else if (Watched == TasksVT->viewport())
  {
    switch (Event->type())
    {
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
        TreeClick(static_cast<QMouseEvent*>(Event));
      break;
    case QEvent::Resize:
      // The label is not in a layout here, so it follows the viewport by hand, with a margin of 4
      // pixels.
      EmptyLbl->setGeometry(TasksVT->viewport()->rect().adjusted(4, 4, -4, -4));
      break;
    case QEvent::ToolTip:
    {
      // The item's whole text over its row, unless hints are switched off.
      auto* Help = static_cast<QHelpEvent*>(Event);
      TBaseTask* Task = TaskOf(TasksVT->Model().NodeOf(TasksVT->indexAt(Help->pos())));
      if (Task && !Params::Options.DisableTooltips)
        QToolTip::showText(Help->globalPos() + QPoint(8, 16), Task->GetTitle() + (Task->FText.isEmpty() ? QString() : QStringLiteral("\n") + Task->FText),
                           TasksVT->viewport());
      else
        QToolTip::hideText();
      return true;
    }
    case QEvent::MouseMove:
    {
      const QPoint Pos = static_cast<QMouseEvent*>(Event)->position().toPoint();
      const TTreeNode* Node = TasksVT->Model().NodeOf(TasksVT->indexAt(Pos));
      if (Node && Node->Kind == HeadingKind && OnWeatherHint && WeatherRect(static_cast<int>(Node->DataID)).contains(Pos))
        OnWeatherHint(TasksVT->viewport()->mapToGlobal(Pos), RowDate(Node));
      TasksVT->viewport()->setCursor(Node && Node->Kind == HeadingKind ? Qt::PointingHandCursor : Qt::ArrowCursor);
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    {
      auto* Drag = static_cast<QDropEvent*>(Event);
      auto* Source = qobject_cast<TNodeTree*>(Drag->source());
      const QPoint Pos = Drag->position().toPoint();
      // Only drags from this list or from the to-do list get a day. For anything else the day
      // stays none, and the drag is refused below.
      FDragDate = Source == TasksVT || (Source && Source->objectName() == QLatin1String("ToDosVT")) ? DropDateAt(Pos)
                                                                                                    : TDateTime();
      // Near the top or the bottom edge the list scrolls.
      const int Edge = std::min(DefaultRowHeight(), TasksVT->viewport()->height() / 3);
      // The edge zone is one row high, but at most a third of the viewport so that the two zones
      // cannot meet. With an edge of 20 in a height of 300, y below 20 scrolls up and y above 280
      // scrolls down.
      FScrollStep = Pos.y() < Edge ? -1 : Pos.y() > TasksVT->viewport()->height() - Edge ? 1 : 0;
      // The timer is started only if it is not running: starting it on every move would set its
      // interval back, and a moving pointer would hold up the scrolling.
      if (FScrollStep != 0 && !FScrollTimer->isActive())
        FScrollTimer->start();
      else if (FScrollStep == 0)
        FScrollTimer->stop();
      TasksVT->viewport()->update();
      if (FDragDate.IsNone())
        Drag->ignore();
      else
      {
        // Ctrl is read on each move, so the pointer switches between copy and move during the
        // drag; TreeDrop reads it once more at the drop.
        Drag->setDropAction(Drag->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
        Drag->accept();
      }
      // The tree's own drag handling must not run as well, because it would decide on its own
      // whether to accept.
      return true;
    }
    case QEvent::DragLeave:
      FDragDate = TDateTime();
      FScrollTimer->stop();
      TasksVT->viewport()->update();
      break;
    case QEvent::Drop:
      TreeDrop(static_cast<QDropEvent*>(Event));
      return true;
    default:
      break;
    }
  }
  return TSyncForm::eventFilter(Watched, Event);
}
