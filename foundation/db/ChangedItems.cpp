#include "foundation/db/ChangedItems.h"

#include "foundation/db/DB.h"
#include "foundation/db/TellWritten.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <deque>

namespace
{
struct TNote
{
  uint64_t Mark;
  QString Vault;
  int32_t ItemType;
  int64_t ID;
};

struct TRecord
{
  QMutex Lock;
  // The latest notes, oldest first; Next is the mark the next note gets.
  std::deque<TNote> Notes;
  uint64_t Next = 1;
};

TRecord& Record()
{
  static TRecord Instance;
  return Instance;
}

struct TTold
{
  QString Vault;
  TWrittenItem Item;
};

// The writes not yet told to the views. A writer hands them over here under the lock and one
// queued call, which carries nothing, tells them all on the main thread; so a worker's writes
// reach the views in their order without any data crossing threads outside our lock.
struct TTelling
{
  QMutex Lock;
  std::vector<TTold> Waiting;
  bool Posted = false;
};

TTelling& Telling()
{
  static TTelling Instance;
  return Instance;
}

void TellWaiting()
{
  std::vector<TTold> Told;
  {
    TTelling& T = Telling();
    QMutexLocker Locker(&T.Lock);
    Told.swap(T.Waiting);
    T.Posted = false;
  }
  for (const TTold& Write : Told)
    emit Notifier().ItemChanged(Write.Vault, Write.Item.ID, TItemType(Write.Item.ItemType), Write.Item.Change);
  if (!Told.empty())
    emit Notifier().ItemChangesTold();
}

void Tell(const QString& Vault, const std::vector<TWrittenItem>& Written)
{
  // Without an application there is no main loop, so nobody can be told.
  QCoreApplication* Application = QCoreApplication::instance();
  if (!Application)
    return;
  TTelling& T = Telling();
  QMutexLocker Locker(&T.Lock);
  for (const TWrittenItem& Item : Written)
    T.Waiting.push_back({Vault, Item});
  if (T.Posted)
    return;
  T.Posted = true;
  Notifier();  // made, and placed on the main thread, before a worker could make it
  QMetaObject::invokeMethod(Application, &TellWaiting, Qt::QueuedConnection);
}

void Add(const QString& Vault, const std::vector<TWrittenItem>& Written)
{
  {
    TRecord& R = Record();
    QMutexLocker Locker(&R.Lock);
    for (const TWrittenItem& Item : Written)
    {
      R.Notes.push_back({R.Next++, Vault, Item.ItemType, Item.ID});
      if (R.Notes.size() > static_cast<size_t>(TChangedItems::Kept))
        R.Notes.pop_front();
    }
  }
  Tell(Vault, Written);
}
}

uint64_t TChangedItems::Mark()
{
  TRecord& R = Record();
  QMutexLocker Locker(&R.Lock);
  return R.Next;
}

void TChangedItems::Note(TDB& DB, int32_t ItemType, int64_t ID, TItemChange Change)
{
  if (DB.InTransaction(1))
    DB.FUncommittedChanges.push_back({ItemType, ID, Change});
  else
    Add(DB.DatabaseName(), {{ItemType, ID, Change}});
}

std::optional<QList<int64_t>> TChangedItems::Since(uint64_t& Mark, const QString& Vault, int32_t ItemType)
{
  TRecord& R = Record();
  QMutexLocker Locker(&R.Lock);
  const uint64_t From = Mark;
  Mark = R.Next;
  // The note right after the mark must still be kept (or none was made since).
  if (!R.Notes.empty() && R.Notes.front().Mark > From)
    return std::nullopt;
  QList<int64_t> IDs;
  QSet<int64_t> Met;
  for (auto Note = R.Notes.rbegin(); Note != R.Notes.rend() && Note->Mark >= From; ++Note)
    if (Note->ItemType == ItemType && Note->Vault == Vault && !Met.contains(Note->ID))
    {
      // A write of unknown items of the type: which ones changed is not known here.
      if (Note->ID == 0)
        return std::nullopt;
      Met.insert(Note->ID);
      IDs << Note->ID;
    }
  return IDs;
}

void TellWrittenItemsNow()
{
  QCoreApplication* Application = QCoreApplication::instance();
  if (Application && QThread::currentThread() == Application->thread())
    TellWaiting();
}

void TChangedItems::Committed(TDB& DB)
{
  if (DB.FUncommittedChanges.empty())
    return;
  Add(DB.DatabaseName(), DB.FUncommittedChanges);
  DB.FUncommittedChanges.clear();
}

void TChangedItems::Dropped(TDB& DB)
{
  DB.FUncommittedChanges.clear();
}
