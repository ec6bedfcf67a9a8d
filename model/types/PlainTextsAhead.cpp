#include "model/types/PlainTextsAhead.h"

#include "model/types/FieldValuesItem.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace
{
// How much lower than the program's the workers' scheduling priority is.
constexpr int WorkerNiceness = 10;
}

TPlainTextsAhead::TPlainTextsAhead(std::vector<TJob> Jobs, int Workers, int Piece)
  : FJobs(std::move(Jobs)), FPiece(std::max(Piece, 1))
{
  const int Pieces = static_cast<int>((FJobs.size() + static_cast<size_t>(FPiece) - 1) / static_cast<size_t>(FPiece));
  FPieceDone = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(Pieces));
  for (int I = 0; I < Pieces; ++I)
    FPieceDone[static_cast<size_t>(I)].store(false, std::memory_order_relaxed);
  FPiecesLeft.store(Pieces, std::memory_order_release);
  for (int I = 0, Count = std::min(std::max(Workers, 0), Pieces); I < Count; ++I)
    FWorkers.emplace_back([this] { Work(); });
}

TPlainTextsAhead::~TPlainTextsAhead()
{
  // A worker ends within one piece.
  FStop.store(true, std::memory_order_relaxed);
  for (std::thread& Worker : FWorkers)
    Worker.join();
}

void TPlainTextsAhead::Work()
{
  // The window's thread goes first: on a busy computer a key typed while the notes are parsed
  // does not wait for a worker's turn.
  const id_t Thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int Nice = ::getpriority(PRIO_PROCESS, Thread);
  if (errno == 0)
    ::setpriority(PRIO_PROCESS, Thread, std::min(Nice + WorkerNiceness, 19));
  const int Pieces = static_cast<int>((FJobs.size() + static_cast<size_t>(FPiece) - 1) / static_cast<size_t>(FPiece));
  for (;;)
  {
    const int Piece = FNextPiece.fetch_add(1, std::memory_order_relaxed);
    if (Piece >= Pieces)
      break;
    // Once stopped, the pieces left are only counted, so that nobody waits for them.
    if (!FStop.load(std::memory_order_relaxed))
    {
      const size_t End = std::min(FJobs.size(), static_cast<size_t>(Piece + 1) * static_cast<size_t>(FPiece));
      for (size_t I = static_cast<size_t>(Piece) * static_cast<size_t>(FPiece); I < End; ++I)
        FJobs[I].Plain = PlainOfStoredHTML(FJobs[I].HTML);
      FPieceDone[static_cast<size_t>(Piece)].store(true, std::memory_order_release);
    }
    FPiecesLeft.fetch_sub(1, std::memory_order_acq_rel);
  }
}

int TPlainTextsAhead::JobOf(int First, const void* Owner, int Field, const QString& HTML) const
{
  for (int I = std::max(First, 0); I < static_cast<int>(FJobs.size()) && FJobs[static_cast<size_t>(I)].Owner == Owner;
       ++I)
  {
    const TJob& Job = FJobs[static_cast<size_t>(I)];
    if (Job.Field == Field)
      return Job.HTML.constData() == HTML.constData() && Job.HTML.size() == HTML.size() ? I : -1;
  }
  return -1;
}

const QString* TPlainTextsAhead::Made(int Job) const
{
  if (Job < 0 || Job >= static_cast<int>(FJobs.size()) ||
      !FPieceDone[static_cast<size_t>(Job / FPiece)].load(std::memory_order_acquire))
    return nullptr;
  return &FJobs[static_cast<size_t>(Job)].Plain;
}
