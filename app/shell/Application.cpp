/*
 * Catches what an event handler throws, since Qt does not support exceptions passing through its
 * event loop, and reports the event as not handled.
 */
#include "app/shell/Application.h"

#include "app/shell/ExceptionDialog.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
  try
  {
    return QApplication::notify(receiver, event);
  }
  catch (...)
  {
    ExceptionReport::ExceptionHandler(std::current_exception());
    return false;
  }
}
