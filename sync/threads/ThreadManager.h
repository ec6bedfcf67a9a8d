#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/core/DateTime.h"
#include "model/items/ThreadParam.h"

class TDB;
class TTimerThread;

// The scheduler of the sync profiles: it runs them at program start, at database close and
// every N minutes, always through RunThread, so a profile never runs twice at once. One timer
// is armed for the profile due first; after each run the next one is chosen again from all
// profiles. "Now" is the one clock's. Main thread only.
class TThreadManager
{
public:
  // The last start by the scheduler of one profile (0: none). Kept in memory only.
  struct TThreadRun
  {
    int32_t idThread = 0;
    TDateTime LastRun;
  };

  // Opens a second connection to DB's database; loads nothing and arms nothing.
  explicit TThreadManager(TDB& DB);
  ~TThreadManager();
  TThreadManager(const TThreadManager&) = delete;
  TThreadManager& operator=(const TThreadManager&) = delete;

  // The record of a profile, added with LastRun 0 when there is none.
  TThreadRun& FindThreadRun(int32_t idThread);
  // Arms the timer for the periodic profile due first (the first in list order among equals);
  // with none the timer stays off and CurThread is 0.
  void SetTimer();
  // The timer's event: runs the armed profile, notes its start and re-arms.
  void OnTimer();
  // Loads the profiles, notes the start time for each, runs the on-start ones 100 ms apart in
  // list order and arms the timer.
  void ProgramStart();
  // Loads the profiles and runs the on-exit ones 100 ms apart; the timer is left as it is.
  void ProgramExit();
  // Reloads the profiles, drops the threads of profiles that are gone and re-arms.
  void Update();

  int32_t CurThread() const { return FCurThread; }
  // The moment the armed timer fires; 0 when it is off.
  TDateTime DueTime() const;
  bool TimerEnabled() const;

  // Starts a profile; RunThread with the main connection unless a test replaces it.
  std::function<void(int32_t idThread)> OnRunThread;
  // The pause between two on-start or on-exit runs.
  std::function<void(int Milliseconds)> OnPause;

private:
  void Load();
  void Pause();
  // Loads the profiles and runs those with the run flag, a pause apart; with NoteStart every
  // profile's last start becomes now.
  void RunLoaded(::TThreadRun Run, bool NoteStart);

  TDB& FMainDB;
  std::unique_ptr<TDB> FDB;
  // One shot at an absolute time of the one clock; its event comes on the main thread.
  std::unique_ptr<TTimerThread> FTimer;
  std::unique_ptr<TThreadParamList> FThreads;
  int32_t FCurThread = 0;
  std::vector<TThreadRun> FThreadRun;
};
