#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// What every fuzz target shares: the input as bytes or text, and the check of a property
// the code under test promises (a round trip, a bound). A failed check aborts, so libFuzzer
// keeps the input that broke it like any crash.
namespace ZelkFuzz
{
// The input's bytes, not copied: valid only during the call of LLVMFuzzerTestOneInput.
QByteArray Bytes(const uint8_t* data, size_t size);
// The input read as UTF-8 (invalid sequences become U+FFFD).
QString Utf8(const uint8_t* data, size_t size);
// The input read as UTF-16 code units, little-endian, lone surrogates included; an odd
// last byte is dropped.
QString Utf16(const uint8_t* data, size_t size);

// Prints what was expected and what came instead, then aborts.
[[noreturn]] void Fail(const char* property, const QString& expected, const QString& actual);

inline void Check(bool holds, const char* property)
{
  if (!holds)
    Fail(property, QString(), QString());
}

template <typename T>
void CheckEqual(const T& expected, const T& actual, const char* property)
{
  if (!(expected == actual))
  {
    if constexpr (std::is_same_v<T, QString>)
      Fail(property, expected, actual);
    else if constexpr (std::is_same_v<T, QByteArray>)
      Fail(property, QString::fromLatin1(expected.toHex(' ')), QString::fromLatin1(actual.toHex(' ')));
    else
      Fail(property, QString(), QString());
  }
}
}
