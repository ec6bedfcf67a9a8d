#include "model/items/BlobCompression.h"

#include "platform/firebird/FbVar.h"

#include <QBuffer>
#include <QIODevice>
#include <zlib.h>

namespace
{
constexpr int64_t RawLimit = 200;         // content this small is never compressed
constexpr int64_t ProbeAbove = 400000;    // larger content is probed first
constexpr int64_t ProbeSize = 61440;      // the probe compresses this much of it
constexpr int64_t ProbeLimit = 0xD800;    // and gives up at this compressed size
constexpr double WorthwhileRatio = 0.9;   // compression must save 10 %

bool LooksCompressed(const QByteArray& bytes)
{
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x78 &&
         static_cast<unsigned char>(bytes[1]) == 0x9C;
}

QByteArray ReadAll(QIODevice& source, int64_t count)
{
  if (!source.isSequential() && !source.seek(0))
    throw ECompressedValueError(QStringLiteral("Cannot read the content to store"));
  return count > 0 ? source.read(count) : source.readAll();
}

QByteArray Deflate(const QByteArray& input)
{
  uLongf length = compressBound(static_cast<uLong>(input.size()));
  QByteArray output(static_cast<qsizetype>(length), Qt::Uninitialized);
  const int result = compress2(reinterpret_cast<Bytef*>(output.data()), &length,
                               reinterpret_cast<const Bytef*>(input.constData()), static_cast<uLong>(input.size()),
                               Z_DEFAULT_COMPRESSION);
  if (result != Z_OK)
    throw ECompressedValueError(QStringLiteral("Compression failed (%1)").arg(QString::fromLatin1(zError(result))));
  output.truncate(static_cast<qsizetype>(length));
  return output;
}
}

int64_t Compress(QIODevice& Source, QByteArray& Target, int64_t Count)
{
  const int64_t size = Source.size();
  Target = Deflate(ReadAll(Source, Count > 0 && Count < size ? Count : 0));
  return Target.size();
}

QByteArray CompressedValue(QIODevice& Source)
{
  const int64_t size = Source.size();
  if (size <= 0)
    return QByteArray();
  // The content is read once; the probe and the whole are compressed from these bytes.
  QByteArray raw = ReadAll(Source, 0);
  // Raw content beginning like a zlib stream would be inflated when read back.
  const bool mustCompress = LooksCompressed(raw);
  if (size <= RawLimit && !mustCompress)
    return raw;
  if (size > ProbeAbove && !mustCompress && Deflate(raw.left(ProbeSize)).size() >= ProbeLimit)
    return raw;
  QByteArray compressed = Deflate(raw);
  if (!mustCompress && static_cast<double>(compressed.size()) >= WorthwhileRatio * static_cast<double>(size))
    return raw;
  return compressed;
}

void CompressStreamToField(QIODevice* Source, TFbVar& Param)
{
  if (!Source || Source->size() == 0)
  {
    Param.Clear();
    return;
  }
  QByteArray stored = CompressedValue(*Source);
  QBuffer buffer(&stored);
  buffer.open(QIODevice::ReadOnly);
  Param.LoadFromStream(&buffer);
}

QByteArray InflateValue(const QByteArray& Stored)
{
  if (!LooksCompressed(Stored))
    return Stored;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
    throw ECompressedValueError(QStringLiteral("Cannot start decompression"));
  struct TEnd
  {
    z_stream& S;
    ~TEnd() { inflateEnd(&S); }
  } end{stream};

  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Stored.constData()));
  stream.avail_in = static_cast<uInt>(Stored.size());
  QByteArray output;
  qsizetype used = 0;
  int result = Z_OK;
  while (result != Z_STREAM_END)
  {
    if (used == output.size())
    {
      const qsizetype grown = std::max<qsizetype>(output.size() * 2, std::max<qsizetype>(4 * Stored.size(), 65536));
      if (output.size() >= MaxInflatedSize)
        throw ECompressedValueError(QStringLiteral("A compressed value inflates beyond the largest value allowed"));
      output.resize(std::min<qsizetype>(grown, MaxInflatedSize));
    }
    stream.next_out = reinterpret_cast<Bytef*>(output.data() + used);
    stream.avail_out = static_cast<uInt>(output.size() - used);
    result = inflate(&stream, Z_NO_FLUSH);
    used = output.size() - stream.avail_out;
    if (result == Z_STREAM_END)
      break;
    if (result != Z_OK)
    {
      // Z_BUF_ERROR with input left over means no progress: the stream ends early.
      const char* reason = stream.msg ? stream.msg : (result == Z_BUF_ERROR ? "unexpected end" : zError(result));
      throw ECompressedValueError(QStringLiteral("A stored value is not a valid compressed stream: %1")
                                    .arg(QString::fromLatin1(reason)));
    }
    if (stream.avail_in == 0 && stream.avail_out > 0)
      throw ECompressedValueError(QStringLiteral("A stored value is not a valid compressed stream: unexpected end"));
  }
  output.truncate(used);
  return output;
}

void DecompressFieldToStream(const TFbVar& Column, QIODevice& Target)
{
  if (Column.IsNull())
    return;
  const QByteArray content = InflateValue(Column.AsBytes());
  if (auto* buffer = qobject_cast<QBuffer*>(&Target))
  {
    const QIODevice::OpenMode mode = buffer->openMode();
    buffer->close();
    buffer->setData(content);
    buffer->open(mode == QIODevice::NotOpen ? QIODevice::ReadWrite : mode);
    return;
  }
  if (Target.write(content) != content.size())
    throw ECompressedValueError(QStringLiteral("Cannot write a stored value to its target"));
}
