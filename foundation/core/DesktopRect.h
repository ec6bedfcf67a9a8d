#pragma once

#include "foundation/core/Rect.h"

// A window rectangle brought onto the desktop (all screens together): no larger than the
// desktop; its left edge cut to the desktop's when its middle is left of it, and moved left
// when its middle is right of it; its top cut to the desktop's (a window wholly off the
// desktop on those sides is moved instead, keeping its size); and lifted, with a margin of 20 pixels at 96 dpi (Scale = pixels per inch / 96),
// when its bottom is below the desktop's.
TRect InDesktopRect(const TRect& Rect, const TRect& Desktop, double Scale);
// The same on the current screens.
TRect InDesktopRect(const TRect& Rect);
