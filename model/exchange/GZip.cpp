#include "model/exchange/GZip.h"

#include <zlib.h>

QByteArray GZipInflate(const QByteArray& Bytes, qint64 MaxSize)
{
  // A member ends with its content's size modulo 2^32: a last member that says it is larger
  // than the bound is larger still, and is refused before a byte is inflated.
  if (Bytes.size() >= 18)
  {
    const auto* Tail = reinterpret_cast<const uchar*>(Bytes.constData() + Bytes.size() - 4);
    const quint32 LastSize = Tail[0] | (Tail[1] << 8) | (Tail[2] << 16) | (static_cast<quint32>(Tail[3]) << 24);
    if (LastSize > MaxSize)
      throw EGZipError(QStringLiteral("The compressed data inflates beyond %1 bytes.").arg(MaxSize));
  }
  z_stream Stream{};
  // 16 + window bits: gzip wrapping only.
  if (inflateInit2(&Stream, 16 + MAX_WBITS) != Z_OK)
    throw EGZipError(QStringLiteral("The decompressor cannot start."));
  QByteArray Out;
  char Chunk[65536];
  Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Bytes.constData()));
  Stream.avail_in = static_cast<uInt>(Bytes.size());
  int Result = Z_OK;
  try
  {
    while (true)
    {
      Stream.next_out = reinterpret_cast<Bytef*>(Chunk);
      Stream.avail_out = sizeof(Chunk);
      Result = inflate(&Stream, Z_NO_FLUSH);
      if (Result != Z_OK && Result != Z_STREAM_END)
        throw EGZipError(QStringLiteral("The compressed data is damaged."));
      const qsizetype Produced = static_cast<qsizetype>(sizeof(Chunk) - Stream.avail_out);
      if (Out.size() + Produced > MaxSize)
        throw EGZipError(QStringLiteral("The compressed data inflates beyond %1 bytes.").arg(MaxSize));
      Out.append(Chunk, Produced);
      if (Result == Z_STREAM_END)
      {
        // Further members follow without a gap.
        if (Stream.avail_in == 0)
          break;
        if (inflateReset(&Stream) != Z_OK)
          throw EGZipError(QStringLiteral("The compressed data is damaged."));
        continue;
      }
      if (Stream.avail_in == 0 && Produced == 0)
        throw EGZipError(QStringLiteral("The compressed data ends early."));
    }
  }
  catch (...)
  {
    inflateEnd(&Stream);
    throw;
  }
  inflateEnd(&Stream);
  return Out;
}
