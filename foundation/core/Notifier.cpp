#include "foundation/core/Notifier.h"

TNotifier& Notifier()
{
  static TNotifier notifier;
  return notifier;
}
