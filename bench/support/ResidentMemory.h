#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// The resident memory of the benchmark's process in bytes, 0 where the system does not tell.
inline double Resident()
{
  QFile Statm(QStringLiteral("/proc/self/statm"));
  if (!Statm.open(QIODevice::ReadOnly))
    return 0;
  const QList<QByteArray> Fields = Statm.readAll().split(' ');
  return Fields.size() > 1 ? Fields[1].toDouble() * 4096.0 : 0;
}
