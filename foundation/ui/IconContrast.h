#pragma once

#include "foundation/text/Colors.h"

class QPainter;
class TImageList;

// Icons that would vanish on their background (a dark icon on a dark tool bar) are drawn in
// white instead.

// The perceived distance of two colours: sqrt((0.764706 Δred)² + (1.52941 Δgreen)² +
// (0.254902 Δblue)²); black to white is about 440.9.
double ColorDistance(TColor a, TColor b);

// The average distance between the colour and the fully opaque pixels of the image, rounded;
// 0 when it has none or the index is outside the list.
int ImageColorDistance(const TImageList& images, int index, TColor color);

// Draws the image at (left, top); nothing for an index outside the list. An image of a
// tool-bar list is drawn all white when forced, or when the background at (left + 2, top + 2)
// is dark (over 80 from white) and the image hardly differs from it (average under 110);
// otherwise as it is. The background can be read only on an image being painted; elsewhere it
// counts as the window's colour.
void DrawImage(QPainter& canvas, const TImageList& images, int index, bool force, int top, int left);
