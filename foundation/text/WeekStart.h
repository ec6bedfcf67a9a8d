#pragma once

#include <atomic>

#include "foundation/core/DateTime.h"

// The first day of the week for the whole program, 0 Monday … 6 Sunday; the calendar views
// read it too.
inline std::atomic<int> FirstDayOfWeek{0};

// Midnight of the first day (FirstDayOfWeek) of the week that contains Date.
TDateTime StartOfTheWeek(TDateTime Date);
