#include "foundation/core/ServedWork.h"

#include "foundation/core/MainThreadCall.h"
#include "foundation/core/StatusDisplay.h"

#include <chrono>
#include <exception>
#include <thread>

void TServedWork::Run(const std::function<void()>& Work, const std::function<void()>& Waiting)
{
  {
    const std::lock_guard Guard(FLock);
    FFinished = false;
  }
  std::exception_ptr Failure;
  // Joined on every path out, a throwing Waiting included: the work uses the caller's objects.
  std::jthread Worker([&] {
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
  const bool OnMain = MainThreadCall::IsMainThread();
  for (;;)
  {
    {
      std::unique_lock Lock(FLock);
      if (FChanged.wait_for(Lock, std::chrono::milliseconds(PulseMs), [this] { return FFinished; }))
        break;
    }
    StatusPulse();
    if (OnMain)
      MainThreadCall::ServeCalls();
    if (Waiting)
      Waiting();
  }
  Worker.join();
  // The last steps the work reported are shown before the caller goes on.
  if (Waiting)
    Waiting();
  if (Failure)
    std::rethrow_exception(Failure);
}
