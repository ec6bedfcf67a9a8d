#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "foundation/core/DateTime.h"

class QBuffer;
class TBaseTask;
class TCategoryList;
class TDB;
class TTask;
class TTaskList;
class TToDo;
class TToDoList;
class TBaseTaskList;
class TUndoStack;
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

// Marks an occurrence deleted alone, in write transaction 1: its row stays as a trashed
// occurrence changed on its own, its reminders go.
void TrashOccurrence(TDB& DB, int64_t idTask);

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

// ---------------------------------------------------------------------------------------------
// Operations on the events and to-dos chosen in a list or planner. Selections are comma texts
// of ids, the focused item first; an edit selection leaves the read-only items out. Questions
// reach the user through the installed prompt.

// The calendar's current date, program-wide (0 until a view sets one).
extern TDateTime TaskDate;
// The answer the last series question of a delete gave (0 this occurrence, 1 this and the
// later ones, 2 the whole series), offered first the next time.
extern int LastSeriesChoice;
// The open end of the calendar's tables: 2499-12-31.
inline constexpr TDateTime TaskFarFuture{219147};

// Whether an item's participants get a cancellation (Cancel) or an updated invitation: 6 (Yes),
// 7 (No), 2 (Cancel), -1 when there is nothing to send. The program installs the mail side's
// question; without one there is nothing to send.
using TAskForUpdate = std::function<int(TBaseTask& Item, bool Cancel)>;
void SetAskForUpdate(TAskForUpdate Ask);
int AskForUpdate(TBaseTask& Item, bool Cancel);

// The series masters of the listed events of the list that have one, sorted as text, each once.
QString TaskGetParent(TTaskList& List, const QString& IDs);
// Deletes the events of the edit selection, asking once per series what to delete, then its
// to-dos. Whole is the selection with the read-only items. False when the user declined or
// cancelled a question: then nothing at all was deleted.
bool TaskDelete(TTaskList& List, const QString& EditIDs, const QString& WholeIDs, bool ToTrash);
// The priority, category or calendar of the listed events and to-dos and of the members of
// their series (the calendar also reaches the occurrences changed on their own). Rows that
// hold the value already are left as they are. With an undo stack their former states are
// recorded as one step.
void TaskSetPriority(const QString& IDs, TTaskList& List, int Priority, TUndoStack* Undo);
void TaskSetCategory(const QString& IDs, TTaskList& List, int32_t idCategory, TUndoStack* Undo);
void TaskSetCalendar(const QString& IDs, TTaskList& List, int32_t idCalendar, TUndoStack* Undo);
// The completion of the listed events, then of the listed to-dos: -1 (not tracked) to 100,
// clamped; 100 stamps the completed time.
void TaskSetCompletion(TDB& DB, const QString& IDs, int Completion);
// The completion of the listed to-dos, stored in one transaction; none is opened when none of
// the ids is a to-do. idAccount is not used.
void ToDoSetCompletion(TDB& DB, const QString& IDs, int Completion, int32_t idAccount);
// False, after an error message, when a busy event of the calendar overlaps the span, or when
// Busy and any event does; ExcludeID is the event itself.
bool CheckOccupied(TDB& DB, bool Busy, bool AllDay, int32_t idCalendar, TDateTime StartTime, TDateTime EndTime,
                   int64_t ExcludeID);
// Moves an event or to-do to a new start and end. An unchanged occurrence of a series asks
// whether this one, this and the later ones, or the whole series moves. -1 cancelled; 0 the
// caller sets the item's times and stores it (its reminders have moved); 1 or 2 the series'
// unchanged rows were shifted here, inside the caller's transaction when InTransaction.
int TaskMove(TBaseTask& Item, TUndoStack* Undo, bool InTransaction, TDateTime NewStart, TDateTime NewEnd);
// 1 for the configured first day of the week (FirstDayOfWeek) through 7; DayOfTheWeek
// (RepeatInfo.h) counts from Monday.
int DayOfTheConfiguredWeek(TDateTime Date);

// The clipboard formats of events (a stored event list, which may hold scheduled to-dos) and of
// to-dos (a stored to-do list); plain text of the same items always goes with them.
inline const QString CF_TASK = QStringLiteral("application/x-zelk-task");
inline const QString CF_TODO = QStringLiteral("application/x-zelk-todo");
// Puts the listed events and to-dos on the clipboard, a category of a subscription or shared
// calendar left out. True when every write to the clipboard succeeded.
bool TaskCopyToClipboard(TDB& DB, const QString& IDs);
// Reads the two clipboard streams (either may be empty) into the lists; the to-dos that came in
// the event stream join the to-dos. Raises EReadError, with nothing read, for a bad stream.
void ReadTaskClipboard(const QByteArray& EventData, const QByteArray& ToDoData, TTaskList& Events, TToDoList& ToDos);
// Inserts the clipboard's events and to-dos as new single items. Without a list target they
// move to Target (its day, and its time when it has one), keeping their lengths; with DateOnly
// to-dos keep whole days. Events whose time is taken are left out after a message; events of a
// calendar the target list does not show go to idDefaultCalendar. New categories join
// Categories. NewIDs gets the new ids. A bad stream is refused with a message.
void TaskPasteFromClipboard(bool DateOnly, bool ListTarget, TCategoryList& Categories, TDateTime Target,
                            TTaskList& TargetList, int32_t idDefaultCalendar, TUndoStack* Undo, QStringList& NewIDs);

// Gives a to-do a place in the schedule at Time (0: today, for a to-do without start), keeping
// its length; a to-do without due time gets one slot (SlotCode 0..4: 5, 10, 15, 20 or 30
// minutes, else an hour), or the next midnight when it is all-day. Its reminders move with the
// start. Stored on its own.
void ToDoDropToTime(TToDo& ToDo, int SlotCode, TDateTime Time);
// Moves the listed events and to-dos of the list to Date, each keeping its time of day, length
// and reminders' distance; an item whose new time is taken stays (after the busy message).
// Stores the list. The earliest new time of day of those moved, or -1 when none moved.
double DropTasksToDate(TBaseTaskList& List, const QString& IDs, TDateTime Date);
