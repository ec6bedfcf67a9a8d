#pragma once

#include "foundation/text/Colors.h"

#include <QImage>
#include <QRect>

class QPainter;

// The colours and pictures every planner view paints with.

// The dark theme: the window colour of the palette is darker than middle grey.
bool IsDarkTheme();
// The flat look's highlight of selected cells: a dark blue in the dark theme, a pale blue
// otherwise ($00BBGGRR).
TColor GetHighLightColor();
// A two-colour gradient from color1 at the top-left to color2 at the bottom-right, running
// left to right when horizontal, else top to bottom.
void FillGradientRect(QPainter& painter, const QRect& rect, TColor color1, TColor color2, bool horizontal);

// The drawing resources, made once on first use: the glow strip under a hot caption, the
// more-items glyph in both reading directions, the 8 × 8 checker pattern and the five soft
// shadow masks (upper right corner, right edge, lower right corner, bottom edge, lower left
// corner).
struct TSPPlannerImages
{
  QImage Glow;
  QImage MoreLeftToRight;
  QImage MoreRightToLeft;
  QImage Checker;
  QImage Shadows[5];
};
const TSPPlannerImages& PlannerImages();

// An item as the views draw it when no handler draws it: a rounded box in the item's colour
// with a 4-pixel bar in its first category's colour, its title, the time text and the location.
void DrawPlanItemBox(QPainter& painter, const class TSPPlanItem& item, const QRect& rect, bool selected,
                     const QString& timeText);
