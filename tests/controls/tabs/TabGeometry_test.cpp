// The client rectangles of a 200 × 100 strip of three tabs, the middle one selected, for every
// side and order, worked out by hand from the raw layout:
//  - top and bottom tabs: lengths 54, 74, 64 (raw 0..54, 55..129, 130..194), fd 22, index
//    height 25; reverse order runs from −0 leftward and is shifted right by 195;
//  - side tabs: each 22 long (raw 0..22, 23..45, 46..68), fd 74 (the widest face 68 + 6),
//    index height 77; reverse order is shifted by 69;
//  - the selected tab grows by 2 at its outer edge and both ends; the first tab in view gives
//    the offset −2 (standard) or 2 + its right edge (reverse).
#include "controls/tabs/CustomTabControl.h"

#include "TabStripFixture.h"

#include <gtest/gtest.h>

using ZelkTest::Edges;
using ZelkTest::MakeTabStrip;

namespace
{
std::unique_ptr<TZELKCustomTabControl> ThreeTabs(TZELKTabOrientation side, TZELKTabSequence order)
{
  auto strip = MakeTabStrip(200, 100, {"AAAA", "BBBBBB", "CCCCC"});
  strip->SetTabOrientation(side);
  strip->SetTabSequence(order);
  strip->SetTabIndex(1);
  strip->CheckCalcNeeded();
  return strip;
}
}

TEST(TabGeometryTest, CardDisplayAndTabRectanglesOnEverySideAndOrder)
{
  struct Case
  {
    TZELKTabOrientation side;
    TZELKTabSequence order;
    QRect card, display, tab0, tab1, tab2;
  };
  const Case cases[] = {
    {toTop, tsStandard, Edges(0, 25, 199, 99), Edges(1, 26, 199, 99), Edges(2, 3, 56, 25), Edges(55, 1, 133, 25),
     Edges(132, 3, 196, 25)},
    {toTop, tsReverse, Edges(0, 25, 199, 99), Edges(1, 26, 199, 99), Edges(143, 3, 197, 25), Edges(66, 1, 144, 25),
     Edges(3, 3, 67, 25)},
    {toBottom, tsStandard, Edges(0, 0, 199, 74), Edges(1, 1, 199, 74), Edges(2, 74, 56, 96), Edges(55, 74, 133, 98),
     Edges(132, 74, 196, 96)},
    {toBottom, tsReverse, Edges(0, 0, 199, 74), Edges(1, 1, 199, 74), Edges(143, 74, 197, 96), Edges(66, 74, 144, 98),
     Edges(3, 74, 67, 96)},
    {toLeft, tsStandard, Edges(77, 0, 199, 99), Edges(78, 1, 199, 99), Edges(3, 75, 77, 97), Edges(1, 50, 77, 76),
     Edges(3, 29, 77, 51)},
    {toLeft, tsReverse, Edges(77, 0, 199, 99), Edges(78, 1, 199, 99), Edges(3, 2, 77, 24), Edges(1, 23, 77, 49),
     Edges(3, 48, 77, 70)},
    {toRight, tsStandard, Edges(0, 0, 122, 99), Edges(1, 1, 122, 99), Edges(122, 2, 196, 24), Edges(122, 23, 198, 49),
     Edges(122, 48, 196, 70)},
    {toRight, tsReverse, Edges(0, 0, 122, 99), Edges(1, 1, 122, 99), Edges(122, 75, 196, 97), Edges(122, 50, 198, 76),
     Edges(122, 29, 196, 51)},
  };
  for (const Case& c : cases)
  {
    auto strip = ThreeTabs(c.side, c.order);
    SCOPED_TRACE(testing::Message() << "side " << c.side << ", order " << c.order);
    EXPECT_EQ(strip->CalcMappedCardRect(0), c.card);
    EXPECT_EQ(strip->DisplayRect(), c.display);
    EXPECT_EQ(strip->CalcMappedTabRect(0), c.tab0);
    EXPECT_EQ(strip->CalcMappedTabRect(1), c.tab1);
    EXPECT_EQ(strip->CalcMappedTabRect(2), c.tab2);
  }
}

TEST(TabGeometryTest, RawPointsMapBackFromTheClient)
{
  for (TZELKTabOrientation side : {toTop, toLeft, toBottom, toRight})
    for (TZELKTabSequence order : {tsStandard, tsReverse})
    {
      auto strip = ThreeTabs(side, order);
      for (QPoint raw : {QPoint(0, 0), QPoint(17, 5), QPoint(120, 20)})
        EXPECT_EQ(strip->CalcRawPoint(strip->CalcMapPoint(raw)), raw) << side << " " << order;
    }
}

TEST(TabGeometryTest, TabAtPosPrefersTheSelectedTabAndMissesTheCard)
{
  struct Case
  {
    QPoint point;
    int tab;
  };
  const Case cases[] = {
    {{55, 10}, 1},                                     // tab 0 (2..56) and the selected tab (55..133) overlap here
    {{20, 10}, 0},   {{150, 10}, 2}, {{100, 50}, -1},  // on the card below the tabs
    {{198, 10}, -1},                                   // past the last tab
    {{100, 0}, -1},                                    // above the selected tab
  };
  auto strip = ThreeTabs(toTop, tsStandard);
  for (const Case& c : cases)
    EXPECT_EQ(strip->TabAtPos(c.point.x(), c.point.y()), c.tab) << c.point.x() << "," << c.point.y();
}

TEST(TabGeometryTest, HiddenTabsAndTabsScrolledAwayAreNotHit)
{
  auto strip = ThreeTabs(toTop, tsStandard);
  strip->TabDataList()[2].Visible = false;
  strip->Rebuild();
  EXPECT_EQ(strip->TabAtPos(150, 10), -1);
  EXPECT_FALSE(strip->TabIndexInView(2));
  EXPECT_FALSE(strip->TabIndexInView(3));
  EXPECT_FALSE(strip->TabIndexInView(-1));
}

TEST(TabGeometryTest, WithoutACardTheFrameLiesOutsideTheControl)
{
  auto strip = ThreeTabs(toTop, tsStandard);
  strip->SetShowCard(false);
  EXPECT_EQ(strip->DisplayRect(), Edges(-2, -2, -1, -1));
  // The index area takes the whole height; the three free edges go 3 beyond the control.
  EXPECT_EQ(strip->CalcMappedCardRect(0), Edges(-3, 99, 202, 102));
}

TEST(TabGeometryTest, FurtherRowsStandBackByTheRowIndent)
{
  auto strip = MakeTabStrip(200, 100, {"AAAA", QString(30, 'B'), "CCCCC"});
  strip->SetMultiLine(true);
  strip->CheckCalcNeeded();
  ASSERT_EQ(strip->RowExtent(), 3);
  // Index height 22 + 2 × 17 + 3 = 59; row r's card starts 17 × r higher and 5 × r further in.
  EXPECT_EQ(strip->CalcMappedCardRect(0), Edges(0, 59, 189, 99));
  EXPECT_EQ(strip->CalcMappedCardRect(1), Edges(5, 42, 194, 82));
  EXPECT_EQ(strip->CalcMappedCardRect(2), Edges(10, 25, 199, 65));
  EXPECT_EQ(strip->CalcMappedTabRect(1).left(), 2 + 5);
}
