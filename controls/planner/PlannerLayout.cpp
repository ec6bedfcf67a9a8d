/*
 * Computes the planner's geometry as plain functions of their arguments, with no shared state.
 * Text measures give band sizes through CalcAreaSizes, and CalcAreas cuts the client rectangle by
 * them. The content area then goes to SplitColumns and its height to CalcRows, whose results
 * CellAtPos searches to find the cell under a point. The rest limits scrolling and snaps resized
 * items to quarter hours.
 */
#include "controls/planner/PlannerLayout.h"

#include "foundation/core/DateTime.h"
#include "foundation/ui/Scaling.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// Takes right and bottom as the first pixel outside. QRect's own right() is one less than that, so
// RectLTRB(0, 0, 10, 5) is 10 wide with right() 9.
QRect RectLTRB(int left, int top, int right, int bottom)
{
  return QRect(left, top, right - left, bottom - top);
}

// The extra is added once, not per unit, and not to sizes given in pixels. Three bar columns of
// 7-pixel characters give 3 * 7 + 6 = 27.
int AreaSize(int count, int unit, int extra, double pixelsPerInch)
{
  return count > 0 ? count * unit + extra : SPix(-count, pixelsPerInch);
}
}

int PlannerLineHeight(int textHeight, int itemBottomSpace, double pixelsPerInch)
{
  return SPix(itemBottomSpace * 2, pixelsPerInch) + textHeight - 1;
}

TSPAreaSizes CalcAreaSizes(const TSPAreaCounts& counts, int lineHeight, int charWidth, double pixelsPerInch)
{
  TSPAreaSizes sizes;
  sizes.HeaderHeight = AreaSize(counts.HeaderRows, lineHeight + 6, 0, pixelsPerInch);
  sizes.FooterHeight = AreaSize(counts.FooterRows, lineHeight + 6, 0, pixelsPerInch);
  sizes.BarWidth = AreaSize(counts.BarCols, charWidth, 6, pixelsPerInch);
  sizes.SubHeaderHeight = AreaSize(counts.SubHeaderRows, lineHeight + 6, 2, pixelsPerInch);
  return sizes;
}

TSPAreas CalcAreas(const QRect& client, const TSPAreaSizes& sizes, bool barOnBothSides, bool rightToLeft)
{
  const int clientLeft = client.left();
  const int clientTop = client.top();
  const int clientRight = client.left() + client.width();
  const int clientBottom = client.top() + client.height();
  const int bar = sizes.BarWidth;
  const int farBar = barOnBothSides ? bar : 0;
  // The bar takes its width from the leading side, and from the far side too when there are two.
  // For a client 200 wide and a bar of 40, the content runs from 40 to 200, right-to-left from 0
  // to 160, and with both bars from 40 to 160.
  const int left = clientLeft + (rightToLeft ? farBar : bar);
  const int right = clientRight - (rightToLeft ? bar : farBar);

  TSPAreas areas;
  const int headerBottom = clientTop + sizes.HeaderHeight;
  const int subHeaderBottom = headerBottom + sizes.SubHeaderHeight;
  const int contentBottom = clientBottom - sizes.FooterHeight;
  areas.Header = RectLTRB(left, clientTop, right, headerBottom);
  areas.SubHeader = RectLTRB(left, headerBottom, right, subHeaderBottom);
  areas.Content = RectLTRB(left, subHeaderBottom, right, contentBottom);
  // The footer spans the whole client width, under the bars as well.
  areas.Footer = RectLTRB(clientLeft, contentBottom, clientRight, clientBottom);

  const int barLeft = rightToLeft ? clientRight - bar : clientLeft;
  areas.HeaderCorner = RectLTRB(barLeft, clientTop, barLeft + bar, subHeaderBottom);
  areas.Bar = RectLTRB(barLeft, subHeaderBottom, barLeft + bar, contentBottom);
  if (barOnBothSides)
  {
    const int farLeft = rightToLeft ? clientLeft : clientRight - bar;
    areas.HeaderCorner2 = RectLTRB(farLeft, clientTop, farLeft + bar, subHeaderBottom);
    areas.Bar2 = RectLTRB(farLeft, subHeaderBottom, farLeft + bar, contentBottom);
  }
  return areas;
}

std::vector<std::pair<int, int>> SplitColumns(const QRect& content, int count, bool rightToLeft)
{
  std::vector<std::pair<int, int>> columns;
  if (count <= 0)
    return columns;
  columns.reserve(count);
  int remaining = content.width();
  int edge = rightToLeft ? content.left() + content.width() : content.left();
  for (int left = count; left > 0; --left)
  {
    // Dividing what is left, not the full width, leaves no gap at the end: 100 pixels in three
    // columns give 33, then 67 / 2 = 33.5 rounded to 34, then the remaining 33.
    const int width = static_cast<int>(Round(static_cast<double>(remaining) / left));
    remaining -= width;
    if (rightToLeft)
    {
      columns.emplace_back(edge - width, edge);
      edge -= width;
    }
    else
    {
      columns.emplace_back(edge, edge + width);
      edge += width;
    }
  }
  return columns;
}

TSPRowLayout CalcRows(int rowCount, int contentHeight, int lineHeight, bool autoSize)
{
  TSPRowLayout rows;
  // At least one row is laid out, so the vectors are never empty.
  rowCount = std::max(rowCount, 1);
  rows.Heights.resize(rowCount);
  rows.Tops.resize(rowCount);
  if (autoSize)
  {
    int remaining = contentHeight;
    for (int i = 0; i < rowCount; ++i)
    {
      // Shares the height as SplitColumns shares the width; the last row takes the whole rest.
      rows.Heights[i] = static_cast<int>(Round(static_cast<double>(remaining) / (rowCount - i)));
      remaining -= rows.Heights[i];
    }
    const int natural = (lineHeight + 4) * rowCount;
    rows.ScaleFactor = natural > 0 ? static_cast<double>(contentHeight) / natural : 1;
  }
  else
    std::fill(rows.Heights.begin(), rows.Heights.end(), lineHeight + 6);
  for (int i = 1; i < rowCount; ++i)
    rows.Tops[i] = rows.Tops[i - 1] + rows.Heights[i - 1];
  return rows;
}

int AllRowsHeight(const std::vector<int>& heights)
{
  return std::accumulate(heights.begin(), heights.end(), 0);
}

int VisibleRowCount(int contentHeight, const std::vector<int>& heights)
{
  // Rows squeezed to nothing (a content with no height) leave no row visible rather than
  // dividing by zero.
  if (heights.empty() || heights[0] <= 0)
    return 0;
  return std::max(contentHeight, 0) / heights[0];
}

int ClampTopRow(int value, int contentHeight, const std::vector<int>& heights)
{
  if (contentHeight >= AllRowsHeight(heights))
    return 0;
  const int rowCount = static_cast<int>(heights.size());
  // Ten rows of 23 pixels in a content of 100 show 4 whole rows, so the top row is at most 6: 8
  // becomes 6 and -2 becomes 0.
  return std::max(std::min(value, rowCount - VisibleRowCount(contentHeight, heights)), 0);
}

TSPCellHit CellAtPos(const QPoint& point, const QRect& content, const QRect& subHeader,
                     const std::vector<std::pair<int, int>>& columns, const std::vector<int>& rowHeights, int topRow)
{
  TSPCellHit hit;
  const bool inSubHeader = subHeader.contains(point);
  if (!inSubHeader && !content.contains(point))
    return hit;
  int cellLeft = 0;
  int cellRight = 0;
  // Neighbouring columns share their border value, and the first match in the list wins. The
  // column stays -1 when none matches.
  for (int i = 0; i < static_cast<int>(columns.size()); ++i)
    if (columns[i].first <= point.x() && point.x() <= columns[i].second)
    {
      hit.Col = i;
      cellLeft = columns[i].first;
      cellRight = columns[i].second;
      break;
    }
  if (inSubHeader)
  {
    hit.Row = -1;
    hit.CellRect = RectLTRB(cellLeft, subHeader.top(), cellRight, subHeader.top() + subHeader.height());
    return hit;
  }
  const int rowCount = static_cast<int>(rowHeights.size());
  int top = content.top();
  // The top row is the one drawn at the content's upper edge, so the search starts there and not
  // at row 0.
  int row = std::max(topRow, 0);
  for (; row < rowCount; ++row)
  {
    const int bottom = top + rowHeights[row];
    if (bottom >= point.y())
      break;
    top = bottom;
  }
  hit.Row = row;
  // Below the last row there is no height to read, so the rectangle gets none.
  hit.CellRect = RectLTRB(cellLeft, top, cellRight, row < rowCount ? top + rowHeights[row] : top);
  return hit;
}

double SnapResizeTime(double cellStart, double cellEnd, double fraction, bool start)
{
  // Times are in days, so 1440 turns the length into minutes; rounding absorbs the floating-point
  // error in the cell's ends.
  const int64_t minutes = Round((cellEnd - cellStart) * 1440);
  if (minutes != 30 && minutes != 60)
    return -1;
  const int quarters = static_cast<int>(minutes / 15);
  // A hair more, so that a pointer on a quarter's border counts as on it whatever the rounding.
  constexpr double Hair = 1e-9;
  // An end takes in the quarter under the pointer: halfway down a 60-minute cell it gets 1 +
  // floor(4 * 0.5) = 3 steps, 45 minutes after the cell's start.
  const double steps =
    start ? std::floor(quarters * fraction + 0.2 * quarters + Hair) : 1 + std::floor(quarters * fraction + Hair);
  return cellStart + steps * 15 / 1440;
}
