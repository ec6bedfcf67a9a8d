#pragma once

#include <QString>
#include <cstdint>

// What a phone sync thread shows in the threads window: its status entry lives, under the
// profile's name, for as long as this object; the engine reports its steps through the calls
// below, which act on the calling thread's entry (nothing happens without a status display).
class TPhoneSyncStatus
{
public:
  explicit TPhoneSyncStatus(const QString& Title);
  ~TPhoneSyncStatus();
  TPhoneSyncStatus(const TPhoneSyncStatus&) = delete;
  TPhoneSyncStatus& operator=(const TPhoneSyncStatus&) = delete;

  static const QString WaitingText;
  static const QString ConnectedText;

  // No phone connected: the bar is empty and the text says the thread waits.
  static void Waiting();
  // A phone connected: a Cancel of an earlier exchange no longer counts.
  static void Connected();
  // A thread whose entry is finished shows as idle between phone connections.
  static void SetFinished(bool Value);
  // A kind is requested: its text, its number of steps, and the first of them.
  static void StartKind(const QString& Text, int Steps);
  static void NextStep();
  // The server's count of items sent or received: the current step's bar when the total is
  // known; Cancel answers whether the user stopped the run.
  static void Transferred(int32_t Done, int32_t Total, bool& Cancel);
  // The user pressed Cancel on the thread's status, or stopped the thread.
  static bool Cancelled();
};
