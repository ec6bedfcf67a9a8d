/*
 * Encrypts short settings values to hexadecimal text and back with AES-256-GCM. CryptString goes
 * through Encrypt, DecryptString through FromHex and Decrypt, and both take their key from
 * MachineKey. That reads the machine secret on first use, derives a key and a number from it with
 * HKDF, and keeps them in Cached under KeyMutex. SetCryptKeySource drops the cache, so the next
 * call derives from the new source. Failures come out as empty values or 0.
 */
#include "foundation/crypto/ProtectedValues.h"

#include "foundation/text/StringUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>

namespace
{
// A stored value is 28 bytes longer than its plain bytes: 5 become 12 + 5 + 16 = 33, or 66
// hexadecimal digits.
constexpr int KeySize = 32, NonceSize = 12, TagSize = 16;
// Bound into the tag but not stored. Encrypt and Decrypt must feed the same bytes, so changing
// this text makes existing values unreadable.
constexpr char AssociatedData[] = "ZELK Vault protected settings value";

using TKey = std::array<uint8_t, KeySize>;

// Reads at most Limit bytes; a file that holds more is not what we wrote.
std::optional<QByteArray> ReadSmallFile(const QString& path, qint64 Limit)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  // One byte beyond the limit is asked for, so that a longer file shows itself instead of being
  // cut to fit.
  QByteArray bytes = file.read(Limit + 1);
  if (bytes.size() > Limit)
  {
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    return std::nullopt;
  }
  return bytes;
}

// The per-user key file: 32 random bytes, created exclusively with mode 0600. A file of
// another size is left alone and gives no secret.
std::optional<QByteArray> KeyFileSecret(const QString& path)
{
  if (path.isEmpty())
    return std::nullopt;
  // The second round serves a lost race: O_EXCL fails with EEXIST when another process created the
  // file in between, and the next round reads that file.
  for (int attempt = 0; attempt < 2; ++attempt)
  {
    if (QFileInfo::exists(path))
    {
      auto bytes = ReadSmallFile(path, KeySize);
      if (bytes && bytes->size() == KeySize)
        return bytes;
      if (bytes)
        OPENSSL_cleanse(bytes->data(), size_t(bytes->size()));
      return std::nullopt;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
      return std::nullopt;
    QByteArray bytes(KeySize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), KeySize) != 1)
      return std::nullopt;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
      OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
      if (errno == EEXIST)
        continue; // another process made it first: read theirs
      return std::nullopt;
    }
    // The key counts as made only once it is on disk; values encrypted under a key that was then
    // lost could not be read again.
    const bool written = ::write(fd, bytes.constData(), size_t(KeySize)) == KeySize && ::fsync(fd) == 0;
    ::close(fd);
    // A short file left behind would be refused for its size on later calls and block the creation
    // of a new one.
    if (!written)
    {
      ::unlink(name.constData());
      OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
      return std::nullopt;
    }
    return bytes;
  }
  return std::nullopt;
}

// The id is trimmed, so a trailing newline does not change the key. The key file is used as it is,
// because its random bytes may happen to be whitespace.
std::optional<QByteArray> MachineSecret(const TCryptKeySource& source)
{
  if (!source.MachineIdFile.isEmpty())
  {
    auto id = ReadSmallFile(source.MachineIdFile, 4096);
    if (id && !id->trimmed().isEmpty())
      return id->trimmed();
  }
  return KeyFileSecret(source.KeyFile);
}

// HKDF gives independent outputs for different info labels, so one secret yields both the key and
// the public number. Changing the digest, salt or label changes the output, and with it the key of
// stored values.
bool Derive(const QByteArray& secret, const char* info, uint8_t* out, size_t size)
{
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
  if (!kdf)
    return false;
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
  if (!ctx)
    return false;
  char digest[] = "SHA256";
  char salt[] = "ZELK Vault";
  OSSL_PARAM params[] = {
    OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
    OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(secret.constData()), size_t(secret.size())),
    OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt, sizeof salt - 1),
    OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info), strlen(info)),
    OSSL_PARAM_construct_end()};
  return EVP_KDF_derive(ctx.get(), out, size, params) == 1;
}

// The derived key and machine number, made once per key source.
struct TMachineKey
{
  bool Valid = false;
  TKey Key{};
  uint32_t Number = 0;
};

std::mutex KeyMutex;
std::optional<TCryptKeySource> CurrentSource; // the default until SetCryptKeySource
std::optional<TMachineKey> Cached;

// The caller must hold KeyMutex; locking it here as well would deadlock, since it is not
// recursive.
void Forget()
{
  if (Cached)
    OPENSSL_cleanse(Cached->Key.data(), Cached->Key.size());
  Cached.reset();
}

// Returns a copy made under the lock, so a SetCryptKeySource on another thread cannot wipe a key
// in use. Encrypt and Decrypt wipe their copies.
TMachineKey MachineKey()
{
  std::lock_guard lock(KeyMutex);
  if (!Cached)
  {
    if (!CurrentSource)
      CurrentSource = DefaultCryptKeySource();
    TMachineKey key;
    if (auto secret = MachineSecret(*CurrentSource))
    {
      uint8_t number[4];
      key.Valid = Derive(*secret, "protected settings values", key.Key.data(), key.Key.size()) &&
                  Derive(*secret, "machine number", number, sizeof number);
      // The bytes are read only when both derivations succeeded; otherwise they may be
      // uninitialized.
      key.Number = key.Valid ? qFromLittleEndian<quint32>(number) : 0;
      OPENSSL_cleanse(secret->data(), size_t(secret->size()));
    }
    // A failure is cached too: with no secret found, later calls do not look again until
    // SetCryptKeySource is called.
    Cached = key;
    OPENSSL_cleanse(key.Key.data(), key.Key.size());
  }
  return *Cached;
}

using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray Encrypt(const QByteArray& plain)
{
  if (plain.isEmpty())
    return {};
  TMachineKey key = MachineKey();
  if (!key.Valid)
    return {};
  QByteArray out(NonceSize + plain.size() + TagSize, Qt::Uninitialized);
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  auto* body = nonce + NonceSize;
  TCipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0, tail = 0;
  // The order matters: associated data goes in with a null output before the text, and the tag
  // exists only after the final step. The nonce is drawn anew for each call, because GCM breaks
  // when one repeats under the same key; equal values therefore encrypt differently.
  const bool ok = ctx && RAND_bytes(nonce, NonceSize) == 1 &&
                  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Key.data(), nonce) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(AssociatedData),
                                    int(sizeof AssociatedData - 1)) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                                    int(plain.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx.get(), body + len, &tail) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, body + plain.size()) == 1;
  OPENSSL_cleanse(key.Key.data(), key.Key.size());
  return ok ? out : QByteArray();
}

QByteArray Decrypt(const QByteArray& stored)
{
  // Exactly 28 bytes would hold an empty text, which Encrypt does not produce.
  if (stored.size() <= NonceSize + TagSize)
    return {};
  TMachineKey key = MachineKey();
  if (!key.Valid)
    return {};
  const auto* nonce = reinterpret_cast<const unsigned char*>(stored.constData());
  const auto* body = nonce + NonceSize;
  const int size = int(stored.size()) - NonceSize - TagSize;
  QByteArray plain(size, Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  TCipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0, tail = 0;
  // The tag must be set before the final step, which compares it. Until that succeeds, the output
  // holds unverified text, so a failure wipes it.
  const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Key.data(), nonce) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(AssociatedData),
                                    int(sizeof AssociatedData - 1)) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), out, &len, body, size) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize,
                                      const_cast<unsigned char*>(body + size)) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), out + len, &tail) == 1;
  OPENSSL_cleanse(key.Key.data(), key.Key.size());
  if (!ok)
  {
    OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    return {};
  }
  return plain;
}

QByteArray FromHex(const QByteArray& hex)
{
  // "4A7" gives one byte, 16 * 4 + 10 = 74; the last digit is dropped by the division.
  QByteArray bytes(hex.size() / 2, Qt::Uninitialized);
  for (int i = 0; i < bytes.size(); ++i)
    bytes[i] = char(16 * HexChar(hex[2 * i]) + HexChar(hex[2 * i + 1]));
  return bytes;
}

// "user|a|b" splits into "user" and "a|b". A failed decryption arrives as empty text, so Login
// becomes empty and Password keeps its old content.
template <class TText>
void SplitLoginPass(const TText& text, TText& Login, TText& Password)
{
  const auto bar = text.indexOf('|');
  if (bar < 0)
  {
    Login = text;
    return;
  }
  Login = text.left(bar);
  Password = text.mid(bar + 1);
}
}

TCryptKeySource DefaultCryptKeySource()
{
  return {QStringLiteral("/etc/machine-id"),
          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/ZELK Vault/machine.key")};
}

void SetCryptKeySource(const TCryptKeySource& Source)
{
  // Source and cache change under one lock, so no thread can pair the new source with the old key.
  std::lock_guard lock(KeyMutex);
  CurrentSource = Source;
  Forget();
}

// The first call may read the secret from disk and even create the key file.
uint32_t GetCryptKey()
{
  return MachineKey().Number;
}

QByteArray CryptString(const QByteArray& Value)
{
  return Encrypt(Value).toHex().toUpper();
}

QString CryptString(const QString& Value)
{
  return QString::fromLatin1(CryptString(Value.toUtf8()));
}

QByteArray DecryptString(const QByteArray& Hex)
{
  return Hex.isEmpty() ? QByteArray() : Decrypt(FromHex(Hex));
}

QString DecryptString(const QString& Hex)
{
  // Characters beyond Latin-1 are no digits either way; toLatin1 turns them into "?".
  return QString::fromUtf8(DecryptString(Hex.toLatin1()));
}

// Splitting the raw bytes is sound for UTF-8, where the byte of "|" never occurs inside a longer
// character.
void DecryptLoginPass(const QByteArray& Hex, QByteArray& Login, QByteArray& Password)
{
  SplitLoginPass(DecryptString(Hex), Login, Password);
}

void DecryptLoginPass(const QString& Hex, QString& Login, QString& Password)
{
  SplitLoginPass(DecryptString(Hex), Login, Password);
}
