/*
 * Tests the tab control's parts without showing a window: the cache of tab regions, the data of
 * one tab, the list of tabs, and the setters of the control itself. The cache drops its least
 * recently used entry when full. The setter tests follow how one property changes another, which
 * values are refused, and whether a change only repaints or also marks the layout for
 * recalculation.
 */
#include "controls/tabs/CustomTabControl.h"

#include "TabStripFixture.h"
#include "controls/tabs/TabControlError.h"

#include <gtest/gtest.h>

using ZelkTest::MakeTabStrip;

TEST(TabRegionCacheTest, KeepsAtMostItsCapacityAndRefusesZeroOrBelowMinusOne)
{
  TZELKTabRegionCache cache;
  // The default capacity is 1, so of five regions only the last one added, at x = 4, is left.
  for (int i = 0; i < 5; ++i)
    cache.Add(QRect(i, 0, 10, 10), QRegion(i, 0, 10, 10));
  EXPECT_EQ(cache.Count(), 1);
  ASSERT_NE(cache.Find(QRect(4, 0, 10, 10)), nullptr);
  EXPECT_EQ(cache.Find(QRect(3, 0, 10, 10)), nullptr);

  for (int bad : {0, -2})
  {
    try
    {
      cache.SetCapacity(bad);
      // Reached only if SetCapacity did not throw.
      ADD_FAILURE() << "capacity " << bad << " was taken";
    }
    catch (const EZELKTabControlError& e)
    {
      EXPECT_EQ(e.Message(), "Capacity must be -1 (to cache all regions) or > 0");
    }
    // A refused value leaves the old capacity in force.
    EXPECT_EQ(cache.Capacity(), 1);
  }

  cache.SetCapacity(-1);
  for (int i = 0; i < 200; ++i)
    cache.Add(QRect(i, 0, 10, 10), QRegion(i, 0, 10, 10));
  EXPECT_EQ(cache.Count(), 200);
  // Lowering the capacity trims at once, from 200 entries to 3, and does not wait for the next
  // Add.
  cache.SetCapacity(3);
  EXPECT_EQ(cache.Count(), 3);
}

// With room for two, adding a again puts it ahead of b, so c pushes out b. Had the order stayed as
// first added, a would be the one to go.
TEST(TabRegionCacheTest, ARectangleAddedAgainMovesToTheFrontAndKeepsItsRegion)
{
  TZELKTabRegionCache cache;
  cache.SetCapacity(2);
  const QRect a(0, 0, 10, 10), b(20, 0, 10, 10), c(40, 0, 10, 10);
  cache.Add(a, QRegion(a));
  cache.Add(b, QRegion(b));
  const QRegion& kept = cache.Add(a, QRegion(0, 0, 1, 1));
  // The stored 10×10 region is returned; the 1×1 region passed for the known rectangle is dropped.
  EXPECT_EQ(kept, QRegion(a));
  cache.Add(c, QRegion(c));  // b is now the least recently used
  EXPECT_NE(cache.Find(a), nullptr);
  EXPECT_EQ(cache.Find(b), nullptr);
}

TEST(TabDataTest, AssigningCopiesWhatTheOwnerGivesAndKeepsTheLayout)
{
  TZELKTabData source;
  source.Caption = "Notes";
  source.Color = 0x123456;
  source.Enabled = false;
  source.Visible = false;
  source.ImageIndex = 3;
  source.DisabledIndex = 4;
  source.Hint = "hint";
  source.RawRect = QRect(1, 2, 3, 4);
  source.Row = 2;
  source.TabFaceExtent = QSize(7, 8);
  TZELKTabData target;
  // The target's position, row and size differ from the source's, so a copied layout value would
  // show up below.
  target.RawRect = QRect(10, 20, 30, 40);
  target.Row = 1;
  target.TabFaceExtent = QSize(50, 60);

  target.Assign(source);
  EXPECT_EQ(target.Caption, "Notes");
  EXPECT_EQ(target.Color, 0x123456u);
  EXPECT_FALSE(target.Enabled);
  EXPECT_FALSE(target.Visible);
  EXPECT_EQ(target.ImageIndex, 3);
  EXPECT_EQ(target.DisabledIndex, 4);
  EXPECT_EQ(target.Hint, "hint");
  EXPECT_EQ(target.RawRect, QRect(10, 20, 30, 40));
  EXPECT_EQ(target.Row, 1);
  EXPECT_EQ(target.TabFaceExtent, QSize(50, 60));
}

TEST(TabDataTest, TheListMovesRemovesAndCopiesItsTabs)
{
  TZELKTabDataList list;
  for (const char* caption : {"a", "b", "c"})
    list.Add().Caption = caption;
  // Moving the first of a, b, c to index 2 gives b, c, a.
  list.Move(0, 2);
  EXPECT_EQ(list[0].Caption, "b");
  EXPECT_EQ(list[2].Caption, "a");
  // Remove returns the index the tab had, and -1 for a null pointer.
  EXPECT_EQ(list.Remove(list.GetItem(1)), 1);
  EXPECT_EQ(list.Remove(nullptr), -1);
  TZELKTabDataList copy;
  copy.Assign(list);
  // Changed after the copy was made, to show that the two lists do not share their tabs.
  list[0].Caption = "changed";
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[0].Caption, "b");
  EXPECT_EQ(copy[1].Caption, "a");
}

// A shadow requires the full frame. Taking the frame away switches the shadow off, and asking for
// the shadow brings the frame back.
TEST(CustomTabControlTest, ShadowAndFullFrameHoldEachOther)
{
  TZELKCustomTabControl strip;
  EXPECT_TRUE(strip.ShowShadow());
  strip.SetShowFullFrame(false);
  EXPECT_FALSE(strip.ShowShadow());
  strip.SetShowShadow(true);
  EXPECT_TRUE(strip.ShowFullFrame());
}

TEST(CustomTabControlTest, SettingTheBackgroundColourEndsTakingTheParents)
{
  TZELKCustomTabControl strip;
  strip.ParentColorChanged(clWindow);
  EXPECT_EQ(strip.BackgroundColor(), clWindow);
  EXPECT_TRUE(strip.ParentBackgroundColor());
  strip.SetBackgroundColor(clRed);
  EXPECT_FALSE(strip.ParentBackgroundColor());
  // After an own colour has been set, the parent's changes no longer reach the strip.
  strip.ParentColorChanged(clBlue);
  EXPECT_EQ(strip.BackgroundColor(), clRed);
}

TEST(CustomTabControlTest, TheNewLookScalesTheTabHeightAndTakesTheScrollBarColour)
{
  struct Case
  {
    double ppi;
    int tabHeight;
  };
  // The height is 24 px at 96 ppi and grows in proportion: 24 * 120 / 96 = 30 and 24 * 144 / 96 =
  // 36. The ppi is set first, since the new look is what applies the scaled height.
  for (const Case& c : {Case{96, 24}, Case{120, 30}, Case{144, 36}})
  {
    TZELKCustomTabControl strip;
    strip.SetPixelsPerInch(c.ppi);
    strip.SetNewLook(true);
    EXPECT_EQ(strip.TabHeight(), c.tabHeight) << c.ppi;
    EXPECT_EQ(strip.FlatColor(), clScrollBar) << c.ppi;
  }
}

// Refused values leave the defaults in place. Here a cache size of 0 is ignored silently, while
// SetCapacity on the cache itself throws.
TEST(CustomTabControlTest, SettersIgnoreNegativeSizesAndRegionCacheSizesBelowOne)
{
  TZELKCustomTabControl strip;
  strip.SetMargin(-1);
  strip.SetRowIndent(-3);
  strip.SetImageMargin(-2);
  strip.SetTabWidth(-5);
  strip.SetTabRegionCacheSize(0);
  EXPECT_EQ(strip.Margin(), 0);
  EXPECT_EQ(strip.RowIndent(), 5);
  EXPECT_EQ(strip.ImageMargin(), 2);
  EXPECT_EQ(strip.TabWidth(), 0);
  EXPECT_EQ(strip.TabRegionCacheSize(), 1);
}

TEST(CustomTabControlTest, ARebuildSettingFlagsTheLayoutAndARepaintSettingDoesNot)
{
  auto strip = MakeTabStrip(200, 100, {"AAAA", "BBBBBB"});
  int repaints = 0;
  strip->OnInvalidate = [&] { ++repaints; };
  // Clears the layout flag, so that a flag seen later comes from the setter under test. It asks
  // for no repaint itself, as the count of 1 below shows.
  strip->CheckCalcNeeded();
  strip->SetUseGradients(false);
  EXPECT_FALSE(strip->CalcNeeded());
  EXPECT_EQ(repaints, 1);
  // Several rows change where tabs lie, so this setter flags the layout and also asks for a
  // repaint.
  strip->SetMultiLine(true);
  EXPECT_TRUE(strip->CalcNeeded());
  EXPECT_EQ(repaints, 2);
  strip->SetMultiLine(true);  // unchanged: nothing
  EXPECT_EQ(repaints, 2);
}
