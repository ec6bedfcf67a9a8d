#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One mailbox of an address list: its display name (decoded) and its address.
struct TMailAddress
{
  QString Name;
  QString Address;
  bool operator==(const TMailAddress&) const = default;
};

// Address lists of mail headers (RFC 5322): "Ann <ann@x.org>, "Doe, Bob" <b@y.org>,
// c@z.org (Carl), team: d@z.org, e@z.org;". Groups give their members (the group name is
// dropped, an empty group gives nothing); a comment serves as the name of a bare address;
// display names lose their quotes and escapes, and their encoded words (RFC 2047) are decoded,
// other 8-bit bytes read in CharSet. Nothing raises: an entry that is not understood gives its
// text as the address.
QList<TMailAddress> ParseMailAddresses(const QByteArray& Raw, const QString& CharSet = {});
// The same for text that is already decoded.
QList<TMailAddress> ParseMailAddresses(const QString& Text);
// One mailbox for a header: "Name <address>" with the name quoted or encoded as it needs,
// or the bare address.
QByteArray FormatMailAddress(const TMailAddress& Address, const QString& CharSet = {});
// One mailbox as the user reads and types it in an address field: the name as it is (never
// encoded), quoted where it holds a character that would split it, or the bare address.
QString MailAddressText(const TMailAddress& Address);
