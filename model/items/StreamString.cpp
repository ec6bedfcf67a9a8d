#include "model/items/StreamString.h"

#include <algorithm>

namespace
{
// A sequential device cannot tell how much is left, so its text is read in chunks and the
// string grows only by what actually arrived.
constexpr qint64 SequentialChunk = 64 * 1024;
}

void StoreStrToStream(QIODevice& Stream, const QString& Text)
{
  StoreValueToStream<int32_t>(Stream, static_cast<int32_t>(Text.size()));
  if (Text.isEmpty())
    return;
  if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
    WriteStreamBytes(Stream, reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
  else
  {
    QByteArray Units(Text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(Text.utf16(), Text.size(), Units.data());
    WriteStreamBytes(Stream, Units.constData(), Units.size());
  }
}

void LoadStrFromStream(QIODevice& Stream, QString& Text)
{
  const int32_t Count = LoadCountFromStream(Stream, sizeof(char16_t));
  QString Result;
  qint64 Done = 0;
  while (Done < Count)
  {
    const qint64 Chunk = Stream.isSequential() ? std::min<qint64>(Count - Done, SequentialChunk) : Count - Done;
    Result.resize(Done + Chunk);
    ReadStreamBytes(Stream, reinterpret_cast<char*>(Result.data() + Done), Chunk * 2);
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
