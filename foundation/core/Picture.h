#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <functional>

#include "foundation/core/Rect.h"
#include "platform/core/Exception.h"

class QIODevice;

// Picture data that cannot be read: damaged, of an unknown kind, or larger than a picture of
// the program may be.
ZELK_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
ZELK_DECLARE_EXCEPTION(EPictureTooLarge, EInvalidGraphic)

// Pictures come from outside (stored items, web sites, other programs), so both the file and
// the decoded image are bounded before anything is set aside for them.
constexpr int64_t MaxPictureFileBytes = 32 * 1024 * 1024;
constexpr int MaxPictureSide = 16384;
constexpr int64_t MaxPicturePixels = 40 * 1000 * 1000;

// A picture in one of the formats the items store (PNG, GIF, JPEG, bitmap, icon): the file as
// it was read, so that it is written back unchanged, and its decoded image. An image set in
// memory is written as PNG.
class TPicture
{
public:
  void Clear();
  bool Empty() const { return FImage.isNull(); }
  int Width() const { return FImage.width(); }
  int Height() const { return FImage.height(); }
  const QImage& Image() const { return FImage; }
  // "png", "gif", "jpg", "bmp" or "ico"; empty for an empty picture.
  const QByteArray& Format() const { return FFormat; }
  // The picture file in its own format; empty for an empty picture.
  QByteArray SaveToBytes() const;

  // Decodes a file of the format; raises EInvalidGraphic for data that does not decode or is
  // too large, leaving the picture as it was.
  void LoadFromBytes(const QByteArray& Data, const QByteArray& Format);
  void SetImage(const QImage& Image);

  // Raised after every change of the picture.
  std::function<void()> OnChange;

private:
  void Changed();

  QImage FImage;
  QByteArray FFormat;
  QByteArray FData;
};

// The format a picture file begins with: 89 50 4E 47 "png", "GIF" "gif", FF D8 "jpg", "BM"
// "bmp"; anything else is taken for an icon.
QByteArray PictureFormatOf(const QByteArray& Signature);

// Loads a stored picture: the stream is rewound; a stream of fewer than 4 bytes leaves the
// picture empty. A stream that begins with "CROP" carries the crop rectangle (left, top, right,
// bottom, 32-bit little-endian) before the picture file at offset 20; the rectangle is handed
// to the caller, who crops. Without the header Crop is left as it was. Damaged or oversized
// data raises EInvalidGraphic with the picture left empty.
void PictureLoadFromStream(TPicture& Picture, QIODevice& Stream, TRect& Crop);
void PictureLoadFromStream(TPicture& Picture, QIODevice& Stream);
// Loads a picture file of one of the formats above, told by its first bytes: a file larger
// than MaxPictureFileBytes is refused before it is read, and one that does not decode or
// claims too many pixels raises EInvalidGraphic naming the file; the picture is then left as
// it was.
void PictureLoadFromFile(TPicture& Picture, const QString& FileName);
// The stored form: the header when a crop rectangle is given, then the picture file.
QByteArray PictureStreamBytes(const QByteArray& PictureFile, const TRect* Crop);
