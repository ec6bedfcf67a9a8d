/*
 * Converts mail bodies between raw bytes and their base64 or quoted-printable form, and supplies
 * the line checks needed to choose between them. The functions keep no state between calls. The
 * decoders read a range of lines already stripped of their breaks, while the encoders take one
 * block of bytes and cut it into lines themselves. Quoted-printable encoding first passes its text
 * through NormalizeLineBreaks and depends on the final CR LF that it guarantees.
 */
#include "model/mail/mime/TransferEncoding.h"

#include "foundation/text/HexDigits.h"

namespace
{
// Maps a byte to its six-bit value, or to -1 outside the alphabet: 'A' gives 0, 'a' 26 and '/' 63.
// The element type is explicitly signed so that -1 survives where plain char is unsigned.
struct TBase64Table
{
  signed char Value[256];
  constexpr TBase64Table() : Value()
  {
    for (int I = 0; I < 256; ++I)
      Value[I] = -1;
    const char* Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int I = 0; I < 64; ++I)
      Value[static_cast<unsigned char>(Alphabet[I])] = static_cast<signed char>(I);
  }
};
constexpr TBase64Table Base64Table;

bool IsBlank(char C)
{
  return C == ' ' || C == '\t';
}

// One decoded line of quoted-printable; true when it ends in a soft break.
bool DecodeQPLine(const QByteArray& Line, QByteArray& Out)
{
  // Trailing blanks go first, so that "abc= " is still recognised as a soft break.
  qsizetype End = Line.size();
  while (End > 0 && IsBlank(Line[End - 1]))
    --End;
  bool Soft = false;
  if (End > 0 && Line[End - 1] == '=')
  {
    Soft = true;
    --End;
  }
  const char* Data = Line.constData();
  for (qsizetype I = 0; I < End; ++I)
  {
    const char C = Data[I];
    if (C == '=')
    {
      // End, not the line's size, is the limit, so an escape cannot reach into the blanks or the
      // soft break cut off above. "=C3" gives 12 * 16 + 3 = 195; "=4" at the end stays as text.
      const int High = I + 1 < End ? HexDigitValue(Data[I + 1]) : -1;
      const int Low = I + 2 < End ? HexDigitValue(Data[I + 2]) : -1;
      if (High >= 0 && Low >= 0)
      {
        Out += static_cast<char>(High * 16 + Low);
        I += 2;
        continue;
      }
    }
    Out += C;
  }
  return Soft;
}
}

namespace TransferEncoding
{
QByteArray DecodeBase64(const QList<QByteArray>& Lines, qsizetype Begin, qsizetype End)
{
  qsizetype Total = 0;
  for (qsizetype I = Begin; I < End; ++I)
    Total += Lines[I].size();
  QByteArray Out;
  // Target is written without a bounds check, so this must be an upper limit. Seven characters
  // give 7 / 4 * 3 + 3 = 6 bytes of room for at most 5 of output.
  Out.resize(Total / 4 * 3 + 3);
  char* Target = Out.data();
  // Both carry over from line to line, so a group of four characters may be split by a line break.
  // At most 12 bits are pending at once; older ones shifted out at the top are already written.
  uint32_t Accumulator = 0;
  int Bits = 0;
  bool Padded = false;
  for (qsizetype I = Begin; I < End && !Padded; ++I)
  {
    const QByteArray& Line = Lines[I];
    const unsigned char* Data = reinterpret_cast<const unsigned char*>(Line.constData());
    for (qsizetype J = 0, N = Line.size(); J < N; ++J)
    {
      const int Value = Base64Table.Value[Data[J]];
      if (Value < 0)
      {
        if (Data[J] == '=')
        {
          // The break leaves only the inner loop; the flag also ends the outer one.
          Padded = true;
          break;
        }
        continue;
      }
      Accumulator = (Accumulator << 6) | static_cast<uint32_t>(Value);
      Bits += 6;
      if (Bits >= 8)
      {
        Bits -= 8;
        *Target++ = static_cast<char>((Accumulator >> Bits) & 0xFF);
      }
    }
  }
  // Fewer than 8 leftover bits are dropped: "QQ" holds 12 bits and yields the single byte "A".
  Out.truncate(Target - Out.data());
  return Out;
}

QByteArray DecodeQuotedPrintable(const QList<QByteArray>& Lines, qsizetype Begin, qsizetype End)
{
  QByteArray Out;
  qsizetype Total = 0;
  for (qsizetype I = Begin; I < End; ++I)
    Total += Lines[I].size() + 2;
  Out.reserve(Total);
  // The decoding call has to stand first in the condition, since it does the work for the last
  // line too. "a=" and "b" give "ab"; "a" and "b" give "a" CR LF "b".
  for (qsizetype I = Begin; I < End; ++I)
    if (!DecodeQPLine(Lines[I], Out) && I + 1 < End)
      Out += "\r\n";
  return Out;
}

QByteArray DecodeQuotedPrintable(const QByteArray& Text)
{
  // A final line break leaves an empty last line, which is how that break survives the decoding.
  QList<QByteArray> Lines = Text.split('\n');
  for (QByteArray& Line : Lines)
    if (Line.endsWith('\r'))
      Line.chop(1);
  return DecodeQuotedPrintable(Lines, 0, Lines.size());
}

QByteArray JoinLines(const QList<QByteArray>& Lines, qsizetype Begin, qsizetype End)
{
  qsizetype Total = 0;
  for (qsizetype I = Begin; I < End; ++I)
    Total += Lines[I].size() + 2;
  QByteArray Out;
  Out.reserve(Total);
  for (qsizetype I = Begin; I < End; ++I)
  {
    if (I > Begin)
      Out += "\r\n";
    Out += Lines[I];
  }
  return Out;
}

QByteArray EncodeBase64(const QByteArray& Bytes)
{
  const QByteArray Plain = Bytes.toBase64();
  QByteArray Out;
  Out.reserve(Plain.size() + Plain.size() / 76 * 2 + 2);
  // 60 bytes become 80 characters, hence lines of 76 and 4. Empty input gives no line at all.
  for (qsizetype I = 0; I < Plain.size(); I += 76)
  {
    Out += QByteArrayView(Plain).sliced(I, qMin<qsizetype>(76, Plain.size() - I));
    Out += "\r\n";
  }
  return Out;
}

QByteArray EncodeQuotedPrintable(const QByteArray& Text)
{
  QByteArray Out;
  Out.reserve(Text.size() * 3 / 2 + 16);
  const QByteArray Normal = NormalizeLineBreaks(Text);
  qsizetype Start = 0;
  while (Start < Normal.size())
  {
    // Always found, because the normalised text ends with CR LF; empty text therefore still gives
    // one empty line.
    const qsizetype Break = Normal.indexOf("\r\n", Start);
    const QByteArrayView Line = QByteArrayView(Normal).sliced(Start, Break - Start);
    Start = Break + 2;
    qsizetype Column = 0;
    for (qsizetype I = 0; I < Line.size(); ++I)
    {
      const unsigned char C = static_cast<unsigned char>(Line[I]);
      const bool Last = I + 1 == Line.size();
      // A blank is escaped only at the end of a line, where decoding would drop it.
      const bool Escape = C == '=' || C >= 127 || (C < 32 && C != '\t') || (Last && IsBlank(char(C))) ||
                          (I == 0 && C == '.') || (I == 0 && Line.startsWith("From "));
      const int Width = Escape ? 3 : 1;
      // Room for the soft break's "=" unless this is the line's last character.
      if (Column + Width > (Last ? 76 : 75))
      {
        // An escape is measured whole and never split. 76 plain characters fit on one line; of 77,
        // the first 75 are followed by "=" and two move to the next line.
        Out += "=\r\n";
        Column = 0;
      }
      if (Escape)
      {
        Out += '=';
        Out += UpperHexDigit(C >> 4);
        Out += UpperHexDigit(C);
      }
      else
        Out += char(C);
      Column += Width;
    }
    Out += "\r\n";
  }
  return Out;
}

qsizetype LongestLine(const QByteArray& Text)
{
  qsizetype Longest = 0, Current = 0;
  for (const char C : Text)
  {
    if (C == '\r' || C == '\n')
      Current = 0;
    else
      Longest = qMax(Longest, ++Current);
  }
  return Longest;
}

QByteArray NormalizeLineBreaks(const QByteArray& Text)
{
  QByteArray Out;
  Out.reserve(Text.size() + Text.size() / 32 + 2);
  for (qsizetype I = 0; I < Text.size(); ++I)
  {
    const char C = Text[I];
    if (C == '\r' || C == '\n')
    {
      // CR LF counts as one break, while LF LF stays two: "a", CR, "b", LF, LF becomes "a", "b"
      // and an empty line.
      Out += "\r\n";
      if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')
        ++I;
    }
    else
      Out += C;
  }
  if (!Out.endsWith("\r\n"))
    Out += "\r\n";
  return Out;
}

bool IsAscii(const QByteArray& Text)
{
  // Control characters and NUL pass as ASCII, so a caller that minds them has to test for them
  // itself. Empty text passes as well.
  for (const char C : Text)
    if (static_cast<unsigned char>(C) >= 128)
      return false;
  return true;
}
}
