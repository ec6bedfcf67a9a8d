// The pointer and the keyboard on a tab strip: selection, hot tracking, hints, accelerators
// and a tab dragged onto another.
#include "controls/tabs/CustomTabWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QToolTip>

namespace
{
constexpr int HotTrackInterval = 60;
// The first scroll of a drag waits longer than the ones that follow, so that briefly leaving the
// tabs does not scroll the strip.
constexpr int DragScrollInitialDelay = 400;
constexpr int DragScrollDelay = 300;
}  // namespace

// Handles a press in order of priority: grip, add button, tab. It also notes where a drag could
// begin; mouseMoveEvent decides whether it does.
void TZELKCustomTabWidget::mousePressEvent(QMouseEvent* event)
{
  QWidget::mousePressEvent(event);
  const QPoint p = event->position().toPoint();
  if (GripArea().contains(p))
  {
    StartGrip();
    return;
  }
  if (!isEnabled())
    return;
  int tab = -1;
  // The add button is no tab, so tab stays -1 and no drag can start from it.
  if (HasAddButton() && PointInAddButton(p))
  {
    if (event->button() == Qt::LeftButton && OnAddButtonClick)
      OnAddButtonClick(*this);
  }
  else
  {
    tab = TabAtPos(p.x(), p.y());
    if (tab >= 0 && TabDataList()[tab].Enabled)
    {
      // A press on the selected tab first asks for the focus. If the control cannot get it, the
      // press ends here, without a click or a drag. The window's focus widget is checked too,
      // because hasFocus() is false while the window is inactive.
      if ((focusPolicy() & Qt::TabFocus) && tab == TabIndex() && !hasFocus())
      {
        setFocus(Qt::MouseFocusReason);
        if (!hasFocus() && window()->focusWidget() != this)
          return;
      }
      SetTabIndex(tab);
      // The change can be refused, so the click is reported only when the tab really became the
      // selected one.
      if (TabIndex() == tab)
        TabClick();
    }
  }
  FDragSource = event->button() == Qt::LeftButton ? tab : -1;
  FDragStart = p;
  FDragging = false;
}

// Does two jobs in turn: hover feedback while no drag runs, then starting or continuing a drag.
// The hover part is skipped during a drag so that hot tracking and hints stay still.
void TZELKCustomTabWidget::mouseMoveEvent(QMouseEvent* event)
{
  QWidget::mouseMoveEvent(event);
  const QPoint p = event->position().toPoint();
  // A dragged tab keeps the drag cursor over the grip too.
  if (!FDragging)
    UpdateGripCursor(p);
  const bool inGrip = GripArea().contains(p);
  const bool hints = TabHints() || !AddButtonHint.isEmpty();
  if (!FDragging && (HotTrack() || hints))
  {
    // Tabs count from 0 and the add button takes the number after the last: with 4 tabs it is
    // element 4. -1 means neither.
    int element = -1;
    if (HasAddButton() && PointInAddButton(p))
      element = TabCount();
    else if (!inGrip)
      element = TabAtPos(p.x(), p.y());
    if (element < 0)
    {
      // No hint over the empty strip; the control's own hint outside it.
      const bool inIndex = GetIndexRect().contains(p);
      if (hints && (HotTrackIndex() >= 0 || inIndex))
        QToolTip::hideText();
      StopHotTracking();
      // This must follow StopHotTracking, which puts the control's own hint back.
      if (hints && inIndex)
        setToolTip(QString());
    }
    else if (element != HotTrackIndex())
    {
      SetHotTrackIndex(element);
      if (HotTrack())
      {
        SetHotTracking(true);
        update(GetIndexRect());
      }
      if (hints)
      {
        QToolTip::hideText();
        if (element == TabCount())
          setToolTip(AddButtonHint);
        else
          setToolTip(TabHints() ? TabDataList()[element].Hint : QString());
      }
      // The timer checks whether the pointer has gone off the tabs even when no further mouse
      // event reaches the strip.
      if (!FHotTrackTimer)
      {
        FHotTrackTimer = NewTimer();
        FHotTrackTimer->OnTimer = [this] { HotTrackTimerExpired(); };
      }
      if (!FHotTrackTimer->Active())
        FHotTrackTimer->Start(HotTrackInterval);
    }
  }
  // The source is checked again, since tabs may have been removed or disabled after the press.
  if (!AllowTabDragging() || !(event->buttons() & Qt::LeftButton) || FDragSource < 0 || FDragSource >= TabCount() ||
      !TabDataList()[FDragSource].Enabled)
    return;
  if (!FDragging)
  {
    // Small movements remain a click. With a start distance of 10, moving 6 across and 4 down is
    // enough to begin.
    if (inGrip || (p - FDragStart).manhattanLength() < QApplication::startDragDistance())
      return;
    FDragging = true;
    FDragTarget = -1;
    // Outside the grip UpdateGripCursor has already restored the normal cursor, so the split
    // cursor is not saved here by mistake.
    FCursorBeforeDrag = cursor();
  }
  const bool copy = OnDropCopy && (event->modifiers() & Qt::ControlModifier);
  if (copy != FDragCopy)
  {
    FDragCopy = copy;
    // Move and copy place the marker differently, so forgetting the target makes DragOver work it
    // out again although the pointer is on the same tab.
    FDragTarget = -1;
  }
  // The pointer tells what a drop does: the move cursor, or the copy cursor while Ctrl is held.
  setCursor(FDragCopy ? Qt::DragCopyCursor : Qt::DragMoveCursor);
  DragOver(p);
}

void TZELKCustomTabWidget::mouseReleaseEvent(QMouseEvent* event)
{
  QWidget::mouseReleaseEvent(event);
  if (FDragging)
  {
    setCursor(FCursorBeforeDrag);
    // Ctrl is read again at the release, because it may have changed since the last move.
    FDragCopy = OnDropCopy && (event->modifiers() & Qt::ControlModifier);
    DragDrop(event->position().toPoint());
  }
  FDragging = false;
  FDragCopy = false;
  FDragSource = -1;
}

void TZELKCustomTabWidget::leaveEvent(QEvent* event)
{
  QWidget::leaveEvent(event);
  if (FGripCursor)
  {
    FGripCursor = false;
    setCursor(FOriginalCursor);
  }
  StopHotTracking();
}

void TZELKCustomTabWidget::StopHotTracking()
{
  if (FHotTrackTimer)
    FHotTrackTimer->Stop();
  const bool wasHot = HotTrackIndex() >= 0;
  SetHotTrackIndex(-1);
  if (wasHot)
    update(GetIndexRect());
  setToolTip(FHint);
}

// Asks for the real pointer position and ends hot tracking once it is over neither a tab nor the
// add button.
void TZELKCustomTabWidget::HotTrackTimerExpired()
{
  const QPoint p = mapFromGlobal(QCursor::pos());
  if (!(HasAddButton() && PointInAddButton(p)) && TabAtPos(p.x(), p.y()) < 0)
    StopHotTracking();
}

// --- Keyboard ---

void TZELKCustomTabWidget::keyPressEvent(QKeyEvent* event)
{
  switch (event->key())
  {
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
    // Combinations with Ctrl or Alt are left to the base class.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
      break;
    SelectByKey(event->key());
    event->accept();
    return;
  default: break;
  }
  QWidget::keyPressEvent(event);
}

// Turns a key into a tab number, allowing for the side the tabs are on and their order. Tabs that
// cannot be selected are skipped, and if no other tab is found nothing changes and no click is
// reported.
void TZELKCustomTabWidget::SelectByKey(int key)
{
  const int count = TabCount();
  if (count == 0)
    return;
  const int selected = TabIndex();
  const bool standard = TabSequence() == tsStandard;
  int result = selected;
  if (key == Qt::Key_Home || key == Qt::Key_End)
  {
    // Tabs running against the screen direction start End at tab 0.
    const bool against = (TabOrientation() == toLeft) == standard;
    // For top tabs in standard order, against is false, so Home searches up from 0 and End down
    // from the last tab. For left tabs in standard order it is the other way round.
    const bool fromZero = (key == Qt::Key_End) == against;
    const int step = fromZero ? 1 : -1;
    for (int i = fromZero ? 0 : count - 1; i >= 0 && i < count; i += step)
      if (i == selected || CanSelectTab(i))
      {
        result = i;
        break;
      }
  }
  else
  {
    const bool leftOrUp = key == Qt::Key_Left || key == Qt::Key_Up;
    // On top tabs in standard order Left goes to the previous tab; on left tabs, which run
    // upwards, Up goes to the next.
    const bool next = TabOrientation() == toLeft ? leftOrUp == standard : leftOrUp != standard;
    // Without a selection the search starts just outside the range, so with 4 tabs the first one
    // tried is 0 going forward or 3 going back.
    int i = selected < 0 ? (next ? -1 : count) : selected;
    for (int steps = 0; steps < count; ++steps)
    {
      i = next ? (i + 1) % count : (i - 1 + count) % count;
      if (i == selected)
        break;
      if (CanSelectTab(i))
      {
        result = i;
        break;
      }
    }
  }
  if (result == selected)
    return;
  SetChangingDone(true);
  SetTabIndex(result);
  SetChangingDone(false);
  TabClick();
}

// Finds the first enabled, visible tab with this mnemonic. It returns true even when the focus or
// the selection is refused, as the key has then found its tab.
bool TZELKCustomTabWidget::DialogChar(QChar c)
{
  if (!ShowAccelerators() || !isEnabled() || focusPolicy() == Qt::NoFocus)
    return false;
  // Qt's key codes for letters are the capitals, so 'p' becomes Alt+P and matches a caption such
  // as "&Print".
  const QKeySequence wanted(QKeyCombination(Qt::AltModifier, Qt::Key(c.toUpper().unicode())));
  for (int i = 0; i < TabCount(); ++i)
  {
    const TZELKTabData& tab = TabDataList()[i];
    if (!tab.Enabled || !tab.Visible || QKeySequence::mnemonic(tab.Caption) != wanted)
      continue;
    setFocus(Qt::ShortcutFocusReason);
    if (hasFocus() || window()->focusWidget() == this)
    {
      SetTabIndex(i);
      if (TabIndex() == i)
        TabClick();
    }
    return true;
  }
  return false;
}

void TZELKCustomTabWidget::UpdateAccelerators()
{
  // Accelerators reach the strip from anywhere in its window, like a label's buddy.
  QList<QKeySequence> wanted;
  // Each key is listed once, because two shortcuts with the same key would be ambiguous and
  // neither would be activated. Hidden and disabled tabs are sorted out later by DialogChar.
  if (ShowAccelerators())
    for (int i = 0; i < TabCount(); ++i)
      if (const QKeySequence key = QKeySequence::mnemonic(TabDataList()[i].Caption); !key.isEmpty() && !wanted.contains(key))
        wanted << key;
  // This runs after each paint, so the shortcuts are rebuilt only when the list of keys differs.
  if (wanted == FAcceleratorKeys)
    return;
  qDeleteAll(FAccelerators);
  FAccelerators.clear();
  FAcceleratorKeys = wanted;
  for (const QKeySequence& key : wanted)
  {
    auto* shortcut = new QShortcut(key, this);
    const QChar c(key[0].key());
    connect(shortcut, &QShortcut::activated, this, [this, c] { DialogChar(c); });
    FAccelerators << shortcut;
  }
}

// --- A tab dragged onto another ---

QRect TZELKCustomTabWidget::IndicatorRect(int target)
{
  // A tab moved back lands before its target and one moved forward lands after it: from 3, a drop
  // on 1 marks the front of 1 and a drop on 5 the far side of 5.
  return IndicatorRect(target, target < TabIndex());
}

QRect TZELKCustomTabWidget::IndicatorRect(int target, bool before)
{
  const QRect r = CalcMappedTabRect(target);
  // In reverse order the side before a tab is the opposite edge on screen.
  const bool leading = before == (TabSequence() == tsStandard);
  auto edges = [](int l, int t, int rr, int b) { return QRect(QPoint(l, t), QPoint(rr, b)); };
  switch (TabOrientation())
  {
  case toTop:
  case toBottom:
  {
    const int top = TabOrientation() == toTop ? r.top() - 2 : r.bottom() - 6;
    // The marker is 16 pixels along the strip and 9 across: a tab whose left edge is 100 gives 92
    // to 107. Side tabs swap the two sizes.
    return leading ? edges(r.left() - 8, top, r.left() + 7, top + 8) : edges(r.right() - 6, top, r.right() + 9, top + 8);
  }
  case toLeft:
    return leading ? edges(r.left() - 2, r.bottom() - 6, r.left() + 6, r.bottom() + 9)
                   : edges(r.left() - 2, r.top() - 8, r.left() + 6, r.top() + 7);
  case toRight:
    return leading ? edges(r.right() - 5, r.top() - 8, r.right() + 3, r.top() + 7)
                   : edges(r.right() - 5, r.bottom() - 6, r.right() + 3, r.bottom() + 9);
  }
  return {};
}

void TZELKCustomTabWidget::DragOver(QPoint p)
{
  // The scroll timer has no mouse event of its own and reads the direction from this point.
  FDragPoint = p;
  const int target = TabAtPos(p.x(), p.y());
  if (RowCount() <= 1 && target < 0)
  {
    if (!FScrollTimer)
    {
      FScrollTimer = NewTimer();
      FScrollTimer->OnTimer = [this] { DragScrollTimerExpired(); };
    }
    // A running timer is left alone, since restarting it on each move would keep putting the
    // scroll off.
    if (!FScrollTimer->Active())
      FScrollTimer->Start(DragScrollInitialDelay);
  }
  if (FDragCopy)
  {
    // The copy goes after the last tab wherever it is dropped; the marker shows where the
    // pointer is, or after the last tab over no tab.
    const int last = TabCount() - 1;
    // TabCount() stands for the place after the last tab, which keeps it apart from -1, the mark
    // for no target yet.
    const int shown = target >= 0 ? target : TabCount();
    if (shown == FDragTarget || last < 0)
      return;
    FDragTarget = shown;
    FIndicator = target >= 0 ? IndicatorRect(target, true) : IndicatorRect(last, false);
    update();
    return;
  }
  if (target == FDragTarget || target < 0)
    return;
  // The indicator of the last target stays while the pointer is over no tab.
  FDragTarget = target;
  FIndicator = IndicatorRect(target);
  update();
}

// Scrolls while a dragged tab is held beyond an end of the strip. Over the inside of the control
// the direction is 0 and the timer just goes on.
void TZELKCustomTabWidget::DragScrollTimerExpired()
{
  FScrollTimer->Start(DragScrollDelay);
  if (!FDragging)
  {
    FScrollTimer->Stop();
    return;
  }
  int direction = 0;
  const QPoint p = FDragPoint;
  switch (TabOrientation())
  {
  case toTop:
  case toBottom: direction = p.x() < 0 ? -1 : p.x() >= width() ? 1 : 0; break;
  // Left tabs run upwards, so a pointer above the control scrolls forward here but back on right
  // tabs.
  case toLeft: direction = p.y() < 0 ? 1 : p.y() >= height() ? -1 : 0; break;
  case toRight: direction = p.y() < 0 ? -1 : p.y() >= height() ? 1 : 0; break;
  }
  if (TabSequence() == tsReverse)
    direction = -direction;
  if (direction == 0)
    return;
  try
  {
    ScrollTabs(direction > 0);
  }
  catch (...)
  {
    // A handler that throws must not be called again by the next tick.
    FScrollTimer->Stop();
    throw;
  }
}

void TZELKCustomTabWidget::DragDrop(QPoint p)
{
  if (FScrollTimer)
    FScrollTimer->Stop();
  // The drag state is cleared before the drop is carried out, so handlers and repaints already see
  // a finished drag.
  FIndicator = QRect();
  FDragTarget = -1;
  FDragging = false;
  update();
  if (FDragCopy)
  {
    // The handler is known to be set, because FDragCopy can be true only when it is.
    OnDropCopy(*this);
    return;
  }
  const int target = TabAtPos(p.x(), p.y());
  // What moves is the selected tab. A drop on itself or over no tab leaves the order as it was.
  if (target >= 0 && target != TabIndex())
    ActiveTabMoved(target);
}
