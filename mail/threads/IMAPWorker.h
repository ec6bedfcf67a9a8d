#pragma once

#include <QString>
#include <atomic>

#include "foundation/core/AutoResetEvent.h"
#include "mail/threads/IMAPAction.h"

// What the manager of an account (TIMAPThreadManager) needs of each worker of its pool: the
// hand-over of an action and the thread's controls. The IMAP and Graph workers are threads
// that implement it; tests give fakes.
//
// Hand-over: the manager writes FCurAction and then FAction under its lock, only while FAction
// is acNone, and signals FActionEvent; the worker reads FCurAction after the signal, does the
// work and gives the action back with EndAction, which needs no lock.
class TIMAPWorker
{
public:
  virtual ~TIMAPWorker() = default;

  // The kind of the action running; acNone while the worker is free.
  TIMAPAction CurrentAction() const { return FAction; }
  // On the worker: the action is done; the manager hears of it through EndWork.
  void EndAction()
  {
    FAction = acNone;
    if (FEndWork)
      FEndWork->Set();
  }
  // Set by the manager when it takes the worker into its pool.
  void SetEndWorkEvent(TAutoResetEvent* EndWork) { FEndWork = EndWork; }

  // Asks the worker to stop its action; with Force also its connection (a worker in IDLE
  // ends it on a plain cancel).
  virtual void Cancel(bool Force) = 0;
  virtual bool IsRun() const = 0;
  // From 0 to 1, or below 0 when not known.
  virtual double GetProgress() const = 0;
  virtual QString GetError() const = 0;
  virtual void ClearError() = 0;
  // Cancelling and not yet done with it.
  virtual bool IsCancelling() const = 0;
  // The thread has left its loop.
  virtual bool IsFinished() const = 0;
  virtual void Start() = 0;
  // Asks the thread to leave its loop; wakes it.
  virtual void Terminate() = 0;
  // A new action starts: its progress from nothing, and whether it belongs to the account's
  // first synchronisation.
  virtual void BeginWork(bool FirstSync) = 0;
  // The number in the mail log.
  virtual int32_t ThreadNumber() const = 0;

  TIMAPActionData FCurAction;
  TAutoResetEvent FActionEvent;

private:
  friend class TIMAPThreadManager;
  std::atomic<TIMAPAction> FAction{acNone};
  TAutoResetEvent* FEndWork = nullptr;
};
