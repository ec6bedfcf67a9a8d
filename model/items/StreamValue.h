#pragma once

#include <QIODevice>
#include <QtEndian>
#include <cstdint>
#include <type_traits>

#include "platform/core/Exception.h"

// A read of a stream that ended before the expected number of bytes, or whose counts do not
// fit it.
ZELK_DECLARE_EXCEPTION(EReadError, Exception)

// The byte-level reads and writes of the item model's stream forms. A read gets all Size bytes
// (a sequential device may hand them out a few at a time, and is waited for, within a time-out,
// while it has none) or raises EReadError; a write that the device does not take whole raises
// Exception.
void ReadStreamBytes(QIODevice& Stream, char* Buffer, qint64 Size);
void WriteStreamBytes(QIODevice& Stream, const char* Buffer, qint64 Size);

// Fixed-size integers inside the item model's stream forms, little-endian.
template <typename T>
void StoreValueToStream(QIODevice& Stream, T Value)
{
  static_assert(std::is_integral_v<T>);
  const T Stored = qToLittleEndian(Value);
  WriteStreamBytes(Stream, reinterpret_cast<const char*>(&Stored), sizeof(T));
}

template <typename T>
T LoadValueFromStream(QIODevice& Stream)
{
  static_assert(std::is_integral_v<T>);
  T Stored{};
  ReadStreamBytes(Stream, reinterpret_cast<char*>(&Stored), sizeof(T));
  return qFromLittleEndian(Stored);
}

// The 32-bit count of a list in a stream, each entry of which takes at least MinEntrySize
// bytes: a negative count, or one whose entries cannot fit in what is left of the stream,
// raises EReadError before anything is set aside for them. A sequential device cannot tell
// what is left; its readers must grow only by what arrives.
int32_t LoadCountFromStream(QIODevice& Stream, qint64 MinEntrySize);

// Size bytes of a stream form, their count read before with LoadCountFromStream. A sequential
// device's bytes are taken in chunks, so a count it lies about sets aside only what arrives.
QByteArray LoadBytesFromStream(QIODevice& Stream, qint64 Size);

// A date-time inside a stream form: its double (days since 1899-12-30), 8 bytes little-endian.
void StoreDateTimeToStream(QIODevice& Stream, double Value);
double LoadDateTimeFromStream(QIODevice& Stream);
