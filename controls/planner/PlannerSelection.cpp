/*
 * Treats a selection as a run of cells in reading order, not as a box. Normalising sorts the two
 * corners by the flow; the membership test works with corners in either order.
 */
#include "controls/planner/PlannerSelection.h"

#include <algorithm>
#include <utility>

TSPCellRect NormaliseSelection(TSPCellRect selection, TSPSelectionFlow flow)
{
  // Each corner is one cell, so its column and row move together: (5, 1) to (2, 0) becomes (2, 0)
  // to (5, 1).
  auto swapCorners = [&selection] {
    std::swap(selection.Left, selection.Right);
    std::swap(selection.Top, selection.Bottom);
  };
  if (flow == sfHorizontal)
  {
    if (selection.Bottom < selection.Top)
      swapCorners();
    else if (selection.Top == selection.Bottom && selection.Right < selection.Left)
      std::swap(selection.Left, selection.Right);
  }
  else
  {
    if (selection.Right < selection.Left)
      swapCorners();
    else if (selection.Left == selection.Right && selection.Bottom < selection.Top)
      std::swap(selection.Top, selection.Bottom);
  }
  return selection;
}

bool IsCellInSelection(const TSPCellRect& selection, int col, int row, TSPSelectionFlow flow, int rowCount,
                       int colCount)
{
  // Turns the run into a plain range of numbers: horizontally with 7 columns, column 3 of row 1 is
  // 1 * 7 + 3 = 10.
  auto number = [&](int c, int r) {
    return flow == sfVertical ? static_cast<long long>(c) * rowCount + r : static_cast<long long>(r) * colCount + c;
  };
  const long long first = number(selection.Left, selection.Top);
  const long long last = number(selection.Right, selection.Bottom);
  const long long cell = number(col, row);
  return std::min(first, last) <= cell && cell <= std::max(first, last);
}
