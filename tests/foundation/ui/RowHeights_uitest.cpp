/*
 * Checks the row heights for lists, trees and grids computed from text height, font size and
 * screen density.
 */
#include "foundation/ui/RowHeights.h"

#include <gtest/gtest.h>

TEST(RowHeights, LargerFontsAndDenseScreensGetMoreRoom)
{
  struct TCase
  {
    int FontSize;
    double Dpi;
    int List, Tree, Grid;  // above the text height
  };
  // Size 9 gives list rows of 14 + 5 = 19 at 96 dpi and 21 at 120; size 8 stays at 19 even at 144.
  const TCase cases[] = {
    {9, 96, 5, 3, 6}, {9, 120, 7, 6, 8}, {10, 96, 7, 6, 8}, {12, 96, 7, 6, 8}, {8, 144, 5, 3, 6},
  };
  for (const TCase& c : cases)
  {
    const TRowHeights rows = ComputeRowHeights(14, c.FontSize, c.Dpi);
    EXPECT_EQ(rows.Text, 14);
    EXPECT_EQ(rows.List, 14 + c.List) << c.FontSize << " at " << c.Dpi;
    EXPECT_EQ(rows.Tree, 14 + c.Tree) << c.FontSize << " at " << c.Dpi;
    EXPECT_EQ(rows.Grid, 14 + c.Grid) << c.FontSize << " at " << c.Dpi;
  }
}
