/*
 * Starts a thread that waits on Cancel and FDone together, then repeats OnCancel until the
 * destructor sets FDone and joins it.
 */
#include "sync/cloud/CancelWatch.h"

TCancelWatch::TCancelWatch(TManualResetEvent* Cancel, std::function<void()> OnCancel)
{
  if (!Cancel)
    return;
  FThread = std::thread([this, Cancel, OnCancel = std::move(OnCancel)] {
    if (TManualResetEvent::WaitAny({Cancel, &FDone}) != 0)
      return;
    do
      OnCancel();
    while (!FDone.Wait(RepeatMs));
  });
}

TCancelWatch::~TCancelWatch()
{
  FDone.Set();
  if (FThread.joinable())
    FThread.join();
}
