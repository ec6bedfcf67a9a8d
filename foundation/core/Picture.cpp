/*
 * Loads, bounds and stores pictures. Streams and files are limited in bytes, their format is told
 * by the first four bytes, and both end in TPicture::LoadFromBytes, which replaces image, format
 * and file bytes together only after decoding succeeded. The file bytes are kept so that saving
 * returns them unchanged; an image set in memory has none and is encoded as PNG when saved.
 */
#include "foundation/core/Picture.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QImageReader>
#include <QtEndian>

namespace
{
const QByteArray CropSignature = QByteArrayLiteral("CROP");
// The 4 signature bytes and four 32-bit coordinates: 4 + 4 * 4.
constexpr int CropHeaderSize = 20;

bool TooLarge(const QSize& Size)
{
  // The side limit alone is not enough: 16384 x 16384 passes it, but its 268435456 pixels exceed
  // the 40000000 allowed. The product is taken in 64 bits.
  return Size.width() > MaxPictureSide || Size.height() > MaxPictureSide ||
         int64_t(Size.width()) * Size.height() > MaxPicturePixels;
}

// Reads what is left of the stream, refusing more than a picture file may hold.
QByteArray ReadRest(QIODevice& Stream)
{
  QByteArray Data;
  char Chunk[65536];
  for (;;)
  {
    const qint64 Read = Stream.read(Chunk, sizeof(Chunk));
    if (Read <= 0)
      break;
    // Checked before the chunk is appended, so Data never grows past the limit; a picture of
    // exactly the limit still passes.
    if (Data.size() + Read > MaxPictureFileBytes)
      throw EPictureTooLarge(QStringLiteral("The picture is larger than %1 bytes.").arg(MaxPictureFileBytes));
    Data.append(Chunk, Read);
  }
  return Data;
}

int32_t Int32At(const QByteArray& Bytes, int Offset)
{
  // The caller has made sure that four bytes stand at Offset.
  return qFromLittleEndian<int32_t>(Bytes.constData() + Offset);
}
}

void TPicture::Clear()
{
  // A picture that is already empty raises no OnChange.
  if (FImage.isNull() && FData.isEmpty())
    return;
  FImage = QImage();
  FFormat.clear();
  FData.clear();
  Changed();
}

QByteArray TPicture::SaveToBytes() const
{
  if (!FData.isEmpty() || FImage.isNull())
    return FData;
  QByteArray Data;
  QBuffer Buffer(&Data);
  Buffer.open(QIODevice::WriteOnly);
  FImage.save(&Buffer, "PNG");
  return Data;
}

void TPicture::LoadFromBytes(const QByteArray& Data, const QByteArray& Format)
{
  QBuffer Buffer;
  Buffer.setData(Data);
  Buffer.open(QIODevice::ReadOnly);
  QImageReader Reader(&Buffer, Format);
  Reader.setAutoTransform(false);
  // The size in the file's header is checked before any pixel is decoded, so a small file
  // that claims a huge image sets nothing aside.
  const QSize Size = Reader.size();
  if (Size.isValid() && TooLarge(Size))
    throw EPictureTooLarge(
      QStringLiteral("The picture of %1 x %2 pixels is too large.").arg(Size.width()).arg(Size.height()));
  QImage Image;
  if (!Reader.read(&Image) || Image.isNull())
    throw EInvalidGraphic(QStringLiteral("The picture cannot be read: %1").arg(Reader.errorString()));
  // Checked again on the decoded image, because the header may have given no valid size.
  if (TooLarge(Image.size()))
    throw EPictureTooLarge(
      QStringLiteral("The picture of %1 x %2 pixels is too large.").arg(Image.width()).arg(Image.height()));
  // Nothing was touched up to here, so a failed load keeps the old picture. OnChange comes last
  // and sees all three fields new.
  FImage = std::move(Image);
  FFormat = Format;
  FData = Data;
  Changed();
}

void TPicture::SetImage(const QImage& Image)
{
  if (TooLarge(Image.size()))
    throw EPictureTooLarge(
      QStringLiteral("The picture of %1 x %2 pixels is too large.").arg(Image.width()).arg(Image.height()));
  FImage = Image;
  FFormat = Image.isNull() ? QByteArray() : QByteArrayLiteral("png");
  // The old file bytes must go, or SaveToBytes would return them instead of the new image. A null
  // image passes the size check and empties the picture.
  FData.clear();
  Changed();
}

void TPicture::Changed()
{
  if (OnChange)
    OnChange();
}

QByteArray PictureFormatOf(const QByteArray& Signature)
{
  if (Signature.startsWith("\x89PNG"))
    return "png";
  if (Signature.startsWith("GIF"))
    return "gif";
  if (Signature.startsWith("\xFF\xD8"))
    return "jpg";
  if (Signature.startsWith("BM"))
    return "bmp";
  return "ico";
}

void PictureLoadFromStream(TPicture& Picture, QIODevice& Stream, TRect& Crop)
{
  // Emptied before anything can fail, which is why a failed load leaves no old picture behind. A
  // listener may thus hear of two changes, the emptying and the load.
  Picture.Clear();
  if (!Stream.seek(0))
    throw EInvalidGraphic(QStringLiteral("The picture cannot be read from the start."));
  QByteArray Data = ReadRest(Stream);
  if (Data.size() < 4)
    return;
  if (Data.startsWith(CropSignature))
  {
    if (Data.size() < CropHeaderSize)
      throw EInvalidGraphic(QStringLiteral("The picture's crop header is cut short."));
    // Set before the picture is decoded, so the caller's rectangle is replaced even when decoding
    // then fails.
    Crop = TRect{Int32At(Data, 4), Int32At(Data, 8), Int32At(Data, 12), Int32At(Data, 16)};
    Data.remove(0, CropHeaderSize);
  }
  Picture.LoadFromBytes(Data, PictureFormatOf(Data.left(4)));
}

void PictureLoadFromStream(TPicture& Picture, QIODevice& Stream)
{
  TRect Scratch;
  PictureLoadFromStream(Picture, Stream, Scratch);
}

QByteArray PictureStreamBytes(const QByteArray& PictureFile, const TRect* Crop)
{
  if (!Crop)
    return PictureFile;
  QByteArray Bytes = CropSignature;
  for (int32_t Value : {Crop->Left, Crop->Top, Crop->Right, Crop->Bottom})
  {
    // Little-endian on every machine, as Int32At reads it back. A 1000-byte file with a rectangle
    // becomes 1020 bytes.
    const int32_t Stored = qToLittleEndian(Value);
    Bytes.append(reinterpret_cast<const char*>(&Stored), sizeof(Stored));
  }
  return Bytes + PictureFile;
}

void PictureLoadFromFile(TPicture& Picture, const QString& FileName)
{
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw EInvalidGraphic(QStringLiteral("The picture file %1 cannot be opened: %2").arg(FileName, File.errorString()));
  if (File.size() > MaxPictureFileBytes)
    throw EPictureTooLarge(QStringLiteral("The picture file %1 is larger than %2 bytes.").arg(FileName).arg(MaxPictureFileBytes));
  const QByteArray Data = File.readAll();
  try
  {
    Picture.LoadFromBytes(Data, PictureFormatOf(Data.left(4)));
  }
  catch (const EPictureTooLarge& Error)
  {
    // Caught ahead of its base class EInvalidGraphic; the other way round the caller could no
    // longer tell a picture that is too large.
    throw EPictureTooLarge(QStringLiteral("%1\n%2").arg(FileName, Error.Message()));
  }
  catch (const EInvalidGraphic& Error)
  {
    throw EInvalidGraphic(QStringLiteral("%1\n%2").arg(FileName, Error.Message()));
  }
}
