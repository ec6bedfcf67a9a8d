#pragma once

#include <QByteArray>
#include <QString>

// Encoded words of mail headers (RFC 2047): "=?charset?B?…?=" and "=?charset?Q?…?=".
namespace EncodedWords
{
// The raw header value as text: encoded words decoded in their own charsets (adjacent words
// of one charset are joined before decoding, so a character split between them survives;
// blanks between two encoded words disappear); other 8-bit bytes read in CharSet (empty: the
// configured code page). Malformed words stay as written.
QString DecodeHeader(const QByteArray& Raw, const QString& CharSet = {});
// Text as a header value: ASCII text as it stands, anything else as base64 encoded words in
// CharSet (UTF-8 when it is empty or cannot hold the text), each word whole characters and at
// most 75 octets, the words separated by CR LF and a blank (a folded header).
QByteArray EncodeHeader(const QString& Text, const QString& CharSet = {});
}
