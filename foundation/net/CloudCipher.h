#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "platform/core/Exception.h"

// The encrypted files of the cloud store: a 16-byte check value, MD5 of the password's UTF-8
// bytes, followed by the content in AES-256-CBC with the key SHA-256 of the same bytes, a zero
// initialisation vector and PKCS#7 padding. Neither salt nor random IV: every copy of the program
// that ever wrote such a file must read it, so the form stays as it is (docs/CLOUD.md).
ZELK_DECLARE_EXCEPTION(ECloudCipher, Exception)

namespace CloudCipher
{
// The check value stored in front of a file made with Password.
QByteArray CheckValue(const QString& Password);

// Writes the check value and the encrypted bytes of Source, from its position to its end, to
// Dest, which is emptied first.
void EncryptFile(QIODevice& Source, QIODevice& Dest, const QString& Password);

// Decrypts the bytes of Source after its check value into Dest at Dest's position; Password must
// be the one the check value was made of (PasswordMatches). A cipher part that is no whole number
// of blocks, or a damaged last block, raises ECloudCipher and writes nothing.
void DecryptFile(QIODevice& Source, QIODevice& Dest, const QString& Password);

// Whether Header (the first 16 bytes of a file) is the check value of Password. A file shorter
// than the check value matches no password.
bool PasswordMatches(const QByteArray& Header, const QString& Password);
}
