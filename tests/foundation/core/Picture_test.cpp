#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include "TestPictures.h"
#include "TestSupport.h"
#include "foundation/core/Picture.h"

using namespace ZelkTest;

// Stored pictures: the format told by the first bytes, the optional crop header, and the
// bounds on what a picture may cost before it is decoded.
namespace
{
QImage Sample(int Width = 3, int Height = 2)
{
  QImage Image(Width, Height, QImage::Format_RGB32);
  Image.fill(Qt::white);
  Image.setPixel(0, 0, qRgb(200, 10, 10));
  Image.setPixel(Width - 1, Height - 1, qRgb(10, 10, 200));
  return Image;
}

QByteArray Encoded(const QImage& Image, const char* Format)
{
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(Image.save(&Buffer, Format));
  return Bytes;
}

void Load(TPicture& Picture, const QByteArray& Bytes, TRect& Crop, bool AtEnd = true)
{
  QBuffer Stream;
  Stream.setData(Bytes);
  Stream.open(QIODevice::ReadOnly);
  if (AtEnd)
    Stream.seek(Bytes.size());  // the reader rewinds whatever the caller left
  PictureLoadFromStream(Picture, Stream, Crop);
}
}

TEST(Picture, EachFormatIsToldByItsFirstBytesWithAndWithoutTheCropHeader)
{
  const QImage Image = Sample();
  const struct
  {
    const char* Writer;
    QByteArray Format;
  } Cases[] = {{"PNG", "png"}, {"JPG", "jpg"}, {"BMP", "bmp"}, {"ICO", "ico"}};
  for (const auto& C : Cases)
  {
    SCOPED_TRACE(C.Writer);
    const QByteArray File = Encoded(Image, C.Writer);
    EXPECT_EQ(PictureFormatOf(File.left(4)), C.Format);

    TPicture Plain;
    TRect Crop{1, 2, 3, 4};
    Load(Plain, File, Crop);
    EXPECT_EQ(Plain.Format(), C.Format);
    EXPECT_EQ(Plain.Image().size(), Image.size());
    EXPECT_EQ(Crop, (TRect{1, 2, 3, 4}));  // no header: the caller's rectangle stays
    // Written back as it came.
    EXPECT_EQ(Plain.SaveToBytes(), File);

    const TRect Stored{-5, 7, 1000, 2147483647};
    TPicture Cropped;
    Load(Cropped, PictureStreamBytes(File, &Stored), Crop);
    EXPECT_EQ(Crop, Stored);
    EXPECT_EQ(Cropped.Format(), C.Format);
    EXPECT_EQ(Cropped.Image(), Plain.Image());
    EXPECT_EQ(Cropped.SaveToBytes(), File);
  }
  EXPECT_EQ(PictureFormatOf("GIF8"), "gif");
  EXPECT_EQ(PictureFormatOf(QByteArray("\0\0\1\0", 4)), "ico");
}

TEST(Picture, TheCropHeaderIsLittleEndianAtTheStart)
{
  const TRect Crop{1, 2, 0x0A0B0C0D, -1};
  EXPECT_EQ(PictureStreamBytes("FILE", &Crop), QByteArray("CROP") +
                                                 QByteArray::fromHex("01000000"
                                                                     "02000000"
                                                                     "0D0C0B0A"
                                                                     "FFFFFFFF") +
                                                 "FILE");
  EXPECT_EQ(PictureStreamBytes("FILE", nullptr), "FILE");
}

TEST(Picture, ShortStreamsLeaveThePictureEmptyAndDamagedOnesRaise)
{
  const QByteArray Png = Encoded(Sample(), "PNG");
  TPicture Picture;
  int Changes = 0;
  Picture.OnChange = [&] { ++Changes; };
  TRect Crop{9, 9, 9, 9};
  Load(Picture, Png, Crop);
  EXPECT_FALSE(Picture.Empty());
  for (const QByteArray& Short : {QByteArray(), QByteArray("CRO"), QByteArray("\x89PN")})
  {
    Load(Picture, Short, Crop);
    EXPECT_TRUE(Picture.Empty());
    EXPECT_TRUE(Picture.SaveToBytes().isEmpty());
  }
  EXPECT_EQ(Crop, (TRect{9, 9, 9, 9}));
  EXPECT_GE(Changes, 2);

  const QByteArray Damaged[] = {
    Png.left(Png.size() / 2),                  // cut short
    QByteArray("CROP") + QByteArray(8, '\0'),  // a header cut short
    QByteArray("CROP") + QByteArray(16, '\0') + "junk",
    QByteArray("not a picture at all"),
  };
  for (const QByteArray& Bytes : Damaged)
  {
    Load(Picture, Png, Crop);
    EXPECT_THROW(Load(Picture, Bytes, Crop), EInvalidGraphic) << Bytes.toHex().toStdString();
    EXPECT_TRUE(Picture.Empty());
  }
}

TEST(Picture, ImagesAndFilesBeyondTheBoundsAreRefusedBeforeTheyAreDecoded)
{
  TRect Crop;
  TPicture Picture;
  // Within the bounds, at the edge.
  Load(Picture, Encoded(QImage(MaxPictureSide, 1, QImage::Format_Mono), "BMP"), Crop);
  EXPECT_EQ(Picture.Width(), MaxPictureSide);

  const QByteArray TooLarge[] = {
    Encoded(QImage(MaxPictureSide + 1, 1, QImage::Format_Mono), "BMP"), PngClaiming(MaxPictureSide + 1, 1),
    PngClaiming(1, 100000), PngClaiming(7000, 7000),  // each side allowed, not the pixels together
  };
  for (const QByteArray& Bytes : TooLarge)
  {
    EXPECT_THROW(Load(Picture, Bytes, Crop), EPictureTooLarge);
    EXPECT_TRUE(Picture.Empty());
  }
  // A claim beyond what the format itself allows is refused as damaged.
  EXPECT_THROW(Load(Picture, PngClaiming(0x7FFFFFFF, 0x7FFFFFFF), Crop), EInvalidGraphic);
  // A small claim with the same empty data is only damaged, not too large.
  EXPECT_THROW(
    {
      try
      {
        Load(Picture, PngClaiming(100, 100), Crop);
      }
      catch (const EPictureTooLarge&)
      {
        ADD_FAILURE() << "a small picture counted as too large";
      }
    },
    EInvalidGraphic);

  // A stored file larger than any picture may be is not read to its end.
  QByteArray Huge = Encoded(Sample(), "PNG");
  Huge.append(QByteArray(MaxPictureFileBytes, '\0'));
  EXPECT_THROW(Load(Picture, Huge, Crop), EPictureTooLarge);
  TPicture Set;
  EXPECT_THROW(Set.SetImage(QImage(MaxPictureSide + 1, 1, QImage::Format_Mono)), EPictureTooLarge);
}

TEST(Picture, AnImageSetInMemoryIsWrittenAsPng)
{
  TPicture Picture;
  int Changes = 0;
  Picture.OnChange = [&] { ++Changes; };
  Picture.SetImage(Sample());
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Picture.Format(), "png");
  const QByteArray Bytes = Picture.SaveToBytes();
  EXPECT_EQ(PictureFormatOf(Bytes.left(4)), "png");
  TPicture Again;
  TRect Crop;
  Load(Again, Bytes, Crop, false);
  EXPECT_EQ(Again.Image().convertToFormat(QImage::Format_RGB32), Sample());
  Picture.Clear();
  EXPECT_TRUE(Picture.Empty());
  EXPECT_EQ(Changes, 2);
}

// A picture file a user picks: each kind of damage is refused with the file named, and the
// picture it was to replace stays.
TEST(Picture, AFileThatCannotBeAPictureIsRefusedAndThePictureKept)
{
  TempDir Dir;
  const QByteArray Png = Encoded(Sample(6, 4), "PNG");
  QByteArray Flipped = Png;
  Flipped[17] = char(Flipped[17] ^ 0x01);  // the width in the header, which its checksum guards
  const struct
  {
    const char* Name;
    QByteArray Bytes;
    bool TooLarge;
  } Cases[] = {
    {"empty.png", QByteArray(), false},
    {"cut.png", Png.left(Png.size() / 2), false},
    {"flipped.png", Flipped, false},
    {"claims-30000.png", PngClaiming(30000, 30000), true},
    {"text.png", "not a picture at all", false},
  };
  TPicture Picture;
  PictureLoadFromFile(Picture, [&] {
    WriteFile(Dir.File("good.png"), Png);
    return Dir.File("good.png");
  }());
  ASSERT_EQ(Picture.Width(), 6);
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    WriteFile(Dir.File(Case.Name), Case.Bytes);
    try
    {
      PictureLoadFromFile(Picture, Dir.File(Case.Name));
      ADD_FAILURE() << "loaded";
    }
    catch (const EInvalidGraphic& Error)
    {
      EXPECT_EQ(dynamic_cast<const EPictureTooLarge*>(&Error) != nullptr, Case.TooLarge);
      EXPECT_TRUE(Error.Message().contains(Dir.File(Case.Name))) << Error.Message().toStdString();
    }
    EXPECT_EQ(Picture.Width(), 6);
    EXPECT_EQ(Picture.Format(), "png");
  }
  EXPECT_THROW(PictureLoadFromFile(Picture, Dir.File("missing.png")), EInvalidGraphic);
  // A file beyond the byte bound is refused before it is read.
  QFile Large(Dir.File("large.png"));
  ASSERT_TRUE(Large.open(QIODevice::WriteOnly));
  Large.write(Png);
  ASSERT_TRUE(Large.resize(MaxPictureFileBytes + 1));
  Large.close();
  EXPECT_THROW(PictureLoadFromFile(Picture, Dir.File("large.png")), EPictureTooLarge);
  EXPECT_EQ(Picture.Width(), 6);
}
