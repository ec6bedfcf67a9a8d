#pragma once

#include <QIODevice>
#include <QtEndian>
#include <type_traits>

#include "model/items/MemoryStream.h"

// Fixed-size integers inside the item model's stream forms, little-endian. A stream that ends
// before the value raises EReadError.
template <typename T>
void StoreValueToStream(QIODevice& Stream, T Value)
{
  static_assert(std::is_integral_v<T>);
  const T Stored = qToLittleEndian(Value);
  if (Stream.write(reinterpret_cast<const char*>(&Stored), sizeof(T)) != sizeof(T))
    throw Exception(QStringLiteral("Stream write error: ") + Stream.errorString());
}

template <typename T>
T LoadValueFromStream(QIODevice& Stream)
{
  static_assert(std::is_integral_v<T>);
  T Stored{};
  if (Stream.read(reinterpret_cast<char*>(&Stored), sizeof(T)) != sizeof(T))
    throw EReadError(QStringLiteral("Stream read error: the stream ends inside a value"));
  return qFromLittleEndian(Stored);
}

// The count of a list in a stream, each entry of which takes at least MinEntrySize bytes: a
// negative count, or one whose entries cannot fit in what is left of the stream, raises
// EReadError before anything is set aside for them.
int32_t LoadCountFromStream(QIODevice& Stream, qint64 MinEntrySize);
