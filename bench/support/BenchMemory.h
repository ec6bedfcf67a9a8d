#pragma once

#include <QFile>

#include <malloc.h>

// The process's memory as /proc/self/status tells it, for benchmarks that report how much
// resident memory an operation takes.

// kB from a line of /proc/self/status ("VmRSS:", "VmHWM:"), 0 when it cannot be read.
inline double StatusKB(const char* Key)
{
  QFile Status(QStringLiteral("/proc/self/status"));
  if (!Status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray& Line : Status.readAll().split('\n'))
    if (Line.startsWith(Key))
      return Line.mid(qstrlen(Key)).trimmed().split(' ').value(0).toDouble();
  return 0;
}

// The peak resident size starts again from the present one, once the memory the allocator
// keeps from freed blocks went back to the system: the figures are then those of a process that
// only runs what is measured.
inline void ResetPeak()
{
  malloc_trim(0);
  QFile ClearRefs(QStringLiteral("/proc/self/clear_refs"));
  if (ClearRefs.open(QIODevice::WriteOnly))
    ClearRefs.write("5");
}
