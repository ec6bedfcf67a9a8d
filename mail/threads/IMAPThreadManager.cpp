/*
 * Runs one account's queue of mail actions on a pool of workers. AddAction splits and queues the
 * work and wakes the loop in Execute, which picks the next action that may run, claims a free
 * worker for it in HandOut and signals that worker; with nothing to run, it may put a worker on
 * IDLE. FLock guards the queue and the claiming of workers, while two events, one for added work
 * and one for ended work, wake the loop. Ending goes from asking the workers to stop, through
 * harder cancels, to waiting for the loop and releasing the pool.
 */
#include "mail/threads/IMAPThreadManager.h"

#include <QThread>
#include <algorithm>

#include "foundation/db/DB.h"
#include "mail/NamedLog.h"
#include "model/mail/MailAccount.h"

namespace
{
// An id list is cut after the first comma at or beyond this many characters, which bounds the
// command lines sent to the server.
constexpr qsizetype SplitAt = 8000;

// Shared by the managers of the whole process and read from their threads, hence atomic; 0 means
// that no folder gets preference.
std::atomic<int32_t> GShownMailFolder{0};

bool IsMove(TIMAPAction Action)
{
  return Action == acMoveMessages || Action == acSeenAndMoveMessages || Action == acUnseenAndMoveMessages;
}

bool IsFlagsOrMove(TIMAPAction Action)
{
  return Action == acChangeFlags || IsMove(Action);
}

// The actions that work inside one folder and so wait while another works on it.
bool IsFolderAction(TIMAPAction Action)
{
  // The range relies on the order of TIMAPAction: it takes in the folder sync, the flag change,
  // the three moves and the append. A value inserted between them would become a folder action
  // too.
  return (Action >= acSyncFolder && Action <= acAppendMessage) || Action == acExpunge || Action == acRename;
}
}

namespace
{
TDateTime StoredLastChanged(TDB& DB, int32_t idAccount)
{
  return DB.ReadFieldAsDateTime(QStringLiteral("select LastChanged from MailAccountView where idAccount=:P0"),
                                idAccount);
}
}

// Tells whether the account was changed by something other than the token write noted in
// TokenStored. Known 10:00 with both the stored and the noted time at 10:05 gives false and moves
// Known to 10:05; with 10:03 noted it gives true and leaves Known at 10:00.
bool TIMAPThreadManager::AccountChangedSince(TDB& DB, TDateTime& Known) const
{
  const TDateTime Stored = StoredLastChanged(DB, FidAccount);
  if (Stored <= Known)
    return false;
  std::lock_guard Lock(FTokenLock);
  if (Stored == FTokenAccountChanged)
  {
    Known = Stored;
    return false;
  }
  return true;
}

// Notes the account's present LastChanged, so that AccountChangedSince does not take this very
// value for a change of the account.
TDateTime TIMAPThreadManager::TokenStored(TDB& DB)
{
  FTokenAccountChanged = StoredLastChanged(DB, FidAccount);
  return FTokenAccountChanged;
}

void TIMAPThreadManager::SetShownMailFolder(int32_t idFolder)
{
  GShownMailFolder = idFolder;
}

TIMAPThreadManager::TIMAPThreadManager(TDB& DBParam, int32_t idAccount, bool Exchange, int WorkerCount,
                                       const TWorkerFactory& MakeWorker)
  : TMailThread(DBParam, idAccount, mtmIMAPManager), FExchange(Exchange),
    FSleep([](int Milliseconds) { QThread::msleep(Milliseconds); })
{
  MailLogAdd(FidThread, "ManagerCreate");
  // IsRun reports true for as long as the separator is 0; for Exchange it is settled here, without
  // waiting for a server.
  if (Exchange)
    FMailBoxSeparator = u'.';
  SetTask(Exchange ? QStringLiteral("Exchange") : QStringLiteral("IMAP"));
  // The pool may end up smaller than WorkerCount: no factory means no workers, and a null from the
  // factory is passed over. The threads start only in Execute, once the account is ready.
  for (int i = 0; i < WorkerCount && MakeWorker; ++i)
    if (std::unique_ptr<TIMAPWorker> Worker = MakeWorker(*this, i))
    {
      Worker->SetEndWorkEvent(&FEndWorkEvent);
      FThreads.push_back(std::move(Worker));
    }
}

TIMAPThreadManager::~TIMAPThreadManager()
{
  MailLogAdd(FidThread, "Destroy begin");
  // Set before the queue is cleared, so that AddAction turns new work away from here on.
  FTerminated = true;
  requestInterruption();
  for (const auto& Worker : FThreads)
    Worker->Terminate();
  // Both events are set because the loop may be sleeping on them and has to wake to see that it
  // should end.
  FEndWorkEvent.Set();
  FAddActionEvent.Set();
  {
    std::lock_guard lock(FLock);
    FActions.clear();
  }
  // The workers get 200 ms to end by themselves, 100 ms more after a mild cancel and 50 ms after a
  // hard one; each stage is skipped when all have finished.
  if (!AllWorkersFinished())
  {
    FSleep(200);
    if (!AllWorkersFinished())
    {
      for (const auto& Worker : FThreads)
        Worker->Cancel(false);
      FSleep(100);
      if (!AllWorkersFinished())
      {
        for (const auto& Worker : FThreads)
          Worker->Cancel(true);
        FSleep(50);
      }
    }
  }
  // The manager's loop reads the pool: it ends before the pool goes.
  wait();
  std::vector<std::unique_ptr<TIMAPWorker>> Workers;
  {
    std::lock_guard lock(FLock);
    Workers.swap(FThreads);
  }
  // Outside the lock: a worker still ending may take it (the shared token), and each worker's
  // destructor waits for its thread.
  for (const auto& Worker : Workers)
    if (!Worker->IsFinished())
      Worker->Cancel(true);
  // Runs the workers' destructors here, while the manager's own members, such as the end event
  // they were given, still exist.
  Workers.clear();
  MailLogAdd(FidThread, "Destroy end");
}

void TIMAPThreadManager::AddAction(TIMAPAction Action, int32_t idFolder, const QString& ID, const QString& Data1,
                                   const QString& Data2)
{
  if (Terminated())
    return;
  // The parts of a long list, queued last part first.
  std::vector<QString> Parts;
  QString Rest = ID;
  for (;;)
  {
    // The search starts at index 7999, so an id is never cut in two. A list of 12,000 characters
    // with its next comma at index 8003 gives a part of 8003 characters and leaves 3996; a long
    // text without a further comma stays whole.
    const qsizetype Comma = Rest.size() >= SplitAt ? Rest.indexOf(u',', SplitAt - 1) : -1;
    if (Comma < 0)
    {
      Parts.push_back(Rest);
      break;
    }
    Parts.push_back(Rest.left(Comma));
    Rest = Rest.mid(Comma + 1);
  }
  for (auto It = Parts.rbegin(); It != Parts.rend(); ++It)
    AddOne({Action, idFolder, *It, Data1, Data2});
}

// Data1 and Data2 are not compared, and for acSyncFolders the action alone decides. Reads both the
// queue and the workers, so the caller holds FLock.
bool TIMAPThreadManager::IsQueuedOrRunning(const TIMAPActionData& Data) const
{
  auto Same = [&](const TIMAPActionData& Other) {
    if (Other.Action != Data.Action)
      return false;
    return Data.Action == acSyncFolders || (Other.idFolder == Data.idFolder && Other.ID == Data.ID);
  };
  for (const auto& Worker : FThreads)
    if (Worker->CurrentAction() == Data.Action && Same(Worker->FCurAction))
      return true;
  return std::any_of(FActions.begin(), FActions.end(), Same);
}

void TIMAPThreadManager::AddOne(TIMAPActionData Data)
{
  {
    std::lock_guard lock(FLock);
    // These three can be dropped when the same work is already queued or running. Others must
    // repeat: setting, clearing and setting a flag again on one message are three steps, not one.
    const bool MayRepeat = Data.Action != acSyncFolders && Data.Action != acSyncFolder && Data.Action != acLoadMessageBody;
    if (Data.Action == acSyncFolder && Data.Data2 == QLatin1String("1"))
    {
      // A send's sync of the outbox: a queued sync of it takes the send along, or the sent
      // mail would wait for the next check; a running one may be past its intake already, so
      // this one queues behind it.
      auto Queued = std::find_if(FActions.begin(), FActions.end(), [&](const TIMAPActionData& Other) {
        return Other.Action == acSyncFolder && Other.idFolder == Data.idFolder && Other.ID == Data.ID;
      });
      if (Queued != FActions.end())
      {
        // The queued sync keeps its place and only gains the send mark; the progress count does
        // not grow, as no entry was added.
        Queued->Data2 = Data.Data2;
        return;
      }
    }
    else if (!MayRepeat && IsQueuedOrRunning(Data))
      return;
    FActions.push_back(Data);
  }
  // A folder sync asked for again clears the errors shown.
  if (Data.Action == acSyncFolder)
    for (const auto& Worker : FThreads)
      Worker->ClearError();
  // Counts the entries really queued, since dropped or merged ones have returned above;
  // GetProgress divides by it.
  ++FWorkCountMax;
  // Comes after the entry is in the queue, so that the loop finds it when it wakes.
  FAddActionEvent.Set();
}

// Collects the message ids that queued or running work still refers to. A worker passes itself as
// Except to leave its own current action out.
std::set<int64_t> TIMAPThreadManager::MessagesWithActions(const TIMAPWorker* Except) const
{
  // Only for these actions is ID read as message ids; a search, for one, keeps its criteria there.
  auto OfMessages = [](const TIMAPActionData& Data) {
    switch (Data.Action)
    {
    case acChangeFlags:
    case acMoveMessages:
    case acSeenAndMoveMessages:
    case acUnseenAndMoveMessages:
    case acAppendMessage:
    case acLoadMessageBody:
    case acLoadMessage: return true;
    default: return false;
    }
  };
  std::set<int64_t> IDs;
  auto Take = [&](const TIMAPActionData& Data) {
    // "12, 15,,18" yields 12, 15 and 18: empty pieces are skipped and blanks trimmed.
    if (OfMessages(Data))
      for (const QString& Text : Data.ID.split(u',', Qt::SkipEmptyParts))
        IDs.insert(Text.trimmed().toLongLong());
  };
  std::lock_guard lock(FLock);
  for (const auto& Worker : FThreads)
    if (Worker.get() != Except && Worker->CurrentAction() != acNone)
      Take(Worker->FCurAction);
  for (const auto& Queued : FActions)
    Take(Queued);
  return IDs;
}

std::vector<TIMAPActionData> TIMAPThreadManager::QueuedActions() const
{
  std::lock_guard lock(FLock);
  return FActions;
}

// A move occupies two folders, its source in idFolder and its destination as decimal text in
// Data1. Searches and body loads do not make a folder busy.
bool TIMAPThreadManager::IsFolderBusy(int32_t idFolder) const
{
  const QString Folder = QString::number(idFolder);
  for (const auto& Worker : FThreads)
  {
    const TIMAPAction Action = Worker->CurrentAction();
    if (IsMove(Action) && Worker->FCurAction.Data1 == Folder)
      return true;
    if (IsFolderAction(Action) && Worker->FCurAction.idFolder == idFolder)
      return true;
  }
  return false;
}

bool TIMAPThreadManager::IsAppendMessage(const QString& IDs, int32_t idFolder) const
{
  // Points into the queue and the workers' actions, so FLock must stay held by the caller until
  // the comparison is done.
  std::vector<const QString*> Appends;
  for (const auto& Worker : FThreads)
    if (Worker->CurrentAction() == acAppendMessage && Worker->FCurAction.idFolder == idFolder)
      Appends.push_back(&Worker->FCurAction.ID);
  for (const auto& Queued : FActions)
    if (Queued.Action == acAppendMessage && Queued.idFolder == idFolder)
      Appends.push_back(&Queued.ID);
  if (Appends.empty())
    return false;
  // A substring is enough to hold a change back: waiting a little too often is harmless, a
  // flag set before its message exists on the server is lost.
  for (const QString& Id : IDs.split(u',', Qt::SkipEmptyParts))
    for (const QString* Append : Appends)
      if (Append->contains(Id.trimmed()))
        return true;
  return false;
}

// Picks by urgency, not by age: body loads, then flag changes and moves not waiting for an append,
// then the sync of the shown folder, then other syncs of folders at rest. Returns -1 when nothing
// may run now. The caller holds FLock, and the index is valid only until it lets go.
int TIMAPThreadManager::GetNextActionIndex() const
{
  if (FActions.empty())
    return -1;
  const int Count = int(FActions.size());
  for (int i = 0; i < Count; ++i)
    if (FActions[size_t(i)].Action == acLoadMessageBody)
      return i;
  for (int i = 0; i < Count; ++i)
  {
    const TIMAPActionData& Data = FActions[size_t(i)];
    if (IsFlagsOrMove(Data.Action) && !IsAppendMessage(Data.ID, Data.idFolder))
      return i;
  }
  if (const int32_t Shown = GShownMailFolder; Shown != 0 && !IsFolderBusy(Shown))
    for (int i = 0; i < Count; ++i)
      if (FActions[size_t(i)].Action == acSyncFolder && FActions[size_t(i)].idFolder == Shown)
        return i;
  for (int i = 0; i < Count; ++i)
    if (FActions[size_t(i)].Action == acSyncFolder && !IsFolderBusy(FActions[size_t(i)].idFolder))
      return i;
  // What remains goes in queue order: only the front entry is considered, and while it is blocked
  // the ones behind it wait.
  const TIMAPActionData& First = FActions.front();
  if (IsFolderAction(First.Action) && IsFolderBusy(First.idFolder))
    return -1;
  if (IsFlagsOrMove(First.Action) && IsAppendMessage(First.ID, First.idFolder))
    return -1;
  return 0;
}

int TIMAPThreadManager::FreeWorkers() const
{
  return int(std::count_if(FThreads.begin(), FThreads.end(),
                           [](const auto& Worker) { return Worker->CurrentAction() == acNone; }));
}

int TIMAPThreadManager::FindSuspendedThread(TIMAPAction Action) const
{
  // Keeps workers in reserve for quick work. With three workers and one busy, two are free: a
  // folder sync may start but IDLE may not; with one free, a body load still gets it while a sync
  // waits.
  const int Needed = Action == acSyncFolder ? 2 : Action == acIdle ? 3 : 1;
  if (FreeWorkers() < Needed)
    return -1;
  for (size_t i = 0; i < FThreads.size(); ++i)
    if (FThreads[i]->CurrentAction() == acNone)
      return int(i);
  return -1;
}

TIMAPWorker* TIMAPThreadManager::FindIdleThread() const
{
  // A worker already told to leave IDLE is not counted, so it is not cancelled a second time.
  for (const auto& Worker : FThreads)
    if (Worker->CurrentAction() == acIdle && !Worker->IsCancelling())
      return Worker.get();
  return nullptr;
}

bool TIMAPThreadManager::HandOut()
{
  TIMAPWorker* Worker = nullptr;
  {
    std::lock_guard lock(FLock);
    // Chosen afresh under the lock, because the queue may have changed since Execute looked at it.
    const int Index = GetNextActionIndex();
    if (Index < 0)
      return false;
    const int Free = FindSuspendedThread(FActions[size_t(Index)].Action);
    if (Free < 0)
      return false;
    Worker = FThreads[size_t(Free)].get();
    // Claiming the worker and removing the entry happen under one lock, so that AddOne and
    // MessagesWithActions see the work either queued or running, never in neither place.
    Worker->FCurAction = FActions[size_t(Index)];
    Worker->FAction = Worker->FCurAction.Action;
    FActions.erase(FActions.begin() + Index);
  }
  Worker->BeginWork(FFirstSync);
  Worker->FActionEvent.Set();
  return true;
}

bool TIMAPThreadManager::StartIdle()
{
  if (!FAccountUseIdle || !FIdleSupported)
    return false;
  TIMAPWorker* Worker = nullptr;
  {
    // One worker on IDLE is enough for the account, and it is claimed only when three are free.
    std::lock_guard lock(FLock);
    if (FindIdleThread())
      return false;
    const int Free = FindSuspendedThread(acIdle);
    if (Free < 0)
      return false;
    Worker = FThreads[size_t(Free)].get();
    Worker->FCurAction = {acIdle, 0, {}, {}, {}};
    Worker->FAction = acIdle;
  }
  Worker->FActionEvent.Set();
  return true;
}

bool TIMAPThreadManager::IsActionRun(TIMAPAction Action) const
{
  {
    std::lock_guard lock(FLock);
    if (std::any_of(FActions.begin(), FActions.end(), [&](const auto& Data) { return Data.Action == Action; }))
      return true;
  }
  // A worker that shows an error does not count as running the action.
  return std::any_of(FThreads.begin(), FThreads.end(), [&](const auto& Worker) {
    return Worker->CurrentAction() == Action && Worker->GetError().isEmpty();
  });
}

void TIMAPThreadManager::CancelAction(TIMAPAction Action)
{
  std::vector<TIMAPWorker*> Running;
  {
    std::lock_guard lock(FLock);
    // Goes backwards, so that erasing an entry does not shift those still to be looked at.
    for (size_t i = FActions.size(); i-- > 0;)
      if (FActions[i].Action == Action)
        FActions.erase(FActions.begin() + qsizetype(i));
    for (const auto& Worker : FThreads)
      if (Worker->CurrentAction() == Action)
        Running.push_back(Worker.get());
  }
  // Done after the lock is released, because a worker that is ending may need it.
  for (TIMAPWorker* Worker : Running)
    Worker->Cancel(true);
}

// Stops the whole manager but does not wait for its threads; that is left to the destructor. The
// argument has no effect: the workers get the hard cancel either way.
void TIMAPThreadManager::Cancel(bool)
{
  MailLogAdd(FidThread, "Cancel begin");
  FTerminated = true;
  requestInterruption();
  FCancel = true;
  FEndWorkEvent.Set();
  FAddActionEvent.Set();
  {
    std::lock_guard lock(FLock);
    FActions.clear();
  }
  for (const auto& Worker : FThreads)
    Worker->Cancel(true);
  MailLogAdd(FidThread, "Cancel end");
}

bool TIMAPThreadManager::IsRun() const
{
  if (FMailBoxSeparator == 0)
    return true;
  {
    std::lock_guard lock(FLock);
    if (!FActions.empty())
      return true;
  }
  return std::any_of(FThreads.begin(), FThreads.end(), [](const auto& Worker) { return Worker->IsRun(); });
}

bool TIMAPThreadManager::HasError() const
{
  return !GetError().isEmpty() ||
         std::any_of(FThreads.begin(), FThreads.end(), [](const auto& Worker) { return !Worker->GetError().isEmpty(); });
}

// The share of queued work that is done, or -1 when none was ever added. With 4 added, 1 still
// queued and one worker half way, it is (4 - 1 - 0.5) / 4 = 0.625. A negative value from a worker
// takes nothing off.
double TIMAPThreadManager::GetProgress() const
{
  const int32_t Added = FWorkCountMax;
  if (Added == 0)
    return -1;
  double p = Added;
  {
    std::lock_guard lock(FLock);
    p -= double(FActions.size());
  }
  for (const auto& Worker : FThreads)
    if (const double q = Worker->GetProgress(); q >= 0)
      p -= 1 - q;
  return p / Added;
}

bool TIMAPThreadManager::AllWorkersFinished() const
{
  return std::all_of(FThreads.begin(), FThreads.end(), [](const auto& Worker) { return Worker->IsFinished(); });
}

// Loads the account over a connection of its own and asks for the login when no password is
// stored. False, for a missing account or a cancelled login, ends Execute before any worker
// starts.
bool TIMAPThreadManager::PrepareAccount()
{
  const std::unique_ptr<TDB> DB = CreateDB();
  TMailAccountList Accounts(*DB);
  Accounts.Load(FidAccount, true);
  TMailAccount* Account = Accounts.FindAccount(FidAccount);
  if (!Account)
    return false;
  SetAccountName(Account->GetName());
  if (Account->GetInPass().isEmpty())
  {
    // Points into the local account list, so it is cleared again before that list goes.
    FAccount = Account;
    InputLogin();
    FAccount = nullptr;
    if (FCancel)
      return false;
  }
  return true;
}

void TIMAPThreadManager::Execute()
{
  try
  {
    if (PrepareAccount())
    {
      for (const auto& Worker : FThreads)
        Worker->Start();
      while (!Terminated() && !isInterruptionRequested())
      {
        // Reset before the queue is read: an action added after this sets the event again and the
        // wait below returns at once. Resetting it later could lose that wake-up.
        FAddActionEvent.Reset();
        TIMAPAction Next = acNone;
        {
          std::lock_guard lock(FLock);
          if (const int Index = GetNextActionIndex(); Index >= 0)
            Next = FActions[size_t(Index)].Action;
          else if (FActions.empty())
            FFirstSync = false;
        }
        if (Next == acNone)
        {
          // After a start the loop goes round once more, finds a worker on IDLE and then sleeps.
          if (StartIdle())
            continue;
          TAutoResetEvent::WaitAny({&FEndWorkEvent, &FAddActionEvent});
          continue;
        }
        // Reset before the attempt, so that a worker ending during or after it still wakes the
        // wait below.
        FEndWorkEvent.Reset();
        if (HandOut())
          continue;
        if (TIMAPWorker* Idle = FindIdleThread())
        {
          // IDLE gives its worker back for real work.
          Idle->Cancel(false);
          MailLogAdd(FidThread, "Wait " + QString::number(Idle->ThreadNumber()) + "  " +
                                    QString::number(int(Idle->CurrentAction())));
          // Waits at most half a second for the worker to come free; if it takes longer, the loop
          // simply tries again.
          FEndWorkEvent.Wait(500);
          if (Terminated() || isInterruptionRequested())
            break;
          HandOut();
          MailLogAdd(FidThread, "EndFind");
          continue;
        }
        // An action is ready but too few workers are free, and none is on IDLE to be called back.
        TAutoResetEvent::WaitAny({&FEndWorkEvent, &FAddActionEvent});
      }
    }
  }
  catch (const std::exception& E)
  {
    const QString Message = RepairedErrorText(QString::fromUtf8(E.what()));
    // An exception ends the loop for good; its text stays as the manager's error, which HasError
    // reports.
    SetError(Message);
    MailLogAdd(FidThread, "Error " + Message);
  }
  FFinished = true;
}
