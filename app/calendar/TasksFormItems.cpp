/*
 * Turns what the user does with the shown events (typing, dragging, deleting, pasting, picking in
 * a menu) into changes to the task and calendar lists, and keeps the side list of calendars. The
 * planner's items refer to tasks owned by the view's list, so code that empties or changes that
 * list clears TasksSource first and ends by reading everything again. Commands start from
 * SelectedIDs, which hands out ids instead of pointers. An id left in FSelectAfter carries the
 * selection across the refresh. Work that must wait until the planner has finished its own event
 * is queued with a zero timer.
 */
#include "app/calendar/TasksForm.h"

#include "app/calendar/SubCalFrame.h"
#include "app/calendar/TaskDialog.h"
#include "app/calendar/TaskViewRoutines.h"
#include "app/calendar/TasksSubForm.h"
#include "app/shell/ModuleHost.h"
#include "controls/planner/BasePlanner.h"
#include "controls/planner/DayPlanner.h"
#include "controls/planner/PlannerSource.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/MessageDialog.h"
#include "model/items/UndoStack.h"
#include "model/types/Account.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/views/TaskView.h"
#include "platform/core/Exception.h"

#include <QColorDialog>
#include <QCursor>
#include <QDropEvent>
#include <QHelpEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cmath>
#include <map>

namespace
{
// Text ids for GetLangStr. NewCalendarText and RenameCalendarText each serve twice in
// CalendarMenu, as the menu entry and as the caption of the name dialog.
constexpr int NewCalendarText = /*lang*/ 17649;
constexpr int RenameCalendarText = /*lang*/ 17650;
constexpr int CalendarColourText = /*lang*/ 17651;
constexpr int DeleteCalendarText = /*lang*/ 17652;
constexpr int DeleteCalendarQuestionText = /*lang*/ 17653;
constexpr int CalendarNameText = /*lang*/ 17654;

// A time to the whole minute: the planner's quarter millisecond after midnight goes.
TDateTime WholeMinute(TDateTime Value)
{
  // Rounds to the nearest minute and does not cut off, with 1440 minutes to a day: a fraction of
  // 0.3958 gives 569.952, which rounds to 570, so 09:30. Cutting off would give 09:29.
  return TDateTime::FromInstant(std::round(Value.Instant() * 1440) / 1440);
}

QIcon ColourIcon(TColor Colour)
{
  // A one-pixel pen draws a rectangle of width 11 over 12 pixels, so the frame just fills the
  // square. clNone is drawn white, as it is no colour that could be converted.
  QPixmap Square(12, 12);
  Square.fill(Qt::transparent);
  QPainter Paint(&Square);
  Paint.setPen(Qt::gray);
  Paint.setBrush(Colour == clNone ? QColor(Qt::white) : ColorToQColor(Colour));
  Paint.drawRect(0, 0, 11, 11);
  return QIcon(Square);
}
}  // namespace

TUndoStack* TTasksForm::GetUndoStack()
{
  return FUndoStack.get();
}

TBaseTaskList& TTasksForm::GetTaskList()
{
  return FView->GetTasks();
}

// Collects the ids from the list's rows or the active planner's items, in selection order.
// EditableOnly leaves out read-only tasks. The result is empty when nothing is selected or no
// planner is active.
QStringList TTasksForm::SelectedIDs(bool EditableOnly) const
{
  QStringList IDs;
  const auto Take = [&IDs, EditableOnly](TBaseTask* Task) {
    // A task can stand behind several selected items, so an id already taken is skipped. Otherwise
    // a command would get the same task twice. A null task, from an item not stored yet or an id
    // the list no longer holds, is skipped too.
    if (Task && (!EditableOnly || !Task->GetReadOnly()) && !IDs.contains(QString::number(Task->GetidItem())))
      IDs << QString::number(Task->GetidItem());
  };
  if (FLayout == lyList)
  {
    // Rows without an id in UserRole stand for no task and are passed over.
    for (QTreeWidgetItem* Row : TasksVT->selectedItems())
      if (Row->data(0, Qt::UserRole).isValid())
        Take(static_cast<TBaseTask*>(FView->GetTasks().FindItem(Row->data(0, Qt::UserRole).toLongLong())));
  }
  else if (TSPBasePlanner* Planner = ActivePlanner())
    for (int I = 0; I < Planner->SelectedCount(); ++I)
      Take(TaskOf(Planner->SelectedItems(I)));
  return IDs;
}

QString TTasksForm::GetSelection(bool ForEdit)
{
  return SelectedIDs(ForEdit).join(u',');
}

QString TTasksForm::GetDisplayed()
{
  // The cast to TTask is what leaves the to-dos out, as the list holds both kinds. Visible then
  // applies the same test to each event that remains.
  QStringList IDs;
  TTaskList& Tasks = FView->GetTasks();
  for (int I = 0; I < Tasks.Count(); ++I)
    if (dynamic_cast<TTask*>(Tasks.Items(I)) && Visible(*Tasks.Items(I)))
      IDs << QString::number(Tasks.Items(I)->GetidItem());
  return IDs.join(u',');
}

QString TTasksForm::GetEditSelection()
{
  return SelectedIDs(true).join(u',');
}

// Builds the tree anew: one bold head per account, with its calendars as checkable rows below.
// Pointers to the old rows are invalid afterwards.
void TTasksForm::UpdateCalendarsList()
{
  // Setting texts and check states on rows already in the tree makes it emit itemChanged. FFilling
  // marks the time in which such changes come from this method and not from the user.
  FFilling = true;
  CalendarsLB->clear();
  TAccountList Accounts(FDB, itTask);
  try
  {
    // A failure here costs only the names: it is logged, and the calendars are still listed, under
    // heads whose account is not found and whose text is therefore empty.
    Accounts.Load();
  }
  catch (const Exception& Error)
  {
    LogAdd("Accounts not loaded: " + Error.Message());
  }
  std::map<int32_t, QTreeWidgetItem*> Heads;
  TCalendarList& Calendars = FView->GetCalendars();
  for (int I = 0; I < Calendars.Count(); ++I)
  {
    TCalendar* Calendar = Calendars.Items(I);
    // The reference points into the map, where a new key starts as a null pointer, so setting Head
    // below also records it for later calendars. Calendars of accounts 1, 2, 1 give two heads, and
    // the third calendar goes under the first head.
    QTreeWidgetItem*& Head = Heads[Calendar->GetidAccount()];
    if (!Head)
    {
      Head = new QTreeWidgetItem(CalendarsLB);
      TAccount* Account = Accounts.FindAccount(Calendar->GetidAccount());
      Head->setText(0, Account ? Account->GetName() : QString());
      // A head can be neither selected nor checked. It also gets no UserRole data, which is how
      // CalendarMenu tells it from a calendar.
      Head->setFlags(Qt::ItemIsEnabled);
      QFont Bold = Head->font(0);
      Bold.setBold(true);
      Head->setFont(0, Bold);
      Head->setExpanded(true);
    }
    auto* Row = new QTreeWidgetItem(Head);
    Row->setText(0, Calendar->GetName());
    Row->setIcon(0, ColourIcon(static_cast<TColor>(Calendar->GetColor())));
    Row->setData(0, Qt::UserRole, static_cast<int>(Calendar->GetidItem()));
    Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    Row->setCheckState(0, Calendar->GetSelected() ? Qt::Checked : Qt::Unchecked);
  }
  CalendarsLB->expandAll();
  // The list is as high as its rows, so that the agenda above it keeps the room.
  int Rows = 0;
  for (QTreeWidgetItemIterator It(CalendarsLB); *It; ++It)
    ++Rows;
  // sizeHintForRow gives -1 for an empty tree, so the font's height is the lower bound. With rows
  // of 20 pixels and a frame of 1, five rows allow 106 pixels, while twelve would need 246 and are
  // held to 180, beyond which the list scrolls.
  const int RowHeight = std::max(CalendarsLB->sizeHintForRow(0), CalendarsLB->fontMetrics().height() + 4);
  // An empty list keeps a row, where its menu makes the first calendar.
  CalendarsLB->setMaximumHeight(std::min(std::max(Rows, 1) * RowHeight + 2 * CalendarsLB->frameWidth() + 4, 180));
  FFilling = false;
}

// Not a plain lookup: in a vault without calendars it makes the default one and reloads the
// calendars, so pointers to calendars should not be kept across a call. Callers must expect 0,
// also after a failure, which is only logged.
int32_t TTasksForm::FirstWritableCalendar()
{
  TCalendarList& Calendars = FView->GetCalendars();
  for (int I = 0; I < Calendars.Count(); ++I)
  {
    TCalendar* Calendar = Calendars.Items(I);
    if (Calendar->GetSelected() && !Calendar->GetReadOnly())
      return static_cast<int32_t>(Calendar->GetidItem());
  }
  // Calendars exist, but none is both ticked and writable. The answer is 0 and no default calendar
  // is made beside them.
  if (Calendars.Count() > 0)
    return 0;
  // A new vault has no calendar until the first event makes the default one.
  try
  {
    const int32_t Made = GetDefaultCalendar(FDB, 1, false);
    ReloadCalendars();
    return Made;
  }
  catch (const Exception& Error)
  {
    LogAdd("Default calendar not made: " + Error.Message());
    return 0;
  }
}

void TTasksForm::CalendarMenu(const QPoint& Pos)
{
  QTreeWidgetItem* Row = CalendarsLB->itemAt(Pos);
  // Only calendar rows carry an id. On a head or on empty space Calendar stays null, and the menu
  // then offers just the new calendar.
  const bool OnCalendar = Row && Row->data(0, Qt::UserRole).isValid();
  TCalendar* Calendar = nullptr;
  if (OnCalendar)
  {
    TCalendarList& Calendars = FView->GetCalendars();
    for (int I = 0; I < Calendars.Count(); ++I)
      if (Calendars.Items(I)->GetidItem() == Row->data(0, Qt::UserRole).toInt())
        Calendar = Calendars.Items(I);
  }
  QMenu Menu(this);
  QAction* New = Menu.addAction(GetLangStr(NewCalendarText));
  QAction* Rename = Menu.addAction(GetLangStr(RenameCalendarText));
  QAction* Colour = Menu.addAction(GetLangStr(CalendarColourText));
  QAction* Delete = Menu.addAction(GetLangStr(DeleteCalendarText));
  // The branches below use Calendar without a null check. They may, because a disabled action
  // cannot be chosen, so Rename, Colour and Delete imply a calendar that is there and writable.
  for (QAction* Action : {Rename, Colour, Delete})
    Action->setEnabled(Calendar && !Calendar->GetReadOnly());
  QAction* Chosen = Menu.exec(CalendarsLB->viewport()->mapToGlobal(Pos));
  if (!Chosen)
    return;
  try
  {
    if (Chosen == New || Chosen == Rename)
    {
      bool Ok = false;
      const QString Name = QInputDialog::getText(this, GetLangStr(Chosen == New ? NewCalendarText : RenameCalendarText),
                                                 GetLangStr(CalendarNameText), QLineEdit::Normal,
                                                 Chosen == Rename ? Calendar->GetName() : QString(), &Ok)
                             .trimmed();
      // The name is asked for before AddNew, so cancelling or entering only blanks leaves no
      // half-made calendar in the list.
      if (!Ok || Name.isEmpty())
        return;
      if (Chosen == New)
      {
        Calendar = FView->GetCalendars().AddNew();
        Calendar->SetidAccount(1);
        Calendar->SetSelected(true);
      }
      Calendar->SetName(Name);
      Calendar->Store(false);
    }
    else if (Chosen == Colour)
    {
      const QColor Picked = QColorDialog::getColor(ColorToQColor(static_cast<TColor>(Calendar->GetColor())), this);
      if (!Picked.isValid())
        return;
      Calendar->SetColor(static_cast<int32_t>(QColorToColor(Picked)));
      Calendar->Store(false);
    }
    else if (Chosen == Delete)
    {
      if (MessageBox(this, GetLangStr(DeleteCalendarQuestionText).arg(Calendar->GetName()),
                     GetLangStr(WarningCaptionText), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
      // The id is copied to text before anything goes. Then the order runs from the outside in:
      // the planner's items, which point to tasks, then the tasks, then the calendar itself.
      const QString ID = QString::number(Calendar->GetidItem());
      TasksSource->Clear();
      FView->GetTasks().Clear();
      FView->GetCalendars().DeleteItems(ID, true, false);
    }
  }
  catch (const Exception& Error)
  {
    MessageBox(this, Error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  // Also reached after an error, so a source and task list emptied for a delete are filled again.
  // The early returns above skip it because nothing has changed by then.
  UpdateData();
}

// --- The planners' items ---

void TTasksForm::InsertItem(TSPPlanItem* Item)
{
  // Nothing is stored until the typed title is accepted; Esc takes the item away again.
  Item->SetData(nullptr);
  // Asked before the title is typed, so that nobody types one that has no calendar to go to. This
  // call may already make the default calendar of an empty vault, even if the typing is then
  // cancelled.
  if (FirstWritableCalendar() == 0)
    TasksSource->Remove(Item);
}

// Handles both a finished title and a moved or resized item. An item without a task behind it is
// new, as InsertItem set its data to null. Any other item has its times written to its task.
void TTasksForm::ItemSave(TSPPlanItem* Item)
{
  if (!Item)
    return;
  if (!TaskOf(Item))
    StoreNewItem(Item);
  else
    MoveItem(Item);
  // The planner is still inside the item's save: the items are read again after it.
  QTimer::singleShot(0, this, [this] { UpdateTasks(); });
}

void TTasksForm::StoreNewItem(TSPPlanItem* Item)
{
  // Both times are rounded first, because the test for midnight below compares exactly. 12 May
  // 00:00 to 13 May 00:00 becomes an all-day event, while 12 May 00:00 to 00:30 stays a timed one.
  const TDateTime Start = WholeMinute(Item->StartTime());
  const TDateTime End = WholeMinute(Item->EndTime());
  // A whole day typed into a day cell is an all-day event.
  const bool AllDay = Item->AllDayEvent() ||
                      (Start.ToQTime() == QTime(0, 0) && End.ToQTime() == QTime(0, 0) && DaysBetween(Start, End) >= 1);
  StoreTypedEvent(Item->Title(), Start, End, AllDay);
}

bool TTasksForm::StoreTypedEvent(const QString& Typed, TDateTime Start, TDateTime End, bool AllDay)
{
  const QString Title = Typed.trimmed();
  // The title is tested first, so a blank one never makes FirstWritableCalendar create a default
  // calendar.
  const int32_t idCalendar = Title.isEmpty() ? 0 : FirstWritableCalendar();
  if (idCalendar == 0)
    return false;
  try
  {
    TTaskList& Tasks = FView->GetTasks();
    TTask* Task = Tasks.AddNew();
    Task->SetidCalendar(idCalendar);
    Task->SetTitle(Title);
    Task->SetAllDay(AllDay);
    Task->SetStartTime(Start);
    Task->SetEndTime(End);
    Task->Store(false);
    // Set only after Store has succeeded, so a failed store leaves the earlier value alone. The
    // refresh that uses it is left to the caller; ItemSave queues one.
    FSelectAfter = Task->GetidItem();
    LogAdd(QStringLiteral("Event typed into the calendar: %1").arg(FSelectAfter));
    return true;
  }
  catch (const Exception& Error)
  {
    MessageBox(this, Error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return false;
  }
}

// Needs an item with a task, which ItemSave has checked.
void TTasksForm::MoveItem(TSPPlanItem* Item)
{
  TBaseTask* Task = TaskOf(Item);
  const TDateTime Start = WholeMinute(Item->StartTime());
  const TDateTime End = WholeMinute(Item->EndTime());
  FSelectAfter = Task->GetidItem();
  try
  {
    // The answer decides who writes. Below 0 nothing is written here, and the refresh queued by
    // ItemSave shows the event at its stored times again. At 0 the new times are set and stored
    // below. Above 0 there is nothing left to do here.
    const int Answer = TaskMove(*Task, FUndoStack.get(), false, Start, End);
    if (Answer < 0)
      return;
    if (Answer == 0)
    {
      Task->SetStartTime(Start);
      Task->SetEndTime(End);
      Task->Store(false);
    }
  }
  catch (const Exception& Error)
  {
    MessageBox(this, Error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
}

// The start of the focused cell, with its time of day if the cell has one. Without a planner, a
// focused cell or a valid start it falls back to the calendar's date, which may itself be none;
// NewEvent checks for that.
TDateTime TTasksForm::FocusedDate() const
{
  if (TSPBasePlanner* Planner = ActivePlanner(); Planner && Planner->Selection().Left >= 0)
  {
    const TDateTime Start = Planner->SelectionStart();
    if (!Start.IsNone())
      return Start;
  }
  return TaskDate;
}

void TTasksForm::NewEvent()
{
  // Called first because it may make the default calendar and reload the list.
  const int32_t idCalendar = FirstWritableCalendar();
  TDateTime Start = FocusedDate();
  if (Start.IsNone())
    Start = TDateTime::FromQDate(Clock::Today());
  bool AllDay = false;
  TDateTime End;
  // In the day planner the selected cells give the end as well, so marking 10:00 to 11:30 proposes
  // just that span.
  if (TSPBasePlanner* Planner = ActivePlanner(); Planner == DayViewDP && Planner->Selection().Top >= 0)
    End = Planner->SelectionEnd();
  else if (Start.ToQTime() == QTime(0, 0))
  {
    // A start at midnight means that no time was chosen. In the month layout 12 May becomes an
    // all-day event up to 13 May 00:00; in the layouts of one or several days it becomes 09:00 to
    // 10:00, as 9/24 of a day is nine hours.
    AllDay = FLayout != lyDay && FLayout != lySeveralDays;
    if (!AllDay)
      Start = IncDays(Start, 9.0 / 24);
    End = AllDay ? IncDays(Start, 1) : IncDays(Start, 1.0 / 24);
  }
  // Catches what the branches left open, such as a start of 14:30 outside the day planner, which
  // ends at 15:30. It also makes sure that the end lies after the start.
  if (End.IsNone() || !IsBefore(Start, End))
    End = IncDays(Start, 1.0 / 24);
  NewTask(FHost, AllDay, idCalendar, FUndoStack.get(), End, Start);
}

// Opens only the first of the selected items. Events go to the calendar's own editor with the undo
// stack; anything else, such as a to-do, is opened by the host through its id.
void TTasksForm::EditSelected()
{
  const QStringList IDs = SelectedIDs(false);
  if (IDs.isEmpty())
    return;
  auto* Task = dynamic_cast<TTask*>(static_cast<TBaseTask*>(FView->GetTasks().FindItem(IDs.front().toLongLong())));
  if (Task)
    EditTask(FHost, *Task, FUndoStack.get(), false);
  else
    FHost.EditItemModal(-1, false, QString(), IDs.front().toLongLong());
}

void TTasksForm::DeleteSelected()
{
  // Both lists are taken before the selection and the source are cleared, since they could not be
  // worked out afterwards. With three items selected, one of them read-only, Whole has three ids
  // and Editable two.
  const QString Whole = SelectedIDs(false).join(u',');
  const QString Editable = SelectedIDs(true).join(u',');
  if (Whole.isEmpty())
    return;
  try
  {
    // The delete asks first (once, or per series); the planner's items point into the list, which the
    // delete changes.
    if (TSPBasePlanner* Planner = ActivePlanner())
      Planner->ClearSelected();
    TasksSource->Clear();
    TaskDelete(FView->GetTasks(), Editable, Whole, true);
  }
  catch (const Exception& Error)
  {
    MessageBox(this, Error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  // Needed whatever the outcome: the source was emptied above, so the planner would stay blank
  // after an error or a refused question.
  UpdateTasks();
}

void TTasksForm::DropToTrash()
{
  DeleteSelected();
}

// Read-only items can be copied too. Cutting deletes only after the copy has succeeded, so a
// failed copy loses nothing, and it goes through DeleteSelected with the question asked there.
void TTasksForm::CopySelected(bool Cut)
{
  const QString IDs = SelectedIDs(false).join(u',');
  if (IDs.isEmpty())
    return;
  try
  {
    if (!TaskCopyToClipboard(FDB, IDs))
      return;
  }
  catch (const Exception& Error)
  {
    MessageBox(this, Error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return;
  }
  if (Cut)
    DeleteSelected();
}

void TTasksForm::Paste()
{
  const TDateTime Target = FocusedDate();
  QStringList NewIDs;
  try
  {
    TCategoryList Categories(FDB);
    // Comes before LoadAll below, so that a default calendar made by this call is among the
    // calendars the paste knows.
    const int32_t idCalendar = FirstWritableCalendar();
    // Events of a calendar this vault does not have (copied in another vault) go to the
    // first writable one: the paste tells them apart by the calendars the target list knows.
    // A list of their own: a calendar list serves one task list's hooks, the view's.
    TCalendarList Calendars(FDB);
    Calendars.LoadAll();
    TTaskList Targets(FDB);
    Targets.SetCalendars(&Calendars);
    TaskPasteFromClipboard(false, FLayout == lyList, Categories, Target, Targets, idCalendar, FUndoStack.get(), NewIDs);
  }
  catch (const Exception& Error)
  {
    MessageBox(this, Error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  // Stands after the catch, so that ids already noted when the paste failed still count. The first
  // of them gets selected.
  if (!NewIDs.isEmpty())
    FSelectAfter = NewIDs.front().toLongLong();
  UpdateTasks();
}

void TTasksForm::ShowMoreItems(TDateTime Day)
{
  QMenu Menu(this);
  Menu.setObjectName("MoreItemsPM");
  // Cuts off the time of day, so any moment of the day will do. For 100.6 the day runs from 100 to
  // 101: an item from 99.9 to 100 is left out, one without length at 100 is listed, and one
  // starting at 101 belongs to the next day.
  const double First = std::floor(Day.Instant());
  for (int I = 0; I < TasksSource->Count(); ++I)
  {
    TSPPlanItem* Item = TasksSource->Items(I);
    // On the day: it starts before the day ends and ends after it began (an item without
    // length on its start).
    const double Start = Item->StartTime().Instant(), End = Item->EndTime().Instant();
    if (Start >= First + 1 || (End <= First && !(End == Start && Start >= First)))
      continue;
    QAction* Action = Menu.addAction(Item->AllDayEvent() ? Item->Title()
                                                         : Item->StartTime().ToQTime().toString(QStringLiteral("HH:mm")) +
                                                             u' ' + Item->Title());
    // The action keeps the id and not the item, because SelectRecord reads the items again. An
    // item without a task gets 0, which is ignored below.
    Action->setData(QVariant::fromValue<qlonglong>(TaskOf(Item) ? TaskOf(Item)->GetidItem() : 0));
  }
  QAction* Chosen = Menu.exec(QCursor::pos());
  if (Chosen && Chosen->data().toLongLong() != 0)
    SelectRecord(QString(), Chosen->data().toLongLong());
}

// Brings the view to the item's date and selects it there. An id of 0, a failed read or an item
// that no longer exists leaves the view as it is.
void TTasksForm::SelectRecord(const QString&, int64_t idItem)
{
  if (idItem == 0)
    return;
  // A list of its own, since the item may lie outside the days the view has loaded. It serves only
  // to find the date.
  TTaskList One(FDB);
  try
  {
    One.Load(QString::number(idItem), tkEvents | tkToDos);
  }
  catch (const Exception& Error)
  {
    LogAdd("Event to select not read: " + Error.Message());
    return;
  }
  if (One.Count() == 0)
    return;
  FSelectAfter = idItem;
  FDirection = 0;
  // The date must be set before UpdateView, which works out the shown days from it. FSelectAfter
  // is set again afterwards because a read during UpdateView may already have used it up.
  SetTaskDate(One.Items(0)->GetCalendarStartTime());
  UpdateView();
  FSelectAfter = idItem;
  UpdateTasks();
}

// Must run after the planner has handled the key or the click, which is why eventFilter queues it;
// called directly it would still see the old cell.
void TTasksForm::FollowFocusedCell()
{
  TSPBasePlanner* Planner = ActivePlanner();
  if (!Planner || Planner->Selection().Left < 0)
    return;
  const TDateTime Start = Planner->SelectionStart();
  if (Start.IsNone())
    return;
  TaskDate = Start;
  UpdateCalendarDate();
}

// True means the drag was dealt with here and the planner must not see it. False means it comes
// from elsewhere and is the planner's own business.
bool TTasksForm::AgendaDragOverPlanner(TSPBasePlanner& Planner, QDropEvent* Drag)
{
  TTasksSubForm* Agenda = SubCal->TasksFrm();
  auto* ToDoTree = qobject_cast<TNodeTree*>(Drag->source());
  // Other node trees are not taken as to-do lists. Clearing the pointer does not yet reject the
  // drag, as the source may still be the agenda's tree, which the next test lets through.
  if (ToDoTree && ToDoTree->objectName() != QLatin1String("ToDosVT"))
    ToDoTree = nullptr;
  if (Drag->source() != Agenda->Tree() && !ToDoTree)
    return false;
  const QPoint Pos = Drag->position().toPoint();
  int Col = -1;
  int Row = -1;
  Planner.GetCellAtPos(Pos.x(), Pos.y(), Col, Row);
  TDateTime Start;
  TDateTime End;
  if (Col >= 0 && Row >= 0 && Planner.IsCellValid(Col, Row))
    Planner.GetCellDates(Col, Row, Start, End);
  // No valid cell under the pointer: the drop is refused, yet the event still counts as handled.
  if (Start.IsNone())
  {
    Drag->ignore();
    return true;
  }
  // Enter and move events only show that the cell would take the items. The change itself is made
  // on the drop alone.
  Drag->acceptProposedAction();
  if (Drag->type() != QEvent::Drop)
    return true;
  if (ToDoTree)
    DropToDoAt(*ToDoTree, Start, End);
  else
    DropAgendaAt(Start, End);
  return true;
}

void TTasksForm::DropToDoAt(TNodeTree& ToDoTree, TDateTime Start, TDateTime End)
{
  // A day's cell gives the to-do that day; a time cell that time, due a cell's length later
  // when it has no due of its own (the slot code is the cell's length).
  const bool WholeDay = Start.Value() == std::floor(Start.Value()) && DaysBetween(Start, End) > 0.999;
  // -1 in place of the slot code marks a whole day.
  try
  {
    ::DropToTime(ToDoTree, WholeDay ? -1 : DayViewDP->TimeScale(), Start);
  }
  catch (const Exception& Error)
  {
    MessageBox(this, Error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  LogAdd(QStringLiteral("To-do dropped on the calendar"));
  UpdateTasks();
}

void TTasksForm::DropAgendaAt(TDateTime Start, TDateTime End)
{
  TTasksSubForm* Agenda = SubCal->TasksFrm();
  // A day's cell takes the items keeping their times of day; a time cell the focused item.
  const bool WholeDay = Start.Value() == std::floor(Start.Value()) && DaysBetween(Start, End) > 0.999;
  // The limit of 0.999 days leaves room for a cell ending just short of midnight: 00:00 to 23:59
  // is 0.9993 and counts as a day, while a half-hour cell at midnight is 0.0208 and does not. A
  // time cell passes its length in minutes, 0.0208333 * 1440 rounded to 30.
  if (WholeDay)
  {
    // The selection comes as text with commas. Skipping empty parts keeps an empty selection from
    // turning into an id of 0.
    QList<int64_t> IDs;
    for (const QString& ID : Agenda->GetSelection(false).split(u',', Qt::SkipEmptyParts))
      IDs << ID.toLongLong();
    Agenda->DropOnDay(IDs, Start, false);
  }
  else
    Agenda->DropToTime(false, static_cast<int>(std::lround(DaysBetween(Start, End) * 1440)), Start);
  UpdateTasks();
}

// Sees the events before the watched widget does. Returning true keeps an event from the widget,
// returning false lets it go on.
bool TTasksForm::eventFilter(QObject* Watched, QEvent* Event)
{
  // Drag enter and move events derive from QDropEvent in Qt, so one cast serves all three types.
  if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove || Event->type() == QEvent::Drop)
    if (auto* Planner = qobject_cast<TSPBasePlanner*>(Watched);
        Planner && AgendaDragOverPlanner(*Planner, static_cast<QDropEvent*>(Event)))
      return true;
  // Only queues the work and does not return, so the planner still gets the release and can finish
  // its selection.
  if (Event->type() == QEvent::MouseButtonRelease && Watched == ActivePlanner())
    QTimer::singleShot(0, this, [this] { FollowFocusedCell(); });
  // Over a day's weather picture the hint is the day's weather.
  if (Event->type() == QEvent::ToolTip && Watched == ActivePlanner())
  {
    const auto* Help = static_cast<QHelpEvent*>(Event);
    const TDateTime Day = ActivePlanner()->DateOfWeatherIcon(Help->pos());
    // Without a forecast source, or without a forecast for that day, the event goes on and the
    // usual hint can appear.
    if (!Day.IsNone() && OnForecast && OnForecast(Day))
    {
      SetWeatherHint(Help->globalPos(), Day);
      return true;
    }
  }
  if (Event->type() != QEvent::KeyPress || (Watched != TasksVT && Watched != ActivePlanner()))
    return TSyncForm::eventFilter(Watched, Event);
  auto* Key = static_cast<QKeyEvent*>(Event);
  const bool Ctrl = Key->modifiers() & Qt::ControlModifier;
  // While a title is being edited the keys belong to the editor. Without this, Del would delete
  // the event instead of a character.
  if (auto* Planner = qobject_cast<TSPBasePlanner*>(Watched); Planner && Planner->Editing())
    return false;
  switch (Key->key())
  {
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_Home:
  case Qt::Key_End:
    // The calendar's date follows the focused cell once the planner has moved it.
    if (Watched != TasksVT && !(Key->modifiers() & Qt::AltModifier))
      QTimer::singleShot(0, this, [this] { FollowFocusedCell(); });
    return false;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // With nothing selected, Enter is left to the widget.
    if (SelectedIDs(false).isEmpty())
      return false;
    EditSelected();
    return true;
  case Qt::Key_Delete:
    DeleteSelected();
    return true;
  case Qt::Key_C:
  case Qt::Key_X:
    // Without Ctrl, C and X are ordinary letters and must reach the planner, where typing starts a
    // new event. The same holds for V below.
    if (!Ctrl)
      return false;
    CopySelected(Key->key() == Qt::Key_X);
    return true;
  case Qt::Key_V:
    if (!Ctrl)
      return false;
    Paste();
    return true;
  default:
    return false;
  }
}
