/*
 * Shows seven consecutive days as rows, starting at FStartDate. A new date or week start goes
 * through ApplyViewSettings, which moves the range, sizes the seven day lists and then has them
 * filled again. SetDate also asks the source for the items of the new range. Painting lays down
 * captions and separators first and the items last, on top.
 */
#include "controls/planner/WeekPlanner.h"

#include "controls/planner/DayPlanner.h"
#include "controls/planner/PlannerPaint.h"
#include "foundation/core/Clock.h"

#include <QPainter>
#include <cmath>

TSPWeekPlanner::TSPWeekPlanner(QWidget* parent) : TSPDayRowsPlanner(parent)
{
  SetRowCount(7);
  Columns().Add();
  FDate = TDateTime(std::floor(Clock::Now().Value()));
  ApplyViewSettings();
}

TSPWeekPlanner::~TSPWeekPlanner() = default;

void TSPWeekPlanner::SetDate(TDateTime value)
{
  if (value == FDate)
    return;
  FDate = TDateTime(std::floor(value.Value()));
  ApplyViewSettings();
  if (FSource)
    FSource->RequestItems(FStartDate, FStartDate + 7);
}

void TSPWeekPlanner::DoWeekStartChange()
{
  ApplyViewSettings();
}

void TSPWeekPlanner::ApplyViewSettings()
{
  // A vertical move scrolls just far enough to show the date: with rows for the 1st to the 7th,
  // going to the 8th makes it the last row and the 2nd the first. A horizontal move shifts by
  // whole weeks and keeps the weekday of the first row. Otherwise, or while no start is set, the
  // range begins at the week start.
  if (NavigateType() == sntVert && FStartDate.Value() != 0)
  {
    if (FDate >= FStartDate + 7)
      FStartDate = FDate - 6;
    else if (FDate < FStartDate)
      FStartDate = FDate;
  }
  else if (NavigateType() == sntHoriz && FStartDate.Value() != 0)
  {
    while (FDate >= FStartDate + 7)
      FStartDate += 7;
    while (FDate < FStartDate)
      FStartDate -= 7;
  }
  else
    FStartDate = StartOfWeek(FDate, WeekStart());
  // The move type counts for one change only; the next one aligns to the week start unless it is
  // set again.
  SetNavigateType(sntNone);
  SetListCount(7, FStartDate, 1);
  ReadItems();
}

TDateTime TSPWeekPlanner::CellDate(int col, int row) const
{
  if (col != 0 || row < 0 || row >= 7)
    return TDateTime(-1);
  return FStartDate + row;
}

int TSPWeekPlanner::ColumnOfDay(int, int dayInRow) const
{
  // A row holds a single day: -1 stands for a day before it, -2 for one after it.
  return dayInRow == 0 ? 0 : (dayInRow > 0 ? -2 : -1);
}

void TSPWeekPlanner::ReadItem(TSPPlanItem* item, double offset)
{
  const double start = item->StartTime().Value() + offset;
  const double end = item->EndTime().Value() + offset;
  for (int day = 0; day < ItemListCount(); ++day)
  {
    const double date = (FStartDate + day).Value();
    // Both comparisons are strict, so an item from 22:00 to midnight stays on its own day, while
    // one ending at 01:00 is added to both days.
    if (start < date + 1 && end > date)
      GetItemLists(day)->Add(item, offset);
  }
}

void TSPWeekPlanner::PaintContent(QPainter& painter, const QRect& rect)
{
  TSPBasePlanner::PaintContent(painter, rect);
  const TDateTime today(std::floor(Clock::Now().Value()));
  for (int row = TopRow(); row < RowCount(); ++row)
  {
    const QRect cell = CellRect(0, row);
    const TDateTime day = CellDate(0, row);
    if (SelectedCount() == 0 && IsCellSelected(0, row))
      painter.fillRect(cell.adjusted(0, 0, -1, -1), ColorToQColor(GetHighLightColor()));
    const QRect caption(cell.left() + 1, cell.top(), cell.width() - 2, LineHeight());
    if (day == today)
      painter.fillRect(caption, palette().color(QPalette::Highlight));
    painter.setPen(day == today ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
    painter.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     Locale().toString(day.ToQDate(), QStringLiteral("dddd d MMMM")));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
  }
  PaintItems(painter, rect);
}
