#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "mail/threads/IMAPWorker.h"
#include "mail/threads/MailThread.h"
#include "model/items/SyncType.h"

class TDB;
class TMailAccount;
class TMailAccountList;
class TMailFolder;
class TSyncInfoList;

namespace Mail
{
// The common base of an IMAP or Graph account's pooled workers: a connection to the vault of
// its own, the account, the sync records of its kind, the action it runs, step-wise progress,
// cancel and termination, and the run loop both workers follow. A worker connects, runs the
// action its manager handed over, gives it back and waits for the next; the protocol parts
// (connecting, the actions, keeping the connection alive) are the subclass's.
//
// The sync records are kept in the sync-record table with the worker's sync type and the
// account as device: folders in partition 0 (local id the folder, remote id the hash of its
// server path), messages in the partition of their local folder.
class TSyncThread : public TMailThread, public TIMAPWorker
{
public:
  // The thread is created suspended: the manager starts it once the account is loaded.
  TSyncThread(TDB& DBParam, TSyncType SyncType, int32_t idAccount);
  ~TSyncThread() override;

  // The next step of a multi-step action: its items counted from nothing up to Count.
  void NextStep(int32_t Count);
  // -1 while nothing is counted; else the share of the action done, its steps included.
  double GetProgress() const override;
  void Cancel(bool Force) override;
  // Working on an action; a worker idling on the server counts as free.
  bool IsRun() const override;

  // TIMAPWorker
  QString GetError() const override { return TMailThread::GetError(); }
  void ClearError() override { SetError(QString()); }
  bool IsCancelling() const override { return FCancel && !FFinished; }
  bool IsFinished() const override { return FFinished; }
  void Start() override { TMailThread::Start(); }
  // Any thread: the loop ends, also from a wait for work without a time-out.
  void Terminate() override;
  void BeginWork(bool FirstSync) override;
  int32_t ThreadNumber() const override { return FidThread; }

  // The remote id of a folder's record: the hash of its full server path.
  static int64_t FolderRecordID(const QString& ServerPath);

  const TSyncType FSyncType;
  std::atomic<int32_t> FStep{0}, FStepCount{0};
  // Copied from the manager at hand-over: messages made now are not announced.
  std::atomic<bool> FFirstSync{false};

protected:
  void Execute() final;

  // On the thread, before each action: a usable connection to the server. False ends the
  // thread (cancelled or terminated while connecting, or the account is gone).
  virtual bool Connect() = 0;
  // On the thread: runs FCurAction. An exception becomes the worker's error.
  virtual void RunAction() = 0;
  // After a wait for work ran out: keeps the server connection from timing out.
  virtual void KeepAlive() {}
  // The loop ended: closes the server connection.
  virtual void Disconnect() {}
  // The wait for more work; tests shorten it.
  virtual int IdleWaitMs() const { return 900000; }

  bool Terminated() const { return FTerminated; }
  // For a subclass's destructor: ends the loop, cancels a run that does not end at once, and
  // waits for the thread.
  void StopAndWait();

  // The end of a folder-tree sync, the loaded folder records in SyncInfo: every synchronised
  // folder without a record is made on the server by Create, parents first (a folder the
  // server takes nowhere else goes under the Inbox); then, unless the action's folder is
  // negative, Queue gets every synchronised folder in sweep order, and the mail view hears of
  // a change. False when cancelled.
  // A first sync first makes the default folders and stores the whole tree.
  bool EndSyncFolders(TMailAccount& Account, bool FirstSync, bool Changed,
                      const std::function<bool(TMailFolder&)>& Create,
                      const std::function<void(int32_t idFolder)>& Queue);
  // A folder the server's listing changed (Name: how the server names it) is stored at once,
  // with the account when it is one of the account's own kinds; a first sync stores the whole
  // tree at its end instead.
  void StoreListedFolder(TMailAccount& Account, TMailFolder& Folder, bool FirstSync, const QString& Name);
  // Valid on the thread while it runs.
  TDB& DB() const { return *FDB; }
  TMailAccountList& Accounts() const { return *FAccounts; }
  TSyncInfoList& SyncInfo() const { return *FSyncInfo; }

private:
  // Waits for the manager's next action or the end; false when terminated.
  bool WaitForAction(int TimeoutMs);
  void RecordError(const std::exception& E);

  std::atomic<bool> FTerminated{false};
  std::unique_ptr<TDB> FDB;
  std::unique_ptr<TMailAccountList> FAccounts;
  std::unique_ptr<TSyncInfoList> FSyncInfo;
};
}  // namespace Mail
