#pragma once

#include <QString>

namespace Fb
{
// Removes the files that processes of the embedded engine left behind in the lock folder when
// they ended without closing down (a crash, a kill): each keeps a trace file "fb_trace_*" open
// while it lives and leaves one per such end. A file that a live process holds open is kept;
// where a process of this user cannot be looked into (it is not dumpable), a file made after
// that process started is kept too, as it may be that process's. Answers how many were removed.
int RemoveStaleLockFiles(const QString& Folder);
}
