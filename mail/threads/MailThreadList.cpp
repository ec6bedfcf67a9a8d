#include "MailThreadList.h"

#include <QThread>
#include <mutex>

#include "foundation/core/MainThreadCall.h"
#include "foundation/core/ManualResetEvent.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/Params.h"
#include "mail/threads/IMAPActions.h"
#include "model/mail/MailAccount.h"

namespace
{
struct TRegistry
{
  std::mutex Lock;
  std::vector<std::unique_ptr<TMailThread>> Threads;
  bool Registered = false;
};

TRegistry& Registry()
{
  static TRegistry Instance;
  return Instance;
}

std::atomic<bool> GShuttingDown{false};
std::mutex GFactoryLock;
TIMAPThreadManagerFactory GFactory;

// Ids 1 and 2 are the shared local folders and all inboxes, no real accounts.
bool Refused(const TMailAccount& Account)
{
  return Params::Mail.Offline || Account.GetidAccount() < 3;
}

void ShowThreads(bool Show)
{
  if (Show && OnShowThreads)
    OnShowThreads();
}

void EnsureRegistered(TRegistry& List)
{
  if (!List.Registered)
  {
    TDBEvents::RegisterEvent(dbeStopThreads, &DoneMessageThreads);
    List.Registered = true;
  }
}
}

bool MailThreadsShuttingDown()
{
  return GShuttingDown;
}

void SetIMAPThreadManagerFactory(TIMAPThreadManagerFactory Factory)
{
  std::lock_guard lock(GFactoryLock);
  GFactory = std::move(Factory);
}

std::vector<TMailThread*> MailThreads()
{
  TRegistry& List = Registry();
  std::lock_guard lock(List.Lock);
  std::vector<TMailThread*> Result;
  for (const auto& Thread : List.Threads)
    Result.push_back(Thread.get());
  return Result;
}

TIMAPThreadManager* FindIMAPThreadManager(int32_t idAccount)
{
  TRegistry& List = Registry();
  std::lock_guard lock(List.Lock);
  for (const auto& Thread : List.Threads)
    if (Thread->FMailThreadMode == mtmIMAPManager && Thread->FidAccount == idAccount)
      return static_cast<TIMAPThreadManager*>(Thread.get());
  return nullptr;
}

namespace
{
// SyncOutbox: an outbox the server keeps is handed to the manager, whose synchronisation of it
// starts the send run (AddSendThread), which must not hand it back.
void AddThread(TMailAccount& Account, TMailThreadMode Mode, bool Show, bool SyncOutbox)
{
  if (Refused(Account))
    return;
  if (Mode == mtmSend)
  {
    if (Account.IsOutboxEmpty())
      return;
    // An outbox kept here alone (an IMAP account's usual one) goes to the send run at once.
    const int32_t Outbox = Account.GetSpecialFolders(mftOutbox);
    if (SyncOutbox && MainThreadCall::IsMainThread() && IsIMAPSyncEnabled(&Account, Outbox))
      if (TIMAPThreadManager* Manager = GetIMAPThreadManager(Account, false))
      {
        Manager->AddAction(acSyncFolder, Outbox, QString(), QString(), QStringLiteral("1"));
        return;
      }
  }
  // The threads window, shown afterwards, reads the registry: nothing may show it while the
  // lock is held, a run already under way included.
  const bool StartedOne = [&] {
    TRegistry& List = Registry();
    std::lock_guard lock(List.Lock);
    EnsureRegistered(List);
    if (Mode == mtmRetrieve || Mode == mtmSend)
    {
      size_t At = List.Threads.size();
      for (size_t i = List.Threads.size(); i-- > 0;)
        if (List.Threads[i]->FidAccount == Account.GetidAccount() && List.Threads[i]->FMailThreadMode == Mode)
        {
          At = i;
          break;
        }
      if (At < List.Threads.size() && List.Threads[At]->IsRun())
        return false;
      auto Thread = std::make_unique<TMailThread>(Account.GetDB(), Account.GetidAccount(), Mode);
      TMailThread* Started = Thread.get();
      if (At < List.Threads.size())
        List.Threads[At] = std::move(Thread);  // the finished one goes
      else
        List.Threads.push_back(std::move(Thread));
      Started->Start();
      return true;
    }
    if (Mode == mtmIMAP)
    {
      for (const auto& Thread : List.Threads)
        if (Thread->FMailThreadMode == mtmIMAPManager && Thread->FidAccount == Account.GetidAccount())
          return false;
      TIMAPThreadManagerFactory Factory;
      {
        std::lock_guard factoryLock(GFactoryLock);
        Factory = GFactory;
      }
      if (Factory)
        if (std::unique_ptr<TIMAPThreadManager> Manager = Factory(Account))
        {
          TIMAPThreadManager* Started = Manager.get();
          List.Threads.push_back(std::move(Manager));
          Started->Start();
          return true;
        }
    }
    return false;
  }();
  if (StartedOne && OnThreadStarted)
    OnThreadStarted();
  ShowThreads(Show);
}
}  // namespace

void AddMessageThread(TMailAccount& Account, TMailThreadMode Mode, bool Show)
{
  AddThread(Account, Mode, Show, true);
}

void AddSendThread(TMailAccount& Account, bool Show)
{
  AddThread(Account, mtmSend, Show, false);
}

TIMAPThreadManager* GetIMAPThreadManager(TMailAccount& Account, bool Show)
{
  AddMessageThread(Account, mtmIMAP, Show);
  return FindIMAPThreadManager(Account.GetidAccount());
}

void MessageCheck(TMailAccount& Account, bool Show)
{
  Show = Show && Params::Mail.ShowThreadsOnCheck;
  if (Account.GetInProtocol() != 0)
  {
    if (TIMAPThreadManager* Manager = GetIMAPThreadManager(Account, Show))
      Manager->AddAction(acSyncFolders, 0);
  }
  else
    AddMessageThread(Account, mtmRetrieve, Show);
}

void DoneMessageThreads()
{
  if (OnThreadsDone)
    OnThreadsDone();
  TRegistry& List = Registry();
  std::vector<std::unique_ptr<TMailThread>> Threads;
  {
    // Only the list is taken under the lock: the threads take it themselves (a worker looks
    // its manager up), so waiting for them here could never end.
    std::lock_guard lock(List.Lock);
    Threads.swap(List.Threads);
  }
  if (Threads.empty())
    return;
  MailLogAdd(0, "DoneMessageThreads begin");
  GShuttingDown = true;
  try
  {
    auto AllFinished = [&] {
      for (const auto& Thread : Threads)
        if (Thread->IsRun())
          return false;
      return true;
    };
    // A thread waiting for the main thread is refused from now on; the calls already queued
    // are served while we wait, so no thread stays blocked on us.
    auto Wait = [&](int Milliseconds) {
      TManualResetEvent Never;
      for (int Waited = 0; Waited < Milliseconds && !AllFinished(); Waited += 10)
      {
        if (MainThreadCall::IsMainThread())
          MainThreadCall::WaitServingCalls(Never, 10);
        else
          QThread::msleep(10);
      }
    };
    if (!AllFinished())
    {
      for (const auto& Thread : Threads)
        Thread->Cancel(false);
      Wait(200);
    }
    if (!AllFinished())
    {
      for (const auto& Thread : Threads)
        Thread->Cancel(true);
      Wait(100);
    }
    // Each destructor waits for its thread; their calls to the main thread fail at once.
    while (!Threads.empty())
    {
      if (MainThreadCall::IsMainThread())
        MainThreadCall::ServeCalls();
      Threads.pop_back();
    }
  }
  catch (const std::exception& E)
  {
    MailLogAdd(0, QStringLiteral("DoneMessageThreads ") + QString::fromUtf8(E.what()));
  }
  GShuttingDown = false;
  MailLogAdd(0, "DoneMessageThreads end");
}
