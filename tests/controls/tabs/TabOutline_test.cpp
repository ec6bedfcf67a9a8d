// The outline command lists and their executor. The card and gap points come from the strip of
// TabGeometry_test.cpp: a 200 × 100 top strip whose card is (0, 25)–(199, 99) and whose selected
// middle tab stands on it from x = 55 to 133.
#include "controls/tabs/TabOutline.h"

#include "TabStripFixture.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <set>

using ZelkTest::MakeTabStrip;

namespace
{
std::unique_ptr<TZELKCustomTabControl> TopStrip()
{
  auto strip = MakeTabStrip(200, 100, {"AAAA", "BBBBBB", "CCCCC"});
  strip->SetTabIndex(1);
  strip->CheckCalcNeeded();
  return strip;
}

struct TCommand
{
  int op;
  QPoint p;
  bool operator==(const TCommand& o) const { return op == o.op && p == o.p; }
};

std::vector<TCommand> Decode(const TTabCommands& commands)
{
  std::vector<TCommand> result;
  for (size_t i = 0; i < commands.size();)
  {
    if (commands[i] <= opNone)
    {
      result.push_back({commands[i], {}});
      ++i;
    }
    else
    {
      result.push_back({commands[i], {commands[i + 1], commands[i + 2]}});
      i += 3;
    }
  }
  return result;
}

void PrintTo(const TCommand& c, std::ostream* os)
{
  *os << c.op << "(" << c.p.x() << "," << c.p.y() << ")";
}

// The pixels a command list paints, from the list alone: a line runs from the pen to its end
// point, which it leaves out (lines here are horizontal or vertical).
std::set<std::pair<int, int>> ExpectedPixels(const TTabCommands& commands)
{
  std::set<std::pair<int, int>> pixels;
  QPoint pen;
  for (const TCommand& c : Decode(commands))
  {
    if (c.op == opLine)
    {
      QPoint at = pen;
      const QPoint step((c.p.x() > at.x()) - (c.p.x() < at.x()), (c.p.y() > at.y()) - (c.p.y() < at.y()));
      while (at != c.p)
      {
        pixels.insert({at.x(), at.y()});
        at += step;
      }
    }
    if (c.op >= opMove)
      pen = c.p;
  }
  return pixels;
}
}

TEST(TabOutlineTest, TheCardOfATopStripLeavesAGapUnderTheSelectedTabAndPaintsTheCornerAtG2)
{
  auto strip = TopStrip();
  // Card corners with the top moved 1 up: P0 (0, 24), P1 (199, 24), P2 (199, 99), P3 (0, 99);
  // the gap from G1 (56, 24) to G2 (133, 24).
  const std::vector<TCommand> expected = {
    {opBegin, {1, 0}},  {opMove, {0, 99}},   {opPen, {}},         {opLine, {0, 24}},
    {opLine, {56, 24}}, {opMove, {133, 24}}, {opLine, {199, 24}}, {opLine, {199, 99}},
    {opLine, {-1, 99}}, {opMove, {133, 24}}, {opLine, {133, 24}}, {opLine, {134, 24}},
  };
  const TTabCommands commands = strip->CalcCardDrawCommands(0);
  EXPECT_EQ(Decode(commands), expected);

  // The closing pair alone paints exactly G2.
  TTabCommands closing(commands.end() - 9, commands.end());
  EXPECT_EQ(ExpectedPixels(closing), (std::set<std::pair<int, int>>{{133, 24}}));
}

TEST(TabOutlineTest, ATabOutlineRunsUpTheLeadingEdgeAcrossAndDownOutsideTheNewLook)
{
  auto strip = TopStrip();
  const std::vector<TCommand> expected = {
    {opBegin, {0, 1}}, {opPen, {}}, {opMove, {55, 25}}, {opLine, {55, 1}}, {opLine, {133, 1}}, {opLine, {133, 25}},
  };
  EXPECT_EQ(Decode(strip->CalcTabDrawCommands(1)), expected);
  strip->SetNewLook(true);
  const auto newLook = Decode(strip->CalcTabDrawCommands(1));
  ASSERT_EQ(newLook.size(), expected.size() + 1);
  EXPECT_EQ(newLook.back().p, newLook[2].p) << "the new look closes the base line";
}

TEST(TabOutlineTest, BottomTabsWithoutTheOtherSidesDrawOnlyTheBottomBorderWithItsGap)
{
  auto strip = MakeTabStrip(200, 100, {"AAAA", "BBBBBB", "CCCCC"});
  strip->SetNewLook(true);
  strip->SetTabOrientation(toBottom);
  strip->SetNoOppSideCardLine(true);
  strip->SetNoRightSideCardLine(true);
  strip->SetNoLeftSideCardLine(true);
  strip->SetTabIndex(1);
  strip->CheckCalcNeeded();
  const QRect card = strip->CalcMappedCardRect(0);
  const auto commands = Decode(strip->CalcCardDrawCommands(0));
  std::vector<TCommand> lines;
  for (const TCommand& c : commands)
    if (c.op == opLine)
      lines.push_back(c);
  ASSERT_EQ(lines.size(), 2u);
  const QPoint g2 = lines[0].p;
  EXPECT_EQ(g2.y(), card.bottom());
  EXPECT_EQ(lines[1].p, card.bottomLeft());
  // The pixels: the bottom border from the right end to G2 and from G1 to the left end.
  const auto pixels = ExpectedPixels(strip->CalcCardDrawCommands(0));
  for (const auto& [x, y] : pixels)
    EXPECT_EQ(y, card.bottom()) << x;
  const QRect tab = strip->CalcMappedTabRect(1);
  for (int x = tab.left() + 1; x < tab.right() - 1; ++x)
    EXPECT_EQ(pixels.count({x, card.bottom()}), 0u) << "under the selected tab at " << x;
  EXPECT_EQ(pixels.count({card.left() + 1, card.bottom()}), 1u);
  EXPECT_EQ(pixels.count({card.right(), card.bottom()}), 1u);
}

TEST(TabOutlineTest, AHotTrackingRepaintAddsNoShadow)
{
  auto strip = TopStrip();
  strip->SetShowShadow(true);
  EXPECT_TRUE(HasShadowCommands(strip->CalcCardDrawCommands(0)));
  strip->SetHotTracking(true);
  EXPECT_FALSE(HasShadowCommands(strip->CalcCardDrawCommands(0)));
  // Without a selected tab the border is continuous, and the same holds.
  strip->SetTabIndex(-1);
  strip->SetHotTracking(false);
  EXPECT_TRUE(HasShadowCommands(strip->CalcCardDrawCommands(0)));
  strip->SetHotTracking(true);
  EXPECT_FALSE(HasShadowCommands(strip->CalcCardDrawCommands(0)));
}

TEST(TabOutlineTest, TheExecutorPaintsExactlyThePixelsOfTheList)
{
  auto strip = MakeTabStrip(200, 40, {"AAAA", "BBBBBB", "CCCCC"});
  strip->SetTabIndex(1);
  strip->CheckCalcNeeded();
  const TColor outline = 0x0000C0;  // red
  for (const TTabCommands& commands :
       {strip->CalcCardDrawCommands(0), strip->CalcTabDrawCommands(1), strip->CalcTabDrawCommands(0)})
  {
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter canvas(&image);
      ProcessCommands(canvas, commands, outline);
    }
    const auto expected = ExpectedPixels(commands);
    ASSERT_FALSE(expected.empty());
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
      {
        const bool isPainted = image.pixel(x, y) == qRgb(0xC0, 0, 0);
        painted += isPainted;
        const bool inList = expected.count({x, y}) > 0;
        EXPECT_EQ(isPainted, inList) << x << "," << y;
      }
    EXPECT_GT(painted, 0);
  }
}

TEST(TabOutlineTest, AShadowDarkensWhatLiesUnderIt)
{
  TTabCommands commands;
  AddCommandPt(commands, opMove, QPoint(2, 5));
  AddCommandPt(commands, opShadow30, QPoint(6, 5));
  AddCommandPt(commands, opShadow15, QPoint(6, 8));
  QImage image(10, 10, QImage::Format_RGB32);
  image.fill(qRgb(200, 100, 0));
  {
    QPainter canvas(&image);
    ProcessCommands(canvas, commands, clBlack);
  }
  // 30/255 black over (200, 100, 0), both ends of the run included.
  for (int x = 2; x <= 5; ++x)
    EXPECT_NEAR(qRed(image.pixel(x, 5)), 200 * (255 - 30) / 255, 1) << x;
  EXPECT_EQ(image.pixel(7, 5), qRgb(200, 100, 0));
  EXPECT_NEAR(qRed(image.pixel(6, 8)), 200 * (255 - 15) / 255, 1);
  EXPECT_EQ(image.pixel(6, 9), qRgb(200, 100, 0));
}
