#include "model/mail/mime/MailCharsets.h"

#include "foundation/text/Charsets.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace
{
bool IsAscii(const QString& CharSet)
{
  const QString Name = ToCharSetName(CharSet);
  return Name == QLatin1String("USASCII") || Name == QLatin1String("ASCII");
}

// Names some writers use that ICU does not know ("big5_tw" is how Python labels Big5).
QString KnownName(const QString& CharSet)
{
  const QString Name = ToCharSetName(CharSet);
  if (Name == QLatin1String("BIG5TW"))
    return QStringLiteral("Big5");
  return CharSet;
}
}

QString MailCharsetDecode(const QString& Label, const QByteArray& Bytes)
{
  if (Bytes.isEmpty())
    return {};
  // Printable ASCII reads the same in every set that keeps ASCII, which is every set mail
  // names but the shifting ones (ESC in ISO-2022, "+" in UTF-7, "~" in HZ) and the 16- and
  // 32-bit forms.
  bool Ascii = true;
  for (const char C : Bytes)
    Ascii = Ascii && ((C >= ' ' && C < 0x7F && C != '+' && C != '~') || C == '\t' || C == '\r' || C == '\n');
  if (Ascii && !Label.startsWith(QLatin1String("utf-16"), Qt::CaseInsensitive) &&
      !Label.startsWith(QLatin1String("utf-32"), Qt::CaseInsensitive) &&
      !Label.startsWith(QLatin1String("ucs"), Qt::CaseInsensitive))
    return QString::fromLatin1(Bytes);
  const QString CharSet = KnownName(Label);
  if (CharSet.isEmpty() || IsAscii(CharSet) || FindCharSetIndex(CharSet) >= 0)
    return CharSetDecode(CharSet, Bytes);
  QStringDecoder Decoder(CharSet.toLatin1().constData());
  if (!Decoder.isValid())
    return AnsiToString(Bytes);
  return Decoder.decode(Bytes);
}

QByteArray MailCharsetEncode(const QString& CharSet, const QString& Text, bool* Lossy)
{
  bool Used = false;
  QByteArray Bytes;
  if (CharSet.isEmpty() || FindCharSetIndex(CharSet) >= 0)
    Bytes = CharSetEncode(CharSet.isEmpty() ? AnsiCharSet() : CharSet, Text, '?', Used);
  else
  {
    QStringEncoder Encoder(IsAscii(CharSet) ? "US-ASCII" : CharSet.toLatin1().constData());
    if (!Encoder.isValid())
      Bytes = CharSetEncode(AnsiCharSet(), Text, '?', Used);
    else
    {
      // A stateful set ends in its last mode; a trailing "A" forces the return to ASCII.
      Bytes = Encoder.encode(Text + QLatin1Char('A'));
      Bytes.chop(1);
      Used = Encoder.hasError();
    }
  }
  if (Lossy)
    *Lossy = Used || MailCharsetDecode(CharSet, Bytes) != Text;
  return Bytes;
}

bool MailCharsetCanEncode(const QString& CharSet, const QString& Text)
{
  bool Lossy = false;
  MailCharsetEncode(CharSet, Text, &Lossy);
  return !Lossy;
}
