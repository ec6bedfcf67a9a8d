#include "foundation/db/ChangedItems.h"

#include "foundation/db/DB.h"

#include <QMutex>
#include <QSet>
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

void Add(const QString& Vault, const std::vector<std::pair<int32_t, int64_t>>& Written)
{
  TRecord& R = Record();
  QMutexLocker Locker(&R.Lock);
  for (const auto& [ItemType, ID] : Written)
  {
    R.Notes.push_back({R.Next++, Vault, ItemType, ID});
    if (R.Notes.size() > static_cast<size_t>(TChangedItems::Kept))
      R.Notes.pop_front();
  }
}
}

uint64_t TChangedItems::Mark()
{
  TRecord& R = Record();
  QMutexLocker Locker(&R.Lock);
  return R.Next;
}

void TChangedItems::Note(TDB& DB, int32_t ItemType, int64_t ID)
{
  if (DB.InTransaction(1))
    DB.FUncommittedChanges.emplace_back(ItemType, ID);
  else
    Add(DB.DatabaseName(), {{ItemType, ID}});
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
      Met.insert(Note->ID);
      IDs << Note->ID;
    }
  return IDs;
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
