// Measuring and row layout, worked out by hand with characters 10 pixels wide in a 16-pixel
// font: a line measures 10 × characters + 6 by 16; a face adds the image margin 2 and is at
// least as wide as "AAA" (36); a tab adds 6 each way (15 and 6 in the new look).
#include "controls/tabs/CustomTabControl.h"

#include "TabStripFixture.h"

#include <gtest/gtest.h>

using ZelkTest::MakeTabStrip;

namespace
{
// RawRect keeps a tab's end coordinate in right(), so its length is the plain difference.
// QRect::width() counts both ends and would give 55 instead of 54 for the raw tab 0..54.
int Length(const TZELKTabData& tab)
{
  return tab.RawRect.right() - tab.RawRect.left();
}
}

TEST(TabLayoutTest, AcceleratorsAreTakenOutOfTheMeasurement)
{
  struct Case
  {
    const char* caption;
    const char* measuredAs;
  };
  // A doubled ampersand leaves one literal ampersand, each single one before another character is
  // dropped, not just the first, and one at the very end stays because no character follows it.
  const Case cases[] = {{"&&a", "&a"}, {"&a", "a"}, {"a&", "a&"}, {"a&b&c", "ab&c"}, {"x&&y&z", "x&y&z"}};
  auto strip = MakeTabStrip(200, 100, {});
  for (const Case& c : cases)
  {
    EXPECT_EQ(TZELKCustomTabControl::StripAccelerator(c.caption), c.measuredAs) << c.caption;
    const QSize extent = strip->CalcTextExtent(c.caption, true, strip->TextFont());
    // The width follows the stripped caption: "&&a" counts as two characters, 10 × 2 + 6 = 26.
    // strlen counts bytes, which equals characters here because the captions are plain ASCII.
    EXPECT_EQ(extent.width(), 10 * static_cast<int>(strlen(c.measuredAs)) + 6) << c.caption;
  }
}

TEST(TabLayoutTest, CaptionLinesStackAcrossTheTextDirection)
{
  auto strip = MakeTabStrip(200, 100, {});
  // The line break at the end closes the last line and adds no empty third one.
  EXPECT_EQ(TZELKCustomTabControl::ParseTextLines("a\r\nbcd\r\n"), QStringList({"a", "bcd"}));
  EXPECT_TRUE(TZELKCustomTabControl::ParseTextLines("").isEmpty());
  // The widest line sets the length, 10 × 3 + 6 = 36, and the two lines stack to 2 × 16 = 32. With
  // the flag false the same two numbers change places.
  EXPECT_EQ(strip->CalcTextExtent("a\r\nbcd", true, strip->TextFont()), QSize(36, 32));
  EXPECT_EQ(strip->CalcTextExtent("a\r\nbcd", false, strip->TextFont()), QSize(32, 36));
}

TEST(TabLayoutTest, ASingleRowPlacesTabsEdgeToEdge)
{
  auto strip = MakeTabStrip(200, 100, {"AAAA", "BBBBBB", "CCCCC"});
  strip->CheckCalcNeeded();
  auto& tabs = strip->TabDataList();
  EXPECT_EQ(strip->FixedDim(), 22);
  // "AAAA" measures 46, its face 48 and the tab 54. Each further tab starts one past the previous
  // right edge, and all three span 3..25, the fixed dimension of 22.
  EXPECT_EQ(tabs[0].RawRect, ZelkTest::Edges(0, 3, 54, 25));
  EXPECT_EQ(tabs[1].RawRect, ZelkTest::Edges(55, 3, 129, 25));
  EXPECT_EQ(tabs[2].RawRect, ZelkTest::Edges(130, 3, 194, 25));
  EXPECT_FALSE(strip->ScrollerNeeded());
  // One more than the last raw right edge, 194.
  EXPECT_EQ(strip->GetExtentOfAllTabs(), 195);
}

TEST(TabLayoutTest, StretchedRowsShareTheSpareRoomFromTheFirstTab)
{
  // Index width 208, used 194 + 4: 10 pixels to spare.
  auto strip = MakeTabStrip(209, 100, {"AAAA", "BBBBBB", "CCCCC"});
  strip->SetMultiLine(true);
  strip->SetAlignTabs(true);
  strip->CheckCalcNeeded();
  auto& tabs = strip->TabDataList();
  EXPECT_EQ(strip->RowCount(), 1);
  // Ten spare pixels over three tabs give 3 each, and the one left over goes to the first, hence
  // 4, 3 and 3.
  EXPECT_EQ(Length(tabs[0]) - 54, 4);
  EXPECT_EQ(Length(tabs[1]) - 74, 3);
  EXPECT_EQ(Length(tabs[2]) - 64, 3);
  // Stretching a tab must push the later ones along, so the step of one pixel between neighbours
  // is checked again.
  EXPECT_EQ(tabs[1].RawRect.left(), tabs[0].RawRect.right() + 1);
  EXPECT_EQ(tabs[2].RawRect.left(), tabs[1].RawRect.right() + 1);
}

TEST(TabLayoutTest, ATabLongerThanARowGetsARowOfItsOwnCutToTheRoom)
{
  auto strip = MakeTabStrip(200, 100, {"AAAA", QString(30, 'B'), "CCCCC"});
  strip->SetMultiLine(true);
  strip->CheckCalcNeeded();
  auto& tabs = strip->TabDataList();
  // Three rows; the room of the rectangle pass is 199 − 2 × 5 = 189.
  EXPECT_EQ(strip->RowCount(), 3);
  // The long tab would need 30 × 10 + 6 + 2 + 6 = 314 pixels, more than any row offers. It
  // therefore shares a row with neither neighbour, and "CCCCC" has to open a third.
  EXPECT_EQ(tabs[0].Row, 0);
  EXPECT_EQ(tabs[1].Row, 1);
  EXPECT_EQ(tabs[2].Row, 2);
  EXPECT_EQ(Length(tabs[1]), 189 - 4);
  EXPECT_EQ(tabs[1].RawRect.left(), 0);
  // Rows are 22 high and overlap by 5.
  EXPECT_EQ(tabs[0].RawRect.top() - tabs[1].RawRect.top(), 17);
}

TEST(TabLayoutTest, ARowLimitSwitchesTheRowScrollBarOnAndCountsAgainOnTheNarrowerWidth)
{
  // Seven tabs of 63 in the new look: three to a row at full width (3 rows), two to a row
  // once the scroll bar takes its width (4 rows).
  struct Case
  {
    int maxLines;
    bool scrollBar;
    int rows;
  };
  // A limit of 0 means no limit, and a limit equal to the row count needs no scroll bar. Only the
  // limit of 2, below the 3 rows needed, switches it on.
  for (const Case& c : {Case{0, false, 3}, Case{3, false, 3}, Case{2, true, 4}})
  {
    // Three tabs take 3 × 63 plus two gaps, 191 of the 200 pixels, so a fourth never fits. The
    // height of 300 keeps the cap by height (300 div 24 − 1 = 11) well above the limits tried.
    auto strip = MakeTabStrip(200, 300, {"AAAA", "AAAA", "AAAA", "AAAA", "AAAA", "AAAA", "AAAA"});
    strip->SetNewLook(true);
    strip->SetTabOrientation(toBottom);
    strip->SetMultiLine(true);
    strip->SetMaxLines(c.maxLines);
    strip->CheckCalcNeeded();
    EXPECT_EQ(strip->ShowVScrollbar(), c.scrollBar) << c.maxLines;
    EXPECT_EQ(strip->RowCount(), c.rows) << c.maxLines;
    // The extent counts every row, including those beyond the limit: 4 with a limit of 2.
    EXPECT_EQ(strip->RowExtent(), c.rows) << c.maxLines;
  }
}

TEST(TabLayoutTest, TheRowLimitIsCappedByTheHeightButNeverBelowOneRow)
{
  struct Case
  {
    int height;
    int stored;
  };
  // fd is 24 in the new look at 96 dpi; the cap is height div fd − 1, at least 1.
  for (const Case& c : {Case{100, 3}, Case{500, 10}, Case{40, 1}, Case{20, 1}})
  {
    auto strip = MakeTabStrip(200, c.height, {"AAAA"});
    strip->SetNewLook(true);
    strip->SetTabOrientation(toBottom);
    // The cap divides by the fixed dimension, so the layout has to run before SetMaxLines is
    // called.
    strip->CheckCalcNeeded();
    ASSERT_EQ(strip->FixedDim(), 24);
    strip->SetMaxLines(10);
    EXPECT_EQ(strip->MaxLines(), c.stored) << c.height;
  }
}

TEST(TabLayoutTest, TheSelectionMovesOffAHiddenTabAskingOnceAndStaysWhenNothingIsSelectable)
{
  struct Case
  {
    const char* what;
    int selected;
    int hidden;  // -1: disable every tab instead
    int expected;
    int questions;
  };
  const Case cases[] = {
    {"hidden middle tab: the next one", 1, 1, 2, 1},
    {"hidden last tab: the one before", 2, 2, 1, 1},
    {"all disabled: unchanged", 1, -1, 1, 0},
  };
  for (const Case& c : cases)
  {
    auto strip = MakeTabStrip(200, 100, {"AAAA", "BBBBBB", "CCCCC"});
    strip->SetTabIndex(c.selected);
    strip->CheckCalcNeeded();
    std::vector<int> asked;
    int changes = 0;
    // The handlers are attached only after the first selection and layout, so they count just the
    // questions and changes caused by hiding or disabling tabs.
    strip->OnChanging = [&](TZELKCustomTabControl&, int index, bool&) { asked.push_back(index); };
    strip->OnChange = [&](TZELKCustomTabControl&) { ++changes; };
    auto& tabs = strip->TabDataList();
    if (c.hidden >= 0)
      tabs[c.hidden].Visible = false;
    else
      for (int i = 0; i < tabs.Count(); ++i)
        tabs[i].Enabled = false;
    strip->Rebuild();
    strip->CheckCalcNeeded();
    EXPECT_EQ(strip->TabIndex(), c.expected) << c.what;
    EXPECT_EQ(static_cast<int>(asked.size()), c.questions) << c.what;
    // OnChange fires once for a real move and stays silent when the selection is kept.
    EXPECT_EQ(changes, c.expected != c.selected ? 1 : 0) << c.what;
  }
}

TEST(TabLayoutTest, AVetoedTabIsPassedOver)
{
  auto strip = MakeTabStrip(200, 100, {"AAAA", "BBBBBB", "CCCCC", "DDDD"});
  strip->SetTabIndex(1);
  strip->CheckCalcNeeded();
  // Tab 2 would be the next choice after the hidden tab 1, but the handler refuses it, so the
  // search must go on to tab 3 instead of stopping or falling back to tab 0.
  strip->OnChanging = [](TZELKCustomTabControl&, int index, bool& allow) { allow = index != 2; };
  strip->TabDataList()[1].Visible = false;
  strip->Rebuild();
  strip->CheckCalcNeeded();
  EXPECT_EQ(strip->TabIndex(), 3);
}

TEST(TabLayoutTest, ASingleRowTooLongForTheStripScrollsFromTheSelectedTab)
{
  QStringList captions;
  for (int i = 0; i < 8; ++i)
    captions << "TTTT";  // 54 each
  auto strip = MakeTabStrip(200, 100, captions);
  strip->CheckCalcNeeded();
  // Eight tabs of 54 with seven gaps need 439 pixels, more than twice the width of the strip.
  EXPECT_TRUE(strip->ScrollerNeeded());
  EXPECT_EQ(strip->FirstInView(), 0);
  EXPECT_FALSE(strip->TabIndexInView(7));
  strip->SetTabIndex(7);
  // Selecting a tab out of view scrolls at once, with no CheckCalcNeeded call in between. Tab 0
  // leaves the view as the first visible index rises.
  EXPECT_TRUE(strip->TabIndexInView(7));
  EXPECT_FALSE(strip->TabIndexInView(0));
  EXPECT_GT(strip->FirstInView(), 0);
  strip->SetTabIndex(0);
  EXPECT_EQ(strip->FirstInView(), 0);
}
