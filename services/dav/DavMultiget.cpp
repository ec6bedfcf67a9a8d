/*
 * Keeps a pool filled with download batches: it starts them back to back up to the limit, then
 * waits for one to end before asking for more.
 */
#include "services/dav/DavMultiget.h"

void RunMultigetBatches(TDavWorkerPool& pool, uint16_t maxThreads, std::atomic<bool>& cancel,
                        const std::function<QByteArray()>& takeBatch,
                        const std::function<void(const QByteArray& lines)>& start,
                        const std::function<QString()>& loadError)
{
  maxThreads = std::max<uint16_t>(maxThreads, 1);
  try
  {
    while (true)
    {
      if (const QByteArray lines = takeBatch(); !lines.isEmpty())
      {
        start(lines);
        if (pool.Count() < maxThreads)
          continue;
      }
      // Reached with no batch left or a full pool, so a count of zero means that everything
      // started has ended and been joined.
      if (pool.Count() == 0)
        break;
      pool.WaitForAny();
      if (const QString error = loadError(); !error.isEmpty())
        throw EDavError(QStringLiteral("Error loading items: ") + error);
      if (cancel)
        break;
    }
  }
  catch (...)
  {
    // No worker outlives the call: the others are stopped and waited for.
    cancel = true;
    pool.CancelAll();
    pool.WaitForAll();
    throw;
  }
  pool.WaitForAll();
}
