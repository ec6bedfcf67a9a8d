#include "foundation/core/ServedWork.h"

#include "foundation/core/MainThreadCall.h"
#include "foundation/core/StatusDisplay.h"

#include <QThreadPool>
#include <chrono>
#include <exception>

namespace
{
// Threads kept for a while between works: a thread the engine and the allocator have served
// before starts the next work without setting itself up again.
QThreadPool& Workers()
{
  static QThreadPool Pool;
  return Pool;
}
}

void TServedWork::Run(const std::function<void()>& Work, const std::function<void()>& Waiting)
{
  {
    const std::lock_guard Guard(FLock);
    FFinished = false;
  }
  std::exception_ptr Failure;
  Workers().start([&] {
    try
    {
      Work();
    }
    catch (...)
    {
      Failure = std::current_exception();
    }
    const std::lock_guard Guard(FLock);
    FFinished = true;
    FChanged.notify_all();
  });
  const auto Finished = [this](std::unique_lock<std::mutex>& Lock) {
    return FChanged.wait_for(Lock, std::chrono::milliseconds(PulseMs), [this] { return FFinished; });
  };
  try
  {
    const bool OnMain = MainThreadCall::IsMainThread();
    for (;;)
    {
      {
        std::unique_lock Lock(FLock);
        if (Finished(Lock))
          break;
      }
      StatusPulse();
      if (OnMain)
        MainThreadCall::ServeCalls();
      if (Waiting)
        Waiting();
    }
  }
  catch (...)
  {
    // The work uses the caller's objects: it ends before the caller goes on.
    std::unique_lock Lock(FLock);
    FChanged.wait(Lock, [this] { return FFinished; });
    throw;
  }
  // The last steps the work reported are shown before the caller goes on.
  if (Waiting)
    Waiting();
  if (Failure)
    std::rethrow_exception(Failure);
}
