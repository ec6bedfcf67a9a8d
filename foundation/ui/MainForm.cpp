#include "foundation/ui/MainForm.h"

#include "foundation/ui/WindowFunctions.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace
{
QPointer<QWidget> GMainForm;
}

void SetApplicationMainForm(QWidget* form)
{
  GMainForm = form;
}

QWidget* ApplicationMainForm()
{
  return GMainForm;
}

void CentreOnWindow(QWidget* window, const QWidget* over)
{
  if (!window || !over)
    return;
  window->ensurePolished();
  if (!window->testAttribute(Qt::WA_Resized))
    window->adjustSize();
  const QWidget* owner = over->window();
  const QRect target = owner->frameGeometry();
  // Before its first showing the window has no frame yet, but the window manager puts the one
  // it will draw where the window is moved to: the owner's frame, drawn by the same manager,
  // tells its size better than a guess.
  QMargins margins = WindowFrameMargins(window);
  const QWindow* shown = window->windowHandle();
  if ((!shown || !shown->isVisible()) && !(window->windowFlags() & Qt::FramelessWindowHint) && owner->windowHandle() &&
      owner->windowHandle()->isVisible())
    margins = owner->windowHandle()->frameMargins();
  QRect frame = QRect(QPoint(), window->size()).marginsAdded(margins);
  frame.moveCenter(target.center());
  window->move(frame.topLeft());
}
