/*
 * Draws the two 12 × 12 box pictures from character grids, wraps them as RTF picture groups and
 * recognises them when they come back. Pictures and groups are built on first use, kept in
 * function-local statics and indexed by the state. The group is made from the same picture that
 * recognition compares with, so changing a grid or a colour changes both, and boxes already
 * written then no longer match by pixels.
 */
#include "richtext/CheckBoxPictures.h"

#include <cstdint>

#include "foundation/crypto/ContentHash.h"

namespace
{
constexpr int BoxSide = 12;
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Black = 0xFF000000;
constexpr QRgb UncheckedFrame = 0xFF1B1B1B;
constexpr QRgb CheckedFrame = 0xFF3A3A37;

// Rows top first: F frame, . white, X black.
constexpr const char* UncheckedRows[BoxSide] = {"FFFFFFFFFFFF", "F..........F", "F..........F", "F..........F",
                                                "F..........F", "F..........F", "F..........F", "F..........F",
                                                "F..........F", "F..........F", "F..........F", "FFFFFFFFFFFF"};
constexpr const char* CheckedRows[BoxSide] = {"FFFFFFFFFFFF", "F..........F", "F........X.F", "F.......XX.F",
                                              "F......XXX.F", "F.X...XXX..F", "F.XX.XXX...F", "F.XXXXX....F",
                                              "F..XXX.....F", "F...X......F", "F..........F", "FFFFFFFFFFFF"};

// The first 8 bytes of the MD5 digest, little-endian, of the boxes older versions stored.
constexpr uint64_t UncheckedDigest = 0x425E1DE277D79C25ULL;
constexpr uint64_t CheckedDigest = 0xF05CE52F27389665ULL;

QImage Draw(bool Checked)
{
  QImage Image(BoxSide, BoxSide, QImage::Format_ARGB32);
  const char* const* Rows = Checked ? CheckedRows : UncheckedRows;
  const QRgb Frame = Checked ? CheckedFrame : UncheckedFrame;
  for (int Y = 0; Y < BoxSide; ++Y)
    for (int X = 0; X < BoxSide; ++X)
    {
      const char C = Rows[Y][X];
      Image.setPixel(X, Y, C == 'F' ? Frame : C == 'X' ? Black : White);
    }
  return Image;
}

// Lowest byte first, whatever the machine's byte order: 40 in 4 bytes becomes 28 00 00 00.
void AppendLE(QByteArray& Out, uint32_t Value, int Bytes)
{
  for (int I = 0; I < Bytes; ++I)
    Out += char((Value >> (8 * I)) & 0xFF);
}

// Both pictures must be at least 12 × 12; the caller checks the size first. The mask drops alpha,
// so a box that lost or gained an alpha channel on its way still matches.
bool SamePixels(const QImage& A, const QImage& B)
{
  for (int Y = 0; Y < BoxSide; ++Y)
    for (int X = 0; X < BoxSide; ++X)
      if ((A.pixel(X, Y) & RGB_MASK) != (B.pixel(X, Y) & RGB_MASK))
        return false;
  return true;
}
}

QImage CheckBoxPicture(bool Checked)
{
  static const QImage Pictures[2] = {Draw(false), Draw(true)};
  return Pictures[Checked ? 1 : 0];
}

namespace
{
QByteArray PictureGroup(bool Checked)
{
  const QImage Picture = CheckBoxPicture(Checked);
  QByteArray Bitmap;
  AppendLE(Bitmap, 40, 4);  // header size
  AppendLE(Bitmap, BoxSide, 4);
  AppendLE(Bitmap, BoxSide, 4);  // positive: rows bottom-up
  AppendLE(Bitmap, 1, 2);        // planes
  AppendLE(Bitmap, 32, 2);       // bits per pixel
  AppendLE(Bitmap, 0, 4);        // no compression
  // 12 * 12 * 4 = 576 bytes. A row takes 48 bytes, already a multiple of four, so the rows need no
  // padding.
  AppendLE(Bitmap, BoxSide * BoxSide * 4, 4);
  Bitmap += QByteArray(16, '\0');  // resolutions, colours used and important
  for (int Y = BoxSide - 1; Y >= 0; --Y)
    for (int X = 0; X < BoxSide; ++X)
    {
      const QRgb Pixel = Picture.pixel(X, Y);
      Bitmap += char(qBlue(Pixel));
      Bitmap += char(qGreen(Pixel));
      Bitmap += char(qRed(Pixel));
      Bitmap += char(0xFF);
    }
  // The literal sizes follow from BoxSide and must change with it: 12 pixels of 4 bytes make 48
  // bytes a row, and 12 pixels at 15 twips make 180.
  return "{\\plain \\pict\\dibitmap0\\wbmwidthbytes48\\picw12\\pich12\\picwgoal180\\pichgoal180 " +
         Bitmap.toHex().toUpper() + "}";
}
}

QByteArray CheckBoxPictureRTF(bool Checked)
{
  static const QByteArray Groups[2] = {PictureGroup(false), PictureGroup(true)};
  return Groups[Checked ? 1 : 0];
}

std::optional<bool> CheckBoxStateOfPicture(const QImage& Picture, const QByteArray& Data)
{
  const uint64_t Digest = uint64_t(GetHashInt64(Data.constData(), size_t(Data.size())));
  if (Digest == UncheckedDigest)
    return false;
  if (Digest == CheckedDigest)
    return true;
  // The digests come before this test, so an older box is known even if its picture has another
  // size or could not be decoded. A null picture has width 0 and ends here.
  if (Picture.width() != BoxSide || Picture.height() != BoxSide)
    return std::nullopt;
  for (const bool Checked : {false, true})
    if (SamePixels(Picture, CheckBoxPicture(Checked)))
      return Checked;
  return std::nullopt;
}
