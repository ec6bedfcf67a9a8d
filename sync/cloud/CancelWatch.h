#pragma once

#include <functional>
#include <thread>

#include "foundation/core/ManualResetEvent.h"

// Runs OnCancel (on a thread of its own) once Cancel is signalled while the watch lives, and
// again every RepeatMs until the watch ends, so that a request started just after a call is
// stopped too: a worker's cancel then also stops the requests already sent, which a check
// between requests cannot reach while a slow server holds its answer. Without a Cancel it
// watches nothing.
class TCancelWatch
{
public:
  TCancelWatch(TManualResetEvent* Cancel, std::function<void()> OnCancel);
  ~TCancelWatch();
  TCancelWatch(const TCancelWatch&) = delete;
  TCancelWatch& operator=(const TCancelWatch&) = delete;

  static constexpr int RepeatMs = 100;

private:
  TManualResetEvent FDone;
  std::thread FThread;
};
