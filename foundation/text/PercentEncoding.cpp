/*
 * Percent-encodes byte by byte, so a character of several UTF-8 bytes becomes several escapes;
 * both functions give the same result.
 */
#include "foundation/text/PercentEncoding.h"

#include "foundation/text/HexDigits.h"

QString URLEncode(const QByteArray& Bytes)
{
  QString text;
  // Three characters are the most one byte can take.
  text.reserve(Bytes.size() * 3);
  for (char ch : Bytes)
  {
    const uint8_t b = uint8_t(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~')
      text += QChar(b);
    else
    {
      text += QLatin1Char('%');
      text += QLatin1Char(UpperHexDigit(b >> 4));
      text += QLatin1Char(UpperHexDigit(b));
    }
  }
  return text;
}

QString urlEncodeRFC3986(const QByteArray& Bytes)
{
  return URLEncode(Bytes);
}
