#pragma once

#include <functional>

class TManualResetEvent;

// Blocking calls from worker threads to the main thread (the thread of the application
// object): a worker that needs the user (a prompt, a review of conflicts) hands the call over
// and waits for its end.
//
// The main thread must never block on a worker that waits here. Hence:
// - a worker waits together with a cancel event of its own: when the event is signalled
//   before the main thread started the call, the call is withdrawn and never runs;
// - the main thread waits for a worker only through WaitServingCalls, which runs the calls
//   that arrive meanwhile;
// - at shutdown CloseMainThreadCalls withdraws every waiting call and refuses new ones.
namespace MainThreadCall
{
// True on the application object's thread (and on any thread while there is no application
// object, when there is no other thread to hand a call to).
bool IsMainThread();

// Runs Call on the main thread and waits until it has returned; on the main thread it runs at
// once. False, without running it, when Cancel (may be nullptr) is signalled before the main
// thread starts the call, or when the calls are closed. A call that has started always runs to
// its end before Synchronize returns. An exception of Call reaches the caller.
bool Synchronize(const std::function<void()>& Call, TManualResetEvent* Cancel = nullptr);

// Whether a call waits for the main thread now (any thread).
bool HasPendingCalls();

// Main thread: runs every call that waits now. The event loop does this by itself.
void ServeCalls();

// Main thread: waits until Done is signalled, running the calls that workers hand over
// meanwhile. TimeoutMs < 0: no end. True when Done was signalled.
bool WaitServingCalls(TManualResetEvent& Done, int TimeoutMs = -1);

// Closed: every waiting call is withdrawn (its Synchronize answers false) and new calls are
// refused until opened again. The application closes them when its event loop has ended.
void CloseCalls(bool Closed);
}
