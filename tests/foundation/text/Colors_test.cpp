#include <gtest/gtest.h>

#include "foundation/text/Colors.h"

// The colour adjustments for contrast and for the light and dark themes.
TEST(Colors, BrightnessStepsFollowTheDesktopsLuminanceScale)
{
  const struct
  {
    TColor Colour;
    int Step;
    TColor Expected;
  } Cases[] = {
    {clWhite, 30, clWhite},
    {clWhite, -30, 0xDFDFDF},  // luminance 210 of 240: a light grey
    {clBlack, 240, clWhite},
    {clBlack, -10, clBlack},
    {clRed, 0, clRed},
    {clRed, -60, clMaroon},
    {clRed, 60, 0x8080FF} /* a light red */,
    {clSilver, 0, clSilver},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ChangeBrigtness(C.Colour, C.Step), C.Expected)
      << std::hex << C.Colour << " " << std::dec << C.Step << ": " << std::hex << ChangeBrigtness(C.Colour, C.Step);
}

TEST(Colors, ThemeChangesScaleTheLightnessAndKeepTheHue)
{
  EXPECT_EQ(InvertColor(clWhite, true), 0x333333u);
  EXPECT_EQ(InvertColor(0x333333, false), clWhite);
  EXPECT_EQ(InvertColor(clBlack, false), clBlack);
  EXPECT_EQ(InvertColor(clRed, true), 0x000033u);
  EXPECT_EQ(InvertColor(0x000033, false), clRed);
  // A light colour made lighter is held at white.
  EXPECT_EQ(InvertColor(0xC0C0C0, false), clWhite);
}

TEST(Colors, NoColourCountsAsTheWindowBackgroundForBrightness)
{
  EXPECT_DOUBLE_EQ(Brigtness(clWhite), 1.0);
  EXPECT_DOUBLE_EQ(Brigtness(clBlack), 0.0);
  EXPECT_DOUBLE_EQ(Brigtness(clNone), Brigtness(clWindow));
  EXPECT_NE(Brigtness(clNone), ColorBrightness(clNone));
}
