#pragma once

#include "TestSupport.h"

#include <malloc.h>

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
