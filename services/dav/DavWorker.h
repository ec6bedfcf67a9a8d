#pragma once

#include "foundation/net/DavConnection.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TDavWorkerPool;

// One worker thread of a DAV client (a multiget batch, the store of one item) with a connection
// of its own that copies the client's settings. Its pool starts, cancels and joins it.
class TDavWorker
{
public:
  TDavWorker(TDavWorkerPool& pool, const TDavSettings& settings, std::function<void(TDavWorker&)> work);
  ~TDavWorker();
  TDavWorker(const TDavWorker&) = delete;
  TDavWorker& operator=(const TDavWorker&) = delete;

  TDavConnection& Connection() { return FHTTP; }
  bool Finished() const { return FFinished; }
  void Cancel() { FHTTP.Cancel(); }
  void Join();

private:
  TDavWorkerPool& FPool;
  TDavConnection FHTTP;
  std::atomic<bool> FFinished{false};
  std::thread FThread;
};

// The workers of one client and the lock that guards them and what they share with the client
// (its lists, the items' worker links, its error text). A worker never outlives the pool: the
// client's calls wait for theirs, and the pool's end cancels and joins what is left.
class TDavWorkerPool
{
public:
  TDavWorkerPool() = default;
  ~TDavWorkerPool();
  TDavWorkerPool(const TDavWorkerPool&) = delete;
  TDavWorkerPool& operator=(const TDavWorkerPool&) = delete;

  // Held while the shared state is read or written; not to be held when calling the pool.
  std::mutex& Lock() { return FLock; }
  // Starts a worker; started (when given) runs under the lock before the worker can end, so
  // that what it records (an item's worker link) is in place before the worker clears it.
  TDavWorker* Start(const TDavSettings& settings, std::function<void(TDavWorker&)> work,
                    const std::function<void(TDavWorker*)>& started = {});
  // The workers started and not yet joined (finished ones included).
  size_t Count() const;
  // Waits until a worker has finished (at once when none runs) and joins the finished ones.
  void WaitForAny();
  void WaitForAll();
  // Breaks every worker's connection; they end after their current step.
  void CancelAll();

private:
  friend class TDavWorker;
  void Wait(bool all);

  mutable std::mutex FLock;
  std::condition_variable FEnded;
  std::vector<std::unique_ptr<TDavWorker>> FWorkers;
};
