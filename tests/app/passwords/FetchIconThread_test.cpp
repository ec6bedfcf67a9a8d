/*
 * Feeds NormaliseSiteIcon with picture files made in memory and checks the picture it fills in.
 * Good input has to come out as a 16 x 16 PNG with an alpha channel, whether it came as an icon, a
 * PNG or a bitmap. Input that is refused has to give false and leave the picture empty. The side
 * limit is tried from both sides: exactly MaxSiteIconSide passes, one pixel more does not.
 */
#include "app/passwords/FetchIconThread.h"

#include <QBuffer>
#include <QPainter>
#include <gtest/gtest.h>

#include "SiteIcons.h"
#include "foundation/core/Picture.h"

using namespace ZelkTest;

// What a site sends becomes a PNG of at most the image list's size, with transparency; what no
// picture decoder should be given is refused before decoding.
namespace
{
QByteArray BmpFile(const QImage& image)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes;
}

QImage Plain(int width, int height)
{
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(qRgba(0, 0, 255, 255));
  return image;
}

TEST(NormaliseSiteIconTest, AnIconKeepsItsAlphaAndALargerPictureIsStretchedToTheListSize)
{
  const QImage icon = AlphaIcon();
  QImage large(32, 32, QImage::Format_ARGB32);
  large.fill(qRgba(10, 20, 30, 128));
  struct TCase
  {
    const char* Name;
    QByteArray Data;
    QSize ExpectedSize;
    bool PixelsOfIcon;  // else the alpha of the middle is CentreAlpha
    int CentreAlpha;
  };
  // An icon already of the list's size is compared pixel by pixel with its source. The others are
  // scaled, so only the alpha in their middle can be foretold: 128 for the half-transparent
  // square, 255 for the opaque strip.
  const TCase cases[] = {
    {"16 x 16 icon", IcoFile(icon), QSize(16, 16), true, 0},
    {"16 x 16 PNG", PngFile(icon), QSize(16, 16), true, 0},
    {"32 x 32 PNG", PngFile(large), QSize(16, 16), false, 128},
    {"32 x 32 icon", IcoFile(large), QSize(16, 16), false, 128},
    {"a PNG as wide as the limit", PngFile(Plain(MaxSiteIconSide, 1)), QSize(16, 16), false, 255},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Name);
    TPicture picture;
    ASSERT_TRUE(NormaliseSiteIcon(c.Data, QSize(16, 16), picture));
    EXPECT_EQ(picture.Format(), "png");
    EXPECT_EQ(picture.Image().size(), c.ExpectedSize);
    EXPECT_TRUE(picture.Image().hasAlphaChannel());
    // The saved bytes are decoded again, so the checks below hold for what would be stored and not
    // just for the image in memory.
    const QImage stored = QImage::fromData(picture.SaveToBytes(), "PNG");
    EXPECT_EQ(stored.size(), c.ExpectedSize);
    if (!c.PixelsOfIcon)
    {
      // Scaling may round the alpha, so a difference of one is accepted.
      EXPECT_NEAR(qAlpha(stored.pixel(8, 8)), c.CentreAlpha, 1);
      continue;
    }
    for (const QPoint point : {QPoint(0, 0), QPoint(7, 3), QPoint(15, 15)})
    {
      EXPECT_EQ(qAlpha(stored.pixel(point)), qAlpha(icon.pixel(point)));
      // Colours are compared at full opacity only; below it, rounding with the alpha may change
      // them.
      if (qAlpha(icon.pixel(point)) == 255)
      {
        EXPECT_EQ(stored.pixel(point), icon.pixel(point));
      }
    }
  }
}

TEST(NormaliseSiteIconTest, APictureWithoutAlphaLosesItsMagenta)
{
  // RGB32 has no alpha channel, so magenta is what marks a transparent pixel here: the corner
  // turns transparent and the green stays as it is.
  QImage bitmap(16, 16, QImage::Format_RGB32);
  bitmap.fill(qRgb(0, 128, 0));
  bitmap.setPixel(0, 0, qRgb(255, 0, 255));
  TPicture picture;
  ASSERT_TRUE(NormaliseSiteIcon(BmpFile(bitmap), QSize(16, 16), picture));
  EXPECT_EQ(picture.Format(), "png");
  EXPECT_EQ(qAlpha(picture.Image().pixel(0, 0)), 0);
  EXPECT_EQ(picture.Image().pixel(5, 5), qRgb(0, 128, 0));
}

TEST(NormaliseSiteIconTest, NothingUsableGivesNoPicture)
{
  struct TCase
  {
    const char* Name;
    QByteArray Data;
  };
  // The damaged PNG keeps its signature and header, 33 bytes together, but breaks off at byte 60,
  // so its type and size still read well. The last two are valid pictures, refused for one pixel
  // too many on one side.
  const TCase cases[] = {
    {"nothing", QByteArray()},
    {"a web page", "<html><head><title>Not found</title></head></html>"},
    {"a damaged PNG", PngFile(AlphaIcon()).left(60)},
    {"a PNG wider than the limit", PngFile(Plain(MaxSiteIconSide + 1, 1))},
    {"a PNG taller than the limit", PngFile(Plain(1, MaxSiteIconSide + 1))},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Name);
    TPicture picture;
    EXPECT_FALSE(NormaliseSiteIcon(c.Data, QSize(16, 16), picture));
    EXPECT_TRUE(picture.Empty());
  }
}
}
