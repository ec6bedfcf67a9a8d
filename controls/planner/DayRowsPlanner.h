#pragma once

#include "controls/planner/BasePlanner.h"

#include <QLocale>

// What the week, month and year views share: rows of one-day cells, one list of display items
// per row, read again from the source on every change and while items are dragged over them,
// and items drawn as bars across their days in lanes, with a more-items indicator on a day
// whose items do not all fit.
class TSPDayRowsPlanner : public TSPBasePlanner
{
  Q_OBJECT

public:
  explicit TSPDayRowsPlanner(QWidget* parent = nullptr);
  ~TSPDayRowsPlanner() override;

  // The current day, and the first day shown.
  TDateTime Date() const { return FDate; }
  TDateTime StartDate() const { return FStartDate; }

  // The display-item list of a row.
  TSPDisplayItems* GetItemLists(int index) const;
  int ItemListCount() const { return static_cast<int>(FItemLists.size()); }
  // Day names and month names.
  void SetLocale(const QLocale& locale);
  const QLocale& Locale() const { return FLocale; }

  void ReadItems();
  void SourceChanged() override;

  bool CanShowItem(TSPPlanItem* item) const override;
  TSPPlanItem* FindItemAtPos(const QPoint& point) const override;
  TSPDisplayItem* FindDisplayItem(TSPPlanItem* item) const override;
  QRect GetDisplayItemRect(TSPDisplayItem* displayItem, bool& extendsBefore, bool& extendsAfter) const override;
  TSPItemHit ItemHitTest(TSPPlanItem* item, const QPoint& point) const override;
  QRect GetItemEditRect(TSPPlanItem* item) const override;
  TDateTime SelectionStart() const override;
  TDateTime SelectionEnd() const override;
  void GetCellDates(int col, int row, TDateTime& startTime, TDateTime& endTime) const override;

protected:
  // The first and the day after the last day shown.
  virtual TDateTime RangeStart() const = 0;
  virtual TDateTime RangeEnd() const = 0;
  // The date of a cell, or -1 for a cell that has none.
  virtual TDateTime CellDate(int col, int row) const = 0;
  // The cell a day of a row's list is drawn in, or -1 when it is not shown.
  virtual int ColumnOfDay(int row, int dayInRow) const = 0;
  // Adds the item to the lists of the rows it shows in.
  virtual void ReadItem(TSPPlanItem* item, double offset) = 0;
  virtual void ListsChanged() {}
  // The pixel rectangle of a cell and the top where its items start.
  QRect CellRect(int col, int row) const;
  virtual int ItemsTop(int row) const;
  int LaneHeight() const { return LineHeight() + 2; }
  void SetListCount(int count, TDateTime firstStart, int daysPerList);
  // Draws the items and records the more-items indicators of days that overflow.
  void PaintItems(QPainter& painter, const QRect& clip);
  // True for items shown as bars across their days rather than as a timed line.
  static bool IsBarItem(const TSPPlanItem* item);

  TDateTime FDate;
  TDateTime FStartDate;

private:
  int RowOfList(const TSPDisplayItems* list) const;

  std::vector<std::unique_ptr<TSPDisplayItems>> FItemLists;
  QLocale FLocale;
};
