#pragma once

#include "TestSupport.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <map>
#include <malloc.h>
#include <unistd.h>
#include <sys/resource.h>
#include <time.h>

// The process's memory as /proc/self/status tells it, for benchmarks that report how much
// resident memory an operation takes.

// kB from a line of /proc/self/status ("VmRSS:", "VmHWM:"), 0 when it cannot be read.
inline double StatusKB(const char* Key)
{
  return double(ZelkTest::ProcessStatusKB(Key));
}

// The peak resident size starts again from the present one, once the memory the allocator
// keeps from freed blocks went back to the system: the figures are then those of a process that
// only runs what is measured.
inline void ResetPeak()
{
  malloc_trim(0);
  ZelkTest::ResetPeakResident();
}

// The processor time the whole process has used so far, in milliseconds: on a machine shared
// with other work it moves less than the wall time.
inline double ProcessCPUms()
{
  timespec Now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
  return double(Now.tv_sec) * 1e3 + double(Now.tv_nsec) / 1e6;
}

// The processor time of the child processes that ended and were waited for, in milliseconds.
inline double ChildrenCPUms()
{
  rusage Usage{};
  getrusage(RUSAGE_CHILDREN, &Usage);
  return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) * 1e3 +
         double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e3;
}

// The processor time the calling thread has used so far, in milliseconds: the window's own
// share of work that other threads help with.
inline double ThreadCPUms()
{
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return double(Now.tv_sec) * 1e3 + double(Now.tv_nsec) / 1e6;
}

// What the calling thread has cost the kernel so far: its processor time in the kernel, in
// milliseconds, and its page faults served without the disk (the first touch of fresh memory).
// Apart from the thread's whole processor time, they tell a slower machine from slower code.
struct TThreadKernelUse
{
  double SystemMs = 0;
  double MinorFaults = 0;
};
inline TThreadKernelUse ThreadKernelUse()
{
  rusage Usage{};
  getrusage(RUSAGE_THREAD, &Usage);
  return {double(Usage.ru_stime.tv_sec) * 1e3 + double(Usage.ru_stime.tv_usec) / 1e3, double(Usage.ru_minflt)};
}

// The processor time each thread of the process has used so far, in milliseconds (10 ms steps),
// by thread id: the largest growth among the threads that lived through a run is the work the run
// waited for on one thread, what a machine with free cores cannot shorten.
inline std::map<qint64, double> ThreadsCPUms()
{
  std::map<qint64, double> Result;
  const double MsPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
  for (const QString& Task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
  {
    QFile Stat(QStringLiteral("/proc/self/task/%1/stat").arg(Task));
    if (!Stat.open(QIODevice::ReadOnly))
      continue;
    const QByteArray Line = Stat.readAll();
    // The fields after the name in parentheses: state is the first, user and system time the
    // 12th and 13th.
    const QList<QByteArray> Fields = Line.mid(Line.lastIndexOf(')') + 2).split(' ');
    if (Fields.size() > 12)
      Result[Task.toLongLong()] = double(Fields[11].toLongLong() + Fields[12].toLongLong()) * MsPerTick;
  }
  return Result;
}

// The largest growth of one thread's processor time from Before to now.
inline double LongestThreadCPUms(const std::map<qint64, double>& Before)
{
  double Longest = 0;
  for (const auto& [Task, Now] : ThreadsCPUms())
    if (const auto Then = Before.find(Task); Then != Before.end())
      Longest = std::max(Longest, Now - Then->second);
  return Longest;
}
