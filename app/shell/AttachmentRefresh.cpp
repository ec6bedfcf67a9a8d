/*
 * Hooks the sync thread's start, result and cancel calls into the shared AttachmentRefresh()
 * record, so the attachment code reaches the thread without naming it.
 */
#include "app/shell/AttachmentRefresh.h"

#include "relations/attachments/AttachmentNotifier.h"
#include "sync/threads/SyncThread.h"

void InstallAttachmentRefresh()
{
  TAttachmentRefresh& refresh = AttachmentRefresh();
  // A set Start marks the hooks as installed.
  if (refresh.Start)
    return;
  refresh.Start = [](const TAttachmentList& List, QObject* Wnd) { CreateSyncThread(List, Wnd); };
  refresh.Result = [](const void* List, TAttachmentList*& Items, QStringList*& Deleted) {
    return GetSyncResult(List, Items, Deleted);
  };
  refresh.Cancel = [](const void* List) { CancelSyncThread(List); };
  refresh.EventType = SyncThreadEvent;
}
