#pragma once

#include <QDate>
#include <QWidget>
#include <functional>
#include <vector>

class IModuleHost;
class QSplitter;
class TCalendarFrame;
class TTasksSubForm;

// The calendar view's side panel: month calendars in rows and columns at the top, a splitter,
// and under it the agenda of the week from the chosen day. Dragging the splitter chooses how
// many rows of calendars show, whole rows only; dragged to the bottom it hides the agenda. The
// choice is kept per owner view.
class TSubCalFrame : public QWidget
{
  Q_OBJECT

public:
  TSubCalFrame(IModuleHost& Host, int OwnerView, QWidget* Parent = nullptr);

  // --- The layout's arithmetic, in pixels at 96 dpi ---
  static constexpr int CalendarWidth = 216;
  static constexpr int CalendarHeight = 200;
  static constexpr int SideMargin = 28;
  // The room the agenda keeps under the calendars, and how near the bottom a drag hides it.
  static constexpr int AgendaRoom = 50;
  static constexpr int HideDistance = 25;
  static constexpr int SplitterHeight = 3;
  // Calendars per row in a panel of that width (at least 1).
  static int ColumnsFor(int Width);
  // Rows of calendars in a panel of that height for the chosen rows (−1: all that fit).
  static int RowsFor(int Height, int ChosenRows);
  // Where a splitter dragged to NewSize settles: whole rows that leave the agenda its room, or
  // the whole height when it comes within HideDistance of the bottom.
  static int SnapSplitter(int NewSize, int Height);

  int OwnerView() const { return FOwnerView; }
  int CalCols() const { return FCalCols; }
  int CalRows() const { return FCalRows; }
  int CalendarsCount() const { return static_cast<int>(FCalendars.size()); }
  const std::vector<TCalendarFrame*>& Calendars() const { return FCalendars; }
  TTasksSubForm* TasksFrm() const { return FTasksFrm; }
  QDate CurDate() const { return FCurDate; }

  // Every calendar again, then the agenda from the chosen day.
  void UpdateData();
  // The splitter was dragged to NewSize: it snaps, the choice is stored and the panel laid out.
  void MoveSplitter(int NewSize);
  // A calendar's day was picked: the others keep consecutive months around it.
  void CalendarDateChanged(TCalendarFrame* Calendar);

  // A calendar was made (the owner gives it its event counts and drops).
  std::function<void(TCalendarFrame*)> OnCalendarCreated;
  // The calendars were made or freed.
  std::function<void()> OnCalendarsChanged;

  QWidget* CalendarsPan = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* TasksPan = nullptr;

signals:
  // The chosen day changed by a pick in a calendar.
  void DateChanged(QDate Day);

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  // Rows and columns for the panel's size, then the calendars.
  void FrameResize();
  void UpdateCalendars();
  void PlaceSplitter();

  int FOwnerView;
  int FCalCols = 1;
  int FCalRows = 1;
  QDate FCurDate;
  std::vector<TCalendarFrame*> FCalendars;
  std::vector<QWidget*> FRows;
  TTasksSubForm* FTasksFrm = nullptr;
  bool FLaying = false;
};
