#pragma once

#include <QString>

namespace Fb
{
// Removes the files that processes of the embedded engine left behind in the lock folder when
// they ended without closing down (a crash, a kill): a trace file "fb_trace_*" per such end, and
// the lock and monitor tables of the databases they had open ("fb_lock_*", "fb12_monitor_*").
// A file that a live process holds open, has mapped or locked is kept, and one a process may be
// about to use: made in the last minute, or, where a process of this user cannot be looked into
// (it is not dumpable), made after that process started. Nothing is removed while another
// process holds the folder's "fb_init", under which the engine makes and opens these files.
// Answers how many were removed.
int RemoveStaleLockFiles(const QString& Folder);
}
