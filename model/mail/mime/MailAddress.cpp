/*
 * Turns address headers into pairs of name and address, and such pairs back into header bytes or
 * display text; both output forms share one quoting rule, but only the header form encodes names.
 */
#include "model/mail/mime/MailAddress.h"

#include "foundation/text/MailHeaders.h"
#include "model/mail/mime/EncodedWords.h"

QList<TMailAddress> ParseMailAddresses(const QByteArray& Raw, const QString& CharSet)
{
  QList<TMailAddress> Result;
  // Names are decoded after the list is split, so a comma inside an encoded word cannot split an
  // entry.
  for (const MailHeaders::TAddressEntry& Entry : MailHeaders::ParseAddressEntries(Raw))
    Result << TMailAddress{EncodedWords::DecodeHeader(Entry.Name, CharSet), QString::fromUtf8(Entry.Address)};
  return Result;
}

QList<TMailAddress> ParseMailAddresses(const QString& Text)
{
  return ParseMailAddresses(Text.toUtf8(), QStringLiteral("UTF-8"));
}

namespace
{
// A display name as a quoted string when one of its characters would end it or split the list.
QByteArray QuotedWhereNeeded(QByteArray Name)
{
  // Backslashes are doubled before quotes are escaped; the other order would double the
  // backslashes added for the quotes.
  for (const char C : Name)
    if (QByteArrayView("()<>[]:;@\\,.\"").contains(C))
      return '"' + Name.replace('\\', "\\\\").replace('"', "\\\"") + '"';
  return Name;
}
}

QByteArray FormatMailAddress(const TMailAddress& Address, const QString& CharSet)
{
  const QByteArray Mailbox = Address.Address.toUtf8();
  if (Address.Name.isEmpty())
    return Mailbox;
  QByteArray Name = EncodedWords::EncodeHeader(Address.Name, CharSet);
  // RFC 2047 bars encoded words from quoted strings, so an encoded name stays bare.
  if (!Name.startsWith("=?"))
    Name = QuotedWhereNeeded(Name);
  return Name + " <" + Mailbox + '>';
}

QString MailAddressText(const TMailAddress& Address)
{
  if (Address.Name.isEmpty())
    return Address.Address;
  return QString::fromUtf8(QuotedWhereNeeded(Address.Name.toUtf8())) + QStringLiteral(" <") + Address.Address + u'>';
}
