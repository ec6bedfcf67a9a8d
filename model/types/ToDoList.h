#pragma once

#include <QString>
#include <cstdint>

#include "model/types/TaskList.h"
#include "model/types/ToDo.h"
#include "model/types/TreeInfo.h"

// The to-dos of one connection, active or in the trash: loads by account, list, rule, floating
// flag and follow-up; the list that new to-dos join and its read mask; storing parents before
// their sub-to-dos; paste; removal of old completed to-dos.
class TToDoList : public TBaseTaskList
{
public:
  explicit TToDoList(TDB& DB, bool Deleted = false);

  TToDo* Items(int Index) const { return static_cast<TToDo*>(Get(Index)); }
  TToDo* AddNew();
  // The statements that store a to-do and its user data, whichever list holds it: a calendar's
  // list holds scheduled to-dos beside its events, and its own statements write events.
  static const QString& StoreNewSQL();
  static const QString& StoreUpdSQL();
  static const QString& UserDataNewSQL();
  static const QString& UserDataUpdSQL();
  TBaseTask* AddNew(TItemType ItemType) override;

  int32_t GetDefaultidAccount() const { return FDefaultidAccount; }
  // Another account forgets the default list.
  void SetDefaultidAccount(int32_t Value);
  // The first writable to-do list of the default account, made when there is none; asked once.
  int32_t GetDefaultidList();
  void SetDefaultidList(int32_t Value);
  // The read mask of a to-do list; the default list's and the one asked last are kept.
  int64_t GetListAccess(int32_t idList);

  void LoadAccount(int32_t idAccount);
  void LoadList(int32_t idList);
  // The to-dos with a rule.
  void LoadRepeat();
  // The open floating to-dos.
  void LoadFloating();
  // Empties the list, then the to-dos that follow up that item.
  void LoadFollowUpFor(int64_t idItem);
  void LoadAssignees();
  void ClearAssigneesLoaded();

  // With the roll-up option the parent's completion follows.
  void DeleteItem(TZELKItem* Item, bool ToTrash, TFbSQL* Statement, bool InTransaction) override;
  // Deletes the loaded to-dos completed longer ago than the option's days (deepest first);
  // true when any went. Nothing while the option is negative.
  bool DeleteCompletedToDos(bool InTransaction);
  // Parents before their sub-to-dos, with the custom field definitions, in one transaction.
  void Store(bool InTransaction);
  // Paste: to-dos that exist already become copies with new ids (their pasted sub-to-dos
  // follow them); a sub-to-do whose parent was not pasted becomes top level.
  void LoadFromStream(QIODevice& Stream);

  // Completing a to-do of this list makes no next occurrence (the phone sync sets it).
  bool FBlockRepeat = false;

private:
  // Empties the list and loads the filtered rows with a further condition.
  void LoadWhere(const QString& Condition);

  int32_t FDefaultidAccount = 1;
  int32_t FDefaultidList = 0;
  int64_t FDefaultListAccess = 0;
  int32_t FLastidList = 0;
  int64_t FLastListAccess = 0;
};

// The to-do lists.
class TToDoListInfoList : public TTreeInfoList
{
public:
  explicit TToDoListInfoList(TDB& DB);
};

// The first to-do list of the account (of every account for 0) this user may write to; a new
// list is added and stored (in the caller's transaction when InTransaction) when there is none.
int32_t GetDefaultToDoList(TDB& DB, int32_t idAccount, bool InTransaction);
// The read mask of a to-do list; all users when it has no row.
int64_t GetToDoListAccess(TDB& DB, int32_t idList);
// Deletes the active to-dos of a comma text of ids.
void DeleteToDos(TDB& DB, const QString& IDs, bool ToTrash);
// Puts to-dos of the trash back, open again, into idList (the default list when 0) when theirs
// is gone; sub-to-dos whose parent is not active become top level.
void UndeleteToDos(TDB& DB, const QString& IDs, int32_t idList);
// Removes the to-dos completed longer ago than the option's days; nothing while it is negative.
void DeleteCompletedToDos(TDB& DB, bool InTransaction);
