#include "foundation/core/Notifier.h"

#include <QCoreApplication>

TNotifier& Notifier()
{
  static TNotifier notifier;
  // Its signals are raised on the main thread and its queued receivers are reached through its
  // thread, whichever thread asked for it first.
  [[maybe_unused]] static const bool placed = [] {
    if (QCoreApplication* application = QCoreApplication::instance())
      notifier.moveToThread(application->thread());
    return true;
  }();
  return notifier;
}
