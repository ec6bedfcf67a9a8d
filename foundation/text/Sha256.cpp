/*
 * Hashes a text with OpenSSL's one-shot digest call; should that fail, the answer is an empty
 * string instead of digits.
 */
#include "foundation/text/Sha256.h"

#include <QByteArray>
#include <openssl/evp.h>

QString SHA256Hash(const QString& Text)
{
  const QByteArray bytes = Text.toUtf8();
  unsigned char digest[32];
  unsigned int size = 0;
  if (!EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &size, EVP_sha256(), nullptr) || size != 32)
    return {};
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), 32).toHex().toUpper());
}
