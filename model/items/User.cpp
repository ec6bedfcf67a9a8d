/*
 * Keeps the users of a vault in memory and writes their changes back, with the mask bit that
 * stands for each user in access masks. TUserList fills itself either from the Users table, which
 * gives complete and storable users, or from UserView, which gives names and bits without ids.
 * FUsedMask ties the two classes together: loading rebuilds it, TUser::Store draws a free bit from
 * it for a user without a row, and DeleteUser returns the bit. A user's FidUser decides between
 * update and insert, so it is set only once the write has gone through.
 */
#include "model/items/User.h"

#include "foundation/db/DatabaseUsers.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/items/WriteTransaction.h"

namespace
{
// Both statements number P0 to P9 alike, so StoreToSQL can bind either one; only P10 differs,
// being the row id here and the mask bit in the insert. UserMask is missing from this update, so a
// user's bit stays as it was inserted.
const QString UpdateSQL = QStringLiteral(
  "update Users set LastChanged=:P0,ReadAccessMask=:P1,WriteAccessMask=:P2,Name=:P3,EditCategory=:P4,"
  "EditContField=:P5,EditNoteIcon=:P6,FullAccess=:P7,UserActive=:P8,FullName=:P9 where idUser=:P10 /*$NoCr*/");
// The new row's id comes back, so the next store updates this row instead of adding another.
const QString InsertSQL = QStringLiteral(
  "insert into Users (LastChanged,ReadAccessMask,WriteAccessMask,Name,EditCategory,EditContField,EditNoteIcon,"
  "FullAccess,UserActive,FullName,UserMask) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10) "
  "returning idUser /*$NoCr*/");

// Every one of the vault's user places is taken.
constexpr int NoUserPlaceLeftText = /*lang*/ 3405;

// The rows of the view of the active users, which every user of the vault may read: login
// name, bit and full name, as Row(Name, Mask, FullName); the first user's row only WithFirst.
template <class TRow>
void ReadUserView(TDB& DB, bool WithFirst, TRow&& Row)
{
  TSQL& SQL = DB.ExecReadSQL(
    WithFirst ? QStringLiteral("select Name,UserMask,FullName from UserView /*$NoCr*/")
              : QStringLiteral("select Name,UserMask,FullName from UserView where UserMask<>1 /*$NoCr*/"));
  TStatementCloser Closer(SQL);
  // Null columns reach Row as an empty string or 0, and a mask of 0 adds no bit to a caller's used
  // mask.
  for (; !SQL.Eof(); SQL.Next())
    Row(SQL.Fields(0).IsNull() ? QString() : SQL.Fields(0).AsString().trimmed(),
        SQL.Fields(1).IsNull() ? int64_t(0) : SQL.Fields(1).AsInt64(),
        SQL.Fields(2).IsNull() ? QString() : SQL.Fields(2).AsUTF8String());
}
}

// ---------------------------------------------------------------------------------------------
// TUser

TUser::TUser(TUserList* List) : FList(List) {}

void TUser::SetReadAccessMask(int64_t Value) { SetField(FReadAccessMask, Value); }
void TUser::SetWriteAccessMask(int64_t Value) { SetField(FWriteAccessMask, Value); }
void TUser::SetName(const QString& Value) { SetField(FName, Value); }
void TUser::SetEditCategory(bool Value) { SetField(FEditCategory, Value); }
void TUser::SetEditContField(bool Value) { SetField(FEditContField, Value); }
void TUser::SetEditNoteIcon(bool Value) { SetField(FEditNoteIcon, Value); }
void TUser::SetFullAccess(bool Value) { SetField(FFullAccess, Value); }
void TUser::SetActive(int32_t Value) { SetField(FActive, Value); }
void TUser::SetFullName(const QString& Value) { SetField(FFullName, Value); }

void TUser::SetReadOnly(bool Value)
{
  // Granting write access copies the read mask, which keeps the write mask either 0 or equal to
  // it.
  SetWriteAccessMask(Value ? 0 : FReadAccessMask);
}

void TUser::LoadFromSQL(TSQL& Row)
{
  // The column numbers follow the select list in TUserList::Load, so the two must change together.
  // A null number reads as 0, which makes a null flag false.
  auto Int64 = [&](int Column) { return Row.Fields(Column).IsNull() ? int64_t(0) : Row.Fields(Column).AsInt64(); };
  FidUser = int32_t(Int64(0));
  FLastChanged = AsDateTime(Row.Fields(1));
  FMask = Int64(2);
  FReadAccessMask = Int64(3);
  FWriteAccessMask = Int64(4);
  FName = Row.Fields(5).IsNull() ? QString() : Row.Fields(5).AsString().trimmed();
  FEditCategory = Int64(6) == 1;
  FEditContField = Int64(7) == 1;
  FEditNoteIcon = Int64(8) == 1;
  FFullAccess = Int64(9) == 1;
  FActive = int32_t(Int64(10));
  FFullName = Row.Fields(11).IsNull() ? QString() : Row.Fields(11).AsUTF8String();
  FModified = false;
}

void TUser::StoreToSQL(TSQL& Statement)
{
  SetAsDateTime(Statement.Params(0), FLastChanged);
  Statement.Params(1).SetAsInt64(FReadAccessMask);
  Statement.Params(2).SetAsInt64(FWriteAccessMask);
  Statement.Params(3).SetAsString(FName);
  Statement.Params(4).SetAsInteger(FEditCategory ? 1 : 0);
  Statement.Params(5).SetAsInteger(FEditContField ? 1 : 0);
  Statement.Params(6).SetAsInteger(FEditNoteIcon ? 1 : 0);
  Statement.Params(7).SetAsInteger(FFullAccess ? 1 : 0);
  Statement.Params(8).SetAsInteger(FActive);
  Statement.Params(9).SetAsUTF8String(FFullName);
  // Works for the insert because Store has allotted FMask by then and FidUser is still 0.
  Statement.Params(10).SetAsInt64(FidUser != 0 ? int64_t(FidUser) : FMask);
  Statement.ExecQuery();
}

void TUser::Store(bool InTransaction)
{
  if (FidUser == 0)
  {
    if (FMask == 0)
    {
      // The bit is kept in FMask, so a repeated store after a failure skips this branch and does
      // not use up a second one.
      FMask = FList->GetNewMask();
      if (FMask == 0)
        throw Exception(GetLangStr(NoUserPlaceLeftText));
    }
    FReadAccessMask = FMask;
  }
  // Must follow the read mask assignment above: a new user allotted bit 4 still has the default
  // write mask 1, which becomes 4 here, while a read-only user keeps 0.
  FWriteAccessMask = GetReadOnly() ? 0 : FReadAccessMask;
  if (!FModified)
    return;

  TDB& DB = FList->DB();
  TWriteTransaction Transaction(DB, InTransaction);
  // The new id stays in a local until Commit returns. If the insert throws, FidUser is still 0 and
  // the next Store inserts again instead of updating a row that does not exist.
  int32_t idUser = FidUser;
  if (idUser != 0)
    StoreToSQL(DB.PrepareWriteSQL(1, UpdateSQL));
  else
  {
    TSQL& Insert = DB.PrepareWriteSQL(1, InsertSQL);
    StoreToSQL(Insert);
    idUser = Insert.Fields(0).AsInteger();
  }
  Transaction.Commit();
  FidUser = idUser;
  FModified = false;
}

// ---------------------------------------------------------------------------------------------
// TUserList

TUserList::TUserList(TDB& DB) : FDB(DB) {}

void TUserList::Load()
{
  FUsedMask = 0;
  Clear();
  TSQL& SQL = FDB.ExecReadSQL(
    QStringLiteral("select idUser,LastChanged,UserMask,ReadAccessMask,WriteAccessMask,Name,EditCategory,EditContField,"
                   "EditNoteIcon,FullAccess,UserActive,FullName from Users /*$NoCr*/"));
  TStatementCloser Closer(SQL);
  for (; !SQL.Eof(); SQL.Next())
  {
    TUser* User = AddNew();
    User->LoadFromSQL(SQL);
    // Collects the bits held by the loaded rows, so that GetNewMask passes over them.
    FUsedMask |= User->FMask;
  }
}

void TUserList::LoadReadable()
{
  FUsedMask = 0;
  Clear();
  ReadUserView(FDB, true, [this](const QString& Name, int64_t Mask, const QString& FullName) {
    TUser* User = AddNew();
    User->FName = Name;
    User->FMask = Mask;
    User->FReadAccessMask = Mask;
    User->FWriteAccessMask = 0;
    User->FFullName = FullName;
    User->FActive = 1;
    // These users have FidUser 0, so Store would take a modified one for new and insert it; the
    // cleared flag makes Store return before writing.
    User->FModified = false;
    FUsedMask |= Mask;
  });
}

void TUserList::Store()
{
  StoreAll(FDB, false);
}

TUser* TUserList::AddNew()
{
  return Append(std::make_unique<TUser>(this));
}

int TUserList::IndexOfUser(int32_t id) const
{
  // Users without a row all have id 0, so 0 does not identify a particular user.
  return LastIndexOf([&](const TUser& User) { return User.FidUser == id; });
}

TUser* TUserList::FindUser(int32_t id) const
{
  const int Index = IndexOfUser(id);
  return Index < 0 ? nullptr : Get(Index);
}

TUser* TUserList::FindUser(const QString& Name) const
{
  // The comparison is exact and case-sensitive. Loaded names are trimmed, so a name passed with
  // outer blanks does not match them.
  const int Index = LastIndexOf([&](const TUser& User) { return User.FName == Name; });
  return Index < 0 ? nullptr : Get(Index);
}

TUser* TUserList::FindMask(int64_t Mask) const
{
  // Compares the whole value, not single bits: a combined mask of 5 finds neither the user with
  // bit 1 nor the one with bit 4.
  const int Index = LastIndexOf([&](const TUser& User) { return User.FMask == Mask; });
  return Index < 0 ? nullptr : Get(Index);
}

int64_t TUserList::GetNewMask()
{
  for (int Bit = 0; Bit < 64; ++Bit)
  {
    // Shifted as unsigned because bit 63 is the sign bit. The last mask is therefore negative but
    // valid, and callers must test for 0, not for a positive value.
    const int64_t Mask = int64_t(uint64_t(1) << Bit);
    if ((FUsedMask & Mask) == 0)
    {
      // With FUsedMask 11 (bits 1, 2 and 8) the loop stops at 4 and leaves 15. The bit is taken at
      // once, before any row is written, so two new users in one store get different bits.
      FUsedMask |= Mask;
      return Mask;
    }
  }
  return 0;
}

void TUserList::DeleteUser(int32_t id)
{
  const int Index = IndexOfUser(id);
  if (id == 1 || Index < 0)
    return;
  TWriteTransaction Transaction(FDB, false);
  Data::DeleteUser(FDB, id, Get(Index)->FMask);
  Transaction.Commit();
  // Done after the commit, so a failed delete leaves the list and the used bits as they were, and
  // before Erase, because the mask is read from the entry being removed. With used bits 7 and a
  // user mask of 4, 3 remains and 4 can be allotted again.
  FUsedMask &= ~Get(Index)->FMask;
  Erase(Index);
}

// ---------------------------------------------------------------------------------------------
// TUserInfoList

void TUserInfoList::Load(TDB& DB)
{
  Clear();
  // Passing false leaves out the row whose mask is 1.
  ReadUserView(DB, false, [this](const QString& Name, int64_t Mask, const QString& FullName) {
    auto Info = std::make_unique<TUserInfo>();
    Info->Name = Name;
    Info->Mask = Mask;
    Info->FullName = FullName.isEmpty() ? Name : FullName;
    Add(std::move(Info));
  });
}
