/*
 * Holds the trees that group notes or to-dos, and reads and writes them through SQL that UseViews
 * builds for each kind. A tree is spread over two rows, one with its shared data and one with the
 * user's selection and position; each has its own modified flag, and Store writes just the flagged
 * ones. The concrete lists set the name prefix and call UseViews in their constructors, which the
 * account loads and storing depend on. GetDefault ties it together: it loads, picks the first
 * writable tree or else adds and stores one.
 */
#include "model/types/TreeInfo.h"

#include "foundation/core/Clock.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/items/ItemType.h"
#include "model/items/ItemUtils.h"
#include "model/items/WriteTransaction.h"

namespace
{
constexpr int NewTreeText = /*lang*/ 1926;
const QString SubscriptionPrefix = QStringLiteral("_$subscription$_");
// ReadAccess among the load columns.
constexpr int ReadAccessColumn = 7;
}

// ---------------------------------------------------------------------------------------------
// TTreeInfo

TTreeInfo::TTreeInfo(TTreeInfoList* List, TItemType ItemType)
  : TZELKItem(List, ItemType), FidAccount(List->FDefaultidAccount)
{
}

TTreeInfo::TTreeInfo(TTreeInfoList* List, TFromRow Row) : TZELKItem(List, Row) {}

TTreeInfoList* TTreeInfo::GetTreeList() const
{
  return static_cast<TTreeInfoList*>(FList);
}

bool TTreeInfo::GetNetworkReadOnly() const
{
  return FSubs || TZELKItem::GetNetworkReadOnly();
}

bool TTreeInfo::GetStatusReadOnly() const
{
  return FSubs || TZELKItem::GetStatusReadOnly();
}

void TTreeInfo::SetidAccount(int32_t Value)
{
  if (Value == FidAccount)
    return;
  DoBeforeChange();
  FidAccount = Value;
  Changed();
}

void TTreeInfo::SetName(const QString& Value)
{
  if (GetReadOnly() || Value == FSubject)
    return;
  DoBeforeChange();
  FSubject = Value;
  Changed();
}

// Sets the change time and the modified flag itself, because it doesn't go through Changed as
// SetName does.
void TTreeInfo::SetColor(int32_t Value)
{
  if (GetReadOnly() || Value == FColor)
    return;
  FColor = Value;
  FLastChanged = Clock::Now();
  FModified = true;
}

// Flags the user's row only, so choosing an item leaves the tree's change time and shared row
// alone.
void TTreeInfo::SetSelectedItem(int64_t Value)
{
  if (Value == FSelectedItem)
    return;
  FSelectedItem = Value;
  FUserDataModified = true;
}

void TTreeInfo::Assign(const TZELKItem& Item, bool FullCopy)
{
  if (GetReadOnly() && !FullCopy)
    return;
  // The cast gives null for an item that is no tree; such a source, or the tree itself, skips this
  // block and goes straight to the base class.
  if (const auto* Source = dynamic_cast<const TTreeInfo*>(&Item); Source && Source != this)
  {
    FSubject = Source->FSubject;
    SetColor(Source->FColor);
  }
  TZELKItem::Assign(Item, FullCopy);
}

void TTreeInfo::LoadFromSQL(TFbSQL& Row)
{
  SetidItem(Row.Fields(0).AsInteger());
  FLastChanged = AsDateTime(Row.Fields(1));
  FSubject = Row.Fields(2).AsUTF8String();
  // The prefix is turned into the flag and cut off: "_$subscription$_Team" loads as a subscribed
  // tree named "Team". StoreToSQL puts it back, so the flag survives a round trip.
  FSubs = FSubject.startsWith(SubscriptionPrefix);
  if (FSubs)
    FSubject.remove(0, SubscriptionPrefix.size());
  FColor = Row.Fields(3).AsInteger();
  FSelectedItem = Row.Fields(4).AsInt64();
  FIndex = Row.Fields(5).AsInteger();
  FidEditor = Row.Fields(6).AsInteger();
  FReadAccess = Row.Fields(7).AsInt64();
  FWriteAccess = Row.Fields(8).AsInt64();
  FidAccount = Row.Fields(9).AsInteger();
  FModified = false;
  FUserDataModified = false;
  FIsStored = true;
  FSubjectOrig = FSubject;
}

void TTreeInfo::StoreToSQL(TFbSQL& Statement)
{
  // This order has to match the placeholders in UseViews, where the update and the insert number
  // their values alike and both end with the id.
  SetAsDateTime(Statement.Params(0), FLastChanged);
  Statement.Params(1).SetAsUTF8String(FSubs ? SubscriptionPrefix + FSubject : FSubject);
  Statement.Params(2).SetAsInteger(FColor);
  Statement.Params(3).SetAsInt64(FReadAccess);
  Statement.Params(4).SetAsInt64(FWriteAccess);
  Statement.Params(5).SetAsInteger(FidAccount);
  Statement.Params(6).SetAsInteger(static_cast<int32_t>(FidItem));
  Statement.ExecQuery();
  FModified = false;
}

void TTreeInfo::StoreUserDataToSQL(TFbSQL& Statement)
{
  Statement.Params(0).SetAsInt64(FSelectedItem);
  Statement.Params(1).SetAsInteger(FIndex);
  Statement.Params(2).SetAsInteger(static_cast<int32_t>(FidItem));
  Statement.ExecQuery();
  FUserDataModified = false;
}

void TTreeInfo::Store(bool InTransaction)
{
  if (!FModified && !FUserDataModified)
    return;
  TWriteTransaction Transaction(GetDB(), InTransaction);
  // The flag is tested once, before the update is tried. StoreToSQL clears it on each run, and
  // that doesn't keep the insert from following when the update finds no row.
  if (FModified)
    UpdateElseInsert(GetDB(), FList->FStoreUpdSQL, FList->FStoreNewSQL, [this](TSQL& SQL) { StoreToSQL(SQL); });
  if (FUserDataModified)
    UpdateElseInsert(GetDB(), FList->FUserDataUpdSQL, FList->FUserDataNewSQL,
                     [this](TSQL& SQL) { StoreUserDataToSQL(SQL); });
  Transaction.Commit();
  FIsStored = true;
}

// ---------------------------------------------------------------------------------------------
// TTreeInfoList

TTreeInfoList::TTreeInfoList(TDB& DB, TItemType ItemType) : TZELKItemList(DB, ItemType) {}

// The stem fills both the view names and the key column: "NoteTree" gives "update NoteTreeEditView
// ... where idNoteTree=:P6". The index column also becomes the sort order LoadAccount uses.
void TTreeInfoList::UseViews(const QString& Stem, const QString& SelectedColumn, const QString& IndexColumn)
{
  FOrderBy = IndexColumn;
  FStoreUpdSQL = QStringLiteral("update %1EditView set LastChanged=:P0,Name=:P1,Color=:P2,ReadAccess=:P3,"
                                "WriteAccess=:P4,idAccount=:P5 where id%1=:P6")
                   .arg(Stem);
  FStoreNewSQL = QStringLiteral("insert into %1EditView (LastChanged,Name,Color,ReadAccess,WriteAccess,"
                                "idAccount,id%1) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6)")
                   .arg(Stem);
  FUserDataUpdSQL =
    QStringLiteral("update %1UserDataView set %2=:P0,%3=:P1 where id%1=:P2").arg(Stem, SelectedColumn, IndexColumn);
  FUserDataNewSQL = QStringLiteral("insert into %1UserDataView (%2,%3,id%1) values(:P0,:P1,:P2)")
                      .arg(Stem, SelectedColumn, IndexColumn);
}

int32_t TTreeInfoList::GetDefault(int32_t idAccount, bool InTransaction)
{
  if (idAccount != 0)
    LoadAccount(idAccount);
  else
    LoadAll();
  // Takes the first writable tree in load order. When there is none and the account is 0, the new
  // tree keeps the list's default account.
  for (int I = 0; I < Count(); ++I)
    if (!Items(I)->GetReadOnly())
      return static_cast<int32_t>(Items(I)->GetidItem());
  TTreeInfo* Tree = AddNew();
  if (idAccount != 0)
    Tree->SetidAccount(idAccount);
  Tree->Store(InTransaction);
  return static_cast<int32_t>(Tree->GetidItem());
}

TTreeInfo* TTreeInfoList::AddNew()
{
  // Finds the highest number behind the prefix. With the prefix "List ", the names "List 2" and
  // "List 7" lead to "List 8"; a rest that is no number counts as 0, so the first name ends in 1.
  int Highest = 0;
  for (int I = 0; I < Count(); ++I)
  {
    const QString& Name = Items(I)->FSubject;
    if (Name.startsWith(FNewName))
      Highest = std::max(Highest, Name.mid(FNewName.size()).toInt());
  }
  // Worked out before Add, since afterwards the last item would be the new tree itself. It relies
  // on the list being in index order.
  const int32_t Index = Count() > 0 ? Items(Count() - 1)->FIndex + 1 : 0;
  auto* Tree = static_cast<TTreeInfo*>(Add(std::make_unique<TTreeInfo>(this, GetItemType())));
  Tree->FSubject = FNewName + QString::number(Highest + 1);
  Tree->FIndex = Index;
  Tree->FUserDataModified = true;
  Tree->FCreated = TDateTime::FromQDate(QDate(2001, 1, 1));
  Tree->FLastChanged = Tree->FCreated;
  return Tree;
}

void TTreeInfoList::LoadFromSQL(TFbSQL& Statement)
{
  Clear();
  // The column number tells AddRows where the read mask stands, so it has to agree with the field
  // order that TTreeInfo::LoadFromSQL reads.
  AddRows<TTreeInfo>(Statement, ReadAccessColumn, this);
  Statement.Close();
}

void TTreeInfoList::Load(const QString& IDs)
{
  // The ids become part of the SQL text, so they pass through NumericIDList first. When none is
  // left the method returns early and the list keeps its present trees.
  const QString Numbers = NumericIDList(IDs);
  if (Numbers.isEmpty())
    return;
  TSQL& SQL = GetDB().ExecReadSQL(
    QStringLiteral("select %1 from %2 where %3 in(%4)")
      .arg(FLoadFields, FLoadTable, QLatin1String(GetItemTypeInfo(GetItemType()).IDField), Numbers));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TTreeInfoList::LoadAccount(int32_t idAccount)
{
  FDefaultidAccount = idAccount;
  TSQL& SQL = GetDB().PrepareReadSQL(
    QStringLiteral("select %1 from %2 where idAccount=:P0 order by %3").arg(FLoadFields, FLoadTable, FOrderBy));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInteger(idAccount);
  SQL.ExecQuery();
  LoadFromSQL(SQL);
}

void TTreeInfoList::Store(bool InTransaction)
{
  StoreItems(InTransaction);
}

// ---------------------------------------------------------------------------------------------
// TNoteTreeInfoList

TNoteTreeInfoList::TNoteTreeInfoList(TDB& DB) : TTreeInfoList(DB, itNoteTree)
{
  FNewName = GetLangStr(NewTreeText) + u' ';
  UseViews(QStringLiteral("NoteTree"), QStringLiteral("SelectedNote"), QStringLiteral("TreeIndex"));
}

int32_t GetDefaultNoteTree(TDB& DB, int32_t idAccount, bool InTransaction)
{
  return TNoteTreeInfoList(DB).GetDefault(idAccount, InTransaction);
}
