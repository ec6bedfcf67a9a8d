#pragma once

#include <atomic>
#include <functional>

#include "foundation/core/ManualResetEvent.h"
#include "model/exchange/ContactImport.h"

class TDB;

// A contact import run on a thread with a connection of its own, while the calling thread (the
// window's) shows its progress with Cancel and stays served: the reading, the duplicate check and
// the store with its commit and the building of what the large write set aside take the engine
// seconds on thousands of dated contacts, in steps of some hundred milliseconds each that the
// window's thread could not break up.
//
// The calling thread opens the large write on its connection (TBulkWrite) before the worker's
// connection attaches, so the worker writes inside it, and ends it once the worker's connection
// is closed; that end reopens the calling thread's connection and only then posts the import's
// change events, which the window's listeners on it would otherwise miss. The duplicates' question is asked on the calling thread (MainThreadCall). Only
// numbers cross threads while the worker runs: how many contacts are stored, the steps after
// the commit, and the Cancel.
//
// Cancel keeps its meaning: until the last moment before the commit (asked on the calling
// thread, with the bar full) it undoes everything; after it the bar stays full and everything
// is stored. A failure on the worker is raised on the calling thread once the worker has ended,
// its transaction rolled back.
class TContactImportWorker : public IImportProgress
{
public:
  // The import as the worker runs it, on its connection Own, with Options whose question is
  // asked on the calling thread; it reports through Progress.
  using TImport =
    std::function<TContactImportResult(TDB& Own, const TContactImportOptions& Options, IImportProgress& Progress)>;

  // Runs Import on a worker and waits for it while serving the calling thread's status window and
  // the calls the worker hands over. DB is the calling thread's connection.
  static TContactImportResult Run(TDB& DB, const TContactImportOptions& Options, const TImport& Import);

  // The worker's side.
  void Stored(int Done, int Total) override;
  bool Cancelled() override;
  bool LastChance(int Total) override;
  void AfterCommit() override;

private:
  TContactImportWorker() = default;
  // The calling thread's side: the bar as the worker left it, and the user's Cancel handed over.
  void Serve();
  // Runs Call on the calling thread; false when it was withdrawn (the import is being left).
  bool OnCallingThread(const std::function<void()>& Call);

  std::atomic<int> FDone{0};
  std::atomic<int> FTotal{0};
  std::atomic<bool> FCancel{false};
  // Set on the calling thread once the last chance to cancel has passed, with the full bar's count.
  std::atomic<bool> FPastLastChance{false};
  std::atomic<int> FFull{0};
  // Steps after the commit: made by the worker, shown by the calling thread.
  std::atomic<int> FSteps{0};
  int FStepsShown = 0;
  // Withdraws the worker's calls to the calling thread when the import is left.
  TManualResetEvent FLeaving;
};
