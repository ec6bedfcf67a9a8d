#pragma once

#include "services/dav/DavPut.h"
#include "services/dav/DavWorker.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// The batch store of a DAV client, for any item with the batch fields (FToStore, FToDelete,
// FStoreThread, FStoreError, FStale, FETag): one worker per pending item, at most MaxThreads at
// once, progress after every pass, the first failure (the item's ETag, CR LF and the message)
// handed to OnError or raised (as EDavStaleResource when the server holds a newer version, so
// that the caller can tell a conflict from a failure), and at the end the stored items' flags
// cleared and deleted ones removed from the list. A failed item keeps its flag and its error;
// one the server refused for a newer version is marked stale until a store succeeds. Returns
// only after all of its workers have ended.
template <typename TItem>
struct TDavBatch
{
  TDavWorkerPool& Pool;
  TDavSettings Settings;
  int MaxThreads = 4;
  bool DeleteOnly = false;  // only FToDelete items are pending, and no progress is reported
  std::atomic<bool>& Cancel;
  // The request of one item on its worker's connection (store or delete).
  std::function<void(TItem& item, TDavConnection& connection)> Work;
  std::function<void(uint32_t done, uint32_t total, bool& cancel)> Progress;
  std::function<void(TItem* item, const QString& error)> OnError;

  void Run(std::vector<std::unique_ptr<TItem>>& list) const;

private:
  void Finish(std::vector<std::unique_ptr<TItem>>& list) const;
};

template <typename TItem>
void TDavBatch<TItem>::Finish(std::vector<std::unique_ptr<TItem>>& list) const
{
  Pool.WaitForAll();
  for (qsizetype i = static_cast<qsizetype>(list.size()) - 1; i >= 0; --i)
  {
    TItem& item = *list[i];
    if (item.FStoreError != u"OK")
      continue;
    item.FStoreError.clear();
    item.FToStore = false;
    if (item.FToDelete)
      list.erase(list.begin() + i);
  }
}

template <typename TItem>
void TDavBatch<TItem>::Run(std::vector<std::unique_ptr<TItem>>& list) const
{
  Cancel = false;
  const int maxThreads = std::max(MaxThreads, 1);
  try
  {
    while (true)
    {
      uint32_t busy = 0, total = 0, done = 0;
      std::vector<TItem*> waiting;
      {
        std::lock_guard guard(Pool.Lock());
        for (const auto& entry : list)
        {
          if (!entry->FToDelete && (DeleteOnly || !entry->FToStore))
            continue;
          ++total;
          if (!entry->FStoreError.isEmpty())
            ++done;
          else if (entry->FStoreThread)
            ++busy;
          else
            waiting.push_back(entry.get());
        }
      }
      // Started outside the lock, which the pool takes itself; no other thread touches an item
      // without a worker.
      for (TItem* item : waiting)
      {
        if (Cancel || busy >= static_cast<uint32_t>(maxThreads))
          break;
        Pool.Start(
          Settings,
          [this, item](TDavWorker& worker) {
            QString result = QStringLiteral("OK");
            bool refused = false;
            try
            {
              Work(*item, worker.Connection());
            }
            catch (const EDavStaleResource& e)
            {
              result = item->FETag + QStringLiteral("\r\n") + e.Message();
              refused = true;
            }
            catch (const Exception& e)
            {
              result = item->FETag + QStringLiteral("\r\n") + e.Message();
            }
            std::lock_guard guard(Pool.Lock());
            if (refused || result == u"OK")
              item->FStale = refused;
            item->FStoreError = result;
            item->FStoreThread = nullptr;
          },
          [item](TDavWorker* worker) { item->FStoreThread = worker; });
        ++busy;
      }
      bool cancel = Cancel;
      if (!DeleteOnly && Progress)
        Progress(done, total, cancel);
      if (cancel)
        Cancel = true;
      if (busy > 0)
        Pool.WaitForAny();
      bool reported = false;
      for (qsizetype i = static_cast<qsizetype>(list.size()) - 1; i >= 0 && !reported; --i)
      {
        TItem* item = list[i].get();
        QString error;
        bool refused = false;
        {
          std::lock_guard guard(Pool.Lock());
          error = item->FStoreError;
          refused = item->FStale;
        }
        if (error.isEmpty() || error == u"OK")
          continue;
        if (!OnError && refused)
          throw EDavStaleResource(error);
        if (!OnError)
          throw EDavError(error);
        OnError(item, error);
        reported = true;
      }
      if (reported || busy == 0 || Cancel)
        break;
    }
  }
  catch (...)
  {
    Finish(list);
    throw;
  }
  Finish(list);
}
