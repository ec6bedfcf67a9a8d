#pragma once

#include "foundation/core/DateTime.h"

#include <cstdint>

// Which weekdays a planner shows: a mask with bit 0 for Monday … bit 6 for Sunday. The views
// count their columns over the visible days only; these turn a day offset from a start date
// into a position among the visible days and back.

// Monday = 1 … Sunday = 7.
int IsoWeekDay(TDateTime date);
bool IsWeekDayVisible(int32_t visibleDays, TDateTime date);

// The position among the visible days of the day startDate + index: for index ≥ 0 the visible
// days from startDate up to it, minus one; for index < 0 minus the visible days from it up to
// the day before startDate. A hidden day gives -1 (index ≥ 0) or +1 (index < 0).
int RealToVisibleDay(int32_t visibleDays, TDateTime startDate, int index);
// The inverse: the day offset of the (index + 1)-th visible day from startDate on, or for a
// negative index of the |index|-th visible day counted back from the day before startDate.
// A mask without visible days maps every offset to itself.
int VisibleToRealDay(int32_t visibleDays, TDateTime startDate, int index);
