/*
 * Starts, lists, stops and frees the sync threads behind plain functions for the main thread.
 * RunThread reads the profile's sync type, makes the list on first use and calls Run, which picks
 * a factory for the type and starts the thread; Sweep later takes out those that ended without
 * error. Threads are moved out under FLock, but freed and reported to the view after it is
 * released, because one thread cannot take a std::mutex twice. ThreadsUpdate and the on-exit runs
 * do nothing until ThreadsInit has made the scheduler.
 */
#include "sync/threads/SyncThreadList.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <map>

#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Status.h"
#include "foundation/net/UsageReport.h"
#include "foundation/db/DB.h"
#include "foundation/db/DBEvents.h"
#include "sync/threads/ThreadManager.h"

namespace
{
// Built on first use, so a factory can be registered during another unit's static initialisation,
// whatever the order of the units.
std::map<TSyncType, TSyncThreadList::TThreadFactory>& Factories()
{
  static std::map<TSyncType, TSyncThreadList::TThreadFactory> factories;
  return factories;
}

std::function<std::unique_ptr<IThreadsView>()>& ViewFactory()
{
  static std::function<std::unique_ptr<IThreadsView>()> factory;
  return factory;
}

std::function<void(int)>& AccountErrorDisplay()
{
  static std::function<void(int)> display;
  return display;
}

std::unique_ptr<TSyncThreadList> GThreads;
std::unique_ptr<TThreadManager> GManager;

// Stops the threads first, so that each ends while the others end too, then waits for each
// while the main thread serves the calls they make.
void StopAndFree(std::vector<std::unique_ptr<TBaseSynchrThread>>& Threads)
{
  for (const auto& thread : Threads)
    thread->Terminate();
  // Ended is set only at the end of a run, so each thread passed here must have been started.
  for (const auto& thread : Threads)
    if (thread->isRunning() || !thread->isFinished())
      MainThreadCall::WaitServingCalls(thread->Ended());
  // A thread may have set Ended and still be leaving; its destructor joins it.
  Threads.clear();
}
}  // namespace

TSyncThreadList::TSyncThreadList() = default;

TSyncThreadList::~TSyncThreadList()
{
  std::vector<std::unique_ptr<TBaseSynchrThread>> all;
  {
    // The threads are only moved out under the lock: a call served during the wait below may use
    // the list, which locks FLock again.
    const std::lock_guard guard(FLock);
    all = std::move(FThreads);
    for (auto& thread : FDetached)
      all.push_back(std::move(thread));
    FDetached.clear();
    FRows.clear();
  }
  StopAndFree(all);
}

std::unique_ptr<TBaseSynchrThread> TSyncThreadList::TakeOut(size_t Index)
{
  // The caller holds FLock and walks the indexes downwards, because the erase shifts the later
  // threads down by one.
  std::unique_ptr<TBaseSynchrThread> thread = std::move(FThreads[Index]);
  FThreads.erase(FThreads.begin() + ptrdiff_t(Index));
  std::erase(FRows, thread.get());
  return thread;
}

// Must be called without FLock: a view that responds by asking for Rows would lock it a second
// time.
void TSyncThreadList::Changed()
{
  if (FView)
    FView->ThreadsChanged();
}

TSyncThreadList::TSweep TSyncThreadList::Sweep(bool HideIfWait)
{
  TSweep sweep;
  // Outlives the locked block, so that the joins in the destructors happen without the lock.
  std::vector<std::unique_ptr<TBaseSynchrThread>> finished;
  bool changed = false;
  {
    const std::lock_guard guard(FLock);
    for (size_t i = FThreads.size(); i-- > 0;)
    {
      TBaseSynchrThread& thread = *FThreads[i];
      // Read before the error: run() stores the error first and the finished flag last, so once
      // done is true the error is final. Read the other way round, a run failing in between would
      // be freed as a success.
      const bool done = thread.Finished();
      const QString error = thread.Error();
      // A thread with an error stays in the list until Run replaces it or its profile is dropped.
      // Example with HideIfWait: one thread ended well, one failed and one waits, which gives one
      // Done row, Errors 1 and Active 0.
      if (done && error.isEmpty())
      {
        // A run the user stopped has nothing left to tell.
        if (TStatus* status = thread.GetStatus(); !status || !status->Cancel)
          sweep.Done.push_back({thread.idThread(), status ? status->Title() : QString(), thread.GetStatusText()});
        finished.push_back(TakeOut(i));
        changed = true;
      }
      else if (!error.isEmpty())
      {
        // The display is called with FLock held, so it must not call back into the list. Profile
        // 12 is passed as -12.
        ShowAccountError(-thread.idThread());
        ++sweep.Errors;
      }
      else if (!done && !(thread.Wait() && HideIfWait))
        ++sweep.Active;
    }
    ShowAccountError(sweep.Errors > 0 ? -1 : -3);
    // Detached threads have no row any more, so they add nothing to Done or the counts and do not
    // set changed.
    for (size_t i = FDetached.size(); i-- > 0;)
      if (FDetached[i]->Finished())
      {
        finished.push_back(std::move(FDetached[i]));
        FDetached.erase(FDetached.begin() + ptrdiff_t(i));
      }
  }
  // Their bodies have ended: freeing them only joins a thread that is leaving.
  finished.clear();
  if (changed)
    Changed();
  return sweep;
}

std::vector<TBaseSynchrThread*> TSyncThreadList::Rows() const
{
  const std::lock_guard guard(FLock);
  return FRows;
}

int TSyncThreadList::Count() const
{
  const std::lock_guard guard(FLock);
  return int(FThreads.size());
}

TBaseSynchrThread* TSyncThreadList::Find(int32_t idThread) const
{
  const std::lock_guard guard(FLock);
  for (size_t i = FThreads.size(); i-- > 0;)
    if (FThreads[i]->idThread() == idThread)
      return FThreads[i].get();
  return nullptr;
}

void TSyncThreadList::Run(int32_t idThread, TSyncType SyncType, TDB* DB)
{
  // Filled under the lock and cleared after it, as in Sweep.
  std::vector<std::unique_ptr<TBaseSynchrThread>> freed;
  {
    const std::lock_guard guard(FLock);
    // Clears out the cleanly finished threads of all profiles, not just this one.
    for (size_t i = FThreads.size(); i-- > 0;)
      if (FThreads[i]->Finished() && FThreads[i]->Error().isEmpty())
        freed.push_back(TakeOut(i));
    bool start = true;
    for (size_t i = FThreads.size(); i-- > 0;)
    {
      if (FThreads[i]->idThread() != idThread)
        continue;
      // Mostly a run that ended with an error, but also one that finished since the loop above;
      // either way a new thread takes its place. This keeps at most one listed thread per profile,
      // so the loop can stop at the first match.
      if (FThreads[i]->Finished())
        freed.push_back(TakeOut(i));
      else
      {
        // Only the window order changes: with rows A, B, C, running C again gives C, A, B, while
        // FThreads keeps its start order.
        TBaseSynchrThread* running = FThreads[i].get();
        std::erase(FRows, running);
        FRows.insert(FRows.begin(), running);
        start = false;
      }
      break;
    }
    if (start)
    {
      std::unique_ptr<TBaseSynchrThread> thread;
      auto factory = Factories().find(SyncType);
      if (factory != Factories().end() && factory->second)
        thread = factory->second(idThread, DB);
      else
        thread = std::make_unique<TSynchrThread>(idThread, DB, true);
      // Started before it is listed and under the lock, so a walk of the list never meets a thread
      // that has not started.
      thread->Start();
      FRows.insert(FRows.begin(), thread.get());
      FThreads.push_back(std::move(thread));
    }
  }
  freed.clear();
  // Done even when the thread was already running and only its row moved.
  if (FView)
    FView->ClearIgnoreError();
  Changed();
}

bool TSyncThreadList::IsRun() const
{
  const std::lock_guard guard(FLock);
  // An unfinished thread counts either here or in IsWait, depending on its wait flag; a finished
  // one counts in neither.
  return std::any_of(FThreads.begin(), FThreads.end(), [](const auto& t) { return !t->Finished() && !t->Wait(); });
}

bool TSyncThreadList::IsWait() const
{
  const std::lock_guard guard(FLock);
  return std::any_of(FThreads.begin(), FThreads.end(), [](const auto& t) { return t->Wait() && !t->Finished(); });
}

void TSyncThreadList::TerminateAll()
{
  const std::lock_guard guard(FLock);
  for (const auto& thread : FThreads)
    thread->Terminate();
}

void TSyncThreadList::TerminateThread(int32_t idThread)
{
  const std::lock_guard guard(FLock);
  for (const auto& thread : FThreads)
    if (thread->idThread() == idThread)
      thread->Terminate();
}

void TSyncThreadList::TerminateWaiting()
{
  const std::lock_guard guard(FLock);
  // The wait flag can stay set after a run has ended. Terminate clears the error text, so a
  // finished scheduled thread is passed over to keep its error on show.
  for (const auto& thread : FThreads)
    if (thread->Wait() && !(thread->Finished() && thread->Scheduled()))
      thread->Terminate();
}

void TSyncThreadList::RemoveThreadsNotIn(const std::vector<int32_t>& Keep)
{
  bool changed = false;
  {
    const std::lock_guard guard(FLock);
    for (size_t i = FThreads.size(); i-- > 0;)
    {
      // An empty Keep therefore drops every thread.
      if (std::find(Keep.begin(), Keep.end(), FThreads[i]->idThread()) != Keep.end())
        continue;
      // Stopped, not waited for: its run may be waiting for the main thread, which is here.
      std::unique_ptr<TBaseSynchrThread> thread = TakeOut(i);
      thread->Terminate();
      FDetached.push_back(std::move(thread));
      changed = true;
    }
  }
  if (changed)
    Changed();
}

void TSyncThreadList::SetView(std::unique_ptr<IThreadsView> View)
{
  FView = std::move(View);
}

void SetThreadFactory(TSyncType SyncType, TSyncThreadList::TThreadFactory Factory)
{
  if (Factory)
    Factories()[SyncType] = std::move(Factory);
  else
    Factories().erase(SyncType);
}

void SetThreadsViewFactory(std::function<std::unique_ptr<IThreadsView>()> Factory)
{
  ViewFactory() = std::move(Factory);
}

void SetAccountErrorDisplay(std::function<void(int Item)> Display)
{
  AccountErrorDisplay() = std::move(Display);
}

void ShowAccountError(int Item)
{
  if (AccountErrorDisplay())
    AccountErrorDisplay()(Item);
}

TSyncType GetSyncType(TDB& DB, int32_t idThread)
{
  const int32_t type = DB.ReadFieldAsInteger("select SyncType from ThreadView where idThread=:P0", idThread);
  // Other numbers are cast as they are; Run falls back to TSynchrThread for a type without a
  // factory.
  return type < 0 ? stUnknown : TSyncType(type);
}

void RunThread(TDB& DB, int32_t idThread)
{
  const TSyncType syncType = GetSyncType(DB, idThread);
  ReportUsage(GetSyncName(syncType));
  if (!GThreads)
  {
    GThreads = std::make_unique<TSyncThreadList>();
    TDBEvents::RegisterEvent(dbeStopThreads, &CancelWaitThreads);
    SetSyncThreads(GThreads.get());
  }
  // Tried on each call until a view exists, so a factory installed after the first run still takes
  // effect. It comes before Run so that the view hears of the new row.
  if (!GThreads->View() && ViewFactory())
    GThreads->SetView(ViewFactory()());
  GThreads->Run(idThread, syncType, &DB);
}

void RestartThread(TDB& DB, int32_t idThread)
{
  if (GThreads)
  {
    GThreads->TerminateThread(idThread);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000)
    {
      // Looked up afresh on each turn, because the events processed below may run a Sweep that
      // frees the thread.
      const TBaseSynchrThread* thread = GThreads->Find(idThread);
      if (!thread || thread->Finished())
        break;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }
  // If the old thread is still running after the ten seconds, Run starts nothing and only moves
  // its row to the top.
  RunThread(DB, idThread);
}

void ThreadsInit(TDB& DB, bool RunStartup)
{
  if (!GManager)
    GManager = std::make_unique<TThreadManager>(DB);
  if (RunStartup)
    GManager->ProgramStart();
}

void ThreadsUpdate()
{
  if (GManager)
    GManager->Update();
}

void ThreadsOnProgramExit()
{
  if (GManager)
    GManager->ProgramExit();
  // Checked after ProgramExit, which may itself have started threads; a list that holds any is
  // left for ThreadsDone.
  if (GThreads && GThreads->Count() == 0)
  {
    SetSyncThreads(nullptr);
    GThreads.reset();
  }
}

void ThreadsDone()
{
  // The scheduler goes first, so that its timer cannot start a thread while the list is being
  // taken down.
  GManager.reset();
  if (GThreads)
  {
    // The view goes before the list, whose destructor still serves calls from the threads while it
    // waits.
    GThreads->SetView(nullptr);
    SetSyncThreads(nullptr);
    // reset() empties GThreads before it deletes the list, so a call served meanwhile finds no
    // list.
    GThreads.reset();
  }
}

bool IsThreadsRun()
{
  return GThreads && GThreads->IsRun();
}

bool IsThreadsWait()
{
  return GThreads && GThreads->IsWait();
}

void CancelWaitThreads()
{
  if (!GThreads)
    return;
  GThreads->TerminateWaiting();
  // Nothing sets this event, so each wait runs to its limit of 50, serving calls, and then the
  // loop asks again.
  TManualResetEvent never;
  while (IsThreadsWait())
    MainThreadCall::WaitServingCalls(never, 50);
}

void TerminateAllThread()
{
  if (GThreads)
    GThreads->TerminateAll();
}

void TerminateThread(int32_t idThread)
{
  if (GThreads)
    GThreads->TerminateThread(idThread);
}

TSyncThreadList* SyncThreadList()
{
  return GThreads.get();
}

TThreadManager* ThreadManager()
{
  return GManager.get();
}
