#include "foundation/ui/ContextMenuKey.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

bool TContextMenuKey::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
    return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
    return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (!widget->isEnabled())
    return false;
  // Where the Menu key's request points: the control's caret or current item, which a list
  // answers with its current row.
  const QPoint at = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
  QContextMenuEvent request(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at), key->modifiers());
  QApplication::sendEvent(widget, &request);
  return true;
}
