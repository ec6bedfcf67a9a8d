#pragma once

#include "TestSupport.h"

#include <malloc.h>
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

// The processor time the calling thread has used so far, in milliseconds: the window's own
// share of work that other threads help with.
inline double ThreadCPUms()
{
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return double(Now.tv_sec) * 1e3 + double(Now.tv_nsec) / 1e6;
}
