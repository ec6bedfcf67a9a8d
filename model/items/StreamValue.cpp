#include "model/items/StreamValue.h"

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
