/*
 * Derives row heights from a text height and holds one program-wide set, all zero until
 * SetRowHeights stores another.
 */
#include "foundation/ui/RowHeights.h"

namespace
{
TRowHeights ProgramRowHeights;
}

TRowHeights ComputeRowHeights(int textHeight, int fontSize, double pixelsPerInch)
{
  TRowHeights heights{textHeight, textHeight + 5, textHeight + 3, textHeight + 6};
  // Text height 13 at font size 9: 18, 16, 19 at 96 dpi; 20, 19, 21 at 120.
  if (fontSize >= 10 || (fontSize == 9 && pixelsPerInch > 96))
  {
    heights.List += 2;
    heights.Tree += 3;
    heights.Grid += 2;
  }
  return heights;
}

const TRowHeights& RowHeights()
{
  return ProgramRowHeights;
}

void SetRowHeights(const TRowHeights& heights)
{
  ProgramRowHeights = heights;
}
