#include "model/mail/mime/EncodedWords.h"

#include "foundation/text/HexDigits.h"
#include "model/mail/mime/MailCharsets.h"
#include "model/mail/mime/TransferEncoding.h"

#include <QList>

namespace
{
bool IsSpace(char C)
{
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

bool IsStateful(const QString& CharSet)
{
  return CharSet.startsWith(QLatin1String("iso-2022"), Qt::CaseInsensitive) ||
         CharSet.compare(QLatin1String("utf-7"), Qt::CaseInsensitive) == 0;
}

QByteArray DecodeQ(QByteArrayView Text)
{
  QByteArray Out;
  Out.reserve(Text.size());
  for (qsizetype I = 0; I < Text.size(); ++I)
  {
    const char C = Text[I];
    if (C == '_')
      Out += ' ';
    else if (C == '=' && I + 2 < Text.size() && HexDigitValue(Text[I + 1]) >= 0 && HexDigitValue(Text[I + 2]) >= 0)
    {
      Out += static_cast<char>(HexDigitValue(Text[I + 1]) * 16 + HexDigitValue(Text[I + 2]));
      I += 2;
    }
    else
      Out += C;
  }
  return Out;
}

// One encoded word starting at Start ("=?"): its charset and decoded bytes, and the index after
// its "?=". False when it is none.
bool ReadWord(const QByteArray& Raw, qsizetype Start, QString& CharSet, QByteArray& Bytes, qsizetype& Next)
{
  const qsizetype CharSetEnd = Raw.indexOf('?', Start + 2);
  if (CharSetEnd < 0 || CharSetEnd == Start + 2 || CharSetEnd + 2 >= Raw.size() || Raw[CharSetEnd + 2] != '?')
    return false;
  const char Encoding = static_cast<char>(Raw[CharSetEnd + 1] | 0x20);
  if (Encoding != 'b' && Encoding != 'q')
    return false;
  const qsizetype TextStart = CharSetEnd + 3;
  const qsizetype TextEnd = Raw.indexOf("?=", TextStart);
  if (TextEnd < 0)
    return false;
  const QByteArrayView Name = QByteArrayView(Raw).sliced(Start + 2, CharSetEnd - Start - 2);
  for (const char C : Name)
    if (IsSpace(C))
      return false;
  const QByteArrayView Text = QByteArrayView(Raw).sliced(TextStart, TextEnd - TextStart);
  for (const char C : Text)
    if (IsSpace(C))
      return false;
  // "charset*language" (RFC 2231) names the language too.
  const qsizetype Star = Name.indexOf('*');
  CharSet = QString::fromLatin1(Star < 0 ? Name : Name.first(Star));
  if (Encoding == 'b')
  {
    const QList<QByteArray> One{Text.toByteArray()};
    Bytes = TransferEncoding::DecodeBase64(One, 0, 1);
  }
  else
    Bytes = DecodeQ(Text);
  Next = TextEnd + 2;
  return true;
}
}

namespace EncodedWords
{
QString DecodeHeader(const QByteArray& Raw, const QString& CharSet)
{
  QString Result;
  QString PendingCharSet;
  QByteArray Pending;  // bytes of adjacent encoded words in PendingCharSet
  const auto Flush = [&] {
    if (!Pending.isEmpty())
      Result += MailCharsetDecode(PendingCharSet, Pending);
    Pending.clear();
  };
  QByteArray Plain;  // raw text between words
  const auto FlushPlain = [&] {
    if (!Plain.isEmpty())
      Result += MailCharsetDecode(CharSet, Plain);
    Plain.clear();
  };
  bool AfterWord = false;
  qsizetype I = 0;
  while (I < Raw.size())
  {
    const qsizetype Start = Raw.indexOf("=?", I);
    QString WordCharSet;
    QByteArray Bytes;
    qsizetype Next = 0;
    if (Start < 0)
    {
      Flush();
      Plain += QByteArrayView(Raw).sliced(I);
      break;
    }
    if (!ReadWord(Raw, Start, WordCharSet, Bytes, Next))
    {
      Flush();
      Plain += QByteArrayView(Raw).sliced(I, Start + 2 - I);
      AfterWord = false;
      I = Start + 2;
      continue;
    }
    const QByteArrayView Between = QByteArrayView(Raw).sliced(I, Start - I);
    bool OnlySpace = true;
    for (const char C : Between)
      OnlySpace = OnlySpace && IsSpace(C);
    if (!(AfterWord && OnlySpace))
    {
      Flush();
      Plain += Between;
    }
    FlushPlain();
    // A stateful set's words each return to ASCII; joined, the redundant shifts would read as
    // errors, so they are decoded one by one.
    if (!Pending.isEmpty() &&
        (WordCharSet.compare(PendingCharSet, Qt::CaseInsensitive) != 0 || IsStateful(WordCharSet)))
      Flush();
    PendingCharSet = WordCharSet;
    Pending += Bytes;
    AfterWord = true;
    I = Next;
  }
  Flush();
  FlushPlain();
  // Folding left CR LF in raw values; the unfolded text has none.
  Result.remove(u'\r');
  Result.replace(u'\n', QString());
  return Result;
}

QByteArray EncodeHeader(const QString& Text, const QString& CharSet)
{
  bool Plain = true;
  for (const QChar C : Text)
    Plain = Plain && C.unicode() >= 32 && C.unicode() < 127;
  // A plain text that happens to look like an encoded word is encoded too.
  if (Plain && !Text.contains(QLatin1String("=?")))
    return Text.toLatin1();
  const QString Set = CharSet.isEmpty() || !MailCharsetCanEncode(CharSet, Text) ? QStringLiteral("UTF-8") : CharSet;
  const QByteArray Prefix = "=?" + Set.toLatin1() + "?B?";
  // 75 octets per word: the prefix, "?=" and 4/3 of the bytes.
  const qsizetype MaxBytes = qMax<qsizetype>(3, (75 - Prefix.size() - 2) / 4 * 3);
  QByteArray Out;
  qsizetype I = 0;
  while (I < Text.size())
  {
    // Whole characters (surrogate pairs kept together) while the encoded bytes fit.
    qsizetype End = I;
    QByteArray Bytes;
    while (End < Text.size())
    {
      qsizetype Step = Text[End].isHighSurrogate() && End + 1 < Text.size() ? 2 : 1;
      const QByteArray Candidate = MailCharsetEncode(Set, Text.mid(I, End + Step - I));
      if (Candidate.size() > MaxBytes && End > I)
        break;
      Bytes = Candidate;
      End += Step;
    }
    if (!Out.isEmpty())
      Out += "\r\n ";
    Out += Prefix + Bytes.toBase64() + "?=";
    I = End;
  }
  return Out;
}
}
