/*
 * Lets worker threads run a function on the main thread and wait for its end. Synchronize queues
 * the call and wakes the main thread, which takes it in ServeCalls, either from its event loop or
 * inside WaitServingCalls. One lock guards the queue and the state of the calls, and a call's
 * Ended event releases its caller once the state is final.
 */
#include "foundation/core/MainThreadCall.h"

#include "foundation/core/ManualResetEvent.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace
{
// Shared between caller and queue, because ServeCalls may still hold a call whose caller has
// withdrawn it and returned. Call and Cancel point to the caller's data and may be used only while
// the caller waits.
struct TCall
{
  const std::function<void()>* Call = nullptr;
  TManualResetEvent* Cancel = nullptr;
  // pending → running → done; pending → withdrawn.
  enum TState
  {
    csPending,
    csRunning,
    csDone,
    csWithdrawn
  } State = csPending;
  std::exception_ptr Error;
  TManualResetEvent Ended;
};

struct TCalls
{
  std::mutex Lock;
  std::deque<std::shared_ptr<TCall>> Pending;
  bool Closed = false;
  // Set whenever a call is queued; WaitServingCalls waits on it besides its own event.
  TManualResetEvent Queued;
};

TCalls& Calls()
{
  static TCalls calls;
  return calls;
}

// Takes the call for running unless it was withdrawn; a call whose caller was stopped
// meanwhile is withdrawn here, so that a stopped worker never shows the user anything.
bool Claim(TCall& call)
{
  {
    // A caller needs this lock to withdraw, so it cannot leave while its Cancel event is looked at
    // here.
    const std::lock_guard guard(Calls().Lock);
    if (call.State != TCall::csPending)
      return false;
    if (!call.Cancel || !call.Cancel->IsSet())
    {
      call.State = TCall::csRunning;
      return true;
    }
    call.State = TCall::csWithdrawn;
  }
  call.Ended.Set();
  return false;
}
}  // namespace

namespace MainThreadCall
{
bool IsMainThread()
{
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

bool Synchronize(const std::function<void()>& Call, TManualResetEvent* Cancel)
{
  // Queuing here would make the main thread wait for itself. Neither Cancel nor a closed queue
  // matters on this path.
  if (IsMainThread())
  {
    Call();
    return true;
  }
  TCalls& calls = Calls();
  auto call = std::make_shared<TCall>();
  call->Call = &Call;
  call->Cancel = Cancel;
  {
    const std::lock_guard guard(calls.Lock);
    if (calls.Closed)
      return false;
    calls.Pending.push_back(call);
    calls.Queued.Set();
  }
  // Reaches a main thread that sits in its event loop; Queued reaches one in WaitServingCalls.
  // Whichever comes second finds the queue empty and returns.
  QMetaObject::invokeMethod(
    QCoreApplication::instance(), [] { ServeCalls(); }, Qt::QueuedConnection);
  for (;;)
  {
    std::vector<TManualResetEvent*> events{&call->Ended};
    if (Cancel)
      events.push_back(Cancel);
    if (TManualResetEvent::WaitAny(events) == 0)
      break;
    // Cancelled: withdraw the call unless the main thread has it already; then it has to be
    // waited for, as it works on the caller's data.
    const std::lock_guard guard(calls.Lock);
    if (call->State == TCall::csPending)
    {
      call->State = TCall::csWithdrawn;
      std::erase(calls.Pending, call);
      return false;
    }
    if (call->State != TCall::csRunning)
      break;
    // Cancel stays set, so waiting on it again would return at once; from here only Ended counts.
    Cancel = nullptr;
  }
  if (call->State == TCall::csWithdrawn)
    return false;
  if (call->Error)
    std::rethrow_exception(call->Error);
  return true;
}

bool HasPendingCalls()
{
  const std::lock_guard guard(Calls().Lock);
  return !Calls().Pending.empty();
}

void ServeCalls()
{
  TCalls& calls = Calls();
  for (;;)
  {
    std::shared_ptr<TCall> call;
    {
      const std::lock_guard guard(calls.Lock);
      if (calls.Pending.empty())
      {
        // Reset under the lock that Synchronize queues under, so the signal of a new call cannot
        // be lost.
        calls.Queued.Reset();
        return;
      }
      call = calls.Pending.front();
      calls.Pending.pop_front();
    }
    if (!Claim(*call))
      continue;
    try
    {
      (*call->Call)();
    }
    catch (...)
    {
      // Kept for the caller, where Synchronize throws it again; the main thread goes on with the
      // next call.
      call->Error = std::current_exception();
    }
    {
      const std::lock_guard guard(calls.Lock);
      call->State = TCall::csDone;
    }
    call->Ended.Set();
  }
}

bool WaitServingCalls(TManualResetEvent& Done, int TimeoutMs)
{
  QDeadlineTimer deadline(TimeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(TimeoutMs));
  for (;;)
  {
    // Serving before each wait keeps a worker that needs the main thread from blocking the very
    // work Done stands for. Even a timeout of 0 serves the queue once.
    ServeCalls();
    const qint64 left = deadline.isForever() ? -1 : deadline.remainingTime();
    const int index = TManualResetEvent::WaitAny({&Done, &Calls().Queued}, int(left));
    if (index == 0)
      return true;
    if (index < 0)
      return Done.IsSet();
  }
}

void CloseCalls(bool Closed)
{
  TCalls& calls = Calls();
  std::deque<std::shared_ptr<TCall>> withdrawn;
  {
    const std::lock_guard guard(calls.Lock);
    // Closing and emptying under one lock leaves no gap for a new call to slip in. A call already
    // running is not touched and ends normally.
    calls.Closed = Closed;
    if (!Closed)
      return;
    for (const auto& call : calls.Pending)
      call->State = TCall::csWithdrawn;
    withdrawn.swap(calls.Pending);
    calls.Queued.Reset();
  }
  for (const auto& call : withdrawn)
    call->Ended.Set();
}
}  // namespace MainThreadCall
