#pragma once

#include "app/calendar/TaskViewRoutines.h"
#include "app/calendar/TasksRoutines.h"
#include "foundation/ui/SyncForm.h"

#include <QImage>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <vector>

class IModuleHost;
class QAction;
class QDropEvent;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPoint;
class QStackedWidget;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCalendarFrame;
class TSubCalFrame;
class TAttachmFilesFrame;
class TBaseTask;
class TDB;
class TLinksFrame;
class TSPBasePlanner;
class TNodeTree;
class TSPDayPlanner;
class TSPMonthPlanner;
class TSPPlanItem;
class TSPPlannerSource;
class TSPWeekPlanner;
class TSPYearPlanner;
class TTaskView;
class TUndoStack;
class TZELKItemList;

// The calendar module's view: the events and scheduled to-dos of the vault in a day, several
// days, week, month or year layout, or as a list grouped by date; the mini-calendars and the
// calendars with their check boxes and colours on the left, the navigation and the filters on
// top. Typing into a cell makes an event; Enter opens it, Del deletes, the clipboard copies.
class TTasksForm : public TSyncForm, public ITasksView
{
  Q_OBJECT

public:
  // The layouts by their stored numbers.
  enum TLayout
  {
    lyDay = 0,
    lySeveralDays = 1,
    lyMonth = 2,
    lyYear = 3,
    lyList = 4,
    lyWeek = 10,
  };

  TTasksForm(IModuleHost& Host, QWidget* Parent = nullptr);
  ~TTasksForm() override;

  // --- TSyncForm ---
  TUndoStack* GetUndoStack() override;
  void UpdateData() override;
  void SaveData() override;
  void SelectRecord(const QString& Params, int64_t idItem) override;
  QString GetSelection(bool ForEdit) override;
  // The events the view shows (its range, calendars and filter), to-dos left out.
  QString GetDisplayed() override;
  void DropToTrash() override;
  // The agenda's selected items dropped on a planner cell of that span: a whole day takes them
  // keeping their times of day, a time cell takes the focused item at its start.
  void DropAgendaAt(TDateTime Start, TDateTime End);
  // The focused to-do of a to-do list ("ToDosVT") dropped on a planner cell of that span: a
  // whole day gives it that day, a time cell that time.
  void DropToDoAt(TNodeTree& ToDoTree, TDateTime Start, TDateTime End);

  // --- ITasksView ---
  TBaseTaskList& GetTaskList() override;
  QString GetEditSelection() override;
  void UpdateTasks() override;
  void ShowDate(TDateTime Date) override;
  void ShowTimeOfDay(double TimeOfDay) override;

  int Layout() const { return FLayout; }
  void SetLayout(int Layout);
  TSPBasePlanner* ActivePlanner() const;
  TSPPlannerSource& Source() const { return *TasksSource; }
  TTaskView& View() const { return *FView; }
  TTasksFilter& Filter() { return FFilter; }
  // Shows only the items of these categories (ids as text) and tags; empty lists are no filter.
  void SetFilter(const QStringList& Categories, const QStringList& Tags);
  // The first and the day after the last day the layout shows.
  TDateTime ShownStart() const { return FShownStart; }
  TDateTime ShownEnd() const { return FShownEnd; }

  // Navigation: a period back or forward, today, and a date.
  void NavigateBy(int Step);
  void GoToday();
  void UpdateView();
  void UpdateCaption();
  void UpdateCalendarDate();
  // The mini-calendars count the days' events again.
  void UpdateCalendarCounts();
  void UpdateStatusBar();
  void UpdateCalendarsList();
  // The list's preview follows its selected item (Force: also when it is the one shown).
  void UpdateSelected(bool Force);
  void UpdateTabButtons();
  void UpdateTags();
  // The contacts' dates of the calendar's date and the two days after it, under the planners.
  void UpdateBirthdayLB();

  // The commands on the selected items.
  void NewEvent();
  void EditSelected();
  void DeleteSelected();
  void CopySelected(bool Cut);
  void Paste();

  // The vault's alerts: "TASK" starts a refresh of the shown days, whose result is merged into
  // the items; "CATEGORY" reads the items again.
  void DBEvent(const QString& Name);
  // How often the view read its days' items from the vault.
  int LoadCount() const { return FLoadCount; }

  // Shows the day's weather as a hint at the point; nothing while no forecast source gives one.
  void SetWeatherHint(const QPoint& Point, TDateTime Day);
  std::function<std::optional<TDayForecast>(TDateTime Day)> OnForecast;
  // Asked on every refresh of the view for a fresh forecast.
  std::function<void()> OnWantWeather;
  // The weather pictures of the days, by day number, for every planner's day captions.
  void SetWeatherIcons(const std::map<int64_t, QImage>& Icons);

  // The texts of the status line go here (panel, text).
  std::function<void(int, const QString&)> OnStatusText;

  QToolButton* NavLeftBtn = nullptr;
  QToolButton* NavRightBtn = nullptr;
  QToolButton* TodayBtn = nullptr;
  QToolButton* NewEventBtn = nullptr;
  QLabel* PeriodLab = nullptr;
  QLabel* WeekLab = nullptr;
  QLineEdit* FindCB = nullptr;
  QLabel* FindLbl = nullptr;
  QToolButton* FilterTBSMI = nullptr;
  QAction* CategoriesFilterMI = nullptr;
  QAction* TagsFilterMI = nullptr;
  QAction* HideCompletedMI = nullptr;
  QAction* ClearFilterMI = nullptr;
  std::vector<QToolButton*> LayoutBtns;
  QWidget* CalendarPan = nullptr;
  // The side panel: month calendars and the week's agenda (CalendarPan is it).
  TSubCalFrame* SubCal = nullptr;
  std::vector<TCalendarFrame*> MiniCalendars;
  QTreeWidget* CalendarsLB = nullptr;
  QStackedWidget* PlannersPC = nullptr;
  TSPDayPlanner* DayViewDP = nullptr;
  TSPWeekPlanner* WeekViewWP = nullptr;
  TSPMonthPlanner* MonthViewMP = nullptr;
  TSPYearPlanner* YearViewYP = nullptr;
  QWidget* ListPage = nullptr;
  QLineEdit* TasksAddNewVT = nullptr;
  QTreeWidget* TasksVT = nullptr;
  QWidget* PreviewPnl = nullptr;
  QWidget* TabBtnsPnl = nullptr;
  QToolButton* MainTabBtn = nullptr;
  QToolButton* AttachmTabBtn = nullptr;
  QToolButton* ReferencesTabBtn = nullptr;
  QWidget* TagsPnl = nullptr;
  QToolButton* TagsAddBtn = nullptr;
  QStackedWidget* PageControl1 = nullptr;
  QWidget* NotesTS = nullptr;
  QWidget* AttachmTS = nullptr;
  QWidget* ReferencesTS = nullptr;
  QTextBrowser* NotesMem = nullptr;
  TAttachmFilesFrame* AttachmFrame1 = nullptr;
  TLinksFrame* LinksFrame1 = nullptr;
  QListWidget* BirthdayLB = nullptr;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  bool event(QEvent* Event) override;

private:
  void CreateTopBar();
  void CreateCalendarPan();
  void CreatePlanners();
  void CreateListPage();
  // The item the list's preview shows: the focused selected row's.
  TBaseTask* PreviewTask() const;
  // The quick-entry line's title becomes an all-day event on the calendar's date.
  void QuickEntry();
  // Stores a typed title as an event in the first selected writable calendar and selects it
  // once the items are read again; false when nothing was stored.
  bool StoreTypedEvent(const QString& Typed, TDateTime Start, TDateTime End, bool AllDay);
  void CreateKeys();
  void ApplySettings();
  void ReloadCalendars();
  // Loads the events and to-dos of [Start, End) and fills the source.
  void RequestItems(TDateTime Start, TDateTime End);
  // Fills the source or the list again from the items read (Read: read them first).
  void Refill(bool Read);
  void FillSource(const QStringList& Kept);
  // Takes the changed and new events of a refresh and drops the gone ones, then refills.
  void MergeTasks(TZELKItemList& Fresh, const QStringList& Gone);
  void FillList(const QStringList& Kept);
  bool Visible(TBaseTask& Item);
  TBaseTask* TaskOf(const TSPPlanItem* Item) const;
  QStringList SelectedIDs(bool EditableOnly) const;
  void InsertItem(TSPPlanItem* Item);
  void ItemSave(TSPPlanItem* Item);
  void StoreNewItem(TSPPlanItem* Item);
  void MoveItem(TSPPlanItem* Item);
  void ShowMoreItems(TDateTime Day);
  // A planner's events dragged over a screen point, or dropped there: a mini-calendar's day
  // under it takes them.
  void DragToCalendar(const QPoint& Global, bool Drop);
  // The agenda's items, or a to-do list's focused to-do, dragged over a planner: a cell under
  // the pointer takes them.
  bool AgendaDragOverPlanner(TSPBasePlanner& Planner, QDropEvent* Drag);
  void CalendarMenu(const QPoint& Pos);
  // The first selected calendar the user may write to, 0 for none.
  int32_t FirstWritableCalendar();
  TDateTime FocusedDate() const;
  // The calendar's date becomes the focused cell's.
  void FollowFocusedCell();

  IModuleHost& FHost;
  TDB& FDB;
  std::unique_ptr<TTaskView> FView;
  std::unique_ptr<TUndoStack> FUndoStack;
  TSPPlannerSource* TasksSource = nullptr;
  TTasksFilter FFilter;
  int FLayout = lyMonth;
  // 0 none, 1 one step, 2 done, 3 back.
  int FDirection = 2;
  TDateTime FShownStart;
  TDateTime FShownEnd;
  int32_t FCollapsed = 0;
  bool FUpdating = false;
  bool FFilling = false;
  int FLoadCount = 0;
  QHBoxLayout* TagsRow = nullptr;
  // The item the preview shows, 0 for none.
  int64_t FPreviewID = 0;
  // The mini-calendars are being set to the view's date.
  bool FFollowingCalendar = false;
  // The items were read during the current UpdateView.
  bool FRequested = false;
  // The item to select once the items are read again.
  int64_t FSelectAfter = 0;
};
