/*
 * Computes MD5 through OpenSSL. The other three functions all end in GetHash, and text is first
 * turned into little-endian bytes so that its digest does not depend on the host's byte order.
 */
#include "foundation/crypto/ContentHash.h"

#include <QtEndian>
#include <openssl/evp.h>

#include <stdexcept>

QByteArray GetHash(const void* Buffer, size_t Length)
{
  QByteArray digest(16, Qt::Uninitialized);
  unsigned int size = 0;
  if (!EVP_Digest(Buffer, Length, reinterpret_cast<unsigned char*>(digest.data()), &size, EVP_md5(), nullptr) ||
      size != 16)
    throw std::runtime_error("MD5 is not available from OpenSSL");
  return digest;
}

int64_t GetHashInt64(const void* Buffer, size_t Length)
{
  return qFromLittleEndian<qint64>(GetHash(Buffer, Length).constData());
}

namespace
{
QByteArray Utf16LE(const QString& Text)
{
  QByteArray bytes(Text.size() * 2, Qt::Uninitialized);
  qToLittleEndian<char16_t>(Text.utf16(), Text.size(), bytes.data());
  return bytes;
}
}

QByteArray GetStrHash(const QString& Text)
{
  const QByteArray bytes = Utf16LE(Text);
  return GetHash(bytes.constData(), size_t(bytes.size()));
}

int64_t GetStrHashInt64(const QString& Text)
{
  // Without this test an empty text would give the start of the MD5 of zero bytes, which is not 0.
  if (Text.isEmpty())
    return 0;
  return qFromLittleEndian<qint64>(GetStrHash(Text).constData());
}
