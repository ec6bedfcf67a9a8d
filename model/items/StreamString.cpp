#include "model/items/StreamString.h"

#include "model/items/MemoryStream.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>

namespace
{
// A sequential device cannot tell how much is left, so its text is read in chunks and the
// string grows only by what actually arrived.
constexpr qint64 SequentialChunk = 64 * 1024;

void ReadExactly(QIODevice& Stream, char* Buffer, qint64 Size)
{
  qint64 Done = 0;
  while (Done < Size)
  {
    const qint64 Read = Stream.read(Buffer + Done, Size - Done);
    if (Read <= 0)
      throw EReadError(QStringLiteral("Stream read error: the stream ends inside a string"));
    Done += Read;
  }
}

void WriteExactly(QIODevice& Stream, const char* Buffer, qint64 Size)
{
  if (Stream.write(Buffer, Size) != Size)
    throw Exception(QStringLiteral("Stream write error: ") + Stream.errorString());
}
}

void StoreStrToStream(QIODevice& Stream, const QString& Text)
{
  const qint32 Count = qToLittleEndian(static_cast<qint32>(Text.size()));
  WriteExactly(Stream, reinterpret_cast<const char*>(&Count), sizeof(Count));
  if (Text.isEmpty())
    return;
  if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
    WriteExactly(Stream, reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
  else
  {
    QByteArray Units(Text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(Text.utf16(), Text.size(), Units.data());
    WriteExactly(Stream, Units.constData(), Units.size());
  }
}

void LoadStrFromStream(QIODevice& Stream, QString& Text)
{
  qint32 Count = 0;
  ReadExactly(Stream, reinterpret_cast<char*>(&Count), sizeof(Count));
  Count = qFromLittleEndian(Count);
  if (Count < 0)
    throw EReadError(QStringLiteral("Stream read error: negative string length %1").arg(Count));
  const qint64 Bytes = qint64(Count) * 2;
  if (!Stream.isSequential() && Bytes > Stream.size() - Stream.pos())
    throw EReadError(QStringLiteral("Stream read error: a string of %1 bytes exceeds the %2 bytes left")
                       .arg(Bytes)
                       .arg(Stream.size() - Stream.pos()));

  QString Result;
  qint64 Done = 0;
  while (Done < Count)
  {
    const qint64 Chunk = Stream.isSequential() ? std::min<qint64>(Count - Done, SequentialChunk) : Count - Done;
    Result.resize(Done + Chunk);
    ReadExactly(Stream, reinterpret_cast<char*>(Result.data() + Done), Chunk * 2);
    Done += Chunk;
  }
  if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
    qFromLittleEndian<char16_t>(Result.utf16(), Result.size(), Result.data());
  Text = std::move(Result);
}

QString LoadStrFromStream(QIODevice& Stream)
{
  QString Text;
  LoadStrFromStream(Stream, Text);
  return Text;
}
