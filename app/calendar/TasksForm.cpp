/*
 * Shows the events and to-dos of one range of days in a day, week, month or year planner or in a
 * sectioned list, and keeps the small month calendars, caption, birthdays and status text in step
 * with it. Navigation changes TaskDate and runs UpdateView, which derives the range; RequestItems
 * and Refill then read the list and fill the source or the tree. Planner items hold bare pointers
 * into the view's task list, so the source is emptied before that list changes. Changes from
 * elsewhere come in through the notifier's timer or through the vault's alerts and a sync thread,
 * whose result MergeTasks applies.
 */
#include "app/calendar/TasksForm.h"

#include "app/calendar/CalendarFrame.h"
#include "app/calendar/SubCalFrame.h"
#include "app/calendar/TasksSubForm.h"
#include "app/calendar/TaskDialog.h"
#include "app/shell/ModuleHost.h"
#include "controls/SelCatDialog.h"
#include "controls/planner/DayPlanner.h"
#include "controls/planner/MonthPlanner.h"
#include "controls/planner/PlannerSource.h"
#include "controls/planner/WeekPlanner.h"
#include "controls/planner/YearPlanner.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Notifier.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/WeekStart.h"
#include "foundation/ui/LangControls.h"
#include "model/items/UndoStack.h"
#include "model/types/Calendar.h"
#include "model/types/ContactDate.h"
#include "model/types/TaskList.h"
#include "model/types/ToDo.h"
#include "model/types/TaskOperations.h"
#include "model/views/TaskView.h"
#include "platform/core/Exception.h"
#include "sync/threads/SyncThread.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolTip>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace
{
constexpr int TodayText = /*lang*/ 803;
constexpr int FindText = /*lang*/ 513;
constexpr int NotFoundText = /*lang*/ 8841;
constexpr int FoundText = /*lang*/ 8842;
constexpr int FilterOnText = /*lang*/ 1925;
constexpr int ListText = /*lang*/ 1948;
constexpr int WeekText = /*lang*/ 825;
constexpr int BackText = /*lang*/ 942;
constexpr int ForwardText = /*lang*/ 943;
// One text with several parts, picked by the Period number UpdateCaption works out: 0 for a day, 1
// for a week, 2 for a month, 3 for a year and 4 for other ranges.
constexpr int PeriodTexts = /*lang*/ 944;
constexpr int DayText = /*lang*/ 17640;
constexpr int SeveralDaysText = /*lang*/ 17641;
constexpr int WeekLayoutText = /*lang*/ 17642;
constexpr int MonthText = /*lang*/ 17643;
constexpr int YearText = /*lang*/ 17644;
constexpr int NewEventText = /*lang*/ 17645;
constexpr int HideCompletedText = /*lang*/ 17646;
constexpr int FilterText = /*lang*/ 17647;
constexpr int ChooseCategoriesText = /*lang*/ 17655;
constexpr int ChooseTagsText = /*lang*/ 7130;
constexpr int ClearFilterText = /*lang*/ 7134;

// The view's rows in the shortcut table; the layouts' follow one another from the first.
constexpr int32_t NewEventCommand = 1201, PeriodBackCommand = 1202, PeriodForwardCommand = 1203, TodayCommand = 1204,
                  FirstLayoutCommand = 1205, HideCompletedCommand = 1211;

// The layouts in the order of their buttons and of Alt+1 … Alt+6.
constexpr int LayoutOrder[] = {TTasksForm::lyDay,   TTasksForm::lySeveralDays, TTasksForm::lyWeek,
                               TTasksForm::lyMonth, TTasksForm::lyYear,        TTasksForm::lyList};
constexpr int LayoutTexts[] = {DayText, SeveralDaysText, WeekLayoutText, MonthText, YearText, ListText};
const char* const LayoutNames[] = {"DayBtn", "SeveralDaysBtn", "WeekBtn", "MonthBtn", "YearBtn", "ListBtn"};

// The whole part of an instant counted in days, so 45000.75 gives 45000. Floor rounds down for
// negative values too, where a plain cast to an integer would move -0.25 up to day 0.
double DayOf(TDateTime Value)
{
  return std::floor(Value.Instant());
}

TDateTime Midnight(TDateTime Value)
{
  return TDateTime::FromInstant(DayOf(Value));
}

TDateTime Today()
{
  return TDateTime::FromQDate(Clock::Today());
}

// The view the vault's alerts go to; the alert is registered once, under this key.
const char TasksEventKey = 0;
// The local static is built on first use. The QPointer becomes null when the form's QObject part
// is destroyed, so code that asks for the form later has to test it.
QPointer<TTasksForm>& CurrentTasksForm()
{
  static QPointer<TTasksForm> Form;
  return Form;
}
}  // namespace

// The order of the steps matters. The view is loaded before its list is registered for undo and
// its categories are copied into the filter; the bar, the side pane and the planners are made
// before ApplySettings and SetLayout use them. FDB has to be declared ahead of FView and
// FUndoStack, since members are initialised in the order of their declaration and both are built
// from it.
TTasksForm::TTasksForm(IModuleHost& Host, QWidget* Parent)
  : TSyncForm(Parent), FHost(Host), FDB(Host.DB()), FView(std::make_unique<TTaskView>(FDB)),
    FUndoStack(std::make_unique<TUndoStack>(FDB))
{
  setObjectName("TasksForm");
  FView->Load(0);
  FUndoStack->RegisterList(FView->GetTasks());
  FFilter.Categories = FView->GetShowCategories();
  TasksSource = new TSPPlannerSource(this);
  TasksSource->setObjectName("TasksSource");
  // The source asks here for the items of a range, which RequestItems remembers as the shown one
  // before it reads.
  TasksSource->OnRequestItems = [this](QObject*, TDateTime Start, TDateTime End) { RequestItems(Start, End); };
  TasksSource->OnItemSave = [this](QObject*, TSPPlanItem* Item) { ItemSave(Item); };

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  CreateTopBar();
  auto* Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName("TasksSplitter");
  Layout->addWidget(Splitter, 1);
  // The month calendars and the agenda of the chosen week, the calendars list under them.
  auto* Left = new QWidget(Splitter);
  Left->setObjectName("CalendarSide");
  auto* LeftColumn = new QVBoxLayout(Left);
  LeftColumn->setContentsMargins(0, 0, 0, 0);
  SubCal = new TSubCalFrame(FHost, Params::mCalendar, Left);
  SubCal->setObjectName("CalendarPan");
  CalendarPan = SubCal;
  LeftColumn->addWidget(SubCal, 1);
  // The planners, with the contacts' birthdays of the next three days under them.
  auto* Right = new QWidget(Splitter);
  auto* RightColumn = new QVBoxLayout(Right);
  RightColumn->setContentsMargins(0, 0, 0, 0);
  RightColumn->setSpacing(0);
  PlannersPC = new QStackedWidget(Right);
  PlannersPC->setObjectName("PlannersPC");
  RightColumn->addWidget(PlannersPC, 1);
  BirthdayLB = new QListWidget(Right);
  BirthdayLB->setObjectName("BirthdayLB");
  BirthdayLB->hide();
  RightColumn->addWidget(BirthdayLB);
  // The row carries the contact's id under UserRole, put there by UpdateBirthdayLB.
  connect(BirthdayLB, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Line) {
    FHost.EditItemModal(itContact, false, QString(), Line->data(Qt::UserRole).toLongLong());
  });
  Splitter->addWidget(Left);
  Splitter->addWidget(Right);
  Splitter->setStretchFactor(1, 1);
  CreateCalendarPan();
  Left->setMinimumWidth(TSubCalFrame::CalendarWidth + TSubCalFrame::SideMargin);
  Splitter->setSizes({TSubCalFrame::CalendarWidth + TSubCalFrame::SideMargin, 1000});
  CreatePlanners();
  CreateKeys();
  ApplySettings();
  SetTasksView(this);
  SetLayout(Params::Calendar.Layout);
  // Events and to-dos changed elsewhere (an editor, a sync, undo) are read again, once the
  // write that announced them is over.
  auto* Reread = new QTimer(this);
  // Starting a single-shot timer that is already waiting only restarts it, so a burst of changes,
  // say 50 items stored in one go, ends in one read instead of 50.
  Reread->setSingleShot(true);
  Reread->setInterval(0);
  connect(Reread, &QTimer::timeout, this, [this] {
    // The test is made when the timer fires, not when the change is announced. A read that falls
    // into a load or a title being edited is dropped, and the next change starts the timer again.
    if (!FLoading && !(ActivePlanner() && ActivePlanner()->Editing()))
      UpdateTasks();
  });
  connect(&Notifier(), &TNotifier::ItemChanged, Reread,
          [this, Reread](const QString& Vault, int64_t, TItemType Type, TItemChange) {
            // The notifier reports the vault's name with the change, so a change in another vault
            // does not cause a read here.
            if ((Type == itTask || Type == itToDo || Type == itCalendar) && Vault == FDB.DatabaseName())
              Reread->start();
          });
  // Events and categories another program stores (a vault shared through a server) reach the
  // view by the vault's alerts: the shown days are compared off the main thread and merged.
  CurrentTasksForm() = this;
  // The callback captures nothing and looks the form up when it runs. The registration can
  // therefore outlast this form, and a form opened later receives the alerts by taking the place
  // in CurrentTasksForm. A database of another class gets no alert.
  if (auto* Database = dynamic_cast<TDatabase*>(&FDB))
    Database->AddEventAlert(QStringLiteral("TASK,CATEGORY"), &TasksEventKey, [](const QString& Name) {
      if (TTasksForm* Form = CurrentTasksForm())
        Form->DBEvent(Name);
    });
}

// The planners and the source are child objects, which Qt deletes in the base destructor, after
// FView and its task list are gone. They are therefore parted from each other and from the form
// here, while the tasks their items point to still exist.
TTasksForm::~TTasksForm()
{
  // Cleared by hand because the QPointer would turn null only in the base destructor, when this
  // class's members are already destroyed. The comparison leaves a newer form in place if one has
  // taken over.
  if (CurrentTasksForm() == this)
    CurrentTasksForm() = nullptr;
  CancelSyncThread(&FView->GetTasks());
  // Another view may have been registered since, and that one stays.
  if (GetTasksView() == this)
    SetTasksView(nullptr);
  for (TSPBasePlanner* Planner : {static_cast<TSPBasePlanner*>(DayViewDP), static_cast<TSPBasePlanner*>(WeekViewWP),
                                  static_cast<TSPBasePlanner*>(MonthViewMP), static_cast<TSPBasePlanner*>(YearViewYP)})
    Planner->SetSource(nullptr);
  TasksSource->OnRequestItems = nullptr;
  TasksSource->OnItemSave = nullptr;
  TasksSource->Clear();
}

void TTasksForm::CreateTopBar()
{
  // The bar stays over the view: with the layouts and the find box it is wider than the room the
  // main window's tool bar leaves at 1000 pixels. What does not fit behind its end button.
  auto* Bar = new QToolBar(this);
  Bar->setObjectName("NavPan");
  Bar->setMovable(false);
  Bar->setFloatable(false);
  // Adds the button to the bar at once, so the order of the calls is the order on the bar. The
  // ampersand that marks an access key in the text is taken out. Without a focus policy a click
  // leaves the keyboard focus in the planner or list.
  const auto Button = [Bar](const char* Name, int Text) {
    auto* Btn = new QToolButton(Bar);
    Btn->setObjectName(Name);
    Btn->setText(GetLangStr(Text).remove(u'&'));
    Btn->setAutoRaise(true);
    Btn->setFocusPolicy(Qt::NoFocus);
    Bar->addWidget(Btn);
    return Btn;
  };
  NewEventBtn = Button("NewEventBtn", NewEventText);
  connect(NewEventBtn, &QToolButton::clicked, this, [this] { NewEvent(); });
  TodayBtn = Button("TodayBtn", TodayText);
  connect(TodayBtn, &QToolButton::clicked, this, [this] { GoToday(); });
  NavLeftBtn = Button("NavLeftBtn", 0);
  NavLeftBtn->setArrowType(Qt::LeftArrow);
  connect(NavLeftBtn, &QToolButton::clicked, this, [this] { NavigateBy(-1); });
  NavRightBtn = Button("NavRightBtn", 0);
  NavRightBtn->setArrowType(Qt::RightArrow);
  connect(NavRightBtn, &QToolButton::clicked, this, [this] { NavigateBy(1); });
  PeriodLab = new QLabel(Bar);
  PeriodLab->setObjectName("PeriodLab");
  PeriodLab->setContentsMargins(4, 0, 8, 0);
  QFont Bold = PeriodLab->font();
  Bold.setBold(true);
  PeriodLab->setFont(Bold);
  Bar->addWidget(PeriodLab);
  WeekLab = new QLabel(Bar);
  WeekLab->setObjectName("WeekLab");
  Bar->addWidget(WeekLab);
  Bar->addSeparator();
  // LayoutBtns is filled in the order of LayoutOrder, and SetLayout relies on the same index in
  // both to check the right button.
  for (size_t I = 0; I < std::size(LayoutOrder); ++I)
  {
    QToolButton* Btn = Button(LayoutNames[I], LayoutTexts[I]);
    Btn->setCheckable(true);
    // Copied into a local so that the click handler keeps the number of its own button after the
    // loop has moved on.
    const int Number = LayoutOrder[I];
    connect(Btn, &QToolButton::clicked, this, [this, Number] { SetLayout(Number); });
    LayoutBtns.push_back(Btn);
  }
  Bar->addSeparator();
  FindCB = new QLineEdit(Bar);
  FindCB->setObjectName("FindCB");
  FindCB->setPlaceholderText(GetLangStr(FindText));
  FindCB->setClearButtonEnabled(true);
  FindCB->setMinimumWidth(140);
  FindCB->setMaximumWidth(260);
  Bar->addWidget(FindCB);
  // A find narrows the items read already; the vault is not asked again.
  connect(FindCB, &QLineEdit::textChanged, this, [this](const QString& Text) {
    FFilter.FindText = Text;
    Refill(false);
  });
  FindLbl = new QLabel(Bar);
  FindLbl->setObjectName("FindLbl");
  FindLbl->hide();
  Bar->addWidget(FindLbl);
  FilterTBSMI = Button("FilterTBSMI", FilterText);
  FilterTBSMI->setPopupMode(QToolButton::InstantPopup);
  auto* FilterMenu = new QMenu(FilterTBSMI);
  FilterTBSMI->setMenu(FilterMenu);
  // Categories and tags are chosen in the picker; choosing every one is no filter.
  CategoriesFilterMI = FilterMenu->addAction(GetLangStr(ChooseCategoriesText));
  CategoriesFilterMI->setObjectName("CategoriesFilterMI");
  CategoriesFilterMI->setCheckable(true);
  connect(CategoriesFilterMI, &QAction::triggered, this, [this] {
    // The picker works on a copy, so a cancelled choice leaves the filter as it was.
    QStringList Keys = FFilter.Categories;
    if (SelectCategories(FDB, Keys, this))
      SetFilter(Keys, FFilter.FilterTags);
    // Qt has already switched the check mark of the action by the time this runs. UpdateStatusBar
    // sets it again from the filter, which matters when the picker was cancelled and SetFilter did
    // not run.
    UpdateStatusBar();
  });
  TagsFilterMI = FilterMenu->addAction(GetLangStr(ChooseTagsText));
  TagsFilterMI->setObjectName("TagsFilterMI");
  TagsFilterMI->setCheckable(true);
  connect(TagsFilterMI, &QAction::triggered, this, [this] {
    QStringList Keys = FFilter.FilterTags;
    if (SelectCatTags(FDB, Keys, this))
      SetFilter(FFilter.Categories, Keys);
    UpdateStatusBar();
  });
  HideCompletedMI = FilterMenu->addAction(GetLangStr(HideCompletedText));
  HideCompletedMI->setObjectName("HideCompletedMI");
  HideCompletedMI->setCheckable(true);
  // Connected to toggled rather than triggered, because the shortcut's action calls toggle() on
  // this one, which does not emit triggered.
  connect(HideCompletedMI, &QAction::toggled, this, [this](bool On) {
    FFilter.HideCompleted = On;
    UpdateTasks();
  });
  FilterMenu->addSeparator();
  ClearFilterMI = FilterMenu->addAction(GetLangStr(ClearFilterText));
  ClearFilterMI->setObjectName("ClearFilterMI");
  connect(ClearFilterMI, &QAction::triggered, this, [this] {
    FFilter.ColumnFilter.clear();
    {
      // Unchecking would otherwise run the toggled handler and read the events once more than
      // needed. As the handler is blocked, the filter's own flag is cleared by hand below, and
      // SetFilter then does the one read. The find text is left as it is.
      const QSignalBlocker Block(HideCompletedMI);
      HideCompletedMI->setChecked(false);
    }
    FFilter.HideCompleted = false;
    SetFilter({}, {});
  });
  Bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Runs before the constructor adds the splitter to the same layout, which puts the bar on top.
  layout()->addWidget(Bar);
}

void TTasksForm::CreateCalendarPan()
{
  // The cast depends on the constructor giving the side pane a QVBoxLayout; another kind of layout
  // there has to be changed here too.
  auto* Column = static_cast<QVBoxLayout*>(CalendarPan->parentWidget()->layout());
  SubCal->OnCalendarCreated = [this](TCalendarFrame* Mini) {
    // The count for a day comes from TaskCount, whose cache UpdateCalendarCounts clears before it
    // repaints the months.
    Mini->OnCountEvents = [this](QDate Day) { return TaskCount(FDB, TDateTime::FromQDate(Day)); };
  };
  SubCal->OnCalendarsChanged = [this] {
    MiniCalendars = SubCal->Calendars();
    for (TCalendarFrame* Mini : MiniCalendars)
      Mini->UpdateCalendar();
  };
  // A day chosen in any month: the months stay consecutive around it and the view goes there.
  connect(SubCal, &TSubCalFrame::DateChanged, this, [this](QDate Day) {
    // UpdateCalendarDate moves the months itself and sets this flag while it does, so its own
    // changes are not taken for a day the user chose.
    if (FFollowingCalendar)
      return;
    // Set before SetTaskDate, since with this form registered a new date runs UpdateView through
    // ShowDate, and that uses the direction and puts it back to 2.
    FDirection = 0;
    SetTaskDate(TDateTime::FromQDate(Day));
    // SetTaskDate returns early when the day is TaskDate already, so the view is brought up to
    // date here for that case.
    UpdateView();
  });
  // The frame gets a plain pointer; the stack stays owned by this form.
  SubCal->TasksFrm()->SetUndoStack(FUndoStack.get());
  SubCal->TasksFrm()->OnDateClick = [this](TDateTime Day) {
    FDirection = 0;
    SetTaskDate(Day);
    UpdateView();
  };
  SubCal->TasksFrm()->OnWeatherHint = [this](const QPoint& Global, TDateTime Day) { SetWeatherHint(Global, Day); };
  CalendarsLB = new QTreeWidget(CalendarPan->parentWidget());
  CalendarsLB->setObjectName("CalendarsLB");
  CalendarsLB->setHeaderHidden(true);
  CalendarsLB->setRootIsDecorated(false);
  CalendarsLB->setContextMenuPolicy(Qt::CustomContextMenu);
  CalendarsLB->setMaximumHeight(180);
  Column->addWidget(CalendarsLB);
  connect(CalendarsLB, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& Pos) { CalendarMenu(Pos); });
  // Qt sends itemChanged for changes made by code as well as by the user, and FFilling marks the
  // former. The row's id leads to the calendar, its new state is stored, and the events are read
  // again. A change that leaves the check state as the calendar has it, such as one of text, ends
  // without a store.
  connect(CalendarsLB, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Row, int) {
    if (FFilling)
      return;
    const int32_t Id = Row->data(0, Qt::UserRole).toInt();
    TCalendarList& Calendars = FView->GetCalendars();
    for (int I = 0; I < Calendars.Count(); ++I)
    {
      TCalendar* Calendar = Calendars.Items(I);
      if (Calendar->GetidItem() != Id)
        continue;
      const bool On = Row->checkState(0) == Qt::Checked;
      if (Calendar->GetSelected() == On)
        return;
      try
      {
        Calendar->SetSelected(On);
        Calendar->Store(false);
      }
      catch (const Exception& Error)
      {
        // A failed store is logged and does not stop the handler: the events are still read again
        // below.
        LogAdd("Calendar selection not stored: " + Error.Message());
      }
      UpdateTasks();
      return;
    }
  });
}

void TTasksForm::CreatePlanners()
{
  DayViewDP = new TSPDayPlanner(PlannersPC);
  DayViewDP->setObjectName("DayViewDP");
  WeekViewWP = new TSPWeekPlanner(PlannersPC);
  WeekViewWP->setObjectName("WeekViewWP");
  MonthViewMP = new TSPMonthPlanner(PlannersPC);
  MonthViewMP->setObjectName("MonthViewMP");
  YearViewYP = new TSPYearPlanner(PlannersPC);
  YearViewYP->setObjectName("YearViewYP");
  CreateListPage();
  TasksVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  TasksVT->setRootIsDecorated(true);
  TasksVT->installEventFilter(this);
  connect(TasksVT, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelected(); });
  // Remembers the folding of a section, whose number a heading carries under UserRole + 1; rows of
  // items have no such value and are passed over. FUpdating keeps out the expanding and collapsing
  // FillList does itself. The result goes into FCollapsed, from which FillList restores the
  // folding after a rebuild.
  const auto Collapse = [this](QTreeWidgetItem* Row, bool Collapsed) {
    if (FUpdating || !Row->data(0, Qt::UserRole + 1).isValid())
      return;
    FCollapsed = SetTaskSectionCollapsed(FCollapsed, Row->data(0, Qt::UserRole + 1).toInt(), Collapsed);
  };
  connect(TasksVT, &QTreeWidget::itemCollapsed, this, [Collapse](QTreeWidgetItem* Row) { Collapse(Row, true); });
  connect(TasksVT, &QTreeWidget::itemExpanded, this, [Collapse](QTreeWidgetItem* Row) { Collapse(Row, false); });
  connect(TasksVT, &QTreeWidget::itemSelectionChanged, this, [this] {
    UpdateStatusBar();
    // While the list is being rebuilt the selection changes row by row; FillList calls
    // UpdateSelected once at its end instead.
    if (!FUpdating)
      UpdateSelected(false);
  });
  for (TSPBasePlanner* Planner : {static_cast<TSPBasePlanner*>(DayViewDP), static_cast<TSPBasePlanner*>(WeekViewWP),
                                  static_cast<TSPBasePlanner*>(MonthViewMP), static_cast<TSPBasePlanner*>(YearViewYP)})
  {
    PlannersPC->addWidget(Planner);
    Planner->installEventFilter(this);
    Planner->SetAllowResize(true);
    Planner->OnInsertItem = [this](QObject*, TSPPlanItem* Item) { InsertItem(Item); };
    Planner->OnMoreRectClicked = [this](TSPMoreRect* More) { ShowMoreItems(More->Date); };
    Planner->OnDragOutside = [this](const QPoint& Global, bool Drop) { DragToCalendar(Global, Drop); };
    // The agenda's items can be dropped onto a cell.
    Planner->setAcceptDrops(true);
  }
}

void TTasksForm::CreateKeys()
{
  // The keys are the shortcut table's, where the user may change them.
  const auto Key = [this](const char* Name, int32_t Command, auto Slot) {
    auto* Action = new QAction(this);
    Action->setObjectName(Name);
    Action->setShortcut(ShortCutToKeySequence(Params::GetShortCut(Command, true)));
    Action->setShortcutContext(Qt::WindowShortcut);
    connect(Action, &QAction::triggered, this, Slot);
    addAction(Action);
    return Action;
  };
  Key("NewEventMI", NewEventCommand, [this] { NewEvent(); });
  Key("NavLeftMI", PeriodBackCommand, [this] { NavigateBy(-1); });
  Key("NavRightMI", PeriodForwardCommand, [this] { NavigateBy(1); });
  Key("TodayMI", TodayCommand, [this] { GoToday(); });
  // Ctrl+F is the program's find key, which the find box takes in every view.
  auto* FindMI = new QAction(this);
  FindMI->setObjectName("FindMI");
  FindMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  FindMI->setShortcutContext(Qt::WindowShortcut);
  connect(FindMI, &QAction::triggered, this, [this] {
    FindCB->setFocus(Qt::ShortcutFocusReason);
    FindCB->selectAll();
  });
  addAction(FindMI);
  // Goes through the menu's action, so the check mark, the filter and the read stay together.
  Key("HideCompletedKeyMI", HideCompletedCommand, [this] { HideCompletedMI->toggle(); });
  for (size_t I = 0; I < std::size(LayoutOrder); ++I)
  {
    const int Number = LayoutOrder[I];
    // The command numbers run on from 1205, so index 3, the month, has 1208 and index 5, the list,
    // has 1210. A seventh layout would fall on 1211, which HideCompletedCommand uses. The action
    // shares its object name with the layout's button; the two differ in class.
    Key(LayoutNames[I], FirstLayoutCommand + static_cast<int32_t>(I), [this, Number] {
      SetLayout(Number);
      // The layout buttons take no focus, so after a key the shown page is given it, ready for the
      // arrow keys.
      if (TSPBasePlanner* Planner = ActivePlanner())
        Planner->setFocus(Qt::ShortcutFocusReason);
      else
        TasksVT->setFocus(Qt::ShortcutFocusReason);
    });
  }
}

// Puts the stored settings into the planners and therefore needs them made. The week start is cast
// straight from the setting's number, so the values of TSPWeekStart and of the setting have to
// agree.
void TTasksForm::ApplySettings()
{
  const Params::TCalendarParams& Settings = Params::Calendar;
  const auto First = static_cast<TSPWeekStart>(Params::CalendarFirstWeekDay());
  const QLocale Locale;
  for (TSPBasePlanner* Planner : {static_cast<TSPBasePlanner*>(DayViewDP), static_cast<TSPBasePlanner*>(WeekViewWP),
                                  static_cast<TSPBasePlanner*>(MonthViewMP), static_cast<TSPBasePlanner*>(YearViewYP)})
  {
    Planner->SetWeekStart(First);
    Planner->SetVisibleDays(Settings.VisibleWeekDays);
  }
  DayViewDP->SetLocale(Locale);
  WeekViewWP->SetLocale(Locale);
  MonthViewMP->SetLocale(Locale);
  YearViewYP->SetLocale(Locale);
  DayViewDP->SetTimeScale(static_cast<uint8_t>(Settings.TimeScale));
  // The settings hold minutes since midnight and the planner takes parts of a day: 540 minutes
  // become 540 / 1440 = 0.375, which is 9:00.
  DayViewDP->SetActiveDay(TDateTime(Settings.WorkStart / 1440.0), TDateTime(Settings.WorkEnd / 1440.0));
  MonthViewMP->SetWeekCount(Settings.MonthWeeks);
}

// Replaces both lists at once, so a caller that changes one passes the other as it stands. Empty
// lists mean no filter. UpdateTasks then reads the range again and fills the view through the new
// filter.
void TTasksForm::SetFilter(const QStringList& Categories, const QStringList& Tags)
{
  FFilter.Categories = Categories;
  FFilter.FilterTags = Tags;
  // The categories shown are the view's own and stay with it.
  FView->SetShowCategories(Categories);
  UpdateTasks();
}

// Called while an item is dragged outside a planner and again when it is dropped. Each small month
// is asked for the day under the point, and a month without one loses its drop mark; on a drop
// they all lose it. A drop over no day moves nothing.
void TTasksForm::DragToCalendar(const QPoint& Global, bool Drop)
{
  QDate Day;
  for (TCalendarFrame* Mini : MiniCalendars)
  {
    // A null point, which in Qt is (0, 0), stands for being over no calendar, so the months are
    // not asked and every mark is removed.
    const QDate Under = Global.isNull() ? QDate() : Mini->DragOverAt(Global);
    if (Under.isValid())
      Day = Under;
    if (Drop || !Under.isValid())
      Mini->DragLeave();
  }
  // The selected events move to the day, each keeping its time of day and length.
  if (Drop && Day.isValid())
    DropToDate(*this, TDateTime::FromQDate(Day));
}

// --- Layouts and navigation ---

TSPBasePlanner* TTasksForm::ActivePlanner() const
{
  switch (FLayout)
  {
  case lyDay:
  case lySeveralDays:
    return DayViewDP;
  case lyWeek:
    return WeekViewWP;
  case lyMonth:
    return MonthViewMP;
  case lyYear:
    return YearViewYP;
  default:
    return nullptr;
  }
}

void TTasksForm::SetLayout(int Layout)
{
  // A number that is no known layout, for instance from the settings, becomes the month.
  if (Layout != lyDay && Layout != lySeveralDays && Layout != lyWeek && Layout != lyMonth && Layout != lyYear &&
      Layout != lyList)
    Layout = lyMonth;
  // Done while FLayout still holds the old value, as ActivePlanner reads it. An open edit is
  // cancelled and the source taken away, so that one planner at a time is attached. Between the
  // day and several-days layouts the same planner is detached and attached again.
  if (TSPBasePlanner* Old = ActivePlanner())
  {
    Old->CancelEdit();
    Old->SetSource(nullptr);
  }
  FLayout = Layout;
  Params::Calendar.Layout = Layout;
  for (size_t I = 0; I < std::size(LayoutOrder); ++I)
    LayoutBtns[I]->setChecked(LayoutOrder[I] == Layout);
  if (TSPBasePlanner* Planner = ActivePlanner())
  {
    PlannersPC->setCurrentWidget(Planner);
    if (Layout == lyDay || Layout == lySeveralDays)
    {
      DayViewDP->SetViewMode(0);
      // The day count is set before the source is attached below, so the planner has its new range
      // by then.
      DayViewDP->SetDayCount(Layout == lyDay ? 1 : Params::Calendar.DaysCount);
    }
    Planner->SetSource(TasksSource);
    // The day opens on the working hours.
    if (Layout == lyDay || Layout == lySeveralDays)
      DayViewDP->BringTimeToView(TDateTime(Params::Calendar.WorkStart / 1440.0));
  }
  else
    PlannersPC->setCurrentWidget(ListPage);
  FDirection = 0;
  UpdateView();
}

// Moves the date by Step periods of the current layout, backwards when Step is negative. With
// several days the step is the whole range: at a DaysCount of 3, one step forward from the 10th
// goes to the 13th. The list moves by a week, the length of range UpdateView gives it.
void TTasksForm::NavigateBy(int Step)
{
  TDateTime Date = TaskDate.IsNone() ? Today() : TaskDate;
  switch (FLayout)
  {
  case lyDay:
    Date = IncDays(Date, Step);
    break;
  case lySeveralDays:
    Date = IncDays(Date, Step * Params::Calendar.DaysCount);
    break;
  case lyWeek:
    Date = IncDays(Date, 7 * Step);
    break;
  case lyMonth:
    Date = IncMonth(Date, Step);
    break;
  case lyYear:
    Date = IncMonth(Date, 12 * Step);
    break;
  default:
    Date = IncDays(Date, 7 * Step);
    break;
  }
  // NavigateBy passes direction 2 to the several-days range, while choosing a day, going to today
  // or changing the layout passes 0.
  FDirection = 2;
  SetTaskDate(Date);
  UpdateView();
}

void TTasksForm::GoToday()
{
  FDirection = 0;
  SetTaskDate(Today());
  UpdateView();
}

// Reached from SetTaskDate, where the date is stored already and the call below returns at once,
// or directly with a new date, where that call comes back here one time before the second
// UpdateView.
void TTasksForm::ShowDate(TDateTime Date)
{
  SetTaskDate(Date);
  UpdateView();
}

// Has an effect in the two layouts of DayViewDP only; the others have no time axis to scroll here.
// The value is a part of a day, so 0.5 is noon.
void TTasksForm::ShowTimeOfDay(double TimeOfDay)
{
  if (FLayout == lyDay || FLayout == lySeveralDays)
    DayViewDP->BringTimeToView(TDateTime(TimeOfDay));
}

// Moves the active planner to TaskDate, derives the shown range and the cell to select, then makes
// sure the items are filled and brings caption, months and birthdays along. FRequested is cleared
// first, so that a request the planner makes while its date is set can be noticed at the end.
// FShownEnd is the day after the last one shown.
void TTasksForm::UpdateView()
{
  if (TaskDate.IsNone())
    TaskDate = Today();
  const TDateTime Date = TaskDate;
  FUpdating = true;
  FRequested = false;
  int Col = 0, Row = 0;
  switch (FLayout)
  {
  case lyDay:
    DayViewDP->SetDate(Midnight(Date));
    FShownStart = Midnight(Date);
    FShownEnd = IncDays(FShownStart, 1);
    break;
  case lySeveralDays:
  {
    const int Days = Params::Calendar.DaysCount;
    // The first day depends on the range shown before, on the new date and on the direction, so
    // the planner's old date has to be read before SetDate replaces it. When the planner has no
    // date yet, the new one stands in for it.
    const TDateTime First = SeveralDaysFirst(DayViewDP->Date().IsNone() ? Date : DayViewDP->Date(), Days, Date,
                                             FDirection, StartOfTheWeek(Date));
    DayViewDP->SetDate(First);
    FShownStart = First;
    FShownEnd = IncDays(First, Days);
    // The column is the distance from the first day: with First on the 10th and the date on the
    // 12th it is 2. The clamp keeps it within the range if the date lies outside.
    Col = std::clamp(static_cast<int>(DayOf(Date) - DayOf(First)), 0, Days - 1);
    break;
  }
  case lyWeek:
    WeekViewWP->SetDate(Date);
    FShownStart = WeekViewWP->StartDate();
    FShownEnd = IncDays(FShownStart, 7);
    // In the week planner the days are counted as rows, so the fourth day has row 3.
    Row = static_cast<int>(DayOf(Date) - DayOf(FShownStart));
    break;
  case lyMonth:
    MonthViewMP->SetDate(Date);
    FShownStart = MonthViewMP->StartDate();
    FShownEnd = IncDays(FShownStart, 7 * MonthViewMP->WeekCount());
    // Full weeks since the first day shown: a date 17 days after it is in row 2. The column is the
    // weekday counted from 0 and translated by RealToVisible, since the settings can hide
    // weekdays.
    Row = static_cast<int>((DayOf(Date) - DayOf(FShownStart)) / 7);
    Col = MonthViewMP->RealToVisible((DayOfTheConfiguredWeek(Date) - 1));
    break;
  case lyYear:
  {
    const QDate Day = Date.ToQDate();
    const int Months = YearViewYP->MonthCount();
    const QDate First(YearViewYP->Year(), std::max(YearViewYP->StartMonth(), 1), 1);
    // The year view stays where it is while it shows the date. With 12 months from January 2024,
    // 15 March 2025 is past the end and moves the view to 2025. A shorter view starts at the
    // date's own month instead. The start month is raised to at least 1 because QDate has no month
    // 0.
    if (YearViewYP->Year() == 0 || Day < First || Day >= First.addMonths(Months))
    {
      YearViewYP->SetYear(Day.year());
      YearViewYP->SetStartMonth(Months == 12 ? 1 : Day.month());
    }
    // Read back from the planner, as its year and start month may just have changed.
    const QDate Shown(YearViewYP->Year(), std::max(YearViewYP->StartMonth(), 1), 1);
    FShownStart = TDateTime::FromQDate(Shown);
    FShownEnd = TDateTime::FromQDate(Shown.addMonths(Months));
    break;
  }
  default:
  {
    FShownStart = StartOfTheWeek(Date);
    FShownEnd = IncDays(FShownStart, 7);
    break;
  }
  }
  if (TSPBasePlanner* Planner = ActivePlanner(); Planner && FLayout != lyYear)
  {
    if (FLayout == lyDay || FLayout == lySeveralDays)
    {
      // The part of the day in minutes, divided by the minutes of a row: 9:00 is 0.375 * 1440 =
      // 540, which at 30 minutes a row gives row 18. The lower limit of 1 avoids a division by
      // zero, and the clamp keeps the row within the planner.
      const double Minutes = (Date.Instant() - DayOf(Date)) * 1440;
      Row = std::clamp(static_cast<int>(Minutes / std::max(DayViewDP->MinutesPerRow(), 1)), 0,
                       std::max(DayViewDP->RowCount() - 1, 0));
    }
    TSPCellRect Cell;
    Cell.Left = Cell.Right = Col;
    Cell.Top = Cell.Bottom = Row;
    Planner->SetSelection(Cell);
  }
  FUpdating = false;
  // Back to the ordinary direction, so a caller that wants another has to set it before each
  // update.
  FDirection = 2;
  // A planner asks for its items only when its range moved; the list and a planner that came
  // back to the range it had are filled here.
  if (!FRequested)
    RequestItems(FShownStart, FShownEnd);
  UpdateCaption();
  UpdateCalendarDate();
  UpdateBirthdayLB();
}

// Shows nothing unless a forecast source is connected and has a forecast for the day. The flag
// passed with it is true where the system's locale uses US units.
void TTasksForm::SetWeatherHint(const QPoint& Point, TDateTime Day)
{
  if (!OnForecast)
    return;
  const std::optional<TDayForecast> Forecast = OnForecast(Day);
  if (Forecast)
    QToolTip::showText(Point, WeatherHintText(*Forecast, QLocale().measurementSystem() == QLocale::ImperialUSSystem),
                       this);
}

// Lists the birthdays for TaskDate under the planners, not under the list. A failed read is logged
// and leaves Lines empty, which hides the box just as a day without birthdays does. The height is
// fixed to the number of lines.
void TTasksForm::UpdateBirthdayLB()
{
  BirthdayLB->clear();
  std::vector<TBirthdayLine> Lines;
  if (FLayout != lyList)
  {
    try
    {
      Lines = BirthdayLines(GetContactDates(FDB), TaskDate, Params::HidePrivateOf(itContact));
    }
    catch (const Exception& Error)
    {
      LogAdd("Contact dates not read: " + Error.Message());
    }
  }
  for (const TBirthdayLine& Line : Lines)
  {
    auto* Row = new QListWidgetItem(Line.Text, BirthdayLB);
    Row->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(Line.idContact));
  }
  const int ItemHeight = BirthdayLB->fontMetrics().height() + 4;
  BirthdayLB->setFixedHeight(BirthdayListHeight(static_cast<int>(Lines.size()), ItemHeight));
  BirthdayLB->setVisible(!Lines.empty());
}

void TTasksForm::UpdateCaption()
{
  const QLocale Locale;
  // FShownEnd is exclusive, so a week that ends at the 17th is shown as ending on the 16th.
  const TDateTime Last = IncDays(FShownEnd, -1);
  int Period = 4;
  QString Caption;
  switch (FLayout)
  {
  case lyDay:
    Period = 0;
    Caption = Locale.toString(FShownStart.ToQDate(), QLocale::LongFormat);
    break;
  case lyMonth:
  {
    Period = 2;
    // The month shown belongs to the current date and not to the first cell, which may lie in the
    // month before.
    const QDate Middle = TaskDate.ToQDate();
    Caption = Locale.standaloneMonthName(Middle.month()) + u' ' + QString::number(Middle.year());
    break;
  }
  case lyYear:
    Period = 3;
    Caption = QString::number(FShownStart.ToQDate().year());
    // A range across a new year names both: July 2024 to June 2025 gives 2024–2025.
    if (Last.ToQDate().year() != FShownStart.ToQDate().year())
      Caption += u'–' + QString::number(Last.ToQDate().year());
    break;
  default:
    Period = FLayout == lyWeek || Params::Calendar.DaysCount == 7 ? 1 : 4;
    Caption = Locale.toString(FShownStart.ToQDate(), QLocale::ShortFormat) + QStringLiteral(" – ") +
              Locale.toString(Last.ToQDate(), QLocale::ShortFormat);
    break;
  }
  PeriodLab->setText(Caption);
  const QString Word = GetLangSubStr(PeriodTexts, Period);
  NavLeftBtn->setToolTip(GetLangStr(BackText).arg(Word));
  NavRightBtn->setToolTip(GetLangStr(ForwardText).arg(Word));
  if (FLayout == lyYear)
    WeekLab->clear();
  else
  {
    // QDate counts ISO weeks, which begin on Monday. A week that starts on Sunday therefore
    // touches two of them and shows both numbers.
    const int FirstWeek = FShownStart.ToQDate().weekNumber();
    const int LastWeek = Last.ToQDate().weekNumber();
    WeekLab->setText(GetLangStr(WeekText) + u' ' + QString::number(FirstWeek) +
                     (LastWeek != FirstWeek ? u'–' + QString::number(LastWeek) : QString()));
  }
}

void TTasksForm::UpdateCalendarDate()
{
  if (MiniCalendars.empty())
    return;
  const QDate Date = TaskDate.ToQDate();
  QDate First = MiniCalendars.front()->Month();
  // The months stay while they show the date; else the first frame shows the date's month.
  if (Date < First || Date >= First.addMonths(static_cast<int>(MiniCalendars.size())))
    First = QDate(Date.year(), Date.month(), 1);
  FFollowingCalendar = true;
  for (size_t K = 0; K < MiniCalendars.size(); ++K)
  {
    // The frames show consecutive months, so frame K is K months after the first.
    MiniCalendars[K]->SetMonth(First.addMonths(static_cast<int>(K)));
    MiniCalendars[K]->SetSelectedDate(Date);
  }
  FFollowingCalendar = false;
}

void TTasksForm::UpdateCalendarCounts()
{
  // The days' counts are read again from the vault, not from the cache of before the change.
  ClearTaskCountCache();
  for (TCalendarFrame* Mini : MiniCalendars)
    Mini->UpdateCalendar();
}

// --- Loading ---

void TTasksForm::UpdateData()
{
  FLoading = true;
  ReloadCalendars();
  UpdateView();
  UpdateTasks();
  FLoading = false;
  if (OnWantWeather)
    OnWantWeather();
}

void TTasksForm::SetWeatherIcons(const std::map<int64_t, QImage>& Icons)
{
  for (TSPBasePlanner* Planner : {static_cast<TSPBasePlanner*>(DayViewDP), static_cast<TSPBasePlanner*>(WeekViewWP),
                                  static_cast<TSPBasePlanner*>(MonthViewMP), static_cast<TSPBasePlanner*>(YearViewYP)})
    Planner->SetWeatherIcons(Icons);
}

// A failed load is logged, and the list of calendars is still rebuilt from what is in memory.
void TTasksForm::ReloadCalendars()
{
  try
  {
    FView->GetCalendars().LoadAll();
  }
  catch (const Exception& Error)
  {
    LogAdd("Calendars not loaded: " + Error.Message());
  }
  UpdateCalendarsList();
}

void TTasksForm::SaveData()
{
  FView->SetShowCategories(FFilter.Categories);
  try
  {
    FView->Store();
  }
  catch (const Exception& Error)
  {
    LogAdd("Calendar view not stored: " + Error.Message());
  }
}

// Records the range before reading, because Refill takes it from these fields. FRequested tells
// UpdateView that the items have been filled and need no second read.
void TTasksForm::RequestItems(TDateTime Start, TDateTime End)
{
  FShownStart = Start;
  FShownEnd = End;
  FRequested = true;
  Refill(true);
}

// Fills the current layout from the task list, reading the vault first when Read is true. The
// selection is saved as ids, because the items and possibly the tasks behind them are replaced. A
// failed read is logged and the view is filled with what the list then holds.
void TTasksForm::Refill(bool Read)
{
  // The items the planner shows point into the list that may be read again: they go first.
  QStringList Kept = SelectedIDs(false);
  // An id set here beforehand takes the place of the old selection for one refill, then it is
  // reset to 0.
  if (FSelectAfter != 0)
    Kept = QStringList{QString::number(FSelectAfter)};
  FSelectAfter = 0;
  FFilter.KeepSelected = Kept;
  if (TSPBasePlanner* Planner = ActivePlanner())
  {
    // The edit and the selection refer to items of the source, so both end before the source is
    // emptied.
    Planner->CancelEdit();
    Planner->ClearSelected();
  }
  TasksSource->Clear();
  try
  {
    if (Read)
    {
      // A refresh running now compares with the list it was given: its result is stale.
      CancelSyncThread(&FView->GetTasks());
      FView->GetTasks().LoadTimeInterval(FShownStart, FShownEnd, tkEvents | tkToDos);
      ++FLoadCount;
    }
  }
  catch (const Exception& Error)
  {
    LogAdd("Events not loaded: " + Error.Message());
  }
  // A calendar made since the list was read (the default one, made with the first event, or
  // by a sync) is read with its events.
  TTaskList& Tasks = FView->GetTasks();
  for (int I = 0; I < Tasks.Count(); ++I)
    if (Tasks.Items(I)->GetidCalendar() != 0 && !Tasks.Items(I)->GetCalendar())
    {
      ReloadCalendars();
      break;
    }
  if (FLayout == lyList)
    FillList(Kept);
  else
    FillSource(Kept);
}

// Reads the shown range again. Before the first UpdateView there is no range, and nothing is done.
void TTasksForm::UpdateTasks()
{
  if (FShownEnd.IsNone())
    return;
  RequestItems(FShownStart, FShownEnd);
  UpdateCalendarCounts();
}

void TTasksForm::DBEvent(const QString& Name)
{
  if (FShownEnd.IsNone())
    return;
  // A category's name or colour shows on every item of it: the items are read again.
  if (Name == QLatin1String("CATEGORY"))
  {
    // Put off until control is back in the event loop, out of the alert. The conditions are tested
    // at that time, as an edit may have begun in between.
    QTimer::singleShot(0, this, [this] {
      if (!FLoading && !(ActivePlanner() && ActivePlanner()->Editing()))
        UpdateTasks();
    });
    return;
  }
  // Only this process writes a local vault, and its writes reach the view through the model's
  // change signal; a server's vault is written by other programs too.
  if (Name == QLatin1String("TASK") && !ExtractServerName(FDB.DatabaseName()).isEmpty())
    CreateSyncThread(FView->GetTasks(), this, FShownStart, FShownEnd);
}

bool TTasksForm::event(QEvent* Event)
{
  if (Event->type() != SyncThreadEvent)
    return TSyncForm::event(Event);
  TZELKItemList* Items = nullptr;
  QStringList* Deleted = nullptr;
  // False when there is no result for this list, for example after a cancel; the event counts as
  // handled all the same.
  if (GetSyncResult(&FView->GetTasks(), Items, Deleted))
  {
    // While the user types a title the refresh waits for the next change.
    if (!(ActivePlanner() && ActivePlanner()->Editing()))
      MergeTasks(*Items, *Deleted);
    // Done after the merge, which still uses the result's lists, and also when the result was
    // passed over because of an edit.
    CancelSyncThread(&FView->GetTasks());
  }
  return true;
}

// Works like Refill without the read: the ids of the selection are kept, the source is emptied,
// the list is changed and the view filled again. An open edit is not cancelled here, so the caller
// must have made sure there is none. The months' counts are renewed as well.
void TTasksForm::MergeTasks(TZELKItemList& Fresh, const QStringList& Gone)
{
  TTaskList& Tasks = FView->GetTasks();
  // The planners' items point into the list: they go before it changes.
  const QStringList Kept = SelectedIDs(false);
  TasksSource->Clear();
  MergeFreshEvents(Tasks, Fresh, Gone);
  FSelectAfter = 0;
  FFilter.KeepSelected = Kept;
  if (FLayout == lyList)
    FillList(Kept);
  else
    FillSource(Kept);
  UpdateCalendarCounts();
}

bool TTasksForm::Visible(TBaseTask& Item)
{
  // Looks for the term in title, location and text, ignoring case and surrounding spaces. An empty
  // term matches, since every string contains the empty one.
  const auto Find = [&Item](const QString& Term) {
    const QString Needle = Term.trimmed();
    return Item.GetTitle().contains(Needle, Qt::CaseInsensitive) ||
           Item.FLocation.contains(Needle, Qt::CaseInsensitive) || Item.FText.contains(Needle, Qt::CaseInsensitive);
  };
  return IsTaskVisible(Item, FFilter, 0, true, Find,
                       [this, &Item](int Field) { return FView->GetFieldText(Item, Field, false); });
}

// The item's data has to be the TBaseTask pointer FillSource stores; the static cast does not
// check it. No item gives null.
TBaseTask* TTasksForm::TaskOf(const TSPPlanItem* Item) const
{
  return Item ? static_cast<TBaseTask*>(Item->Data()) : nullptr;
}

// Makes one planner item for each task that passes the filter, orders them and restores the
// selection by id. The items point to the tasks without owning them.
void TTasksForm::FillSource(const QStringList& Kept)
{
  TSPBasePlanner* Planner = ActivePlanner();
  TTaskList& Tasks = FView->GetTasks();
  std::vector<TSPPlanItem*> Items;
  TasksSource->BeginUpdate();
  TasksSource->Clear();
  if (Planner)
    Planner->SetFindText(FFilter.FindText);
  for (int I = 0; I < Tasks.Count(); ++I)
  {
    TBaseTask* Task = Tasks.Items(I);
    if (!Visible(*Task))
      continue;
    TSPPlanItem* Item = TasksSource->Add();
    ModifyTaskSourceItem(*Task, *Item);
    Item->SetData(Task);
    Item->SetForcedOrder(I);
    Items.push_back(Item);
  }
  // Compares each place with the later ones and swaps when the later item should come first. The
  // swap is made in the source and in Items alike, so both keep the same order. Four items take 6
  // comparisons, and the cost grows with the square of their number.
  for (size_t A = 0; A < Items.size(); ++A)
    for (size_t B = A + 1; B < Items.size(); ++B)
      if (ComparePlanItems(Items[B], Items[A]))
      {
        TasksSource->Exchange(TasksSource->IndexOf(Items[A]), TasksSource->IndexOf(Items[B]));
        std::swap(Items[A], Items[B]);
      }
  TasksSource->EndUpdate();
  if (Planner)
    for (TSPPlanItem* Item : Items)
      if (Kept.contains(QString::number(TaskOf(Item)->GetidItem())))
        Planner->AddToSelected(Item);
  UpdateStatusBar();
}

void TTasksForm::FillList(const QStringList& Kept)
{
  // Keeps the handlers for folding and selection from treating the rebuild as the user's doing.
  FUpdating = true;
  TasksVT->clear();
  TasksVT->setColumnCount(3);
  TasksVT->setHeaderLabels({FView->GetFieldName(206), FView->GetFieldName(204), FView->GetFieldName(205)});
  TasksVT->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  TasksVT->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  TasksVT->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  TasksVT->header()->setStretchLastSection(false);
  std::map<int, QTreeWidgetItem*> Sections;
  const TDateTime Now = Today();
  // By start, then by title: the sections follow one another in time.
  TTaskList& Tasks = FView->GetTasks();
  std::vector<TBaseTask*> Shown;
  for (int I = 0; I < Tasks.Count(); ++I)
    if (Visible(*Tasks.Items(I)))
      Shown.push_back(Tasks.Items(I));
  // Tasks with the same start and title keep the order they have in the list, as the sort is
  // stable.
  std::stable_sort(Shown.begin(), Shown.end(), [](TBaseTask* A, TBaseTask* B) {
    const int Order = CompareDateTime(A->GetCalendarStartTime(), B->GetCalendarStartTime());
    return Order != 0 ? Order < 0 : QString::localeAwareCompare(A->GetTitle(), B->GetTitle()) < 0;
  });
  for (TBaseTask* Task : Shown)
  {
    const int Section = TaskSection(Task->GetCalendarStartTime(), Task->FCompletion, Now);
    QTreeWidgetItem* Parent = nullptr;
    // A task with a negative section, or with section 8, becomes a row of its own at the top
    // level, without a heading.
    if (Section >= 0 && Section != 8)
    {
      // The map gives a null pointer for a section not met before, and the reference stores the
      // new heading in the map. Headings are thus made with their first task, so no section is
      // empty and they stand in the order of their tasks.
      QTreeWidgetItem*& Head = Sections[Section];
      if (!Head)
      {
        Head = new QTreeWidgetItem(TasksVT);
        Head->setText(0, GetLangSubStr(/*lang*/ 17648, Section));
        Head->setData(0, Qt::UserRole + 1, Section);
        Head->setFirstColumnSpanned(true);
        QFont Bold = Head->font(0);
        Bold.setBold(true);
        Head->setFont(0, Bold);
      }
      Parent = Head;
    }
    auto* Row = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(TasksVT);
    Row->setText(0, Task->GetTitle());
    Row->setText(1, FView->GetFieldText(*Task, 204, false));
    Row->setText(2, FView->GetFieldText(*Task, 205, false));
    Row->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(Task->GetidItem()));
    // A negative completion means no check box at all; 60 shows an empty one and 100 a checked
    // one.
    if (Task->FCompletion >= 0)
      Row->setCheckState(0, Task->FCompletion >= 100 ? Qt::Checked : Qt::Unchecked);
    if (Kept.contains(QString::number(Task->GetidItem())))
    {
      Row->setSelected(true);
      // Without NoUpdate, making a row current would also change the selection, and the other kept
      // rows would lose theirs.
      TasksVT->setCurrentItem(Row, 0, QItemSelectionModel::NoUpdate);
    }
  }
  for (const auto& [Section, Head] : Sections)
    Head->setExpanded(!TaskIsSectionCollapsed(FCollapsed, Section));
  FUpdating = false;
  UpdateStatusBar();
  UpdateSelected(true);
}

// Counts the items shown and selected, adds up their durations and sets the find label, the filter
// button with its check marks and the status text from that. It reads the filter and the view as
// they stand, so it can be called after any change to either.
void TTasksForm::UpdateStatusBar()
{
  TTasksCounts Counts;
  const auto Add = [](TBaseTask* Task, int& Count, double& Duration) {
    if (!Task)
      return;
    ++Count;
    // In days, so 9:00 to 10:30 adds 0.0625. An end before the start adds 0 instead of lowering
    // the sum.
    Duration += std::max(0.0, DaysBetween(Task->GetCalendarStartTime(), Task->GetCalendarEndTime()));
  };
  if (FLayout == lyList)
  {
    for (QTreeWidgetItemIterator It(TasksVT); *It; ++It)
      if ((*It)->data(0, Qt::UserRole).isValid())
      {
        TBaseTask* Task = static_cast<TBaseTask*>(FView->GetTasks().FindItem((*It)->data(0, Qt::UserRole).toLongLong()));
        Add(Task, Counts.Count, Counts.Duration);
        if ((*It)->isSelected())
          Add(Task, Counts.Selected, Counts.SelectedDuration);
      }
  }
  else
  {
    for (int I = 0; I < TasksSource->Count(); ++I)
      Add(TaskOf(TasksSource->Items(I)), Counts.Count, Counts.Duration);
    if (TSPBasePlanner* Planner = ActivePlanner())
      for (int I = 0; I < Planner->SelectedCount(); ++I)
        Add(TaskOf(Planner->SelectedItems(I)), Counts.Selected, Counts.SelectedDuration);
  }
  const bool Finding = !FFilter.FindText.trimmed().isEmpty();
  FindLbl->setVisible(Finding);
  if (Finding)
  {
    FindLbl->setText(Counts.Count > 0 ? GetLangStr(FoundText).arg(Counts.Count) : GetLangStr(NotFoundText));
    FindLbl->setStyleSheet(Counts.Count > 0 ? QStringLiteral("color: #008000") : QStringLiteral("color: red"));
  }
  FindCB->setStyleSheet(Finding && Counts.Count == 0 ? QStringLiteral("color: red") : QString());
  // The find text is left out here: it has its own label and colour, and clearing the filter does
  // not clear it.
  const bool Filtered = !FFilter.Categories.isEmpty() || FFilter.HideCompleted || !FFilter.FilterTags.isEmpty() ||
                        !FFilter.ColumnFilter.isEmpty();
  FilterTBSMI->setText(GetLangStr(Filtered ? FilterOnText : FilterText));
  CategoriesFilterMI->setChecked(!FFilter.Categories.isEmpty());
  TagsFilterMI->setChecked(!FFilter.FilterTags.isEmpty());
  ClearFilterMI->setEnabled(Filtered);
  const Params::TStatusbarParams& Bar = Params::Statusbar;
  const QString Text = TasksStatusText(Counts, Bar.ItemsInViewShow, Bar.DurationShow, Bar.SelectedInViewShow);
  if (OnStatusText)
    OnStatusText(1, Text);
}
