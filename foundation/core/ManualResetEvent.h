#pragma once

#include <initializer_list>
#include <vector>

#include "foundation/core/WaitableEvent.h"

// An event that stays signalled once Set until Reset, whoever waits: the workers of one run
// wait for each other's "stored" events and all stop on the run's cancel event. Every member
// may be called from any thread. An event must outlive every wait on it.
class TManualResetEvent : public TWaitableEvent
{
public:
  explicit TManualResetEvent(bool Signalled = false) : TWaitableEvent(Signalled, false) {}

  // Waits until the event is signalled; TimeoutMs < 0 waits without end. True when signalled.
  bool Wait(int TimeoutMs = -1) { return WaitAny({this}, TimeoutMs) == 0; }

  // Waits until one of Events is signalled and answers its index (the lowest one when several
  // are), or -1 after TimeoutMs (< 0: no end). An empty list answers -1 at once.
  static int WaitAny(std::initializer_list<TManualResetEvent*> Events, int TimeoutMs = -1)
  {
    return TWaitableEvent::WaitAny(std::vector<TWaitableEvent*>(Events.begin(), Events.end()), TimeoutMs);
  }
  static int WaitAny(const std::vector<TManualResetEvent*>& Events, int TimeoutMs = -1)
  {
    return TWaitableEvent::WaitAny(std::vector<TWaitableEvent*>(Events.begin(), Events.end()), TimeoutMs);
  }
};
