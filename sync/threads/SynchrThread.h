#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/core/EventThread.h"
#include "foundation/core/ManualResetEvent.h"
#include "model/items/SyncType.h"
#include "model/items/SyncItems.h"

class TDB;
class TStatus;
class TThreadParam;

// The base of every sync thread: the profile id, the connection data copied on the main
// thread (the connection itself is opened on the thread by CreateDB), the error text, the
// finished and waiting flags and the sync body.
//
// Made on the main thread and then started (Start); the thread list owns the object. A run
// stops early when the thread is terminated: Terminate sets the terminated flag, the status
// record's Cancel and the cancel event, which also withdraws a call to the main thread the
// body waits for (Synchronize).
class TBaseSynchrThread : public TEventThread
{
public:
  // Copies DB's file name, parameter lines, read password and cipher; DB may be nullptr for a
  // thread that opens no connection of its own.
  TBaseSynchrThread(int32_t idThread, TDB* DB, bool Scheduled);
  // Terminates the thread when it still runs and waits for it.
  ~TBaseSynchrThread() override;

  void Start();

  int32_t idThread() const { return FidThread; }
  bool Finished() const { return FFinished.load(); }
  void SetFinished(bool Value) { FFinished = Value; }
  bool Wait() const { return FWait.load(); }
  bool Scheduled() const { return FScheduled; }
  QString DBFileName() const { return FDBFileName; }
  // Texts written by the thread and read by the window (guarded).
  QString Error() const;
  void SetError(const QString& Value);
  QString Hint() const;
  void SetHint(const QString& Value);
  // The profile's sync type and name as the run loaded them (kept after the run ended).
  TSyncType SyncType() const { return FSyncType.load(); }

  // Set when the body has ended; the main thread waits on it while it serves the thread's
  // calls to the main thread.
  TManualResetEvent& Ended() { return FEnded; }

  // The thread's status record, looked up and kept once it exists; may be nullptr.
  virtual TStatus* GetStatus();
  // The status column of the threads window.
  QString GetStatusText();
  // What it says once the run ended without error or stop.
  virtual QString FinishedText();

  // Any thread: stops the run (a stopped thread reports no error).
  void Terminate() override;

  // On the thread: a new connection from the copied connection data; the caller owns it.
  std::unique_ptr<TDB> CreateDB();
  // On the thread: runs Call on the main thread and waits; false when the thread was
  // terminated before the main thread took the call, or at shutdown.
  bool Synchronize(const std::function<void()>& Call);

protected:
  // The sync body, on the thread.
  virtual void ExecuteSync() = 0;
  // Inside the body's exception handler: records the exception's message (its type's name
  // when it has none) as the error.
  virtual void OnError();
  void run() override;

  void SetSyncType(TSyncType Value) { FSyncType = Value; }

  const int32_t FidThread;
  const QString FDBFileName;
  const QString FDBParams;
  const QByteArray FDBPassword;
  const int FDBCryptoAlg;
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FWait{false};
  const bool FScheduled;
  TManualResetEvent FCancel;
  TManualResetEvent FEnded;

private:
  mutable QMutex FTextLock;
  QString FError;
  QString FHint;
  std::atomic<TSyncType> FSyncType{stUnknown};
  // The id the status list knows the thread by; 0 until the body starts.
  std::atomic<uint32_t> FStatusThreadID{0};
  std::atomic<TStatus*> FStatus{nullptr};
};

// A sync thread with a message loop, for the phone synchronisations: it loads its profile and
// hands the thread to the entry of the profile's sync type, which idles in ExecuteMessages
// until the phone connects or the thread is stopped.
class TSynchrThread : public TBaseSynchrThread
{
public:
  using TBaseSynchrThread::TBaseSynchrThread;
  ~TSynchrThread() override;

  // The entry that runs a profile of a sync type (iPhone, Android); installed by the engines.
  using TSyncEntry = std::function<void(TDB& DB, TThreadParam& Param, TSynchrThread& Thread)>;
  static void SetSyncEntry(TSyncType SyncType, TSyncEntry Entry);

  // Puts items changed on both sides to the user on the main thread and waits: the reviewer
  // sets each Direction and answers whether the choices are to be applied. Captions are the
  // list's column captions, Text the explanation above it.
  using TSynchrItemsHandler =
    std::function<bool(std::vector<TSyncItems>& Items, const QString& Captions, const QString& Text)>;
  // Installs the reviewer (the program's window, or a test's); nullptr puts back the one that
  // skips every item (Direction 2) and confirms.
  static void SetSynchrItemsHandler(TSynchrItemsHandler Handler);
  // Any thread; false when the user cancelled or the call was withdrawn.
  static bool SynchrItems(std::vector<TSyncItems>& Items, const QString& Captions, const QString& Text);

  // The profile of the current run; nullptr before it is loaded and after the body ended (the
  // profile list is the body's own). SyncType() stays readable.
  TThreadParam* ThreadParam() const { return FThreadParam.load(); }

  using TEventThread::ExecuteMessages;
  using TEventThread::ProcessMessages;
  using TEventThread::RunMessageHandler;

protected:
  void ExecuteSync() override;
  void BeforeMessage() override { FWait = false; }
  void AfterMessage() override { FWait = true; }
  void BeforeWait() override { FWait = true; }

private:
  std::atomic<TThreadParam*> FThreadParam{nullptr};
};
