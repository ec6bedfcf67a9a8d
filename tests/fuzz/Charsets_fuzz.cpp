// The character sets of mail and dictionaries, row by row of the fixed table: decoding
// takes any bytes, and text that a set can hold (CanEncode) decodes back from its encoding
// unchanged.
#include "FuzzSupport.h"

#include "foundation/text/Charsets.h"

namespace
{
void CheckRoundTrip(const QString& charSet, const QString& text)
{
  bool usedDefault = false;
  const QByteArray encoded = CharSetEncode(charSet, text, '?', usedDefault);
  // The set cannot say whether it held every character (CanEncode is always true).
  if (ToCharSetName(charSet) == QLatin1String("ISO2022JP") || !CanEncode(charSet, text))
    return;
  ZelkFuzz::Check(!usedDefault, "text the set can hold needs no default character");
  ZelkFuzz::CheckEqual(text, CharSetDecode(charSet, encoded), "text the set can hold decodes back unchanged");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  const QString charSet = QString::fromLatin1(CharSetTable[data[0] % CharSetCount].MimeName);
  const QByteArray bytes = ZelkFuzz::Bytes(data + 1, size - 1);
  // Text ends at a NUL in every set with a code page.
  QString text = ZelkFuzz::Utf8(data + 1, size - 1);
  text.truncate(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)));

  const QString decoded = CharSetDecode(charSet, bytes);
  CheckRoundTrip(charSet, decoded);
  CheckRoundTrip(charSet, text);
  CanEncode(charSet, text);
  CharSetEncode(charSet, text);
  return 0;
}
