/*
 * Pins down the arithmetic that turns planner settings into pixels, and pixels back into cells and
 * times. The tests hand literal numbers to free functions, so they need no widget, font or screen.
 * The functions form a chain: area sizes feed the area rectangles, the content rectangle is
 * divided into columns and rows, and CellAtPos looks a point up in those same column bounds and
 * row heights. Most tests walk a table of cases and append the case name to a failure.
 */
#include "controls/planner/PlannerLayout.h"
#include "foundation/core/DateTime.h"

#include <gtest/gtest.h>
#include <numeric>

// A negative count is a size in pixels at 96 dpi and scales with the screen: 5 at 144 dpi is 7.5,
// which gives 8. A positive count is a number of text lines, or of characters for the bar, plus
// padding: one line of 13 gives 19, and 5 characters of 7 give 35 + 6 = 41. Zero gives no area.
// Text units ignore the dpi argument because the line height and character width already carry it.
TEST(PlannerLayoutTest, AreaSizesComeFromLinesCharactersOrPixelsAt96Dpi)
{
  struct TCase
  {
    const char* Name;
    TSPAreaCounts Counts;
    int LineHeight;
    int CharWidth;
    double Dpi;
    TSPAreaSizes Want;
  };
  const TCase cases[] = {
    {"pixels at 96 dpi", {-26, -10, -40, -5}, 13, 7, 96, {26, 10, 40, 5}},
    {"pixels scaled to 144 dpi", {-26, -10, -40, -5}, 13, 7, 144, {39, 15, 60, 8}},
    {"one line of 13 px", {1, 0, 0, 0}, 13, 7, 96, {19, 0, 0, 0}},
    {"lines and characters", {2, 1, 5, 1}, 13, 7, 96, {38, 21, 41, 19}},
    {"text units do not scale again", {1, 1, 5, 1}, 13, 7, 144, {19, 21, 41, 19}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CalcAreaSizes(c.Counts, c.LineHeight, c.CharWidth, c.Dpi), c.Want) << c.Name;
}

TEST(PlannerLayoutTest, LineHeightKeepsTheScaledSpaceBelowItems)
{
  // The results fit the font height less one, plus twice the scaled space: 14 - 1 = 13, then 13 +
  // 4 = 17, and at 144 dpi the space of 2 becomes 3, so 13 + 6 = 19.
  EXPECT_EQ(PlannerLineHeight(14, 0, 96), 13);
  EXPECT_EQ(PlannerLineHeight(14, 2, 96), 17);
  EXPECT_EQ(PlannerLineHeight(14, 2, 144), 19);
}

TEST(PlannerLayoutTest, AreasFrameTheContentWithTheBarOnItsSide)
{
  // The sizes are header 20, sub-header 10, bar 50 and footer 15. That leaves a content height of
  // 300 - 20 - 10 - 15 = 255 and a width of 350 with one bar or 300 with two. The corner is as
  // high as both headers together, 30, and the footer runs under the bars over the full width.
  const QRect client(0, 0, 400, 300);
  const TSPAreaSizes sizes{20, 10, 50, 15};
  struct TCase
  {
    const char* Name;
    bool BothSides;
    bool RightToLeft;
    QRect Header, SubHeader, Corner, Corner2, Bar, Bar2, Content, Footer;
  };
  const TCase cases[] = {
    {"left to right", false, false, QRect(50, 0, 350, 20), QRect(50, 20, 350, 10), QRect(0, 0, 50, 30), QRect(),
     QRect(0, 30, 50, 255), QRect(), QRect(50, 30, 350, 255), QRect(0, 285, 400, 15)},
    {"right to left", false, true, QRect(0, 0, 350, 20), QRect(0, 20, 350, 10), QRect(350, 0, 50, 30), QRect(),
     QRect(350, 30, 50, 255), QRect(), QRect(0, 30, 350, 255), QRect(0, 285, 400, 15)},
    {"bars on both sides", true, false, QRect(50, 0, 300, 20), QRect(50, 20, 300, 10), QRect(0, 0, 50, 30),
     QRect(350, 0, 50, 30), QRect(0, 30, 50, 255), QRect(350, 30, 50, 255), QRect(50, 30, 300, 255),
     QRect(0, 285, 400, 15)},
    {"both sides, right to left", true, true, QRect(50, 0, 300, 20), QRect(50, 20, 300, 10), QRect(350, 0, 50, 30),
     QRect(0, 0, 50, 30), QRect(350, 30, 50, 255), QRect(0, 30, 50, 255), QRect(50, 30, 300, 255),
     QRect(0, 285, 400, 15)},
  };
  for (const TCase& c : cases)
  {
    const TSPAreas areas = CalcAreas(client, sizes, c.BothSides, c.RightToLeft);
    EXPECT_EQ(areas.Header, c.Header) << c.Name;
    EXPECT_EQ(areas.SubHeader, c.SubHeader) << c.Name;
    EXPECT_EQ(areas.HeaderCorner, c.Corner) << c.Name;
    // Two empty rectangles can differ in their coordinates, so an absent second corner or bar is
    // compared by emptiness, and by value only when one is expected.
    EXPECT_EQ(areas.HeaderCorner2.isEmpty(), c.Corner2.isEmpty()) << c.Name;
    if (!c.Corner2.isEmpty())
    {
      EXPECT_EQ(areas.HeaderCorner2, c.Corner2) << c.Name;
    }
    EXPECT_EQ(areas.Bar, c.Bar) << c.Name;
    EXPECT_EQ(areas.Bar2.isEmpty(), c.Bar2.isEmpty()) << c.Name;
    if (!c.Bar2.isEmpty())
    {
      EXPECT_EQ(areas.Bar2, c.Bar2) << c.Name;
    }
    EXPECT_EQ(areas.Content, c.Content) << c.Name;
    EXPECT_EQ(areas.Footer, c.Footer) << c.Name;
  }
}

// Each column takes the remaining width divided by the remaining columns. For 100 px and three
// columns: 100 / 3 rounds to 33, then 67 / 2 = 33.5 rounds to the even 34, and the last takes the
// 33 left. The pairs are left and right edges, and a right edge equals the next column's left one,
// so no pixel is lost. From right to left, column 0 is still first in the list but lies at the
// right.
TEST(PlannerLayoutTest, ColumnsShareTheWidthRoundingHalvesToEven)
{
  using TBounds = std::vector<std::pair<int, int>>;
  struct TCase
  {
    const char* Name;
    QRect Content;
    int Count;
    bool RightToLeft;
    TBounds Want;
  };
  const TCase cases[] = {
    {"three in 100 px: 33.33, 33.5, 33", QRect(0, 0, 100, 10), 3, false, {{0, 33}, {33, 67}, {67, 100}}},
    {"from the content's left edge", QRect(50, 0, 100, 10), 3, false, {{50, 83}, {83, 117}, {117, 150}}},
    {"right to left from the right edge", QRect(0, 0, 100, 10), 3, true, {{67, 100}, {33, 67}, {0, 33}}},
    {"seven days in 700 px",
     QRect(0, 0, 700, 10),
     7,
     false,
     {{0, 100}, {100, 200}, {200, 300}, {300, 400}, {400, 500}, {500, 600}, {600, 700}}},
    {"two in 5 px: 2.5 rounds to 2", QRect(0, 0, 5, 10), 2, false, {{0, 2}, {2, 5}}},
    {"no columns", QRect(0, 0, 100, 10), 0, false, {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(SplitColumns(c.Content, c.Count, c.RightToLeft), c.Want) << c.Name;
}

// Auto-sized rows divide the height as columns divide the width: 95 / 10 = 9.5 gives 10, then 85 /
// 9 gives 9, and so on. Their scale factor is the content height over the rows' natural height of
// line height + 4, here 10 * 17 = 170. Fixed rows ignore the content height and keep a factor of
// 1.
TEST(PlannerLayoutTest, RowsAreLineHighOrShareTheContent)
{
  struct TCase
  {
    const char* Name;
    int RowCount;
    int ContentHeight;
    bool AutoSize;
    std::vector<int> Heights;
    double ScaleFactor;
  };
  const TCase cases[] = {
    {"ten rows in 95 px", 10, 95, true, {10, 9, 10, 9, 10, 9, 10, 9, 10, 9}, 95.0 / 170},
    {"three rows in 100 px", 3, 100, true, {33, 34, 33}, 100.0 / 51},
    {"fixed rows of line height + 6", 4, 95, false, {19, 19, 19, 19}, 1},
    {"at least one row", 0, 95, false, {19}, 1},
  };
  for (const TCase& c : cases)
  {
    const TSPRowLayout rows = CalcRows(c.RowCount, c.ContentHeight, 13, c.AutoSize);
    EXPECT_EQ(rows.Heights, c.Heights) << c.Name;
    EXPECT_DOUBLE_EQ(rows.ScaleFactor, c.ScaleFactor) << c.Name;
    std::vector<int> tops(c.Heights.size(), 0);
    // A row's top is the sum of the heights above it: {33, 34, 33} gives {0, 33, 67}. The last
    // height is left out, so the table needs at least one height in each case.
    std::partial_sum(c.Heights.begin(), c.Heights.end() - 1, tops.begin() + 1);
    EXPECT_EQ(rows.Tops, tops) << c.Name;
    if (c.AutoSize)
    {
      EXPECT_EQ(AllRowsHeight(rows.Heights), c.ContentHeight) << c.Name;
    }
  }
}

// With 95 px and rows of 10, nine whole rows fit, so the last usable top row is 20 - 9 = 11. A
// negative content height leaves the value as it is, while rows of zero height send it to 0.
TEST(PlannerLayoutTest, TheTopRowStaysWithinTheRowsThatCanScroll)
{
  const std::vector<int> twentyRows(20, 10);
  struct TCase
  {
    const char* Name;
    int Value;
    int ContentHeight;
    std::vector<int> Heights;
    int Want;
  };
  const TCase cases[] = {
    {"all rows fit", 5, 200, twentyRows, 0},
    {"within range", 5, 95, twentyRows, 5},
    {"past the last page", 15, 95, twentyRows, 11},
    {"negative", -3, 95, twentyRows, 0},
    {"rows squeezed to nothing", 3, 0, std::vector<int>(20, 0), 0},
    {"a content without height", 3, -5, twentyRows, 3},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ClampTopRow(c.Value, c.ContentHeight, c.Heights), c.Want) << c.Name;
  EXPECT_EQ(VisibleRowCount(95, twentyRows), 9);
  EXPECT_EQ(VisibleRowCount(10, std::vector<int>(3, 0)), 0);
}

TEST(PlannerLayoutTest, ACellBorderPixelBelongsToTheLeftAndUpperCell)
{
  const QRect subHeader(50, 20, 300, 10);
  const QRect content(50, 30, 300, 100);
  const std::vector<std::pair<int, int>> columns{{50, 150}, {150, 250}, {250, 350}};
  const std::vector<int> rows(20, 10);
  struct TCase
  {
    const char* Name;
    QPoint Point;
    int TopRow;
    int Col;
    int Row;
    QRect Cell;
  };
  const TCase cases[] = {
    {"inside the first cell", {60, 35}, 0, 0, 0, QRect(50, 30, 100, 10)},
    {"the border between two columns", {150, 35}, 0, 0, 0, QRect(50, 30, 100, 10)},
    {"one pixel right of the border", {151, 35}, 0, 1, 0, QRect(150, 30, 100, 10)},
    {"the border between two rows", {60, 40}, 0, 0, 0, QRect(50, 30, 100, 10)},
    {"one pixel below it", {60, 41}, 0, 0, 1, QRect(50, 40, 100, 10)},
    {"rows counted from the top row", {60, 41}, 5, 0, 6, QRect(50, 40, 100, 10)},
    {"the sub-header", {260, 25}, 3, 2, -1, QRect(250, 20, 100, 10)},
    {"the bar", {10, 35}, 0, -1, -2, QRect()},
    {"the header", {60, 5}, 0, -1, -2, QRect()},
  };
  for (const TCase& c : cases)
  {
    // Row tops are counted on screen from TopRow: y = 41 is in the second drawn row, so with
    // TopRow 5 the row is 6 while the rectangle stays at y = 40. Row -1 means the sub-header;
    // column -1 with row -2 means no cell.
    const TSPCellHit hit = CellAtPos(c.Point, content, subHeader, columns, rows, c.TopRow);
    EXPECT_EQ(hit.Col, c.Col) << c.Name;
    EXPECT_EQ(hit.Row, c.Row) << c.Name;
    EXPECT_EQ(hit.CellRect, c.Cell) << c.Name;
  }
}

TEST(PlannerLayoutTest, BelowTheLastRowTheRowIsTheRowCount)
{
  const QRect content(0, 0, 100, 100);
  // Three rows of 20 end at y = 60, so 80 is still in the content but past the rows. The column
  // stays valid, and a caller must not use the row as an index.
  const TSPCellHit hit = CellAtPos({10, 80}, content, QRect(), {{0, 100}}, std::vector<int>(3, 20), 0);
  EXPECT_EQ(hit.Col, 0);
  EXPECT_EQ(hit.Row, 3);
}

// An end goes to the next quarter mark, even from fraction 0, so it cannot fall on the cell's
// start: 0.4 of an hour is 1.6 quarters and gives 2. A start may stay at 0. Cells of other
// lengths, such as 15 or 20 minutes, give -1.
TEST(PlannerLayoutTest, ResizesSnapToQuarterHoursInHalfAndWholeHourCells)
{
  const double ten = 10.0 / 24;
  const double quarter = 15.0 / 1440;
  struct TCase
  {
    int CellMinutes;
    double Fraction;
    bool Start;
    double Want;  // quarters after the cell start; -1 for no snapping
  };
  const TCase cases[] = {
    {60, 0.4, false, 2},  {60, 0.0, false, 1}, {60, 0.99, false, 4}, {60, 0.0, true, 0},
    {60, 0.1, true, 1},   {60, 0.05, true, 1}, {60, 0.04, true, 0},  {60, 0.9, true, 4},
    {30, 0.0, false, 1},  {30, 0.5, false, 2}, {30, 0.0, true, 0},   {30, 0.1, true, 0},
    {30, 0.3, true, 1},
    {15, 0.5, false, -1}, {20, 0.5, true, -1}, {1440, 0.5, true, -1},
  };
  for (const TCase& c : cases)
  {
    const double got = SnapResizeTime(ten, ten + c.CellMinutes / 1440.0, c.Fraction, c.Start);
    if (c.Want < 0)
    {
      EXPECT_EQ(got, -1) << c.CellMinutes << " " << c.Fraction;
      continue;
    }
    // Times are fractions of a day and carry rounding errors, so both sides are compared in whole
    // thousandths of a quarter.
    EXPECT_EQ(Round((got - ten) / quarter * 1000), Round(c.Want * 1000)) << c.CellMinutes << " " << c.Fraction;
  }
}
