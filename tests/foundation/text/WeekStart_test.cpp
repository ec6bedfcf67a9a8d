/*
 * Runs StartOfTheWeek over a table of dates and expected starts, setting the global FirstDayOfWeek
 * that it depends on before each call.
 */
#include <gtest/gtest.h>

#include "foundation/text/WeekStart.h"

// The first day of the week that contains a date, for every first day the program allows.
namespace
{
TEST(WeekStartTest, AWeekStartsOnTheChosenFirstDay)
{
  struct TCase
  {
    // Counted from Monday: 0 is Monday, 2 Wednesday and 6 Sunday.
    int FirstDay;
    TDateTime Date;
    // Midnight of the first day, so 23:59:59.999 on 2021-06-19 still gives 2021-06-14.
    TDateTime Start;
  };
  // 2021-06-13 was a Sunday, 2021-06-14 a Monday, 2021-06-19 a Saturday.
  for (const TCase& Case : {TCase{0, EncodeDateTime(2021, 6, 13, 18, 30, 0, 0), EncodeDate(2021, 6, 7)},
                            TCase{0, EncodeDate(2021, 6, 14), EncodeDate(2021, 6, 14)},
                            TCase{0, EncodeDateTime(2021, 6, 19, 23, 59, 59, 999), EncodeDate(2021, 6, 14)},
                            TCase{6, EncodeDateTime(2021, 6, 13, 0, 0, 1, 0), EncodeDate(2021, 6, 13)},
                            TCase{6, EncodeDate(2021, 6, 19), EncodeDate(2021, 6, 13)},
                            TCase{2, EncodeDate(2021, 6, 15), EncodeDate(2021, 6, 9)},
                            TCase{2, EncodeDate(2021, 6, 16), EncodeDate(2021, 6, 16)},
                            TCase{0, EncodeDate(1899, 12, 30), EncodeDate(1899, 12, 25)},
                            TCase{0, EncodeDate(1850, 3, 5), EncodeDate(1850, 3, 4)}})
  {
    SCOPED_TRACE(testing::Message() << Case.FirstDay << " " << Case.Date.Value());
    FirstDayOfWeek = Case.FirstDay;
    EXPECT_EQ(StartOfTheWeek(Case.Date), Case.Start);
  }
  // The setting outlives the test, so it goes back to Monday; EXPECT_EQ does not leave the loop,
  // so this line is reached after a failure too.
  FirstDayOfWeek = 0;
}
}
