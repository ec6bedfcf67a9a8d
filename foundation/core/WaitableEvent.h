#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

// The base of the events threads signal each other with (TManualResetEvent,
// TAutoResetEvent): a flag that waits, alone or on several events at once, sleep on until it
// is set. An auto-reset event is taken by the one wait that sees it; a manual one stays set
// for every wait until Reset. Every member may be called from any thread. An event must
// outlive every wait on it.
class TWaitableEvent
{
public:
  TWaitableEvent(const TWaitableEvent&) = delete;
  TWaitableEvent& operator=(const TWaitableEvent&) = delete;

  // Signals the event and wakes every wait on it (of an auto-reset event, the first wait that
  // looks takes it and the others sleep on).
  void Set();
  void Reset();
  bool IsSet() const;

protected:
  TWaitableEvent(bool Signalled, bool AutoReset);
  ~TWaitableEvent();

  // Waits until one of Events is signalled, taking the signal of an auto-reset one, and
  // answers its index (the lowest when several are), or -1 after TimeoutMs (< 0: no end). An
  // empty list answers -1 at once.
  static int WaitAny(const std::vector<TWaitableEvent*>& Events, int TimeoutMs);

private:
  struct TWaiter
  {
    std::mutex Lock;
    std::condition_variable Woken;
    bool Signalled = false;
  };
  void AddWaiter(TWaiter* Waiter);
  void RemoveWaiter(TWaiter* Waiter);
  // Whether the event is signalled; an auto-reset event's signal is cleared by the look.
  bool Take();

  mutable std::mutex FLock;
  bool FSignalled;
  const bool FAutoReset;
  std::vector<TWaiter*> FWaiters;
};
