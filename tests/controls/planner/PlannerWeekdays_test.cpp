/*
 * Checks the date arithmetic behind hidden weekdays and the ordering of selected cells. A mask
 * says which weekdays are shown, and two functions convert between a day's offset from the start
 * date and its position among the shown days. A selection is first put in reading order by
 * NormaliseSelection, and only then can IsCellInSelection be asked about a cell.
 */
#include "controls/planner/PlannerSelection.h"
#include "controls/planner/PlannerWeekdays.h"

#include <gtest/gtest.h>

namespace
{
// Monday 14 December 2026.
const TDateTime Monday = EncodeDate(2026, 12, 14);
// Bit 0 is Monday, so 1 + 2 + 4 + 8 + 16 covers Monday to Friday.
constexpr int32_t MondayToFriday = 31;
}

TEST(PlannerWeekdaysTest, WeekdaysCountFromMonday)
{
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(IsoWeekDay(Monday + i), i + 1);
  EXPECT_EQ(IsoWeekDay(TDateTime(0)), 6) << "1899-12-30 was a Saturday";
  // The day is the whole part cut toward zero: -1.25 is day -1, a Friday. Rounding down would give
  // -2, a Thursday.
  EXPECT_EQ(IsoWeekDay(TDateTime(-1.25)), 5);
  EXPECT_TRUE(IsWeekDayVisible(MondayToFriday, Monday + 4.75));
  EXPECT_FALSE(IsWeekDayVisible(MondayToFriday, Monday + 5));
}

// Position 12 is two work weeks of five plus two days, so its offset is 14 + 2 = 16. A hidden day
// gives -1 after the start but 1 before it, because -1 is a real position there: the Friday at
// offset -3.
TEST(PlannerWeekdaysTest, DayOffsetsAndVisiblePositionsOfAWorkWeek)
{
  struct TCase
  {
    int Index;
    int RealToVisible;
    int VisibleToReal;
  };
  // RealToVisible of the day Monday + Index; VisibleToReal of position Index.
  const TCase cases[] = {
    {0, 0, 0},   {4, 4, 4},   {5, -1, 7},   {6, -1, 8},    {7, 5, 9},    {12, -1, 16},
    {-1, 1, -3}, {-2, 1, -4}, {-3, -1, -5}, {-7, -5, -11}, {-8, 1, -12}, {-10, -6, -14},
  };
  for (const TCase& c : cases)
  {
    EXPECT_EQ(RealToVisibleDay(MondayToFriday, Monday, c.Index), c.RealToVisible) << "real " << c.Index;
    EXPECT_EQ(VisibleToRealDay(MondayToFriday, Monday, c.Index), c.VisibleToReal) << "visible " << c.Index;
  }
}

TEST(PlannerWeekdaysTest, PositionsAndOffsetsRoundTripForEveryMask)
{
  // Mask 0 is left out, as it shows no day and so has no positions.
  for (int32_t mask = 1; mask <= 127; ++mask)
    for (int start = 0; start < 7; ++start)
      for (int index = -20; index <= 20; ++index)
      {
        const TDateTime startDate = Monday + start;
        const int real = VisibleToRealDay(mask, startDate, index);
        ASSERT_TRUE(IsWeekDayVisible(mask, startDate + real)) << mask << " " << start << " " << index;
        ASSERT_EQ(RealToVisibleDay(mask, startDate, real), index) << mask << " " << start << " " << index;
        // Only a shown day can be converted there and back; a hidden one yields the marker value
        // instead of a position.
        if (IsWeekDayVisible(mask, startDate + index))
        {
          ASSERT_EQ(VisibleToRealDay(mask, startDate, RealToVisibleDay(mask, startDate, index)), index)
            << mask << " " << start << " " << index;
        }
      }
}

// The corners are swapped as whole cells, never column and row apart. {1, 10, 3, 2} stays as it is
// in the vertical flow, since column 1 comes before 3, but becomes {3, 2, 1, 10} in the horizontal
// flow, where row 2 comes first.
TEST(PlannerSelectionTest, CornersArePutInReadingOrderOfTheFlow)
{
  struct TCase
  {
    const char* Name;
    TSPSelectionFlow Flow;
    TSPCellRect Given;
    TSPCellRect Want;
  };
  const TCase cases[] = {
    {"vertical, later column first", sfVertical, {3, 10, 1, 2}, {1, 2, 3, 10}},
    {"vertical, one column upwards", sfVertical, {2, 10, 2, 4}, {2, 4, 2, 10}},
    {"vertical, in order", sfVertical, {1, 10, 3, 2}, {1, 10, 3, 2}},
    {"horizontal, later row first", sfHorizontal, {1, 10, 3, 2}, {3, 2, 1, 10}},
    {"horizontal, one row leftwards", sfHorizontal, {5, 4, 2, 4}, {2, 4, 5, 4}},
    {"horizontal, in order", sfHorizontal, {3, 2, 1, 10}, {3, 2, 1, 10}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(NormaliseSelection(c.Given, c.Flow), c.Want) << c.Name;
}

TEST(PlannerSelectionTest, SelectedCellsRunInReadingOrder)
{
  // Three columns of four rows; the run from (0, 2) to (1, 1).
  const TSPCellRect run{0, 2, 1, 1};
  struct TCase
  {
    TSPSelectionFlow Flow;
    int Col;
    int Row;
    bool Want;
  };
  const TCase cases[] = {
    {sfVertical, 0, 2, true},   {sfVertical, 0, 3, true},    {sfVertical, 1, 0, true},    {sfVertical, 1, 1, true},
    {sfVertical, 0, 1, false},  {sfVertical, 1, 2, false},   {sfHorizontal, 1, 1, true},  {sfHorizontal, 2, 1, true},
    {sfHorizontal, 0, 2, true}, {sfHorizontal, 1, 2, false}, {sfHorizontal, 0, 1, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsCellInSelection(NormaliseSelection(run, c.Flow), c.Col, c.Row, c.Flow, 4, 3), c.Want)
      << (c.Flow == sfVertical ? "vertical " : "horizontal ") << c.Col << "," << c.Row;
}
