/*
 * Builds the test pictures and encodes them as ICO or PNG bytes in memory. The ICO writer puts out
 * the directory, the bitmap header, the colours and the mask in file order, through two
 * little-endian helpers.
 */
#include "SiteIcons.h"

#include <QBuffer>
#include <QtEndian>

namespace ZelkTest
{
QImage AlphaIcon()
{
  QImage image(16, 16, QImage::Format_ARGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      image.setPixel(x, y, qRgba(x * 16, 255 - y * 16, 64, x * 17));
  return image;
}

namespace
{
void Put16(QByteArray& bytes, quint16 value)
{
  bytes.append(char(value & 0xFF)).append(char(value >> 8));
}

void Put32(QByteArray& bytes, quint32 value)
{
  Put16(bytes, quint16(value & 0xFFFF));
  Put16(bytes, quint16(value >> 16));
}
}

QByteArray IcoFile(const QImage& image)
{
  const int width = image.width();
  const int height = image.height();
  // Mask rows hold one bit per pixel, padded to 32 bits: 16 pixels take 4 bytes.
  const int maskRowBytes = ((width + 31) / 32) * 4;
  const quint32 pixelBytes = quint32(width * height * 4);
  // For 16 × 16 this is 40 + 1024 + 64 = 1128 bytes.
  const quint32 imageBytes = 40 + pixelBytes + quint32(maskRowBytes * height);
  QByteArray bytes;
  Put16(bytes, 0);
  Put16(bytes, 1);  // an icon
  Put16(bytes, 1);  // one image
  // Each side has one byte, so 256 is written as 0, which the format reads as 256.
  bytes.append(char(width)).append(char(height)).append(char(0)).append(char(0));
  Put16(bytes, 1);   // planes
  Put16(bytes, 32);  // bits per pixel
  Put32(bytes, imageBytes);
  // 6 bytes of file header plus one 16-byte entry.
  Put32(bytes, 22);  // the image follows the directory
  Put32(bytes, 40);
  Put32(bytes, quint32(width));
  Put32(bytes, quint32(height * 2));  // the colours and the mask
  Put16(bytes, 1);
  Put16(bytes, 32);
  Put32(bytes, 0);  // no compression
  Put32(bytes, pixelBytes);
  for (int i = 0; i < 4; ++i)
    Put32(bytes, 0);
  // Bitmap rows are stored from the bottom up.
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x)
    {
      const QRgb pixel = image.pixel(x, y);
      bytes.append(char(qBlue(pixel)))
        .append(char(qGreen(pixel)))
        .append(char(qRed(pixel)))
        .append(char(qAlpha(pixel)));
    }
  bytes.append(QByteArray(maskRowBytes * height, '\0'));
  return bytes;
}

QByteArray PngFile(const QImage& image)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}
}
