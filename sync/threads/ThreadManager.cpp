/*
 * Decides when sync profiles run: at start, at exit and at intervals. Profiles are loaded through
 * a second connection, while runs start through OnRunThread with the main one. RunLoaded and
 * Update refresh the profile list, and SetTimer picks the next periodic profile from it and from
 * the last starts in FThreadRun.
 */
#include "sync/threads/ThreadManager.h"

#include <QThread>

#include "foundation/core/Clock.h"
#include "foundation/core/TimerThread.h"
#include "foundation/db/DB.h"
#include "model/items/ThreadParam.h"
#include "sync/threads/SyncThreadList.h"

namespace
{
// Times count in days, so an interval of 360 minutes adds 360 / 1440 = 0.25.
constexpr double MinutesPerDay = 1440;
constexpr int RunPause = 100;  // ms between two runs at start or exit
}  // namespace

TThreadManager::TThreadManager(TDB& DB) : FMainDB(DB), FDB(CreateDB(DB))
{
  FThreads = std::make_unique<TThreadParamList>(*FDB);
  FTimer = std::make_unique<TTimerThread>();
  FTimer->SetOnTimer([this] { OnTimer(); });
  OnRunThread = [this](int32_t idThread) { RunThread(FMainDB, idThread); };
  OnPause = [](int Milliseconds) { QThread::msleep(ulong(Milliseconds)); };
}

TThreadManager::~TThreadManager()
{
  // The timer's callback uses the other members. Left to the reverse order of declaration,
  // FThreads would be destroyed before the timer.
  FTimer.reset();
}

TDateTime TThreadManager::DueTime() const
{
  return FTimer->GetEnabled() ? FTimer->GetTime() : TDateTime();
}

bool TThreadManager::TimerEnabled() const
{
  return FTimer->GetEnabled();
}

// The reference holds only until the next call that adds a record, which may move the vector.
TThreadManager::TThreadRun& TThreadManager::FindThreadRun(int32_t idThread)
{
  for (size_t i = FThreadRun.size(); i-- > 0;)
    if (FThreadRun[i].idThread == idThread)
      return FThreadRun[i];
  return FThreadRun.emplace_back(TThreadRun{idThread, TDateTime()});
}

void TThreadManager::Load()
{
  FThreads->LoadAll();
}

void TThreadManager::Pause()
{
  if (OnPause)
    OnPause(RunPause);
}

void TThreadManager::SetTimer()
{
  FTimer->SetEnabled(false);
  FCurThread = 0;
  TDateTime best;
  for (int i = 0; i < FThreads->Count(); ++i)
  {
    const TThreadParam& param = *(*FThreads)[i];
    if (param.FRunEvery <= 0)
      continue;
    // Last run at 10:00 every 30 minutes is due at 10:30; last run at 9:30 every 45 is due at
    // 10:15 and wins.
    const TDateTime due = FindThreadRun(param.FidThreadParam).LastRun + param.FRunEvery / MinutesPerDay;
    // A value of 0 means none chosen yet.
    if (best.Value() == 0 || due < best)
    {
      best = due;
      FCurThread = param.FidThreadParam;
    }
  }
  if (FCurThread > 0)
  {
    // A due time in the past fires at once.
    FTimer->SetTime(best);
    FTimer->SetEnabled(true);
  }
}

void TThreadManager::OnTimer()
{
  // Copied, so that the start and the note below concern the same profile even if FCurThread
  // changes during the call.
  const int32_t idThread = FCurThread;
  if (idThread > 0)
  {
    OnRunThread(idThread);
    // Noted before SetTimer, or the same profile would be due again at once.
    FindThreadRun(idThread).LastRun = Clock::Now();
  }
  SetTimer();
}

void TThreadManager::RunLoaded(::TThreadRun Run, bool NoteStart)
{
  Load();
  bool first = true;
  for (int i = 0; i < FThreads->Count(); ++i)
  {
    const TThreadParam& param = *(*FThreads)[i];
    // Noted for profiles without the run flag too, so that their intervals count from program
    // start.
    if (NoteStart)
      FindThreadRun(param.FidThreadParam).LastRun = Clock::Now();
    if (!(param.FRun & ThreadRunBit(Run)))
      continue;
    // Three matching profiles make two pauses, 200 ms in all.
    if (!first)
      Pause();
    first = false;
    OnRunThread(param.FidThreadParam);
  }
}

void TThreadManager::ProgramStart()
{
  RunLoaded(trOnStart, true);
  SetTimer();
}

void TThreadManager::ProgramExit()
{
  RunLoaded(trOnExit, false);
}

void TThreadManager::Update()
{
  Load();
  // There is no list before the first RunThread, and then no thread to drop.
  if (TSyncThreadList* threads = SyncThreadList())
  {
    std::vector<int32_t> keep;
    for (int i = 0; i < FThreads->Count(); ++i)
      keep.push_back((*FThreads)[i]->FidThreadParam);
    threads->RemoveThreadsNotIn(keep);
  }
  // Last starts survive the reload, so a changed interval counts from the last run; a new profile
  // has LastRun 0 and is due at once.
  SetTimer();
}
