#pragma once

#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <vector>

// An event that stays signalled once Set until Reset, whoever waits: the workers of one run
// wait for each other's "stored" events and all stop on the run's cancel event. Every member
// may be called from any thread. An event must outlive every wait on it.
class TManualResetEvent
{
public:
  explicit TManualResetEvent(bool Signalled = false);
  ~TManualResetEvent();
  TManualResetEvent(const TManualResetEvent&) = delete;
  TManualResetEvent& operator=(const TManualResetEvent&) = delete;

  // Signals the event and wakes every wait on it.
  void Set();
  void Reset();
  bool IsSet() const;

  // Waits until the event is signalled; TimeoutMs < 0 waits without end. True when signalled.
  bool Wait(int TimeoutMs = -1);

  // Waits until one of Events is signalled and answers its index (the lowest one when several
  // are), or -1 after TimeoutMs (< 0: no end). An empty list answers -1 at once.
  static int WaitAny(std::initializer_list<TManualResetEvent*> Events, int TimeoutMs = -1);
  static int WaitAny(const std::vector<TManualResetEvent*>& Events, int TimeoutMs = -1);

private:
  struct TWaiter
  {
    std::mutex Lock;
    std::condition_variable Woken;
    bool Signalled = false;
  };
  void AddWaiter(TWaiter* Waiter);
  void RemoveWaiter(TWaiter* Waiter);

  mutable std::mutex FLock;
  bool FSignalled;
  std::vector<TWaiter*> FWaiters;
};
