#pragma once

#include <QString>
#include <cstdint>

// The log form of a pair of ids the Android engine writes ("Copy3 12  34"): the ids of its lines
// are what a reader of a run's log follows, so every part of the engine writes them alike.
namespace AndroidSyncLog
{
inline QString Pair(int64_t a, int64_t b, bool twoBlanks = false)
{
  return QString::number(a) + (twoBlanks ? QStringLiteral("  ") : QStringLiteral(" ")) + QString::number(b);
}
}
