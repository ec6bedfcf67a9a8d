#include "model/mail/mime/MailAddress.h"

#include "foundation/text/MailHeaders.h"
#include "model/mail/mime/EncodedWords.h"

QList<TMailAddress> ParseMailAddresses(const QByteArray& Raw, const QString& CharSet)
{
  QList<TMailAddress> Result;
  for (const MailHeaders::TAddressEntry& Entry : MailHeaders::ParseAddressEntries(Raw))
    Result << TMailAddress{EncodedWords::DecodeHeader(Entry.Name, CharSet), QString::fromUtf8(Entry.Address)};
  return Result;
}

QList<TMailAddress> ParseMailAddresses(const QString& Text)
{
  return ParseMailAddresses(Text.toUtf8(), QStringLiteral("UTF-8"));
}

QByteArray FormatMailAddress(const TMailAddress& Address, const QString& CharSet)
{
  const QByteArray Mailbox = Address.Address.toUtf8();
  if (Address.Name.isEmpty())
    return Mailbox;
  QByteArray Name = EncodedWords::EncodeHeader(Address.Name, CharSet);
  if (!Name.startsWith("=?"))
  {
    bool Special = false;
    for (const char C : Name)
      Special = Special || QByteArrayView("()<>[]:;@\\,.\"").contains(C);
    if (Special)
      Name = '"' + Name.replace('\\', "\\\\").replace('"', "\\\"") + '"';
  }
  return Name + " <" + Mailbox + '>';
}
