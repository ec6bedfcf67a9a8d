#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "model/items/ZELKItem.h"
#include "model/items/ZELKItemList.h"

class TCalendarList;

// The kinds of calendar. In account 1 the ReadOnly column holds the kind of a writable
// calendar (-1 read-only); in other accounts it is 1 for read-only, and the kind is ordinary.
enum TCalendarType : uint8_t
{
  ctTasks,
  ctBirthdays,
  ctToDos,
  ctSubscription,
};

// A calendar that events and to-dos belong to: name (the subject), colour, account, read-only
// flag and kind; per user its order, whether it is shown and its reminder defaults.
class TCalendar : public TZELKItem
{
public:
  explicit TCalendar(TCalendarList* List);
  TCalendar(TCalendarList* List, TFromRow Row);

  // The stored name; an unnamed birthdays, to-dos or subscription calendar shows its text.
  QString GetName() const;
  int32_t GetidAccount() const { return FidAccount; }
  int32_t GetColor() const { return FColor; }
  bool GetReadOnly() const override { return FReadOnly; }
  bool GetSelected() const { return FSelected; }
  TCalendarType GetCalendarType() const { return FType; }

  void SetName(const QString& Value);
  void SetColor(int32_t Value);
  void SetidAccount(int32_t Value);
  void SetReadOnly(bool Value);
  // Only the ordinary and the subscription kinds can be set.
  void SetCalendarType(TCalendarType Value);
  void SetSelected(bool Value);
  void SetReminderMinutesBefore(int32_t Value);
  void SetDisableReminders(bool Value);

  void Assign(const TZELKItem& Item, bool FullCopy) override;
  QString GetFullText() override { return GetName(); }
  void LoadFromSQL(TFbSQL& Row) override;
  void StoreToSQL(TFbSQL& Statement);
  void StoreUserDataToSQL(TFbSQL& Statement);
  // No store event and no links: calendars are not items the user links to.
  void Store(bool InTransaction) override;

  int32_t FidAccount = 1;
  int32_t FColor = 0x1FFFFFFF;
  bool FReadOnly = false;
  bool FSelected = true;
  TCalendarType FType = ctTasks;
  int32_t FReminderMinutesBefore = 0;
  bool FDisableReminders = false;
};

// The calendars of a vault or of one account, in the user's order.
class TCalendarList : public TZELKItemList
{
public:
  explicit TCalendarList(TDB& DB);

  TCalendar* Items(int Index) const { return static_cast<TCalendar*>(Get(Index)); }
  // A new calendar named after the highest numbered one.
  TCalendar* AddNew();
  int IndexOfCalendar(const QString& Name) const;
  TCalendar* FindCalendar(const QString& Name) const;
  void LoadFromSQL(TFbSQL& Statement) override;
  void Load(const QString& IDs) override;
  void LoadAccount(int32_t idAccount);
  void Store(bool InTransaction);

  QString FNewName;
  int32_t FDefaultidAccount = 1;
};

// The first writable ordinary calendar of the account (of all accounts for 0), made when there
// is none.
int32_t GetDefaultCalendar(TDB& DB, int32_t idAccount, bool InTransaction);
// The calendars of contacts' dates and of to-dos, made on first need.
int32_t GetBirthdaysCalendar(TDB& DB, bool InTransaction);
int32_t GetToDosCalendar(TDB& DB, bool InTransaction);
// Makes the account of events with that id and name unless it exists; returns the id.
int32_t CreateAccount(TDB& DB, int32_t idAccount, const QString& Name);
// The name of the account of the item kind; empty for an unknown id.
QString GetAccountName(TDB& DB, int32_t idAccount, TItemType ItemType);
// The read mask of a calendar; all users when it has no row.
int64_t GetCalendarAccess(TDB& DB, int32_t idCalendar);
