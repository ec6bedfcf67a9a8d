/*
 * Checks how image lists take in pictures, how a window's lists are resized for a screen
 * resolution, and how light and dark lists trade contents. Helpers build plain coloured images, so
 * one pixel is enough to tell which list an image came from. Lists find their partners by name: a
 * size suffix such as "150" marks a variant, and the prefix "Dark" marks the dark counterpart.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "foundation/core/ImageList.h"
#include "foundation/core/Picture.h"

// Image lists without widgets: pictures added to them, and a window's lists scaled to the
// screen and swapped for their dark variants.
namespace
{
QImage Filled(int Width, int Height, QRgb Colour)
{
  QImage Image(Width, Height, QImage::Format_ARGB32);
  Image.fill(Colour);
  return Image;
}

// Encodes the image in memory and loads it back as a picture, so the picture carries a real file
// format. That format is recognised from the first four bytes, not from the Format argument.
TPicture PictureOf(const QImage& Image, const char* Format)
{
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, Format);
  TPicture Picture;
  Picture.LoadFromBytes(Bytes, PictureFormatOf(Bytes.left(4)));
  return Picture;
}

// A list with one image per colour, each filled with it.
std::unique_ptr<TImageList> ListOf(const QString& Name, int Size, std::initializer_list<QRgb> Colours, int Tag = 0)
{
  auto List = std::make_unique<TImageList>(Name, Size, Size, true, Tag);
  for (QRgb Colour : Colours)
    List->Add(Filled(Size, Size, Colour));
  return List;
}
}

TEST(ImageList, PicturesAreStretchedToTheListAndOnlyPngKeepsItsOwnTransparency)
{
  TImageList List("Icons", 16, 16);
  QImage Png = Filled(16, 16, qRgba(0, 0, 0, 0));
  Png.setPixel(3, 4, qRgba(10, 20, 30, 255));
  EXPECT_EQ(TBXImageListAddPicture(List, PictureOf(Png, "PNG"), false), 0);
  EXPECT_EQ(List.Image(0), Png);

  // 32 by 8 does not have the list's proportions. The green corner at (15, 15) shows that the
  // picture fills the whole square instead of being fitted in with a border.
  EXPECT_EQ(TBXImageListAddPicture(List, PictureOf(Filled(32, 8, qRgb(0, 128, 0)), "PNG"), false), 1);
  EXPECT_EQ(List.Image(1).size(), QSize(16, 16));
  EXPECT_EQ(List.Image(1).pixel(15, 15), qRgb(0, 128, 0));

  // A bitmap's magenta is its transparent colour.
  QImage Bitmap = Filled(16, 16, qRgb(255, 0, 255));
  Bitmap.setPixel(0, 0, qRgb(1, 2, 3));
  // Format_RGB32 has no alpha channel, so any transparency found afterwards must come from the
  // magenta colour.
  EXPECT_EQ(TBXImageListAddPicture(List, PictureOf(Bitmap.convertToFormat(QImage::Format_RGB32), "BMP"), false), 2);
  EXPECT_EQ(qAlpha(List.Image(2).pixel(5, 5)), 0);
  EXPECT_EQ(List.Image(2).pixel(0, 0), qRgb(1, 2, 3));
}

TEST(ImageList, AnImageAlreadyListedIsTakenOutAgainWhenAskedTo)
{
  TImageList List("Icons", 16, 16);
  const TPicture Red = PictureOf(Filled(16, 16, qRgb(255, 0, 0)), "PNG");
  const TPicture Blue = PictureOf(Filled(16, 16, qRgb(0, 0, 255)), "PNG");
  EXPECT_EQ(TBXImageListAddPicture(List, Red, true), 0);
  EXPECT_EQ(TBXImageListAddPicture(List, Blue, true), 1);
  // A duplicate returns minus the index of the earlier image minus 2: index 0 gives -2 and index 1
  // gives -3. Results of 0 and above therefore always mean a newly added image.
  EXPECT_EQ(TBXImageListAddPicture(List, Red, true), -2);
  EXPECT_EQ(TBXImageListAddPicture(List, Blue, true), -3);
  EXPECT_EQ(List.Count(), 2);
  // Without the flag the same picture is added again and gets the next index, 2.
  EXPECT_EQ(TBXImageListAddPicture(List, Red, false), 2);
  EXPECT_EQ(List.Count(), 3);
}

TEST(ImageList, AWindowsListsFollowTheScreenThroughTheirVariantsOrByStretching)
{
  // Each source list has its own colour, so the colour found in the main list afterwards tells
  // whether it was stretched or filled from a variant.
  const QRgb Small = qRgb(1, 1, 1), Mid = qRgb(2, 2, 2), Large = qRgb(3, 3, 3);
  struct TCase
  {
    const char* Name;
    double PixelsPerInch;
    std::vector<std::pair<QString, int>> Variants;  // name suffix, size; 150 → Mid, 200 → Large
    int Tag;
    int Size;     // of the main list afterwards
    // The size is 16 times PixelsPerInch / 96: 120 dpi gives 20, 144 gives 24 and 216 gives 36.
    // With Tag 1 the images count as drawn for double size, so 192 dpi leaves 16 and 288 gives 16
    // * 1.5 = 24. That last case stays Small although a 150 variant is there.
    QRgb Colour;  // of its first image afterwards
  } Cases[] = {
    {"96 dpi leaves it alone", 96, {{"150", 24}}, 0, 16, Small},
    {"144 dpi takes the 150 variant unscaled", 144, {{"150", 24}, {"200", 32}}, 0, 24, Mid},
    {"120 dpi without a 125 variant stretches", 120, {{"150", 24}}, 0, 20, Small},
    {"192 dpi takes the 200 variant", 192, {{"150", 24}, {"200", 32}}, 0, 32, Large},
    {"192 dpi without 200 scales the 150 variant", 192, {{"150", 24}}, 0, 32, Mid},
    {"216 dpi scales the 200 variant", 216, {{"200", 32}}, 0, 36, Large},
    {"a double-size list at 192 dpi is already right", 192, {{"200", 32}}, 1, 16, Small},
    {"a double-size list at 288 dpi is stretched", 288, {{"150", 24}}, 1, 24, Small},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    auto Main = ListOf("Main", 16, {Small, Small}, C.Tag);
    std::vector<std::unique_ptr<TImageList>> Owned;
    std::vector<TImageList*> Lists{Main.get()};
    for (const auto& [Suffix, Size] : C.Variants)
    {
      // Two images, as many as the main list holds, so the count of 2 is right whether the main
      // list was stretched or refilled.
      Owned.push_back(ListOf("Main" + Suffix, Size, {Suffix == "150" ? Mid : Large, Mid}));
      Lists.push_back(Owned.back().get());
    }
    ResizeImageLists(Lists, C.PixelsPerInch);
    EXPECT_EQ(Main->Width(), C.Size);
    EXPECT_EQ(Main->Height(), C.Size);
    ASSERT_EQ(Main->Count(), 2);
    EXPECT_EQ(Main->Image(0).size(), QSize(C.Size, C.Size));
    EXPECT_EQ(Main->Image(0).pixel(C.Size / 2, C.Size / 2), C.Colour);
    // The variants themselves are never scaled.
    for (size_t I = 0; I < Owned.size(); ++I)
      EXPECT_EQ(Owned[I]->Width(), C.Variants[I].second);
  }

  // Lists marked "100IL" keep their size at any scale; plain lists stretch onto magenta.
  auto Fixed = ListOf("Tree100IL", 16, {Small});
  // This list is made with false where ListOf passes true. Its fully transparent image has to be
  // transparent still after growing from 16 to 24.
  TImageList Plain("Plain", 16, 16, false);
  Plain.Add(Filled(16, 16, qRgba(0, 0, 0, 0)));
  ResizeImageLists({Fixed.get(), &Plain}, 144);
  EXPECT_EQ(Fixed->Width(), 16);
  EXPECT_EQ(Plain.Width(), 24);
  EXPECT_EQ(qAlpha(Plain.Image(0).pixel(3, 3)), 0);
}

TEST(ImageList, DarkListsSwapWithTheirLightNamesAndBack)
{
  auto Light = ListOf("Main", 16, {qRgb(250, 250, 250)});
  // Two images against one in the light list: the counts show that the whole contents are swapped,
  // not just the first image.
  auto Dark = ListOf("DarkMain", 16, {qRgb(5, 5, 5), qRgb(6, 6, 6)});
  auto DarkVariant = ListOf("DarkMain150", 24, {qRgb(7, 7, 7)});
  auto Main150 = ListOf("Main150", 24, {qRgb(8, 8, 8)});
  auto Lonely = ListOf("DarkOther", 16, {qRgb(9, 9, 9)});
  const std::vector<TImageList*> Lists{Light.get(), Dark.get(), DarkVariant.get(), Main150.get(), Lonely.get()};

  ExchangeImageLists(Lists);
  EXPECT_EQ(Light->Count(), 2);
  EXPECT_EQ(Light->Image(0).pixel(0, 0), qRgb(5, 5, 5));
  EXPECT_EQ(Dark->Image(0).pixel(0, 0), qRgb(250, 250, 250));
  // Main150 keeps its image although DarkMain150 exists, so size variants are not exchanged.
  // DarkOther keeps its own because no list is named Other.
  EXPECT_EQ(Main150->Image(0).pixel(0, 0), qRgb(8, 8, 8));
  EXPECT_EQ(Lonely->Image(0).pixel(0, 0), qRgb(9, 9, 9));

  // The swap undoes itself: a second call with the same lists brings back the light images and
  // their count.
  ExchangeImageLists(Lists);
  EXPECT_EQ(Light->Image(0).pixel(0, 0), qRgb(250, 250, 250));
  EXPECT_EQ(Light->Count(), 1);
}
