/*
 * Shows days as columns and time slots as rows, with all-day items in a band above them. The
 * setters store a value and go through ApplyViewMode, which fixes the row count, the day count and
 * the first date, asks the source for that range and calls ResourcesChange. From there MakeColumns
 * sizes the columns and item lists, and ReadItems fills the lists, so the columns must be made
 * first. GetDisplayItemRect turns a list entry into pixels, and painting, hit testing and editing
 * rely on it, so what is drawn and what can be clicked agree.
 */
#include "controls/planner/DayPlanner.h"

#include "controls/planner/PlannerPaint.h"
#include "controls/planner/PlannerWeekdays.h"
#include "foundation/core/Clock.h"

#include <QPainter>
#include <cmath>

namespace
{
// Indexed by FTimeScale. Each entry divides 60, so 60 / MinutesPerRow() has no remainder and full
// hours fall on row boundaries.
constexpr int MinutesOfScale[6] = {5, 10, 15, 20, 30, 60};
constexpr double OneMinute = 1.0 / 1440;
constexpr double OneMSec = 1.0 / 86400000;

double DateOf(TDateTime value)
{
  return std::floor(value.Value());
}

int HourOf(TDateTime value)
{
  // The small addition keeps a time stored a hair under the hour from dropping to the hour before:
  // 8:00 held as 7.999999999 hours still gives 8.
  return static_cast<int>(std::floor((value.Value() - DateOf(value)) * 24 + OneMSec));
}

QString TimeText(TDateTime value)
{
  return value.ToQTime().toString(QStringLiteral("HH:mm"));
}
}

TDateTime StartOfWeek(TDateTime date, TSPWeekStart weekStart)
{
  // Days passed since the week began. For a Wednesday (3) and a weekStart of 0 this is (3 - 1 - 0
  // + 7) % 7 = 2, so the result is the Monday; a weekStart of 6 gives 3. Adding 7 keeps the
  // operand from going negative, where % would give a negative remainder.
  const int since = (IsoWeekDay(date) - 1 - static_cast<int>(weekStart) + 7) % 7;
  return TDateTime(DateOf(date) - since);
}

TSPDayPlanner::TSPDayPlanner(QWidget* parent) : TSPBasePlanner(parent)
{
  SetHeaderRows(2);
  SetSubHeaderRows(1);
  SetBarCols(6);
  // Must be set before ApplyViewMode, which derives the requested range and the column captions
  // from it.
  FDate = TDateTime(DateOf(Clock::Now()));
  ApplyViewMode();
}

TSPDayPlanner::~TSPDayPlanner() = default;

void TSPDayPlanner::SetDate(TDateTime value)
{
  if (value == FDate)
    return;
  FDate = value;
  ApplyViewMode();
}

// The count lasts only in view modes 0 and 4; modes 1 to 3 put their own count back in
// ApplyViewMode. Values below 1 become 1.
void TSPDayPlanner::SetDayCount(int32_t value)
{
  value = std::max(value, 1);
  if (value == FDayCount)
    return;
  FDayCount = value;
  ApplyViewMode();
}

void TSPDayPlanner::SetViewMode(uint8_t value)
{
  if (value > 4 || value == FViewMode)
    return;
  FViewMode = value;
  ApplyViewMode();
}

void TSPDayPlanner::SetTimeScale(uint8_t value)
{
  // The upper bound matches the last index of MinutesOfScale; a larger value is ignored, so
  // MinutesPerRow never reads past the table.
  if (value > 5 || value == FTimeScale)
    return;
  FTimeScale = value;
  ApplyViewMode();
}

int TSPDayPlanner::MinutesPerRow() const
{
  return MinutesOfScale[FTimeScale];
}

void TSPDayPlanner::SetActiveDay(TDateTime start, TDateTime end)
{
  FActiveDayStart = start;
  FActiveDayEnd = end;
  ApplyViewMode();
}

void TSPDayPlanner::SetShowActiveTimeOnly(bool value)
{
  if (value == FShowActiveTimeOnly)
    return;
  FShowActiveTimeOnly = value;
  ApplyViewMode();
}

void TSPDayPlanner::SetLocale(const QLocale& locale)
{
  FLocale = locale;
  // Only the captions depend on the locale, so the items are not read again.
  MakeColumns();
}

void TSPDayPlanner::SetVisibleDays(int32_t value)
{
  if (value == 0 || value == VisibleDays())
    return;
  TSPBasePlanner::SetVisibleDays(value);
  ApplyViewMode();
}

void TSPDayPlanner::DoWeekStartChange()
{
  ApplyViewMode();
}

// Brings rows, day count and first date in line with the settings, then reloads. The order
// matters: the date may move back to the start of the week, and both the request to the source and
// the columns must use the moved date.
void TSPDayPlanner::ApplyViewMode()
{
  const int rowsPerHour = 60 / MinutesPerRow();
  // A millisecond is taken off the end so that an end on the full hour does not add that hour.
  // From 8:00 to 17:00 the hours are 8 to 16, which makes 16 - 8 + 1 = 9 hours, or 18 rows of 30
  // minutes.
  if (FShowActiveTimeOnly)
    SetRowCount(rowsPerHour * (HourOf(FActiveDayEnd - OneMSec) - HourOf(FActiveDayStart) + 1));
  else
    SetRowCount(rowsPerHour * 24);
  switch (FViewMode)
  {
  case 1:
    FDayCount = 1;
    break;
  case 2:
    FDayCount = 5;
    FDate = StartOfWeek(FDate, WeekStart());
    break;
  case 3:
    FDayCount = 6;
    FDate = StartOfWeek(FDate, WeekStart());
    break;
  case 4:
    FDate = StartOfWeek(FDate, WeekStart());
    break;
  default:
    break;
  }
  // The end is the date of the first visible day after the shown ones, so the range also spans
  // hidden days in between. The request goes out after the switch has settled FDate and FDayCount.
  if (FSource)
    FSource->RequestItems(TDateTime(DateOf(FDate)), TDateTime(DateOf(FDate) + VisibleToReal(FDayCount)));
  ResourcesChange();
}

void TSPDayPlanner::ResourcesChange()
{
  // MakeColumns creates the lists that ReadItems fills, so the two cannot be swapped.
  MakeColumns();
  ReadItems();
  TSPBasePlanner::ResourcesChange();
}

bool TSPDayPlanner::GroupsByResource() const
{
  // Grouping needs at least one resource; without any, the view falls back to a single group of
  // days. The const_cast is there to call Resources() from a const method.
  return GroupBy() == grResource && const_cast<TSPDayPlanner*>(this)->Resources().Count() > 0;
}

int TSPDayPlanner::GroupCount() const
{
  return GroupsByResource() ? const_cast<TSPDayPlanner*>(this)->Resources().Count() : 1;
}

int TSPDayPlanner::DayOfColumn(int col) const
{
  // Columns run through all days of one group before the next group starts. With 5 days, column 7
  // is day 7 % 5 = 2 of group 7 / 5 = 1, both counted from 0. GroupOfColumn does the other half.
  return FDayCount > 0 ? col % FDayCount : 0;
}

int TSPDayPlanner::GroupOfColumn(int col) const
{
  return FDayCount > 0 ? col / FDayCount : 0;
}

bool TSPDayPlanner::InGroup(const TSPPlanItem* item, int group) const
{
  // Without grouping the test ends before the resource list is indexed, as the list may be empty
  // then. With grouping, the item's shown resource is matched by name.
  return !GroupsByResource() ||
         ShownResource(item) == const_cast<TSPDayPlanner*>(this)->Resources().Items(group)->Name();
}

TSPPlannerResource* TSPDayPlanner::GetCellResource(int col, int row) const
{
  if (!GroupsByResource() || !IsCellValid(col, row))
    return nullptr;
  return const_cast<TSPDayPlanner*>(this)->Resources().Items(GroupOfColumn(col));
}

// Sets the columns to days times groups, rewrites their captions and gives each column a list for
// timed items and each group a list for all-day items. The lists come out unfilled where new;
// ReadItems must follow when the dates or the count changed.
void TSPDayPlanner::MakeColumns()
{
  TSPPlannerColumns& columns = Columns();
  const int groups = GroupCount();
  const int count = FDayCount * groups;
  // Columns are added and removed at the end only, so the ones that stay keep their objects.
  while (columns.Count() > count)
    columns.Delete(columns.Count() - 1);
  while (columns.Count() < count)
    columns.Add();
  for (int i = 0; i < count; ++i)
  {
    const QDate day = ColumnDate(i).ToQDate();
    columns.Items(i)->SetHeader(FLocale.dayName(day.dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                QString::number(day.day()));
  }
  // Growing has to come before resize: resize alone would append null pointers, while here it only
  // cuts off surplus lists.
  while (static_cast<int>(FItemLists.size()) < count)
    FItemLists.push_back(std::make_unique<TSPDisplayItems>());
  FItemLists.resize(count);
  while (static_cast<int>(FAllDayLists.size()) < groups)
    FAllDayLists.push_back(std::make_unique<TSPDisplayItems>());
  FAllDayLists.resize(groups);
  // The resources' names take a line above the day captions.
  SetHeaderRows(GroupsByResource() ? 3 : 2);
}

TDateTime TSPDayPlanner::ColumnDate(int col) const
{
  // The day index starts again in each group, so columns of different resources can carry the same
  // date.
  return TDateTime(DateOf(FDate) + VisibleToReal(DayOfColumn(col)));
}

int32_t TSPDayPlanner::FirstCell() const
{
  // Starts at the full hour of the active day: 8:00 and 8:30 both give 8 * 2 = 16 with rows of 30
  // minutes.
  return FShowActiveTimeOnly ? HourOf(FActiveDayStart) * (60 / MinutesPerRow()) : 0;
}

void TSPDayPlanner::BringTimeToView(TDateTime time)
{
  if (!isVisible() || VisibleRows() == 0)
  {
    // Kept until resizeEvent or showEvent tries again.
    FTimeToBring = time;
    return;
  }
  // Clearing the member is harmless even when the call came from an event with *FTimeToBring,
  // because time is a copy.
  FTimeToBring.reset();
  double t = time.Value() - DateOf(time);
  if (FShowActiveTimeOnly)
    t -= FActiveDayStart.Value();
  if (t <= 0)
    return;
  // Rounds to the nearest minute, as a fraction of a day may lie just below the intended one. With
  // rows of 30 minutes 14:00 gives 840 / 30 = row 28, or 360 / 30 = row 12 when only the time from
  // 8:00 is shown.
  const int minutes = static_cast<int>(std::floor(t * 1440 + 0.5));
  const int row = minutes / MinutesPerRow();
  int visible = VisibleRows();
  if (FShowActiveTimeOnly)
    visible = std::min(visible, RowCount());
  if (row >= TopRow() + visible)
    SetTopRow(row);
}

void TSPDayPlanner::resizeEvent(QResizeEvent* event)
{
  TSPBasePlanner::resizeEvent(event);
  // If there are still no visible rows, BringTimeToView stores the time once more and a later
  // event tries again.
  if (FTimeToBring && isVisible())
    BringTimeToView(*FTimeToBring);
}

void TSPDayPlanner::showEvent(QShowEvent* event)
{
  TSPBasePlanner::showEvent(event);
  if (FTimeToBring)
    BringTimeToView(*FTimeToBring);
}

void TSPDayPlanner::SourceChanged()
{
  TSPBasePlanner::SourceChanged();
  ReadItems();
  update();
}

bool TSPDayPlanner::IsAllDayRow(const TSPPlanItem* item) const
{
  // Durations count in days, so a timed item of 24 hours or more also goes to the sub-header. One
  // from 22:00 to 02:00 stays among the timed items and appears under both days.
  return item->AllDayEvent() || item->Duration() >= 1;
}

// Refills the lists from the source. They are emptied and given their cell grid inside
// BeginUpdate, filled in one pass over the source, and closed with EndUpdate before the lanes are
// counted.
void TSPDayPlanner::ReadItems()
{
  const double cellDuration = MinutesPerRow() * OneMinute;
  for (auto& list : FAllDayLists)
  {
    list->BeginUpdate();
    list->Clear();
    list->SetCellStart(TDateTime(DateOf(FDate)));
    // Here a cell is a whole day counted from the first shown date, not a time slot.
    list->SetCellDuration(1);
    list->SetVisibleDays(VisibleDays());
  }
  for (int col = 0; col < static_cast<int>(FItemLists.size()); ++col)
  {
    TSPDisplayItems& list = *FItemLists[col];
    list.BeginUpdate();
    list.Clear();
    list.SetCellDuration(cellDuration);
    // Cell 0 is the first shown row, not midnight, so an item starting before the shown hours gets
    // a negative start cell.
    list.SetCellStart(ColumnDate(col) + FirstCell() * cellDuration);
  }
  const TDateTime first(DateOf(FDate));
  // The midnight that ends the last shown day, hidden days before it included.
  const TDateTime last = first + VisibleToReal(std::max(FDayCount - 1, 0)) + 1;
  // The offset is added to the item's own times to place the occurrence being read; the item
  // itself is not changed.
  ReadSourceItems(first, last, [&](TSPPlanItem* item, double offset) {
    if (!CanShowItem(item))
      return;
    if (IsAllDayRow(item))
    {
      for (int group = 0; group < static_cast<int>(FAllDayLists.size()); ++group)
        if (InGroup(item, group))
          FAllDayLists[group]->Add(item, offset);
      return;
    }
    for (int col = 0; col < static_cast<int>(FItemLists.size()); ++col)
    {
      const TDateTime day = ColumnDate(col);
      // Both comparisons are strict, so an item that ends at midnight does not reach into the next
      // day's column, while one from 22:00 to 02:00 is added to two lists.
      if (item->StartTime() + offset < day + 1 && item->EndTime() + offset > day && InGroup(item, GroupOfColumn(col)))
        FItemLists[col]->Add(item, offset);
    }
  });
  for (auto& list : FItemLists)
    list->EndUpdate();
  // The sub-header takes as many rows as the most crowded all-day list has lanes, and keeps one
  // row when there are no all-day items.
  int lanes = 1;
  for (auto& list : FAllDayLists)
  {
    list->EndUpdate();
    for (int i = 0; i < list->Count(); ++i)
      lanes = std::max(lanes, list->Items(i)->SpanRange());
  }
  SetSubHeaderRows(lanes);
}

int TSPDayPlanner::RealToVisibleCount(int count) const
{
  int visible = 0;
  for (int i = 0; i < count; ++i)
    visible += IsDateVisible(FDate + i) ? 1 : 0;
  return visible;
}

int TSPDayPlanner::RealToVisible(int index) const
{
  return RealToVisible(TDateTime(DateOf(FDate)), index);
}

int TSPDayPlanner::VisibleToReal(int index) const
{
  // Anchors the base's conversion at the first shown date: the result is a distance in calendar
  // days from FDate, with hidden days counted.
  return VisibleToReal(TDateTime(DateOf(FDate)), index);
}

TDateTime TSPDayPlanner::SelectionStart() const
{
  TDateTime start, end;
  // The start comes from the top left cell and the end from the bottom right one; for an invalid
  // cell both are -1.
  GetCellDates(Selection().Left, Selection().Top, start, end);
  return start;
}

TDateTime TSPDayPlanner::SelectionEnd() const
{
  TDateTime start, end;
  GetCellDates(Selection().Right, Selection().Bottom, start, end);
  return end;
}

void TSPDayPlanner::GetCellDates(int col, int row, TDateTime& startTime, TDateTime& endTime) const
{
  if (!IsCellValid(col, row))
  {
    startTime = TDateTime(-1);
    endTime = TDateTime(-1);
    return;
  }
  const TDateTime day = ColumnDate(col);
  // A negative row is the all-day area, whose cell covers the whole day.
  if (row < 0)
  {
    startTime = day;
    endTime = day + 1;
    return;
  }
  // Counted from midnight, so a shortened day needs FirstCell: with 16 rows skipped, row 3 of 30
  // minutes starts at 19 * 30 = 570 minutes, 9:30, and ends at 10:00.
  const int minutes = (FirstCell() + row) * MinutesPerRow();
  startTime = day + minutes * OneMinute;
  endTime = day + (minutes + MinutesPerRow()) * OneMinute;
}

bool TSPDayPlanner::CanShowItem(TSPPlanItem* item) const
{
  if (!PassesFilter(item))
    return false;
  // Grouped by resource, an item of no listed resource has no column to show in.
  for (int group = 0; group < GroupCount(); ++group)
    if (InGroup(item, group))
      return true;
  return false;
}

// An item running past midnight has several display items; the one in the lowest column is
// returned. All-day lists are searched first.
TSPDisplayItem* TSPDayPlanner::FindDisplayItem(TSPPlanItem* item) const
{
  for (const auto& list : FAllDayLists)
    for (int i = 0; i < list->Count(); ++i)
      if (list->Items(i)->Item() == item)
        return list->Items(i);
  for (const auto& list : FItemLists)
    for (int i = 0; i < list->Count(); ++i)
      if (list->Items(i)->Item() == item)
        return list->Items(i);
  return nullptr;
}

// The owner of the display item decides the layout: an all-day list gives a lane in the
// sub-header, a column's list a box in the content. The flags tell whether the item goes on beyond
// the shown range. An item with nothing to show gets an empty rectangle at -1, -1.
QRect TSPDayPlanner::GetDisplayItemRect(TSPDisplayItem* displayItem, bool& extendsBefore, bool& extendsAfter) const
{
  extendsBefore = false;
  extendsAfter = false;
  // Also keeps the divisions by SpanRange below from dividing by zero.
  if (!displayItem || displayItem->SpanRange() <= 0)
    return QRect(-1, -1, 0, 0);
  const TSPPlannerColumns& columns = const_cast<TSPDayPlanner*>(this)->Columns();
  int group = -1;
  for (int i = 0; i < static_cast<int>(FAllDayLists.size()); ++i)
    if (FAllDayLists[i].get() == displayItem->Owner())
      group = i;
  if (group >= 0)
  {
    // Day cells: columns are the visible days from the first day on.
    int first = displayItem->StartCell();
    // The cells are calendar days, while columns skip hidden days. If column 4 is day 4 and column
    // 5 is day 7, an item on days 5 to 7 shrinks to column 5, and one on days 5 to 6 gives first
    // column 5 and last column 4, so it has no rectangle.
    int last = displayItem->EndCell();
    extendsBefore = first < 0;
    extendsAfter = last > VisibleToReal(FDayCount - 1);
    int firstCol = 0;
    while (firstCol < FDayCount && VisibleToReal(firstCol) < first)
      ++firstCol;
    int lastCol = FDayCount - 1;
    while (lastCol >= 0 && VisibleToReal(lastCol) > last)
      --lastCol;
    if (firstCol > lastCol)
      return QRect(-1, -1, 0, 0);
    // With a line height of 16 a lane takes 18 pixels, so lane 1 starts 19 pixels below the top of
    // the sub-header. The box is one pixel lower than its lane, which leaves a gap.
    const int laneHeight = LineHeight() + 2;
    const int left = columns.Items(group * FDayCount + firstCol)->Left() + 2;
    const int right = columns.Items(group * FDayCount + lastCol)->Right() - 2;
    return QRect(left, SubHeaderRect().top() + 1 + displayItem->SpanStart() * laneHeight, right - left, laneHeight - 1);
  }
  int col = -1;
  for (int i = 0; i < static_cast<int>(FItemLists.size()); ++i)
    if (FItemLists[i].get() == displayItem->Owner())
      col = i;
  if (col < 0)
    return QRect(-1, -1, 0, 0);
  const TSPPlannerColumn* column = columns.Items(col);
  auto yOf = [&](int cell, double marker) {
    // Cells outside the shown rows are held at the edges: the top of row 0 or the bottom of the
    // last row. Within them the marker is the fraction of the row already passed, so 0.5 in a row
    // of 20 pixels adds 10.
    if (cell < 0)
      return ContentRect().top() + GetRowTops(0) - GetRowTops(TopRow());
    if (cell >= RowCount())
      return ContentRect().top() + AllRowsHeight() - GetRowTops(TopRow());
    return ContentRect().top() + GetRowTops(cell) - GetRowTops(TopRow()) +
           static_cast<int>(std::lround(marker * GetRowHeights(cell)));
  };
  extendsBefore = displayItem->StartCell() < 0;
  // An end exactly on the lower edge, with no part of a further cell used, does not count as going
  // on.
  extendsAfter = displayItem->EndCell() > RowCount() ||
                 (displayItem->EndCell() == RowCount() && displayItem->EndTimeMarker() > 0);
  const int top = yOf(displayItem->StartCell(), displayItem->StartTimeMarker());
  int bottom = yOf(displayItem->EndCell(), displayItem->EndTimeMarker());
  // A short item is given the height of a line, which may be more than its time takes up.
  bottom = std::max(bottom, top + LineHeight());
  const int width = column->Right() - column->Left() - 1 - ItemRightSpace() - 6;
  // Items that overlap share the column's width. With a width of 120 and 3 lanes, lane 1 runs from
  // 40 to 80. Multiplying before dividing makes the end of one lane equal the start of the next.
  const int left = column->Left() + 1 + width * displayItem->SpanStart() / displayItem->SpanRange();
  const int right = column->Left() + 1 + width * displayItem->SpanEnd() / displayItem->SpanRange();
  return QRect(left, top, right - left - 1, bottom - top - 1);
}

TSPPlanItem* TSPDayPlanner::FindItemAtPos(const QPoint& point) const
{
  bool before, after;
  if (SubHeaderRect().contains(point))
  {
    for (const auto& list : FAllDayLists)
      for (int i = 0; i < list->Count(); ++i)
        if (GetDisplayItemRect(list->Items(i), before, after).contains(point))
          return list->Items(i)->Item();
    return nullptr;
  }
  // Item rectangles are not cut to the content area, so without this test an item scrolled out of
  // it could still be hit.
  if (!ContentRect().contains(point))
    return nullptr;
  for (const auto& list : FItemLists)
    // The later lanes are drawn on top.
    for (int i = list->Count() - 1; i >= 0; --i)
      if (GetDisplayItemRect(list->Items(i), before, after).contains(point))
        return list->Items(i)->Item();
  return nullptr;
}

// An edge has a grip of 4 pixels only where the item really starts or ends; where it goes on
// beyond the view there is none. All-day items are gripped left and right, timed ones at top and
// bottom, and these win over the 6 pixel select strip at the corners.
TSPItemHit TSPDayPlanner::ItemHitTest(TSPPlanItem* item, const QPoint& point) const
{
  bool before, after;
  const QRect rect = GetItemRect(item, before, after);
  if (!rect.contains(point))
    return ihNone;
  if (IsAllDayRow(item))
  {
    if (point.x() < rect.left() + 4 && !before)
      return ihLeft;
    if (point.x() > rect.right() - 4 && !after)
      return ihRight;
    return ihContent;
  }
  if (point.y() < rect.top() + 4 && !before)
    return ihTop;
  if (point.y() > rect.bottom() - 4 && !after)
    return ihBottom;
  if (point.x() < rect.left() + 6)
    return ihSelect;
  return ihContent;
}

QRect TSPDayPlanner::GetItemEditRect(TSPPlanItem* item) const
{
  bool before, after;
  const QRect rect = GetItemRect(item, before, after);
  // The margins take 7 pixels off the width and 2 off the height, so smaller boxes would leave
  // next to nothing to type in.
  if (rect.width() <= 8 || rect.height() <= 2)
    return QRect();
  return rect.adjusted(6, 1, -1, -1);
}

// --- Painting ---

void TSPDayPlanner::PaintHeader(QPainter& painter, const QRect& rect)
{
  if (NewLook())
    FillNewLook(painter, rect, true);
  else
    FillStyleBackground(painter, rect);
  const TDateTime today(DateOf(Clock::Now()));
  // Emptied together before the captions are drawn, so that no icon places from an earlier paint
  // remain.
  FWeatherIconRects.clear();
  FWeatherIconDates.clear();
  QRect days = rect;
  if (GroupsByResource() && FDayCount > 0)
  {
    days.setTop(rect.top() + LineHeight() + 7);
    for (int group = 0; group < GroupCount(); ++group)
    {
      // A group spans FDayCount columns: with 3 days, group 1 runs from column 3 to column 5.
      const int left = Columns().Items(group * FDayCount)->Left();
      const int right = Columns().Items((group + 1) * FDayCount - 1)->Right();
      const QRect band(left, rect.top(), right - left, days.top() - rect.top());
      painter.setPen(palette().color(QPalette::WindowText));
      painter.drawText(band.adjusted(3, 1, -3, -1), Qt::AlignCenter,
                       painter.fontMetrics().elidedText(Resources().Items(group)->DisplayName(), Qt::ElideRight,
                                                        band.width() - 6));
      painter.setPen(palette().color(QPalette::Mid));
      painter.drawLine(band.left(), band.bottom(), band.right(), band.bottom());
      painter.drawLine(band.right(), band.top(), band.right(), band.bottom());
    }
  }
  for (int i = 0; i < Columns().Count(); ++i)
  {
    const TSPPlannerColumn* column = Columns().Items(i);
    const QRect caption(column->Left(), days.top(), column->Right() - column->Left(), days.height());
    const TDateTime day = ColumnDate(i);
    const int side = std::min(LineHeight() + 4, caption.height() - 4);
    const QRect iconRect = WeatherIcon(day) ? QRect(caption.right() - side - 2, caption.top() + 2, side, side) : QRect();
    // A handler replaces the highlight of today, the text and the separator, but the weather icon
    // is still drawn over its result.
    if (OnDrawDayCaption)
    {
      OnDrawDayCaption(this, day, &painter, caption, iconRect);
      DrawWeatherIcon(painter, day, iconRect);
      continue;
    }
    if (day == today)
      painter.fillRect(caption.adjusted(1, 1, -1, -1), ColorToQColor(GetHighLightColor()));
    painter.setPen(palette().color(QPalette::WindowText));
    const QDate date = day.ToQDate();
    const QString text =
      FLocale.dayName(date.dayOfWeek(), QLocale::LongFormat) + QLatin1Char('\n') + FLocale.toString(date, QLocale::ShortFormat);
    // Without a weather icon iconRect is empty and its width 0, so the text gets the full caption.
    painter.drawText(caption.adjusted(2, 1, -2 - iconRect.width(), -1), Qt::AlignCenter, text);
    DrawWeatherIcon(painter, day, iconRect);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(caption.right(), caption.top(), caption.right(), caption.bottom());
  }
}

void TSPDayPlanner::PaintSubHeader(QPainter& painter, const QRect& rect)
{
  TSPBasePlanner::PaintSubHeader(painter, rect);
  for (const auto& list : FAllDayLists)
    for (int i = 0; i < list->Count(); ++i)
    {
      TSPDisplayItem* displayItem = list->Items(i);
      bool before, after;
      const QRect itemRect = GetDisplayItemRect(displayItem, before, after);
      const bool selected = IsItemSelected(displayItem->Item());
      // A true result means the item has been drawn already, so the standard box and corner button
      // are left out.
      if (DoDrawItem(displayItem->Item(), painter, itemRect, before, after, selected, false, rect))
        continue;
      DrawPlanItemBox(painter, *displayItem->Item(), itemRect, selected, QString());
      DrawCornerButton(painter, displayItem->Item(), itemRect);
    }
}

void TSPDayPlanner::PaintBar(QPainter& painter, const QRect& rect)
{
  TSPBasePlanner::PaintBar(painter, rect);
  const int rowsPerHour = 60 / MinutesPerRow();
  painter.setPen(palette().color(QPalette::WindowText));
  for (int row = TopRow(); row < RowCount(); ++row)
  {
    const int top = ContentRect().top() + GetRowTops(row) - GetRowTops(TopRow());
    if (top > rect.bottom())
      break;
    // Counting from midnight keeps the labels right when the day is shortened: with FirstCell 16
    // and two rows per hour, row 0 is labelled 16 / 2 = 08:00.
    const int dayRow = FirstCell() + row;
    if (dayRow % rowsPerHour != 0)
      continue;
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect.left() + 4, top, rect.right() - 2, top);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString label = QStringLiteral("%1:00").arg(dayRow / rowsPerHour, 2, 10, QLatin1Char('0'));
    painter.drawText(QRect(rect.left(), top + 1, rect.width() - 5, LineHeight()), Qt::AlignRight | Qt::AlignTop, label);
  }
}

// Paints in layers, each covering the last: off-hours shading, selected cells, grid lines, items
// and finally the line for the present time.
void TSPDayPlanner::PaintContent(QPainter& painter, const QRect& rect)
{
  TSPBasePlanner::PaintContent(painter, rect);
  const QColor base = ColorToQColor(Color());
  const QColor offHours = IsDarkTheme() ? base.lighter(130) : base.darker(108);
  const QColor selection = ColorToQColor(GetHighLightColor());
  const QColor hourLine = palette().color(QPalette::Mid);
  QColor halfLine = hourLine;
  halfLine.setAlpha(90);
  const int rowsPerHour = 60 / MinutesPerRow();
  // The rows of the working day, counted from the first shown row.
  const int activeFirst = static_cast<int>(std::ceil(FActiveDayStart.Value() * 1440 / MinutesPerRow() - 1e-6)) - FirstCell();
  // Rounded up, so a row the day starts within is shaded and a row it ends within is not: 8:15
  // gives row 17 and 17:15 row 35 at 30 minutes. Taking off 1e-6 stops a tiny excess from adding a
  // row.
  const int activeEnd = static_cast<int>(std::ceil(FActiveDayEnd.Value() * 1440 / MinutesPerRow() - 1e-6)) - FirstCell();
  // RowCount() itself is allowed as a row and gives the lower edge of the last one, which the
  // shading needs for its end.
  auto rowTop = [&](int row) { return rect.top() + GetRowTops(std::clamp(row, 0, RowCount() - 1)) - GetRowTops(TopRow()) +
                                      (row >= RowCount() ? GetRowHeights(RowCount() - 1) : 0); };
  QVector<QLine> hourLines, otherLines;
  for (int col = 0; col < Columns().Count(); ++col)
  {
    const TSPPlannerColumn* column = Columns().Items(col);
    const int left = column->Left();
    const int right = column->Right() - 1;
    const TDateTime day = ColumnDate(col);
    // Bit 0 stands for Monday and a mask of 0 makes all days working days. With 31, Saturday tests
    // bit 5 and is shaded.
    const bool workDay = WorkDays() == 0 || ((WorkDays() >> (IsoWeekDay(day) - 1)) & 1);
    // Whole runs of rows outside the working day are shaded at once.
    if (!workDay)
      painter.fillRect(QRect(left, rect.top(), right - left, rect.height()), offHours);
    else
    {
      // A QRect made from two points includes the second one, hence the 1 taken off on the right
      // and at the bottom.
      if (activeFirst > 0)
        painter.fillRect(QRect(QPoint(left, rowTop(0)), QPoint(right - 1, rowTop(activeFirst) - 1)), offHours);
      if (activeEnd < RowCount())
        painter.fillRect(QRect(QPoint(left, rowTop(activeEnd)), QPoint(right - 1, rowTop(RowCount()) - 1)), offHours);
    }
    for (int row = TopRow(); row < RowCount(); ++row)
    {
      const int top = rowTop(row);
      if (top > rect.bottom())
        break;
      // Selected cells are shown only while no item is selected.
      if (SelectedCount() == 0 && IsCellSelected(col, row))
        painter.fillRect(QRect(left, top, right - left, GetRowHeights(row)), selection);
      ((FirstCell() + row) % rowsPerHour == 0 ? hourLines : otherLines).append(QLine(left, top, right - 1, top));
    }
  }
  // The lines were gathered in two groups so that they can be drawn after all fills, with one
  // change of pen for each group.
  painter.setPen(hourLine);
  painter.drawLines(hourLines);
  painter.setPen(halfLine);
  painter.drawLines(otherLines);
  for (const auto& list : FItemLists)
    DrawItems(painter, *list, painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() & rect : rect);
  // The present moment across today.
  const TDateTime now = Clock::Now();
  for (int col = 0; col < Columns().Count(); ++col)
  {
    // Skips on rather than stopping at the first match, since today appears once per resource when
    // grouped.
    if (ColumnDate(col).Value() != DateOf(now))
      continue;
    const double minutes = (now.Value() - DateOf(now)) * 1440 - FirstCell() * MinutesPerRow();
    if (minutes < 0 || minutes >= RowCount() * MinutesPerRow())
      continue;
    const int row = static_cast<int>(minutes) / MinutesPerRow();
    // At 9:40 with rows of 30 minutes from 8:00, minutes is 100 and row is 3, so the line lies
    // (100 - 90) / 30, a third of the way down the row.
    const int y = rect.top() + GetRowTops(row) - GetRowTops(TopRow()) +
                  static_cast<int>((minutes - row * MinutesPerRow()) / MinutesPerRow() * GetRowHeights(row));
    const TSPPlannerColumn* column = Columns().Items(col);
    painter.setPen(QPen(QColor(0xE0, 0x40, 0x30), 2));
    painter.drawLine(column->Left(), y, column->Right() - 1, y);
  }
}

void TSPDayPlanner::DrawItems(QPainter& painter, const TSPDisplayItems& list, const QRect& clip)
{
  for (int i = 0; i < list.Count(); ++i)
  {
    TSPDisplayItem* displayItem = list.Items(i);
    TSPPlanItem* item = displayItem->Item();
    bool before, after;
    const QRect itemRect = GetDisplayItemRect(displayItem, before, after);
    // Set before the clip test, so an item outside the repainted area still gets its current
    // place.
    item->SetDrawRect(itemRect);
    if (!itemRect.intersects(clip))
      continue;
    const bool selected = IsItemSelected(item);
    if (DoDrawItem(item, painter, itemRect, before, after, selected, item == FItemUnderMouse, clip))
      continue;
    // The offset gives the times of the occurrence shown, not those stored in the item.
    const TDateTime start = item->StartTime() + displayItem->Offset();
    const TDateTime end = item->EndTime() + displayItem->Offset();
    QString times;
    switch (ShowTimesMode())
    {
    case stmStart:
      times = TimeText(start);
      break;
    case stmEnd:
      times = TimeText(end);
      break;
    case stmStartEnd:
    case stmDefault:
      times = TimeText(start) + QStringLiteral("–") + TimeText(end);
      break;
    case stmNone:
      break;
    }
    DrawPlanItemBox(painter, *item, itemRect, selected, times);
    DrawCornerButton(painter, item, itemRect);
  }
}
