/*
 * Forwards stop requests through one atomic pointer, so installing a manager and asking it can
 * happen on different threads.
 */
#include "model/items/SyncThreads.h"

#include <atomic>

namespace
{
std::atomic<ISyncThreads*> GThreads{nullptr};
}

void SetSyncThreads(ISyncThreads* Threads)
{
  GThreads.store(Threads);
}

void TerminateSyncThread(int32_t idThreadParam)
{
  if (ISyncThreads* Threads = GThreads.load())
    Threads->TerminateThread(idThreadParam);
}
