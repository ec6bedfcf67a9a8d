// Strips drawn into images. Each is saved to build/test-artifacts/ at 100 % and 150 % for a look;
// the checks read pixels at places the (separately tested) geometry gives.
#include "controls/tabs/CustomTabControl.h"

#include "TabStripFixture.h"
#include "TestSupport.h"
#include "controls/tabs/TabColorFunctions.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace
{
QImage Render(TZELKCustomTabControl& strip, qreal ratio, const QString& name)
{
  // The image has ratio times as many pixels each way. Setting the device pixel ratio lets the
  // strip keep painting in logical coordinates, so only at ratio 1 do geometry coordinates address
  // pixels directly.
  QImage image(qRound(strip.Width() * ratio), qRound(strip.Height() * ratio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // Magenta shows up any spot the strip leaves unpainted.
  image.fill(Qt::magenta);
  {
    // The inner block ends the painter before the image is saved and returned.
    QPainter canvas(&image);
    strip.Paint(canvas);
  }
  const QString file = ZelkTest::ArtifactPath(QStringLiteral("tabs-%1-%2.png").arg(name).arg(qRound(ratio * 100)));
  image.save(file);
  return image;
}

// A strip measured with the real font, as the program draws it.
std::unique_ptr<TZELKCustomTabControl> RealStrip(int width, int height, const QStringList& captions)
{
  auto strip = ZelkTest::MakeTabStrip(width, height, captions);
  // This replaces the fixture's measurer, so the hand-worked widths of the layout tests do not
  // hold here. Positions must come from the strip's own geometry methods.
  strip->SetMeasurer(std::make_shared<TFontMetricsMeasurer>());
  return strip;
}

QRgb Rgb(TColor color)
{
  // TColor keeps red in its lowest byte and QRgb keeps it above green and blue, so the raw numbers
  // cannot be compared: 0x80C0FF is red 255, green 192, blue 128.
  return ColorToQColor(color).rgb();
}
}

TEST(TabPaintTest, ATopStripLeavesTheCardLineOpenUnderTheSelectedTab)
{
  auto strip = RealStrip(320, 120, {"General", "Notes && more", "&Links"});
  strip->SetTabIndex(1);
  strip->SetFocused(true);
  for (qreal ratio : {1.0, 1.5})
    Render(*strip, ratio, "top");
  const QImage image = Render(*strip, 1.0, "top");
  const QRgb outline = Rgb(strip->FlatColor());
  // The border of a top strip is drawn one pixel above the card rectangle: a card starting at 25
  // has its line at 24.
  const int y = strip->CalcMappedCardRect(0).top() - 1;
  const QRect tab0 = strip->CalcMappedTabRect(0);
  const QRect selected = strip->CalcMappedTabRect(1);
  const QRect tab2 = strip->CalcMappedTabRect(2);
  EXPECT_EQ(image.pixel(tab0.center().x(), y), outline) << "left of the selected tab";
  EXPECT_EQ(image.pixel(tab2.center().x(), y), outline) << "right of the selected tab";
  EXPECT_EQ(image.pixel(selected.right(), y), outline) << "the corner pixel at G2";
  // The range starts two pixels in, clear of the tab's left edge, and stops before right(), where
  // the corner pixel checked above carries the outline colour.
  for (int x = selected.left() + 2; x < selected.right(); ++x)
    EXPECT_NE(image.pixel(x, y), outline) << "under the selected tab at " << x;
  // The selected tab is filled with the control's colour, the others with a gradient.
  EXPECT_EQ(image.pixel(selected.center().x(), y), Rgb(strip->Color()));
}

TEST(TabPaintTest, ANewLookBottomStripMarksTheSelectedTabWithABar)
{
  QStringList captions;
  for (int i = 1; i <= 9; ++i)
    captions << QStringLiteral("Note %1").arg(i);
  auto strip = RealStrip(300, 140, captions);
  strip->SetNewLook(true);
  strip->SetTabOrientation(toBottom);
  strip->SetMultiLine(true);
  strip->SetHighlightSelectedTab(true);
  strip->SetNoOppSideCardLine(true);
  // The inset of 4 leaves the centre of the button green, which is the pixel read at the end.
  // Setting handled reports that the handler did the painting.
  strip->SetOnPaintAddButton([](TZELKCustomTabControl&, QPainter& canvas, int, const QRect& rect, bool& handled) {
    canvas.fillRect(rect.adjusted(4, 4, -4, -4), QColor(0, 160, 0));
    handled = true;
  });
  strip->TabDataList()[3].Color = 0x80C0FF;  // a coloured tab among the system-coloured ones
  strip->SetTabIndex(1);
  strip->CheckCalcNeeded();
  // The row count depends on the real font, so a different one stops the test here and not at a
  // confusing pixel check.
  ASSERT_EQ(strip->RowCount(), 3);
  Render(*strip, 1.5, "bottom-new-look");
  const QImage image = Render(*strip, 1.0, "bottom-new-look");

  // The fixed blue used for a tab with a system colour. The coloured tab 3 is not selected and
  // must not affect it.
  const QRgb bar = qRgb(30, 139, 205);
  const QRect selected = strip->CalcMappedTabRect(1);
  int barPixels = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == bar)
      {
        ++barPixels;
        EXPECT_TRUE(selected.adjusted(0, 0, 1, 1).contains(x, y)) << x << "," << y;
      }
  // The bar is two pixels thick and lies strictly between the side edges: a tab from 55 to 133
  // would have 77 × 2 = 154 such pixels. An exact count also rules out a second bar on another
  // tab.
  EXPECT_EQ(barPixels, (selected.right() - selected.left() - 1) * 2);
  // The add button was painted by its handler.
  EXPECT_EQ(image.pixel(strip->CalcMappedAddButtonRect().center()), qRgb(0, 160, 0));
}

TEST(TabPaintTest, ALeftIconStripShowsEachTabsPicture)
{
  // The strip is given only a pointer to this list. Declared first, the list is destroyed after
  // the strip.
  TZELKTabImageList images(QSize(16, 16));
  const QColor colours[] = {QColor(200, 0, 0), QColor(0, 0, 200), QColor(0, 150, 0)};
  for (const QColor& colour : colours)
  {
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(colour);
    images.Add(picture);
  }
  auto strip = RealStrip(160, 160, {"", "", ""});
  strip->SetNewLook(true);
  strip->SetTabOrientation(toLeft);
  strip->SetTabHeight(0);
  strip->SetImages(&images);
  for (int i = 0; i < 3; ++i)
    strip->TabDataList()[i].ImageIndex = i;
  strip->TabDataList()[2].Enabled = false;
  strip->SetTabIndex(0);
  Render(*strip, 1.5, "left-icons");
  const QImage image = Render(*strip, 1.0, "left-icons");
  for (int i = 0; i < 3; ++i)
  {
    // Clipping to the image keeps every pixel read below within bounds.
    const QRect tab = strip->CalcMappedTabRect(i).intersected(image.rect());
    // A disabled picture is drawn in grey, lifted halfway to white: (0, 150, 0) has grey value 75,
    // so each channel becomes 128 + 37 = 165.
    const QRgb expected = i < 2 ? colours[i].rgb()
                                : qRgb(128 + qGray(colours[2].rgb()) / 2, 128 + qGray(colours[2].rgb()) / 2,
                                       128 + qGray(colours[2].rgb()) / 2);
    int found = 0;
    for (int y = tab.top(); y <= tab.bottom(); ++y)
      for (int x = tab.left(); x <= tab.right(); ++x)
        found += image.pixel(x, y) == expected;
    // All 256 pixels must match exactly, so the picture has to appear unscaled and with nothing
    // drawn over it.
    EXPECT_EQ(found, 16 * 16) << "tab " << i << (i == 2 ? " (disabled: greyed)" : "");
  }
}

TEST(TabPaintTest, NewLookTextIsBlackOrWhiteByTheTabColour)
{
  struct Case
  {
    TColor tab;
    TColor text;
  };
  auto strip = ZelkTest::MakeTabStrip(200, 100, {"a"});
  strip->SetNewLook(true);
  // A near-white tab needs black text and a near-black one white. The button face is a system
  // colour, resolved before it is judged, and counts as light here.
  for (const Case& c : {Case{0xFAFAFA, clBlack}, Case{0x141414, clWhite}, Case{clBtnFace, clBlack}})
  {
    strip->TabDataList()[0].Color = c.tab;
    bool handled = false;
    TColor color = clNone;
    strip->GetTextColor(0, tsUnselected, handled, color);
    EXPECT_TRUE(handled);
    // Both sides are resolved first, so a system colour and its plain value compare equal.
    EXPECT_EQ(ColorToRGB(color), ColorToRGB(c.text)) << std::hex << c.tab;
  }
  bool handled = false;
  TColor color = clNone;
  strip->GetTextColor(0, tsHotTrack, handled, color);
  // Hot tracking has its own fixed colour, red 49, green 157, blue 213, packed with red lowest as
  // 0xD59D31.
  EXPECT_EQ(color, 49u | (157u << 8) | (213u << 16));
}

TEST(TabPaintTest, TheSelectedTabsFontIsSemiboldForSegoeUiAndBoldOtherwise)
{
  struct Case
  {
    const char* family;
    bool newLook;
    bool sticky;
    const char* selectedFamily;
    bool bold;
  };
  // Semibold is a family of its own, so bold() stays false there. The sticky flag keeps the plain
  // family and sets bold instead, and outside the new look the selected tab's font is unchanged.
  const Case cases[] = {
    {"Segoe UI", true, false, "Segoe UI Semibold", false},
    {"Segoe UI", true, true, "Segoe UI", true},
    {"Tahoma", true, false, "Tahoma", true},
    {"Tahoma", false, false, "Tahoma", false},
  };
  for (const Case& c : cases)
  {
    auto strip = ZelkTest::MakeTabStrip(200, 100, {"a", "b"});
    QFont font(c.family);
    font.setPixelSize(14);
    strip->SetFont(font);
    strip->SetNewLook(c.newLook);
    strip->SetForSticky(c.sticky);
    strip->SetTabIndex(0);
    const QFont selected = strip->TabTextFont(0);
    EXPECT_EQ(selected.family(), c.selectedFamily) << c.family;
    EXPECT_EQ(selected.bold(), c.bold) << c.family;
    // Tab 1 is not selected and keeps the font it was given in every case.
    EXPECT_FALSE(strip->TabTextFont(1).bold()) << c.family;
    EXPECT_EQ(strip->TabTextFont(1).family(), c.family);
  }
}

TEST(TabPaintTest, TheHighlightBarColourFollowsTheTabColourAndTheWindowScheme)
{
  auto strip = ZelkTest::MakeTabStrip(200, 100, {"a"});
  strip->SetNewLook(true);
  struct Case
  {
    TColor tab;
    TColor bar;
  };
  // A light window: system colours give the fixed blue; a light tab colour is halved toward
  // black, a dark one toward white.
  for (const Case& c :
       {Case{clBtnFace, 30u | (139u << 8) | (205u << 16)}, Case{0xC8C8C8, 0x646464}, Case{0x202020, 0x8F8F8F}})
  {
    strip->TabDataList()[0].Color = c.tab;
    EXPECT_EQ(strip->HighlightBarColor(0), c.bar) << std::hex << c.tab;
  }
}

TEST(TabColorFunctionsTest, ChannelArithmetic)
{
  EXPECT_EQ(MidColor(0x102030, 0x102030), 0x102030u);
  // The mean of 255 and 0 is cut down to 127, not rounded up.
  EXPECT_EQ(MidColor(0xFFFFFF, 0x000000), 0x7F7F7Fu);
  // The amount is added to each channel and held within 0..255: 0x10 + 20 is 0x24, while 0xF0 and
  // 0xFA stop at 0xFF. A negative amount stops at 0 in the same way.
  EXPECT_EQ(LightenColor(0x10F0FA, 20), 0x24FFFFu);
  EXPECT_EQ(LightenColor(0x100505, -10), 0x060000u);
  // An amount of 0 hands the system colour back unresolved.
  EXPECT_EQ(AdjustColor(clBtnShadow, 0), clBtnShadow);
  // The second argument is a percentage, so 120 raises each channel from 100 to 120 (0x78).
  EXPECT_EQ(DarkerColor(0x646464, 120), 0x787878u);
  EXPECT_EQ(DarkerColor(0xF0F0F0, 120), 0xFFFFFFu);  // held at 255, never into the next channel
  // Black at 30 of 255 leaves 200 × 225 / 255 = 176, which is 0xB0.
  EXPECT_EQ(BlendColors(clBlack, 0x0000C8, 30), 0x0000B0u);
  EXPECT_TRUE(ColorsTooClose(0xFFFFFF, 0xF0F0F0));
  EXPECT_FALSE(ColorsTooClose(0xFFFFFF, 0x808080));
}
