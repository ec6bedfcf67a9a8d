/*
 * Decides whether an attachment drop is refused, from the message ids of the compose window around
 * the frame.
 */
#include "foundation/ui/ComposeWindow.h"

#include <QWidget>

bool CheckMessageEditForm(const QWidget* frame, int64_t idDragSourceParent)
{
  const auto* compose = frame ? dynamic_cast<const IComposeWindow*>(frame->window()) : nullptr;
  if (!compose)
    return true;
  const QList<int64_t> ids = compose->ComposeMessageIDs();
  // A list shorter than two is fine: mid returns what there is.
  return ids.mid(0, 2).contains(idDragSourceParent);
}
