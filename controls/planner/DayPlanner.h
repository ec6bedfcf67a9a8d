#pragma once

#include "controls/planner/BasePlanner.h"

#include <QLocale>
#include <optional>

// The day view: one column per shown day, the day cut into time slots as rows, and the
// all-day items in the sub-header. A time bar on the left labels the hours. Grouped by resource
// (and with resources), the days repeat once per resource, each group holding the items of its
// resource under the resource's name.
class TSPDayPlanner : public TSPBasePlanner
{
  Q_OBJECT

public:
  explicit TSPDayPlanner(QWidget* parent = nullptr);
  ~TSPDayPlanner() override;

  TDateTime Date() const { return FDate; }
  // A different value (its time of day counts) applies the view mode again.
  void SetDate(TDateTime value);
  int32_t DayCount() const { return FDayCount; }
  void SetDayCount(int32_t value);
  // 0 keeps the days, 1 one day, 2 a working week, 3 six days, 4 the days from the week's start.
  uint8_t ViewMode() const { return FViewMode; }
  void SetViewMode(uint8_t value);
  // 0 … 5: rows of 5, 10, 15, 20, 30 or 60 minutes.
  uint8_t TimeScale() const { return FTimeScale; }
  void SetTimeScale(uint8_t value);
  int MinutesPerRow() const;
  TDateTime ActiveDayStart() const { return FActiveDayStart; }
  TDateTime ActiveDayEnd() const { return FActiveDayEnd; }
  void SetActiveDay(TDateTime start, TDateTime end);
  bool ShowActiveTimeOnly() const { return FShowActiveTimeOnly; }
  void SetShowActiveTimeOnly(bool value);
  // Day names and dates of the captions.
  void SetLocale(const QLocale& locale);

  void ApplyViewMode();
  // The day row the first shown row stands for.
  int32_t FirstCell() const;
  // Scrolls a time below the visible rows to the top; a time above them stays where it is.
  // Before the view has a height of its own the time waits for it: a view opened on the working
  // hours would otherwise stay at midnight.
  void BringTimeToView(TDateTime time);
  // The first day shown in column col.
  TDateTime ColumnDate(int col) const;
  // Whether the columns form one group of days per resource.
  bool GroupsByResource() const;
  TSPPlannerResource* GetCellResource(int col, int row) const override;
  void ResourcesChange() override;

  void SourceChanged() override;
  void ReadItems();

  int RealToVisibleCount(int count) const override;
  int RealToVisible(int index) const override;
  int VisibleToReal(int index) const override;
  using TSPBasePlanner::RealToVisible;
  using TSPBasePlanner::VisibleToReal;
  TDateTime SelectionStart() const override;
  TDateTime SelectionEnd() const override;
  void GetCellDates(int col, int row, TDateTime& startTime, TDateTime& endTime) const override;
  bool CanShowItem(TSPPlanItem* item) const override;
  TSPPlanItem* FindItemAtPos(const QPoint& point) const override;
  TSPDisplayItem* FindDisplayItem(TSPPlanItem* item) const override;
  QRect GetDisplayItemRect(TSPDisplayItem* displayItem, bool& extendsBefore, bool& extendsAfter) const override;
  TSPItemHit ItemHitTest(TSPPlanItem* item, const QPoint& point) const override;
  QRect GetItemEditRect(TSPPlanItem* item) const override;
  void SetVisibleDays(int32_t value) override;

  void PaintHeader(QPainter& painter, const QRect& rect) override;
  void PaintSubHeader(QPainter& painter, const QRect& rect) override;
  void PaintBar(QPainter& painter, const QRect& rect) override;
  void PaintContent(QPainter& painter, const QRect& rect) override;

protected:
  void DoWeekStartChange() override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  bool IsAllDayRow(const TSPPlanItem* item) const;
  int GroupCount() const;
  int DayOfColumn(int col) const;
  int GroupOfColumn(int col) const;
  // Whether the item, where it is shown now (a drag moves it to another resource), belongs to
  // the group.
  bool InGroup(const TSPPlanItem* item, int group) const;
  void MakeColumns();
  // Draws the items that reach into clip.
  void DrawItems(QPainter& painter, const TSPDisplayItems& list, const QRect& clip);

  TDateTime FDate;
  int32_t FDayCount = 1;
  uint8_t FViewMode = 0;
  uint8_t FTimeScale = 4;
  TDateTime FActiveDayStart = TDateTime(8.0 / 24);
  TDateTime FActiveDayEnd = TDateTime(17.0 / 24);
  bool FShowActiveTimeOnly = false;
  std::optional<TDateTime> FTimeToBring;
  QLocale FLocale;
  // One list of timed items per column, and one of all-day items per group of columns.
  std::vector<std::unique_ptr<TSPDisplayItems>> FItemLists;
  std::vector<std::unique_ptr<TSPDisplayItems>> FAllDayLists;
};

// The first day of the week of date when weeks start on weekStart.
TDateTime StartOfWeek(TDateTime date, TSPWeekStart weekStart);
