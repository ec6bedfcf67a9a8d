/*
 * Drives a TEventThread through a small subclass whose overrides record what the loop does.
 * Messages posted by the test thread reach DispatchMessage on the worker, which adds a number to a
 * list or raises. Two events tell the test when the loop is about to wait and when a marker
 * message has arrived. The plain fields are read only after wait() has joined the thread.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "foundation/core/EventThread.h"
#include "foundation/core/ManualResetEvent.h"

namespace
{
// Runs the message loop until terminated, recording each message; message 13 raises.
class TLoopThread : public TEventThread
{
public:
  // Needs no lock: the worker alone writes it, and the join orders those writes before the test's
  // reads.
  std::vector<uint32_t> Handled;  // read after the thread ended
  std::atomic<int> Errors{0};
  std::string Escaped;
  TManualResetEvent Idle;
  TManualResetEvent Reached99;

protected:
  // An exception that leaves ExecuteMessages ends the loop. It is caught here because one leaving
  // run() would end the whole process.
  void run() override
  {
    try
    {
      ExecuteMessages();
    }
    catch (const std::exception& e)
    {
      Escaped = e.what();
    }
  }
  void DispatchMessage(const TThreadMessage& Message) override
  {
    if (Message.Msg == 13)
      throw std::runtime_error("bad message");
    if (Message.Msg == 99)
    {
      Reached99.Set();
      return;
    }
    // The sum shows that both parameters arrived with their message: (2, 10) gives 12 and (3, 0,
    // 100) gives 103.
    Handled.push_back(Message.Msg + uint32_t(Message.WParam) + uint32_t(Message.LParam));
  }
  void BeforeWait() override { Idle.Set(); }
};

TEST(EventThreadTest, MessagesAreHandledOnTheThreadInTheOrderPosted)
{
  TLoopThread thread;
  thread.PostThreadMessage(1);  // before the start: found by the first look at the queue
  thread.start();
  thread.PostThreadMessage(2, 10);
  thread.PostThreadMessage(3, 0, 100);
  // Posted last, so once 99 is reached the messages before it have been handled and Terminate
  // cannot cut them off.
  thread.PostThreadMessage(99);
  ASSERT_TRUE(thread.Reached99.Wait(10000));
  thread.Terminate();
  ASSERT_TRUE(thread.wait(10000));
  EXPECT_EQ(thread.Handled, (std::vector<uint32_t>{1, 12, 103}));
}

TEST(EventThreadTest, TerminateWakesAThreadIdlingInItsLoop)
{
  TLoopThread thread;
  thread.start();
  ASSERT_TRUE(thread.Idle.Wait(10000));
  thread.Terminate();
  // Woken by the quit message, not found by polling: the join is immediate.
  EXPECT_TRUE(thread.wait(10000));
  EXPECT_TRUE(thread.Handled.empty());  // the quit message is not dispatched
}

TEST(EventThreadTest, QtEventsOfObjectsOnTheThreadArriveThroughTheSameLoop)
{
  TLoopThread thread;
  std::atomic<bool> fired{false};
  QObject receiver;
  receiver.moveToThread(&thread);
  thread.start();
  // The queued connection puts the lambda into the event queue of the receiver's thread, so it
  // runs only if the message loop also serves Qt events.
  QMetaObject::invokeMethod(
    &receiver, [&] { fired = true; }, Qt::QueuedConnection);
  while (!fired)
    QThread::yieldCurrentThread();
  thread.Terminate();
  ASSERT_TRUE(thread.wait(10000));
  receiver.moveToThread(QThread::currentThread());
}

TEST(EventThreadTest, AFailingHandlerEitherReportsAndGoesOnOrEndsTheLoop)
{
  struct TCase
  {
    bool WithHandler;
    std::vector<uint32_t> Handled;
    std::string Escaped;
  };
  for (const TCase& c : {TCase{true, {1, 2}, ""}, TCase{false, {1}, "bad message"}})
  {
    SCOPED_TRACE(c.WithHandler);
    TLoopThread thread;
    if (c.WithHandler)
      thread.OnMessageError = [&](TEventThread&) { ++thread.Errors; };
    thread.PostThreadMessage(1);
    thread.PostThreadMessage(13);
    thread.PostThreadMessage(2);
    thread.start();
    // Without a handler nobody calls Terminate, so the wait below succeeds only if the exception
    // itself ended the loop. With one, all three messages were queued before the start, and the
    // test takes the first idle moment as the sign that they are done.
    if (c.WithHandler)
    {
      thread.Idle.Wait(10000);
      thread.Terminate();
    }
    ASSERT_TRUE(thread.wait(10000));
    EXPECT_EQ(thread.Handled, c.Handled);
    EXPECT_EQ(thread.Escaped, c.Escaped);
    EXPECT_EQ(thread.Errors, c.WithHandler ? 1 : 0);
  }
}
}  // namespace
