#pragma once

#include <QThread>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// A message posted to a TEventThread: a number and two values, as thread messages are.
struct TThreadMessage
{
  uint32_t Msg = 0;
  int64_t WParam = 0;
  int64_t LParam = 0;
};

// A worker thread with an event loop of its own, for engines that wait for outside events (a
// phone connecting, socket data, messages of other threads) instead of running straight
// through. Its loop serves both the thread messages posted with PostThreadMessage and the Qt
// events of the objects living on it (sockets, timers, queued calls).
//
// Terminate (any thread) sets the terminated flag and posts the quit message, which wakes a
// thread blocked in WaitMessage; the loop of ExecuteMessages then sees the flag and ends. The
// quit message itself is taken from the queue and not dispatched.
//
// The owner destroys the object only after the thread has ended (Terminate, then wait()).
class TEventThread : public QThread
{
public:
  static constexpr uint32_t WM_QUIT = 0x0012;

  explicit TEventThread(QObject* Parent = nullptr);
  ~TEventThread() override;

  // Any thread. Queues a message for the thread; never blocks.
  void PostThreadMessage(uint32_t Msg, int64_t WParam = 0, int64_t LParam = 0);
  // Any thread. Sets the terminated flag and wakes the loop.
  virtual void Terminate();
  bool Terminated() const { return isInterruptionRequested(); }

  // Called when a message handler raises; the exception then goes no further. Without it the
  // exception leaves ProcessMessage (and the loop). Set before the thread starts.
  std::function<void(TEventThread& Sender)> OnMessageError;

protected:
  // On the thread. Blocks until a thread message, a Qt event or the quit message arrives, then
  // handles everything that is there.
  void RunMessageHandler();
  // Runs RunMessageHandler until the thread is terminated.
  void ExecuteMessages();
  // Handles one waiting thread message; false when there is none.
  bool ProcessMessage();
  // Handles the waiting thread messages and Qt events without blocking.
  void ProcessMessages();

  // The thread's handler of its messages; the base ignores them.
  virtual void DispatchMessage(const TThreadMessage& Message);
  // Around the handling of each message: a subclass flags that it is busy, not waiting.
  virtual void BeforeMessage() {}
  virtual void AfterMessage() {}
  // Before the thread blocks in WaitMessage.
  virtual void BeforeWait() {}

private:
  bool HasMessage();

  std::mutex FLock;
  std::deque<TThreadMessage> FMessages;
};
