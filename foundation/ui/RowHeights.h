#pragma once

// The program's text height and the row heights of lists, trees and grids derived from it,
// measured by the main window from the configured font size at start and after the options;
// views and editors take their row heights from here.
struct TRowHeights
{
  int Text = 0;
  int List = 0;
  int Tree = 0;
  int Grid = 0;
};

// The rows for a text height h: h + 5, h + 3 and h + 6, with 2, 3 and 2 pixels more for a
// font size of 10 or above, or of 9 on a screen of more than 96 dpi.
TRowHeights ComputeRowHeights(int textHeight, int fontSize, double pixelsPerInch);

// The program's heights (main thread).
const TRowHeights& RowHeights();
void SetRowHeights(const TRowHeights& heights);
