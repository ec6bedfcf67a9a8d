#pragma once

#include "controls/planner/DisplayItems.h"
#include "controls/planner/PlannerColumns.h"
#include "controls/planner/PlannerSource.h"
#include "controls/planner/PlannerTypes.h"

#include <QBasicTimer>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QPainter;
class QScrollBar;
class TImageList;
class TSPInplaceEdit;

// A more-items indicator of a day whose items did not all fit.
struct TSPMoreRect
{
  TDateTime Date;
  QRect Rect;
  QRect CellRect;
  // The items left out (not owned).
  std::vector<TSPPlanItem*> MoreItems;
};

using TSPRects = std::vector<QRect>;
using TSPDates = std::vector<TDateTime>;
using TSPNotifyEvent = std::function<void(QObject* sender)>;
using TSPIconDrawEvent = std::function<void(QObject* sender, TImageList* images, int index, QPainter* painter, int left,
                                            int top, int width, int height)>;
using TSPDrawItemEvent =
  std::function<void(QObject* sender, TSPPlanItem* item, QPainter* painter, const QRect& itemRect, bool extendsBefore,
                     bool extendsAfter, bool selected, bool highlighted, const QRect& clipRect, bool& drawn)>;
using TSPDrawDayCaptionEvent =
  std::function<void(QObject* sender, TDateTime date, QPainter* painter, const QRect& rect, const QRect& iconRect)>;
using TSPGetAlternativeDateEvent = std::function<void(QObject* sender, TDateTime date, QString& text)>;

// The calendar grid: a custom-drawn control that shows the items of an item source in cells
// whose meaning a view gives it (a time slot of a day, a day of a week or a month). This base
// keeps the state every view shares: the areas around the cells, the rows and the first
// visible row with its scroll bar, the columns, the cell selection and the selected items,
// and the visible weekdays. The views override the virtual operations.
class TSPBasePlanner : public QWidget
{
  Q_OBJECT

public:
  explicit TSPBasePlanner(QWidget* parent = nullptr);
  ~TSPBasePlanner() override;

  // --- Item source ---
  TSPCustomSource* Source() const { return FSource; }
  // Registers with the new source; a source that is freed leaves the planner without one.
  void SetSource(TSPCustomSource* value);

  // --- Areas and rows ---
  TSPBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TSPBorderStyle value);
  int32_t HeaderRows() const { return FHeaderRows; }
  void SetHeaderRows(int32_t value);
  int32_t SubHeaderRows() const { return FSubHeaderRows; }
  void SetSubHeaderRows(int32_t value);
  int32_t BarCols() const { return FBarCols; }
  void SetBarCols(int32_t value);
  int32_t FooterRows() const { return FFooterRows; }
  void SetFooterRows(int32_t value);
  int32_t HeaderHeight() const { return FHeaderHeight; }
  int32_t SubHeaderHeight() const { return FSubHeaderHeight; }
  int32_t BarWidth() const { return FBarWidth; }
  int32_t FooterHeight() const { return FFooterHeight; }
  const QRect& HeaderRect() const { return FHeaderRect; }
  const QRect& SubHeaderRect() const { return FSubHeaderRect; }
  const QRect& HeaderCornerRect() const { return FHeaderCornerRect; }
  const QRect& HeaderCornerRect2() const { return FHeaderCornerRect2; }
  const QRect& BarRect() const { return FBarRect; }
  const QRect& BarRect2() const { return FBarRect2; }
  const QRect& ContentRect() const { return FContentRect; }
  const QRect& FooterRect() const { return FFooterRect; }
  // The part of the window the areas share: all of it but the scroll bar.
  QRect ClientRect() const;
  bool BarOnBothSides() const { return FBarOnBothSides; }
  void SetBarOnBothSides(bool value);
  TSPPlannerColumns& Columns() { return *FColumns; }
  TSPPlannerResources& Resources() { return *FResources; }

  int32_t LineHeight() const { return FLineHeight; }
  int32_t CharWidth() const { return FCharWidth; }
  int32_t RowCount() const { return FRowCount; }
  void SetRowCount(int32_t value);
  bool AutoSizeRows() const { return FAutoSizeRows; }
  void SetAutoSizeRows(bool value);
  int32_t GetRowHeights(int32_t index) const;
  int32_t GetRowTops(int32_t index) const;
  int32_t AllRowsHeight() const;
  // Rows that fit whole in the content, at the height of row 0.
  int32_t VisibleRows() const;
  double ScaleFactor() const { return FScaleFactor; }
  int32_t TopRow() const { return FTopRow; }
  void SetTopRow(int32_t value);
  QScrollBar* VertScrollBar() const { return FScrollBar; }

  void CalcDisplayRects();
  // Repaints the cells and the sub-header.
  void RefreshContentView();

  // --- Cells and selection ---
  void GetCellAtPos(int x, int y, int& col, int& row);
  TSPSelectionFlow SelectionFlow() const { return FSelectionFlow; }
  void SetSelectionFlow(TSPSelectionFlow value) { FSelectionFlow = value; }
  const TSPCellRect& Selection() const { return FSelection; }
  // Stores the rectangle in reading order of the selection flow and scrolls its first row
  // into view.
  void SetSelection(const TSPCellRect& value);
  bool IsCellSelected(int col, int row) const;

  int32_t SelectedCount() const { return static_cast<int32_t>(FSelectedItems.size()); }
  TSPPlanItem* SelectedItems(int32_t index) const;
  bool IsItemSelected(const TSPPlanItem* item) const;
  // Appends without looking for the item in the list, and repaints.
  void AddToSelected(TSPPlanItem* item);
  void ClearSelected();

  // --- Weekdays ---
  int32_t VisibleDays() const { return FVisibleDays; }
  bool IsDateVisible(TDateTime date) const;
  TSPWeekStart WeekStart() const { return FWeekStart; }
  void SetWeekStart(TSPWeekStart value);

  // --- Indicators under a point ---
  TSPMoreRect* MoreRect(int x, int y) const;
  // The date of the weather icon under the point, or 0.
  TDateTime DateOfWeatherIcon(const QPoint& point) const;
  std::vector<std::unique_ptr<TSPMoreRect>>& MoreRects() { return FMoreRects; }
  TSPRects& WeatherIconRects() { return FWeatherIconRects; }
  // Weather pictures by day number, shown at the views' day captions; none clears them.
  void SetWeatherIcons(std::map<int64_t, QImage> icons);
  const QImage* WeatherIcon(TDateTime day) const;
  TSPDates& WeatherIconDates() { return FWeatherIconDates; }

  // --- Plain properties ---
  bool AllowResize() const { return FAllowResize; }
  void SetAllowResize(bool value) { FAllowResize = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool NoEdits() const { return FNoEdits; }
  void SetNoEdits(bool value) { FNoEdits = value; }
  TSPGroupBy GroupBy() const { return FGroupBy; }
  void SetGroupBy(TSPGroupBy value);
  bool DitherBackground() const { return FDitherBackground; }
  void SetDitherBackground(bool value) { FDitherBackground = value; }
  TColor BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColor value);
  bool CopyOnDrop() const { return FCopyOnDrop; }
  void SetCopyOnDrop(bool value) { FCopyOnDrop = value; }
  TSPFilter Filter() const { return FFilter; }
  void SetFilter(TSPFilter value);
  int32_t WorkDays() const { return FWorkDays; }
  void SetWorkDays(int32_t value) { FWorkDays = value; }
  TSPShowTimesMode ShowTimesMode() const { return FShowTimesMode; }
  void SetShowTimesMode(TSPShowTimesMode value);
  bool NewLook() const { return FNewLook; }
  // The brush of every area unless a column has a colour of its own.
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  // Paints every area into the painter, in the order the views rely on.
  void Paint(QPainter& painter);
  int32_t ItemRightSpace() const { return FItemRightSpace; }
  void SetItemRightSpace(int32_t value);
  int32_t ItemBottomSpace() const { return FItemBottomSpace; }
  void SetItemBottomSpace(int32_t value);
  TImageList* CornerButtonImages() const { return FCornerButtonImages; }
  void SetCornerButtonImages(TImageList* value);
  bool DontStrikeCompleted() const { return FDontStrikeCompleted; }
  void SetDontStrikeCompleted(bool value) { FDontStrikeCompleted = value; }
  bool DontStrikeCompletedNonEvents() const { return FDontStrikeCompletedNonEvents; }
  void SetDontStrikeCompletedNonEvents(bool value) { FDontStrikeCompletedNonEvents = value; }
  const QString& FindText() const { return FFindText; }
  void SetFindText(const QString& value);
  TSPNavigateType NavigateType() const { return FNavigateType; }
  void SetNavigateType(TSPNavigateType value) { FNavigateType = value; }
  void SetOnGetAlternativeCalendarDate(TSPGetAlternativeDateEvent value);

  // --- Events ---
  TSPPlanItemEvent OnInsertItem;
  TSPDrawItemEvent OnDrawItem;
  TSPIconDrawEvent OnDrawIcon;
  std::function<void(TSPMoreRect* sender)> OnMoreRectClicked;
  TSPPlanItemEvent OnCornerButtonClick;
  TSPIconDrawEvent OnDrawRestSpace;
  TSPGetAlternativeDateEvent OnGetAlternativeCalendarDate;
  TSPNotifyEvent OnScrollUp;
  TSPNotifyEvent OnScrollDown;
  TSPDrawDayCaptionEvent OnDrawDayCaption;
  TSPIconDrawEvent OnDrawCornerButton;
  // A handler that takes the wheel answers true; the planner then leaves the rows alone.
  std::function<bool(QWheelEvent* event)> OnMouseWheel;
  // A drag of the selected items over a screen point outside every planner, and the drop there
  // (Drop); a null point when the drag is over a planner again or ended over one.
  std::function<void(const QPoint& globalPos, bool drop)> OnDragOutside;

  // --- Operations the views override, in the order views expect them ---
  virtual void CalcCharSize();
  virtual void AdjustRowHeights();
  // Ignores 0 (no day at all) and an unchanged mask.
  virtual void SetVisibleDays(int32_t value);
  virtual void CalcAreaSizes();
  virtual void CalcScrollBars();
  virtual void PaintHeader(QPainter& painter, const QRect& rect);
  virtual void PaintSubHeader(QPainter& painter, const QRect& rect);
  virtual void PaintHeaderCorner(QPainter& painter, const QRect& rect);
  virtual void PaintHeaderCorner2(QPainter& painter, const QRect& rect);
  virtual void PaintBar(QPainter& painter, const QRect& rect);
  virtual void PaintBar2(QPainter& painter, const QRect& rect);
  virtual void PaintContent(QPainter& painter, const QRect& rect);
  virtual void PaintFooter(QPainter& painter, const QRect& rect);
  virtual void DisplayRectsChanged() {}
  virtual void FilterChanged();
  // Columns 0 … count − 1; rows 0 … RowCount − 1, and -1 while there is a sub-header row.
  virtual bool IsCellValid(int col, int row) const;
  virtual QMargins GetItemSizeBorders(TSPPlanItem* item) const;
  virtual QRect GetDisplayItemRect(TSPDisplayItem* displayItem, bool& extendsBefore, bool& extendsAfter) const;
  virtual QRect GetItemRect(TSPPlanItem* item, bool& extendsBefore, bool& extendsAfter) const;
  virtual TSPItemHit ItemHitTest(TSPPlanItem* item, const QPoint& point) const;
  virtual void GetCellDates(int col, int row, TDateTime& startTime, TDateTime& endTime) const;
  virtual bool CanShowItem(TSPPlanItem* item) const;
  virtual QRect GetItemEditRect(TSPPlanItem* item) const;
  virtual void ResourcesChange();
  virtual TSPPlannerResource* GetCellResource(int col, int row) const;
  virtual void SetNewLook(bool value);
  virtual int RealToVisible(TDateTime startDate, int index) const;
  virtual int VisibleToReal(TDateTime startDate, int index) const;
  // The five below belong to each view: the base has no answer and raises.
  virtual int RealToVisibleCount(int count) const;
  virtual int RealToVisible(int index) const;
  virtual int VisibleToReal(int index) const;
  virtual TDateTime SelectionStart() const;
  virtual TDateTime SelectionEnd() const;
  virtual void GetCellAtPos(int x, int y, int& col, int& row, QRect& cellRect);
  // A source is set, it may be changed and the planner is not read-only.
  virtual bool CanModify() const;
  virtual TSPPlanItem* FindItemAtPos(const QPoint& point) const;
  // Without a source no item stays selected; with one, only those it still holds.
  virtual void SourceChanged();
  virtual TSPDisplayItem* FindDisplayItem(TSPPlanItem* item) const;

  // --- Editing and input ---
  // Opens the in-place editor over the item at the edit cell.
  void EditItem(TSPPlanItem* item);
  bool Editing() const;
  void CancelEdit() { CloseEditor(false); }
  TSPInplaceEdit* Editor() const { return FEditor; }
  // Whether the cell selection can take a new item, and its resource and times.
  bool AllowNewItem(QString& resourceName, TDateTime& startTime, TDateTime& endTime) const;
  // Moves the focused cell by a key (arrows, Page Up/Down, Home, End); Extend keeps the anchor.
  void Navigate(int key, bool extend);
  // A drag of another planner's (or this planner's) selected items over a point: whether
  // they can be dropped there. The items show at their drop place meanwhile.
  bool DragOver(TSPBasePlanner* source, int x, int y);
  // The drag left this planner: the items go back to their place.
  void DragLeave();
  // Moves or copies the source planner's selected items to the cell under the point.
  void DragDrop(TSPBasePlanner* source, int x, int y);
  bool Dragging() const { return FDragging; }

  // The column bounds as the layout set them (for the arithmetic of the cells).
  std::vector<std::pair<int, int>> ColumnBounds() const;
  void ColumnsChanged();

protected:
  virtual bool DoDrawItem(TSPPlanItem* item, QPainter& painter, const QRect& itemRect, bool extendsBefore,
                          bool extendsAfter, bool selected, bool highlighted, const QRect& clipRect);
  virtual void DoInsertItem(TSPPlanItem* item);
  virtual void DoWeekStartChange();
  // Closes an open in-place editor, keeping its text or not.
  virtual void CloseEditor(bool accept);
  // A press on an item moved far enough: the items travel with the pointer until release.
  virtual void StartItemDrag();
  // Screen density the pixel counts are scaled by.
  double PixelsPerInch() const;

  // The resource an item shows under: the drop cell's while it is dragged there, else its own.
  QString ShownResource(const TSPPlanItem* item) const;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

  // State the input handling of the views uses.
  QPointer<TSPCustomSource> FSource;
  std::unique_ptr<TSPPlannerLink> FLink;
  TSPBorderStyle FBorderStyle = bsSingle;
  int32_t FFooterHeight = 0;
  int32_t FHeaderHeight = 0;
  int32_t FBarWidth = 0;
  int32_t FSubHeaderHeight = 0;
  QRect FHeaderRect;
  QRect FSubHeaderRect;
  QRect FHeaderCornerRect;
  QRect FHeaderCornerRect2;
  QRect FBarRect;
  QRect FBarRect2;
  QRect FFooterRect;
  std::unique_ptr<TSPPlannerColumns> FColumns;
  std::unique_ptr<TSPPlannerResources> FResources;
  int32_t FHeaderRows = 0;
  int32_t FSubHeaderRows = 0;
  int32_t FBarCols = 0;
  int32_t FFooterRows = 0;
  TSPCellRect FSelection;
  TSPSelectionFlow FSelectionFlow = sfVertical;
  TSPPlanItem* FItemUnderMouse = nullptr;
  int32_t FStartSelectCol = 0;
  int32_t FStartSelectRow = 0;
  int32_t FFocusCol = 0;
  int32_t FFocusRow = 0;
  std::vector<TSPPlanItem*> FSelectedItems;
  bool FAllowResize = true;
  TSPItemResize FItemResize = irNone;
  TSPItemHit FItemHit = ihNone;
  bool FReadOnly = false;
  TSPPlanItem* FItemToEdit = nullptr;
  int32_t FItemToEditCol = 0;
  int32_t FItemToEditRow = 0;
  TSPInplaceEdit* FEditor = nullptr;
  TSPPlanItem* FEditedItem = nullptr;
  bool FEditingNewItem = false;
  TSPWeekStart FWeekStart = wsMonday;
  TSPGroupBy FGroupBy = grResource;
  bool FDitherBackground = false;
  TColor FBackgroundColor = 0x0000FFFF;
  double FDragOffset = 0;
  bool FDragAcceptItems = false;
  QString FDragResourceName;
  bool FCopyOnDrop = false;
  TSPFilter FFilter = AllFilterKinds;
  int32_t FWorkDays = 0;
  int32_t FVisibleDays = 127;
  TSPShowTimesMode FShowTimesMode = stmDefault;
  bool FNewLook = false;
  TColor FColor = clWindow;
  TSPPlanItem* FLastClickedItem = nullptr;
  bool FBarOnBothSides = false;
  TImageList* FCornerButtonImages = nullptr;
  bool FDontStrikeCompleted = false;
  bool FDontStrikeCompletedNonEvents = false;
  bool FNoEdits = false;
  QPoint FLastMouseDownPos;
  bool FAutoSizeRows = false;
  int32_t FRowCount = 1;
  std::vector<int32_t> FRowHeights;
  std::vector<int32_t> FRowTops;
  QRect FContentRect;
  int32_t FLineHeight = 0;
  int32_t FCharWidth = 0;
  int32_t FTopRow = 0;
  TSPBasePlanner* FDragPlanner = nullptr;
  QString FFindText;
  std::vector<std::unique_ptr<TSPMoreRect>> FMoreRects;
  TSPNavigateType FNavigateType = sntNone;
  int32_t FItemRightSpace = 0;
  int32_t FItemBottomSpace = 0;
  double FScaleFactor = 1;
  TSPRects FWeatherIconRects;
  TSPDates FWeatherIconDates;
  std::map<int64_t, QImage> FWeatherIcons;
  bool FCornerButtonPressed = false;
  TSPDisplayItem* FDisplayItemUnderMouse = nullptr;

  // Hands every source item of [rangeStart, rangeEnd) to read with the offset it is shown at:
  // while a drag is over this planner the dragged items appear once, moved by the drag offset.
  void ReadSourceItems(TDateTime rangeStart, TDateTime rangeEnd,
                       const std::function<void(TSPPlanItem* item, double offset)>& read) const;
  // The filter's answer for an item: its kind (all-day or timed) and privacy must be shown.
  bool PassesFilter(const TSPPlanItem* item) const;

  // The corner button of an item that has one, at the item's top right: through
  // OnDrawCornerButton, or as a small arrow button, hot under the mouse. Records its place.
  void DrawCornerButton(QPainter& painter, TSPPlanItem* item, const QRect& itemRect);

  // Draws the day's weather picture, if any, into rect and records where it went.
  void DrawWeatherIcon(QPainter& painter, TDateTime day, const QRect& rect);

  // The area fills of the two looks.
  void FillStyleBackground(QPainter& painter, const QRect& rect);
  void FillNewLook(QPainter& painter, const QRect& rect, bool band);
  void PaintColumnCaptions(QPainter& painter, const QRect& band);
  // A header corner or a bar, the first or the second.
  void PaintSideArea(QPainter& painter, const QRect& rect, bool corner, bool second);

private:
  void ScrollBarMoved(int value);
  void UpdateCursor(const QPoint& point);
  // Focuses a cell and selects from the anchor to it; without extend it becomes the anchor.
  void FocusCell(int col, int row, bool extend);
  void ResizeItemTo(const QPoint& point);
  // The days an item dragged from source moves by to land in the cell under the point.
  double DropOffset(TSPBasePlanner* source, int col, int row) const;
  TSPPlanItem* ItemUnderMouseAt(const QPoint& point);
  void Click();
  void NewItemByTyping(const QString& text);
  // The planner under a point of the screen, if any.
  static TSPBasePlanner* PlannerAt(const QPoint& globalPos);
  void UpdateAreas(std::initializer_list<QRect> areas);

  QScrollBar* FScrollBar;
  QBasicTimer FEditTimer;
  bool FPressed = false;
  // The press was the second of a double-click: its release is no click.
  bool FDoubleClicked = false;
  bool FDragging = false;
  QPointer<TSPBasePlanner> FDropTarget;
  // Wheel turns of less than a notch, kept until they make one.
  int FWheelRest = 0;
};
