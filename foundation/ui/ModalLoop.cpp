#include "foundation/ui/ModalLoop.h"

#include "foundation/ui/ModalOwners.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>

namespace
{
// Ends the loop when the form is hidden (a plain close hides it without a result).
class THideWatch : public QObject
{
public:
  THideWatch(QWidget* form, QEventLoop* loop) : FLoop(loop) { form->installEventFilter(this); }

protected:
  bool eventFilter(QObject*, QEvent* event) override
  {
    if (event->type() == QEvent::Hide)
      FLoop->quit();
    return false;
  }

private:
  QEventLoop* FLoop;
};
}

int FormShowModal(QDialog* form)
{
  QCoreApplication::processEvents();
  QPointer<QWidget> active = QApplication::activeWindow();
  QPointer<QDialog> guard(form);
  const TModalOwnerEntry listed(form->parentWidget() ? form->parentWidget()->window() : nullptr);
  const Qt::WindowModality modality = form->windowModality();
  form->setWindowModality(Qt::ApplicationModal);
  form->setResult(0);

  QEventLoop loop;
  THideWatch watch(form, &loop);
  QObject::connect(form, &QDialog::finished, &loop, &QEventLoop::quit);
  QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
  form->show();
  // A result of 0 is no answer yet: the loop goes on until a real one or until the form goes.
  while (guard && guard->isVisible() && guard->result() == 0 && !QCoreApplication::closingDown())
    if (loop.exec(QEventLoop::DialogExec) != 0)
      break;

  int result = 0;
  if (guard)
  {
    result = guard->result();
    guard->hide();
    guard->setWindowModality(modality);
  }
  if (active)
    active->activateWindow();
  return result;
}
