/*
 * Turns content into the form kept in a database column and back, using zlib. On the way in,
 * CompressedValue decides for content in memory and CompressToDevice for a device read in pieces,
 * by the same tests, so a change to one must be made in the other. Nothing but the first two bytes
 * tells the stored forms apart: compressed output must begin with 78 9C, and raw output must not.
 * On the way out, InflateValue takes a value held whole, while TValueInflater takes it piece by
 * piece, with Finish called once after the last Add.
 */
#include "model/items/BlobCompression.h"

#include "platform/firebird/FbVar.h"

#include <QBuffer>
#include <QIODevice>
#include <QFile>
#include <QTemporaryFile>
#include <vector>
#include <zlib.h>

#include "foundation/core/ProgramFolders.h"

namespace
{
constexpr int64_t RawLimit = 200;         // content this small is never compressed
constexpr int64_t ProbeAbove = 400000;    // larger content is probed first
constexpr int64_t ProbeSize = 61440;      // the probe compresses this much of it
// 55296 is 90 % of the 61440 bytes probed, the same bar WorthwhileRatio sets for whole content, so
// the three belong together.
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
  // compressBound is the most compress2 can need; length goes in as the room there is and comes
  // back as the bytes used.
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

namespace
{
// The zlib stream of Input made at zlib's fastest level by a compressor each thread keeps, under
// the header of the default level: a stored value is known as compressed by that header, and
// its level field only tells, it changes nothing in reading.
QByteArray DeflateFast(const QByteArray& Input)
{
  // Setting up a compressor allocates its window and tables, so later calls on the thread only
  // reset it, and the destructor frees it when the thread ends. Ready is set only after a
  // successful start, so a failed one is tried again by the next call.
  thread_local struct TFastStream
  {
    z_stream Stream{};
    bool Ready = false;
    ~TFastStream()
    {
      if (Ready)
        deflateEnd(&Stream);
    }
  } Fast;
  z_stream& Stream = Fast.Stream;
  if (!Fast.Ready)
  {
    // Negative window bits make zlib write bare deflate data without header or checksum. Both are
    // added by hand below, because at this level zlib's own header would be 78 01, which
    // LooksCompressed does not recognise.
    if (deflateInit2(&Stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw ECompressedValueError(QStringLiteral("Cannot start compression"));
    Fast.Ready = true;
  }
  else if (deflateReset(&Stream) != Z_OK)
    throw ECompressedValueError(QStringLiteral("Cannot start compression"));
  const uLong Size = static_cast<uLong>(Input.size());
  const uLong Bound = deflateBound(&Stream, Size);
  // Two header bytes, the data and four checksum bytes. As deflateBound covers the data, a single
  // Z_FINISH call can reach the end.
  QByteArray Output(static_cast<qsizetype>(2 + Bound + 4), Qt::Uninitialized);
  Output[0] = char(0x78);
  Output[1] = char(0x9C);
  Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Input.constData()));
  Stream.avail_in = static_cast<uInt>(Size);
  Stream.next_out = reinterpret_cast<Bytef*>(Output.data() + 2);
  Stream.avail_out = static_cast<uInt>(Bound);
  if (deflate(&Stream, Z_FINISH) != Z_STREAM_END)
    throw ECompressedValueError(QStringLiteral("Compression failed"));
  qsizetype Length = 2 + static_cast<qsizetype>(Stream.total_out);
  // The trailer is the Adler-32 of the uncompressed bytes, highest byte first. Empty input has the
  // sum 1, so it ends in 00 00 00 01 and the whole output is 8 bytes long.
  const uLong Sum =
    adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(Input.constData()), static_cast<uInt>(Size));
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    Output[Length++] = char((Sum >> Shift) & 0xFF);
  Output.truncate(Length);
  return Output;
}
}

int64_t Compress(QIODevice& Source, QByteArray& Target, int64_t Count)
{
  const int64_t size = Source.size();
  // ReadAll takes 0 as everything: a Count of 500 on 300 bytes becomes 0 and reads all 300.
  Target = DeflateFast(ReadAll(Source, Count > 0 && Count < size ? Count : 0));
  return Target.size();
}

QByteArray CompressedValue(QIODevice& Source)
{
  if (Source.size() <= 0)
    return QByteArray();
  // The content is read once; the probe and the whole are compressed from these bytes.
  return CompressedValue(ReadAll(Source, 0));
}

QByteArray CompressedValue(const QByteArray& raw)
{
  const int64_t size = raw.size();
  if (size <= 0)
    return QByteArray();
  // Raw content beginning like a zlib stream would be inflated when read back.
  const bool mustCompress = LooksCompressed(raw);
  if (size <= RawLimit && !mustCompress)
    return raw;
  // The probe spares a full run on large content that hardly shrinks. It judges the start alone,
  // so content with a dense beginning is stored raw even if the rest would compress well.
  if (size > ProbeAbove && !mustCompress && Deflate(raw.left(ProbeSize)).size() >= ProbeLimit)
    return raw;
  QByteArray compressed = Deflate(raw);
  // 1000 bytes that compress to 900 stay raw, while at 899 the compressed form is kept. Content
  // beginning with 78 9C skips this test, even when compressing makes it larger.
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
  // Only a file with a name goes this way, since the raw case below opens it again by that name.
  // Other devices, and files of up to 400000 bytes, go through memory.
  if (auto* File = qobject_cast<QFile*>(Source); File && !File->fileName().isEmpty() && Source->size() > ProbeAbove)
  {
    auto Compressed = std::make_shared<QTemporaryFile>();
    if (!Params::TempFolder.isEmpty())
      Compressed->setFileTemplate(Params::TempFolder + QStringLiteral("value-XXXXXX"));
    if (!Compressed->open())
      throw ECompressedValueError(QStringLiteral("Cannot make a file for a value to store: %1")
                                    .arg(Compressed->errorString()));
    if (CompressToDevice(*Source, *Compressed) == TStoredForm::Compressed)
    {
      // CompressToDevice has set the file back to position 0. The parameter is handed the only
      // pointer to it, and QTemporaryFile removes the file from disk when it is destroyed.
      Param.LoadFromDevice(std::move(Compressed));
      return;
    }
    // Raw: the statement reads the file through a device of its own, which outlives the
    // caller's.
    auto Own = std::make_shared<QFile>(File->fileName());
    if (!Own->open(QIODevice::ReadOnly))
      throw ECompressedValueError(QStringLiteral("Cannot read the content to store: %1").arg(Own->errorString()));
    Param.LoadFromDevice(std::move(Own));
    return;
  }
  QByteArray stored = CompressedValue(*Source);
  QBuffer buffer(&stored);
  buffer.open(QIODevice::ReadOnly);
  Param.LoadFromStream(&buffer);
}

void CompressBytesToField(const QByteArray& Content, TFbVar& Param)
{
  if (Content.isEmpty())
    Param.Clear();
  else
    Param.SetAsBytes(CompressedValue(Content));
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
    // The output grows when full: first to four times the stored size but at least 65536, then by
    // doubling, up to MaxInflatedSize. For 1000 stored bytes that is 65536, then 131072. A stream
    // still unfinished when the largest buffer is full is refused.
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
    // With the input used up and room left in the output, inflate has nothing more to give, yet
    // the end of the stream has not come: the value was cut short.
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
  if (!qobject_cast<QBuffer*>(&Target))
  {
    TValueInflater Inflater(Target);
    Column.ReadPieces([&Inflater](const char* Piece, qsizetype Size) { Inflater.Add(Piece, Size); });
    Inflater.Finish();
    return;
  }
  const QByteArray content = InflateValue(Column.AsBytes());
  if (auto* buffer = qobject_cast<QBuffer*>(&Target))
  {
    const QIODevice::OpenMode mode = buffer->openMode();
    // QBuffer ignores setData while it is open, so it is closed first and then reopened in its
    // former mode.
    buffer->close();
    buffer->setData(content);
    buffer->open(mode == QIODevice::NotOpen ? QIODevice::ReadWrite : mode);
    return;
  }
  if (Target.write(content) != content.size())
    throw ECompressedValueError(QStringLiteral("Cannot write a stored value to its target"));
}

namespace
{
constexpr qsizetype PieceSize = 1 << 16;

void WriteAll(QIODevice& Target, const char* Bytes, qint64 Size)
{
  if (Size > 0 && Target.write(Bytes, Size) != Size)
    throw ECompressedValueError(QStringLiteral("Cannot write a stored value to its target: %1").arg(Target.errorString()));
}

// Deflates a device's content into another in pieces, as Deflate does the whole.
class TDeflater
{
public:
  TDeflater()
  {
    if (deflateInit(&FStream, Z_DEFAULT_COMPRESSION) != Z_OK)
      throw ECompressedValueError(QStringLiteral("Cannot start compression"));
  }
  ~TDeflater() { deflateEnd(&FStream); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  // Compresses one piece and writes what comes out. The final piece must carry Last, since only
  // Z_FINISH brings out what zlib still holds back, along with the checksum.
  void Add(const char* Bytes, qsizetype Size, bool Last, QIODevice& Target)
  {
    FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Bytes));
    FStream.avail_in = static_cast<uInt>(Size);
    int Result = Z_OK;
    do
    {
      FStream.next_out = reinterpret_cast<Bytef*>(FOut.data());
      FStream.avail_out = static_cast<uInt>(FOut.size());
      Result = deflate(&FStream, Last ? Z_FINISH : Z_NO_FLUSH);
      // Z_BUF_ERROR is let through: after a round that filled FOut exactly, the next may find
      // nothing to do, make 0 bytes and so end the loop.
      if (Result == Z_STREAM_ERROR)
        throw ECompressedValueError(QStringLiteral("Compression failed"));
      const qint64 Made = static_cast<qint64>(FOut.size() - FStream.avail_out);
      WriteAll(Target, FOut.data(), Made);
      FWritten += Made;
    } while (FStream.avail_out == 0 || (Last && Result != Z_STREAM_END));
  }
  int64_t Written() const { return FWritten; }

private:
  z_stream FStream{};
  std::vector<char> FOut = std::vector<char>(PieceSize);
  int64_t FWritten = 0;
};
}

// Target must be handed over empty and at its start, as the stream is written from its current
// position but given back at position 0. The ratio is known only once everything has been written,
// so a Raw answer may leave a complete stream in Target.
TStoredForm CompressToDevice(QIODevice& Source, QIODevice& Target)
{
  const int64_t Size = Source.size();
  if (Size <= 0)
    return TStoredForm::Empty;
  if (!Source.seek(0))
    throw ECompressedValueError(QStringLiteral("Cannot read the content to store"));
  const QByteArray Start = Source.peek(2);
  const bool MustCompress = LooksCompressed(Start);
  if (Size <= RawLimit && !MustCompress)
    return TStoredForm::Raw;
  if (Size > ProbeAbove && !MustCompress && Deflate(Source.peek(ProbeSize)).size() >= ProbeLimit)
    return TStoredForm::Raw;
  TDeflater Deflater;
  std::vector<char> Piece(PieceSize);
  int64_t Read = 0;
  while (Read < Size)
  {
    // Capping each read at what remains of Size makes Read meet it exactly, so Last is set once
    // even if the source grows meanwhile. With full reads, 150000 bytes come as 65536, 65536 and
    // 18928.
    const qint64 Got = Source.read(Piece.data(), std::min<int64_t>(PieceSize, Size - Read));
    if (Got <= 0)
      throw ECompressedValueError(QStringLiteral("Cannot read the content to store: %1").arg(Source.errorString()));
    Read += Got;
    Deflater.Add(Piece.data(), static_cast<qsizetype>(Got), Read == Size, Target);
  }
  if (!MustCompress && static_cast<double>(Deflater.Written()) >= WorthwhileRatio * static_cast<double>(Size))
    return TStoredForm::Raw;
  if (!Target.seek(0))
    throw ECompressedValueError(QStringLiteral("Cannot read back a compressed value"));
  return TStoredForm::Compressed;
}

// Bytes gather in Head until Decide has run, and go through Pass after that. Started is kept apart
// from Compressed so that inflateEnd runs only on a stream inflateInit has set up. Target is held
// by reference and must outlive the inflater.
struct TValueInflater::TState
{
  explicit TState(QIODevice& Target) : Target(Target) {}
  ~TState()
  {
    if (Started)
      inflateEnd(&Stream);
  }
  QIODevice& Target;
  QByteArray Head;  // the first bytes, until two tell the form
  bool Decided = false;
  bool Compressed = false;
  bool Started = false;
  bool Ended = false;
  z_stream Stream{};
  std::vector<char> Out = std::vector<char>(PieceSize);
  int64_t Inflated = 0;

  void Decide(const char* Bytes, qsizetype Size)
  {
    Decided = true;
    Compressed = LooksCompressed(Head);
    if (Compressed)
    {
      if (inflateInit(&Stream) != Z_OK)
        throw ECompressedValueError(QStringLiteral("Cannot start decompression"));
      Started = true;
    }
    const QByteArray First = Head;
    Head.clear();
    Pass(First.constData(), First.size());
    Pass(Bytes, Size);
  }
  void Pass(const char* Bytes, qsizetype Size)
  {
    if (Size <= 0)
      return;
    if (!Compressed)
    {
      WriteAll(Target, Bytes, Size);
      return;
    }
    if (Ended)
      return;  // what follows the end of the stream is not read, as InflateValue does
    Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Bytes));
    Stream.avail_in = static_cast<uInt>(Size);
    // Ends when the input is used up, although inflate may still hold output if Out was filled to
    // the brim; the next piece or Finish brings that out.
    while (Stream.avail_in > 0 && !Ended)
    {
      Stream.next_out = reinterpret_cast<Bytef*>(Out.data());
      Stream.avail_out = static_cast<uInt>(Out.size());
      const int Result = inflate(&Stream, Z_NO_FLUSH);
      const qint64 Made = static_cast<qint64>(Out.size() - Stream.avail_out);
      Inflated += Made;
      // Checked before writing, so the output that crosses the limit does not reach Target, though
      // earlier output already has.
      if (Inflated > MaxInflatedSize)
        throw ECompressedValueError(QStringLiteral("A compressed value inflates beyond the largest value allowed"));
      WriteAll(Target, Out.data(), Made);
      if (Result == Z_STREAM_END)
        Ended = true;
      else if (Result != Z_OK && !(Result == Z_BUF_ERROR && Made > 0))
        throw ECompressedValueError(QStringLiteral("A stored value is not a valid compressed stream: %1")
                                      .arg(QString::fromLatin1(Stream.msg ? Stream.msg : zError(Result))));
    }
  }
};

TValueInflater::TValueInflater(QIODevice& Target) : FState(std::make_unique<TState>(Target))
{
}

TValueInflater::~TValueInflater() = default;

void TValueInflater::Add(const char* Piece, qsizetype Size)
{
  TState& S = *FState;
  if (S.Decided)
  {
    S.Pass(Piece, Size);
    return;
  }
  // Pieces may split the two deciding bytes: after a piece of 1 byte, a piece of 5 gives one byte
  // to Head and its other 4 to Decide.
  const qsizetype Taken = std::min<qsizetype>(2 - S.Head.size(), Size);
  S.Head.append(Piece, Taken);
  if (S.Head.size() == 2)
    S.Decide(Piece + Taken, Size - Taken);
}

void TValueInflater::Finish()
{
  TState& S = *FState;
  // A value of 0 or 1 bytes never fills Head and is passed on here as raw; without Finish its byte
  // would be lost.
  if (!S.Decided)
    S.Decide(nullptr, 0);
  // Output still held back by inflate comes out with a last call without input.
  while (S.Compressed && !S.Ended)
  {
    S.Stream.next_in = nullptr;
    S.Stream.avail_in = 0;
    S.Stream.next_out = reinterpret_cast<Bytef*>(S.Out.data());
    S.Stream.avail_out = static_cast<uInt>(S.Out.size());
    const int Result = inflate(&S.Stream, Z_NO_FLUSH);
    const qint64 Made = static_cast<qint64>(S.Out.size() - S.Stream.avail_out);
    S.Inflated += Made;
    if (S.Inflated > MaxInflatedSize)
      throw ECompressedValueError(QStringLiteral("A compressed value inflates beyond the largest value allowed"));
    WriteAll(S.Target, S.Out.data(), Made);
    if (Result == Z_STREAM_END)
      S.Ended = true;
    else if (Made == 0)
      throw ECompressedValueError(QStringLiteral("A stored value is not a valid compressed stream: unexpected end"));
  }
}
