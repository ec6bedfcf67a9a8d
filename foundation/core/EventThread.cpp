#include "foundation/core/EventThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

TEventThread::TEventThread(QObject* Parent) : QThread(Parent) {}

TEventThread::~TEventThread() = default;

void TEventThread::PostThreadMessage(uint32_t Msg, int64_t WParam, int64_t LParam)
{
  {
    const std::lock_guard guard(FLock);
    FMessages.push_back({Msg, WParam, LParam});
  }
  // The dispatcher exists from the start of the thread until its end; a message posted before
  // or after is found by the next look at the queue.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(this))
    dispatcher->wakeUp();
}

void TEventThread::Terminate()
{
  requestInterruption();
  if (QThread::currentThread() != this)
    PostThreadMessage(WM_QUIT);
}

bool TEventThread::HasMessage()
{
  const std::lock_guard guard(FLock);
  return !FMessages.empty();
}

void TEventThread::RunMessageHandler()
{
  BeforeWait();
  // A message that came before this look is handled without blocking; one that comes after
  // it wakes the dispatcher, so the block below never sleeps through it.
  if (!HasMessage() && !Terminated())
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
      dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
  ProcessMessages();
}

void TEventThread::ExecuteMessages()
{
  while (!Terminated())
    RunMessageHandler();
}

bool TEventThread::ProcessMessage()
{
  TThreadMessage message;
  {
    const std::lock_guard guard(FLock);
    if (FMessages.empty())
      return false;
    message = FMessages.front();
    FMessages.pop_front();
  }
  if (message.Msg == WM_QUIT)
    return true;
  BeforeMessage();
  try
  {
    DispatchMessage(message);
  }
  catch (...)
  {
    AfterMessage();
    if (!OnMessageError)
      throw;
    OnMessageError(*this);
    return true;
  }
  AfterMessage();
  return true;
}

void TEventThread::ProcessMessages()
{
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    dispatcher->processEvents(QEventLoop::AllEvents);
  while (ProcessMessage())
  {
  }
}

void TEventThread::DispatchMessage(const TThreadMessage&) {}
