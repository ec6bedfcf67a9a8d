/*
 * Keeps calendars in memory and in two database views: shared data (account, name, colour,
 * read-only or kind, access masks) in CalendarEditView, the user's own data (order, shown,
 * reminder defaults) in CalendarUserDataView. Edits of shared data run between DoBeforeChange and
 * Changed, edits of user data only set FUserDataModified, and Store writes just the halves that
 * are flagged. Loading depends on the column order of the select, and LoadAccount also sets the
 * account that new calendars get. The functions at the end find or make the default, birthdays and
 * to-dos calendars, and look up or make accounts.
 */
#include "model/types/Calendar.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/items/ItemUtils.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Account.h"

namespace
{
constexpr int NewCalendarText = /*lang*/ 121;
constexpr int SpecialCalendarText = /*lang*/ 122;
constexpr int BirthdaysCalendarText = /*lang*/ 3915;
// ReadAccess among the load columns.
constexpr int ReadAccessColumn = 9;
constexpr int32_t LocalAccount = 1;
constexpr int32_t NoColor = 0x1FFFFFFF;

// The one calendar of a special kind in account 1, made by Script (colour, id, id) when missing.
int32_t GetSpecialCalendar(TDB& DB, int Kind, const QString& Script, bool InTransaction)
{
  // Account 1 keeps the kind of a calendar in its ReadOnly column, so the kind's enum value is the
  // search key.
  const int32_t Found = DB.ReadFieldAsInteger(
    QStringLiteral("select idCalendar from CalendarEditView where idAccount=1 and ReadOnly=%1").arg(Kind));
  if (Found > 0)
    return Found;
  const auto ID = static_cast<int32_t>(CreateID(itCalendar));
  // Each arg call fills the lowest numbered marker left: %1 gets the colour, %2 and %3 the same
  // id, so the calendar row and its user data row belong together.
  DB.ExecSQLStrings(1, Script.arg(NoColor).arg(ID).arg(ID), InTransaction);
  return ID;
}
}

// The account comes from the list, so a calendar made after LoadAccount(5) belongs to account 5;
// without LoadAccount the list's default is 1.
TCalendar::TCalendar(TCalendarList* List) : TZELKItem(List, itCalendar), FidAccount(List->FDefaultidAccount) {}

TCalendar::TCalendar(TCalendarList* List, TFromRow Row) : TZELKItem(List, Row) {}

// An unnamed ordinary calendar gives an empty name. To-dos and subscription calendars share one
// fallback text.
QString TCalendar::GetName() const
{
  if (!FSubject.isEmpty() || FType == ctTasks)
    return FSubject;
  return GetLangStr(FType == ctBirthdays ? BirthdaysCalendarText : SpecialCalendarText);
}

void TCalendar::SetName(const QString& Value)
{
  // Compared with the stored subject, not with GetName: giving an unnamed birthdays calendar the
  // text it already shows stores that text as its name.
  if (GetNetworkReadOnly() || Value == FSubject)
    return;
  DoBeforeChange();
  FSubject = Value;
  Changed();
}

void TCalendar::SetColor(int32_t Value)
{
  if (GetNetworkReadOnly() || Value == FColor)
    return;
  DoBeforeChange();
  FColor = Value;
  Changed();
}

void TCalendar::SetidAccount(int32_t Value)
{
  if (Value == FidAccount)
    return;
  DoBeforeChange();
  FidAccount = Value;
  Changed();
}

void TCalendar::SetReadOnly(bool Value)
{
  if (Value == FReadOnly)
    return;
  DoBeforeChange();
  FReadOnly = Value;
  Changed();
}

void TCalendar::SetCalendarType(TCalendarType Value)
{
  // The birthdays and to-dos kinds are ignored without an error. They reach FType by way of a
  // loaded row or Assign.
  if ((Value != ctTasks && Value != ctSubscription) || Value == FType)
    return;
  DoBeforeChange();
  FType = Value;
  Changed();
}

// User data: no before-change event and no Changed, only the flag that makes Store write
// CalendarUserDataView. The two reminder setters below work the same way.
void TCalendar::SetSelected(bool Value)
{
  if (Value == FSelected)
    return;
  FSelected = Value;
  FUserDataModified = true;
}

void TCalendar::SetReminderMinutesBefore(int32_t Value)
{
  if (Value == FReminderMinutesBefore)
    return;
  FReminderMinutesBefore = Value;
  FUserDataModified = true;
}

void TCalendar::SetDisableReminders(bool Value)
{
  if (Value == FDisableReminders)
    return;
  FDisableReminders = Value;
  FUserDataModified = true;
}

void TCalendar::Assign(const TZELKItem& Item, bool FullCopy)
{
  if (GetNetworkReadOnly() && !FullCopy)
    return;
  if (const auto* Source = dynamic_cast<const TCalendar*>(&Item); Source && Source != this)
  {
    // Takes the shown name, so the fallback text of an unnamed source becomes a stored name here.
    FSubject = Source->GetName();
    SetColor(Source->FColor);
    SetReadOnly(Source->FReadOnly);
    SetSelected(Source->FSelected);
    SetReminderMinutesBefore(Source->FReminderMinutesBefore);
    SetDisableReminders(Source->FDisableReminders);
    // Set directly because SetCalendarType would refuse the birthdays and to-dos kinds.
    FType = Source->FType;
  }
  TZELKItem::Assign(Item, FullCopy);
}

void TCalendar::LoadFromSQL(TFbSQL& Row)
{
  // Reset first: a ReadOnly column of 0 sets neither field below, and the object may hold values
  // from an earlier load.
  FReadOnly = false;
  FType = ctTasks;
  SetidItem(Row.Fields(0).AsInteger());
  FidAccount = Row.Fields(1).AsInteger();
  FLastChanged = AsDateTime(Row.Fields(2));
  FSubject = Row.Fields(3).AsUTF8String();
  FColor = Row.Fields(4).AsInteger();
  // One column carries either the read-only state or the kind. In account 1, -1 gives read-only, 2
  // gives a writable ctToDos, and 7 is capped to ctSubscription (3). In account 5 a 1, or another
  // value but 0, gives read-only and the kind stays ctTasks.
  const int32_t R = Row.Fields(5).AsInteger();
  if (R != 0)
  {
    if (FidAccount != LocalAccount)
      FReadOnly = true;
    else if (R < 0)
      FReadOnly = true;
    else
      FType = static_cast<TCalendarType>(std::min(R, static_cast<int32_t>(ctSubscription)));
  }
  FIndex = Row.Fields(6).AsInteger();
  // A null counts as shown, so a calendar stays visible until the user hides it.
  FSelected = Row.Fields(7).IsNull() || Row.Fields(7).AsInteger() == 1;
  FidEditor = Row.Fields(8).AsInteger();
  FReadAccess = Row.Fields(9).AsInt64();
  FWriteAccess = Row.Fields(10).AsInt64();
  // In memory -1 stands for a null reminder time, which keeps it apart from 0 minutes.
  // StoreUserDataToSQL turns it back into null.
  FReminderMinutesBefore = Row.Fields(11).IsNull() ? -1 : Row.Fields(11).AsInteger();
  FDisableReminders = Row.Fields(12).AsInteger() == 1;
  // Cleared last, so that nothing done while reading the row leaves the calendar flagged for
  // storing.
  FModified = false;
  FUserDataModified = false;
  FIsStored = true;
}

// Binds by position. The update and the insert in Store number their parameters alike, with the id
// last, so this one method serves both; a new column must go into both texts and in here at the
// same position.
void TCalendar::StoreToSQL(TFbSQL& Statement)
{
  Statement.Params(0).SetAsInteger(FidAccount);
  SetAsDateTime(Statement.Params(1), FLastChanged);
  Statement.Params(2).SetAsUTF8String(FSubject);
  Statement.Params(3).SetAsInteger(FColor);
  int32_t ReadOnly = FReadOnly ? 1 : 0;
  // The reverse of the decoding in LoadFromSQL: a writable to-dos calendar of account 1 writes 2,
  // a read-only one -1. In other accounts it is just 1 or 0.
  if (FidAccount == LocalAccount)
    ReadOnly = FReadOnly ? -1 : FType;
  Statement.Params(4).SetAsInteger(ReadOnly);
  Statement.Params(5).SetAsInt64(FReadAccess);
  Statement.Params(6).SetAsInt64(FWriteAccess);
  Statement.Params(7).SetAsInteger(static_cast<int32_t>(FidItem));
  Statement.ExecQuery();
  FModified = false;
}

void TCalendar::StoreUserDataToSQL(TFbSQL& Statement)
{
  Statement.Params(0).SetAsInteger(FIndex);
  Statement.Params(1).SetAsInteger(FSelected ? 1 : 0);
  if (FReminderMinutesBefore == -1)
    Statement.Params(2).Clear();
  else
    Statement.Params(2).SetAsInteger(FReminderMinutesBefore);
  Statement.Params(3).SetAsInteger(FDisableReminders ? 1 : 0);
  Statement.Params(4).SetAsInteger(static_cast<int32_t>(FidItem));
  Statement.ExecQuery();
  FUserDataModified = false;
}

void TCalendar::Store(bool InTransaction)
{
  if (!FModified && !FUserDataModified)
    return;
  // Both halves share this transaction, so a failure in the second does not leave the first
  // committed on its own.
  TWriteTransaction Transaction(GetDB(), InTransaction);
  if (FModified)
    UpdateElseInsert(
      GetDB(),
      QStringLiteral("update CalendarEditView set idAccount=:P0,LastChanged=:P1,Name=:P2,Color=:P3,"
                     "ReadOnly=:P4,ReadAccess=:P5,WriteAccess=:P6 where idCalendar=:P7"),
      QStringLiteral("insert into CalendarEditView (idAccount,LastChanged,Name,Color,ReadOnly,ReadAccess,"
                     "WriteAccess,idCalendar) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7)"),
      [this](TSQL& SQL) { StoreToSQL(SQL); });
  if (FUserDataModified)
    UpdateElseInsert(
      GetDB(),
      QStringLiteral("update CalendarUserDataView set CalendarIndex=:P0,Selected=:P1,Reminder=:P2,"
                     "DisableReminders=:P3 where idCalendar=:P4"),
      QStringLiteral("insert into CalendarUserDataView (CalendarIndex,Selected,Reminder,DisableReminders,"
                     "idCalendar) values(:P0,:P1,:P2,:P3,:P4)"),
      [this](TSQL& SQL) { StoreUserDataToSQL(SQL); });
  Transaction.Commit();
  FIsStored = true;
}

// ---------------------------------------------------------------------------------------------
// TCalendarList

TCalendarList::TCalendarList(TDB& DB) : TZELKItemList(DB, itCalendar)
{
  FOrderBy = QStringLiteral("CalendarIndex");
  FNewName = GetLangStr(NewCalendarText) + u' ';
}

TCalendar* TCalendarList::AddNew()
{
  // Finds the highest number behind the new-calendar text. Endings 2, 7 and "old" count as 2, 7
  // and 0, so the next calendar gets 8; gaps are not filled.
  int N = 0;
  for (int I = 0; I < Count(); ++I)
  {
    const QString Name = Items(I)->GetName();
    if (Name.startsWith(FNewName))
      N = std::max(N, Name.mid(FNewName.size()).toInt());
  }
  // Read before Add, while the last item is still an existing calendar. In an empty list it is -1
  // and the new calendar keeps its initial index.
  const int32_t LastIndex = Count() > 0 ? Items(Count() - 1)->FIndex : -1;
  auto* Calendar = static_cast<TCalendar*>(Add(std::make_unique<TCalendar>(this)));
  Calendar->FSubject = FNewName + QString::number(N + 1);
  if (LastIndex >= 0)
    Calendar->SetIndex(LastIndex + 1);
  return Calendar;
}

int TCalendarList::IndexOfCalendar(const QString& Name) const
{
  // Searches backwards, so of several calendars with the same shown name the last one is found.
  for (int I = Count() - 1; I >= 0; --I)
    if (Items(I)->GetName() == Name)
      return I;
  return -1;
}

TCalendar* TCalendarList::FindCalendar(const QString& Name) const
{
  const int Index = IndexOfCalendar(Name);
  return Index < 0 ? nullptr : Items(Index);
}

void TCalendarList::LoadFromSQL(TFbSQL& Statement)
{
  Clear();
  AddRows<TCalendar>(Statement, ReadAccessColumn, this);
  Statement.Close();
}

void TCalendarList::Load(const QString& IDs)
{
  // Only the result of NumericIDList goes into the SQL text. When it is empty the list keeps its
  // present items, because the return comes before LoadFromSQL clears them.
  const QString Numbers = NumericIDList(IDs);
  if (Numbers.isEmpty())
    return;
  TSQL& SQL = GetDB().ExecReadSQL(
    QStringLiteral("select %1 from %2 where idCalendar in(%3)").arg(FLoadFields, FLoadTable, Numbers));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TCalendarList::LoadAccount(int32_t idAccount)
{
  // Remembered for AddNew, whose calendars then belong to the loaded account.
  FDefaultidAccount = idAccount;
  TSQL& SQL = GetDB().ExecReadSQL(QStringLiteral("select %1 from %2 where idAccount=%3 order by %4")
                                    .arg(FLoadFields, FLoadTable)
                                    .arg(idAccount)
                                    .arg(FOrderBy));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TCalendarList::Store(bool InTransaction)
{
  StoreItems(InTransaction);
}

int32_t GetDefaultCalendar(TDB& DB, int32_t idAccount, bool InTransaction)
{
  TCalendarList List(DB);
  if (idAccount != 0)
    List.LoadAccount(idAccount);
  else
    List.LoadAll();
  // The lists are in the user's order, so moving calendars can change which one is the default.
  // Read-only calendars and the special kinds are passed over.
  for (int I = 0; I < List.Count(); ++I)
    if (!List.Items(I)->FReadOnly && List.Items(I)->FType == ctTasks)
      return static_cast<int32_t>(List.Items(I)->GetidItem());
  // For idAccount 0 the new calendar stays in account 1, the list's initial default.
  TCalendar* Calendar = List.AddNew();
  if (idAccount != 0)
    Calendar->SetidAccount(idAccount);
  List.Store(InTransaction);
  return static_cast<int32_t>(Calendar->GetidItem());
}

// The script writes ReadOnly 1, the value of ctBirthdays, which the search relies on to find the
// row next time. It sets no name, so GetName shows the language text, and places the calendar
// after the highest index in use.
int32_t GetBirthdaysCalendar(TDB& DB, bool InTransaction)
{
  return GetSpecialCalendar(
    DB, ctBirthdays,
    QStringLiteral("insert into CalendarEditView (idAccount,LastChanged,Color,ReadOnly,ReadAccess,WriteAccess,"
                   "idCalendar) values(1,'1.1.1',%1,1,-1,-1,%2);insert into CalendarUserDataView (CalendarIndex,"
                   "Selected,idCalendar) values((select max(CalendarIndex)+1 from CalendarUserDataView),1,%3)"),
    InTransaction);
}

// Like the birthdays script, but with ReadOnly 2 for ctToDos and a fixed index of 99, which sorts
// it behind calendars with lower ones.
int32_t GetToDosCalendar(TDB& DB, bool InTransaction)
{
  return GetSpecialCalendar(
    DB, ctToDos,
    QStringLiteral("insert into CalendarEditView (idAccount,LastChanged,Color,ReadOnly,ReadAccess,WriteAccess,"
                   "idCalendar) values(1,'1.1.1',%1,2,-1,-1,%2);insert into CalendarUserDataView (CalendarIndex,"
                   "Selected,idCalendar) values(99,1,%3)"),
    InTransaction);
}

int64_t GetCalendarAccess(TDB& DB, int32_t idCalendar)
{
  // A missing row reads as -1, as the test in CreateAccount also expects. As a mask that is all
  // bits set, hence all users.
  return DB.ReadFieldAsInt64(QStringLiteral("select ReadAccess from CalendarEditView where idCalendar=:P0"),
                             idCalendar);
}

int32_t CreateAccount(TDB& DB, int32_t idAccount, const QString& Name)
{
  // An account that exists keeps its name; Name is used only for a new one.
  if (DB.ReadFieldAsInt64(QStringLiteral("select idAccount from Accounts where idAccount=:P0"), idAccount) == -1)
  {
    TAccountList Accounts(DB, itTask);
    TAccount* Account = Accounts.AddNew();
    // Replaces the id from AddNew with the caller's before the account is stored.
    Account->FidAccount = idAccount;
    Account->SetName(Name);
    Accounts.Store(false);
  }
  return idAccount;
}

QString GetAccountName(TDB& DB, int32_t idAccount, TItemType ItemType)
{
  TAccountList Accounts(DB, ItemType);
  Accounts.Load();
  const TAccount* Account = Accounts.FindAccount(idAccount);
  return Account ? Account->GetName() : QString();
}
