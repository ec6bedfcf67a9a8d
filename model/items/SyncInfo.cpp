/*
 * Keeps the pairs of local and remote records of one sync peer in memory and writes them to
 * SyncInfoView. Load fixes the peer and partition and fills the list; AddNew and Add then bring in
 * new records, the setters flag changed ones, and Store writes just those, in an insert pass
 * followed by an update pass. The time written is worked out by StoredStamp at the moment of the
 * write. Deletes do not wait for Store but go to the database directly.
 */
#include "model/items/SyncInfo.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/ItemType.h"
#include "model/items/ItemUtils.h"
#include "foundation/core/StatusDisplay.h"
#include "model/items/WriteTransaction.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace
{
constexpr double Millisecond = 1.0 / 86400000.0;
constexpr double HalfMillisecond = Millisecond / 2;

// The sync type and the device are set into the text, while the partition and the record's values
// are parameters, so one prepared insert serves all records of a list.
const char* const InsertSQL =
  "insert into SyncInfoView (SyncType,idDevice,idDatabase,idRecord,Hash,idLocalRecord,LastChanged,IDStr) "
  "values(%1,%2,:P0,:P1,:P2,:P3,:P4,:P5)";
// StoreToSQL recognises the insert by this count, so it must match the parameters of InsertSQL and
// differ from those of UpdateSQL (seven).
constexpr int InsertParamCount = 6;
// %2 moves the record to another partition, or is empty.
const char* const UpdateSQL =
  "update SyncInfoView set Hash=:P0,idRecord=:P1,LastChanged=:P2,IDStr=:P3%2 "
  "where SyncType=%1 and idDevice=:P4 and idDatabase=:P5 and idLocalRecord=:P6";

QString InsertText(const TSyncInfoList& List)
{
  return QString::fromLatin1(InsertSQL).arg(int(List.SyncType())).arg(List.idDevice());
}

// MoveTo 0 leaves the partition alone; 5, for example, appends ",idDatabase=5" to the set clause.
QString UpdateText(const TSyncInfoList& List, int32_t MoveTo)
{
  return QString::fromLatin1(UpdateSQL)
    .arg(int(List.SyncType()))
    .arg(MoveTo != 0 ? QStringLiteral(",idDatabase=") + QString::number(MoveTo) : QString());
}
}

// ---------------------------------------------------------------------------------------------
// TSyncInfo

TSyncInfo::TSyncInfo(TSyncInfoList* List) : FList(List) {}

void TSyncInfo::LoadFromSQL(TSQL& Row)
{
  FidRecord = Row.Fields(0).IsNull() ? 0 : Row.Fields(0).AsInt64();
  FHash = Row.Fields(1).IsNull() ? 0 : Row.Fields(1).AsInteger();
  FidLocalRecord = Row.Fields(2).IsNull() ? 0 : Row.Fields(2).AsInt64();
  FLastChanged = AsDateTime(Row.Fields(3));
  const QString Text = Row.Fields(4).IsNull() ? QString() : Row.Fields(4).AsString();
  // Only the first comma splits: "a,b,c" gives "a" and "b,c", which IDStrColumn joins to the same
  // text again.
  const qsizetype Comma = Text.indexOf(',');
  FIDStr = Comma < 0 ? Text : Text.left(Comma);
  FID2Str = Comma < 0 ? QString() : Text.mid(Comma + 1);
  // The row exists in the database already, so neither pass of a later Store may write it until a
  // setter changes it.
  FIsNew = false;
  FChanged = false;
}

QString TSyncInfo::IDStrColumn() const
{
  return FID2Str.isEmpty() ? FIDStr : FIDStr + ',' + FID2Str;
}

void TSyncInfo::StoreToSQL(TSQL& Statement, int32_t idDatabase)
{
  if (Statement.ParamCount() == InsertParamCount)
  {
    if (!FIsNew)
      return;
    Statement.Params(0).SetAsInteger(idDatabase != 0 ? idDatabase : FList->idDatabase());
    Statement.Params(1).SetAsInt64(FidRecord);
    Statement.Params(2).SetAsInteger(FHash);
    Statement.Params(3).SetAsInt64(FidLocalRecord);
    SetAsDateTime(Statement.Params(4), StoredStamp());
    Statement.Params(5).SetAsString(IDStrColumn());
    Statement.ExecQuery();
    // The insert wrote the current values, changes since creation included, so both flags go and
    // the update pass skips this record.
    FIsNew = false;
    FChanged = false;
  }
  else
  {
    if (!FChanged)
      return;
    Statement.Params(0).SetAsInteger(FHash);
    Statement.Params(1).SetAsInt64(FidRecord);
    SetAsDateTime(Statement.Params(2), StoredStamp());
    Statement.Params(3).SetAsString(IDStrColumn());
    Statement.Params(4).SetAsInteger(FList->idDevice());
    // The where clause names the partition the list was loaded from, even when the statement's
    // text moves the row to another one.
    Statement.Params(5).SetAsInteger(FList->idDatabase());
    Statement.Params(6).SetAsInt64(FidLocalRecord);
    Statement.ExecQuery();
    FChanged = false;
  }
}

void TSyncInfo::Store(int32_t idDatabase, bool InTransaction)
{
  TDB& DB = FList->DB();
  TWriteTransaction Transaction(DB, InTransaction);
  // The insert takes the partition as a parameter. The update already carries it in its text and
  // gets 0 here. A record neither new nor changed writes nothing.
  if (FIsNew)
    StoreToSQL(DB.PrepareWriteSQL(1, InsertText(*FList)), idDatabase);
  else if (FChanged)
    StoreToSQL(DB.PrepareWriteSQL(1, UpdateText(*FList, idDatabase)), 0);
  Transaction.Commit();
}

void TSyncInfo::SetidRecord(int64_t Value) { SetField(FidRecord, Value); }
void TSyncInfo::SetidLocalRecord(int64_t Value) { SetField(FidLocalRecord, Value); }
void TSyncInfo::SetID2Str(const QString& Value) { SetField(FID2Str, Value); }
void TSyncInfo::SetHash(int32_t Value) { SetField(FHash, Value); }

void TSyncInfo::SetLastChanged(TDateTime Value)
{
  // Set even when the value is the same as before, so that a record written for another reason
  // keeps this time. An equal value alone does not cause a write.
  FStamped = true;
  SetField(FLastChanged, Value);
}

// This does not flag the record as changed: the version counts only when the record is written
// because it is new or a setter changed it.
void TSyncInfo::SetHandledVersion(TDateTime Version, bool ItemID)
{
  FVersioned = true;
  FVersionOfItem = ItemID;
  FVersion = Version;
}

// A time from SetLastChanged wins over a handled version, and without either the present moment is
// used. Take a store at 10:00:00.500: an unchanged item of version 10:00:00.200 gives .499, one of
// version .500 gives .500. If the item has changed since, its handled version .200 is stored, so
// the newer change is later than the record.
TDateTime TSyncInfo::StoredStamp() const
{
  if (FStamped)
    return FLastChanged;
  const TDateTime Now = Clock::Now();
  if (!FVersioned)
    return Now;
  if (!FVersionOfItem)
    return std::max(FVersion, Now - Millisecond);
  // Read through the read transaction: what other connections committed, not this run's own
  // uncommitted writes (an item the run stored counts as changed and gets its own version).
  TSQL& SQL = FList->DB().PrepareReadSQL(
    EditViewSQL(GetItemType(FidLocalRecord), "select LastChanged from %1 where %2=:P0"));
  SQL.Params(0).SetAsInt64(FidLocalRecord);
  TStatementCloser Closer(SQL);
  SQL.ExecQuery();
  // Times are fractions of a day in floating point, so a difference under half a millisecond
  // counts as equal. An item that is not found counts as changed and gets the handled version.
  const bool Unchanged = !SQL.Eof() && std::abs(AsDateTime(SQL.Fields(0)) - FVersion) < HalfMillisecond;
  return Unchanged ? std::max(FVersion, Now - Millisecond) : FVersion;
}

void TSyncInfo::SetIDStr(const QString& Value)
{
  if (FIDStr == Value)
    return;
  // The second id belongs to the first, so a caller that sets both must call SetIDStr before
  // SetID2Str; the other order loses the second one. An equal first id leaves it in place.
  FID2Str.clear();
  SetField(FIDStr, Value);
}

// ---------------------------------------------------------------------------------------------
// TSyncInfoList

TSyncInfoList::TSyncInfoList(TDB& DB, TSyncType SyncType) : FDB(DB), FSyncType(SyncType) {}

void TSyncInfoList::Load(int32_t idDevice, int32_t idDatabase)
{
  Clear();
  FidDevice = idDevice;
  FidDatabase = idDatabase;
  TSQL& SQL = FDB.PrepareReadSQL(
    QStringLiteral("select idRecord,Hash,idLocalRecord,LastChanged,IDStr from SyncInfoView "
                   "where SyncType=%1 and idDevice=%2 and idDatabase=:P0")
      .arg(int(FSyncType))
      .arg(idDevice));
  SQL.Params(0).SetAsInteger(idDatabase);
  TStatementCloser Closer(SQL);
  // AddNew makes a record flagged as new, and LoadFromSQL takes that flag away again.
  for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
    AddNew()->LoadFromSQL(SQL);
}

void TSyncInfoList::Store(bool ShowProgress, bool InTransaction)
{
  if (FItems.empty())
    return;
  if (ShowProgress)
    StatusNextStep();
  const int N = Count();
  // A failed store rolls its writes back, so the records it had written must count as unwritten
  // again: otherwise the next store would skip them and the pairs would be lost.
  std::vector<std::pair<bool, bool>> Flags;
  // The flags are copied before the first write, because StoreToSQL clears them record by record
  // as it goes.
  Flags.reserve(N);
  for (const auto& Info : FItems)
    Flags.emplace_back(Info->FIsNew, Info->FChanged);
  try
  {
    TWriteTransaction Transaction(FDB, InTransaction);
    const int Maximum = 2 * N - 1;
    TSQL& Insert = FDB.PrepareWriteSQL(1, InsertText(*this));
    for (int I = 0; I < N; ++I)
    {
      FItems[I]->StoreToSQL(Insert, 0);
      if (ShowProgress)
        StatusProgress(I + 1, Maximum);
    }
    // Records inserted just above have lost their changed flag, so this pass reaches only those
    // that were in the database before.
    TSQL& Update = FDB.PrepareWriteSQL(1, UpdateText(*this, 0));
    for (int I = 0; I < N; ++I)
    {
      FItems[I]->StoreToSQL(Update, 0);
      if (ShowProgress)
        StatusProgress(I + 1 + N, Maximum);
    }
    Transaction.Commit();
  }
  catch (...)
  {
    // Both flags go back to their state before the call and the exception goes on to the caller,
    // who can then store again.
    for (int I = 0; I < N; ++I)
      std::tie(FItems[I]->FIsNew, FItems[I]->FChanged) = Flags[I];
    throw;
  }
}

TSyncInfo* TSyncInfoList::AddNew()
{
  return Append(std::make_unique<TSyncInfo>(this));
}

int TSyncInfoList::Add(int64_t idRecord, int64_t idLocalRecord, int32_t Hash, const QString& IDStr,
                       const QString& ID2Str)
{
  // The fields are set directly and not through the setters, so the record is new but not flagged
  // as changed; being new is enough for Store to insert it.
  TSyncInfo* Info = AddNew();
  Info->FidRecord = idRecord;
  Info->FidLocalRecord = idLocalRecord;
  Info->FHash = Hash;
  Info->FIDStr = IDStr;
  Info->FID2Str = ID2Str;
  return Count() - 1;
}

int TSyncInfoList::Add(int64_t idRecord, int64_t idLocalRecord, const QString& IDStr, const QString& ID2Str)
{
  return Add(idRecord, idLocalRecord, 0, IDStr, ID2Str);
}

// Works in the loaded peer and partition. For a record that was never stored the statement matches
// no row and does no harm. The caller provides the transaction.
void TSyncInfoList::DeleteStored(int64_t idLocalRecord)
{
  TSQL& SQL = FDB.PrepareWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=%2 "
                                                    "and idDatabase=:P0 and idLocalRecord=:P1")
                                       .arg(int(FSyncType))
                                       .arg(FidDevice));
  SQL.Params(0).SetAsInteger(FidDatabase);
  SQL.Params(1).SetAsInt64(idLocalRecord);
  SQL.ExecQuery();
}

void TSyncInfoList::Delete(int Index, bool InTransaction)
{
  if (Index == -1)
    return;
  // The id is read first because the record leaves the list only after the commit: if the delete
  // fails, the list still has it.
  const int64_t idLocal = Get(Index)->FidLocalRecord;
  TWriteTransaction Transaction(FDB, InTransaction);
  DeleteStored(idLocal);
  Transaction.Commit();
  Erase(Index);
}

void TSyncInfoList::Delete(const QString& IDs, bool InTransaction)
{
  TWriteTransaction Transaction(FDB, InTransaction);
  for (const QString& ID : SplitIDs(IDs))
  {
    bool Ok = false;
    const int64_t idLocal = ID.toLongLong(&Ok);
    // Text that is no number is passed over, so "12,x,15" handles 12 and 15.
    if (!Ok)
      continue;
    // Looked up anew for each id, since an Erase shifts the records behind it.
    const int Index = IndexOfSyncInfo(true, idLocal);
    if (Index < 0)
      continue;
    DeleteStored(idLocal);
    Erase(Index);
  }
  Transaction.Commit();
}

// The peer and partition come from the arguments and need not be the loaded ones.
void TSyncInfoList::DeleteAll(int32_t idDevice, int32_t idDatabase)
{
  TWriteTransaction Transaction(FDB, false);
  TSQL& SQL = FDB.PrepareWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=%2 "
                                                    "and idDatabase=:P0")
                                       .arg(int(FSyncType))
                                       .arg(idDevice));
  SQL.Params(0).SetAsInteger(idDatabase);
  SQL.ExecQuery();
  Transaction.Commit();
}

// When several records share an id the last one is found, whereas FindID stops at the first.
int TSyncInfoList::IndexOfSyncInfo(bool Local, int64_t id) const
{
  return LastIndexOf([&](const TSyncInfo& Info) { return (Local ? Info.FidLocalRecord : Info.FidRecord) == id; });
}

int TSyncInfoList::IndexOfSyncInfo(int32_t idRecord) const
{
  return IndexOfSyncInfo(false, static_cast<int64_t>(idRecord));
}

int TSyncInfoList::IndexOfSyncInfo(const QString& IDStr) const
{
  return LastIndexOf([&](const TSyncInfo& Info) { return Info.FIDStr == IDStr; });
}

// Both ids are tested record by record, so an earlier remote match wins over a later local one.
// With the pairs (local 1, remote 5) and (local 5, remote 9), id 5 gives 1, but 9 with LocalOnly.
bool TSyncInfoList::FindID(int64_t id, int64_t& Other, bool LocalOnly) const
{
  for (const auto& Info : FItems)
  {
    if (Info->FidLocalRecord == id)
    {
      Other = Info->FidRecord;
      return true;
    }
    if (!LocalOnly && Info->FidRecord == id)
    {
      Other = Info->FidLocalRecord;
      return true;
    }
  }
  return false;
}

bool TSyncInfoList::FindID(int64_t idLocal, QString& IDStr) const
{
  for (const auto& Info : FItems)
    if (Info->FidLocalRecord == idLocal)
    {
      IDStr = Info->FIDStr;
      return true;
    }
  return false;
}

bool TSyncInfoList::FindIDs(int64_t id1, int64_t id2) const
{
  // Two empty ids count as paired without a search. If just one is 0, a record must really hold 0
  // on that side.
  if (id1 == 0 && id2 == 0)
    return true;
  for (const auto& Info : FItems)
    if ((Info->FidLocalRecord == id1 && Info->FidRecord == id2) || (Info->FidRecord == id1 && Info->FidLocalRecord == id2))
      return true;
  return false;
}
