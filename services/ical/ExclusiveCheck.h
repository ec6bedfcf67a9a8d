#pragma once

#include <functional>
#include <vector>

class TDB;
class TTask;
class TTaskList;

// What the conflict window answers, and what an import keeps from one event to the next.
enum TExclusiveResult : int
{
  erNoConflict = 0,
  erCancel = -1,
  erSkip = -2,
  erSkipAll = -3,
  erImport = -4,
  erImportAll = -5,
};

// The conflict window: the event being imported and the busy events it overlaps, in the busy
// list's order; answers one of the results above (erCancel when closed). The application
// installs its window; without one a conflict is skipped, so that nothing busy is freed unasked.
using TExclusivePrompt = std::function<int(TTask& Task, const std::vector<TTask*>& Conflicts)>;
void SetExclusivePrompt(TExclusivePrompt Prompt);

// The busy events of Busy that the task overlaps (a series occurrence by occurrence). None:
// erNoConflict. Mode erSkipAll or erImportAll answers for the window. On erImport and
// erImportAll the conflicting events are no longer busy (in write transaction 1, which the
// caller holds) and leave the busy list.
int ExclusiveCheck(TDB& DB, TTask& Task, TTaskList& Busy, int Mode);
