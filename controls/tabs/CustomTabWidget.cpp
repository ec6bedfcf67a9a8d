/*
 * Hosts the tab engine in a Qt widget: its hooks lead to repaints and child layout, and resize,
 * font and focus events are passed on to it. A paint draws the strip first and then brings the
 * scroller, the row scroll bar, the rename edit and the shortcuts into line with the current
 * layout. The scroller and the row scroll bar are created when first needed and then kept. The
 * row-count grip lives only for one drag and reports back through GripRowsChanged and DiscardGrip.
 */
#include "controls/tabs/CustomTabWidget.h"

#include "controls/tabs/TabColorFunctions.h"
#include "controls/tabs/TabScroller.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QToolTip>

TZELKTabsScrollBar::TZELKTabsScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
{
  setMinimum(0);
}

// The base class is not called, so the bar never moves itself on a wheel turn; the handler alone
// decides what happens.
void TZELKTabsScrollBar::wheelEvent(QWheelEvent* event)
{
  if (OnWheel)
    OnWheel(event);
}

TZELKCustomTabWidget::TZELKCustomTabWidget(QWidget* parent) : QWidget(parent), FTimers(QtTabTimers())
{
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  OnInvalidate = [this] { update(); };
  OnAlignControls = [this](const QRect& display) { AlignControls(display); };
  SetVScrollBarWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  SetFont(font());
  SetMenuFont(font());
  SetSize(width(), height());
}

TZELKCustomTabWidget::~TZELKCustomTabWidget()
{
  // The grip may be a child of ParentForDragMax, in which case Qt would not delete it with this
  // control, and it holds a reference to the control.
  DiscardGrip();
  // The hooks capture this object, so they are dropped before the base class destructors run.
  OnInvalidate = nullptr;
  OnAlignControls = nullptr;
}

std::unique_ptr<ITabTimer> TZELKCustomTabWidget::NewTimer()
{
  return FTimers();
}

void TZELKCustomTabWidget::SetHint(const QString& hint)
{
  FHint = hint;
  setToolTip(hint);
}

void TZELKCustomTabWidget::AlignControls(const QRect&) {}

void TZELKCustomTabWidget::ActiveTabMoved(int) {}

void TZELKCustomTabWidget::TabOrderChange(int oldIndex, int newIndex)
{
  if (OnTabOrderChange)
    OnTabOrderChange(*this, oldIndex, newIndex);
}

void TZELKCustomTabWidget::paintEvent(QPaintEvent*)
{
  {
    // The inner block ends the painter before child widgets are moved, shown or created below.
    QPainter painter(this);
    Paint(painter);
    if (FDragging && !FIndicator.isNull())
      DrawMoveTabIndicator(painter, FIndicator);
  }
  AlignScroller();
  UpdateVScrollBar();
  PlaceTabEdit();
  UpdateAccelerators();
}

void TZELKCustomTabWidget::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  SetSize(width(), height());
  // The children follow the new display rectangle before the next paint.
  CheckCalcNeeded();
}

void TZELKCustomTabWidget::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::FontChange)
  {
    SetMenuFont(font());
    SetFont(font());
  }
  QWidget::changeEvent(event);
}

void TZELKCustomTabWidget::focusInEvent(QFocusEvent* event)
{
  QWidget::focusInEvent(event);
  // A grip still open when focus arrives is dropped, which also frees the mouse it has grabbed.
  DiscardGrip();
  SetFocused(true);
}

void TZELKCustomTabWidget::focusOutEvent(QFocusEvent* event)
{
  QWidget::focusOutEvent(event);
  SetFocused(false);
}

// --- Scroller and row scroll bar ---

void TZELKCustomTabWidget::AlignScroller()
{
  if (Loading())
    return;
  if (!ScrollerNeeded())
  {
    // An unneeded scroller is parked just outside the top left corner instead of being destroyed:
    // one 31 pixels wide goes to x = -32.
    if (FScroller)
      FScroller->move(-1 - FScroller->width(), -1 - FScroller->height());
    return;
  }
  if (!FScroller)
  {
    // The scroller gets the timer factory as it is now, so a factory set later does not reach it.
    FScroller = new TZELKTabScroller(*this, this, FTimers);
    FScroller->SetFrameColor(AdjustColor(FlatColor(), FlatColorAdjustment()));
    // The up/right button leads away from tab 0 except on right tabs in standard order.
    FScroller->OnUpRightClick = [this] {
      ScrollTabs((TabOrientation() != toRight) == (TabSequence() == tsStandard));
    };
    FScroller->OnDownLeftClick = [this] {
      ScrollTabs((TabOrientation() != toRight) != (TabSequence() == tsStandard));
    };
  }
  const bool side = IsSide();
  FScroller->SetOrientation(side ? orVertical : orHorizontal);
  // The length is two button widths less one pixel, so a width of 16 gives 31. Side tabs use it as
  // the height.
  const int along = 2 * GetScrollerWidth() - 1;
  const int across = GetScrollerHeight();
  const int w = side ? across : along;
  const int h = side ? along : across;
  const QRect r = GetIndexRect();
  const int m = Margin();
  const bool standard = TabSequence() == tsStandard;
  QPoint at;
  // The scroller sits at the end towards which tab numbers grow: right for top and bottom tabs,
  // top for left tabs and bottom for right tabs in standard order. Reverse order takes the
  // opposite end.
  switch (TabOrientation())
  {
  case toTop:
    at = standard ? QPoint(r.right() - w - 1 - m + (ShowShadow() ? 0 : 2), r.bottom() - h - 2)
                  : QPoint(r.left() + m, r.bottom() - h - 2);
    break;
  case toLeft:
    at = standard ? QPoint(r.right() - w - 2, r.top() + m)
                  : QPoint(r.right() - w - (NewLook() ? 1 : 2), r.bottom() - h + 1 - m);
    break;
  case toBottom:
    at = standard ? QPoint(r.right() - w + 1 - m, r.top() + 2) : QPoint(r.left() + m, r.top() + 2);
    break;
  case toRight:
    at = standard ? QPoint(r.left() + 2, r.bottom() - h + 1 - m) : QPoint(r.left() + 2, r.top() + m);
    break;
  }
  FScroller->setGeometry(at.x(), at.y(), w, h);
  FScroller->show();
  FScroller->update();
}

// Moves the first tab in view one step, but only while the outermost visible tab on that side is
// not yet in view. OnScrolledTabs fires even when nothing moved.
void TZELKCustomTabWidget::ScrollTabs(bool forward)
{
  CheckCalcNeeded();
  const int old = FirstInView();
  const int count = TabCount();
  int first = old;
  if (forward)
  {
    const int last = LastVisibleTab();
    if (last >= 0 && first < last && !TabInView(last, true))
    {
      // Tabs that TabInView rejects even as the first one are stepped over: from 2, if 3 is
      // rejected, the strip stops at 4. When the tabs run out, the old position comes back.
      do
        SetFirstInView(++first);
      while (first < count && !TabInView(first, true));
      SetFirstInView(first >= count ? old : first);
    }
  }
  else
  {
    const int firstVisible = FirstVisibleTab();
    if (first > 0 && firstVisible >= 0 && !TabInView(firstVisible, true))
    {
      do
        SetFirstInView(--first);
      while (first >= 0 && !TabInView(first, true));
      SetFirstInView(first < 0 ? old : first);
    }
  }
  if (FScroller)
    FScroller->update();
  if (OnScrolledTabs)
    OnScrolledTabs(*this);
}

void TZELKCustomTabWidget::UpdateVScrollBar()
{
  if (ShowVScrollbar() && !FVScrollBar)
  {
    FVScrollBar = new TZELKTabsScrollBar(this);
    connect(FVScrollBar, &QScrollBar::valueChanged, this, [this](int value) { SetVScrollBarPos(value); });
    // A wheel turn over the bar takes the same path as one over the strip, so both move by one
    // row.
    FVScrollBar->OnWheel = [this](QWheelEvent* event) { wheelEvent(event); };
  }
  if (!FVScrollBar)
    return;
  FVScrollBar->setVisible(ShowVScrollbar());
  if (!ShowVScrollbar())
    return;
  const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int index = GetIndexHeight();
  FVScrollBar->setGeometry(width() + (NoRightSideCardLine() ? 1 : 0) - w - 1, height() - index + 1, w, index - 1);
  // The range is the number of rows beyond the limit: 5 rows with a limit of 3 give 0 to 2, and
  // fewer rows than the limit give 0.
  const int maximum = std::max(0, RowExtent() - MaxLines());
  FVScrollBar->setMaximum(maximum);
  if (VScrollBarPos() > maximum)
    SetVScrollBarPos(maximum);
  FVScrollBar->setValue(VScrollBarPos());
}

void TZELKCustomTabWidget::wheelEvent(QWheelEvent* event)
{
  if (!ShowVScrollbar())
  {
    QWidget::wheelEvent(event);
    return;
  }
  const int maximum = std::max(0, RowExtent() - MaxLines());
  // The step is one row per event, whatever the size of the wheel delta, and stays between 0 and
  // the last scroll position.
  const int pos = std::clamp(VScrollBarPos() + (event->angleDelta().y() < 0 ? 1 : -1), 0, maximum);
  SetVScrollBarPos(pos);
  if (FVScrollBar)
    FVScrollBar->setValue(pos);
  event->accept();
}

// --- Row-count grip ---

QRect TZELKCustomTabWidget::GripArea()
{
  if (MaxLines() <= 0 || !NewLook() || !ShowCard() || TabOrientation() != toBottom)
    return {};
  // The row count is valid only after a pending layout has been done.
  CheckCalcNeeded();
  if (RowCount() <= 1 && !ShowVScrollbar())
    return {};
  const QRect r = GetIndexRect();
  return QRect(r.left(), r.top(), r.width(), 3);
}

void TZELKCustomTabWidget::UpdateGripCursor(QPoint p)
{
  const bool inside = GripArea().contains(p);
  // Only crossing the edge counts. Saving the cursor on each move inside would overwrite
  // FOriginalCursor with the split cursor.
  if (inside == FGripCursor)
    return;
  FGripCursor = inside;
  if (inside)
  {
    FOriginalCursor = cursor();
    setCursor(Qt::SplitVCursor);
  }
  else
    setCursor(FOriginalCursor);
}

void TZELKCustomTabWidget::StartGrip()
{
  if (FChangeMaxLineControl)
    return;
  QWidget* parent = ParentForDragMax ? ParentForDragMax.data() : this;
  FChangeMaxLineControl = new TChangeMaxLineControl(*this, parent);
  FChangeMaxLineControl->setGeometry(parent->rect());
  FChangeMaxLineControl->show();
  FChangeMaxLineControl->raise();
  // The press went to the strip, so the overlay must grab the mouse to get the moves and the
  // release that follow.
  FChangeMaxLineControl->grabMouse(Qt::SplitVCursor);
}

void TZELKCustomTabWidget::GripRowsChanged(int rows)
{
  // At least one row stays, since a limit of 0 would leave GripArea empty and the grip could not
  // be used again.
  rows = std::max(1, rows);
  if (rows == MaxLines())
    return;
  SetMaxLines(rows);
  if (OnMaxLinesChanged)
    OnMaxLinesChanged(*this);
}

void TZELKCustomTabWidget::DiscardGrip()
{
  if (!FChangeMaxLineControl)
    return;
  FChangeMaxLineControl->releaseMouse();
  FChangeMaxLineControl->hide();
  // The grip calls this from its own release handler, so it must not be deleted at once. Clearing
  // the pointer lets StartGrip make a new one.
  FChangeMaxLineControl->deleteLater();
  FChangeMaxLineControl = nullptr;
}

TChangeMaxLineControl::TChangeMaxLineControl(TZELKCustomTabWidget& tabControl, QWidget* parent) :
  QWidget(parent), FTabControl(tabControl)
{
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::SplitVCursor);
}

void TChangeMaxLineControl::mouseMoveEvent(QMouseEvent* event)
{
  // Half a row already counts as a row.
  const int fd = FTabControl.FixedDim();
  if (fd <= 0)
    return;
  const int y = event->position().toPoint().y();
  // Rows are counted up from the bottom edge of the overlay. With a height of 200 and rows of 20,
  // y = 150 gives (200 + 10 - 150) / 20 = 3, and y = 151 gives 2.
  FTabControl.GripRowsChanged((height() + fd / 2 - y) / fd);
}

void TChangeMaxLineControl::mouseReleaseEvent(QMouseEvent*)
{
  FTabControl.DiscardGrip();
}
