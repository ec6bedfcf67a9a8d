/*
 * Runs a table of window rectangles through InDesktopRect on a 1920 by 1080 desktop and compares
 * the results edge by edge, printing the case name and the actual edges on a mismatch. A last
 * check uses a desktop that starts at a negative coordinate.
 */
#include <gtest/gtest.h>

#include "foundation/core/DesktopRect.h"

// Window rectangles brought back onto the desktop.
TEST(DesktopRect, WindowsAreBroughtOntoTheDesktop)
{
  const TRect Desktop{0, 0, 1920, 1080};
  // The middle decides what happens to a left edge outside: -300 to 200 has its middle at -50 and
  // is cut, -100 to 400 has it at 150 and stays. The bottom margin is 20 times Scale, so the
  // lifted window ends at 1060, or at 1050 for 1.5.
  const struct
  {
    const char* Name;
    TRect Rect;
    double Scale;
    TRect Expected;
  } Cases[] = {
    {"inside stays", {100, 100, 500, 400}, 1, {100, 100, 500, 400}},
    {"larger than the desktop is cut to it", {0, 0, 3000, 2000}, 1, {0, 0, 1920, 1080}},
    {"middle left of the desktop: the left edge is cut", {-300, 100, 200, 400}, 1, {0, 100, 200, 400}},
    {"middle on the desktop: stays", {-100, 100, 400, 400}, 1, {-100, 100, 400, 400}},
    {"wholly left: moved on, keeping its size", {-1000, 100, -200, 400}, 1, {0, 100, 800, 400}},
    {"middle right of the desktop: moved left", {1800, 100, 2300, 400}, 1, {1420, 100, 1920, 400}},
    {"top above: cut", {100, -50, 500, 300}, 1, {100, 0, 500, 300}},
    {"wholly above: moved down", {100, -500, 500, -100}, 1, {100, 0, 500, 400}},
    {"bottom below: lifted with a margin", {100, 900, 500, 1200}, 1, {100, 760, 500, 1060}},
    {"the margin scales with the screen", {100, 900, 500, 1200}, 1.5, {100, 750, 500, 1050}},
  };
  for (const auto& C : Cases)
  {
    const TRect R = InDesktopRect(C.Rect, Desktop, C.Scale);
    EXPECT_EQ(R, C.Expected) << C.Name << ": " << R.Left << "," << R.Top << "," << R.Right << "," << R.Bottom;
  }
  // Screens left of the main one: negative coordinates are on the desktop.
  const TRect Wide{-1920, 0, 1920, 1080};
  EXPECT_EQ(InDesktopRect(TRect{-1500, 10, -1000, 300}, Wide, 1), (TRect{-1500, 10, -1000, 300}));
}
