#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "foundation/core/AutoResetEvent.h"
#include "foundation/core/DateTime.h"
#include "mail/threads/IMAPAction.h"
#include "mail/threads/IMAPWorker.h"
#include "mail/threads/MailThread.h"

// The manager of an IMAP or Graph account: the queue of what the program wants done on the
// server and the pool of workers that do it. Its thread hands each queued action to a free
// worker in a fixed order of preference (a body the user waits for first, then flag changes
// and moves, then folder syncs, the shown folder's before the others) and starts IDLE on a
// spare worker when nothing is left. A folder sync needs two free workers and IDLE three, so
// that a worker stays free for what the user does.
class TMyOAuth2SASL;

class TIMAPThreadManager : public TMailThread
{
public:
  // Makes the worker at Index of the pool (suspended; the manager starts it).
  using TWorkerFactory = std::function<std::unique_ptr<TIMAPWorker>(TIMAPThreadManager& Manager, int Index)>;

  // Exchange: a Graph pool, whose folder separator is known from the start. WorkerCount comes
  // from [Mail] ImapWorkers, or 3 for a Yahoo address.
  TIMAPThreadManager(TDB& DBParam, int32_t idAccount, bool Exchange, int WorkerCount, const TWorkerFactory& MakeWorker);
  // Stops the manager's thread, then the workers: they are taken out of the pool under the
  // lock and cancelled and waited for outside it, as a worker may need the lock to end.
  ~TIMAPThreadManager() override;

  // Queues an action (any thread). Long id lists are cut after the first comma at or beyond
  // 8,000 characters, the last part queued first; a folder sync, folder tree sync or body load
  // equal to one queued or running is dropped. Nothing is queued once the manager stops.
  void AddAction(TIMAPAction Action, int32_t idFolder, const QString& ID = {}, const QString& Data1 = {},
                 const QString& Data2 = {});
  // An action of that kind is queued, or runs on a worker without an error.
  bool IsActionRun(TIMAPAction Action) const;
  // The local ids of the messages that an action queued or running on another worker than
  // Except changes on the server (flags, moves, appends, body loads).
  std::set<int64_t> MessagesWithActions(const TIMAPWorker* Except) const;
  // Drops the queued actions of that kind and cancels the workers running one.
  void CancelAction(TIMAPAction Action);

  double GetProgress() const override;
  // Stops the manager's thread, empties the queue and cancels every worker.
  void Cancel(bool Force) override;
  bool IsRun() const override;
  bool HasError() const override;

  // One hand-over: the next action that can run goes to a free worker. False when none could
  // be handed out.
  bool HandOut();
  // With nothing queued that can run: IDLE on a spare worker, when the account and the server
  // want it and no worker idles yet. True when one was started.
  bool StartIdle();
  // The first free worker that may take Action, or -1.
  int FindSuspendedThread(TIMAPAction Action) const;
  // The worker idling (and not cancelling), or nullptr.
  TIMAPWorker* FindIdleThread() const;

  int WorkerCount() const { return int(FThreads.size()); }
  TIMAPWorker& Worker(int Index) const { return *FThreads[size_t(Index)]; }
  std::vector<TIMAPActionData> QueuedActions() const;
  // The lock of the queue, which the workers also take for the token they share.
  std::mutex& Lock() const { return FLock; }

  // The OAuth sign-in the workers share: FEmail, FAccessToken, FRefreshToken, FOAuthService,
  // FTokenTime, FOAuth2SASL and FTokenAccountChanged. It has a lock of its own, never FLock:
  // a refresh waits for the main thread, and the main thread takes FLock for every action it
  // queues.
  std::mutex& TokenLock() const { return FTokenLock; }
  // When the shared access token was fetched.
  TDateTime FTokenTime;
  // The mechanism every worker signs in with; its token is replaced at each refresh.
  std::shared_ptr<TMyOAuth2SASL> FOAuth2SASL;
  // The account's last-changed time that storing a rotated refresh token gave it: that change
  // makes no worker connect again.
  TDateTime FTokenAccountChanged;

  // Whether the account's stored settings are newer than Known, the last-changed time a worker
  // connected with (read on the worker's connection DB). A change that only stored the refresh
  // token the provider rotated is no change: Known takes it.
  bool AccountChangedSince(TDB& DB, TDateTime& Known) const;
  // After a worker stored the rotated refresh token: the account's last-changed time as stored,
  // which becomes no worker's reason to connect again. Under TokenLock.
  TDateTime TokenStored(TDB& DB);

  // The folder the mail view shows, whose sync goes before the others'; 0 when the mail view
  // is not shown. Set by the mail view.
  static void SetShownMailFolder(int32_t idFolder);
  // How the manager sleeps while its workers end; tests count instead of sleeping.
  void SetSleep(std::function<void(int Milliseconds)> Sleep) { FSleep = std::move(Sleep); }

  // The server's hierarchy separator; 0 until a worker listed the mailboxes.
  std::atomic<char16_t> FMailBoxSeparator{0};
  std::atomic<bool> FIdleSupported{false};
  std::atomic<bool> FAccountUseIdle{false};
  // Set by the first synchronisation of a new account's folders; cleared when the queue runs
  // empty.
  std::atomic<bool> FFirstSync{false};
  const bool FExchange;
  TAutoResetEvent FEndWorkEvent, FAddActionEvent;

protected:
  void Execute() override;
  // On the manager's thread, before the workers start: the account is there and has a
  // password (asked for when none is stored). False ends the thread.
  virtual bool PrepareAccount();

private:
  // Under FLock.
  int GetNextActionIndex() const;
  bool IsFolderBusy(int32_t idFolder) const;
  bool IsAppendMessage(const QString& IDs, int32_t idFolder) const;
  bool IsQueuedOrRunning(const TIMAPActionData& Data) const;
  int FreeWorkers() const;
  void AddOne(TIMAPActionData Data);
  bool AllWorkersFinished() const;
  bool Terminated() const { return FTerminated; }

  mutable std::mutex FLock;
  mutable std::mutex FTokenLock;
  std::vector<TIMAPActionData> FActions;
  std::vector<std::unique_ptr<TIMAPWorker>> FThreads;
  std::atomic<bool> FTerminated{false};
  std::function<void(int)> FSleep;
};
