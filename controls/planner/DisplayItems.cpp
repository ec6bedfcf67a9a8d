#include "controls/planner/DisplayItems.h"

#include "controls/planner/PlanItem.h"
#include "controls/planner/PlannerTypes.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
constexpr double OneMSec = 1.0 / 86400000;
constexpr double OneMinute = 1.0 / 1440;

int32_t CellOf(double cells)
{
  // Items far outside the row still get a cell number rather than an undefined conversion.
  return static_cast<int32_t>(std::clamp(std::floor(cells), double(INT_MIN / 2), double(INT_MAX / 2)));
}

int Sign(double value)
{
  return value < 0 ? -1 : (value > 0 ? 1 : 0);
}
}

void TSPDisplayItem::SetCells(int32_t startCell, double startTimeMarker, int32_t endCell, double endTimeMarker)
{
  FStartCell = startCell;
  FStartTimeMarker = startTimeMarker;
  FEndCell = endCell;
  FEndTimeMarker = endTimeMarker;
}

TSPDisplayItems::~TSPDisplayItems() = default;

TSPDisplayItem* TSPDisplayItems::Add(TSPPlanItem* item, double offset)
{
  FList.push_back(std::unique_ptr<TSPDisplayItem>(new TSPDisplayItem(this, offset, item)));
  TSPDisplayItem* added = FList.back().get();
  Change();
  return added;
}

TSPDisplayItem* TSPDisplayItems::Items(int32_t index) const
{
  CheckListIndex(index, Count());
  return FList[index].get();
}

void TSPDisplayItems::Delete(int32_t index)
{
  Items(index);
  FList.erase(FList.begin() + index);
  Change();
}

void TSPDisplayItems::Remove(TSPDisplayItem* displayItem)
{
  auto found =
    std::find_if(FList.begin(), FList.end(), [displayItem](const auto& own) { return own.get() == displayItem; });
  if (found != FList.end())
    Delete(static_cast<int32_t>(found - FList.begin()));
}

void TSPDisplayItems::Clear()
{
  if (FList.empty())
    return;
  BeginUpdate();
  FList.clear();
  EndUpdate();
}

void TSPDisplayItems::BeginUpdate()
{
  ++FUpdateCount;
}

void TSPDisplayItems::EndUpdate()
{
  if (FUpdateCount == 0)
    return;
  if (--FUpdateCount == 0)
    Change();
}

void TSPDisplayItems::SetCellStart(TDateTime value)
{
  if (FCellStart == value)
    return;
  FCellStart = value;
  Change();
}

void TSPDisplayItems::SetCellDuration(double value)
{
  // A cell without length would put every item at an infinite cell number.
  if (FCellDuration == value || !(value > 0))
    return;
  FCellDuration = value;
  Change();
}

void TSPDisplayItems::SetVisibleDays(int32_t value)
{
  if (FVisibleDays == value)
    return;
  FVisibleDays = value;
  Change();
}

void TSPDisplayItems::CalcItemCells(TSPDisplayItem& displayItem) const
{
  const TSPPlanItem& item = *displayItem.Item();
  const double start = item.StartTime().Value() + displayItem.Offset();
  const double end = item.EndTime().Value() + displayItem.Offset();
  const double cellStart = FCellStart.Value();
  const double duration = FCellDuration;

  // A millisecond more, so that a time a hair before a cell border counts as on it.
  const int32_t startCell = CellOf((start + OneMSec - cellStart) / duration);
  const double startMarker = std::max((start - cellStart) / duration - startCell, 0.0);
  int32_t endCell = CellOf((end + OneMSec - cellStart) / duration);
  double endMarker = (end - cellStart) / duration - endCell;
  // Less than a minute into its cell counts as on the border; a whole minute stays, whatever
  // the rounding of the day fractions.
  if (endMarker < (OneMinute - OneMSec / 2) / duration)
    endMarker = 0;
  endCell = std::max(endCell, startCell);
  if (duration < 1 && end - start < duration)
  {
    // A short item in time slots takes one cell's length from where it starts.
    endCell = startCell + 1;
    endMarker = startMarker - 0.00001;
  }
  else if (duration == 1 && endMarker == 0 && endCell > startCell)
    --endCell;  // ending at midnight, it does not occupy the next day
  displayItem.SetCells(startCell, startMarker, endCell, endMarker);
}

int TSPDisplayItems::CompareDisplayItems(const TSPDisplayItem* a, const TSPDisplayItem* b) const
{
  if (a == b)
    return 0;
  const TSPPlanItem& itemA = *a->Item();
  const TSPPlanItem& itemB = *b->Item();
  const double startA = itemA.StartTime().Value() + a->Offset();
  const double endA = itemA.EndTime().Value() + a->Offset();
  const double startB = itemB.StartTime().Value() + b->Offset();
  const double endB = itemB.EndTime().Value() + b->Offset();

  if (FCellDuration >= 1 && std::trunc(startA) == std::trunc(startB))
  {
    auto daysSpanned = [](const TSPPlanItem& item) {
      return std::trunc(item.EndTime().Value() - 60.0 / 86400) - std::trunc(item.StartTime().Value());
    };
    const double spanA = daysSpanned(itemA);
    const double spanB = daysSpanned(itemB);
    if (spanA != spanB)
      return spanA > spanB ? -1 : 1;
  }
  if (startB >= endA)
    return -1;
  if (endB <= startA)
    return 1;
  if (itemA.AllDayEvent() && endA - startA != endB - startB)
    return endA - startA > endB - startB ? -1 : 1;
  if (startA != startB)
    return startA < startB ? -1 : 1;
  if (endA != endB)
    return endA < endB ? -1 : 1;
  if (itemA.ForcedOrder() == 0 && itemB.ForcedOrder() == 0)
    return Sign(QString::compare(itemA.Title(), itemB.Title(), Qt::CaseSensitive));
  if (itemA.ForcedOrder() != itemB.ForcedOrder())
    return itemA.ForcedOrder() < itemB.ForcedOrder() ? -1 : 1;
  return 0;
}

void TSPDisplayItems::Change()
{
  if (FUpdateCount > 0)
    return;
  // The display order is not transitive for every set of items (an all-day item that
  // overlaps a timed one is ordered by length, the rest by start), so a merge sort of the
  // items in the order they were added could give each addition order its own lanes. The
  // items are put in an order of their own values first, which makes the result depend on
  // the items alone.
  std::stable_sort(FList.begin(), FList.end(), [](const auto& a, const auto& b) {
    const TSPPlanItem& x = *a->Item();
    const TSPPlanItem& y = *b->Item();
    const double startX = x.StartTime().Value() + a->Offset();
    const double startY = y.StartTime().Value() + b->Offset();
    if (startX != startY)
      return startX < startY;
    const double endX = x.EndTime().Value() + a->Offset();
    const double endY = y.EndTime().Value() + b->Offset();
    if (endX != endY)
      return endX < endY;
    if (x.AllDayEvent() != y.AllDayEvent())
      return x.AllDayEvent();
    if (x.ForcedOrder() != y.ForcedOrder())
      return x.ForcedOrder() < y.ForcedOrder();
    return QString::compare(x.Title(), y.Title(), Qt::CaseSensitive) < 0;
  });
  // A merge sort stays within the list whatever the comparison answers.
  std::stable_sort(FList.begin(), FList.end(),
                   [this](const auto& a, const auto& b) { return CompareDisplayItems(a.get(), b.get()) < 0; });
  CalculateSpans();
}

void TSPDisplayItems::CalculateSpans()
{
  const int count = Count();
  if (count == 0)
    return;
  const double duration = FCellDuration;
  const bool timeSlots = duration < 1;
  int64_t minutesPerCell = timeSlots ? Round(duration / OneMinute) : 1;
  // Time slots end before their end cell; day cells include it.
  const int32_t endInclusive = timeSlots ? 1 : 0;

  int64_t lowCell = INT64_MAX;
  bool fine = false;
  for (auto& displayItem : FList)
  {
    CalcItemCells(*displayItem);
    displayItem->FSpanRange = 0;
    displayItem->FSpanStart = -1;
    displayItem->FSpanEnd = 0;
    lowCell = std::min<int64_t>(lowCell, displayItem->FStartCell);
    if (timeSlots && (Round(minutesPerCell * displayItem->FStartTimeMarker) != 0 ||
                      (displayItem->FEndTimeMarker != 1 && Round(minutesPerCell * displayItem->FEndTimeMarker) != 0)))
      fine = true;
  }
  if (!fine)
    minutesPerCell = 1;

  // The slots each item occupies: minutes with fine placement, else cells, as a closed range.
  // Every item occupies at least its first slot.
  struct TSlots
  {
    int64_t First;
    int64_t Last;
  };
  std::vector<TSlots> occupied(count);
  for (int i = 0; i < count; ++i)
  {
    const TSPDisplayItem& d = *FList[i];
    if (fine)
    {
      occupied[i].First = Round((d.FStartCell - lowCell + d.FStartTimeMarker) * minutesPerCell);
      occupied[i].Last = Round((d.FEndCell - lowCell + d.FEndTimeMarker) * minutesPerCell) - 1;
    }
    else
    {
      occupied[i].First = d.FStartCell - lowCell;
      occupied[i].Last = d.FEndCell - lowCell - endInclusive;
    }
    occupied[i].Last = std::max(occupied[i].Last, occupied[i].First);
  }

  // Lanes in passes: each pass walks the items in display order and puts into its lane every
  // item still without one that does not overlap the item the pass placed last.
  auto overlapsLast = [&](const TSPDisplayItem& item, const TSPDisplayItem& last) {
    if (fine)
      return item.FStartCell + item.FStartTimeMarker < last.FEndCell + last.FEndTimeMarker;
    return last.FEndCell - endInclusive >= item.FStartCell;
  };
  for (int32_t lane = 0;; ++lane)
  {
    const TSPDisplayItem* last = nullptr;
    for (auto& displayItem : FList)
    {
      if (displayItem->FSpanStart >= 0 || (last && overlapsLast(*displayItem, *last)))
        continue;
      displayItem->FSpanStart = lane;
      last = displayItem.get();
    }
    if (!last)
      break;
  }

  // Each item's group (the items linked to it through shared slots) gets the lane count of the
  // whole group, and an item widens to the right up to the nearest higher lane taken by an item
  // that shares a slot with it. Walking the slot ranges in order of their first slot finds both
  // without a table of one entry per minute: a group ends where no range so far reaches the
  // next first slot, and the items sharing a slot with one are those that start before it ends.
  std::vector<int> byFirst(count);
  for (int i = 0; i < count; ++i)
    byFirst[i] = i;
  std::sort(byFirst.begin(), byFirst.end(),
            [&occupied](int a, int b) { return occupied[a].First < occupied[b].First; });
  std::vector<int32_t> nextLane(count, INT32_MAX);
  int groupBegin = 0;
  int64_t groupLast = INT64_MIN;
  int32_t groupLanes = 0;
  auto closeGroup = [&](int groupEnd) {
    for (int k = groupBegin; k < groupEnd; ++k)
    {
      TSPDisplayItem& item = *FList[byFirst[k]];
      item.FSpanRange = groupLanes;
      item.FSpanEnd = nextLane[byFirst[k]] == INT32_MAX ? groupLanes : nextLane[byFirst[k]];
    }
  };
  for (int i = 0; i < count; ++i)
  {
    const int x = byFirst[i];
    if (occupied[x].First > groupLast)
    {
      closeGroup(i);
      groupBegin = i;
      groupLanes = 0;
    }
    groupLast = std::max(groupLast, occupied[x].Last);
    const int32_t laneX = FList[x]->FSpanStart;
    groupLanes = std::max(groupLanes, laneX + 1);
    for (int j = i + 1; j < count && occupied[byFirst[j]].First <= occupied[x].Last; ++j)
    {
      const int y = byFirst[j];
      const int32_t laneY = FList[y]->FSpanStart;
      if (laneY > laneX)
        nextLane[x] = std::min(nextLane[x], laneY);
      else if (laneX > laneY)
        nextLane[y] = std::min(nextLane[y], laneX);
    }
  }
  closeGroup(count);
}
