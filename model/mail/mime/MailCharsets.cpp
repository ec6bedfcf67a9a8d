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
