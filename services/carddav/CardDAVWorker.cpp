/*
 * Runs one piece of work on a thread and connection of its own, marks itself finished under the
 * owner's lock, and joins at the latest on destruction.
 */
#include "services/carddav/CardDAVWorker.h"

#include "services/carddav/CDAddressbook.h"

TCardDAVWorker::TCardDAVWorker(TCDAddressbook& addressbook, const TDavSettings& settings,
                               std::function<void(TCardDAVWorker&)> work)
    : FAddressbook(addressbook), FHTTP(settings)
{
  FThread = std::thread(
      [this, work = std::move(work)]
      {
        try
        {
          work(*this);
        }
        catch (...)
        {
          // The work records its own failures; nothing may escape a thread.
        }
        std::lock_guard guard(FAddressbook.FCriticalSection);
        FFinished = true;
        FAddressbook.FWorkerEnded.notify_all();
      });
}

TCardDAVWorker::~TCardDAVWorker()
{
  Join();
}

void TCardDAVWorker::Join()
{
  // A joined thread is no longer joinable, so the destructor's Join is harmless after an explicit
  // one.
  if (FThread.joinable())
    FThread.join();
}
