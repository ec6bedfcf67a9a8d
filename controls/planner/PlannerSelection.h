#pragma once

#include "controls/planner/PlannerTypes.h"

// The cell selection in reading order of its flow: cells run along the rows (horizontal) or
// down the columns (vertical), and a selection is the run of cells between its two corners.

// Puts the corners in reading order: with the horizontal flow the later row (or, on one row,
// the later column) becomes the end; with the vertical flow the later column (or, in one
// column, the later row).
TSPCellRect NormaliseSelection(TSPCellRect selection, TSPSelectionFlow flow);

// Whether a cell lies in the run from (Left, Top) to (Right, Bottom), both included.
bool IsCellInSelection(const TSPCellRect& selection, int col, int row, TSPSelectionFlow flow, int rowCount,
                       int colCount);
