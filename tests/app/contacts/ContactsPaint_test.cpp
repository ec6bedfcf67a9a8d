#include "app/contacts/ContactsPaint.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace ContactsPaint;

// The contacts list's thumbnails and row heights: the blend of photo and ground by the mask,
// which part of a photo the thumbnail keeps, and which rows grow.
namespace
{
// A picture whose every pixel tells where it came from: red the column, green the row (each
// × 2, so that a scaling by half reads back whole numbers).
QImage Gradient(int Width, int Height)
{
  QImage Image(Width, Height, QImage::Format_RGB32);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      Image.setPixel(X, Y, qRgb(X * 4, Y * 2, 0));
  return Image;
}
}

TEST(ContactsPaintTest, BlendColorsWeighsScreenByTheMaskByteAndRoundsEachChannel)
{
  struct TCase
  {
    QRgb Screen;
    QRgb Photo;
    int M;
    QRgb Blended;
  };
  const TCase Cases[] = {
    {qRgb(255, 255, 255), qRgb(0, 0, 0), 255, qRgb(255, 255, 255)},  // the mask's outside keeps the ground
    {qRgb(255, 255, 255), qRgb(10, 20, 30), 0, qRgb(10, 20, 30)},    // its inside shows the photo
    {qRgb(255, 0, 100), qRgb(0, 255, 50), 128, qRgb(128, 127, 75)},  // 128·255/255 = 128, 127·255/255 = 127
    {qRgb(1, 0, 0), qRgb(0, 0, 0), 128, qRgb(1, 0, 0)},              // 0.502 rounds up
    {qRgb(1, 0, 0), qRgb(0, 0, 0), 127, qRgb(0, 0, 0)},              // 0.498 rounds down
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(BlendColors(Case.Screen, Case.Photo, Case.M) & 0xFFFFFF, Case.Blended & 0xFFFFFF)
      << std::hex << Case.Screen << " " << Case.Photo << " " << std::dec << Case.M;
}

TEST(ContactsPaintTest, DrawMaskedShowsThePhotoInsideTheCircleAndTheGroundAtItsCorners)
{
  QImage Screen(ThumbSide, ThumbSide, QImage::Format_RGB32);
  Screen.fill(qRgb(250, 250, 250));
  QImage Photo(ThumbSide, ThumbSide, QImage::Format_RGB32);
  Photo.fill(qRgb(200, 0, 0));
  DrawMasked(Screen, Photo, RoundMask());
  EXPECT_EQ(Screen.pixel(15, 15) & 0xFFFFFF, qRgb(200, 0, 0) & 0xFFFFFF);
  for (const QPoint Corner : {QPoint(0, 0), QPoint(29, 0), QPoint(0, 29), QPoint(29, 29)})
    EXPECT_EQ(Screen.pixel(Corner) & 0xFFFFFF, qRgb(250, 250, 250) & 0xFFFFFF) << Corner.x() << "," << Corner.y();
}

TEST(ContactsPaintTest, AThumbnailIsTheMiddleOfThePictureScaledToAShorterSideOfThirty)
{
  struct TCase
  {
    QSize Picture;
    // Where the thumbnail's top left pixel sits in the picture scaled to 30 on its shorter side.
    QPoint ScaledOffset;
    QSize Scaled;
  };
  const TCase Cases[] = {
    {{60, 90}, {0, 7}, {30, 45}},  // tall: the middle 30 rows of 45
    {{90, 60}, {7, 0}, {45, 30}},  // wide: the middle 30 columns
    {{30, 30}, {0, 0}, {30, 30}},  // square: whole
  };
  for (const TCase& Case : Cases)
  {
    const QImage Picture = Gradient(Case.Picture.width(), Case.Picture.height());
    const QImage Thumb = ThumbnailOf(Picture);
    ASSERT_EQ(Thumb.size(), QSize(ThumbSide, ThumbSide));
    const QImage Scaled = Picture.scaled(Case.Scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (const QPoint At : {QPoint(0, 0), QPoint(15, 15), QPoint(29, 29)})
      EXPECT_EQ(Thumb.pixel(At) & 0xFFFFFF, Scaled.pixel(At + Case.ScaledOffset) & 0xFFFFFF)
        << Case.Picture.width() << "x" << Case.Picture.height() << " at " << At.x() << "," << At.y();
  }
  EXPECT_TRUE(ThumbnailOf(QImage()).isNull());
}

TEST(ContactsPaintTest, OnlyTheFocusedRowOfTheFocusedListGrowsForThePhotoColumn)
{
  struct TCase
  {
    TRowMeasure Row;
    int Height;
  };
  const TCase Cases[] = {
    {{false, 22, false, true, true}, PhotoRowHeight},
    {{false, 22, false, true, false}, 22},                // another row, or the list without focus
    {{false, 22, false, false, true}, 22},                // no photo column
    {{false, 22, true, true, true}, PhotoRowHeight + 2},  // the top row starts 2 lower
    {{false, 22, true, false, false}, 24},
    {{true, 18, false, true, true}, 37},  // cards: two lines and one pixel
    {{true, 18, true, false, false}, 41},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(RowHeight(Case.Row), Case.Height)
      << Case.Row.CardMode << Case.Row.FirstVisible << Case.Row.PhotoColumn << Case.Row.FocusedInFocusedList;
}

TEST(ContactsPaintTest, TheStatusImageTellsPrivateFromReadOnlyAndWhoseReadOnlyItIs)
{
  struct TCase
  {
    bool Private;
    bool StatusReadOnly;
    bool ReadOnlyForUser;
    int Image;
  };
  const TCase Cases[] = {
    {false, false, false, -1},  // anyone may change it: no image
    {false, false, true, -1},   // read-only only through the user's rights: no status of its own
    {true, false, false, 34},
    {true, true, true, 3},      // private wins over read-only
    {false, true, true, 2},     // nobody may change it, this user included
    {false, true, false, 15},   // read-only for the others; this user changed it last
  };
  for (const TCase& Case : Cases)
  {
    EXPECT_EQ(StatusImageIndex(Case.Private, Case.StatusReadOnly, Case.ReadOnlyForUser), Case.Image)
      << Case.Private << Case.StatusReadOnly << Case.ReadOnlyForUser;
    const QImage Image = StatusImage(Case.Image);
    EXPECT_EQ(Image.isNull(), Case.Image < 0);
    if (!Image.isNull())
    {
      EXPECT_EQ(Image.size(), QSize(StatusImageSide, StatusImageSide));
    }
  }
  // The four images differ from one another.
  EXPECT_NE(StatusImage(34), StatusImage(3));
  EXPECT_NE(StatusImage(2), StatusImage(15));
  EXPECT_NE(StatusImage(3), StatusImage(2));
}
