#pragma once

#include "foundation/core/DateTime.h"

#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

class TSPDisplayItems;
class TSPPlanItem;

// Where one plan item goes in one row of cells (a day of time slots, a week of days): the
// cells it covers, how far into its first and last cell it starts and ends (as fractions of a
// cell), and its lanes beside the items that overlap it: it is drawn in lanes
// SpanStart … SpanEnd − 1 of the SpanRange lanes of its group.
class TSPDisplayItem
{
public:
  TSPDisplayItems* Owner() const { return FOwner; }
  TSPPlanItem* Item() const { return FItem; }
  // Days added to the item's times (the drag offset while it is shown at its drop position).
  double Offset() const { return FOffset; }
  int32_t StartCell() const { return FStartCell; }
  int32_t EndCell() const { return FEndCell; }
  double StartTimeMarker() const { return FStartTimeMarker; }
  double EndTimeMarker() const { return FEndTimeMarker; }
  // For views whose cells are not plain runs of time.
  void SetCells(int32_t startCell, double startTimeMarker, int32_t endCell, double endTimeMarker);
  int32_t SpanStart() const { return FSpanStart; }
  int32_t SpanEnd() const { return FSpanEnd; }
  int32_t SpanRange() const { return FSpanRange; }
  const QRect& TagsIconRect() const { return FTagsIconRect; }
  void SetTagsIconRect(const QRect& value) { FTagsIconRect = value; }

private:
  friend class TSPDisplayItems;
  TSPDisplayItem(TSPDisplayItems* owner, double offset, TSPPlanItem* item) : FOwner(owner), FItem(item), FOffset(offset)
  {
  }

  TSPDisplayItems* FOwner;
  int32_t FSpanEnd = 0;
  int32_t FSpanRange = 0;
  int32_t FEndCell = 0;
  int32_t FStartCell = 0;
  int32_t FSpanStart = -1;
  TSPPlanItem* FItem;
  double FEndTimeMarker = 0;
  double FStartTimeMarker = 0;
  double FOffset;
  QRect FTagsIconRect;
};

// One row of display items. Outside an update, every change of its items or cells sorts them
// and computes their lanes again.
class TSPDisplayItems
{
public:
  TSPDisplayItems() = default;
  virtual ~TSPDisplayItems();
  TSPDisplayItems(const TSPDisplayItems&) = delete;
  TSPDisplayItems& operator=(const TSPDisplayItems&) = delete;

  TSPDisplayItem* Add(TSPPlanItem* item, double offset = 0);
  void Delete(int32_t index);
  void Remove(TSPDisplayItem* displayItem);
  void Clear();
  void BeginUpdate();
  void EndUpdate();
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  // In display order once the row is up to date.
  TSPDisplayItem* Items(int32_t index) const;

  // The time of cell 0 and the length of a cell in days (below 1: time-slot cells).
  TDateTime CellStart() const { return FCellStart; }
  void SetCellStart(TDateTime value);
  double CellDuration() const { return FCellDuration; }
  void SetCellDuration(double value);
  // The weekday mask of the row, kept for the views.
  int32_t VisibleDays() const { return FVisibleDays; }
  void SetVisibleDays(int32_t value);

  // The cells an item covers and the markers within its first and last cell.
  virtual void CalcItemCells(TSPDisplayItem& displayItem) const;
  // The display order: negative puts a first.
  int CompareDisplayItems(const TSPDisplayItem* a, const TSPDisplayItem* b) const;
  // Sorts and computes the lanes, unless an update is open.
  void Change();

private:
  void CalculateSpans();

  std::vector<std::unique_ptr<TSPDisplayItem>> FList;
  int32_t FUpdateCount = 0;
  int32_t FVisibleDays = 127;
  TDateTime FCellStart;
  double FCellDuration = 1;
};
