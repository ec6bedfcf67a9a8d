/*
 * Gives the planner views their common ground: areas, rows, scrolling, selection, the tie to an
 * item source and the painting. Sizes flow one way: CalcAreaSizes turns font and row counts into
 * band sizes, CalcDisplayRects turns those into rectangles and column bounds, and AdjustRowHeights
 * fits the rows into FContentRect, then clamps the top row and sets the scroll bar. A step run out
 * of this order works on stale numbers. The source reports changes through FLink, and
 * SourceChanged lets go of items it no longer holds. Paint hands each area to its own painter.
 */
#include "controls/planner/BasePlanner.h"

#include "controls/planner/InplaceEdit.h"
#include "controls/planner/PlannerLayout.h"
#include "controls/planner/PlannerPaint.h"
#include "controls/planner/PlannerSelection.h"
#include "controls/planner/PlannerWeekdays.h"
#include "platform/core/Exception.h"

#include <QApplication>
#include <QEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOption>
#include <qdrawutil.h>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace
{
// Lets the base leave out a result it cannot know: [[noreturn]] allows the callers to end without
// a return, and a view that lacks one of them throws when it is called rather than failing to
// build.
[[noreturn]] void NoBaseBehaviour(const char* operation)
{
  throw Exception(QStringLiteral("Abstract error: every planner view supplies %1").arg(QLatin1String(operation)));
}
}

// ResourcesChange and the other calls made here run in the versions of this class, since a view is
// not yet built. CalcAreaSizes has to precede AdjustRowHeights, which reads the content height.
TSPBasePlanner::TSPBasePlanner(QWidget* parent)
  : QWidget(parent), FLink(std::make_unique<TSPPlannerLink>()), FColumns(std::make_unique<TSPPlannerColumns>(this)),
    FResources(std::make_unique<TSPPlannerResources>(this)), FRowHeights(1, 0), FRowTops(1, 0),
    FScrollBar(new QScrollBar(Qt::Vertical, this))
{
  FLink->OnChange = [this](TSPCustomSource*) { SourceChanged(); };
  // Every pixel is painted by the areas: no erase before a paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Brings mouse moves with no button pressed, which the hover state of items and corner buttons
  // needs.
  setMouseTracking(true);
  FScrollBar->setSingleStep(1);
  connect(FScrollBar, &QScrollBar::valueChanged, this, &TSPBasePlanner::ScrollBarMoved);
  ResourcesChange();
  CalcAreaSizes();
  AdjustRowHeights();
}

TSPBasePlanner::~TSPBasePlanner()
{
  // The editor outlives this part of the planner by a moment: its focus leaving must not
  // call back.
  if (FEditor)
    FEditor->OnClose = nullptr;
  ClearSelected();
  // FLink is freed with the planner, so the source must forget it first.
  if (FSource)
    FSource->UnRegisterChanges(FLink.get());
}

// --- Item source ---

void TSPBasePlanner::SetSource(TSPCustomSource* value)
{
  if (FSource == value)
    return;
  // The old source is left completely, its destroyed signal too, so its later end does not disturb
  // the planner. A null value comes through here as well, and SourceChanged then empties the
  // selection.
  if (FSource)
  {
    FSource->UnRegisterChanges(FLink.get());
    disconnect(FSource, nullptr, this, nullptr);
  }
  FSource = value;
  if (value)
  {
    value->RegisterChanges(FLink.get());
    // The pointer clears itself; the selection must not keep the source's freed items.
    connect(value, &QObject::destroyed, this, [this] { SourceChanged(); });
  }
  SourceChanged();
}

void TSPBasePlanner::SourceChanged()
{
  // The pointers the input handling keeps must not outlive their items.
  auto gone = [this](const TSPPlanItem* item) { return item && (!FSource || FSource->IndexOf(item) < 0); };
  if (gone(FItemUnderMouse))
  {
    FItemUnderMouse = nullptr;
    FItemResize = irNone;
  }
  if (gone(FItemToEdit))
    FItemToEdit = nullptr;
  if (gone(FEditedItem))
  {
    // Its editor has nothing left to write to.
    FEditedItem = nullptr;
    // The item fields are cleared before the editor closes, so nothing the closing calls can find
    // the removed item in them.
    FEditingNewItem = false;
    CloseEditor(false);
  }
  if (!FSource)
  {
    ClearSelected();
    return;
  }
  std::erase_if(FSelectedItems, [this](TSPPlanItem* item) { return FSource->IndexOf(item) < 0; });
}

bool TSPBasePlanner::CanModify() const
{
  return FSource && FSource->CanModify() && !FReadOnly;
}

// --- Areas ---

double TSPBasePlanner::PixelsPerInch() const
{
  return logicalDpiY();
}

// Leaves the scroll bar its strip, on the left when the layout is right to left. For a width of
// 500 and a bar of 16 the client runs from 0 to 483, or from 16 to 499.
QRect TSPBasePlanner::ClientRect() const
{
  QRect client = rect();
  const int barWidth = FScrollBar->sizeHint().width();
  if (layoutDirection() == Qt::RightToLeft)
    client.setLeft(client.left() + barWidth);
  else
    client.setRight(client.right() - barWidth);
  return client;
}

void TSPBasePlanner::CalcCharSize()
{
  const QFontMetrics metrics(font());
  FLineHeight = PlannerLineHeight(metrics.height(), FItemBottomSpace, PixelsPerInch());
  FCharWidth = metrics.averageCharWidth();
}

void TSPBasePlanner::CalcAreaSizes()
{
  CalcCharSize();
  const TSPAreaSizes sizes =
    ::CalcAreaSizes({FHeaderRows, FSubHeaderRows, FBarCols, FFooterRows}, FLineHeight, FCharWidth, PixelsPerInch());
  FHeaderHeight = sizes.HeaderHeight;
  FSubHeaderHeight = sizes.SubHeaderHeight;
  FBarWidth = sizes.BarWidth;
  FFooterHeight = sizes.FooterHeight;
  CalcDisplayRects();
}

// Places areas, columns and scroll bar but leaves the rows alone; where the content height
// changes, AdjustRowHeights has to follow. The bar fills the strip ClientRect left out.
void TSPBasePlanner::CalcDisplayRects()
{
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  const QRect client = ClientRect();
  const TSPAreas areas =
    CalcAreas(client, {FHeaderHeight, FSubHeaderHeight, FBarWidth, FFooterHeight}, FBarOnBothSides, rightToLeft);
  FHeaderRect = areas.Header;
  FSubHeaderRect = areas.SubHeader;
  FHeaderCornerRect = areas.HeaderCorner;
  FHeaderCornerRect2 = areas.HeaderCorner2;
  FBarRect = areas.Bar;
  FBarRect2 = areas.Bar2;
  FContentRect = areas.Content;
  FFooterRect = areas.Footer;
  const auto bounds = SplitColumns(FContentRect, FColumns->Count(), rightToLeft);
  for (int i = 0; i < FColumns->Count(); ++i)
    FColumns->Items(i)->SetBounds(bounds[i].first, bounds[i].second);
  FScrollBar->setGeometry(rightToLeft ? 0 : client.right() + 1, 0, rect().width() - client.width(), height());
  DisplayRectsChanged();
}

void TSPBasePlanner::ColumnsChanged()
{
  CalcDisplayRects();
  update();
}

std::vector<std::pair<int, int>> TSPBasePlanner::ColumnBounds() const
{
  std::vector<std::pair<int, int>> bounds;
  for (int i = 0; i < FColumns->Count(); ++i)
    bounds.emplace_back(FColumns->Items(i)->Left(), FColumns->Items(i)->Right());
  return bounds;
}

// The sub-header is included since cells of row -1 are selected and highlighted there.
void TSPBasePlanner::RefreshContentView()
{
  UpdateAreas({FContentRect, FSubHeaderRect});
}

void TSPBasePlanner::UpdateAreas(std::initializer_list<QRect> areas)
{
  for (const QRect& area : areas)
    if (!area.isEmpty())
      update(area);
}

void TSPBasePlanner::SetBorderStyle(TSPBorderStyle value)
{
  if (FBorderStyle == value)
    return;
  FBorderStyle = value;
  CalcDisplayRects();
  update();
}

void TSPBasePlanner::SetHeaderRows(int32_t value)
{
  if (FHeaderRows == value)
    return;
  FHeaderRows = value;
  CalcAreaSizes();
}

void TSPBasePlanner::SetSubHeaderRows(int32_t value)
{
  if (FSubHeaderRows == value)
    return;
  FSubHeaderRows = value;
  CalcAreaSizes();
}

void TSPBasePlanner::SetBarCols(int32_t value)
{
  if (FBarCols == value)
    return;
  FBarCols = value;
  CalcAreaSizes();
}

void TSPBasePlanner::SetFooterRows(int32_t value)
{
  if (FFooterRows == value)
    return;
  FFooterRows = value;
  CalcAreaSizes();
}

void TSPBasePlanner::SetBarOnBothSides(bool value)
{
  if (FBarOnBothSides == value)
    return;
  FBarOnBothSides = value;
  // The second bar takes its width from the cells.
  CalcDisplayRects();
  update();
}

// --- Rows ---

void TSPBasePlanner::AdjustRowHeights()
{
  CalcCharSize();
  TSPRowLayout rows = CalcRows(FRowCount, FContentRect.height(), FLineHeight, FAutoSizeRows);
  FRowHeights = std::move(rows.Heights);
  FRowTops = std::move(rows.Tops);
  FScaleFactor = rows.ScaleFactor;
  // Passed through even when unchanged: the new heights may no longer allow the old top row, and
  // this also renews the scroll bar.
  SetTopRow(FTopRow);
}

void TSPBasePlanner::SetRowCount(int32_t value)
{
  // Clamped before the comparison, so 0 or a negative count means one row and changes nothing on a
  // planner that has one.
  value = std::max(value, 1);
  if (FRowCount == value)
    return;
  FRowCount = value;
  AdjustRowHeights();
  update();
}

void TSPBasePlanner::SetAutoSizeRows(bool value)
{
  if (FAutoSizeRows == value)
    return;
  FAutoSizeRows = value;
  AdjustRowHeights();
  update();
}

int32_t TSPBasePlanner::GetRowHeights(int32_t index) const
{
  return FRowHeights.at(index);
}

int32_t TSPBasePlanner::GetRowTops(int32_t index) const
{
  return FRowTops.at(index);
}

int32_t TSPBasePlanner::AllRowsHeight() const
{
  return ::AllRowsHeight(FRowHeights);
}

int32_t TSPBasePlanner::VisibleRows() const
{
  return VisibleRowCount(FContentRect.height(), FRowHeights);
}

// Does its work even for the current row, which AdjustRowHeights relies on. FTopRow is clamped
// before CalcScrollBars copies it into the bar; the header and footer do not scroll and are not
// repainted.
void TSPBasePlanner::SetTopRow(int32_t value)
{
  FTopRow = ClampTopRow(value, FContentRect.height(), FRowHeights);
  CalcScrollBars();
  UpdateAreas({FContentRect, FBarRect, FBarRect2});
}

void TSPBasePlanner::CalcScrollBars()
{
  // An unneeded bar stays on screen, disabled, so that the cells keep their width.
  const QSignalBlocker blocker(FScrollBar);
  if (FContentRect.height() < AllRowsHeight())
  {
    const int visible = VisibleRows();
    // With 48 rows and 20 visible the bar runs from 0 to 28, where the last row is the last one
    // shown.
    FScrollBar->setRange(0, std::max(FRowCount - visible, 0));
    FScrollBar->setPageStep(std::max(visible, 1));
    FScrollBar->setValue(FTopRow);
    FScrollBar->setEnabled(true);
  }
  else
  {
    FScrollBar->setRange(0, 0);
    FScrollBar->setPageStep(0);
    FScrollBar->setValue(0);
    FScrollBar->setEnabled(false);
  }
}

// Values written by CalcScrollBars do not arrive here, as it blocks the bar's signals. The editor
// closes while the rows are still in their old places.
void TSPBasePlanner::ScrollBarMoved(int value)
{
  if (value == FTopRow)
    return;
  CloseEditor(true);
  SetTopRow(value);
}

void TSPBasePlanner::wheelEvent(QWheelEvent* event)
{
  event->accept();
  if (OnMouseWheel && OnMouseWheel(event))
    return;
  if (FEditor)
    return;
  // Fine wheels send less than a notch of 120 at a time, so the rest is carried over: three steps
  // of 40 make one notch and leave 0. Division rounds towards zero, so -150 gives one notch down
  // and leaves -30.
  FWheelRest += event->angleDelta().y();
  const int notches = FWheelRest / QWheelEvent::DefaultDeltasPerStep;
  FWheelRest -= notches * QWheelEvent::DefaultDeltasPerStep;
  int lines = QApplication::wheelScrollLines();
  if (lines <= 0)
    lines = 1;
  // Subtracting turns the sign round: from row 10 with 3 lines, one notch down (-1) goes to 13 and
  // one up to 7. SetTopRow clamps the result; at row 0 an upward turn is skipped without a
  // repaint.
  if (notches < 0)
    SetTopRow(FTopRow - notches * lines);
  else if (notches > 0 && FTopRow > 0)
    SetTopRow(FTopRow - notches * lines);
}

void TSPBasePlanner::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  CloseEditor(true);
  // The rectangles come first: the rows are fitted to the new content height.
  CalcDisplayRects();
  AdjustRowHeights();
  update();
}

void TSPBasePlanner::changeEvent(QEvent* event)
{
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange)
  {
    // A font changes the line height and with it the bands and rows; a change of direction mirrors
    // the areas and leaves the heights as they are.
    CalcAreaSizes();
    AdjustRowHeights();
  }
  else if (event->type() == QEvent::LayoutDirectionChange)
  {
    CalcDisplayRects();
    update();
  }
}

// --- Cells and selection ---

void TSPBasePlanner::GetCellAtPos(int x, int y, int& col, int& row)
{
  QRect cellRect;
  GetCellAtPos(x, y, col, row, cellRect);
}

void TSPBasePlanner::GetCellAtPos(int x, int y, int& col, int& row, QRect& cellRect)
{
  const TSPCellHit hit = CellAtPos(QPoint(x, y), FContentRect, FSubHeaderRect, ColumnBounds(), FRowHeights, FTopRow);
  col = hit.Col;
  row = hit.Row;
  cellRect = hit.CellRect;
}

void TSPBasePlanner::SetSelection(const TSPCellRect& value)
{
  const TSPCellRect selection = NormaliseSelection(value, FSelectionFlow);
  if (selection == FSelection)
    return;
  FSelection = selection;
  if (selection.Top >= 0)
  {
    // Scrolls no further than needed, and for the top of the selection alone. With 20 rows visible
    // from row 0, a selection at 25 makes 25 - 20 + 1 = 6 the top row, so 25 is the last one in
    // view. Row -1 is the sub-header and needs no scrolling.
    const int visible = VisibleRows();
    if (selection.Top < FTopRow)
      SetTopRow(selection.Top);
    else if (selection.Top > FTopRow + visible - 1)
      SetTopRow(selection.Top - visible + 1);
  }
  RefreshContentView();
}

bool TSPBasePlanner::IsCellSelected(int col, int row) const
{
  return IsCellInSelection(FSelection, col, row, FSelectionFlow, FRowCount, FColumns->Count());
}

// Row -1 stands for the sub-header and is valid when the planner has one.
bool TSPBasePlanner::IsCellValid(int col, int row) const
{
  return col >= 0 && col < FColumns->Count() && row >= -1 && row < FRowCount && (row != -1 || FSubHeaderRows != 0);
}

TSPPlanItem* TSPBasePlanner::SelectedItems(int32_t index) const
{
  CheckListIndex(index, SelectedCount());
  return FSelectedItems[index];
}

bool TSPBasePlanner::IsItemSelected(const TSPPlanItem* item) const
{
  return std::find(FSelectedItems.begin(), FSelectedItems.end(), item) != FSelectedItems.end();
}

void TSPBasePlanner::AddToSelected(TSPPlanItem* item)
{
  FSelectedItems.push_back(item);
  update();
}

void TSPBasePlanner::ClearSelected()
{
  FSelectedItems.clear();
}

// --- Weekdays ---

bool TSPBasePlanner::IsDateVisible(TDateTime date) const
{
  return IsWeekDayVisible(FVisibleDays, date);
}

void TSPBasePlanner::SetVisibleDays(int32_t value)
{
  // 0 is turned down and the days shown before stay.
  if (value == 0 || value == FVisibleDays)
    return;
  FVisibleDays = value;
  ResourcesChange();
}

int TSPBasePlanner::RealToVisible(TDateTime startDate, int index) const
{
  return RealToVisibleDay(FVisibleDays, startDate, index);
}

int TSPBasePlanner::VisibleToReal(TDateTime startDate, int index) const
{
  return VisibleToRealDay(FVisibleDays, startDate, index);
}

int TSPBasePlanner::RealToVisibleCount(int) const
{
  NoBaseBehaviour("RealToVisibleCount");
}

int TSPBasePlanner::RealToVisible(int) const
{
  NoBaseBehaviour("RealToVisible");
}

int TSPBasePlanner::VisibleToReal(int) const
{
  NoBaseBehaviour("VisibleToReal");
}

TDateTime TSPBasePlanner::SelectionStart() const
{
  NoBaseBehaviour("SelectionStart");
}

TDateTime TSPBasePlanner::SelectionEnd() const
{
  NoBaseBehaviour("SelectionEnd");
}

void TSPBasePlanner::SetWeekStart(TSPWeekStart value)
{
  if (FWeekStart == value)
    return;
  FWeekStart = value;
  DoWeekStartChange();
}

void TSPBasePlanner::DoWeekStartChange()
{
  update();
}

// --- Indicators ---

TSPMoreRect* TSPBasePlanner::MoreRect(int x, int y) const
{
  for (const auto& more : FMoreRects)
    if (more->Rect.contains(x, y))
      return more.get();
  return nullptr;
}

// The two lists run side by side, filled by DrawWeatherIcon one pair at a time. A point on no icon
// gives a default TDateTime.
TDateTime TSPBasePlanner::DateOfWeatherIcon(const QPoint& point) const
{
  const size_t count = std::min(FWeatherIconRects.size(), FWeatherIconDates.size());
  for (size_t i = 0; i < count; ++i)
    if (FWeatherIconRects[i].contains(point))
      return FWeatherIconDates[i];
  return TDateTime();
}

// --- Plain properties ---

void TSPBasePlanner::SetGroupBy(TSPGroupBy value)
{
  if (FGroupBy == value)
    return;
  FGroupBy = value;
  // The views lay out their columns by it.
  ResourcesChange();
}

void TSPBasePlanner::SetBackgroundColor(TColor value)
{
  if (FBackgroundColor == value)
    return;
  FBackgroundColor = value;
  update();
}

void TSPBasePlanner::SetFilter(TSPFilter value)
{
  if (FFilter == value)
    return;
  FFilter = value;
  FilterChanged();
}

void TSPBasePlanner::FilterChanged()
{
  SourceChanged();
}

void TSPBasePlanner::SetShowTimesMode(TSPShowTimesMode value)
{
  if (FShowTimesMode == value)
    return;
  FShowTimesMode = value;
  ResourcesChange();
}

void TSPBasePlanner::SetNewLook(bool value)
{
  FNewLook = value;
  update();
}

void TSPBasePlanner::SetItemRightSpace(int32_t value)
{
  if (FItemRightSpace == value)
    return;
  FItemRightSpace = value;
  update();
}

void TSPBasePlanner::SetItemBottomSpace(int32_t value)
{
  if (FItemBottomSpace == value)
    return;
  FItemBottomSpace = value;
  // The space is part of the line height, which sizes the bands and the rows.
  CalcAreaSizes();
  AdjustRowHeights();
  update();
}

void TSPBasePlanner::SetCornerButtonImages(TImageList* value)
{
  if (FCornerButtonImages == value)
    return;
  FCornerButtonImages = value;
  update();
}

void TSPBasePlanner::SetFindText(const QString& value)
{
  if (FFindText == value)
    return;
  FFindText = value;
  update();
}

void TSPBasePlanner::SetOnGetAlternativeCalendarDate(TSPGetAlternativeDateEvent value)
{
  OnGetAlternativeCalendarDate = std::move(value);
  update();
}

// The shared answer to changes of grouping, visible days and times mode, after which the columns
// may stand for something else; an open editor is therefore closed.
void TSPBasePlanner::ResourcesChange()
{
  CloseEditor(false);
  update();
}

// --- What the views refine ---

void TSPBasePlanner::ReadSourceItems(TDateTime rangeStart, TDateTime rangeEnd,
                                     const std::function<void(TSPPlanItem*, double)>& read) const
{
  // An item being dragged is shown where the drag has it. The first loop leaves it out of its
  // stored place, the second reads it again shifted by FDragOffset. A drag that comes from a
  // planner on another source hides nothing here, yet its items are read.
  if (!FSource)
    return;
  // Touching is not overlapping: for a range of 9 to 10 o'clock an item from 8 to 9 is out, one
  // from 9 to 9:30 is in. The offset counts in days, so 0.5 tests the item twelve hours later.
  auto overlaps = [&](const TSPPlanItem* item, double offset) {
    return item->StartTime() + offset < rangeEnd && item->EndTime() + offset > rangeStart;
  };
  const TSPBasePlanner* drag = FDragPlanner;
  for (int i = 0; i < FSource->Count(); ++i)
  {
    TSPPlanItem* item = FSource->Items(i);
    const bool dragged = drag && drag->FSource == FSource && drag->IsItemSelected(item);
    if (!dragged && overlaps(item, 0))
      read(item, 0);
  }
  if (!drag)
    return;
  for (TSPPlanItem* item : drag->FSelectedItems)
    if (overlaps(item, FDragOffset))
      read(item, FDragOffset);
}

// During a drag to another resource the item goes under the name of that resource, while its own
// Resource() stays unchanged.
QString TSPBasePlanner::ShownResource(const TSPPlanItem* item) const
{
  if (!FDragResourceName.isEmpty() && FDragPlanner && FDragPlanner->IsItemSelected(item))
    return FDragResourceName;
  return item->Resource();
}

bool TSPBasePlanner::PassesFilter(const TSPPlanItem* item) const
{
  // A private item needs flPrivate as well as the flag of its kind: with flPrivate and flNormal a
  // private all-day item still fails.
  if (item->IsPrivate() && !(FFilter & flPrivate))
    return false;
  return (FFilter & (item->AllDayEvent() ? flAllDay : flNormal)) != 0;
}

void TSPBasePlanner::DrawCornerButton(QPainter& painter, TSPPlanItem* item, const QRect& itemRect)
{
  // The smallest of three limits: with a line height of 20, an item 60 wide and 18 high gets
  // min(20, 16, 20) = 16. An item 21 wide gives 7, below the least size of 8, and its rectangle is
  // cleared so that none is left over from an earlier paint.
  const int side = std::min({LineHeight(), itemRect.height() - 2, itemRect.width() / 3});
  if (item->CornerButtonImageIndex() < 0 || side < 8)
  {
    item->SetCornerButtonRect(QRect());
    return;
  }
  const QRect button(itemRect.right() - side - 1, itemRect.top() + 1, side, side);
  // Stored before the handler branch, so the button has its rectangle whoever draws it.
  item->SetCornerButtonRect(button);
  if (OnDrawCornerButton)
  {
    OnDrawCornerButton(this, FCornerButtonImages, item->CornerButtonImageIndex(), &painter, button.left(), button.top(),
                       button.width(), button.height());
    return;
  }
  painter.save();
  const bool hot = item == FItemUnderMouse && button.contains(mapFromGlobal(QCursor::pos()));
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(palette().color(QPalette::Mid));
  painter.setBrush(hot ? palette().color(QPalette::Highlight) : palette().color(QPalette::Button));
  painter.drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  const QPointF c = QRectF(button).center();
  // For a side of 16 this is 4, and the triangle points down: (-4, -2), (4, -2) and (0, 3) from
  // the centre.
  const qreal r = side / 4.0;
  painter.setBrush(hot ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::ButtonText));
  painter.setPen(Qt::NoPen);
  painter.drawPolygon(QPolygonF({c + QPointF(-r, -r / 2), c + QPointF(r, -r / 2), c + QPointF(0, r / 2 + 1)}));
  painter.restore();
}

void TSPBasePlanner::SetWeatherIcons(std::map<int64_t, QImage> icons)
{
  FWeatherIcons = std::move(icons);
  update();
}

// The map is keyed by whole days, so the time is dropped: 45000.75 finds the icon of 45000. The
// pointer leads into the map and lasts until SetWeatherIcons replaces it.
const QImage* TSPBasePlanner::WeatherIcon(TDateTime day) const
{
  const auto found = FWeatherIcons.find(static_cast<int64_t>(std::floor(day.Value())));
  return found == FWeatherIcons.end() ? nullptr : &found->second;
}

void TSPBasePlanner::DrawWeatherIcon(QPainter& painter, TDateTime day, const QRect& rect)
{
  const QImage* icon = WeatherIcon(day);
  if (!icon || rect.isEmpty())
    return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect, *icon);
  painter.restore();
  // Both lists grow together and just for an icon really drawn, which keeps equal positions
  // matched for DateOfWeatherIcon.
  FWeatherIconRects.push_back(rect);
  FWeatherIconDates.push_back(day);
}

void TSPBasePlanner::SetColor(TColor value)
{
  if (FColor == value)
    return;
  FColor = value;
  update();
}

void TSPBasePlanner::paintEvent(QPaintEvent* event)
{
  QPainter painter(this);
  painter.setClipRegion(event->region());
  Paint(painter);
}

void TSPBasePlanner::Paint(QPainter& painter)
{
  struct TArea
  {
    const QRect& Rect;
    void (TSPBasePlanner::*Painter)(QPainter&, const QRect&);
    bool Shown;
  };
  const TArea areas[] = {
    {FHeaderRect, &TSPBasePlanner::PaintHeader, true},
    {FSubHeaderRect, &TSPBasePlanner::PaintSubHeader, true},
    {FHeaderCornerRect, &TSPBasePlanner::PaintHeaderCorner, true},
    {FHeaderCornerRect2, &TSPBasePlanner::PaintHeaderCorner2, FBarOnBothSides},
    {FBarRect, &TSPBasePlanner::PaintBar, true},
    {FBarRect2, &TSPBasePlanner::PaintBar2, FBarOnBothSides},
    {FFooterRect, &TSPBasePlanner::PaintFooter, true},
    {FContentRect, &TSPBasePlanner::PaintContent, true},
  };
  // A scroll repaints the cells and the bar only: the other areas stay as they are.
  const QRect clip = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() : rect();
  for (const TArea& area : areas)
  {
    if (!area.Shown || area.Rect.isEmpty() || !area.Rect.intersects(clip))
      continue;
    // Saving around each area keeps the pens, fonts and clips of one painter out of the next.
    // setClipRect replaces the clip, so an area painter may fill its whole rectangle and its
    // drawing stops at the edges.
    painter.save();
    painter.setClipRect(area.Rect);
    painter.setFont(font());
    painter.setBrush(ColorToQColor(FColor));
    painter.setPen(palette().color(QPalette::Text));
    (this->*area.Painter)(painter, area.Rect);
    painter.restore();
  }
}

void TSPBasePlanner::FillStyleBackground(QPainter& painter, const QRect& rect)
{
  painter.fillRect(rect, palette().brush(QPalette::Button));
}

void TSPBasePlanner::FillNewLook(QPainter& painter, const QRect& rect, bool band)
{
  // Under a style of its own, a window-coloured planner keeps its bands in the button colour.
  if (band && IsDarkTheme() && FColor == clWindow)
    painter.fillRect(rect, ColorToQColor(clBtnFace));
  else
    painter.fillRect(rect, ColorToQColor(FColor));
}

void TSPBasePlanner::PaintColumnCaptions(QPainter& painter, const QRect& band)
{
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  const int count = FColumns->Count();
  for (int i = 0; i < count; ++i)
  {
    const TSPPlannerColumn* column = FColumns->Items(i);
    QRect caption(column->Left(), band.top(), column->Right() - column->Left(), band.height());
    // The caption takes one pixel more towards the next column and is then inset for the text;
    // undoing the 2 pixels at the sides puts the separator on the column's edge. For a column from
    // 0 to 100, read left to right, the line is at x 100.
    caption.adjust(rightToLeft ? -1 : 0, 0, rightToLeft ? 0 : 1, 0);
    caption.adjust(2, 3, -2, -3);
    painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, column->Header());
    caption.adjust(-2, 0, 2, 0);
    if (i < count - 1)
    {
      const int x = rightToLeft ? caption.left() : caption.right();
      qDrawShadeLine(&painter, x, band.top() + 2, x, band.bottom() - 2, palette(), true, 1, 0);
    }
  }
}

void TSPBasePlanner::PaintHeader(QPainter& painter, const QRect& rect)
{
  if (FNewLook)
  {
    FillNewLook(painter, rect, true);
    return;
  }
  FillStyleBackground(painter, rect);
  qDrawShadeLine(&painter, rect.left(), rect.bottom(), rect.right(), rect.bottom(), palette(), false, 1, 0);
  QRect band = rect;
  if (FGroupBy != grNone && FResources->Count() > 0 && FHeaderRows > 1)
  {
    // With a line height of 20 and the header's bottom at 49, the dividing line is at 49 - 27 = 22
    // and the captions fill 23 to 49. What lies above the line stays free in this class.
    band.setTop(rect.bottom() - (FLineHeight + 7));
    qDrawShadeLine(&painter, rect.left(), band.top(), rect.right(), band.top(), palette(), true, 1, 0);
    band.setTop(band.top() + 1);
  }
  PaintColumnCaptions(painter, band);
}

void TSPBasePlanner::PaintSubHeader(QPainter& painter, const QRect& rect)
{
  if (FNewLook)
    FillNewLook(painter, rect, true);
  else
    FillGradientRect(painter, rect, clBtnFace, clBtnShadow, true);
  // Highlighted just when the cell selection is on the sub-header and no item is selected. The
  // loop is limited at both ends, so a selection that starts before the first column or reaches
  // past the last one stays within the list.
  if (FSelectedItems.empty() && FSelection.Top == -1)
  {
    const QColor highlight = FNewLook ? ColorToQColor(GetHighLightColor()) : QColor(Qt::white);
    for (int col = std::max(FSelection.Left, 0); col <= FSelection.Right && col < FColumns->Count(); ++col)
    {
      const TSPPlannerColumn* column = FColumns->Items(col);
      QRect part(column->Left(), rect.top(), column->Right() - column->Left(), rect.height() - (FNewLook ? 0 : 1));
      painter.fillRect(part, highlight);
    }
  }
  if (!FNewLook)
  {
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i + 1 < FColumns->Count(); ++i)
    {
      const TSPPlannerColumn* column = FColumns->Items(i);
      const int x = rightToLeft ? column->Left() : column->Right() - 1;
      painter.drawLine(x, rect.top(), x, rect.bottom());
    }
  }
}

namespace
{
QColor GridColor(const QPalette& palette)
{
  return IsDarkTheme() ? palette.color(QPalette::Mid) : QColor(0xC8, 0xC8, 0xC8);
}
}

void TSPBasePlanner::PaintSideArea(QPainter& painter, const QRect& rect, bool corner, bool second)
{
  // The first area's edge faces the cells on its right, the second's on its left; right to
  // left mirrors both.
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  const bool edgeOnLeft = rightToLeft != second;
  const int x = edgeOnLeft ? rect.left() : rect.right();
  if (FNewLook)
  {
    FillNewLook(painter, rect, false);
    if (!corner)
    {
      painter.setPen(GridColor(palette()));
      painter.drawLine(x, rect.top(), x, rect.bottom());
    }
    return;
  }
  FillStyleBackground(painter, rect);
  if (corner)
    qDrawShadeLine(&painter, rect.left(), rect.bottom(), rect.right(), rect.bottom(), palette(), false, 1, 0);
  qDrawShadeLine(&painter, x, rect.top(), x, rect.bottom(), palette(), edgeOnLeft, 1, 0);
}

void TSPBasePlanner::PaintHeaderCorner(QPainter& painter, const QRect& rect)
{
  PaintSideArea(painter, rect, true, false);
}

void TSPBasePlanner::PaintHeaderCorner2(QPainter& painter, const QRect& rect)
{
  PaintSideArea(painter, rect, true, true);
}

void TSPBasePlanner::PaintBar(QPainter& painter, const QRect& rect)
{
  PaintSideArea(painter, rect, false, false);
}

void TSPBasePlanner::PaintBar2(QPainter& painter, const QRect& rect)
{
  PaintSideArea(painter, rect, false, true);
}

void TSPBasePlanner::PaintContent(QPainter& painter, const QRect& rect)
{
  // Without columns the area still has to be filled: the widget is opaque to Qt, which erases
  // nothing before a paint.
  if (FColumns->Count() == 0)
  {
    painter.fillRect(rect, ColorToQColor(FColor));
    return;
  }
  for (int i = 0; i < FColumns->Count(); ++i)
  {
    const TSPPlannerColumn* column = FColumns->Items(i);
    // For a column from 0 to 100 the fill covers 0 to 99 and the shaded line lies on 99, inside
    // the column. A back colour of clNone falls back to FColor.
    QRect strip(column->Left() + 1, rect.top(), column->Right() - column->Left() - 1, rect.height());
    const TColor back = column->BackColor() == clNone ? FColor : column->BackColor();
    painter.fillRect(strip.adjusted(-1, 0, 0, 0), ColorToQColor(back));
    strip.adjust(0, 0, 1, 0);
    qDrawShadeLine(&painter, strip.right() - 1, strip.top(), strip.right() - 1, strip.bottom(), palette(), true, 1, 0);
  }
}

void TSPBasePlanner::PaintFooter(QPainter& painter, const QRect& rect)
{
  painter.fillRect(rect, ColorToQColor(FColor));
  qDrawShadeLine(&painter, rect.left(), rect.top(), rect.right(), rect.top(), palette(), true, 1, 0);
}

QMargins TSPBasePlanner::GetItemSizeBorders(TSPPlanItem*) const
{
  return QMargins(-1, -1, -1, -1);
}

QRect TSPBasePlanner::GetDisplayItemRect(TSPDisplayItem*, bool& extendsBefore, bool& extendsAfter) const
{
  extendsBefore = false;
  extendsAfter = false;
  return QRect(-1, -1, 0, 0);
}

// FindDisplayItem may give null for an item, so GetDisplayItemRect has to take null; the one here
// does and returns an empty rectangle with both flags false.
QRect TSPBasePlanner::GetItemRect(TSPPlanItem* item, bool& extendsBefore, bool& extendsAfter) const
{
  return GetDisplayItemRect(FindDisplayItem(item), extendsBefore, extendsAfter);
}

TSPItemHit TSPBasePlanner::ItemHitTest(TSPPlanItem*, const QPoint&) const
{
  return ihNone;
}

void TSPBasePlanner::GetCellDates(int, int, TDateTime& startTime, TDateTime& endTime) const
{
  startTime = TDateTime(-1);
  endTime = TDateTime(-1);
}

bool TSPBasePlanner::CanShowItem(TSPPlanItem*) const
{
  return true;
}

QRect TSPBasePlanner::GetItemEditRect(TSPPlanItem*) const
{
  return QRect();
}

TSPPlannerResource* TSPBasePlanner::GetCellResource(int, int) const
{
  return nullptr;
}

TSPPlanItem* TSPBasePlanner::FindItemAtPos(const QPoint&) const
{
  return nullptr;
}

TSPDisplayItem* TSPBasePlanner::FindDisplayItem(TSPPlanItem*) const
{
  return nullptr;
}

bool TSPBasePlanner::DoDrawItem(TSPPlanItem* item, QPainter& painter, const QRect& itemRect, bool extendsBefore,
                                bool extendsAfter, bool selected, bool highlighted, const QRect& clipRect)
{
  if (!OnDrawItem)
    return false;
  // Starts as true: a handler that leaves the flag alone has drawn the item, and one that sets it
  // to false leaves the drawing to the caller.
  bool drawn = true;
  OnDrawItem(this, item, &painter, itemRect, extendsBefore, extendsAfter, selected, highlighted, clipRect, drawn);
  return drawn;
}

void TSPBasePlanner::DoInsertItem(TSPPlanItem* item)
{
  if (OnInsertItem)
    OnInsertItem(this, item);
}
