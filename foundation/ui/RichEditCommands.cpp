#include "foundation/ui/RichEditCommands.h"

#include <QWidget>

IRichEditCommands* GetRichEditFrame(QWidget* control)
{
  for (QWidget* w = control; w; w = w->parentWidget())
  {
    if (auto* frame = dynamic_cast<IRichEditCommands*>(w))
      return frame;
    // A frame never holds a window: the search stops at the control's own.
    if (w->isWindow())
      break;
  }
  return nullptr;
}
