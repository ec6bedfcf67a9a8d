/*
 * Adds drags from a second widget, FItemSource, to the drags the tree already handles. Each
 * handler first looks at the drag's source. Drags from FItemSource are decided here and judged
 * against a whole row (dmOnNode); other drags go to TNodeTree first, and OnDragOver can then only
 * refuse what the base accepted.
 */
#include "foundation/ui/ItemDropTree.h"

#include <QDragMoveEvent>
#include <QDropEvent>

void TItemDropTree::dragEnterEvent(QDragEnterEvent* event)
{
  // A drag from another program has a null source, so the second test keeps it from matching an
  // unset FItemSource.
  if (event->source() == FItemSource && FItemSource)
  {
    event->acceptProposedAction();
    return;
  }
  TNodeTree::dragEnterEvent(event);
}

void TItemDropTree::dragMoveEvent(QDragMoveEvent* event)
{
  if (event->source() == FItemSource && FItemSource)
  {
    // Items go onto a row, never between rows: no line is drawn, the target row is lit.
    TTreeNode* Target = Model().NodeOf(indexAt(event->position().toPoint()));
    const bool Allowed = OnDragOver && OnDragOver(event->source(), Target, dmOnNode);
    // The base runs before the verdict because it may change the event's acceptance itself; the
    // code after it has the last word.
    TNodeTree::dragMoveEvent(event);
    if (Allowed)
    {
      event->setDropAction(Qt::CopyAction);
      event->accept();
    }
    else
      event->ignore();
    return;
  }
  TNodeTree::dragMoveEvent(event);
  if (!event->isAccepted())
    return;
  if (OnDragOver && !OnDragOver(event->source(), Model().NodeOf(indexAt(event->position().toPoint())), DropMode()))
    event->ignore();
}

void TItemDropTree::dropEvent(QDropEvent* event)
{
  if (event->source() == FItemSource && FItemSource)
  {
    TTreeNode* Target = Model().NodeOf(indexAt(event->position().toPoint()));
    TNodeTree::dropEvent(event);
    // Reporting a copy, even for a move, keeps a source item view from removing its dragged rows
    // itself; OnDropItems does the real work.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The target is checked again at the drop, and a refused or unhandled drop changes nothing.
    if (OnDropItems && OnDragOver && OnDragOver(event->source(), Target, dmOnNode))
      OnDropItems(Target, event->modifiers() & Qt::ControlModifier);
    return;
  }
  TNodeTree::dropEvent(event);
}
