#pragma once

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/core/ItemType.h"
#include "foundation/core/DateTime.h"
#include "model/items/ItemInfoList.h"

class TAttachmentList;
class TDB;
class TZELKItemList;

// What a view needs of the items a refresh loaded beyond the list's own loading (the passwords
// view: the entries' group names), done on the refresh's thread and connection.
using TRefreshCompletion = std::function<void(TZELKItemList& Loaded)>;

// The event a view receives when the background refresh of its list has a result. Posted to
// the view's object: a view that is gone receives nothing.
inline constexpr int WM_SYNCTHREAD = 1224;
inline const QEvent::Type SyncThreadEvent = QEvent::Type(QEvent::User + WM_SYNCTHREAD);

// The background refresh of a module view's list: on a connection of its own it finds the
// items of the list's kind that were added, changed or deleted since the snapshot taken from
// the list, loads the added and changed ones completely and posts SyncThreadEvent to the
// view, which takes the result (GetSyncResult) and frees the thread (CancelSyncThread).
// An attachment frame's list is refreshed the same way: the attachments of its item, loaded
// without their bytes.
//
// The snapshot is taken on the main thread, so the thread never touches the view's list.
// Who frees a thread is decided under the list lock when its body ends: a cancelled thread,
// or one that found nothing, frees itself (through the main thread's event loop, or the stop,
// which waits for its connection to close); one with a result waits for the view, which
// releases it once merged: the thread then closes its connection on its own and frees itself
// too.
class TSyncThread : public QThread
{
public:
  // Made and started by CreateSyncThread.
  TSyncThread(const TZELKItemList& List, QObject* Wnd, TDateTime TasksStart, TDateTime TasksEnd,
              TRefreshCompletion Complete = {});
  TSyncThread(const TAttachmentList& List, QObject* Wnd);
  ~TSyncThread() override;

  const void* List() const { return FList; }
  bool Cancelled() const { return FCancel.load(); }
  bool Finished() const { return FFinished.load(); }

protected:
  void run() override;

private:
  friend void CreateSyncThread(const TZELKItemList& List, QObject* Wnd, TDateTime TasksStart, TDateTime TasksEnd,
                               TRefreshCompletion Complete);
  friend void CreateSyncThread(const TAttachmentList& List, QObject* Wnd);
  friend void CancelSyncThread(const void* List);
  friend bool GetSyncResult(const void* List, TZELKItemList*& Items, QStringList*& Deleted);
  friend bool GetSyncResult(const void* List, TAttachmentList*& Items, QStringList*& Deleted);
  friend void DoneSyncThreads();
  friend int SyncThreadCount(const void* List);
  TSyncThread(const void* List, TDB& DB, TItemType ItemType, int64_t idParent, QObject* Wnd, TDateTime TasksStart,
              TDateTime TasksEnd, TRefreshCompletion Complete);
  void Body();
  // The attachments of FidParent against the snapshot.
  void AttachmentsBody();
  // The snapshot's items missing from Current go to FDeleted; the ids of those Current holds
  // anew or in another version are returned.
  QStringList Compare(TZELKItemInfoList& Current);
  void Finish();
  // The view is done with the result: the thread frees its results and closes its connection
  // itself, so that the view never waits for the disk, then ends.
  void Release();
  static void Start(TSyncThread* Thread);
  static TSyncThread* FindResult(const void* List);
  // The latest result of the list's refreshes, Result naming which of the thread's lists.
  template <class TItems>
  static bool TakeResult(const void* List, TItems*& Items, QStringList*& Deleted,
                         std::unique_ptr<TItems> TSyncThread::*Result);

  std::atomic<bool> FCancel{false};
  std::atomic<bool> FFinished{false};
  // Whether the thread frees itself; decided under the list lock when the body ends.
  bool FSelfFree = false;
  // Whether the global list still holds the thread.
  bool FListed = false;
  // Whether the body left a result for the view; the thread then waits for Release.
  bool FKeepsResult = false;
  std::mutex FReleaseLock;
  std::condition_variable FReleaseSignal;
  bool FReleased = false;
  std::unique_ptr<TDB> FDB;
  const void* const FList;
  TZELKItemInfoList FItems1;
  const TItemType FItemType;
  QPointer<QObject> FWnd;
  std::unique_ptr<TZELKItemList> FNewItems;
  std::unique_ptr<QStringList> FDeleted;
  // An attachment list's item, and the result of its refresh.
  const int64_t FidParent;
  std::unique_ptr<TAttachmentList> FAttachments;
  // The rows a contact list holds (ordinary contacts or collected addresses), copied from the
  // list: the refresh compares and loads only rows of its own kind.
  QString FSelectStr;
  const TDateTime FTasksStart;
  const TDateTime FTasksEnd;
  const TDateTime FStartTime;
  const TRefreshCompletion FComplete;
  // The connection data of the view's list, copied on the main thread.
  const QString FDBFileName;
  const QStringList FDBParams;
  const QByteArray FDBPassword;
  const int FDBCryptoAlg;
};

// Cancels the list's earlier refreshes and starts a new one. Main thread. With an end time, a
// list of events is compared with the stored events of [TasksStart, TasksEnd) alone (those an
// end at the start itself holds only when they take no time), as the calendar loads them.
void CreateSyncThread(const TZELKItemList& List, QObject* Wnd, TDateTime TasksStart = TDateTime(),
                      TDateTime TasksEnd = TDateTime(), TRefreshCompletion Complete = {});
void CreateSyncThread(const TAttachmentList& List, QObject* Wnd);
// Flags every refresh of the list cancelled and frees those that have ended.
void CancelSyncThread(const void* List);
// The result of the list's latest finished, uncancelled refresh: the added and changed items
// and the ids of the deleted ones, owned by the thread until CancelSyncThread. False when
// there is none.
bool GetSyncResult(const void* List, TZELKItemList*& Items, QStringList*& Deleted);
// The same for an attachment list: the added and changed attachments, without their bytes.
bool GetSyncResult(const void* List, TAttachmentList*& Items, QStringList*& Deleted);
// The number of refreshes of the list that exist (running, or ended and waiting for the view).
int SyncThreadCount(const void* List);
// The stop-threads handler, and the application's end: cancels every refresh, frees the ended
// ones, gives the others a second and then waits for each, and waits for and frees those that
// free themselves but may still be closing their connections.
void DoneSyncThreads();
