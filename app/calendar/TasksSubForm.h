#pragma once

#include "foundation/core/DateTime.h"
#include "foundation/ui/SyncForm.h"

#include <QList>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IModuleHost;
class QAction;
class QLabel;
class QMenu;
class QPainter;
class QTimer;
class TVTEditDelegate;
class TBaseTask;
class TDB;
class TNodeTree;
class TTaskView;
class TUndoStack;
class TZELKItemList;
struct TTreeNode;

// The day agenda: the events and scheduled to-dos of the coming days in one list, a heading
// row per day, the day's items under it and a footer row closing the day's card. In agenda
// mode (no side-bar date) it lists today minus the days before to today plus the days after,
// with completion check boxes; in week mode the 7 days from the side-bar date, compact.
// Items are opened, added, ticked, retitled in place and dragged to another day here.
class TTasksSubForm : public TSyncForm
{
  Q_OBJECT

public:
  // Row kinds: a day's heading and its footer. The row's DataID is the day's offset (agenda
  // mode: from today; week mode: from the side-bar date).
  static constexpr uint8_t HeadingKind = 100;
  static constexpr uint8_t FooterKind = 200;

  TTasksSubForm(IModuleHost& Host, QWidget* Parent = nullptr);
  ~TTasksSubForm() override;

  // --- TSyncForm ---
  TUndoStack* GetUndoStack() override;
  void UpdateData() override;
  void SaveData() override;
  QString GetSelection(bool ForEdit) override;
  QString GetDisplayed() override;
  void AddTag(const QString& TagName) override;
  void DropToTrash() override;

  // A view's undo stack replaces the list's own (null: the list's own again).
  void SetUndoStack(TUndoStack* Stack);
  // Selects the rows of the ids unless every one is selected already.
  void SelectRecords(const QString& IDs);
  // The focused item moves to the time (planners drop it there), keeping its length.
  void DropToTime(bool AllDay, int Scale, TDateTime Time);

  // 0: agenda mode; else week mode from that day.
  TDateTime SideBarDate() const { return FSideBarDate; }
  void SetSideBarDate(TDateTime Value);
  bool WeekMode() const { return !FSideBarDate.IsNone(); }
  // The days the list reads: [LoadStart, LoadEnd).
  TDateTime LoadStart() const;
  TDateTime LoadEnd() const;
  // The shown days' offsets in order.
  std::vector<int> DayOffsets() const;
  TDateTime DayOfOffset(int Offset) const;

  // Reads the items of the shown days again and rebuilds the rows (the item to select: 0 keeps
  // the selection).
  void ReloadTasks(int64_t SelectID = 0);
  // Builds the rows from the items read.
  void UpdateTasks(int64_t SelectID = 0);
  // The vault's alerts: "TASK" starts a background read of the shown days, whose result is
  // merged; "CATEGORY" rebuilds.
  void DBEvent(const QString& Name);
  // How often the items were read from the vault in the window's thread.
  int LoadCount() const { return FLoadCount; }
  // Merges a background result: changed items replace theirs, gone ones leave.
  void MergeTasks(TZELKItemList& Fresh, const QStringList& Gone);

  TTaskView& View() const { return *FView; }
  TNodeTree* Tree() const { return TasksVT; }
  TBaseTask* TaskOf(const TTreeNode* Node) const;
  TBaseTask* FocusedTask() const;
  // The day a row stands for (the heading's, the footer's or the item row's heading's).
  TDateTime RowDate(const TTreeNode* Node) const;
  // The row with the next-appointment arrow, or null.
  TTreeNode* ArrowNode() const { return FArrowNode; }
  // What the empty list says in week mode (empty when there are items).
  QString EmptyText() const;

  // --- Commands ---
  void EditFocused();
  // A new event on the day (from its start to the next day), or a new to-do due that day.
  void AddEvent(TDateTime Day);
  void AddToDo(TDateTime Day);
  void DeleteSelected();
  void CopySelected(bool Cut);
  void Paste();
  // Ticks (completion 100) or clears (−1) the item; a read-only item refuses; false when
  // nothing changed.
  bool SetChecked(TBaseTask& Task, bool Checked);
  // Moves (or with Copy, copies) the items to the day, each keeping its time of day and
  // length, all in one write transaction; a cancelled series question stores nothing and
  // leaves every item where it was. False when nothing was stored.
  bool DropOnDay(const QList<int64_t>& IDs, TDateTime Day, bool Copy);
  // What a drop onto a day does by its source: this list's rows move (or are copied), the
  // focused to-do of a to-do list ("ToDosVT") gets its start on that day. False for a source
  // the list does not take.
  bool DropFromTree(TNodeTree* Source, TDateTime Day, bool Copy);
  // Each selected event becomes a to-do: one opens in its editor, several are stored at once
  // and counted in a message.
  void ConvertToToDos();
  // Each selected item becomes a note (one opens in the note window, several are stored at once).
  void ConvertToNotes();
  // Makes a note of an item: title, body (HTML), silent; the note's id, 0 for none. The program
  // installs the notes module's; without it the command is hidden.
  static inline std::function<int64_t(IModuleHost& Host, const QString& Title, const QString& Body, TBaseTask& Source,
                                      bool Silent)>
    MakeNote;
  // A link in an item's title: web pages, mail addresses, phone numbers and item links open
  // at once, anything else after asking; a missing local file may be taken out of the title.
  void OpenTitleLink(TBaseTask& Task, const QString& Url);
  // The links of an item's title in the order they appear.
  static QStringList TitleLinks(const QString& Title);
  // A double click on a row: an item opens, elsewhere an event is added on the row's day.
  // Within a second of a tick it does nothing.
  void RowDoubleClicked(const TTreeNode* Node);
  // The context menu's day and enabling for the row under the point (viewport coordinates).
  void PrepareMenu(const QPoint& Pos);
  // The context menu of the row at the point (viewport coordinates).
  void ShowContextMenu(const QPoint& Pos);

  // The weather module draws a day's forecast on its heading here (agenda mode, today and
  // later); the rectangle it drew the icon in becomes that day's hint area. Without it
  // headings show no weather.
  std::function<QRect(QPainter& Painter, const QRect& Heading, TDateTime Day)> OnDrawWeather;
  // The weather hint of a day over its icon (the calendar view's SetWeatherHint).
  std::function<void(const QPoint& Global, TDateTime Day)> OnWeatherHint;
  // A heading's day was clicked: the calendar goes there.
  std::function<void(TDateTime Day)> OnDateClick;

  TNodeTree* TasksVT = nullptr;
  // What an empty week says, over the list.
  QLabel* EmptyLbl = nullptr;
  QMenu* TaskPM = nullptr;
  // The weather menu, filled by the calendar module; it opens over the headings from today on
  // in place of TaskPM while it has items.
  QMenu* WeatherPM = nullptr;
  QAction* EditMI = nullptr;
  QAction* AddMI = nullptr;
  QAction* AddToDoMI = nullptr;
  QAction* DeleteMI = nullptr;
  QAction* GoToItemMI = nullptr;
  QAction* CutMI = nullptr;
  QAction* CopyMI = nullptr;
  QAction* PasteMI = nullptr;
  QAction* CopyLinkMI = nullptr;
  QAction* SendMailMI = nullptr;
  QMenu* TagsMI = nullptr;
  QAction* ShowInSch = nullptr;
  QMenu* ConvertToSMI = nullptr;
  QAction* SaveToDo = nullptr;
  QAction* SaveNote = nullptr;
  QAction* AdjustDates = nullptr;
  QAction* SendMail = nullptr;
  QMenu* CalendarMI = nullptr;
  QMenu* PriorityMI = nullptr;
  QMenu* CompletionMI = nullptr;
  QMenu* CategoryMI = nullptr;
  QMenu* StatusMI = nullptr;
  QAction* ReadOnlyMI = nullptr;
  QAction* HideComplMI = nullptr;
  QAction* PropMI = nullptr;

  // --- Drawing, for the delegate ---
  int DefaultRowHeight() const;
  int TimeColumnWidth() const;
  QString TimeText(TBaseTask& Task, TDateTime Day) const;
  QString HeadingText(TDateTime Day) const;
  // The heading's rectangle of the weather icon of a day, as last drawn (empty for none).
  QRect WeatherRect(int Offset) const;
  void NoteWeatherRect(int Offset, const QRect& Rect);
  // The title's rectangle in a row's title cell.
  QRect TitleRect(const QRect& Cell) const;
  // The day a drag now points at, or none.
  TDateTime DragDate() const { return FDragDate; }

protected:
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

private:
  void CreateTree();
  void CreateMenu();
  void UpdateMenu();
  void BuildRows(int64_t SelectID);
  bool Shows(TBaseTask& Task, TDateTime Day);
  QStringList SelectedIDs(bool ForEdit) const;
  void StoreTitle(int64_t idItem, const QString& Title);
  // Up and Down skip headings and footers; a printable key starts the title editor.
  bool TreeKey(QKeyEvent* Key);
  void MoveFocus(int Step, bool Extend);
  void StartTitleEdit(const QString& Typed);
  void TreeClick(QMouseEvent* Mouse);
  void TreeDrop(QDropEvent* Drop);
  TDateTime DropDateAt(const QPoint& Pos) const;
  // Adds the tag to the selected items that may be changed, or takes it off them.
  void ToggleTag(const QString& Tag, bool Add);
  void SetPriority(int Priority);
  void SetCompletion(int Completion);
  void SetCategory(int32_t idCategory);
  void SetCalendar(int32_t idCalendar);
  void SetPrivacy(int Status);
  void ToggleReadOnly();
  // Changes the listed events and to-dos as one undo step.
  void ChangeApart(const QString& IDs, const std::function<void(TBaseTask&)>& Change);
  void ShowError(const QString& Message);

  IModuleHost& FHost;
  TDB& FDB;
  std::unique_ptr<TTaskView> FView;
  std::unique_ptr<TUndoStack> FOwnUndo;
  TUndoStack* FUndoStack = nullptr;
  TVTEditDelegate* FDelegate = nullptr;
  TDateTime FSideBarDate;
  TDateTime FTaskDate;
  TDateTime FDragDate;
  TDateTime FLastLoadStartDate;
  TDateTime FLastLoadEndDate;
  TTreeNode* FArrowNode = nullptr;
  std::vector<QRect> FWeatherIconRects;
  int FLoadCount = 0;
  bool FEventsChanged = true;
  bool FRebuilding = false;
  // When a check box last changed: a double click within a second of it is the tick's.
  TDateTime FCheckTime;
  QTimer* FScrollTimer = nullptr;
  int FScrollStep = 0;
};
