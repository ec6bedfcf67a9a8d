/*
 * Holds, places and paints items for views whose rows are made of day cells. List i belongs to row
 * i, and an item's place comes from its list, its first and last day and its lane. SetListCount
 * prepares the lists, ReadItems fills them from the source and then reports through ListsChanged.
 * Painting and finding an item under the mouse share GetDisplayItemRect; items too low for their
 * row are left out of the painting and gathered in FMoreRects instead.
 */
#include "controls/planner/DayRowsPlanner.h"

#include "controls/planner/PlannerPaint.h"
#include "controls/planner/PlannerWeekdays.h"

#include <QPainter>
#include <cmath>

namespace
{
constexpr double OneMSec = 1.0 / 86400000;
}

TSPDayRowsPlanner::TSPDayRowsPlanner(QWidget* parent) : TSPBasePlanner(parent)
{
  SetAutoSizeRows(true);
  SetSelectionFlow(sfHorizontal);
}

TSPDayRowsPlanner::~TSPDayRowsPlanner() = default;

TSPDisplayItems* TSPDayRowsPlanner::GetItemLists(int index) const
{
  CheckListIndex(index, ItemListCount());
  return FItemLists[index].get();
}

void TSPDayRowsPlanner::SetLocale(const QLocale& locale)
{
  FLocale = locale;
  ResourcesChange();
}

// Prepares one list per row without filling it; ReadItems does that. List i starts i * daysPerList
// days after firstStart, so with 7 days per list the third one starts 14 days later. The loop adds
// real lists before resize, which would otherwise append null pointers.
void TSPDayRowsPlanner::SetListCount(int count, TDateTime firstStart, int daysPerList)
{
  while (ItemListCount() < count)
    FItemLists.push_back(std::make_unique<TSPDisplayItems>());
  FItemLists.resize(count);
  for (int i = 0; i < count; ++i)
  {
    FItemLists[i]->BeginUpdate();
    FItemLists[i]->SetCellDuration(1);
    FItemLists[i]->SetCellStart(firstStart + i * daysPerList);
    FItemLists[i]->SetVisibleDays(VisibleDays());
    FItemLists[i]->EndUpdate();
  }
}

void TSPDayRowsPlanner::ReadItems()
{
  for (auto& list : FItemLists)
  {
    list->BeginUpdate();
    list->Clear();
    list->SetVisibleDays(VisibleDays());
  }
  ReadSourceItems(RangeStart(), RangeEnd(), [this](TSPPlanItem* item, double offset) {
    if (CanShowItem(item))
      ReadItem(item, offset);
  });
  for (auto& list : FItemLists)
    list->EndUpdate();
  // Comes after EndUpdate on all lists, so whatever reacts to it finds them complete.
  ListsChanged();
  update();
}

void TSPDayRowsPlanner::SourceChanged()
{
  TSPBasePlanner::SourceChanged();
  ReadItems();
}

bool TSPDayRowsPlanner::CanShowItem(TSPPlanItem* item) const
{
  return PassesFilter(item);
}

bool TSPDayRowsPlanner::IsBarItem(const TSPPlanItem* item)
{
  // A millisecond is taken off the end so that ending at midnight does not count as touching the
  // next day: 22:00 to 00:00 is drawn as a line of text, 22:00 to 00:30 as a bar.
  return item->AllDayEvent() ||
         std::floor(item->StartTime().Value()) != std::floor(item->EndTime().Value() - OneMSec);
}

int TSPDayRowsPlanner::RowOfList(const TSPDisplayItems* list) const
{
  // The position of a list is its row, so lists are told apart by address; -1 means the list is
  // not one of this view's.
  for (int i = 0; i < ItemListCount(); ++i)
    if (FItemLists[i].get() == list)
      return i;
  return -1;
}

QRect TSPDayRowsPlanner::CellRect(int col, int row) const
{
  const TSPPlannerColumn* column = const_cast<TSPDayRowsPlanner*>(this)->Columns().Items(col);
  const int top = ContentRect().top() + GetRowTops(row) - GetRowTops(TopRow());
  return QRect(column->Left(), top, column->Right() - column->Left(), GetRowHeights(row));
}

int TSPDayRowsPlanner::ItemsTop(int row) const
{
  // Leaves one line of text plus a pixel free at the top of the cell, above the first lane.
  return ContentRect().top() + GetRowTops(row) - GetRowTops(TopRow()) + LineHeight() + 1;
}

TDateTime TSPDayRowsPlanner::SelectionStart() const
{
  return CellDate(Selection().Left, Selection().Top);
}

TDateTime TSPDayRowsPlanner::SelectionEnd() const
{
  const TDateTime last = CellDate(Selection().Right, Selection().Bottom);
  // The end is exclusive, the midnight after the last selected day. A negative date marks a cell
  // without one and is passed on unchanged.
  return last.Value() < 0 ? last : last + 1;
}

void TSPDayRowsPlanner::GetCellDates(int col, int row, TDateTime& startTime, TDateTime& endTime) const
{
  startTime = IsCellValid(col, row) ? CellDate(col, row) : TDateTime(-1);
  endTime = startTime.Value() < 0 ? startTime : startTime + 1;
}

QRect TSPDayRowsPlanner::GetDisplayItemRect(TSPDisplayItem* displayItem, bool& extendsBefore, bool& extendsAfter) const
{
  extendsBefore = false;
  extendsAfter = false;
  if (!displayItem)
    return QRect(-1, -1, 0, 0);
  const int row = RowOfList(displayItem->Owner());
  if (row < 0 || row >= RowCount())
    return QRect(-1, -1, 0, 0);
  // The first and last shown cells the item covers.
  int first = -1;
  int last = -1;
  // Walks the item's days to find the first and last that have a column. A result of -2 ends the
  // walk, any other negative one skips just that day.
  for (int day = std::max(displayItem->StartCell(), 0); day <= displayItem->EndCell(); ++day)
  {
    const int col = ColumnOfDay(row, day);
    if (col == -2)
      break;
    if (col < 0)
      continue;
    if (first < 0)
      first = col;
    last = col;
  }
  if (first < 0)
    return QRect(-1, -1, 0, 0);
  // If the item's own first or last day has no column, the item is taken to go on beyond the box,
  // and ItemHitTest then offers no grip there.
  extendsBefore = displayItem->StartCell() < 0 || ColumnOfDay(row, displayItem->StartCell()) != first;
  extendsAfter = ColumnOfDay(row, displayItem->EndCell()) != last;
  const QRect firstCell = CellRect(first, row);
  const QRect lastCell = CellRect(last, row);
  const int top = ItemsTop(row) + displayItem->SpanStart() * LaneHeight();
  // QRect::right() is the last pixel inside, so for a cell from 100 to 199 the box runs from 102
  // to 197, two pixels clear on both sides.
  return QRect(firstCell.left() + 2, top, lastCell.right() - firstCell.left() - 3, LaneHeight() - 1);
}

TSPDisplayItem* TSPDayRowsPlanner::FindDisplayItem(TSPPlanItem* item) const
{
  for (const auto& list : FItemLists)
    for (int i = 0; i < list->Count(); ++i)
      if (list->Items(i)->Item() == item)
        return list->Items(i);
  return nullptr;
}

TSPPlanItem* TSPDayRowsPlanner::FindItemAtPos(const QPoint& point) const
{
  if (!ContentRect().contains(point))
    return nullptr;
  bool before, after;
  for (int row = 0; row < ItemListCount() && row < RowCount(); ++row)
  {
    const int bottom = ContentRect().top() + GetRowTops(row) - GetRowTops(TopRow()) + GetRowHeights(row);
    const TSPDisplayItems& list = *FItemLists[row];
    for (int i = 0; i < list.Count(); ++i)
    {
      const QRect rect = GetDisplayItemRect(list.Items(i), before, after);
      // A box reaching the lower edge of its row or beyond cannot be hit, as it would lie over the
      // next row.
      if (rect.bottom() < bottom && rect.contains(point))
        return list.Items(i)->Item();
    }
  }
  return nullptr;
}

TSPItemHit TSPDayRowsPlanner::ItemHitTest(TSPPlanItem* item, const QPoint& point) const
{
  bool before, after;
  const QRect rect = GetItemRect(item, before, after);
  if (!rect.contains(point))
    return ihNone;
  // Only bars have grips, on the left and right; an item within one day answers with its content
  // wherever it is hit.
  if (IsBarItem(item))
  {
    if (point.x() < rect.left() + 4 && !before)
      return ihLeft;
    if (point.x() > rect.right() - 4 && !after)
      return ihRight;
  }
  return ihContent;
}

QRect TSPDayRowsPlanner::GetItemEditRect(TSPPlanItem* item) const
{
  bool before, after;
  const QRect rect = GetItemRect(item, before, after);
  if (rect.width() <= 8 || rect.height() <= 2)
    return QRect();
  return rect.adjusted(6, 0, -1, 0);
}

void TSPDayRowsPlanner::PaintItems(QPainter& painter, const QRect& clip)
{
  // Rebuilt by each paint, so the entries match the cells as last drawn.
  FMoreRects.clear();
  const QImage& glyph = layoutDirection() == Qt::RightToLeft ? PlannerImages().MoreRightToLeft
                                                              : PlannerImages().MoreLeftToRight;
  for (int row = TopRow(); row < ItemListCount() && row < RowCount(); ++row)
  {
    const int rowBottom = ContentRect().top() + GetRowTops(row) - GetRowTops(TopRow()) + GetRowHeights(row) - 1;
    // Rows run downwards, so once one starts below the clip the rest do too.
    if (rowBottom - GetRowHeights(row) > clip.bottom())
      break;
    const TSPDisplayItems& list = *FItemLists[row];
    std::vector<bool> overflow(Columns().Count(), false);
    std::vector<std::vector<TSPPlanItem*>> left(Columns().Count());
    for (int i = 0; i < list.Count(); ++i)
    {
      TSPDisplayItem* displayItem = list.Items(i);
      TSPPlanItem* item = displayItem->Item();
      bool before, after;
      const QRect rect = GetDisplayItemRect(displayItem, before, after);
      if (rect.width() <= 0)
        continue;
      // Keeps a strip as high as the glyph free at the bottom of the row. With rowBottom 119 and a
      // glyph of 10 pixels, a box ending below 109 is not drawn; it is noted for each column it
      // touches, so a bar over three days counts in three cells.
      if (rect.bottom() > rowBottom - glyph.height())
      {
        for (int col = 0; col < Columns().Count(); ++col)
          if (Columns().Items(col)->Left() < rect.right() && Columns().Items(col)->Right() > rect.left())
          {
            overflow[col] = true;
            left[col].push_back(item);
          }
        continue;
      }
      item->SetDrawRect(rect);
      const bool selected = IsItemSelected(item);
      if (DoDrawItem(item, painter, rect, before, after, selected, item == FItemUnderMouse, clip))
        continue;
      if (IsBarItem(item))
        DrawPlanItemBox(painter, *item, rect, selected, QString());
      else
      {
        const QString text = (item->StartTime() + displayItem->Offset()).ToQTime().toString(QStringLiteral("HH:mm")) +
                             QLatin1Char(' ') + item->Title();
        if (selected)
          painter.fillRect(rect, ColorToQColor(GetHighLightColor()));
        // An item with no colour, or with the window's own, gets a fixed blue for its strip.
        const QColor bar = item->Color() == clNone || item->Color() == clWindow ? QColor(0x4A, 0x86, 0xC8)
                                                                                : ColorToQColor(item->Color());
        painter.fillRect(QRect(rect.left(), rect.top() + 2, 4, rect.height() - 4), bar);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(rect.adjusted(7, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
      }
      DrawCornerButton(painter, item, rect);
    }
    for (int col = 0; col < Columns().Count(); ++col)
    {
      if (!overflow[col])
        continue;
      const QRect cell = CellRect(col, row);
      auto more = std::make_unique<TSPMoreRect>();
      more->Date = CellDate(col, row);
      more->CellRect = cell;
      // The glyph sits in the lower right corner of the cell, in the strip kept free above, and
      // the entry keeps the cell's date and the items left out there.
      more->Rect = QRect(cell.right() - glyph.width() - 2, cell.bottom() - glyph.height() - 1, glyph.width(),
                         glyph.height());
      more->MoreItems = left[col];
      painter.drawImage(more->Rect.topLeft(), glyph);
      FMoreRects.push_back(std::move(more));
    }
  }
}
