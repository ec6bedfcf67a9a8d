#pragma once

#include <QByteArray>
#include <QString>

#include "platform/core/Exception.h"

// A master password the phone cipher cannot use: longer than its 8-bit key position counts.
ZELK_DECLARE_EXCEPTION(EPhonePasswordTooLong, Exception)

// The cipher of the password fields on the phone wire. Each byte of the plain text is XORed
// with a byte of a fixed pad and a byte of the master password and sent as two upper-case
// hexadecimal digits. It is kept because the phone applications speak it; it is no protection:
// anyone who records one sync can recover the master password from a known field (see
// docs/MOBILE.md).
namespace PhoneCipher
{
// The longest master password, in UTF-8 bytes, that both directions key alike.
constexpr int MaxPasswordBytes = 255;

// The check text a phone enciphers with its master password to prove it.
QString CheckText();

// Raises EPhonePasswordTooLong for a password over MaxPasswordBytes. An empty password or an
// empty text gives the empty text.
QString Encrypt(const QString& password, const QString& decrypted);
QString Decrypt(const QString& password, const QString& encrypted);
// Whether a master password can key the cipher (not empty, at most MaxPasswordBytes).
bool IsUsablePassword(const QString& password);
}

// Hexadecimal text: "A1H" is 161 (a trailing "H" is allowed), any other character makes the
// value 0. Bytes are read two characters at a time; a last single character forms a byte alone.
int64_t HexToInt(const QString& text);
QByteArray HexToBytes(const QString& text);
