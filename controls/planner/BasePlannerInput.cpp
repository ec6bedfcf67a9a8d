// How the planner answers the mouse and the keyboard: selecting items and cells, resizing an
// item's start or end, dragging items to other cells or other planners, the corner button and
// the more-items indicators, typing a new item and editing a title in place.
#include "controls/planner/BasePlanner.h"

#include "controls/planner/InplaceEdit.h"
#include "controls/planner/PlannerLayout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QToolTip>
#include <cmath>

namespace
{
// Distance in pixels that the pointer must exceed on one axis before a press becomes a drag: 5
// right and 5 down is still a click, 6 right starts a drag.
constexpr int DragThreshold = 5;

bool IsWholeDay(TDateTime value)
{
  return value.Value() == std::floor(value.Value());
}
}

// Climbs from the innermost widget at the point through its parents, so a hit on a child such as
// the title editor still finds its planner. The result is null over anything else.
TSPBasePlanner* TSPBasePlanner::PlannerAt(const QPoint& globalPos)
{
  for (QWidget* widget = QApplication::widgetAt(globalPos); widget; widget = widget->parentWidget())
    if (auto* planner = qobject_cast<TSPBasePlanner*>(widget))
      return planner;
  return nullptr;
}

// With a handler set, a more-items indicator wins over an item drawn at the same place, so hints,
// hover and presses there find no item.
TSPPlanItem* TSPBasePlanner::ItemUnderMouseAt(const QPoint& point)
{
  if (OnMoreRectClicked && MoreRect(point.x(), point.y()))
  {
    FDisplayItemUnderMouse = nullptr;
    return nullptr;
  }
  return FindItemAtPos(point);
}

void TSPBasePlanner::UpdateCursor(const QPoint& point)
{
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (CanModify() && FAllowResize && FItemUnderMouse && !FItemUnderMouse->ReadOnly())
    switch (ItemHitTest(FItemUnderMouse, point))
    {
    case ihLeft:
    case ihRight:
      shape = Qt::SizeHorCursor;
      break;
    case ihTop:
    case ihBottom:
      shape = Qt::SizeVerCursor;
      break;
    case ihSelect:
      shape = Qt::SizeAllCursor;
      break;
    default:
      break;
    }
  if (cursor().shape() != shape)
    setCursor(shape);
}

// Moves the focus cell. Without extend the anchor moves along and the selection is one cell; with
// extend the anchor stays, so going from (2,3) to (2,6) selects rows 3 to 6 of column 2. The
// anchor is passed first even when the new cell lies above it.
void TSPBasePlanner::FocusCell(int col, int row, bool extend)
{
  FFocusCol = col;
  FFocusRow = row;
  if (!extend)
  {
    FStartSelectCol = col;
    FStartSelectRow = row;
  }
  SetSelection({FStartSelectCol, FStartSelectRow, col, row});
}

// --- Mouse ---

bool TSPBasePlanner::event(QEvent* event)
{
  if (event->type() != QEvent::ToolTip)
    return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  // While a button is held, a drag runs or a title is typed, the hint would only cover the work.
  TSPPlanItem* item = FPressed || FDragging || FEditedItem ? nullptr : ItemUnderMouseAt(help->pos());
  if (!item || item->Hint().isEmpty())
  {
    QToolTip::hideText();
    // Ignoring the event lets Qt offer the hint request to the parent widget, while returning true
    // keeps the base class from handling it as well.
    event->ignore();
    return true;
  }
  bool before, after;
  // Qt hides the hint once the mouse leaves the item's box; an item drawn in several pieces
  // (a bar over two weeks) loses its hint through the mouse move that finds another item.
  QRect area = GetItemRect(item, before, after);
  if (!area.contains(help->pos()))
    area = QRect();
  QToolTip::showText(help->globalPos(), item->Hint(), this, area);
  return true;
}

// Settles what the following moves and the release will do: FItemResize selects resizing, FItemHit
// permits dragging and title editing, and the start cell anchors both resizing and cell selection.
void TSPBasePlanner::mousePressEvent(QMouseEvent* event)
{
  QToolTip::hideText();
  const QPoint point = event->position().toPoint();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool right = event->button() == Qt::RightButton;
  FLastMouseDownPos = point;
  FCornerButtonPressed = false;
  // Stays false for the other buttons, so mouseMoveEvent treats their moves as hovering.
  FPressed = event->button() == Qt::LeftButton;
  setFocus(Qt::MouseFocusReason);
  int col, row;
  GetCellAtPos(point.x(), point.y(), col, row);
  FItemToEditCol = col;
  FItemToEditRow = row;
  FItemUnderMouse = ItemUnderMouseAt(point);
  // Accepts the typed title before the selection changes. A plain press on the edited item itself
  // closes the editor further down.
  if (FEditedItem && FEditedItem != FItemUnderMouse)
    CloseEditor(true);
  FItemToEdit = nullptr;
  FItemResize = irNone;
  FItemHit = ihNone;
  if (TSPPlanItem* item = FItemUnderMouse)
  {
    if (OnCornerButtonClick && item->CornerButtonRect().contains(point))
    {
      // Returning here leaves the selection untouched, and the flag makes mouseMoveEvent ignore
      // the pointer until the release calls the handler.
      FCornerButtonPressed = true;
      return;
    }
    const TSPItemHit hit = ItemHitTest(item, point);
    TSPItemResize resize = irNone;
    if (FAllowResize)
    {
      // Time runs from right to left in a mirrored layout, so the right edge is then the start.
      // Top and bottom mean start and end in both layouts.
      const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
      if (hit == ihTop || (hit == ihLeft && !rightToLeft) || (hit == ihRight && rightToLeft))
        resize = irStart;
      else if (hit == ihBottom || (hit == ihRight && !rightToLeft) || (hit == ihLeft && rightToLeft))
        resize = irEnd;
    }
    // Ctrl toggles one item, but on a resizing edge the press falls through to the plain branch.
    // FItemHit stays ihNone here, so neither a drag nor a title edit can follow from a toggle.
    if (ctrl && resize == irNone)
    {
      if (IsItemSelected(item))
        std::erase(FSelectedItems, item);
      else
        FSelectedItems.push_back(item);
      FLastClickedItem = item;
    }
    else if (shift && resize == irNone)
    {
      // The last clicked item may have left the source since, so it is looked up before its times
      // are read. Without it the range shrinks to the pressed item.
      if (!FSource || !FLastClickedItem || FSource->IndexOf(FLastClickedItem) < 0)
      {
        FSelectedItems = {item};
        FLastClickedItem = item;
      }
      else
      {
        // The range covers both items and takes those lying wholly inside it. With 9:00-10:00
        // clicked last and 13:00-14:00 pressed now, 11:00-12:00 is selected but 13:30-15:00 is
        // not. FLastClickedItem is kept, so another Shift press measures from the same item.
        const TDateTime from = std::min(item->StartTime(), FLastClickedItem->StartTime());
        const TDateTime to = std::max(item->EndTime(), FLastClickedItem->EndTime());
        FSelectedItems.clear();
        for (int i = 0; i < FSource->Count(); ++i)
          if (FSource->Items(i)->StartTime() >= from && FSource->Items(i)->EndTime() <= to)
            FSelectedItems.push_back(FSource->Items(i));
      }
    }
    else
    {
      // A right press on a selected item keeps the selection its menu acts on.
      if (!right && (resize != irNone || !shift))
        FSelectedItems.clear();
      else if (!shift && !ctrl && !IsItemSelected(item))
        FSelectedItems.clear();
      // After a left press this is the only selected item, even if it was one of several before.
      if (!IsItemSelected(item))
        FSelectedItems.push_back(item);
      CloseEditor(true);
      FItemResize = resize;
      FItemHit = hit;
      FLastClickedItem = item;
    }
    FStartSelectCol = FFocusCol = col;
    FStartSelectRow = FFocusRow = row;
    SetSelection({col, row, col, row});
    RefreshContentView();
  }
  else
  {
    if (!FSelectedItems.empty())
    {
      FSelectedItems.clear();
      RefreshContentView();
    }
    if (IsCellValid(col, row))
      FocusCell(col, row, shift);
  }
  QWidget::mousePressEvent(event);
}

// Moves the start or end of the pressed item to follow the pointer. The change stays unsaved until
// mouseReleaseEvent calls Save, which is what lets Escape call Revert.
void TSPBasePlanner::ResizeItemTo(const QPoint& point)
{
  TSPPlanItem* item = FItemUnderMouse;
  int col, row;
  QRect cellRect;
  GetCellAtPos(point.x(), point.y(), col, row, cellRect);
  FItemToEditCol = col;
  FItemToEditRow = row;
  TDateTime cellStart, cellEnd;
  GetCellDates(col, row, cellStart, cellEnd);
  if (cellStart.Value() < 0 && cellEnd.Value() < 0)
    return;
  if (item->ReadOnly())
    return;
  // An edge cannot be pulled into a cell of another resource; the item keeps the last time it was
  // given.
  if (FGroupBy == grResource && FResources->Count() > 0)
    if (const TSPPlannerResource* resource = GetCellResource(col, row); resource && resource->Name() != item->Resource())
      return;
  const bool start = FItemResize == irStart;
  // A negative value means that no snapped time was found. The fraction passed on is the pointer's
  // height within the cell: 31 pixels below the top of a 60 pixel cell gives (31 - 1) / 60 = 0.5.
  double snapped = -1;
  if (IsCellValid(col, row) && row >= 0 && cellRect.height() > 0)
    snapped = SnapResizeTime(cellStart.Value(), cellEnd.Value(),
                             static_cast<double>(point.y() - cellRect.top() - 1) / cellRect.height(), start);
  if (snapped < 0)
  {
    TDateTime anchorStart, anchorEnd;
    // Without a snapped time the edge shifts by the distance between the anchor cell and this one,
    // which keeps its time of day: an end at 16:00 pulled two day cells on becomes 16:00 two days
    // later.
    GetCellDates(FStartSelectCol, FStartSelectRow, anchorStart, anchorEnd);
    snapped = start ? item->StartTime().Value() + (cellStart - anchorStart)
                    : item->EndTime().Value() + (cellEnd - anchorEnd);
  }
  if (start)
  {
    // The start must stay before the end, so an item never shrinks to nothing here. A refused move
    // returns before the anchor is updated, and the next one is measured from the last accepted
    // cell.
    if (!(cellStart.Value() > 0 && cellStart < item->EndTime()) || !(snapped < item->EndTime().Value()))
      return;
    item->SetStartTime(TDateTime(snapped));
  }
  else
  {
    if (!(cellEnd.Value() >= 0 && cellEnd > item->StartTime()) || !(snapped > item->StartTime().Value()))
      return;
    item->SetEndTime(TDateTime(snapped));
  }
  // The distance up to this cell is now part of the item, so the anchor has to follow or the next
  // move would add it again.
  FStartSelectCol = FFocusCol = col;
  FStartSelectRow = FFocusRow = row;
  SetSelection({col, row, col, row});
}

void TSPBasePlanner::mouseMoveEvent(QMouseEvent* event)
{
  if (FCornerButtonPressed)
    return;
  const QPoint point = event->position().toPoint();
  // Hovering, which includes moves after Escape has cleared FPressed while the button is still
  // down. FItemUnderMouse is updated only in this branch, so during a press it remains the pressed
  // item.
  if (!(event->buttons() & Qt::LeftButton) || !FPressed)
  {
    TSPPlanItem* item = ItemUnderMouseAt(point);
    // An item with a corner button is repainted on each move, because the pointer can enter or
    // leave the button without leaving the item.
    if (item != FItemUnderMouse || (item && item->CornerButtonImageIndex() >= 0))
    {
      // A hint belongs to the item it was asked for; the next item's comes when asked.
      if (item != FItemUnderMouse)
        QToolTip::hideText();
      FItemUnderMouse = item;
      RefreshContentView();
    }
    UpdateCursor(point);
    QWidget::mouseMoveEvent(event);
    return;
  }
  if (FDragging)
  {
    TSPBasePlanner* target = PlannerAt(event->globalPosition().toPoint());
    // The planner being left must drop its preview before the next one shows its own.
    if (target != FDropTarget && FDropTarget)
      FDropTarget->DragLeave();
    FDropTarget = target;
    if (target)
    {
      const QPoint at = target->mapFromGlobal(event->globalPosition().toPoint());
      target->DragOver(this, at.x(), at.y());
    }
    // The handler gets a null point while the pointer is over a planner and the global position
    // otherwise; the flag turns true at the release.
    if (OnDragOutside)
      OnDragOutside(target ? QPoint() : event->globalPosition().toPoint(), false);
    return;
  }
  int col, row;
  GetCellAtPos(point.x(), point.y(), col, row);
  // With items selected the move resizes or drags them; with none it stretches the cell selection
  // from the anchor.
  if (!FSelectedItems.empty() && CanModify())
  {
    if (FItemResize != irNone && FItemUnderMouse)
      ResizeItemTo(point);
    else if (IsCellValid(col, row))
    {
      CloseEditor(false);
      const QPoint moved = point - FLastMouseDownPos;
      if (FItemHit != ihNone && FItemUnderMouse && !FItemUnderMouse->ReadOnly() &&
          (std::abs(moved.x()) > DragThreshold || std::abs(moved.y()) > DragThreshold))
        StartItemDrag();
    }
  }
  else if (FSelectedItems.empty() && IsCellValid(col, row))
  {
    FFocusCol = col;
    FFocusRow = row;
    SetSelection({FStartSelectCol, FStartSelectRow, col, row});
  }
  QWidget::mouseMoveEvent(event);
}

// Dragging is only a state of this planner: it keeps receiving the mouse moves and calls DragOver
// and DragDrop on the target. The edit timer is stopped so that no editor opens in the middle.
void TSPBasePlanner::StartItemDrag()
{
  FDragging = true;
  FEditTimer.stop();
  FItemToEdit = nullptr;
  setCursor(Qt::DragMoveCursor);
}

void TSPBasePlanner::mouseReleaseEvent(QMouseEvent* event)
{
  const QPoint point = event->position().toPoint();
  // The release that ends a double click does not count as a click, or it would start the edit
  // timer again.
  const bool wasPressed = FPressed && !FDoubleClicked;
  FPressed = false;
  FDoubleClicked = false;
  FCornerButtonPressed = false;
  if (FDragging)
  {
    FDragging = false;
    unsetCursor();
    TSPBasePlanner* target = PlannerAt(event->globalPosition().toPoint());
    if (FDropTarget && FDropTarget != target)
      FDropTarget->DragLeave();
    FDropTarget = nullptr;
    if (target)
    {
      const QPoint at = target->mapFromGlobal(event->globalPosition().toPoint());
      // The target is asked once more at the release point, since that may differ from the last
      // move. A refusal still needs DragLeave to clear the preview.
      if (target->DragOver(this, at.x(), at.y()))
        target->DragDrop(this, at.x(), at.y());
      else
        target->DragLeave();
    }
    if (OnDragOutside)
      OnDragOutside(target ? QPoint() : event->globalPosition().toPoint(), true);
    return;
  }
  if (FItemResize != irNone && FItemUnderMouse)
  {
    FItemResize = irNone;
    FItemUnderMouse->Save();
  }
  FItemResize = irNone;
  TSPPlanItem* item = FItemUnderMouse;
  if (OnCornerButtonClick && item && item->CornerButtonRect().contains(point))
  {
    OnCornerButtonClick(this, item);
    return;
  }
  QWidget::mouseReleaseEvent(event);
  if (OnMoreRectClicked)
    if (TSPMoreRect* more = MoreRect(point.x(), point.y()))
    {
      OnMoreRectClicked(more);
      return;
    }
  if (wasPressed && event->button() == Qt::LeftButton && rect().contains(point))
    Click();
}

// A click on the content of the single selected item opens its editor, but only after the
// double-click interval, so that mouseDoubleClickEvent can still call it off.
void TSPBasePlanner::Click()
{
  FItemToEdit = nullptr;
  if (FNoEdits || !CanModify() || FSelectedItems.size() != 1)
    return;
  TSPPlanItem* item = FSelectedItems.front();
  if (item != FItemUnderMouse || item->ReadOnly() || FItemHit != ihContent)
    return;
  FItemToEdit = item;
  FEditTimer.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
}

void TSPBasePlanner::mouseDoubleClickEvent(QMouseEvent* event)
{
  FItemToEdit = nullptr;
  FEditTimer.stop();
  QWidget::mouseDoubleClickEvent(event);
  FDoubleClicked = true;
}

void TSPBasePlanner::timerEvent(QTimerEvent* event)
{
  if (event->timerId() != FEditTimer.timerId())
  {
    QWidget::timerEvent(event);
    return;
  }
  // The timer would keep firing, so it is stopped by hand to act once. The conditions are tested
  // again because focus or the item under the mouse may have changed during the wait.
  FEditTimer.stop();
  if (FItemToEdit && hasFocus() && !FDragging && FItemToEdit == FItemUnderMouse)
    EditItem(FItemToEdit);
  FItemToEdit = nullptr;
}

void TSPBasePlanner::focusInEvent(QFocusEvent* event)
{
  QWidget::focusInEvent(event);
  update();
}

void TSPBasePlanner::focusOutEvent(QFocusEvent* event)
{
  QWidget::focusOutEvent(event);
  update();
}

// --- In-place editing ---

bool TSPBasePlanner::Editing() const
{
  return FEditor && FEditor->isVisible() && FEditedItem;
}

// Opens the editor over the item, or quietly does nothing for a read-only item or an empty edit
// rectangle. Callers that depend on it check Editing afterwards.
void TSPBasePlanner::EditItem(TSPPlanItem* item)
{
  if (FEditedItem && FEditedItem != item)
    CloseEditor(true);
  FItemToEdit = nullptr;
  if (!item || !CanModify() || item->ReadOnly())
    return;
  const QRect rect = GetItemEditRect(item);
  if (rect.width() <= 0 || rect.height() <= 0)
    return;
  FEditedItem = item;
  if (!FEditor)
    FEditor = new TSPInplaceEdit(this);
  FEditor->setFont(font());
  FEditor->setGeometry(rect);
  // An item with notes but no title shows and edits its notes. CloseEditor makes the same choice
  // when it writes the text back.
  const bool useNotes = item->Title().isEmpty() && !item->Notes().isEmpty();
  FEditor->setPlainText(useNotes ? item->Notes() : item->Title());
  FEditor->OnClose = [this](bool accept) { CloseEditor(accept); };
  FEditor->show();
  FEditor->setFocus(Qt::OtherFocusReason);
  FEditor->selectAll();
}

// Every way out of editing ends here. Accepting stores and saves the text; cancelling leaves an
// existing item as it was and removes one that was just created by typing.
void TSPBasePlanner::CloseEditor(bool accept)
{
  if (FEditor && FEditor->isVisible() && FEditedItem)
  {
    TSPPlanItem* item = FEditedItem;
    const bool hadFocus = FEditor->hasFocus();
    // Cleared before saving and moving the focus, so a nested call finds nothing being edited and
    // cannot store the text twice.
    FEditedItem = nullptr;
    const bool wasNew = FEditingNewItem;
    FEditingNewItem = false;
    if (accept)
    {
      const QString text = FEditor->toPlainText();
      if (item->Title().isEmpty() && !item->Notes().isEmpty())
        item->SetNotes(text);
      else
        item->SetTitle(text);
      item->Save();
    }
    else if (wasNew && FSource)
    {
      // The item leaves the selection before the source removes it, so the selection keeps no
      // pointer to it.
      std::erase(FSelectedItems, item);
      FSource->Remove(item);
    }
    if (hadFocus)
      setFocus(Qt::OtherFocusReason);
  }
  if (FEditor)
  {
    // Freed later: the editor's own key or focus handler may be what closes it.
    FEditor->OnClose = nullptr;
    // Deletion waits for the event loop, so the editor is hidden at once and the pointer dropped;
    // the next EditItem creates a new one.
    FEditor->hide();
    FEditor->deleteLater();
    FEditor = nullptr;
  }
  FItemToEdit = nullptr;
}

// --- Keyboard ---

bool TSPBasePlanner::AllowNewItem(QString& resourceName, TDateTime& startTime, TDateTime& endTime) const
{
  resourceName.clear();
  startTime = TDateTime();
  endTime = TDateTime();
  if (!CanModify())
    return false;
  TDateTime firstStart, firstEnd, lastStart, lastEnd;
  GetCellDates(FSelection.Left, FSelection.Top, firstStart, firstEnd);
  GetCellDates(FSelection.Right, FSelection.Bottom, lastStart, lastEnd);
  const TSPPlannerResource* first = GetCellResource(FSelection.Left, FSelection.Top);
  const TSPPlannerResource* last = GetCellResource(FSelection.Right, FSelection.Bottom);
  startTime = firstStart;
  // A selection within one resource runs to the end of its last cell: 9:00-9:30 through
  // 10:30-11:00 gives 9:00-11:00. Across two resources only the first cell counts, giving
  // 9:00-9:30.
  endTime = first == last ? lastEnd : firstEnd;
  if (first)
    resourceName = first->Name();
  return startTime.Value() >= 0 && endTime.Value() >= 0 && startTime < endTime;
}

// The item is created first and edited afterwards, so each failure on the way has to take it out
// of the selection and the source again.
void TSPBasePlanner::NewItemByTyping(const QString& text)
{
  QString resource;
  TDateTime start, end;
  if (!AllowNewItem(resource, start, end))
    return;
  FSource->BeginUpdate();
  // A selection starting in a row above the grid, with a negative index, makes an all-day item.
  TSPPlanItem* item = FSource->AddItem(resource, QString(), QString(), QString(), start, end, FSelection.Top < 0,
                                       false, clNone, bsBusy, -1, QString());
  FSelectedItems.push_back(item);
  DoInsertItem(item);
  FSource->EndUpdate();
  // The item may be gone once the insertion is finished, so it is looked up before being used
  // again.
  if (FSource->IndexOf(item) < 0)
  {
    std::erase(FSelectedItems, item);
    return;
  }
  if (!CanShowItem(item))
  {
    std::erase(FSelectedItems, item);
    FSource->Remove(item);
    return;
  }
  // Set before the editor opens, so that cancelling removes the item instead of leaving it
  // untitled.
  FEditingNewItem = true;
  FItemToEditCol = FSelection.Left;
  FItemToEditRow = FSelection.Top;
  EditItem(item);
  if (Editing())
    FEditor->insertPlainText(text);
  else
  {
    FEditingNewItem = false;
    std::erase(FSelectedItems, item);
    FSource->Remove(item);
  }
}

void TSPBasePlanner::keyPressEvent(QKeyEvent* event)
{
  switch (event->key())
  {
  case Qt::Key_Escape:
    CloseEditor(false);
    if (FDragging)
    {
      // The items go back to their place and the release drops nothing.
      FDragging = false;
      // The button is probably still down; clearing this makes further moves count as hovering and
      // the release as no click.
      FPressed = false;
      unsetCursor();
      if (FDropTarget)
        FDropTarget->DragLeave();
      FDropTarget = nullptr;
    }
    if (FItemResize != irNone && FItemUnderMouse)
    {
      // Takes back the unsaved steps made by ResizeItemTo. Clearing FItemResize keeps the release
      // from saving the item.
      FItemUnderMouse->Revert();
      FItemResize = irNone;
      FPressed = false;
      if (QWidget::mouseGrabber() == this)
        releaseMouse();
      SourceChanged();
    }
    QWidget::keyPressEvent(event);
    return;
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_End:
  case Qt::Key_Home:
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Right:
  case Qt::Key_Down:
    // Moving by keyboard leaves items for cells, which also lets typing create an item, as that
    // needs an empty item selection.
    FSelectedItems.clear();
    Navigate(event->key(), event->modifiers() & Qt::ShiftModifier);
    return;
  default:
    break;
  }
  const QString text = event->text();
  // Only printable text starts an item: control characters, delete and combinations with Ctrl or
  // Alt go to the base class.
  if (!text.isEmpty() && text.front() >= QChar(32) && text.front() != QChar(127) && FSelectedItems.empty() &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
  {
    NewItemByTyping(text);
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TSPBasePlanner::focusNextPrevChild(bool next)
{
  // Tab leaves the planner; the editor closes first.
  CloseEditor(true);
  return QWidget::focusNextPrevChild(next);
}

void TSPBasePlanner::Navigate(int key, bool extend)
{
  const int cols = FColumns->Count();
  // Row -1 can be reached only when there are sub-header rows; otherwise the grid begins at row 0.
  const int lowestRow = FSubHeaderRows != 0 ? -1 : 0;
  const int visible = VisibleRows();
  // A page is one row less than what is visible, so 10 visible rows move by 9 and one row stays in
  // view. It is at least 1.
  const int page = std::max((visible >= FRowCount ? FRowCount : visible) - 1, 1);
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  int col = FFocusCol;
  int row = FFocusRow;
  int step = 0;
  bool skip = false;
  switch (key)
  {
  case Qt::Key_Left:
    col += rightToLeft ? 1 : -1;
    step = rightToLeft ? 1 : -1;
    skip = true;
    break;
  case Qt::Key_Right:
    col += rightToLeft ? -1 : 1;
    step = rightToLeft ? -1 : 1;
    skip = true;
    break;
  case Qt::Key_Up:
    --row;
    step = -1;
    // Up and Down pass over invalid cells only in vertical flow. In the other flow an invalid
    // neighbour leaves the focus where it is.
    skip = FSelectionFlow == sfVertical;
    break;
  case Qt::Key_Down:
    ++row;
    step = 1;
    skip = FSelectionFlow == sfVertical;
    break;
  case Qt::Key_PageUp:
    if (row >= 0)
      row = std::max(row - page, 0);
    break;
  case Qt::Key_PageDown:
    row = std::min(row + page, FRowCount - 1);
    break;
  case Qt::Key_Home:
    col = 0;
    row = 0;
    step = 1;
    skip = true;
    break;
  case Qt::Key_End:
    col = cols - 1;
    row = FRowCount - 1;
    step = -1;
    skip = true;
    break;
  default:
    return;
  }
  // An invalid cell is passed over in reading order of the selection flow, from the end of one
  // column (or row) on to the next, until a valid cell or the edge of the grid.
  const bool vertical = FSelectionFlow == sfVertical;
  // Wraps a position that has run off a column or row and returns false at the edge of the grid.
  // In vertical flow with 48 rows starting at 0, row 48 of column 2 becomes row 0 of column 3.
  auto intoGrid = [&] {
    if (vertical && row >= FRowCount)
    {
      if (col + 1 >= cols)
        return false;
      row = lowestRow;
      ++col;
    }
    else if (vertical && row < lowestRow)
    {
      if (col <= 0)
        return false;
      row = FRowCount - 1;
      --col;
    }
    else if (!vertical && col >= cols)
    {
      if (row + 1 >= FRowCount)
        return false;
      col = 0;
      ++row;
    }
    else if (!vertical && col < 0)
    {
      if (row <= lowestRow)
        return false;
      col = cols - 1;
      --row;
    }
    return true;
  };
  if (skip)
    while (intoGrid() && !IsCellValid(col, row))
      (vertical ? row : col) += step;
  if (!IsCellValid(col, row) || (col == FFocusCol && row == FFocusRow))
    return;
  FocusCell(col, row, extend);
  if (row >= 0)
  {
    // Scrolls just far enough: with top row 5 and 10 visible rows, row 16 makes the top row 16 -
    // 10 + 1 = 7.
    if (row < FTopRow)
      SetTopRow(row);
    else if (row > FTopRow + visible - 1)
      SetTopRow(row - visible + 1);
  }
  RefreshContentView();
}

// --- Drag and drop ---

double TSPBasePlanner::DropOffset(TSPBasePlanner* source, int col, int row) const
{
  // One item sets the distance for all: the grabbed one within the same planner, otherwise the
  // first selected item of the source.
  TSPPlanItem* item = source == this ? FItemUnderMouse : nullptr;
  if (!item && !source->FSelectedItems.empty())
    item = source->FSelectedItems.front();
  if (!item)
    return 0;
  TDateTime cellStart, cellEnd;
  GetCellDates(col, row, cellStart, cellEnd);
  // Day cells keep each item's time of day.
  if (IsWholeDay(cellStart) && IsWholeDay(cellEnd))
    return cellStart.Value() - std::floor(item->StartTime().Value());
  // In timed cells the reference item begins exactly at the cell's start: from 10.375 to a cell at
  // 12.5 the offset is 2.125. Over day cells, 10.375 dropped on day 12 moves by 2 and keeps its
  // fraction.
  return cellStart - item->StartTime();
}

// Works out the preview and says whether a drop here would be taken. The old values are kept so
// that SourceChanged runs only when the preview differs, not on each mouse move.
bool TSPBasePlanner::DragOver(TSPBasePlanner* source, int x, int y)
{
  FEditTimer.stop();
  const double oldOffset = FDragOffset;
  const QString oldResource = FDragResourceName;
  TSPBasePlanner* oldPlanner = FDragPlanner;
  FDragOffset = 0;
  FDragResourceName.clear();
  FDragPlanner = source;
  bool accept = false;
  int col, row;
  GetCellAtPos(x, y, col, row);
  if (source && !source->FSelectedItems.empty() && IsCellValid(col, row))
  {
    accept = true;
    if (FGroupBy == grResource && FResources->Count() > 0)
    {
      const QString& first = source->FSelectedItems.front()->Resource();
      // When grouped by resource, items of different resources cannot be dropped together, as
      // DragDrop gives them all the resource of the target cell.
      for (const TSPPlanItem* item : source->FSelectedItems)
        accept = accept && item->Resource() == first;
      if (const TSPPlannerResource* resource = GetCellResource(col, row))
        FDragResourceName = resource->Name();
    }
  }
  if (accept)
    FDragOffset = DropOffset(source, col, row);
  else
    // A refused drag shows the items where they are, under their own resource too.
    FDragResourceName.clear();
  FDragAcceptItems = accept;
  if (FDragOffset != oldOffset || FDragResourceName != oldResource || FDragPlanner != oldPlanner)
    SourceChanged();
  return accept;
}

void TSPBasePlanner::DragLeave()
{
  if (!FDragPlanner)
    return;
  FDragPlanner = nullptr;
  FDragOffset = 0;
  FDragResourceName.clear();
  FDragAcceptItems = false;
  SourceChanged();
}

void TSPBasePlanner::DragDrop(TSPBasePlanner* source, int x, int y)
{
  // The preview is cleared first, so that items are not shown shifted once more on top of their
  // real move.
  FDragPlanner = nullptr;
  FDragOffset = 0;
  FDragResourceName.clear();
  if (!source || !FSource || source->FSelectedItems.empty())
  {
    SourceChanged();
    return;
  }
  int col, row;
  GetCellAtPos(x, y, col, row);
  const TSPPlannerResource* resource = GetCellResource(col, row);
  const QString resourceName = resource ? resource->Name() : QString();
  const double offset = DropOffset(source, col, row);
  const bool grouping = FGroupBy == grResource && FResources->Count() > 0;
  // Items from another source are copied and stay where they came from. Within one source a copy
  // is made only with FCopyOnDrop, and only when the resource changes.
  bool copy = source->FSource != FSource;
  if (!copy && FCopyOnDrop && grouping && source->FSelectedItems.front()->Resource() != resourceName)
    copy = true;
  const bool wholeDays = offset == std::floor(offset);
  // A copy of the list, because moving and saving items may change the selection during the loop.
  const std::vector<TSPPlanItem*> dragged = source->FSelectedItems;
  FSource->BeginUpdate();
  for (TSPPlanItem* item : dragged)
  {
    TSPPlanItem* target = item;
    if (copy)
    {
      target = FSource->Add();
      target->Assign(item);
    }
    // A drop above the grid makes the item all-day. Inside the grid an all-day item stays so only
    // if it moves by whole days: an offset of 2.0 keeps it, 2.125 makes it timed.
    target->SetAllDayEvent(row < 0 || (item->AllDayEvent() && wholeDays));
    target->MoveBy(offset);
    if (grouping)
      target->SetResource(resourceName);
    target->Save();
  }
  FSource->EndUpdate();
  SourceChanged();
}
