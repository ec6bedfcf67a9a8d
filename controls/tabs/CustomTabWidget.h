#pragma once

#include "controls/tabs/CustomTabControl.h"
#include "controls/tabs/TabTimer.h"

#include <QKeySequence>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

class TZELKTabScroller;
class TChangeMaxLineControl;
class QShortcut;

// The row scroll bar of a bottom strip with a row limit; the wheel over it scrolls the rows.
class TZELKTabsScrollBar : public QScrollBar
{
public:
  explicit TZELKTabsScrollBar(QWidget* parent);
  std::function<void(QWheelEvent*)> OnWheel;

protected:
  void wheelEvent(QWheelEvent* event) override;
};

// The window of the tab strips: shows the engine's image, and turns the pointer, the keyboard
// and the focus into selection, scrolling, hot tracking and tab dragging. The page control and
// the collection tab control derive from it.
class TZELKCustomTabWidget : public QWidget, public TZELKCustomTabControl
{
public:
  explicit TZELKCustomTabWidget(QWidget* parent = nullptr);
  ~TZELKCustomTabWidget() override;

  // Tests hand in timers they fire themselves; set before the first use.
  void SetTimerFactory(TTabTimerFactory factory) { FTimers = std::move(factory); }
  TZELKTabScroller* Scroller() const { return FScroller; }
  TZELKTabsScrollBar* VScrollBar() const { return FVScrollBar; }
  // Where the row-count grip lies while it is dragged; the tab control when unset.
  QPointer<QWidget> ParentForDragMax;
  TChangeMaxLineControl* Grip() const { return FChangeMaxLineControl; }
  // A tab dropped with Ctrl held: the owner copies the selected tab instead of the strip moving
  // it, and the marker shows before the tab under the pointer, or after the last over no tab.
  // Unset, Ctrl changes nothing.
  TZELKNotifyEvent OnDropCopy;

  void ScrollTabs(bool forward);
  // An accelerator typed in the window: true when a tab took it.
  bool DialogChar(QChar c);
  // The control's own hint, shown while the pointer is over no tab.
  void SetHint(const QString& hint);
  // The rectangle the grip reacts in (the top 3 pixels of the index area), empty when none.
  QRect GripArea();
  // Applied by the grip while it is dragged; fires OnMaxLinesChanged on a change.
  void GripRowsChanged(int rows);
  void DiscardGrip();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

  // Lays the children (pages) into the display rectangle.
  virtual void AlignControls(const QRect& display);
  // The selected tab was dropped before another; the families move their page or item.
  virtual void ActiveTabMoved(int newIndex);
  void TabOrderChange(int oldIndex, int newIndex);

  // The edit of a rename: takes the tab's text rectangle while it is shown.
  virtual void PlaceTabEdit() {}

private:
  std::unique_ptr<ITabTimer> NewTimer();
  void AlignScroller();
  void UpdateVScrollBar();
  void StopHotTracking();
  void UpdateAccelerators();
  void HotTrackTimerExpired();
  void UpdateGripCursor(QPoint p);
  void StartGrip();
  void SelectByKey(int key);
  // Own tracking of a tab dragged onto another.
  void DragOver(QPoint p);
  void DragDrop(QPoint p);
  void DragScrollTimerExpired();
  QRect IndicatorRect(int target);
  QRect IndicatorRect(int target, bool leading);

  TTabTimerFactory FTimers;
  TZELKTabScroller* FScroller = nullptr;
  TZELKTabsScrollBar* FVScrollBar = nullptr;
  TChangeMaxLineControl* FChangeMaxLineControl = nullptr;
  std::unique_ptr<ITabTimer> FHotTrackTimer;
  std::unique_ptr<ITabTimer> FScrollTimer;
  QString FHint;
  bool FGripCursor = false;
  QCursor FOriginalCursor;
  int FDragSource = -1;
  QPoint FDragStart;
  bool FDragging = false;
  bool FDragCopy = false;
  QCursor FCursorBeforeDrag;
  int FDragTarget = -1;
  QRect FIndicator;
  QPoint FDragPoint;
  QList<QKeySequence> FAcceleratorKeys;
  QList<QShortcut*> FAccelerators;
};

// The grip that changes the row limit: a transparent overlay over its parent, alive while the
// boundary between card and rows is dragged.
class TChangeMaxLineControl : public QWidget
{
public:
  TChangeMaxLineControl(TZELKCustomTabWidget& tabControl, QWidget* parent);

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent*) override {}

private:
  TZELKCustomTabWidget& FTabControl;
};
