#pragma once

#include <QByteArray>
#include <QList>

// Reading the header block of a stored mail message: 8-bit lines, unfolded values, Message-IDs
// and address lists.
namespace MailHeaders
{
// The header text split into lines at CR, LF or CR LF.
QList<QByteArray> SplitHeaderLines(const QByteArray& Headers);
// The value of the first header Name (compared without regard to case) from line StartIndex on:
// the rest of the line after the colon, trimmed, with each following line that begins with a
// blank or a TAB appended after one blank. Empty when no line before the first empty one has it.
QByteArray GetHeaderValue(const QByteArray& Name, const QList<QByteArray>& Lines, int StartIndex = 0);
// Text without one leading "<" and one trailing ">".
QByteArray RemoveBrackets(const QByteArray& Text);
// The same over a raw header text, split into lines first.
QByteArray GetHeaderValue(const QByteArray& Name, const QByteArray& Headers);

// One mailbox of an address list, its display name still raw (encoded words undecoded).
struct TAddressEntry
{
  QByteArray Name;
  QByteArray Address;
};
// The mailboxes of an address-list header ("Ann <ann@x.org>, "Doe, Bob" <b@y.org>,
// c@z.org (Carl), team: d@z.org;"): the address as written between its angle brackets (blanks
// and a source route dropped), or bare when it has none; the display name without quotes and
// escapes, its blanks collapsed; for a bare address, its comment serves as the name. A group
// gives its members, never its name; an empty group gives nothing.
QList<TAddressEntry> ParseAddressEntries(const QByteArray& Value);
// Their addresses alone.
QList<QByteArray> ParseAddressList(const QByteArray& Value);
}
