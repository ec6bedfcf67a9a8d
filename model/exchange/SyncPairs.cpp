/*
 * Keeps the pairs of item ids that link two vaults, held in memory from database 1's point of view
 * whichever file stores them. The constructor picks that file, and SwapSides converts the ids
 * around access to stored rows; swapping twice restores them, so the same call goes both ways.
 */
#include "model/exchange/SyncPairs.h"

#include <utility>

#include "foundation/db/DB.h"

int32_t StoredDBID(TDB& DB)
{
  return DB.ReadFieldAsInteger(QStringLiteral("select ID from DBParams"));
}

TSyncPairs::TSyncPairs(TDB& DB1, TDB& DB2, int32_t idSet, TSyncType SyncType) : FDB(&DB1)
{
  FList = std::make_unique<TSyncInfoList>(DB1, SyncType);
  FList->Load(StoredDBID(DB2), idSet);
  if (FList->Count() > 0)
    return;
  FDB = &DB2;
  FList = std::make_unique<TSyncInfoList>(DB2, SyncType);
  FList->Load(StoredDBID(DB1), idSet);
  FInOther = true;
  SwapSides();
}

TSyncPairs::~TSyncPairs() = default;

void TSyncPairs::SwapSides()
{
  if (!FInOther)
    return;
  for (int I = 0; I < FList->Count(); ++I)
  {
    TSyncInfo* Info = FList->Get(I);
    std::swap(Info->FidLocalRecord, Info->FidRecord);
  }
}

TSyncInfo* TSyncPairs::Add(int64_t idLocal, int64_t idRemote)
{
  return FList->Get(FList->Add(idRemote, idLocal, 0, QString()));
}

void TSyncPairs::Delete(int Index)
{
  TSyncInfo* Info = FList->Get(Index);
  // The stored row is found by the id of the file that keeps it.
  if (FInOther)
    std::swap(Info->FidLocalRecord, Info->FidRecord);
  // Inside a write the step holds open on that file, the row goes with it.
  FList->Delete(Index, FDB->InTransaction(1));
}

void TSyncPairs::Store()
{
  SwapSides();
  try
  {
    FList->Store(false, false);
  }
  catch (...)
  {
    // The list is still in the file's point of view here; without this swap, later lookups would
    // confuse local and remote ids.
    SwapSides();
    throw;
  }
  SwapSides();
}

int TSyncPairs::IndexOf(bool Local, int64_t id) const
{
  return FList->IndexOfSyncInfo(Local, id);
}

bool TSyncPairs::Translate(int64_t id, bool ToRemote, int64_t& Other) const
{
  // The search runs on the side the id comes from, so ToRemote also serves as the Local flag.
  const int Index = IndexOf(ToRemote, id);
  if (Index < 0)
    return false;
  const TSyncInfo* Info = FList->Get(Index);
  Other = ToRemote ? Info->FidRecord : Info->FidLocalRecord;
  return true;
}
