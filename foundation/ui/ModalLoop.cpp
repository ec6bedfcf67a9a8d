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

void RunModalLoop(QDialog* dialog)
{
  QPointer<QDialog> guard(dialog);
  QEventLoop loop;
  const THideWatch watch(dialog, &loop);
  QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
  // A result of 0 is no answer yet: the loop goes on until a real one or until the dialog goes.
  // A loop started after the application was told to quit returns at once with −1.
  while (guard && guard->isVisible() && guard->result() == 0)
    if (loop.exec(QEventLoop::DialogExec) != 0)
      break;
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

  form->show();
  RunModalLoop(form);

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
