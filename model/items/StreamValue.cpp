#include "model/items/StreamValue.h"

#include <algorithm>
#include <bit>

namespace
{
// How long a sequential device may keep the next bytes of a value back.
constexpr int ArrivalTimeout = 30000;
}

void ReadStreamBytes(QIODevice& Stream, char* Buffer, qint64 Size)
{
  qint64 Done = 0;
  while (Done < Size)
  {
    const qint64 Read = Stream.read(Buffer + Done, Size - Done);
    if (Read > 0)
    {
      Done += Read;
      continue;
    }
    // A socket or a pipe that is still open may not have the next bytes yet: nothing read is
    // its end only when no more arrive.
    if (Read == 0 && Stream.isSequential() && Stream.isOpen() && Stream.waitForReadyRead(ArrivalTimeout))
      continue;
    throw EReadError(QStringLiteral("Stream read error: the stream ends early"));
  }
}

void WriteStreamBytes(QIODevice& Stream, const char* Buffer, qint64 Size)
{
  if (Stream.write(Buffer, Size) != Size)
    throw Exception(QStringLiteral("Stream write error: ") + Stream.errorString());
}

int32_t LoadCountFromStream(QIODevice& Stream, qint64 MinEntrySize)
{
  const auto Count = LoadValueFromStream<int32_t>(Stream);
  if (Count < 0)
    throw EReadError(QStringLiteral("Stream read error: negative count %1").arg(Count));
  if (!Stream.isSequential() && Count * MinEntrySize > Stream.size() - Stream.pos())
    throw EReadError(QStringLiteral("Stream read error: %1 entries cannot fit in the %2 bytes left")
                       .arg(Count)
                       .arg(Stream.size() - Stream.pos()));
  return Count;
}

QByteArray LoadBytesFromStream(QIODevice& Stream, qint64 Size)
{
  // A sequential device cannot tell how much is left: the buffer grows only by what arrived.
  constexpr qint64 SequentialChunk = 128 * 1024;
  QByteArray Bytes;
  for (qint64 Done = 0; Done < Size;)
  {
    const qint64 Chunk = Stream.isSequential() ? std::min<qint64>(Size - Done, SequentialChunk) : Size - Done;
    Bytes.resize(Done + Chunk);
    ReadStreamBytes(Stream, Bytes.data() + Done, Chunk);
    Done += Chunk;
  }
  return Bytes;
}

void StoreDateTimeToStream(QIODevice& Stream, double Value)
{
  StoreValueToStream<int64_t>(Stream, std::bit_cast<int64_t>(Value));
}

double LoadDateTimeFromStream(QIODevice& Stream)
{
  return std::bit_cast<double>(LoadValueFromStream<int64_t>(Stream));
}
