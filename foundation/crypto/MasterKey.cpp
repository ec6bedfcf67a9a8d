/*
 * Turns a password into 32 key bytes and a 64-bit check value with one Argon2id run. Calibrate
 * picks a cost, TParams::New adds a random salt, ToText and FromText carry both as text, and
 * Derive does the run that ends in a TKey. FromText refuses costs above the caps, so parameters
 * that came through it are bounded before Derive asks for memory. The same password, cost and salt
 * must reach Derive again to give the same key and check value.
 */
#include "foundation/crypto/MasterKey.h"

#include "foundation/core/ServedWork.h"

#include "platform/core/Exception.h"
#include "platform/core/ProcessHardening.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace MasterKey
{
namespace
{
constexpr int CheckSize = 8;

// Argon2 calls this for its working memory. A null result comes back from argon2_ctx as an
// allocation error, which Run raises as an Exception.
int AllocateWorkMemory(uint8_t** Memory, size_t Size)
{
  *Memory = static_cast<uint8_t*>(ProcessHardening::AllocateSecret(Size));
  return *Memory ? ARGON2_OK : ARGON2_MEMORY_ALLOCATION_ERROR;
}

void FreeWorkMemory(uint8_t* Memory, size_t Size)
{
  ProcessHardening::FreeSecret(Memory, Size);
}

// One Argon2id run over raw bytes into Output.
void Run(const QByteArray& Password, const TParams& Params, uint8_t* Output, uint32_t OutputSize)
{
  argon2_context Context{};
  Context.out = Output;
  Context.outlen = OutputSize;
  Context.pwd = reinterpret_cast<uint8_t*>(const_cast<char*>(Password.constData()));
  Context.pwdlen = static_cast<uint32_t>(Password.size());
  Context.salt = reinterpret_cast<uint8_t*>(const_cast<char*>(Params.Salt.constData()));
  Context.saltlen = static_cast<uint32_t>(Params.Salt.size());
  Context.t_cost = Params.Cost.Iterations;
  Context.m_cost = Params.Cost.MemoryKiB;
  Context.lanes = Params.Cost.Lanes;
  Context.threads = Params.Cost.Lanes;
  // Version 0x13 is the v=19 that ToText writes and FromText demands; the three must change
  // together.
  Context.version = ARGON2_VERSION_13;
  Context.allocate_cbk = AllocateWorkMemory;
  Context.free_cbk = FreeWorkMemory;
  Context.flags = ARGON2_DEFAULT_FLAGS;
  const int Result = argon2_ctx(&Context, Argon2_id);
  if (Result != ARGON2_OK)
    throw Exception(
      QStringLiteral("The master key could not be made: %1.").arg(QString::fromLatin1(argon2_error_message(Result))));
}
}

QString TParams::ToText() const
{
  // A 16-byte salt takes 22 base64 characters once the two padding signs are dropped; FromText's
  // pattern admits no padding.
  return QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=%3$%4")
    .arg(Cost.MemoryKiB)
    .arg(Cost.Iterations)
    .arg(Cost.Lanes)
    .arg(QString::fromLatin1(Salt.toBase64(QByteArray::OmitTrailingEquals)));
}

bool TCost::Affordable() const
{
  // The product cap bites where the single caps do not: 1048576 KiB with 2 passes is just allowed,
  // with 3 passes refused.
  return Lanes <= MaxLanes && Iterations <= MaxIterations && MemoryKiB <= MaxMemoryKiB &&
         uint64_t(MemoryKiB) * Iterations <= MaxMemoryPassesKiB;
}

std::optional<TParams> TParams::FromText(const QString& Text, bool* TooCostly)
{
  if (TooCostly)
    *TooCostly = false;
  static const QRegularExpression Form(
    QStringLiteral("^\\$argon2id\\$v=19\\$m=([0-9]{1,10}),t=([0-9]{1,10}),p=([0-9]{1,10})\\$([A-Za-z0-9+/]+)$"));
  const QRegularExpressionMatch Match = Form.match(Text);
  if (!Match.hasMatch())
    return std::nullopt;
  TParams Params;
  bool Fits[3] = {};
  // Ten digits can exceed 32 bits, so the numbers are read as 64-bit and narrowed only after the
  // cap checks below.
  const qulonglong Memory = Match.captured(1).toULongLong(&Fits[0]);
  const qulonglong Iterations = Match.captured(2).toULongLong(&Fits[1]);
  const qulonglong Lanes = Match.captured(3).toULongLong(&Fits[2]);
  const auto Salt =
    QByteArray::fromBase64Encoding(Match.captured(4).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // Argon2 needs at least 8 KiB per lane: p=4 with m=31 is refused as malformed, and TooCostly
  // stays false.
  if (!Salt || !Fits[0] || !Fits[1] || !Fits[2] || Lanes < 1 || Iterations < 1 || Memory < 8 * Lanes ||
      (*Salt).size() < SaltSize || (*Salt).size() > 64)
    return std::nullopt;
  // Well formed, but asking more than this program runs.
  if (Memory > MaxMemoryKiB || Iterations > MaxIterations || Lanes > MaxLanes)
  {
    if (TooCostly)
      *TooCostly = true;
    return std::nullopt;
  }
  Params.Cost = {uint32_t(Memory), uint32_t(Iterations), uint32_t(Lanes)};
  Params.Salt = *Salt;
  if (!Params.Cost.Affordable())
  {
    if (TooCostly)
      *TooCostly = true;
    return std::nullopt;
  }
  return Params;
}

TParams TParams::New(const TCost& Cost)
{
  TParams Params;
  Params.Cost = Cost;
  Params.Salt = QByteArray(SaltSize, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(Params.Salt.data()), SaltSize) != 1)
    throw Exception(QStringLiteral("The system gave no random bytes for the master key."));
  return Params;
}

namespace
{
// Wipes the key bytes unless another holder (the connection keyed with them) shares them.
void WipeUnshared(QByteArray& Key)
{
  // On shared bytes data() would detach and wipe a fresh copy, leaving the real ones in place, so
  // only a sole holder wipes.
  if (!Key.isEmpty() && Key.isDetached())
    OPENSSL_cleanse(Key.data(), size_t(Key.size()));
}
}

TKey::~TKey()
{
  WipeUnshared(Key);
}

TKey::TKey(TKey&& Other) noexcept : Key(std::move(Other.Key)), Check(Other.Check)
{
  Other.Key = QByteArray();
  Other.Check = 0;
}

TKey& TKey::operator=(TKey&& Other) noexcept
{
  // Without this test a self-assignment would wipe the key it is meant to keep.
  if (this != &Other)
  {
    WipeUnshared(Key);
    Key = std::move(Other.Key);
    Check = Other.Check;
    Other.Key = QByteArray();
    Other.Check = 0;
  }
  return *this;
}

TKey Derive(const QString& Password, const TParams& Params)
{
  QByteArray Bytes = Password.toUtf8();
  // One run fills 40 bytes: the first 32 are the key, the last 8 the check value.
  uint8_t Output[KeySize + CheckSize];
  try
  {
    Run(Bytes, Params, Output, sizeof Output);
  }
  catch (...)
  {
    OPENSSL_cleanse(Bytes.data(), size_t(Bytes.size()));
    throw;
  }
  OPENSSL_cleanse(Bytes.data(), size_t(Bytes.size()));
  TKey Result;
  Result.Key = QByteArray(reinterpret_cast<const char*>(Output), KeySize);
  ProcessHardening::ExcludeFromCoreDump(Result.Key.constData(), size_t(Result.Key.size()));
  // Byte 32 becomes the lowest and byte 39 the highest, whatever the machine's byte order: 01 02
  // followed by zeros gives 513.
  uint64_t Check = 0;
  for (int I = CheckSize - 1; I >= 0; --I)
    Check = (Check << 8) | Output[KeySize + I];
  OPENSSL_cleanse(Output, sizeof Output);
  // 0 marks a vault without a master password.
  Result.Check = Check == 0 ? 1 : static_cast<int64_t>(Check);
  return Result;
}

TKey DeriveServed(const QString& Password, const TParams& Params)
{
  TKey Key;
  // The lambda writes to a local by reference, so this relies on Run returning only when the work
  // is done.
  TServedWork().Run([&] { Key = Derive(Password, Params); });
  return Key;
}

TCost Calibrate(double Seconds, uint32_t MemoryKiB)
{
  TParams Probe;
  Probe.Cost = {MemoryKiB, 1, 1};
  Probe.Salt = QByteArray(SaltSize, '\0');
  uint8_t Output[KeySize];
  // The quicker of two runs: the first one also pays for the pages the system hands out.
  double PerPass = 0;
  for (int Run = 0; Run < 2; ++Run)
  {
    const auto Start = std::chrono::steady_clock::now();
    MasterKey::Run(QByteArrayLiteral("calibration"), Probe, Output, sizeof Output);
    const double Took = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    PerPass = Run == 0 ? Took : std::min(PerPass, Took);
  }
  // Half a second at 0.12 s per pass gives 4.17, rounded to 4 passes. The floor of 1e-6 keeps the
  // divisor above zero.
  const auto Passes = static_cast<uint32_t>(std::lround(Seconds / std::max(PerPass, 1e-6)));
  // For 65536 KiB the product cap allows 32 passes, so MaxIterations wins with 20. Above 2 GiB the
  // quotient is 0, and the clamp's upper bound is raised to 1.
  const auto Most = static_cast<uint32_t>(std::min<uint64_t>(MaxIterations, MaxMemoryPassesKiB / std::max(MemoryKiB, 1u)));
  return {MemoryKiB, std::clamp<uint32_t>(Passes, 1, std::max(Most, 1u)), 1};
}

void WipeText(QString& Text)
{
  if (Text.isEmpty())
    return;
  // data() makes the copy our own first: another holder of a shared copy keeps its text.
  OPENSSL_cleanse(Text.data(), size_t(Text.size()) * sizeof(QChar));
  Text.clear();
}
}
