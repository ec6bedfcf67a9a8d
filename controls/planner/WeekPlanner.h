#pragma once

#include "controls/planner/DayRowsPlanner.h"

// The week view: seven days as rows of one column, each headed by its day and listing its
// items.
class TSPWeekPlanner : public TSPDayRowsPlanner
{
  Q_OBJECT

public:
  explicit TSPWeekPlanner(QWidget* parent = nullptr);
  ~TSPWeekPlanner() override;

  void SetDate(TDateTime value);
  void ApplyViewSettings();

  int RealToVisibleCount(int count) const override { return count; }
  int RealToVisible(int index) const override { return index; }
  int VisibleToReal(int index) const override { return index; }
  using TSPBasePlanner::RealToVisible;
  using TSPBasePlanner::VisibleToReal;

  void PaintContent(QPainter& painter, const QRect& rect) override;

protected:
  TDateTime RangeStart() const override { return FStartDate; }
  TDateTime RangeEnd() const override { return FStartDate + 7; }
  TDateTime CellDate(int col, int row) const override;
  int ColumnOfDay(int row, int dayInRow) const override;
  void ReadItem(TSPPlanItem* item, double offset) override;
  void DoWeekStartChange() override;
};
