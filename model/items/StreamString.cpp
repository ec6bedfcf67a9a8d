/*
 * Writes and reads counted UTF-16 strings; a little-endian host writes the string's own memory
 * directly, another one a converted copy.
 */
#include "model/items/StreamString.h"

#include <algorithm>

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
  // The count is in code units of two bytes, so a count of 3 needs 6 bytes still in the stream.
  const int32_t Count = LoadCountFromStream(Stream, sizeof(char16_t));
  const QByteArray Units = LoadBytesFromStream(Stream, qint64(Count) * 2);
  QString Result(Count, Qt::Uninitialized);
  qFromLittleEndian<char16_t>(Units.constData(), Count, Result.data());
  // Text is assigned only after all was read, so a failed read leaves the caller's string as it
  // was.
  Text = std::move(Result);
}

QString LoadStrFromStream(QIODevice& Stream)
{
  QString Text;
  LoadStrFromStream(Stream, Text);
  return Text;
}
