#pragma once

#include <QString>

// The trace of the most recent database statements, shared by every thread. Error reports
// carry it; with [Sync] FullLogs on, every line also goes to the "SQL" log.
namespace Data
{
// Adds a line: "hh:nn:ss.zzz  ", the thread id and two blanks off the main thread, then Str.
// A line equal to the newest one apart from its time stamp is not added again. The newest 20
// lines are kept.
void LogAdd(const QString& Str);
// The trace, newest line first, one line each, trimmed; empty when nothing was traced.
QString GetSQLLogs();
// Closes (and so zips) the "SQL" log while the libraries it needs are still there; the program
// calls it before it ends. Lines traced afterwards go to the trace alone.
void CloseSQLLog();

constexpr int SQLTraceLines = 20;
}
