#pragma once

#include <QDate>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;
class TCalendarGrid;

// A month as a small grid of week rows with week numbers: today, the selected day, the days
// with events and the days off are marked. A day is picked by click, arrow keys, Page Up/Down
// (a month) or the wheel (a week); the arrows beside the caption page months, a press on the
// caption opens a menu of the nine months around the shown one, and the calendar's events can
// be dropped onto a day.
class TCalendarFrame : public QWidget
{
  Q_OBJECT

public:
  explicit TCalendarFrame(QWidget* Parent = nullptr);

  // The first day of the shown month.
  QDate Month() const { return FMonth; }
  void SetMonth(QDate Value);
  QDate SelectedDate() const { return FSelectedDate; }
  void SetSelectedDate(QDate Value);
  // Also show the days of the month before in the first week row, and of the month after.
  bool First() const { return FFirst; }
  void SetFirst(bool Value);
  bool Last() const { return FLast; }
  void SetLast(bool Value);
  // The frame pages from its own month rather than from the selected day.
  bool StandAlone() const { return FStandAlone; }
  void SetStandAlone(bool Value) { FStandAlone = Value; }

  // The events on a day; nothing is counted without it.
  std::function<int(QDate Day)> OnCountEvents;
  // Rebuilds the grid: the month, the week numbers and the days' event counts.
  void UpdateCalendar();

  // The first day of the first week row.
  QDate CalendarStartDate() const { return FCalendarStartDate; }
  // The day a grid cell (column and row 1 to 7 and 1 to 6) stands for, invalid when the cell
  // shows none; the cell of a point of the grid.
  QDate CellDate(int Col, int Row) const;
  bool CellAt(const QPoint& GridPoint, int& Col, int& Row) const;
  // The event count of a shown day, as read by the last UpdateCalendar.
  int EventCount(QDate Day) const;
  QString Caption() const;
  // The hint the pointer armed last over the grid (empty over a day without events).
  QString HintText() const { return FHintText; }

  // A drag of events at a screen point: whether a shown day is under it (that day is framed
  // meanwhile); the day a drop there goes to, invalid for none. DragLeave drops the frame.
  QDate DragOverAt(const QPoint& GlobalPoint);
  void DragLeave();

  // The month menu built for the shown month (nine items, the shown month in the middle).
  QMenu* MonthsMenu();

  QWidget* DateLab = nullptr;
  QToolButton* PrevMonthBtn = nullptr;
  QToolButton* NextMonthBtn = nullptr;
  QLabel* CaptionLab = nullptr;
  TCalendarGrid* CalendarSG = nullptr;

signals:
  // The user chose a day by a click.
  void DateClick();
  void DateDblClick();
  // The selected day changed, by the user or by SetSelectedDate.
  void DateChanged();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  friend class TCalendarGrid;
  // A day chosen by the user: the month follows it.
  void SetDateFromUser(QDate Value);
  void StepMonth(int Months);
  void ShowMonthsMenu();

  QDate FMonth;
  QDate FCalendarStartDate;
  QDate FSelectedDate;
  bool FFirst = false;
  bool FLast = false;
  bool FStandAlone = false;
  int FDragCol = -1;
  int FDragRow = -1;
  // The event counts of the 42 cells.
  int FCounts[42] = {};
  QString FHintText;
  QMenu* FMonthsPM = nullptr;
};

// The grid of a month frame: row 0 the weekdays, column 0 the week numbers.
class TCalendarGrid : public QWidget
{
  Q_OBJECT

public:
  explicit TCalendarGrid(TCalendarFrame& Frame);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int ColWidth() const;
  int RowHeight() const;
  int LeftMargin() const;
  QRect CellRect(int Col, int Row) const;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

private:
  void PaintCell(QPainter& Painter, int Col, int Row);

  TCalendarFrame& FFrame;
  int FHotCol = -1;
  int FHotRow = -1;
};
