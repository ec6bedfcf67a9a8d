#include "mail/threads/MessageChanged.h"

#include <QMetaObject>

#include "foundation/core/Notifier.h"

void MailMessageChanged(int64_t idMessage)
{
  // The windows' registry changes on the main thread while workers report: only the queued
  // call reads it.
  QMetaObject::invokeMethod(
    &Notifier(), [idMessage] { emit Notifier().MailMessageChanged(idMessage); }, Qt::QueuedConnection);
}
