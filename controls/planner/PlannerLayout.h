#pragma once

#include <QPoint>
#include <QRect>
#include <utility>
#include <vector>

// The planner's geometry without a widget: area sizes, the areas of the client rectangle, the
// columns, the rows and the cell under a point. Font metrics and the screen density come in
// as values. Pixel bounds are given as left/right (or top/bottom) pairs whose second member
// is the first pixel after the area, so that one area's end is the next one's start.

// The sizes of the bands that frame the cells. A positive count is in text units (lines or
// characters); zero or a negative count is -count pixels at 96 dpi.
struct TSPAreaCounts
{
  int HeaderRows = 0;
  int SubHeaderRows = 0;
  int BarCols = 0;
  int FooterRows = 0;
};

struct TSPAreaSizes
{
  int HeaderHeight = 0;
  int SubHeaderHeight = 0;
  int BarWidth = 0;
  int FooterHeight = 0;
  friend bool operator==(const TSPAreaSizes&, const TSPAreaSizes&) = default;
};

struct TSPAreas
{
  QRect Header;
  QRect SubHeader;
  QRect HeaderCorner;
  QRect HeaderCorner2;
  QRect Bar;
  QRect Bar2;
  QRect Content;
  QRect Footer;
};

// The line height of the planner's font: the text height with the space kept below items.
int PlannerLineHeight(int textHeight, int itemBottomSpace, double pixelsPerInch);

TSPAreaSizes CalcAreaSizes(const TSPAreaCounts& counts, int lineHeight, int charWidth, double pixelsPerInch);

// The areas of the client rectangle; the bar sits on the right when right-to-left.
TSPAreas CalcAreas(const QRect& client, const TSPAreaSizes& sizes, bool barOnBothSides, bool rightToLeft);

// Columns share the content's width, each in turn getting the rounded share of what is left
// (halves to even), placed from the left edge (from the right edge when right-to-left).
std::vector<std::pair<int, int>> SplitColumns(const QRect& content, int count, bool rightToLeft);

struct TSPRowLayout
{
  std::vector<int> Heights;
  std::vector<int> Tops;
  // Content height over the natural height of all rows (1 without automatic sizes).
  double ScaleFactor = 1;
};

// Rows of line height + 6 pixels, or with autoSize the content height shared among them.
TSPRowLayout CalcRows(int rowCount, int contentHeight, int lineHeight, bool autoSize);

int AllRowsHeight(const std::vector<int>& heights);
// Rows that fit whole in the content, counted at the height of row 0.
int VisibleRowCount(int contentHeight, const std::vector<int>& heights);
// The first visible row: 0 when every row fits, else within 0 … rows − visible rows.
int ClampTopRow(int value, int contentHeight, const std::vector<int>& heights);

// The cell under a point: column -1 and row -2 outside the content and the sub-header; row -1
// in the sub-header; a border pixel belongs to the left column and to the upper row; a point
// below the last row gives the row count.
struct TSPCellHit
{
  int Col = -1;
  int Row = -2;
  QRect CellRect;
};

TSPCellHit CellAtPos(const QPoint& point, const QRect& content, const QRect& subHeader,
                     const std::vector<std::pair<int, int>>& columns, const std::vector<int>& rowHeights, int topRow);

// Where a resize puts an item's start (or end) inside a cell of 30 or 60 minutes: snapped to
// the quarter hours by the fraction of the cell's height above the pointer, a start rounding
// up from 80 % of a quarter. -1 for cells of any other length, which move by whole cells.
double SnapResizeTime(double cellStart, double cellEnd, double fraction, bool start);
