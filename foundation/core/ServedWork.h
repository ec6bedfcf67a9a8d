#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

// Work that may run long (pure computation, or engine work on connections of its own) done on
// a thread of its own while the calling thread waits for it and keeps its status display
// served: the status window painted and its Cancel answering instead of a frozen window.
class TServedWork
{
public:
  // Runs Work on a thread of its own and returns when it has ended; an exception of Work is thrown
  // again here. Meanwhile the calling thread pulses the status display (StatusPulse), runs the
  // calls workers hand to the main thread, and calls Waiting, every PulseMs and once more when
  // the work has ended.
  void Run(const std::function<void()>& Work, const std::function<void()>& Waiting = {});

  static constexpr int PulseMs = 20;

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FFinished = false;
};
