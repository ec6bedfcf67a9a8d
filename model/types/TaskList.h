#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "model/items/ZELKItemList.h"
#include "model/types/Task.h"

class TCalendar;
class TCalendarList;
class TTaskFieldList;

// Item kinds a planner load takes: events, scheduled to-dos or both.
enum TTaskKinds : uint8_t
{
  tkEvents = 1,
  tkToDos = 2,
};

// Events and to-dos of one connection with the custom field definitions of the list's item
// type and, optionally, the calendars their colours and read-only states come from.
class TBaseTaskList : public TZELKItemList
{
public:
  TBaseTaskList(TDB& DB, TItemType ItemType);
  // A list that shares Like's field definitions instead of reading them again.
  TBaseTaskList(TDB& DB, const TBaseTaskList& Like);
  ~TBaseTaskList() override;

  TBaseTask* Items(int Index) const { return static_cast<TBaseTask*>(Get(Index)); }
  TTaskFieldList& GetFields() const { return *FFields; }
  TCalendarList* GetCalendars() const { return FCalendars; }
  // Attaches a calendar list (not owned), which then tells this list when a calendar goes.
  void SetCalendars(TCalendarList* Value);

  // A new item of the kind, appended.
  virtual TBaseTask* AddNew(TItemType ItemType);
  // Appends an item per row; rows of private items only with FLoadPrivate.
  void LoadFromSQL(TFbSQL& Statement) override;
  void Load(const QString& IDs) override;
  // The ids of a comma text, each with the select of its own kind (events, scheduled to-dos).
  void Load(const QString& IDs, uint8_t Kinds);
  void Load(uint8_t Kinds);
  // The items that overlap the window [FromTime, ToTime).
  void LoadTimeInterval(TDateTime FromTime, TDateTime ToTime, uint8_t Kinds);
  void LoadChilds(int64_t idParent, int64_t ExcludeID, bool Recursively);
  void LoadCategories();

  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) override;

protected:
  // The item of a row of either kind.
  std::unique_ptr<TZELKItem> MakeItem(TItemType Kind);
  // Appends the rows of a select of a time window with its three parameters.
  void LoadWindow(const QString& SQLText, TDateTime P0, TDateTime P1, TDateTime P2);
  // Appends the item of one id by a select with the id as parameter 0.
  void LoadOne(const QString& SQLText, const QString& ID);

  std::shared_ptr<TTaskFieldList> FFields;
  TCalendarList* FCalendars = nullptr;
};

// Calendar events: the account and default calendar new events go to, and the loads by
// calendar, account, time window, series and contact field.
class TTaskList : public TBaseTaskList
{
public:
  explicit TTaskList(TDB& DB, bool Deleted = false);
  // A list for more events of the same kind as Like's, made while Like is in use (a series'
  // occurrences beside its master): Like's field definitions and the calendar accesses it knows
  // are taken, not read again.
  TTaskList(TDB& DB, const TTaskList& Like);

  TTask* Items(int Index) const { return static_cast<TTask*>(Get(Index)); }
  TTask* AddNew();
  TBaseTask* AddNew(TItemType ItemType) override;

  int32_t GetDefaultidCalendar();
  int32_t GetToDosidCalendar();
  void SetDefaultidAccount(int32_t Value);
  void SetDefaultidCalendar(int32_t Value);
  // The read mask of a calendar, kept for the default one and the one asked last.
  int64_t GetCalendarAccess(int32_t idCalendar);

  // Deletes each listed event as a single occurrence and frees it.
  void DeleteItems(const QString& IDs, bool ToTrash, bool InTransaction) override;
  void LoadAccount(int32_t idAccount, TDateTime FromTime, TDateTime ToTime);
  void LoadCalendar(int32_t idCalendar);
  void LoadExclusive(int32_t idCalendar);
  // The events that mirror a contact's date field.
  void LoadForContactField(int32_t idField, int64_t idContact);
  // Appends every member of a series, the master included.
  void LoadSerie(int64_t idParent);
  // Appends the masters of the loaded occurrences; DeleteChild also drops the occurrences.
  void LoadRepeating(bool DeleteChild);
  void Store(bool InTransaction, bool ShowStatus);

  int32_t FDefaultidAccount = 1;
  // The insert of a new event whose long text, long custom values and repeat rule are all
  // empty: those three columns are NULL whether named or not, and naming them costs the engine
  // about a tenth of the row (a birthday's series writes 21 such rows).
  QString FStoreNewShortSQL;

private:
  // The statements of the list's kind, of the trash's events when Deleted.
  void InitStatements(bool Deleted);
  // Empties the list and loads the rows of the filtered select with the condition.
  void LoadWhere(const QString& Condition);

  int32_t FDefaultidCalendar = 0;
  int64_t FDefaultCalendarAccess = -1;
  int32_t FLastidCalendar = 0;
  int64_t FLastCalendarAccess = -1;
  int32_t FToDosidCalendar = 0;
};

// Lets code that meets events and to-dos by id load them through their classes.
void InstallTaskItemListMakers();
