#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "foundation/core/DateTime.h"

class QBuffer;
class TDB;
class TTask;
class TTaskList;
class TZELKItem;

// What to delete of an event: this event or occurrence, this occurrence and all later ones of
// its series, or the whole series.
enum TTaskDeleteType : uint8_t
{
  tdtThis,
  tdtFollowing,
  tdtSerie,
};

// The number of shown events and scheduled to-dos on a day, for the calendar pickers; 0 while
// events are not offered.
int TaskCount(TDB& DB, TDateTime Day);
// The same from the process-wide cache of 400 days around the day asked, refilled when another
// vault or a day outside it is asked for; not kept up to date with later changes.
int CachedTaskCount(TDB& DB, TDateTime Day);
// Forgets the cache (a test, or the vault closed).
void ClearTaskCountCache();
// The events of the calendar, other than ExcludeID, that overlap the span (all-day ones or
// timed ones).
int TaskCount(TDB& DB, bool AllDay, int32_t idCalendar, TDateTime StartTime, TDateTime EndTime, int64_t ExcludeID);
// The busy events that overlap the span or start with it.
int ExclusiveTaskCount(TDB& DB, bool AllDay, int32_t idCalendar, TDateTime StartTime, TDateTime EndTime,
                       int64_t ExcludeID);

// Deletes an event, an occurrence, the rest of a series or a whole series, in write
// transaction 1 (its own unless InTransaction, whose caller's work is never committed here).
// Deleting a series master alone makes its earliest other occurrence the master with the rule.
// The objects stay in their list. ToTrash is accepted and changes nothing.
void DeleteTask(TTask* Task, int DeleteType, bool ToTrash, bool InTransaction);
void DeleteTask(TTask* Task, bool Serie, bool ToTrash, bool InTransaction);
// The events of a comma text of ids, each alone, masters last, in one write transaction.
void DeleteTasks(TDB& DB, const QString& IDs, bool ToTrash);
void DeleteTasks(TTaskList& List, const QString& IDs, bool ToTrash);
// Puts events and series back from the trash; those whose calendar is gone land in idCalendar
// (the default calendar for 0).
void UndeleteTasks(TDB& DB, const QString& IDs, int32_t idCalendar);

QString FormatTaskTime(TDateTime StartTime, TDateTime EndTime);
// The last 20 distinct locations of events and to-dos, newest first, case ignored.
void GetLocations(TDB& DB, QStringList& Strings);
void StoreLocations(TDB& DB, const QStringList& Strings);
// The ids of the members of the given series, only the unchanged ones unless All.
QString GetTasksRepeat(TDB& DB, const QString& IDs, bool All);

void TaskStoreToStream(TZELKItem* Item, QBuffer* Stream);
void TaskLoadFromStream(TZELKItem* Item, QBuffer* Stream);

// Deletes the events and to-dos of the category that the user may change, each through its
// list's own delete, so history, links and change events follow as for any deleted item.
void DeleteItemsOfCategory(TDB& DB, int32_t idCategory);
