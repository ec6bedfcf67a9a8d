/*
 * Holds the program's single notifier and its refresh hooks, each created on first use.
 */
#include "relations/attachments/AttachmentNotifier.h"

TAttachmentNotifier& TAttachmentNotifier::Instance()
{
  static TAttachmentNotifier notifier;
  return notifier;
}

TAttachmentRefresh& AttachmentRefresh()
{
  static TAttachmentRefresh refresh;
  return refresh;
}
