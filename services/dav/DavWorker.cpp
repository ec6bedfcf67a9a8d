/*
 * Runs a client's requests on worker threads and collects them when they end. A worker marks
 * itself finished under the pool's lock and wakes the waiters; Wait then takes the finished ones
 * out of the list and joins them.
 */
#include "services/dav/DavWorker.h"

TDavWorker::TDavWorker(TDavWorkerPool& pool, const TDavSettings& settings, std::function<void(TDavWorker&)> work)
    : FPool(pool), FHTTP(settings)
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
        // Setting the flag under the lock keeps the wake-up from falling between a waiter's check
        // and its sleep.
        std::lock_guard guard(FPool.FLock);
        FFinished = true;
        FPool.FEnded.notify_all();
      });
}

TDavWorker::~TDavWorker()
{
  Join();
}

void TDavWorker::Join()
{
  if (FThread.joinable())
    FThread.join();
}

TDavWorkerPool::~TDavWorkerPool()
{
  // Cancelled first, so that the wait does not last for whole transfers.
  CancelAll();
  WaitForAll();
}

TDavWorker* TDavWorkerPool::Start(const TDavSettings& settings, std::function<void(TDavWorker&)> work,
                                  const std::function<void(TDavWorker*)>& started)
{
  // Held until started has run: a worker that is done at once still blocks on this lock before it
  // can count as finished.
  std::lock_guard guard(FLock);
  TDavWorker* worker = FWorkers.emplace_back(std::make_unique<TDavWorker>(*this, settings, std::move(work))).get();
  if (started)
    started(worker);
  return worker;
}

size_t TDavWorkerPool::Count() const
{
  std::lock_guard guard(FLock);
  return FWorkers.size();
}

void TDavWorkerPool::WaitForAny()
{
  Wait(false);
}

void TDavWorkerPool::WaitForAll()
{
  Wait(true);
}

void TDavWorkerPool::Wait(bool all)
{
  std::vector<std::unique_ptr<TDavWorker>> ended;
  {
    std::unique_lock guard(FLock);
    const auto finished = [](const auto& worker) { return worker->Finished(); };
    // An empty pool satisfies both conditions, so neither wait blocks without workers.
    FEnded.wait(guard,
                [&]
                {
                  return all ? std::all_of(FWorkers.begin(), FWorkers.end(), finished)
                             : FWorkers.empty() || std::any_of(FWorkers.begin(), FWorkers.end(), finished);
                });
    for (auto it = FWorkers.begin(); it != FWorkers.end();)
      if ((*it)->Finished())
      {
        ended.push_back(std::move(*it));
        it = FWorkers.erase(it);
      }
      else
        ++it;
  }
  // Joined outside the lock: a finished thread may still be leaving its last guard.
  for (auto& worker : ended)
    worker->Join();
}

void TDavWorkerPool::CancelAll()
{
  std::lock_guard guard(FLock);
  // Cancelled workers stay in the list and are counted until a wait joins them.
  for (const auto& worker : FWorkers)
    worker->Cancel();
}
