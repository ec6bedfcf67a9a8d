/*
 * Moves sync profiles between memory and the rows of ThreadView, and deletes a profile together
 * with the data it brought in. Rows come in through LoadRows, which appends a fresh profile and
 * lets it fill itself by column position; they go out through Store, which hands StoreToSQL to an
 * update and, failing that, an insert. The column order therefore lives in several places:
 * LoadFields with LoadFromSQL, and both statements of Store with StoreToSQL. A new column has to
 * be added to all of them. The modified flag links the setters to Store and is cleared by loading
 * and by storing.
 */
#include "model/items/ThreadParam.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/Params.h"
#include "model/items/SyncThreads.h"
#include "model/items/WriteTransaction.h"

// ---------------------------------------------------------------------------------------------
// TThreadParam

TThreadParam::TThreadParam(TThreadParamList* List)
  : TStampedRecord(Clock::Now()), FList(List), FidThreadParam(CreateID(int32_t(100)))
{
  // The callback holds this object's address, so the profile must stay where it was built; the
  // header rules out copying for that.
  FParams.OnChange = [this] { Changed(); };
}

void TThreadParam::SetSyncType(TSyncType Value) { SetField(FSyncType, Value); }
void TThreadParam::SetName(const QString& Value) { SetField(FName, Value); }
void TThreadParam::SetURL(const QString& Value) { SetField(FURL, Value); }
void TThreadParam::SetItemTypes(TItemTypes Value) { SetField(FItemTypes, Value); }
void TThreadParam::SetLogin(const QString& Value) { SetField(FLogin, Value); }
void TThreadParam::SetPassword(const QString& Value) { SetField(FPassword, Value); }
void TThreadParam::SetRun(TThreadRuns Value) { SetField(FRun, Value); }
void TThreadParam::SetRunEvery(int32_t Value) { SetField(FRunEvery, Value); }
void TThreadParam::SetDirection(TSyncDirection Value) { SetField(FDirection, Value); }
void TThreadParam::SetDeleteItems(bool Value) { SetField(FDeleteItems, Value); }

// Works on a copy of the mask: FItemTypes keeps the types that are not enabled, and StoreToSQL
// writes them back unchanged.
TItemTypes TThreadParam::GetItemTypes() const
{
  TItemTypes Result = 0;
  for (int Type = 0; Type < ItemTypeCount; ++Type)
    if ((FItemTypes & ItemTypeBit(TItemType(Type))) && Params::IsItemEnabled(TItemType(Type)))
      Result |= ItemTypeBit(TItemType(Type));
  return Result;
}

void TThreadParam::LoadFromSQL(TSQL& Row)
{
  // A null column reads as 0 or an empty text, so a null DeleteItems loads as false although a new
  // profile starts with true.
  auto Int = [&](int Column) { return Row.Fields(Column).IsNull() ? 0 : Row.Fields(Column).AsInteger(); };
  auto UTF8 = [&](int Column) { return Row.Fields(Column).IsNull() ? QString() : Row.Fields(Column).AsUTF8String(); };
  // Replaces the random id the constructor drew, so a later Store updates this row.
  FidThreadParam = Int(0);
  FSyncType = TSyncType(Int(2));
  FName = UTF8(3);
  FURL = UTF8(4);
  FItemTypes = TItemTypes(Int(5));
  const QString Login = UTF8(6);
  const qsizetype Bar = Login.indexOf('|');
  // Only the first bar separates: "ann|x|y" gives login "ann" and password "x|y".
  if (Bar >= 0)
  {
    FLogin = Login.left(Bar);
    FPassword = Login.mid(Bar + 1);
  }
  // Loading is no change: the stored settings come in without notification, so the stored
  // last-changed time stays what it was.
  FParams.LoadText(Row.Fields(7).IsNull() ? QString() : Row.Fields(7).AsString());
  FRun = TThreadRuns(Int(8));
  FRunEvery = Int(9);
  FDirection = TSyncDirection(Int(10));
  FDeleteItems = Int(11) == 1;
  // Set directly, as are the fields above: the setters would stamp the current time and flag the
  // profile modified.
  FLastChanged = AsDateTime(Row.Fields(1));
  FModified = false;
}

void TThreadParam::StoreToSQL(TSQL& Statement)
{
  SetAsDateTime(Statement.Params(0), FLastChanged);
  Statement.Params(1).SetAsInteger(FSyncType);
  Statement.Params(2).SetAsUTF8String(FName);
  Statement.Params(3).SetAsUTF8String(FURL);
  Statement.Params(4).SetAsInteger(int32_t(FItemTypes));
  // The bar is written even when both parts are empty, so that loading finds one and sets both
  // fields.
  Statement.Params(5).SetAsUTF8String(FLogin + '|' + FPassword);
  Statement.Params(6).SetAsString(FParams.Text());
  Statement.Params(7).SetAsInteger(FRun);
  Statement.Params(8).SetAsInteger(FRunEvery);
  Statement.Params(9).SetAsInteger(FDirection);
  Statement.Params(10).SetAsInteger(FDeleteItems ? 1 : 0);
  // The id comes last because the update needs it in its where clause; the insert lists its
  // columns in the same order, so one binding serves both.
  Statement.Params(11).SetAsInteger(FidThreadParam);
  Statement.ExecQuery();
  FModified = false;
}

void TThreadParam::Store(bool InTransaction)
{
  if (!FModified)
    return;
  TDB& DB = FList->DB();
  TWriteTransaction Transaction(DB, InTransaction);
  UpdateElseInsert(DB,
                   QStringLiteral("update ThreadView set LastChanged=:P0,SyncType=:P1,Name=:P2,URL=:P3,ItemTypes=:P4,"
                                  "Login=:P5,Params=:P6,Run=:P7,RunEvery=:P8,Direction=:P9,DeleteItems=:P10 "
                                  "where idThread=:P11"),
                   QStringLiteral("insert into ThreadView (LastChanged,SyncType,Name,URL,ItemTypes,Login,Params,Run,"
                                  "RunEvery,Direction,DeleteItems,idThread) "
                                  "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11)"),
                   [this](TSQL& Statement) { StoreToSQL(Statement); });
  Transaction.Commit();
}

// ---------------------------------------------------------------------------------------------
// TThreadParamList

const QString TThreadParamList::LoadFields =
  QStringLiteral("idThread,LastChanged,SyncType,Name,URL,ItemTypes,Login,Params,Run,RunEvery,Direction,DeleteItems");

TThreadParamList::TThreadParamList(TDB& DB) : FDB(DB) {}

void TThreadParamList::LoadRows(TSQL& SQL)
{
  TStatementCloser Closer(SQL);
  for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
    AddNew()->LoadFromSQL(SQL);
}

void TThreadParamList::LoadAll()
{
  Clear();
  // Rows with a null SyncType are left out too, since the comparison is not true for them.
  LoadRows(FDB.PrepareReadSQL(QStringLiteral("select %1 from ThreadView where SyncType>0").arg(LoadFields)));
}

void TThreadParamList::Load(int64_t idThreadParam)
{
  Clear();
  // No filter on SyncType here, unlike LoadAll. An unknown id leaves the list empty.
  TSQL& SQL = FDB.PrepareReadSQL(QStringLiteral("select %1 from ThreadView where idThread=:P0").arg(LoadFields));
  SQL.Params(0).SetAsInt64(idThreadParam);
  LoadRows(SQL);
}

void TThreadParamList::Store(bool InTransaction)
{
  StoreAll(FDB, InTransaction);
}

TThreadParam* TThreadParamList::AddNew()
{
  return Append(std::make_unique<TThreadParam>(this));
}

int TThreadParamList::IndexOfParam(int32_t id) const
{
  return LastIndexOf([&](const TThreadParam& Param) { return Param.FidThreadParam == id; });
}

TThreadParam* TThreadParamList::FindParam(int32_t id) const
{
  const int Index = IndexOfParam(id);
  return Index < 0 ? nullptr : Get(Index);
}

bool TThreadParamList::DeleteParam(int32_t id)
{
  const int Index = IndexOfParam(id);
  if (Index < 0)
    return false;
  // This reference is used by DeleteWith below, so the profile has to stay in the list until the
  // last of those calls.
  TThreadParam& Param = *Get(Index);
  TerminateSyncThread(id);

  TWriteTransaction Transaction(FDB, false);
  FDB.ExecWriteSQL(1, QStringLiteral("delete from ThreadView where idThread=:P0"), id, true);
  // The synchronisers wrote these ids; they are bound as numbers, and a value that does not
  // read as one names nothing to delete.
  auto DeleteWith = [&](const QString& Key, std::initializer_list<const char*> Statements) {
    bool Ok = false;
    const int64_t Value = Param.FParams.Value(Key).trimmed().toLongLong(&Ok);
    if (!Ok)
      return;
    for (const char* Statement : Statements)
      FDB.ExecWriteSQL(1, QString::fromLatin1(Statement), Value, true);
  };
  // With a Color setting the calendar goes whatever its account; without one, a calendar of
  // account 1 is spared.
  if (!Param.FParams.Value(QStringLiteral("Color")).isEmpty())
    DeleteWith(QStringLiteral("idCalendar"), {"delete from CalendarEditView where idCalendar=:P0"});
  else
    DeleteWith(QStringLiteral("idCalendar"), {"delete from CalendarEditView where idAccount<>1 and idCalendar=:P0"});
  // Tasks and to-dos of the category are deleted as well, ahead of the category row they refer to.
  DeleteWith(QStringLiteral("CategoryID"),
             {"delete from TaskEditView where Category=:P0", "delete from ToDoEditView where Category=:P0",
              "delete from Categories where idCategory=:P0"});
  DeleteWith(QStringLiteral("TreeID"), {"delete from ToDoListEditView where idAccount<>1 and idToDoList=:P0"});
  FDB.ExecWriteSQL(1, QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=:P0").arg(int(stiCalFeed)),
                   id, true);
  // The list is changed only after the commit, so a statement that throws leaves the profile in
  // it.
  Transaction.Commit();
  Erase(Index);
  return true;
}
