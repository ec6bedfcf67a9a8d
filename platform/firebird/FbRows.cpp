#include "platform/firebird/FbRows.h"

#include <utility>

void TFbRows::Describe(std::vector<TFbColumn> Columns, unsigned MessageLength)
{
  {
    const std::lock_guard<std::mutex> Hold(FLock);
    if (FDescribed || FEnded)
      return;
    FColumns = std::move(Columns);
    FMessageLength = MessageLength;
    FDescribed = true;
  }
  FChanged.notify_all();
}

void TFbRows::Put(TBatch Batch)
{
  {
    const std::lock_guard<std::mutex> Hold(FLock);
    if (!FDescribed || FEnded)
      return;
    FBatches.push_back(std::move(Batch));
  }
  FChanged.notify_all();
}

void TFbRows::End()
{
  {
    const std::lock_guard<std::mutex> Hold(FLock);
    if (FEnded)
      return;
    FEnded = true;
  }
  FChanged.notify_all();
}

void TFbRows::Fail(const QString& Reason)
{
  {
    const std::lock_guard<std::mutex> Hold(FLock);
    if (FEnded)
      return;
    FEnded = true;
    FFailed = true;
    FFailure = Reason;
    // Rows not whole are of no use to the reader: their decoded values go now.
    FBatches.clear();
  }
  FChanged.notify_all();
}

bool TFbRows::WaitDescribed()
{
  std::unique_lock<std::mutex> Hold(FLock);
  FChanged.wait(Hold, [this] { return FDescribed || FEnded; });
  return FDescribed;
}

bool TFbRows::Take(TBatch& Into)
{
  std::unique_lock<std::mutex> Hold(FLock);
  FChanged.wait(Hold, [this] { return !FBatches.empty() || FEnded; });
  if (FFailed)
    throw EFbRowsLost(FFailure);
  if (FBatches.empty())
    return false;
  Into = std::move(FBatches.front());
  FBatches.pop_front();
  return true;
}
