#pragma once

#include "controls/planner/DayRowsPlanner.h"

// The year view: months as rows, their days in weekday slots as columns, each day shaded by
// how many items it holds and weekends tinted.
class TSPYearPlanner : public TSPDayRowsPlanner
{
  Q_OBJECT

public:
  static constexpr int SlotCount = 37;

  explicit TSPYearPlanner(QWidget* parent = nullptr);
  ~TSPYearPlanner() override;

  int32_t Year() const { return FYear; }
  void SetYear(int32_t value);
  int32_t StartMonth() const { return FStartMonth; }
  // From 1 upwards; 13 is January again.
  void SetStartMonth(int32_t value);
  int32_t MonthCount() const { return FMonthCount; }
  void ReadValues();
  // Items on a day.
  int ItemCount(TDateTime day) const;

  int RealToVisibleCount(int count) const override;
  int RealToVisible(int index) const override;
  int VisibleToReal(int index) const override;
  using TSPBasePlanner::RealToVisible;
  using TSPBasePlanner::VisibleToReal;
  bool IsCellValid(int col, int row) const override;
  TSPPlanItem* FindItemAtPos(const QPoint& point) const override;
  void SetNewLook(bool value) override;

  void PaintBar(QPainter& painter, const QRect& rect) override;
  void PaintContent(QPainter& painter, const QRect& rect) override;

protected:
  TDateTime RangeStart() const override;
  TDateTime RangeEnd() const override;
  TDateTime CellDate(int col, int row) const override;
  int ColumnOfDay(int row, int dayInRow) const override;
  void ReadItem(TSPPlanItem* item, double offset) override;
  void DoWeekStartChange() override;

private:
  TDateTime MonthStart(int row) const;
  // Items on each day of a month row.
  std::vector<int> DayCounts(int row) const;
  void Changed();

  int32_t FYear = 0;
  int32_t FStartMonth = 1;
  int32_t FMonthCount = 12;
  std::vector<TDateTime> FMonthStarts;
  std::vector<int> FDaysInMonth;
  std::vector<int> FFirstPos;
};
