#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QtEndian>
#include <cstdint>

// Picture files made by the tests: real ones, and ones whose header claims what their data
// does not hold.
namespace ZelkTest
{
// A picture file of the size in one colour, in a format Qt writes ("PNG", "BMP", "JPG").
inline QByteArray ImageBytes(int Width, int Height, const char* Format, QColor Color = Qt::red)
{
  QImage Image(Width, Height, QImage::Format_ARGB32);
  Image.fill(Color);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, Format);
  return Bytes;
}

// A PNG of the size in one colour.
inline QByteArray PngBytes(int Width, int Height, QColor Color = Qt::red)
{
  return ImageBytes(Width, Height, "PNG", Color);
}

// A PNG whose header claims Width x Height with sound checksums; its data is one empty row, so
// only a reader that trusts the header would set memory aside for the claim.
inline QByteArray PngClaiming(uint32_t Width, uint32_t Height)
{
  auto Crc = [](const QByteArray& Bytes) {
    uint32_t C = 0xFFFFFFFF;
    for (unsigned char Byte : Bytes)
    {
      C ^= Byte;
      for (int K = 0; K < 8; ++K)
        C = (C >> 1) ^ (0xEDB88320 & (0 - (C & 1)));
    }
    return ~C;
  };
  auto BigEndian = [](uint32_t Value) {
    const uint32_t Stored = qToBigEndian(Value);
    return QByteArray(reinterpret_cast<const char*>(&Stored), 4);
  };
  auto Chunk = [&](const QByteArray& Type, const QByteArray& Data) {
    return BigEndian(uint32_t(Data.size())) + Type + Data + BigEndian(Crc(Type + Data));
  };
  const QByteArray Header = BigEndian(Width) + BigEndian(Height) + QByteArray::fromHex("0800000000");
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", Header) +
         Chunk("IDAT", QByteArray::fromHex("789c030000000001")) + Chunk("IEND", {});
}
}
