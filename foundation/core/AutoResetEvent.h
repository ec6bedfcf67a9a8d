#pragma once

#include <initializer_list>
#include <vector>

#include "foundation/core/WaitableEvent.h"

// An event that one Set lets through one wait, once: the wait that takes the signal clears it,
// and a Set with nobody waiting stays until the next wait takes it. A manager and its workers
// tell each other "work added" and "work done" this way, so that a signal that comes while
// nobody waits is not lost and never wakes two waiters.
class TAutoResetEvent : public TWaitableEvent
{
public:
  explicit TAutoResetEvent(bool Signalled = false) : TWaitableEvent(Signalled, true) {}

  // Waits until the event is signalled and takes the signal; TimeoutMs < 0 waits without end.
  // True when the signal was taken.
  bool Wait(int TimeoutMs = -1) { return WaitAny({this}, TimeoutMs) == 0; }

  // Waits until one of Events is signalled and takes that signal only: answers its index (the
  // lowest when several are), or -1 after TimeoutMs (< 0: no end). An empty list answers -1.
  static int WaitAny(std::initializer_list<TAutoResetEvent*> Events, int TimeoutMs = -1)
  {
    return TWaitableEvent::WaitAny(std::vector<TWaitableEvent*>(Events.begin(), Events.end()), TimeoutMs);
  }
};
