/*
 * Checks the scaling of pixel sizes from 96 dpi to a given density, the primary screen's or a
 * widget's.
 */
#include "foundation/ui/Scaling.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace
{
TEST(Scaling, SPixRoundsToTheScreenDensity)
{
  struct Case
  {
    int Pixels;
    double Dpi;
    int Expected;
  };
  // 3 at 120 dpi is 3.75 and gives 4; -13 at 144 is -19.5 and gives -20, so halves round away from
  // zero.
  for (const Case& c : {Case{20, 96, 20}, Case{20, 120, 25}, Case{20, 144, 30}, Case{1, 120, 1}, Case{3, 120, 4},
                        Case{2, 144, 3}, Case{560, 120, 700}, Case{-13, 144, -20}, Case{0, 144, 0}})
    EXPECT_EQ(SPix(c.Pixels, c.Dpi), c.Expected) << c.Pixels << " at " << c.Dpi;
}

TEST(Scaling, SPixFollowsTheScreenAWidgetIsOn)
{
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
  QWidget widget;
  EXPECT_EQ(SPix(560), SPix(560, dpi));
  EXPECT_EQ(SPix(&widget, 560), SPix(560, widget.logicalDpiY()));
  EXPECT_EQ(SPix(nullptr, 560), SPix(560));
}
}
