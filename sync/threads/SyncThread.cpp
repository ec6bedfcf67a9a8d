#include "sync/threads/SyncThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <mutex>
#include <vector>

#include "foundation/core/Clock.h"
#include "foundation/db/DB.h"
#include "foundation/db/DBEvents.h"
#include "model/items/Attachment.h"
#include "model/items/ZELKItem.h"
#include "model/items/ZELKItemList.h"

namespace
{
struct TRefreshList
{
  std::mutex Lock;
  std::vector<TSyncThread*> Threads;
  // Threads no longer listed that free themselves (released by their view, cancelled, or
  // with nothing found) and may still be closing their connections: the stop waits for them,
  // so that no connection outlives the vault's close or the program.
  std::vector<TSyncThread*> Releasing;
  bool Registered = false;
};

TRefreshList& Refreshes()
{
  static TRefreshList list;
  return list;
}

// Now, cut to whole seconds.
TDateTime StartTime()
{
  const int64_t msecs = Clock::Now().ToMSecs();
  return TDateTime::FromMSecs(msecs - msecs % 1000);
}
}  // namespace

TSyncThread::TSyncThread(const void* List, TDB& DB, TItemType ItemType, int64_t idParent, QObject* Wnd,
                         TDateTime TasksStart, TDateTime TasksEnd, TRefreshCompletion Complete)
  : FList(List), FItemType(ItemType), FWnd(Wnd), FidParent(idParent), FTasksStart(TasksStart), FTasksEnd(TasksEnd),
    FStartTime(StartTime()), FComplete(std::move(Complete)), FDBFileName(DB.DatabaseName()), FDBParams(DB.DBParams()),
    FDBPassword(DB.Password()), FDBCryptoAlg(DB.CryptoAlg())
{
  // A thread that frees itself is deleted on the main thread once it has really ended.
  connect(this, &QThread::finished, this, [this] {
    {
      TRefreshList& list = Refreshes();
      const std::lock_guard guard(list.Lock);
      std::erase(list.Releasing, this);
    }
    if (FSelfFree)
      deleteLater();
  });
}

TSyncThread::TSyncThread(const TZELKItemList& List, QObject* Wnd, TDateTime TasksStart, TDateTime TasksEnd,
                         TRefreshCompletion Complete)
  : TSyncThread(&List, List.GetDB(), List.GetItemType(), 0, Wnd, TasksStart, TasksEnd, std::move(Complete))
{
  if (FItemType == itContact || FItemType == itContGroup)
    FSelectStr = List.FSelectStr;
  for (int i = 0; i < List.Count(); ++i)
  {
    const TZELKItem& item = *List[i];
    FItems1.Add({item.GetidItem(), item.GetidParent(), item.GetLastChanged().Value(), 0});
  }
}

TSyncThread::TSyncThread(const TAttachmentList& List, QObject* Wnd)
  : TSyncThread(&List, List.FDB, itAttachment, List.FidParent, Wnd, TDateTime(), TDateTime(), {})
{
  for (int i = 0; i < List.Count(); ++i)
  {
    const TAttachment& attachment = *List[i];
    FItems1.Add({attachment.FidAttachment, attachment.FidParent, attachment.FLastChanged.Value(), 0});
  }
}

TSyncThread::~TSyncThread()
{
  Release();
  wait();
}

void TSyncThread::Release()
{
  {
    const std::lock_guard guard(FReleaseLock);
    FReleased = true;
  }
  FReleaseSignal.notify_all();
}

void TSyncThread::run()
{
  try
  {
    Body();
  }
  catch (...)
  {
    // The view refreshes again on the next change; a failed refresh reports what it has.
  }
  Finish();
  if (FKeepsResult)
  {
    std::unique_lock lock(FReleaseLock);
    FReleaseSignal.wait(lock, [this] { return FReleased; });
  }
  try
  {
    FNewItems.reset();
    FAttachments.reset();
    FDeleted.reset();
    FDB.reset();
  }
  catch (...)
  {
    // A connection that fails to close has nothing left to lose.
  }
}

void TSyncThread::Body()
{
  FNewItems.reset();
  FDeleted.reset();
  FDB = std::make_unique<TDB>();
  FDB->DBParams() = FDBParams;
  FDB->Open(FDBFileName);
  FDB->SetPassword(FDBPassword, FDBCryptoAlg);
  if (FCancel)
    return;
  if (FItemType == itAttachment)
  {
    AttachmentsBody();
    return;
  }
  const TItemListMaker& maker = GetItemListMaker(FItemType);
  if (!maker)
    return;
  FNewItems = maker(*FDB, false);
  if (FCancel)
    return;
  // A list of collected addresses is a contact list of another selection than the maker's.
  if (!FSelectStr.isEmpty())
    FNewItems->FSelectStr = FSelectStr;
  FDeleted = std::make_unique<QStringList>();
  // The calendar's list holds the events of the days it shows: the stored events of those days
  // are what it is compared with, and an event moved out of them has left it.
  const bool window = FItemType == itTask && !FTasksEnd.IsNone();
  if (FItems1.Count() == 0 && !window)
  {
    FNewItems->LoadAll();
    if (FComplete && !FCancel)
      FComplete(*FNewItems);
    return;
  }
  QString filter = FSelectStr.isEmpty() ? QStringLiteral("Status=0") : FSelectStr;
  if (window)
  {
    // The same days as the list's own loading; the times are the thread's own values.
    const auto literal = [](TDateTime time) {
      return QStringLiteral("'%1'").arg(time.ToQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    };
    filter += QStringLiteral(" and (EndTime>%1 or EndTime=%1 and EndTime=StartTime) and StartTime<%2")
                .arg(literal(FTasksStart), literal(FTasksEnd));
  }
  TZELKItemInfoList current;
  current.Load(*FDB, FItemType, false, filter);
  if (FCancel)
    return;
  const QStringList changed = Compare(current);
  if (FCancel || changed.isEmpty())
    return;
  FNewItems->Load(changed.join(','));
  if (FComplete && !FCancel)
    FComplete(*FNewItems);
}

QStringList TSyncThread::Compare(TZELKItemInfoList& Current)
{
  for (int i = 0; i < FItems1.Count(); ++i)
    if (Current.IndexOfItem(FItems1[i]->idItem) < 0)
      FDeleted->append(QString::number(FItems1[i]->idItem));
  QStringList changed;
  for (int i = 0; i < Current.Count(); ++i)
  {
    const TZELKItemInfo& now = *Current[i];
    const int old = FItems1.IndexOfItem(now.idItem);
    // Exact: a refresh must not miss a change made within the same second. Any other stamp
    // than the list's is a change: another program may store an item with an older one (a
    // copy put back, a clock behind this one's).
    if (old < 0 || FItems1[old]->LastChanged != now.LastChanged || FItems1[old]->ReminderTime != now.ReminderTime)
      changed.append(QString::number(now.idItem));
  }
  return changed;
}

void TSyncThread::AttachmentsBody()
{
  FAttachments = std::make_unique<TAttachmentList>(*FDB, FidParent);
  FDeleted = std::make_unique<QStringList>();
  if (FidParent <= 0)
    return;
  // Only the item's own attachments: the frame shows no other item's.
  TZELKItemInfoList current;
  current.Load(*FDB, QStringLiteral("select idAttachment,LastChanged from AttachmentFullView where idParent=%1")
                       .arg(FidParent));
  if (FCancel)
    return;
  const QStringList changed = Compare(current);
  if (!FCancel && !changed.isEmpty())
    FAttachments->Load(changed.join(','));
}

void TSyncThread::Finish()
{
  const bool result = (FDeleted && !FDeleted->isEmpty()) || (FNewItems && FNewItems->Count() > 0) ||
                      (FAttachments && FAttachments->Count() > 0);
  TRefreshList& list = Refreshes();
  const std::lock_guard guard(list.Lock);
  FFinished = true;
  if (!FListed)
    return;  // taken over by DoneSyncThreads
  if (!FCancel && result)
  {
    FKeepsResult = true;
    if (FWnd)
      QCoreApplication::postEvent(FWnd.data(), new QEvent(SyncThreadEvent));
    return;
  }
  FSelfFree = true;
  FListed = false;
  std::erase(list.Threads, this);
  list.Releasing.push_back(this);
}

void TSyncThread::Start(TSyncThread* Thread)
{
  TRefreshList& list = Refreshes();
  {
    const std::lock_guard guard(list.Lock);
    if (!list.Registered)
    {
      TDBEvents::RegisterEvent(dbeStopThreads, &DoneSyncThreads);
      // A program may end without closing its vault (or with a view's cancelled refresh
      // still closing its connection): the threads end with the application, before the
      // database library is torn down at exit, which a connection closing then crashes.
      qAddPostRoutine(&DoneSyncThreads);
      list.Registered = true;
    }
    Thread->FListed = true;
    list.Threads.push_back(Thread);
  }
  Thread->start();
}

void CreateSyncThread(const TZELKItemList& List, QObject* Wnd, TDateTime TasksStart, TDateTime TasksEnd,
                      TRefreshCompletion Complete)
{
  CancelSyncThread(&List);
  TSyncThread::Start(new TSyncThread(List, Wnd, TasksStart, TasksEnd, std::move(Complete)));
}

void CreateSyncThread(const TAttachmentList& List, QObject* Wnd)
{
  CancelSyncThread(&List);
  TSyncThread::Start(new TSyncThread(List, Wnd));
}

void CancelSyncThread(const void* List)
{
  std::vector<TSyncThread*> ended;
  {
    TRefreshList& list = Refreshes();
    const std::lock_guard guard(list.Lock);
    for (size_t i = list.Threads.size(); i-- > 0;)
    {
      TSyncThread* thread = list.Threads[i];
      if (thread->FList != List)
        continue;
      thread->FCancel = true;
      if (thread->FFinished)
      {
        // Its connection closes on its own thread, which then frees itself: the caller, a
        // view that has just merged the result, does not wait for that.
        thread->FListed = false;
        thread->FSelfFree = true;
        list.Threads.erase(list.Threads.begin() + ptrdiff_t(i));
        list.Releasing.push_back(thread);
        ended.push_back(thread);
      }
    }
  }
  for (TSyncThread* thread : ended)
    thread->Release();
}

// Called under the list lock.
TSyncThread* TSyncThread::FindResult(const void* List)
{
  TRefreshList& list = Refreshes();
  for (size_t i = list.Threads.size(); i-- > 0;)
  {
    TSyncThread* thread = list.Threads[i];
    if (thread->FList == List && thread->FFinished && !thread->FCancel)
      return thread;
  }
  return nullptr;
}

template <class TItems>
bool TSyncThread::TakeResult(const void* List, TItems*& Items, QStringList*& Deleted,
                             std::unique_ptr<TItems> TSyncThread::*Result)
{
  const std::lock_guard guard(Refreshes().Lock);
  TSyncThread* thread = FindResult(List);
  if (!thread)
    return false;
  Items = (thread->*Result).get();
  Deleted = thread->FDeleted.get();
  return true;
}

bool GetSyncResult(const void* List, TZELKItemList*& Items, QStringList*& Deleted)
{
  return TSyncThread::TakeResult(List, Items, Deleted, &TSyncThread::FNewItems);
}

bool GetSyncResult(const void* List, TAttachmentList*& Items, QStringList*& Deleted)
{
  return TSyncThread::TakeResult(List, Items, Deleted, &TSyncThread::FAttachments);
}

int SyncThreadCount(const void* List)
{
  TRefreshList& list = Refreshes();
  const std::lock_guard guard(list.Lock);
  return int(
    std::count_if(list.Threads.begin(), list.Threads.end(), [&](const TSyncThread* t) { return t->FList == List; }));
}

void DoneSyncThreads()
{
  TRefreshList& list = Refreshes();
  std::vector<TSyncThread*> ended, running;
  {
    const std::lock_guard guard(list.Lock);
    for (size_t i = list.Threads.size(); i-- > 0;)
    {
      TSyncThread* thread = list.Threads[i];
      thread->FCancel = true;
      (thread->FFinished ? ended : running).push_back(thread);
    }
  }
  for (TSyncThread* thread : ended)
  {
    {
      const std::lock_guard guard(list.Lock);
      thread->FListed = false;
      std::erase(list.Threads, thread);
    }
    delete thread;
  }
  if (!running.empty())
  {
    // Cancelled threads that end within the second free themselves.
    QThread::sleep(1);
    {
      const std::lock_guard guard(list.Lock);
      running = list.Threads;
      for (TSyncThread* thread : running)
        thread->FListed = false;
      list.Threads.clear();
    }
    for (TSyncThread* thread : running)
      delete thread;
  }
  // Those that free themselves, the ones that did so within the second among them, may still
  // be closing their connections: each is waited for and freed here, its queued end going
  // with it (this runs on the main thread, which runs that end, so none has run yet).
  std::vector<TSyncThread*> closing;
  {
    const std::lock_guard guard(list.Lock);
    closing.swap(list.Releasing);
  }
  for (TSyncThread* thread : closing)
  {
    thread->wait();
    delete thread;
  }
}
