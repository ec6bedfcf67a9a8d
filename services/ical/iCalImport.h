#pragma once

#include <QStringList>
#include <cstdint>
#include <vector>

#include "foundation/core/DateTime.h"

class TCategoryList;
class TDB;
class TSyncInfoList;
class TTask;
class TTaskList;
class TThreadParam;
class TToDo;

namespace iCalObj
{
class TCalendar;
class TCalendarEvent;
class TCalendarToDo;
}

// Storing the events and to-dos of an iCalendar document in the vault: a one-off import (a
// file, an accepted invitation), whose sync records of type stImpiCal make a second import of
// the same file update instead of duplicate; or a subscribed feed (Profile, stiCalFeed), whose
// calendar or to-do list is made on first use and loses what the feed no longer holds. Runs in
// write transaction 1 on the caller's thread, with progress and Cancel on the status display.

// What an import did with the document's items: stored anew, stored over an earlier import's
// item, or left out (unchanged since, changed here since, outside the dates, a busy conflict
// the user skipped).
struct TImportCounts
{
  int Added = 0;
  int Updated = 0;
  int Skipped = 0;
};

// The number of events stored, or -1 when the user cancelled (nothing of the import is kept).
// DateFrom and DateTo (0 = none) limit the import; URLs (may be null) receives "id=URL" per
// attachment given by address; idCalendar is the target (0: the default; a feed uses its own).
int ImportTasks(TDB& DB, iCalObj::TCalendar& Calendar, TThreadParam* Profile, TDateTime DateFrom, TDateTime DateTo,
                QStringList* URLs, int32_t idCalendar, TImportCounts* Counts = nullptr);
// The same for to-dos; idList is the target to-do list.
int ImportToDos(TDB& DB, iCalObj::TCalendar& Calendar, TThreadParam* Profile, TDateTime DateFrom, TDateTime DateTo,
                QStringList* URLs, int32_t idList, TImportCounts* Counts = nullptr);

// Fills the local event from the document's and decides whether it is to be stored: dates
// outside the limits and conflicts the user skips decline it. Conflict carries the conflict
// window's Skip all / Import all from one event to the next (TExclusiveResult). A series leaves
// out its EXDATE dates and takes Overrides (the document's events with its UID and a
// RECURRENCE-ID) as its changed occurrences.
bool CopyTask(iCalObj::TCalendarEvent& Source, TTask& Task, TDB& DB, TCategoryList& Categories, TTaskList& Busy,
              int& Conflict, TDateTime DateFrom, TDateTime DateTo, bool RemoveAlerts, QStringList* URLs,
              const std::vector<iCalObj::TCalendarEvent*>& Overrides = {});
// Fills the local to-do; SyncInfos (may be null) find its parent by the RELATED-TO UID.
void CopyToDo(iCalObj::TCalendarToDo& Source, TToDo& ToDo, TDB& DB, TSyncInfoList* SyncInfos, QStringList* URLs,
              bool RemoveAlerts, TCategoryList& Categories);

// The match of an item without sync record: the same start, end and title.
bool IsEqual(iCalObj::TCalendarEvent& Source, TTask& Task);
bool IsEqual(iCalObj::TCalendarToDo& Source, TToDo& ToDo);
