/*
 * Converts text to quoted-printable and back, working on UTF-8 bytes. The encoder keeps CR LF as a
 * hard break and counts the output line's length to place soft breaks; the decoder removes those
 * and drops blanks before a line end.
 */
#include "foundation/text/QuotedPrintable.h"

#include "foundation/text/HexDigits.h"

#include <QByteArray>

namespace
{
constexpr int MaxLine = 76;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}

QString QPEncode(const QString& Text)
{
  const QByteArray in = Text.toUtf8();
  QByteArray out;
  out.reserve(in.size() * 3 / 2);
  int lineLength = 0;
  for (int i = 0; i < in.size(); ++i)
  {
    const char c = in[i];
    if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
    {
      out += "\r\n";
      lineLength = 0;
      ++i;
      continue;
    }
    const uint8_t b = uint8_t(c);
    // A blank at a line end must be escaped, since QPDecode drops bare ones there.
    const bool atLineEnd = i + 1 == in.size() || (in[i + 1] == '\r' && i + 2 < in.size() && in[i + 2] == '\n');
    const bool literal = (b >= 33 && b <= 126 && b != '=') || (IsBlank(c) && !atLineEnd);
    const int width = literal ? 1 : 3;
    // Keep room for the "=" of a soft break unless this token ends the line anyway.
    const int room = atLineEnd ? MaxLine : MaxLine - 1;
    // At length 73 an escape of three would reach 76: it fits as the line's last token, otherwise
    // a soft break comes first.
    if (lineLength + width > room)
    {
      out += "=\r\n";
      lineLength = 0;
    }
    if (literal)
      out += c;
    else
    {
      out += '=';
      out += UpperHexDigit(b >> 4);
      out += UpperHexDigit(b);
    }
    lineLength += width;
  }
  return QString::fromLatin1(out);
}

QString QPDecode(const QString& Text)
{
  const QByteArray in = Text.toLatin1();
  QByteArray out;
  out.reserve(in.size());
  // Blanks are held back until it is known whether a line break follows them.
  QByteArray blanks;
  for (int i = 0; i < in.size(); ++i)
  {
    const char c = in[i];
    if (IsBlank(c))
    {
      blanks += c;
      continue;
    }
    if (c == '\r' || c == '\n')
    {
      blanks.clear();
      out += c;
      continue;
    }
    out += blanks;
    blanks.clear();
    if (c != '=')
    {
      out += c;
      continue;
    }
    int j = i + 1;
    while (j < in.size() && IsBlank(in[j]))
      ++j;
    // Blanks between "=" and the line end are tolerated.
    if (j == in.size() || in[j] == '\n' || (in[j] == '\r' && j + 1 < in.size() && in[j + 1] == '\n'))
    {
      // A soft line break.
      i = j == in.size() ? j : in[j] == '\n' ? j : j + 1;
      continue;
    }
    // Without two hexadecimal digits after it, "=" stays as it is and the next characters are read
    // normally.
    const int hi = i + 2 < in.size() ? HexDigitValue(in[i + 1]) : -1;
    const int lo = hi >= 0 ? HexDigitValue(in[i + 2]) : -1;
    if (lo >= 0)
    {
      out += char(hi * 16 + lo);
      i += 2;
    }
    else
      out += '=';
  }
  // Decoded only once all bytes are gathered, as one character may span several escapes.
  return QString::fromUtf8(out);
}
