#include "foundation/net/CloudCipher.h"

#include <QBuffer>
#include <QFileDevice>
#include <QScopeGuard>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace
{
constexpr qint64 CheckSize = 16;
constexpr qint64 BlockSize = 16;
constexpr qint64 ChunkSize = 1 << 20;

using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray Digest(const QByteArray& Bytes, const EVP_MD* Type)
{
  unsigned char Value[EVP_MAX_MD_SIZE];
  unsigned int Size = 0;
  if (!EVP_Digest(Bytes.constData(), size_t(Bytes.size()), Value, &Size, Type, nullptr))
    throw ECloudCipher(QStringLiteral("The hash could not be computed"));
  return QByteArray(reinterpret_cast<const char*>(Value), int(Size));
}

// The key lives only while one file is made or read, and is wiped when it goes.
struct TKey
{
  explicit TKey(const QString& Password) : Bytes(Digest(Password.toUtf8(), EVP_sha256())) {}
  ~TKey() { OPENSSL_cleanse(Bytes.data(), size_t(Bytes.size())); }
  QByteArray Bytes;
};

TCipherCtx NewCipher(const QString& Password, bool Encrypt)
{
  TCipherCtx Ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const TKey Key(Password);
  const unsigned char IV[BlockSize] = {};
  if (!Ctx || EVP_CipherInit_ex(Ctx.get(), EVP_aes_256_cbc(), nullptr,
                                reinterpret_cast<const unsigned char*>(Key.Bytes.constData()), IV, Encrypt ? 1 : 0) != 1)
    throw ECloudCipher(QStringLiteral("AES engine initialization failure"));
  return Ctx;
}

void Write(QIODevice& Dest, const char* Data, qint64 Size)
{
  if (Size > 0 && Dest.write(Data, Size) != Size)
    throw ECloudCipher(QStringLiteral("The file could not be written: ") + Dest.errorString());
}

void Truncate(QIODevice& Dest)
{
  if (auto* Buffer = qobject_cast<QBuffer*>(&Dest))
    Buffer->buffer().clear();
  else if (auto* File = qobject_cast<QFileDevice*>(&Dest))
    File->resize(0);
  Dest.seek(0);
}

// Runs the cipher over Source from its position to its end into Dest.
void Run(EVP_CIPHER_CTX* Ctx, QIODevice& Source, QIODevice& Dest)
{
  QByteArray In(ChunkSize, Qt::Uninitialized);
  QByteArray Out(ChunkSize + BlockSize, Qt::Uninitialized);
  auto* OutBytes = reinterpret_cast<unsigned char*>(Out.data());
  for (;;)
  {
    const qint64 Got = Source.read(In.data(), ChunkSize);
    if (Got < 0)
      throw ECloudCipher(QStringLiteral("The file could not be read: ") + Source.errorString());
    if (Got == 0)
      break;
    int Made = 0;
    if (EVP_CipherUpdate(Ctx, OutBytes, &Made, reinterpret_cast<const unsigned char*>(In.constData()), int(Got)) != 1)
      throw ECloudCipher(QStringLiteral("Invalid content"));
    Write(Dest, Out.constData(), Made);
  }
  int Made = 0;
  if (EVP_CipherFinal_ex(Ctx, OutBytes, &Made) != 1)
    throw ECloudCipher(QStringLiteral("Invalid content"));
  Write(Dest, Out.constData(), Made);
}
}

namespace CloudCipher
{
QByteArray CheckValue(const QString& Password)
{
  return Digest(Password.toUtf8(), EVP_md5());
}

bool PasswordMatches(const QByteArray& Header, const QString& Password)
{
  return Header.size() == CheckSize && Header == CheckValue(Password);
}

void EncryptFile(QIODevice& Source, QIODevice& Dest, const QString& Password)
{
  const TCipherCtx Ctx = NewCipher(Password, true);
  Truncate(Dest);
  const QByteArray Check = CheckValue(Password);
  Write(Dest, Check.constData(), Check.size());
  Run(Ctx.get(), Source, Dest);
}

void DecryptFile(QIODevice& Source, QIODevice& Dest, const QString& Password)
{
  const qint64 Size = Source.size() - Source.pos();
  if (Size % BlockSize != 0)
    throw ECloudCipher(QStringLiteral("Wrong stream size - must be multiple of 16"));
  if (Size == 0)
    return;
  const TCipherCtx Ctx = NewCipher(Password, false);
  // The plain bytes are held until the padding proved right, so that a damaged file leaves
  // Dest as it was.
  QBuffer Plain;
  Plain.open(QIODevice::WriteOnly);
  Run(Ctx.get(), Source, Plain);
  Write(Dest, Plain.data().constData(), Plain.data().size());
}
}
