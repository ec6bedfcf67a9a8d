/*
 * Checks how far apart two colours are judged to be and how that decides the drawing of tool-bar
 * icons. The distance between colours is averaged over an icon's opaque pixels, and an icon too
 * close to its background is drawn white instead of in its own colours. The drawing tests paint on
 * an image in memory and read one pixel back.
 */
#include "foundation/ui/IconContrast.h"

#include "TestSupport.h"
#include "foundation/core/ImageList.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace
{
TEST(ColorDistance, WeighsGreenMostAndBlueLeast)
{
  EXPECT_NEAR(ColorDistance(clBlack, clWhite), 440.9, 0.05);
  EXPECT_DOUBLE_EQ(ColorDistance(0x123456, 0x123456), 0);
  // Pure green is about 390 from black and pure blue about 65. The red part is in the low byte, so
  // 0xFF0000 is blue.
  EXPECT_NEAR(ColorDistance(clBlack, 0x00FF00), 1.52941 * 255, 0.01);
  EXPECT_NEAR(ColorDistance(clBlack, 0xFF0000), 0.254902 * 255, 0.01);
  EXPECT_DOUBLE_EQ(ColorDistance(clRed, clBlack), ColorDistance(clBlack, clRed));
}

// A tool-bar list with a black square on a transparent ground, and an empty image.
class IconContrast : public ::testing::Test
{
protected:
  void SetUp() override
  {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the square is finished before the icon is
    // added to the list.
    QPainter(&icon).fillRect(4, 4, 8, 8, Qt::black);
    FList.Add(icon);
    QImage empty(16, 16, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    FList.Add(empty);
  }

  // The colour at the icon's middle after drawing it on a background.
  QColor Drawn(QColor background, bool force, bool toolbar = true)
  {
    FList.Toolbar = toolbar;
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(background);
    QPainter painter(&canvas);
    DrawImage(painter, FList, 0, force, 10, 10);
    painter.end();
    // The icon is drawn at (10, 10), so canvas pixel 18 is icon pixel 8, inside the square that
    // covers 4 to 11.
    return canvas.pixelColor(18, 18);
  }

  TImageList FList{"Toolbar", 16, 16};
};

TEST_F(IconContrast, TheAverageCountsOpaquePixelsOnly)
{
  EXPECT_EQ(ImageColorDistance(FList, 0, clBlack), 0);
  // The 440.9 between black and white is rounded to 441. An image without opaque pixels and an
  // index outside the list both give 0.
  EXPECT_EQ(ImageColorDistance(FList, 0, clWhite), 441);
  EXPECT_EQ(ImageColorDistance(FList, 1, clWhite), 0);
  EXPECT_EQ(ImageColorDistance(FList, 5, clWhite), 0);
}

TEST_F(IconContrast, ADarkIconOnADarkBackgroundIsDrawnWhite)
{
  EXPECT_EQ(Drawn(QColor(30, 30, 30), false), Qt::white);
  EXPECT_EQ(Drawn(Qt::white, false), Qt::black);
  EXPECT_EQ(Drawn(Qt::white, true), Qt::white);
  // Far enough from the background: as it is.
  EXPECT_EQ(Drawn(QColor(0, 200, 0), false), Qt::black);
  // Plain image lists are never recoloured.
  EXPECT_EQ(Drawn(QColor(30, 30, 30), true, false), Qt::black);

  QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  const QImage blank = canvas.copy();
  QPainter painter(&canvas);
  DrawImage(painter, FList, -1, true, 0, 0);
  // The list holds two images, so 2 is the first index past its end; like -1 it draws nothing,
  // even when white is forced.
  DrawImage(painter, FList, 2, true, 0, 0);
  painter.end();
  EXPECT_EQ(canvas, blank);
}
}
