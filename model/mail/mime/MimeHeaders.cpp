/*
 * Reads the parameters of structured header values and writes single ones. Reading cuts the raw
 * value at semicolons and unquotes each piece. Plain parameters are then decoded at once, while
 * sectioned or percent-encoded ones are collected and joined after the last piece, since sections
 * may come in any order. Writing picks the simplest form that holds the value: a token, a quoted
 * string or RFC 2231 sections.
 */
#include "model/mail/mime/MimeHeaders.h"

#include "foundation/text/HexDigits.h"
#include "model/mail/mime/EncodedWords.h"
#include "model/mail/mime/MailCharsets.h"

#include <map>

namespace
{
QByteArray Trimmed(QByteArrayView Text)
{
  qsizetype Begin = 0, End = Text.size();
  // Without the cast, 8-bit bytes would be negative where char is signed and would be cut off as
  // blanks.
  while (Begin < End && static_cast<unsigned char>(Text[Begin]) <= ' ')
    ++Begin;
  while (End > Begin && static_cast<unsigned char>(Text[End - 1]) <= ' ')
    --End;
  return Text.sliced(Begin, End - Begin).toByteArray();
}

QByteArray PercentDecode(const QByteArray& Text)
{
  QByteArray Out;
  // A "%" without two hex digits after it stays as written; "%E4" gives 14 * 16 + 4 = 228.
  for (qsizetype I = 0; I < Text.size(); ++I)
    if (Text[I] == '%' && I + 2 < Text.size() && HexDigitValue(Text[I + 1]) >= 0 && HexDigitValue(Text[I + 2]) >= 0)
    {
      Out += static_cast<char>(HexDigitValue(Text[I + 1]) * 16 + HexDigitValue(Text[I + 2]));
      I += 2;
    }
    else
      Out += Text[I];
  return Out;
}

// The pieces between semicolons outside quoted strings.
QList<QByteArray> SplitParameters(const QByteArray& Raw)
{
  QList<QByteArray> Pieces;
  QByteArray Piece;
  bool Quoted = false;
  for (qsizetype I = 0; I < Raw.size(); ++I)
  {
    const char C = Raw[I];
    // Both bytes of an escape are kept, as Unquote removes the backslash later. Stepping over the
    // second byte keeps an escaped quote from ending the quoted string.
    if (Quoted && C == '\\' && I + 1 < Raw.size())
    {
      Piece += C;
      Piece += Raw[++I];
      continue;
    }
    if (C == '"')
      Quoted = !Quoted;
    if (C == ';' && !Quoted)
    {
      Pieces << Piece;
      Piece.clear();
      continue;
    }
    Piece += C;
  }
  // Added even when empty, so there is always a first piece and ParseStructured can read Pieces[0]
  // unchecked.
  Pieces << Piece;
  return Pieces;
}

QByteArray Unquote(const QByteArray& Text, bool& WasQuoted)
{
  WasQuoted = Text.size() >= 1 && Text[0] == '"';
  if (!WasQuoted)
    return Text;
  QByteArray Out;
  // Without a closing quote the value runs to the end of the text; anything after a closing quote
  // is dropped.
  for (qsizetype I = 1; I < Text.size(); ++I)
  {
    if (Text[I] == '\\' && I + 1 < Text.size())
      Out += Text[++I];
    else if (Text[I] == '"')
      break;
    else
      Out += Text[I];
  }
  return Out;
}

bool IsToken(const QByteArray& Text)
{
  // Empty text is no token, so FormatParameter writes an empty value as a pair of quotes.
  if (Text.isEmpty())
    return false;
  for (const char C : Text)
    if (static_cast<unsigned char>(C) <= ' ' || static_cast<unsigned char>(C) >= 127 ||
        QByteArrayView("()<>@,;:\\\"/[]?=").contains(C))
      return false;
  return true;
}

// The map is keyed by section number, so walking it joins the pieces in numeric order however they
// stood in the header.
struct TSections
{
  std::map<int, std::pair<QByteArray, bool>> Pieces;  // section → bytes, extended (percent-encoded)
};
}

namespace MimeHeaders
{
QString TStructuredValue::Parameter(const QByteArray& Name) const
{
  // Stored names are lower case and compared exactly, so Name must be lower case too. Absent and
  // empty parameters look the same here; HasParameter tells them apart.
  for (const TParameter& P : Parameters)
    if (P.Name == Name)
      return P.Value;
  return {};
}

bool TStructuredValue::HasParameter(const QByteArray& Name) const
{
  for (const TParameter& P : Parameters)
    if (P.Name == Name)
      return true;
  return false;
}

TStructuredValue ParseStructured(const QByteArray& Raw, const QString& CharSet)
{
  TStructuredValue Result;
  const QList<QByteArray> Pieces = SplitParameters(Raw);
  Result.Value = Trimmed(Pieces[0]).toLower();
  std::map<QByteArray, TSections> Split;
  QList<QByteArray> Order;
  for (qsizetype I = 1; I < Pieces.size(); ++I)
  {
    const QByteArray Piece = Trimmed(Pieces[I]);
    const qsizetype Equals = Piece.indexOf('=');
    if (Equals <= 0)
      continue;
    QByteArray Name = Trimmed(QByteArrayView(Piece).first(Equals)).toLower();
    bool Quoted = false;
    const QByteArray Value = Unquote(Trimmed(QByteArrayView(Piece).sliced(Equals + 1)), Quoted);
    // The marks come off from the end: "filename*0*" is extended, then section 0 of "filename". A
    // lone "filename*" is extended without a number and is stored as section 0 below.
    bool Extended = Name.endsWith('*');
    if (Extended)
      Name.chop(1);
    int Section = -1;
    const qsizetype Star = Name.indexOf('*');
    if (Star > 0)
    {
      bool Ok = false;
      Section = Name.mid(Star + 1).toInt(&Ok);
      if (!Ok || Section < 0 || Section > 999)
        continue;
      Name.truncate(Star);
    }
    if (Section < 0 && !Extended)
    {
      QString Text =
        Value.contains("=?") ? EncodedWords::DecodeHeader(Value, CharSet) : MailCharsetDecode(CharSet, Value);
      // The first of two same-named parameters wins, as with sections.
      if (!Result.HasParameter(Name) && !Split.count(Name))
        Result.Parameters.append({Name, Text});
      continue;
    }
    if (!Split.count(Name))
      Order << Name;
    // emplace does not overwrite, so the first of two pieces with the same number wins.
    Split[Name].Pieces.emplace(qMax(Section, 0), std::make_pair(Value, Extended));
  }
  for (const QByteArray& Name : Order)
  {
    const TSections& Sections = Split[Name];
    QString Charset;
    QByteArray Bytes;
    bool First = true;
    for (const auto& [Section, Piece] : Sections.Pieces)
    {
      QByteArray Value = Piece.first;
      if (Piece.second)
      {
        // Just the lowest section carries the charset and language; an apostrophe in a later one
        // is plain data.
        if (First)
        {
          // charset'language'value
          const qsizetype A = Value.indexOf('\''), B = A < 0 ? -1 : Value.indexOf('\'', A + 1);
          if (B >= 0)
          {
            Charset = QString::fromLatin1(Value.first(A));
            Value = Value.mid(B + 1);
          }
        }
        Value = PercentDecode(Value);
      }
      // Bytes are joined before the charset conversion, so a character split between two sections
      // survives.
      Bytes += Value;
      First = false;
    }
    // A sectioned parameter replaces a plain one of the same name.
    for (qsizetype I = 0; I < Result.Parameters.size(); ++I)
      if (Result.Parameters[I].Name == Name)
        Result.Parameters.removeAt(I--);
    Result.Parameters.append({Name, MailCharsetDecode(Charset.isEmpty() ? CharSet : Charset, Bytes)});
  }
  return Result;
}

QByteArray FormatParameter(const QByteArray& Name, const QString& Value)
{
  bool Ascii = true;
  for (const QChar C : Value)
    Ascii = Ascii && C.unicode() >= 32 && C.unicode() < 127;
  if (Ascii && Value.size() <= 60)
  {
    const QByteArray Bytes = Value.toLatin1();
    if (IsToken(Bytes))
      return "; " + Name + '=' + Bytes;
    QByteArray Quoted = Bytes;
    Quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return "; " + Name + "=\"" + Quoted + '"';
  }
  // RFC 2231: UTF-8, percent-encoded, in sections that keep lines short.
  const QByteArray Bytes = Value.toUtf8();
  QByteArray Encoded;
  for (const char C : Bytes)
  {
    const unsigned char U = static_cast<unsigned char>(C);
    // "%" is in the excluded set, so a literal one is escaped too and cannot be taken for an
    // escape on reading. A character beyond ASCII gives one escape for each UTF-8 byte: "ä"
    // becomes "%C3%A4".
    if (U > ' ' && U < 127 && !QByteArrayView("*'%()<>@,;:\\\"/[]?=").contains(C))
      Encoded += C;
    else
      Encoded += '%' + QByteArray::number(U, 16).toUpper().rightJustified(2, '0');
  }
  QByteArray Out;
  int Section = 0;
  for (qsizetype I = 0; I < Encoded.size(); ++Section)
  {
    // A "%" at offset 47 shortens the piece to 47 and one at offset 46 to 46; an escape starting
    // at 45 just fits.
    qsizetype Length = qMin<qsizetype>(48, Encoded.size() - I);
    // Never cut a %XX escape.
    if (I + Length < Encoded.size())
      for (qsizetype K = 1; K <= 2; ++K)
        if (Encoded[I + Length - K] == '%')
          Length -= K;
    // Every section ends in "*" because it may hold escapes, but section 0 alone names the
    // charset.
    Out += ";\r\n " + Name + '*' + QByteArray::number(Section) + "*=" + (Section == 0 ? "utf-8''" : "") +
           Encoded.mid(I, Length);
    I += Length;
  }
  return Out;
}
}
