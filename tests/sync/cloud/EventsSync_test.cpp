/*
 * Runs one table of event times through InWindow and compares each answer with the expected one;
 * the window holds its start but not its end, so an event that starts right at the end is out.
 */
#include <gtest/gtest.h>

#include "foundation/core/DateTime.h"
#include "sync/cloud/EventsSync.h"

using namespace CloudEvents;

namespace
{
TDateTime At(int Y, int M, int D, int H = 0, int Min = 0)
{
  return EncodeDateTime(Y, M, D, H, Min, 0, 0);
}
}

TEST(EventsWindowTest, AnEventTakesPartWhenItEndsAfterTheWindowsStartAndStartsBeforeItsEnd)
{
  struct TCase
  {
    const char* Name;
    TDateTime WindowStart, WindowEnd, Start, End;
    bool In;
  };
  const TDateTime From = At(2021, 6, 1), To = At(2021, 7, 1);
  // The two rows that end right at the window's start pull apart: an event from 23:00 the evening
  // before is out, one of no length is in. A bare test of End > WindowStart would drop the second.
  const TCase Cases[] = {
    {"inside", From, To, At(2021, 6, 10, 9), At(2021, 6, 10, 10), true},
    {"spanning the whole window", From, To, At(2021, 5, 1), At(2021, 8, 1), true},
    {"ending a minute into the window", From, To, At(2021, 5, 31, 23), At(2021, 6, 1, 0, 1), true},
    {"ending right at the window's start", From, To, At(2021, 5, 31, 23), From, false},
    {"of no length right at the window's start", From, To, From, From, true},
    {"starting a minute before the window's end", From, To, At(2021, 6, 30, 23, 59), At(2021, 7, 1, 1), true},
    {"starting right at the window's end", From, To, To, At(2021, 7, 1, 1), false},
    {"before the window", From, To, At(2020, 1, 1, 9), At(2020, 1, 1, 10), false},
    // Before 1900 a later time of day has a smaller stored value: compared as stored, the hour
    // would end before the window's start.
    {"an hour in a window of 1099", At(1099, 3, 10), At(1099, 3, 11), At(1099, 3, 10, 10), At(1099, 3, 10, 11),
     true},
    {"the evening before a window of 1099", At(1099, 3, 10), At(1099, 3, 11), At(1099, 3, 9, 22),
     At(1099, 3, 9, 23), false},
  };
  // All rows share this one check, so the streamed name is what tells which of them failed.
  for (const TCase& Case : Cases)
    EXPECT_EQ(InWindow(Case.Start, Case.End, Case.WindowStart, Case.WindowEnd), Case.In) << Case.Name;
}
