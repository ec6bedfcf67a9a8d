/*
 * Splits a mailto text into the fields of a compose window and sorts out what kind of parameter
 * text the window was given. ReadMailtoText cuts at "?", "&" and "=" while the text is still
 * encoded and only then decodes each piece, so an encoded separator stays part of its value:
 * "subject=a%26b" gives "a&b". DecodeString collects neighbouring encoded bytes before converting
 * them, as one character may take several.
 */
#include "mail/MailtoText.h"

#include "foundation/text/HexDigits.h"

#include <QByteArray>
#include <QStringDecoder>

namespace
{
// The byte a "%XX" at Pos stands for, -1 when no such sequence stands there.
int EncodedByte(const QString& Text, qsizetype Pos)
{
  if (Pos + 2 >= Text.size() || Text[Pos] != u'%')
    return -1;
  const int High = HexDigitValue(Text[Pos + 1].unicode());
  const int Low = HexDigitValue(Text[Pos + 2].unicode());
  return High < 0 || Low < 0 ? -1 : High * 16 + Low;
}

QString DecodeBytes(const QByteArray& Bytes)
{
  // Stateless makes a sequence cut off at the end of the run an error, so that a lone "%C3" goes
  // to the Latin-1 branch.
  QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString Text = Utf8.decode(Bytes);
  if (Utf8.hasError())
    return QString::fromLatin1(Bytes);
  return Text;
}
}

QString DecodeString(const QString& Text)
{
  QString Result;
  Result.reserve(Text.size());
  QByteArray Run;
  qsizetype Pos = 0;
  while (Pos < Text.size())
  {
    const int Byte = EncodedByte(Text, Pos);
    if (Byte >= 0)
    {
      Run.append(char(Byte));
      Pos += 3;
      continue;
    }
    // A plain character ends the run, which has to be written before it to keep the order.
    if (!Run.isEmpty())
    {
      Result += DecodeBytes(Run);
      Run.clear();
    }
    Result += Text[Pos++];
  }
  if (!Run.isEmpty())
    Result += DecodeBytes(Run);
  return Result;
}

TMailtoFields ReadMailtoText(const QString& Text)
{
  TMailtoFields Fields;
  const qsizetype Question = Text.indexOf(u'?');
  Fields.To = DecodeString(Question < 0 ? Text : Text.left(Question));
  if (Question < 0)
    return Fields;
  qsizetype Start = Question + 1;
  while (Start < Text.size())
  {
    qsizetype End = Text.indexOf(u'&', Start);
    if (End < 0)
      End = Text.size();
    // An empty item ends the list: what follows two "&" in a row is not read.
    if (End == Start)
      break;
    const QStringView Item = QStringView(Text).mid(Start, End - Start);
    Start = End + 1;
    const qsizetype Equals = Item.indexOf(u'=');
    if (Equals < 1)
      continue;
    // A key that comes twice keeps its last value.
    const QStringView Key = Item.left(Equals);
    const QString Value = DecodeString(Item.mid(Equals + 1).toString());
    if (Key.compare(u"cc", Qt::CaseInsensitive) == 0)
      Fields.Cc = Value;
    else if (Key.compare(u"bcc", Qt::CaseInsensitive) == 0)
      Fields.Bcc = Value;
    else if (Key.compare(u"subject", Qt::CaseInsensitive) == 0)
      Fields.Subject = Value;
    else if (Key.compare(u"body", Qt::CaseInsensitive) == 0)
      Fields.Body = Value;
    else if (Key.compare(u"attachmessages", Qt::CaseInsensitive) == 0)
      Fields.AttachMessages = Value;
  }
  return Fields;
}

TComposeParamKind ComposeParamKind(const QString& Text)
{
  // Tested first, since the marker also begins with "$$$" and would otherwise come out as None.
  if (Text == QLatin1String("$$$template$$$"))
    return TComposeParamKind::Template;
  if (Text.isEmpty() || Text.startsWith(QLatin1String("$$$")))
    return TComposeParamKind::None;
  return TComposeParamKind::Mailto;
}
