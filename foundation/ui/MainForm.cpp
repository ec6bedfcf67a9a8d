#include "foundation/ui/MainForm.h"

#include <QPointer>
#include <QWidget>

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
  const QRect target = over->window()->frameGeometry();
  QRect frame = window->frameGeometry();
  frame.moveCenter(target.center());
  window->move(frame.topLeft());
}
