#pragma once

#include <QFile>

namespace ZelkTest
{
// The process's resident memory now, from /proc/self/statm; 0 when it cannot be read.
inline qint64 ResidentBytes()
{
  QFile Status(QStringLiteral("/proc/self/statm"));
  if (!Status.open(QIODevice::ReadOnly))
    return 0;
  return Status.readAll().split(' ').value(1).toLongLong() * 4096;
}
}
