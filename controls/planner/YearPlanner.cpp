/*
 * Lays out consecutive months as rows, with each day under its weekday, and shades a day by the
 * number of items on it. ReadValues derives the month borders, month lengths, first columns and
 * headings from the year, start month and week start. CellDate and ColumnOfDay translate between
 * columns and days with these tables, so ReadValues has to run before the items are read. ReadItem
 * files items by month, and DayCounts turns a month's list into the numbers that painting and
 * ItemCount use. A year of 0 means that none is set, and the range is then empty.
 */
#include "controls/planner/YearPlanner.h"

#include "controls/planner/DayPlanner.h"
#include "controls/planner/PlannerPaint.h"
#include "controls/planner/PlannerWeekdays.h"

#include <QPainter>
#include <cmath>

namespace
{
// A Monday: the weekday slots count from the week start after it.
const TDateTime ReferenceMonday = EncodeDate(2024, 1, 1);

// Sunday = 1 … Saturday = 7.
int DayOfWeek(TDateTime date)
{
  return IsoWeekDay(date) % 7 + 1;
}
}

TSPYearPlanner::TSPYearPlanner(QWidget* parent) : TSPDayRowsPlanner(parent)
{
  SetSelectionFlow(sfHorizontal);
}

TSPYearPlanner::~TSPYearPlanner() = default;

void TSPYearPlanner::SetYear(int32_t value)
{
  if (value == FYear)
    return;
  FYear = value;
  Changed();
}

void TSPYearPlanner::SetStartMonth(int32_t value)
{
  // Values above 12 wrap round, so 13 becomes 1 and 14 becomes 2; values below 1 become 1.
  value = (std::max(value, 1) - 1) % 12 + 1;
  if (value == FStartMonth)
    return;
  FStartMonth = value;
  Changed();
}

void TSPYearPlanner::SetNewLook(bool value)
{
  // The bar width depends on the look, so the layout values are worked out again.
  TSPBasePlanner::SetNewLook(value);
  ReadValues();
}

void TSPYearPlanner::DoWeekStartChange()
{
  ReadValues();
  ReadItems();
}

// The order matters: ReadValues sets up the month lists that ReadItems then fills. The source is
// asked last, when the range already belongs to the new year and month.
void TSPYearPlanner::Changed()
{
  ResourcesChange();
  ReadValues();
  ReadItems();
  if (FSource && FYear)
    FSource->RequestItems(RangeStart(), RangeEnd());
}

TDateTime TSPYearPlanner::MonthStart(int row) const
{
  // Uses the stored borders where there are some; for other rows the date is calculated, so row
  // may lie outside the months shown.
  if (row >= 0 && row < static_cast<int>(FMonthStarts.size()))
    return FMonthStarts[row];
  return IncMonth(EncodeDate(FYear, FStartMonth, 1), row);
}

TDateTime TSPYearPlanner::RangeStart() const
{
  return FYear ? MonthStart(0) : TDateTime();
}

TDateTime TSPYearPlanner::RangeEnd() const
{
  // The first day after the last month, so the end itself is not part of the range.
  return FYear ? MonthStart(FMonthCount) : TDateTime();
}

void TSPYearPlanner::ReadValues()
{
  if (!FYear)
    return;
  // Reading thousands of items asks for the month borders again and again.
  FMonthStarts.clear();
  // Stores one border more than there are months, because the last month's end is read as the
  // start of the next.
  for (int m = 0; m <= FMonthCount; ++m)
    FMonthStarts.push_back(IncMonth(EncodeDate(FYear, FStartMonth, 1), m));
  FDaysInMonth.assign(FMonthCount, 0);
  FFirstPos.assign(FMonthCount, 0);
  int longest = 8;
  for (int m = 0; m < FMonthCount; ++m)
  {
    const TDateTime first = MonthStart(m);
    const QDate date = first.ToQDate();
    FDaysInMonth[m] = DaysInAMonth(date.year(), date.month());
    const int weekday = DayOfWeek(first);
    // The column of the month's first day, counted from the week start. With weeks from Monday, a
    // month beginning on a Monday gives 2 - 2 = 0, and one beginning on a Sunday gives 1 - 2 = -1,
    // which the next step turns into 6.
    int position = WeekStart() == wsSunday ? weekday - 1 : weekday - (static_cast<int>(WeekStart()) + 2);
    if (position < 0)
      position += 7;
    FFirstPos[m] = position;
    longest = std::max<int>(longest, Locale().monthName(date.month(), QLocale::LongFormat).size());
  }
  SetRowCount(FMonthCount);
  SetListCount(FMonthCount, MonthStart(0), 0);
  // Months differ in length, so each list is given its own first day.
  for (int m = 0; m < FMonthCount; ++m)
    GetItemLists(m)->SetCellStart(MonthStart(m));
  SetHeaderRows(1);
  SetBarCols(NewLook() ? -40 : longest + 2);
  // One letter a weekday, or where the short names share their first four letters (as some
  // languages' do), the two that tell them apart.
  const QString sunday = Locale().dayName(7, QLocale::ShortFormat);
  const QString monday = Locale().dayName(1, QLocale::ShortFormat);
  const bool sharedStem = sunday.size() > 4 && sunday.left(4) == monday.left(4);
  while (Columns().Count() < SlotCount)
    Columns().Add();
  const TDateTime weekStart = StartOfWeek(ReferenceMonday + 7, WeekStart());
  for (int i = 0; i < SlotCount; ++i)
  {
    // The remainder makes the weekday headings repeat every seven columns.
    const int isoDay = IsoWeekDay(weekStart + (VisibleToReal(i) % 7));
    const QString name = Locale().dayName(isoDay, QLocale::ShortFormat);
    Columns().Items(i)->SetHeader(sharedStem && name.size() > 4 ? name.mid(4, 2) : name.left(1));
  }
  // New values can leave the focus on a blank slot before or after a month's days; it then moves
  // as with the Home key.
  if (!IsCellValid(FFocusCol, FFocusRow))
    Navigate(Qt::Key_Home, false);
}

int TSPYearPlanner::RealToVisibleCount(int count) const
{
  return count;
}

int TSPYearPlanner::RealToVisible(int index) const
{
  return index;
}

int TSPYearPlanner::VisibleToReal(int index) const
{
  return index;
}

bool TSPYearPlanner::IsCellValid(int col, int row) const
{
  // Blank slots have the date -1 and so fail this test.
  return CellDate(col, row).Value() > 0;
}

TDateTime TSPYearPlanner::CellDate(int col, int row) const
{
  if (row < 0 || row >= static_cast<int>(FFirstPos.size()))
    return TDateTime(-1);
  // With a first column of 2 and 31 days, column 2 is the 1st, column 32 the 31st, and columns 1
  // and 33 are blank.
  const int day = col - FFirstPos[row];
  if (col < 0 || col >= SlotCount || day < 0 || day >= FDaysInMonth[row])
    return TDateTime(-1);
  return MonthStart(row) + day;
}

// Gives -1 for a day before the month and -2 for one after it or for a row without a month, so
// callers can tell on which side an item runs out of the row.
int TSPYearPlanner::ColumnOfDay(int row, int dayInRow) const
{
  if (row < 0 || row >= static_cast<int>(FFirstPos.size()) || dayInRow >= FDaysInMonth[row])
    return -2;
  return dayInRow < 0 ? -1 : FFirstPos[row] + dayInRow;
}

void TSPYearPlanner::ReadItem(TSPPlanItem* item, double offset)
{
  const TDateTime start = item->StartTime() + offset;
  const TDateTime end = item->EndTime() + offset;
  for (int m = 0; m < ItemListCount(); ++m)
    if (start < MonthStart(m + 1) && end > MonthStart(m))
      GetItemLists(m)->Add(item, offset);
}

// Adds one to each day an item covers, first and last included, so two items sharing a day give 2.
// Row must not be negative; past the known months the result is empty.
std::vector<int> TSPYearPlanner::DayCounts(int row) const
{
  std::vector<int> counts(row < static_cast<int>(FDaysInMonth.size()) ? FDaysInMonth[row] : 0, 0);
  if (row >= ItemListCount())
    return counts;
  const TSPDisplayItems& list = *GetItemLists(row);
  for (int i = 0; i < list.Count(); ++i)
  {
    // Items can reach beyond the month, so both ends are cut to its days. With no days, last is -1
    // and the loop does not run.
    const int last = std::min<int>(list.Items(i)->EndCell(), static_cast<int>(counts.size()) - 1);
    for (int day = std::max(list.Items(i)->StartCell(), 0); day <= last; ++day)
      ++counts[day];
  }
  return counts;
}

int TSPYearPlanner::ItemCount(TDateTime day) const
{
  // A time of day does not matter: the difference to the month's start is cut to whole days, which
  // index the counts. Days outside the months shown give 0.
  for (int m = 0; m < ItemListCount(); ++m)
    if (day >= MonthStart(m) && day < MonthStart(m + 1))
      return DayCounts(m)[static_cast<int>(day - MonthStart(m))];
  return 0;
}

TSPPlanItem* TSPYearPlanner::FindItemAtPos(const QPoint&) const
{
  // Days show how busy they are, not their items.
  return nullptr;
}

void TSPYearPlanner::PaintBar(QPainter& painter, const QRect& rect)
{
  TSPBasePlanner::PaintBar(painter, rect);
  painter.setPen(palette().color(QPalette::WindowText));
  // The second limit leaves out rows whose month values have not been read yet.
  for (int row = TopRow(); row < RowCount() && row < static_cast<int>(FFirstPos.size()); ++row)
  {
    const QRect cell = CellRect(0, row);
    const QDate date = MonthStart(row).ToQDate();
    painter.drawText(QRect(rect.left() + 4, cell.top(), rect.width() - 8, cell.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     Locale().monthName(date.month(), QLocale::LongFormat));
  }
}

void TSPYearPlanner::PaintContent(QPainter& painter, const QRect& rect)
{
  TSPBasePlanner::PaintContent(painter, rect);
  const bool dark = IsDarkTheme();
  const QColor busy = dark ? QColor(0x5A, 0x9B, 0xE6) : QColor(0x26, 0x5B, 0x9D);
  const QColor weekend = dark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 14);
  const QColor selection = ColorToQColor(GetHighLightColor());
  for (int row = TopRow(); row < RowCount(); ++row)
  {
    // Counted once for the row and reused for all its columns.
    const std::vector<int> counts = DayCounts(row);
    for (int col = 0; col < SlotCount; ++col)
    {
      const QRect cell = CellRect(col, row);
      if (cell.top() > rect.bottom())
        break;
      const TDateTime day = CellDate(col, row);
      // Has to come before the count is looked up: for a blank slot the index would lie outside
      // counts.
      if (day.Value() <= 0)
      {
        painter.fillRect(cell, palette().color(QPalette::Window));
        continue;
      }
      // ISO numbering makes 6 and 7 Saturday and Sunday, whatever the week start.
      if (IsoWeekDay(day) >= 6)
        painter.fillRect(cell, weekend);
      if (const int count = counts[col - FFirstPos[row]])
      {
        QColor shade = busy;
        // More items give a stronger shade: one gives 100, three give 180, and from four on it
        // stays at 220.
        shade.setAlpha(std::min(60 + 40 * count, 220));
        painter.fillRect(cell.adjusted(1, 1, -1, -1), shade);
      }
      if (SelectedCount() == 0 && IsCellSelected(col, row))
        painter.fillRect(cell.adjusted(1, 1, -1, -1), selection);
      // The number is drawn last, so no shade or highlight covers it.
      painter.setPen(palette().color(QPalette::Text));
      painter.drawText(cell, Qt::AlignCenter, QString::number(col - FFirstPos[row] + 1));
    }
  }
}
