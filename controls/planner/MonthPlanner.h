#pragma once

#include "controls/planner/DayRowsPlanner.h"

// The month view: weeks as rows, the visible weekdays as columns, the day number at the top
// of each cell, all-day and multi-day items as bars across their days and timed items as
// lines of their start and title.
class TSPMonthPlanner : public TSPDayRowsPlanner
{
  Q_OBJECT

public:
  explicit TSPMonthPlanner(QWidget* parent = nullptr);
  ~TSPMonthPlanner() override;

  // Only a new date counts, not a new time of day.
  void SetDate(TDateTime value);
  int32_t WeekCount() const { return FWeekCount; }
  void SetWeekCount(int32_t value);
  bool ShowBar() const { return FShowBar; }
  void SetShowBar(bool value);
  void ApplyViewSettings();

  int RealToVisibleCount(int count) const override;
  int RealToVisible(int index) const override;
  int VisibleToReal(int index) const override;
  using TSPBasePlanner::RealToVisible;
  using TSPBasePlanner::VisibleToReal;
  void SetVisibleDays(int32_t value) override;
  void SetNewLook(bool value) override;

  void PaintHeader(QPainter& painter, const QRect& rect) override;
  void PaintBar(QPainter& painter, const QRect& rect) override;
  void PaintContent(QPainter& painter, const QRect& rect) override;

protected:
  TDateTime RangeStart() const override { return FStartDate; }
  TDateTime RangeEnd() const override { return FStartDate + 7 * FWeekCount; }
  TDateTime CellDate(int col, int row) const override;
  int ColumnOfDay(int row, int dayInRow) const override;
  void ReadItem(TSPPlanItem* item, double offset) override;
  void DoWeekStartChange() override;

private:
  int32_t FWeekCount = 6;
  bool FShowBar = false;
};
