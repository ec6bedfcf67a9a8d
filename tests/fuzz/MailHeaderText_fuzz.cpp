// Header texts from senders: address lists, dates and encoded words are read without failing,
// and what the writers make of text reads back to it.
#include "FuzzSupport.h"

#include "model/mail/MailText.h"
#include "model/mail/mime/EncodedWords.h"
#include "model/mail/mime/InternetDate.h"
#include "model/mail/mime/MailAddress.h"

#include <QRegularExpression>

#include <fuzzer/FuzzedDataProvider.h>

namespace
{
// Tests UTF-16 units, so tab, CR and LF (9, 13 and 10) also make a text not plain; an empty text
// is plain.
bool IsPlainText(const QString& Text)
{
  for (const QChar C : Text)
    if (C.unicode() < 32 || C.unicode() == 127)
      return false;
  return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // The provider takes the number for the character set from the end of the input: a last byte of
  // 9 gives 9 % 7 = 2, "koi8-r". The bytes before it are the header.
  FuzzedDataProvider Input(data, size);
  static const char* const CharSets[] = {"", "UTF-8", "koi8-r", "iso-2022-jp", "shift_jis", "windows-1252", "bogus"};
  const QString CharSet = QString::fromLatin1(CharSets[Input.ConsumeIntegralInRange<size_t>(0, 6)]);
  const std::string Rest = Input.ConsumeRemainingBytesAsString();
  const QByteArray Raw(Rest.data(), qsizetype(Rest.size()));
  const QString Text = QString::fromUtf8(Raw);

  const QString Decoded = EncodedWords::DecodeHeader(Raw, CharSet);
  // The second decode is not told the character set, so the encoded header itself must carry what
  // is needed to read it.
  if (IsPlainText(Text))
    ZelkFuzz::CheckEqual(Text, EncodedWords::DecodeHeader(EncodedWords::EncodeHeader(Text, CharSet)),
                         "an encoded header decodes back");

  static const QRegularExpression Simple(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+$"));
  // A name with outer or doubled blanks is skipped, since simplified() would change it; so is an
  // address outside the simple pattern.
  for (const TMailAddress& Address : ParseMailAddresses(Raw, CharSet))
    if (Simple.match(Address.Address).hasMatch() && IsPlainText(Address.Name) &&
        Address.Name == Address.Name.simplified())
    {
      // Exactly one mailbox must come back, so a comma in the name, for example, must not split it
      // in two.
      const QList<TMailAddress> Back = ParseMailAddresses(FormatMailAddress(Address, CharSet), CharSet);
      ZelkFuzz::Check(Back.size() == 1 && Back[0] == Address, "a formatted mailbox reads back");
    }

  const QDateTime Moment = ParseInternetDate(Raw);
  ZelkFuzz::Check(!Moment.isValid() || (Moment.date().year() > 0 && Moment.date().year() < 10001),
                  "a date lies within the years of its text");
  // The results from here on are dropped; these calls only have to return on any text.
  StrInternetToLocalDateTime(Text);
  HeaderStrToDateTime(Text);
  ReplySubject(Decoded, false);
  GetSubValue(Text, QStringLiteral("charset"));
  FormatLinesMaxLength(Text, Input.remaining_bytes() % 2 == 0, 78);
  return 0;
}
