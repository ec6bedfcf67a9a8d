#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "model/items/SyncThreads.h"
#include "model/items/SyncType.h"
#include "sync/threads/SynchrThread.h"

class TDB;
class TThreadManager;

// What the thread list needs of the threads window: it is told when rows come, go or move,
// and when a new run lets an error show the window again. Main thread only.
class IThreadsView
{
public:
  virtual ~IThreadsView() = default;
  virtual void ThreadsChanged() = 0;
  virtual void ClearIgnoreError() = 0;
};

// The program's sync threads: one list under one lock, made by the first RunThread, holding
// every thread started for a profile until it is removed. All members run on the main thread;
// the lock keeps the list whole while the window and the scheduler walk it.
//
// A thread that must go while it may still run (its profile was deleted) is never waited for
// under the lock, where it could wait for the main thread itself: it is stopped, taken out of
// the list and freed by a later Sweep once its body has ended.
class TSyncThreadList : public ISyncThreads
{
public:
  using TThreadFactory = std::function<std::unique_ptr<TBaseSynchrThread>(int32_t idThread, TDB* DB)>;

  TSyncThreadList();
  // Stops every thread and waits for each (serving their calls to the main thread).
  ~TSyncThreadList() override;

  // The last row of a thread that finished without error, as the window showed it.
  struct TDoneRow
  {
    int32_t idThread = 0;
    QString Title;
    QString Text;
  };
  // The counts of one Sweep.
  struct TSweep
  {
    int Errors = 0;
    int Active = 0;
    std::vector<TDoneRow> Done;
  };
  // The housekeeping of the window's timer: frees the threads that finished without error and
  // the stopped ones that have ended, reports the failed profiles to the account-error display
  // and counts what still keeps the window open (waiting threads not when HideIfWait). The
  // threads it frees leave their last row in Done (freed, their own text is gone), but for
  // those the user stopped.
  TSweep Sweep(bool HideIfWait);

  // A copy of the rows, top first, for the window to draw. The objects stay valid until the
  // next call into this list.
  std::vector<TBaseSynchrThread*> Rows() const;
  int Count() const;
  TBaseSynchrThread* Find(int32_t idThread) const;

  void Run(int32_t idThread, TSyncType SyncType, TDB* DB);
  bool IsRun() const;
  bool IsWait() const;
  void TerminateAll();
  void TerminateThread(int32_t idThread) override;
  // Stops and drops every thread whose profile is not among Keep.
  void RemoveThreadsNotIn(const std::vector<int32_t>& Keep);
  // Terminates the waiting threads (not a finished scheduled one).
  void TerminateWaiting();

  IThreadsView* View() const { return FView.get(); }
  void SetView(std::unique_ptr<IThreadsView> View);

private:
  void Changed();
  // Under the lock: takes the thread out of the list and its rows.
  std::unique_ptr<TBaseSynchrThread> TakeOut(size_t Index);

  mutable std::mutex FLock;
  std::vector<std::unique_ptr<TBaseSynchrThread>> FThreads;   // start order
  std::vector<TBaseSynchrThread*> FRows;                      // window order, top first
  std::vector<std::unique_ptr<TBaseSynchrThread>> FDetached;  // stopped, freed once ended
  std::unique_ptr<IThreadsView> FView;
};

// How the program makes a thread for a sync type (cloud, Android); any other type runs in a
// TSynchrThread. An empty factory removes the type's own.
void SetThreadFactory(TSyncType SyncType, TSyncThreadList::TThreadFactory Factory);
// How the threads window comes into being: made hidden by the first RunThread.
void SetThreadsViewFactory(std::function<std::unique_ptr<IThreadsView>()> Factory);
// The main window's account-error panel (a negated profile id, -1 the latest, -3 clear).
void SetAccountErrorDisplay(std::function<void(int Item)> Display);
void ShowAccountError(int Item);

// The unit's operations, main thread only. The database is the main window's connection; the
// threads copy its connection data and the scheduler opens a second connection to it.
TSyncType GetSyncType(TDB& DB, int32_t idThread);
// Starts the profile's thread unless it runs or waits already (then its row moves to the top);
// a thread that ended with an error is replaced.
void RunThread(TDB& DB, int32_t idThread);
// Stops the profile's thread, waits up to ten seconds for it to end (serving its calls to the
// main thread meanwhile) and starts it again, so that it runs with the profile as stored now.
void RestartThread(TDB& DB, int32_t idThread);
// Makes the scheduler; with RunStartup it runs the on-start profiles and arms its timer.
void ThreadsInit(TDB& DB, bool RunStartup);
void ThreadsUpdate();
// Runs the on-exit profiles; frees the list when it is (still) empty.
void ThreadsOnProgramExit();
// Frees the scheduler, the window and the list with every thread.
void ThreadsDone();
bool IsThreadsRun();
bool IsThreadsWait();
// The stop-threads handler: terminates the waiting threads and waits until none waits.
void CancelWaitThreads();
void TerminateAllThread();
void TerminateThread(int32_t idThread);
// The list, or nullptr before the first RunThread and after it was freed.
TSyncThreadList* SyncThreadList();
// The scheduler, or nullptr.
TThreadManager* ThreadManager();
