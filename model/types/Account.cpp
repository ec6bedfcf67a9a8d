/*
 * Keeps the accounts in memory and writes back only what changed. An account is spread over
 * separate rows: its name and time of change, the collapsed state, and its position. Each has its
 * own flag, set by a setter and cleared after writing; Store handles the first two, StoreIndex the
 * position. Load fills the fields directly, past the setters, so freshly read accounts count as
 * unchanged. Accounts reach the database through their list, which must therefore outlive them.
 */
#include "model/types/Account.h"

#include "foundation/core/Clock.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/items/WriteTransaction.h"

namespace
{
constexpr int32_t DefaultAccount = 1;

// Gives the number under which GetLangStr finds the default account's name; kinds without a case
// of their own share the last one.
int DefaultNameText(TItemType ItemType)
{
  switch (ItemType)
  {
  case itNote: return 492;
  case itContact: return 237;
  case itToDo: return 3954;
  default: return 3950;
  }
}
}

// ---------------------------------------------------------------------------------------------
// TAccount

QString TAccount::GetName() const
{
  if (FidAccount == DefaultAccount)
    return GetLangStr(DefaultNameText(FList->ItemType()));
  return FName;
}

void TAccount::SetName(const QString& Value)
{
  // Compared with the stored name, not the shown one: the default account can take a new FName
  // here and still show its language text.
  if (Value == FName)
    return;
  FName = Value;
  // Only a change of name moves this time; position and collapsed state leave it alone.
  FLastChanged = Clock::Now();
  FModified = true;
}

void TAccount::SetIndex(int32_t Value)
{
  if (Value == FIndex)
    return;
  FIndex = Value;
  FIndexModified = true;
}

void TAccount::SetCollapsed(bool Value)
{
  if (Value == FCollapsed)
    return;
  FCollapsed = Value;
  FUserDataModified = true;
}

void TAccount::Store(bool InTransaction)
{
  // A changed position alone does not count here, since StoreIndex writes it.
  if (!FModified && !FUserDataModified)
    return;
  TDB& DB = FList->DB();
  // One transaction spans both writes, so the name and the collapsed state are committed together.
  TWriteTransaction Transaction(DB, InTransaction);
  // The update and the insert number their parameters alike, so one function can bind either. The
  // same holds for the statements below.
  if (FModified)
    UpdateElseInsert(DB, QStringLiteral("update Accounts set LastChanged=:P0,Name=:P1 where idAccount=:P2"),
                     QStringLiteral("insert into Accounts (LastChanged,Name,idAccount) values(:P0,:P1,:P2)"),
                     [this](TSQL& Statement) {
                       SetAsDateTime(Statement.Params(0), FLastChanged);
                       Statement.Params(1).SetAsUTF8String(FName);
                       Statement.Params(2).SetAsInteger(FidAccount);
                       Statement.ExecQuery();
                     });
  if (FUserDataModified)
    UpdateElseInsert(DB, QStringLiteral("update AccountUserDataView set Collapsed=:P0 where idAccount=:P1"),
                     QStringLiteral("insert into AccountUserDataView (Collapsed,idAccount) values(:P0,:P1)"),
                     [this](TSQL& Statement) {
                       Statement.Params(0).SetAsInteger(FCollapsed ? 1 : 0);
                       Statement.Params(1).SetAsInteger(FidAccount);
                       Statement.ExecQuery();
                     });
  Transaction.Commit();
  // Cleared only after the commit, so an exception before this point leaves the changes marked for
  // the next Store.
  FModified = false;
  FUserDataModified = false;
}

void TAccount::StoreIndex()
{
  if (!FIndexModified)
    return;
  // The order table is keyed by idItem, not by an account column. A row that has to be inserted
  // gets idParent 0.
  UpdateElseInsert(FList->DB(), QStringLiteral("update IndexView set ItemIndex=:P0 where idItem=:P1"),
                   QStringLiteral("insert into IndexView (ItemIndex,idItem,idParent) values(:P0,:P1,0)"),
                   [this](TSQL& Statement) {
                     Statement.Params(0).SetAsInteger(FIndex);
                     Statement.Params(1).SetAsInt64(FidAccount);
                     Statement.ExecQuery();
                   });
  FIndexModified = false;
}

// ---------------------------------------------------------------------------------------------
// TAccountList

TAccountList::TAccountList(TDB& DB, TItemType ItemType) : FDB(DB), FItemType(ItemType) {}

TAccount* TAccountList::AddNew()
{
  // The list owns the account; the pointer returned is only a view of it. No flag is set, so
  // storing the new account does nothing until a setter has changed something.
  return Append(std::make_unique<TAccount>(this));
}

int TAccountList::IndexOfAccount(int32_t id) const
{
  return LastIndexOf([&](const TAccount& Account) { return Account.FidAccount == id; });
}

TAccount* TAccountList::FindAccount(int32_t id) const
{
  // IndexOfAccount reports a missing id as a negative index, which becomes nullptr here.
  const int Index = IndexOfAccount(id);
  return Index < 0 ? nullptr : Get(Index);
}

void TAccountList::Load()
{
  // The accounts held so far go, together with any changes not yet stored.
  Clear();
  // The left join keeps accounts that have no row in the order table; their position arrives as
  // null and is read as 0.
  TSQL& SQL = FDB.ExecReadSQL(
    QStringLiteral("select idAccount,LastChanged,Name,ItemIndex,Collapsed from AccountFullView left join IndexView on "
                   "idItem=idAccount order by ItemIndex,LastChanged"));
  TStatementCloser Closer(SQL);
  for (; !SQL.Eof(); SQL.Next())
  {
    TAccount* Account = AddNew();
    Account->FidAccount = SQL.Fields(0).AsInteger();
    Account->FLastChanged = AsDateTime(SQL.Fields(1));
    Account->FName = SQL.Fields(2).IsNull() ? QString() : SQL.Fields(2).AsUTF8String();
    Account->FIndex = SQL.Fields(3).IsNull() ? 0 : SQL.Fields(3).AsInteger();
    // Only a stored 1 means collapsed; an account without a value for this user starts expanded.
    Account->FCollapsed = !SQL.Fields(4).IsNull() && SQL.Fields(4).AsInteger() == 1;
  }
}

void TAccountList::Store(bool InTransaction)
{
  StoreAll(FDB, InTransaction);
}

void TAccountList::StoreIndex()
{
  // Spares an empty list the write transaction.
  if (Count() == 0)
    return;
  // Only the positions that changed are written, each over its own row, so the order rows of
  // the other accounts (and of other items at the top level) stay as they are.
  TWriteTransaction Transaction(FDB, false);
  // TAccount::StoreIndex opens no transaction, so the one above has to cover the whole loop.
  for (const auto& Account : FItems)
    Account->StoreIndex();
  Transaction.Commit();
}
