/*
 * Routes mouse and drag events of the rich text editor to links, the completion list and the
 * attachments panel. Link lookups go through PositionAt, and hovering and clicking test the same
 * keys. A file drag lays one or two drop zones over the editor; eventFilter hands the drag events
 * those zones receive to the handlers for the editor itself, so both share FDraggedFiles. A drop
 * records the chosen zone in FDropAttachment and FDropLink, which DropFiles turns into a mode for
 * the panel it finds.
 */
#include "controls/TagEditFrame.h"

#include "controls/AttachmentsFrame.h"
#include "controls/DropForm.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/Scaling.h"
#include "richtext/LinkOpener.h"
#include "richtext/Links.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDragEnterEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

// The mouse over the field (link hints and clicks, the wheel over a completion list) and files
// dropped on it (the drop zones that attach or link them to the item the field belongs to).

// ---------------------------------------------------------------------------------------------
// Mouse

int TTagEditFrame::PositionAt(const QPoint& point) const
{
  // The layout works in document coordinates, so the scroll offset is added: y 30 in a view
  // scrolled down by 200 is looked up at 230. ExactHit gives -1 where no text lies under the
  // point, which the callers test as below zero.
  const QPointF documentPoint(point.x() + RichViewEdit->horizontalScrollBar()->value(),
                              point.y() + RichViewEdit->verticalScrollBar()->value());
  return RichViewEdit->document()->documentLayout()->hitTest(documentPoint, Qt::ExactHit);
}

void TTagEditFrame::MouseMove(QMouseEvent* event)
{
  const int position = PositionAt(event->position().toPoint());
  const QString hint = position < 0 ? QString() : RVGetHint(*RichViewEdit->document(), position, FDB);
  if (hint.isEmpty())
  {
    RichViewEdit->viewport()->setCursor(Qt::IBeamCursor);
    QToolTip::hideText();
    return;
  }
  const int fontHeight = QFontMetrics(RichViewEdit->currentFont()).height();
  QToolTip::showText(event->globalPosition().toPoint() + QPoint(8, 8 + fontHeight), hint, RichViewEdit->viewport());
  // The keys are read on each move, so the hand shows only while a left click would jump; MouseUp
  // applies the same test.
  const bool jump = FImmediateJump || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  RichViewEdit->viewport()->setCursor(jump ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void TTagEditFrame::MouseDown()
{
  if (FPopListForm)
    delete FPopListForm.data();
}

bool TTagEditFrame::MouseUp(QMouseEvent* event)
{
  // button() is the button just released. The middle one jumps without a key, the left one needs
  // FImmediateJump, Ctrl or Alt. False tells the caller that no jump was tried.
  const bool jump = event->button() == Qt::MiddleButton ||
                    (event->button() == Qt::LeftButton &&
                     (FImmediateJump || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))));
  if (!jump)
    return false;
  const int position = PositionAt(event->position().toPoint());
  if (position < 0)
    return false;
  rvJump(*RichViewEdit->document(), position);
  return true;
}

bool TTagEditFrame::WheelOverPopList(QWheelEvent* event)
{
  if (!FPopListForm || !FPopListForm->isVisible())
    return false;
  QApplication::sendEvent(FPopListForm->ListLB->viewport(), event);
  // Accepted whatever the list made of it, so a list already scrolled to its end still counts as
  // having used the wheel.
  event->accept();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Drops

bool TTagEditFrame::eventFilter(QObject* watched, QEvent* event)
{
  if (watched != FDropAttachForm && watched != FDropLinkForm)
    return QFrame::eventFilter(watched, event);
  switch (event->type())
  {
  // Entering a zone continues a drag that began over the editor, so the files are not read again
  // and the zones keep their places; only their highlighting is brought up to date.
  case QEvent::DragEnter:
  {
    auto* drag = static_cast<QDragEnterEvent*>(event);
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    for (TDropForm* zone : {FDropAttachForm, FDropLinkForm})
      if (zone->isVisible())
        zone->CheckMouse(drag->buttons());
    return true;
  }
  case QEvent::DragMove: RichViewEditOleDragOver(static_cast<QDragMoveEvent*>(event)); return true;
  case QEvent::DragLeave: RichViewEditOleDragLeave(); return true;
  case QEvent::Drop: RichViewEditOleDrop(static_cast<QDropEvent*>(event)); return true;
  default: return QFrame::eventFilter(watched, event);
  }
}

void TTagEditFrame::RichViewEditOleDragEnter(QDragEnterEvent* event)
{
  // The list stays for the whole drag: DragOver ignores the event while it is empty. Without files
  // the event is not accepted here and no zone appears.
  GetFileListFromObj(event->mimeData(), FDraggedFiles);
  if (FDraggedFiles.isEmpty())
    return;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  const QRect client = RichViewEdit->viewport()->geometry();
  const QPoint origin = RichViewEdit->viewport()->mapTo(this, QPoint(0, 0));
  const int left = origin.x() + SPix(this, 20);
  const int width = client.width() - 2 * SPix(this, 20);
  const int top = origin.y() + SPix(this, 20);
  const Qt::MouseButtons buttons = event->buttons();
  if (FOnlyInternetLink)
    FDropAttachForm->ShowInBounds(left, top, width, client.height() - SPix(this, 40), buttons);
  else
  {
    // Three gaps of 20 surround two equal zones. At scale 1 a view 300 high gives (300 - 60) / 2 =
    // 120 each: 20 + 120 + 20 + 120 + 20 = 300. The single zone above takes 260.
    const int height = (client.height() - SPix(this, 60)) / 2;
    FDropAttachForm->ShowInBounds(left, top, width, height, buttons);
    FDropLinkForm->ShowInBounds(left, top + height + SPix(this, 20), width, height, buttons);
  }
  for (TDropForm* zone : {FDropAttachForm, FDropLinkForm})
    if (zone->isVisible())
      zone->CheckMouse(buttons);
}

void TTagEditFrame::RichViewEditOleDragOver(QDragMoveEvent* event)
{
  if (FDraggedFiles.isEmpty())
    return;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  for (TDropForm* zone : {FDropAttachForm, FDropLinkForm})
    if (zone->isVisible())
      zone->CheckMouse(event->buttons());
}

void TTagEditFrame::RichViewEditOleDragLeave()
{
  // Moving from the editor onto a zone leaves the one and enters the other: the zones stay
  // while the cursor is still over the field.
  const QWidget* under = QApplication::widgetAt(QCursor::pos());
  // widgetAt gives null over other applications, and the rectangle test rejects a cursor outside
  // the field.
  if (under && isAncestorOf(under) && rect().contains(mapFromGlobal(QCursor::pos())))
    return;
  HideDropZones();
}

void TTagEditFrame::HideDropZones()
{
  FDropAttachForm->hide();
  FDropLinkForm->hide();
}

bool TTagEditFrame::RichViewEditOleDrop(QDropEvent* event)
{
  // The zones must be asked before HideDropZones, since a hidden zone counts as not chosen. With
  // FOnlyInternetLink the drop attaches wherever it lands in the field.
  FDropAttachment = FOnlyInternetLink || (FDropAttachForm->isVisible() && FDropAttachForm->Active());
  FDropLink = !FOnlyInternetLink && FDropLinkForm->isVisible() && FDropLinkForm->Active();
  HideDropZones();
  QStringList files;
  GetFileListFromObj(event->mimeData(), files);
  FDraggedFiles.clear();
  if (files.isEmpty())
    return false;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  DropFiles(files);
  return true;
}

TAttachmentsFrame* TTagEditFrame::FindAttachmentsFrame() const
{
  // A forced panel wins over any search.
  if (FForcedAttachmentFrame)
    return FForcedAttachmentFrame;
  QWidget* parent = parentWidget();
  if (!parent)
    return nullptr;
  // A panel beside the field first, then the nearest one of the window, going outwards.
  for (QObject* child : parent->children())
    if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible())
      if (auto* frame = dynamic_cast<TAttachmentsFrame*>(widget))
        return frame;
  for (QWidget* level = parent; level; level = level->parentWidget())
  {
    // Each level is searched through all its descendants, and its first hidden panel serves only
    // if that level has no visible one. A hidden panel close by therefore wins over a visible one
    // further out.
    TAttachmentsFrame* hidden = nullptr;
    for (QWidget* widget : level->findChildren<QWidget*>())
      if (auto* frame = dynamic_cast<TAttachmentsFrame*>(widget))
      {
        if (widget->isVisible())
          return frame;
        if (!hidden)
          hidden = frame;
      }
    if (hidden)
      return hidden;
  }
  return nullptr;
}

void TTagEditFrame::DropFiles(const QStringList& files)
{
  TAttachmentsFrame* frame = FindAttachmentsFrame();
  if (!frame)
    return;
  // A drop on neither zone leaves both flags false and gives amAsk.
  const int mode =
    FDropAttachment ? TAttachmentsFrame::amAttach : (FDropLink ? TAttachmentsFrame::amLink : TAttachmentsFrame::amAsk);
  frame->AddFiles(files, mode, true);
}
