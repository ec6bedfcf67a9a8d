/*
 * Shows weeks as rows and their visible weekdays as columns, with one item list per week. The
 * setters store their value and then run ApplyViewSettings, which settles the first day, fits
 * rows, columns and lists to it and reads the items again. ReadItem puts an item into the list of
 * each week it shows in. Painting draws the day cells first and the items over them.
 */
#include "controls/planner/MonthPlanner.h"

#include "controls/planner/DayPlanner.h"
#include "controls/planner/PlannerPaint.h"
#include "controls/planner/PlannerWeekdays.h"
#include "foundation/core/Clock.h"

#include <QPainter>
#include <cmath>

namespace
{
constexpr double OneMSec = 1.0 / 86400000;
}

TSPMonthPlanner::TSPMonthPlanner(QWidget* parent) : TSPDayRowsPlanner(parent)
{
  // The date must be set first, as ApplyViewSettings derives the first day from it. That call also
  // reaches overrides of this class, so it belongs here and not in a base constructor.
  FDate = TDateTime(std::floor(Clock::Now().Value()));
  ApplyViewSettings();
}

TSPMonthPlanner::~TSPMonthPlanner() = default;

void TSPMonthPlanner::SetDate(TDateTime value)
{
  const TDateTime date(std::floor(value.Value()));
  if (date == FDate)
    return;
  FDate = date;
  ApplyViewSettings();
  // Asked for only now, because ApplyViewSettings may have moved FStartDate.
  if (FSource)
    FSource->RequestItems(FStartDate, FStartDate + 7 * FWeekCount);
}

void TSPMonthPlanner::SetWeekCount(int32_t value)
{
  value = std::max(value, 1);
  if (value == FWeekCount)
    return;
  FWeekCount = value;
  ApplyViewSettings();
}

void TSPMonthPlanner::SetShowBar(bool value)
{
  if (value == FShowBar)
    return;
  FShowBar = value;
  ApplyViewSettings();
}

void TSPMonthPlanner::SetVisibleDays(int32_t value)
{
  // An empty mask would leave no columns, so it is ignored.
  if (value == 0 || value == VisibleDays())
    return;
  TSPBasePlanner::SetVisibleDays(value);
  ApplyViewSettings();
}

void TSPMonthPlanner::SetNewLook(bool value)
{
  TSPBasePlanner::SetNewLook(value);
  ApplyViewSettings();
}

void TSPMonthPlanner::DoWeekStartChange()
{
  ApplyViewSettings();
}

void TSPMonthPlanner::ApplyViewSettings()
{
  SetHeaderRows(NewLook() ? -26 : 1);
  SetBarCols(FShowBar ? -30 : 0);
  // While navigating, the first day moves by whole weeks and only as far as needed to bring FDate
  // into view. With 5 rows, a date 35 to 41 days after the start moves it one week on, and 42 days
  // moves it two; a date 1 to 7 days before it moves it one week back. Otherwise the view starts
  // with the week of FDate.
  if (NavigateType() != sntNone && FStartDate.Value() != 0)
  {
    if (FDate >= FStartDate + 7 * RowCount())
      FStartDate += 7 * std::trunc((FDate - FStartDate - 7 * RowCount() + 7) / 7);
    else if (FDate < FStartDate)
      FStartDate -= 7 * std::trunc((FStartDate - FDate + 6) / 7);
  }
  else
    FStartDate = StartOfWeek(FDate, WeekStart());
  // The navigation type counts for one call only; the next one aligns to the week of FDate unless
  // it is set again.
  SetNavigateType(sntNone);
  SetRowCount(FWeekCount);
  const int columns = RealToVisibleCount(7);
  while (Columns().Count() > columns)
    Columns().Delete(Columns().Count() - 1);
  while (Columns().Count() < columns)
    Columns().Add();
  for (int i = 0; i < columns; ++i)
    Columns().Items(i)->SetHeader(
      Locale().dayName(IsoWeekDay(FStartDate + VisibleToReal(i)), QLocale::LongFormat));
  // The lists must exist before the items are read, since ReadItem walks them by week number.
  SetListCount(FWeekCount, FStartDate, 7);
  ReadItems();
}

int TSPMonthPlanner::RealToVisibleCount(int count) const
{
  int visible = 0;
  for (int i = 0; i < count; ++i)
    visible += IsDateVisible(FStartDate + i) ? 1 : 0;
  return visible;
}

int TSPMonthPlanner::RealToVisible(int index) const
{
  return RealToVisible(FStartDate, index);
}

int TSPMonthPlanner::VisibleToReal(int index) const
{
  return VisibleToReal(FStartDate, index);
}

TDateTime TSPMonthPlanner::CellDate(int col, int row) const
{
  if (col < 0 || col >= const_cast<TSPMonthPlanner*>(this)->Columns().Count() || row < 0 || row >= FWeekCount)
    return TDateTime(-1);
  return FStartDate + 7 * row + VisibleToReal(col);
}

int TSPMonthPlanner::ColumnOfDay(int, int dayInRow) const
{
  // Days past the week give -2 and days before it -1, so a caller can tell the two sides apart.
  if (dayInRow > 6)
    return -2;
  if (dayInRow < 0)
    return -1;
  return RealToVisible(dayInRow);
}

void TSPMonthPlanner::ReadItem(TSPPlanItem* item, double offset)
{
  const double start = item->StartTime().Value() + offset;
  const double end = item->EndTime().Value() + offset;
  // The millisecond keeps an item that ends at midnight on its own day: 22:00 to 24:00 is still a
  // single day.
  const bool sameDay = !item->AllDayEvent() && std::floor(start) == std::floor(end - OneMSec);
  for (int week = 0; week < ItemListCount(); ++week)
  {
    const double weekStart = (FStartDate + 7 * week).Value();
    if (!(start < weekStart + 7 && end > weekStart))
      continue;
    // A timed item within one day is added without the weekday test. For a bar the end is
    // exclusive: with weekends hidden, one from Saturday to Monday 0:00 tests Saturday and Sunday
    // and is left out.
    bool show = sameDay;
    // A bar shows only where one of its days is a visible day of this week.
    for (double day = std::max(std::floor(start), weekStart); !show && day < std::min(end, weekStart + 7); ++day)
      show = IsDateVisible(TDateTime(day));
    if (show)
      GetItemLists(week)->Add(item, offset);
  }
}

// --- Painting ---

void TSPMonthPlanner::PaintHeader(QPainter& painter, const QRect& rect)
{
  TSPBasePlanner::PaintHeader(painter, rect);
  // The flat look's header is a fill only; the weekdays still head their columns.
  if (NewLook())
    PaintColumnCaptions(painter, rect);
}

void TSPMonthPlanner::PaintBar(QPainter& painter, const QRect& rect)
{
  TSPBasePlanner::PaintBar(painter, rect);
  painter.setPen(palette().color(QPalette::WindowText));
  for (int row = TopRow(); row < RowCount(); ++row)
  {
    // Column 0 serves only for the row's vertical position.
    const QRect cell = CellRect(0, row);
    const int week = (FStartDate + 7 * row).ToQDate().weekNumber();
    painter.drawText(QRect(rect.left(), cell.top() + 2, rect.width() - 2, LineHeight()), Qt::AlignCenter,
                     QString::number(week));
  }
}

void TSPMonthPlanner::PaintContent(QPainter& painter, const QRect& rect)
{
  TSPBasePlanner::PaintContent(painter, rect);
  const TDateTime today(std::floor(Clock::Now().Value()));
  const int month = FDate.ToQDate().month();
  const QColor text = palette().color(QPalette::Text);
  const QColor grey = palette().color(QPalette::PlaceholderText);
  const QColor selection = ColorToQColor(GetHighLightColor());
  FWeatherIconRects.clear();
  FWeatherIconDates.clear();
  for (int row = TopRow(); row < RowCount(); ++row)
    for (int col = 0; col < Columns().Count(); ++col)
    {
      const QRect cell = CellRect(col, row);
      // Leaves only this row; later rows are still entered and stop at their first column.
      if (cell.top() > rect.bottom())
        break;
      const TDateTime day = CellDate(col, row);
      // The cell selection shows only while no item is selected, and leaves the right and bottom
      // pixel of the cell free.
      if (SelectedCount() == 0 && IsCellSelected(col, row))
        painter.fillRect(cell.adjusted(0, 0, -1, -1), selection);
      painter.setPen(palette().color(QPalette::Mid));
      painter.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
      const QDate date = day.ToQDate();
      QRect number(cell.left() + 2, cell.top() + 1, cell.width() - 6, LineHeight());
      if (day == today)
      {
        painter.fillRect(QRect(cell.left() + 1, cell.top(), cell.width() - 2, LineHeight() + 1),
                         palette().color(QPalette::Highlight));
        painter.setPen(palette().color(QPalette::HighlightedText));
      }
      else
        painter.setPen(date.month() == month ? text : grey);
      const QString caption =
        date.day() == 1 ? Locale().toString(date, QStringLiteral("d MMM")) : QString::number(date.day());
      painter.drawText(number, Qt::AlignRight | Qt::AlignVCenter, caption);
      DrawWeatherIcon(painter, day, QRect(cell.left() + 2, cell.top() + 1, LineHeight(), LineHeight()));
    }
  // Drawn last, so that the cell fills do not cover the items.
  PaintItems(painter, rect);
}
