#include "foundation/text/TextSortKey.h"

#include "foundation/text/ListCollator.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
// Texts a thread takes at a time; a list shorter than two pieces is not worth a thread.
constexpr size_t KeysPiece = 256;
constexpr int MostKeyWorkers = 3;
}  // namespace

TTextSortKey::TTextSortKey(const QString& Text)
{
  if (!Text.isEmpty())
    FKey = ListCollator().sortKey(Text);
}

int TTextSortKey::Compare(const TTextSortKey& Other) const
{
  if (!FKey || !Other.FKey)
    return (FKey ? 1 : 0) - (Other.FKey ? 1 : 0);
  return FKey->compare(*Other.FKey);
}

std::vector<TTextSortKey> MakeTextSortKeys(size_t Count, const std::function<QString(size_t)>& TextOf, int Workers)
{
  std::vector<TTextSortKey> Keys(Count);
  const size_t Pieces = (Count + KeysPiece - 1) / KeysPiece;
  std::atomic<size_t> NextPiece{0};
  std::atomic<bool> Failed{false};
  std::exception_ptr Failure;
  std::mutex FailureLock;
  // Each key is written by the one thread that took its piece; the joins below publish them.
  const auto Work = [&] {
    try
    {
      for (size_t Piece; !Failed.load(std::memory_order_relaxed) &&
                         (Piece = NextPiece.fetch_add(1, std::memory_order_relaxed)) < Pieces;)
        for (size_t I = Piece * KeysPiece, End = std::min(Count, I + KeysPiece); I < End; ++I)
          Keys[I] = TTextSortKey(TextOf(I));
    }
    catch (...)
    {
      const std::lock_guard<std::mutex> Hold(FailureLock);
      if (!Failure)
        Failure = std::current_exception();
      Failed.store(true, std::memory_order_relaxed);
    }
  };
  if (Workers < 0)
    Workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 0, MostKeyWorkers);
  const size_t Threads = Pieces > 1 ? std::min(static_cast<size_t>(Workers), Pieces - 1) : 0;
  std::vector<std::thread> Started;
  Started.reserve(Threads);
  for (size_t I = 0; I < Threads; ++I)
    try
    {
      Started.emplace_back(Work);
    }
    catch (const std::system_error&)
    {
      // No thread to be had: those started and this one make the keys.
      break;
    }
  Work();
  for (std::thread& Thread : Started)
    Thread.join();
  if (Failure)
    std::rethrow_exception(Failure);
  return Keys;
}
