#pragma once

#include <QByteArray>
#include <QCryptographicHash>

// One blob as a vault stores it under a password. The value encryption treats a blob as one
// value: the chain runs on across the client's 65535-byte segments. The stored bytes, computed
// by the independent witness (the crypto tests check that), are pinned by their SHA-256;
// a blob encrypted segment by segment gives other bytes from offset 65535 on.
namespace ZelkTest
{
inline const QByteArray EncryptedBlobPassword = "blob key";
constexpr int EncryptedBlobCryptoAlg = 0;  // Rijndael-128
constexpr qsizetype EncryptedBlobSegment = 65535;

inline QByteArray EncryptedBlobPlain()
{
  QByteArray plain(EncryptedBlobSegment + 465, Qt::Uninitialized);
  for (qsizetype i = 0; i < plain.size(); ++i)
    plain[i] = char((i * 31) ^ (i >> 8));
  return plain;
}

inline const QByteArray EncryptedBlobStoredSha256 = "8fc8b8d0a5c0bed3e54b9e8174f32efb0f172216f67f622ed267d122b8813cea";

inline QByteArray Sha256Hex(const QByteArray& bytes)
{
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}
}
