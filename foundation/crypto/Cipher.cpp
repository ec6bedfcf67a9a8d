#include "foundation/crypto/Cipher.h"

#include "platform/core/ProcessHardening.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

TCipher::TCipher(const TCipherContext& Context)
  : FHashClass(&THash_RipeMD256::Create), FKeySize(Context.KeySize), FBufSize(Context.BufSize),
    FBuffer(Context.BufSize), FVector(Context.BufSize), FFeedback(Context.BufSize)
{
  Protect();
}

TCipher::~TCipher()
{
  Protect();
}

void TCipher::Wipe(void* Data, size_t Size)
{
  OPENSSL_cleanse(Data, Size);
}

void TCipher::SetUserArea(void* User, size_t UserSize)
{
  FUser = static_cast<uint8_t*>(User);
  FUserSize = UserSize;
  OPENSSL_cleanse(FUser, FUserSize);
  ProcessHardening::ExcludeFromCoreDump(FUser, FUserSize);
}

void TCipher::SetHashClass(THashClass Value)
{
  if (!Value)
    Value = &THash_RipeMD256::Create;
  if (Value == FHashClass)
    return;
  FHash.reset();
  FHashClass = Value;
}

void TCipher::Protect()
{
  FFlags &= ~uint32_t(FlagKeyed | FlagInitialized);
  // OPENSSL_cleanse cannot be optimised away, unlike a plain overwrite of memory that is
  // filled again right after.
  OPENSSL_cleanse(FBuffer.data(), FBuffer.size());
  OPENSSL_cleanse(FVector.data(), FVector.size());
  OPENSSL_cleanse(FFeedback.data(), FFeedback.size());
  if (FUser)
    OPENSSL_cleanse(FUser, FUserSize);
  std::fill(FVector.begin(), FVector.end(), 0xFF);
  std::fill(FFeedback.begin(), FFeedback.end(), 0xFF);
  WipeKeyState();
}

void TCipher::InitBegin(int& Size)
{
  // Protect also forgets the remembered InitKey state; InitKey saves a new one afterwards.
  Protect();
  Size = std::clamp(Size, 0, FKeySize);
}

void TCipher::InitEnd(const void* IVector)
{
  if (IVector)
    std::memmove(FVector.data(), IVector, FVector.size()); // may be FVector itself
  else
    Encode(FVector.data());
  FFeedback = FVector;
  FFlags |= FlagInitialized;
}

void TCipher::Init(const void* Key, int Size, const void* IVector)
{
  // The vector may point into a buffer that Protect is about to wipe (our own vector):
  // that is the documented way to get a vector of 0xFF bytes, so no copy is taken first.
  InitBegin(Size);
  SetupKey(static_cast<const uint8_t*>(Key), Size);
  InitEnd(IVector);
}

void TCipher::InitKey(const QByteArray& Key, const void* IVector)
{
  if (RestoreKeyState(Key, IVector))
    return;
  // A vector given from outside must survive the Protect in Init.
  QByteArray given;
  const void* vector = IVector;
  if (IVector && IVector != FVector.data())
  {
    given = QByteArray(static_cast<const char*>(IVector), FBufSize);
    vector = given.constData();
  }
  if (!FHash)
    FHash = FHashClass();
  FHash->Init();
  FHash->Calc(Key.constData(), size_t(Key.size()));
  FHash->Done();
  QByteArray digest = FHash->DigestKey();
  Init(digest.constData(), std::min(FKeySize, int(digest.size())), vector);
  EncodeBuffer(digest.constData(), digest.data(), size_t(digest.size()));
  Done();
  FFlags |= FlagKeyed;
  OPENSSL_cleanse(digest.data(), size_t(digest.size()));
  SaveKeyState(Key, IVector);
}

void TCipher::Done()
{
  if (FFeedback != FVector)
  {
    FBuffer = FFeedback;
    FFeedback = FVector;
  }
}

void TCipher::CheckInitialized() const
{
  if (!(FFlags & FlagInitialized))
    throw ECipherException(QStringLiteral("%1 is not initialized call Init() or InitKey() before.")
                             .arg(QLatin1String(ClassName())),
                           3);
}

void TCipher::EncodeBuffer(const void* Source, void* Dest, size_t DataSize)
{
  CheckInitialized();
  auto* in = static_cast<const uint8_t*>(Source);
  auto* out = static_cast<uint8_t*>(Dest);
  const size_t b = size_t(FBufSize);
  uint8_t* buf = FBuffer.data();
  uint8_t* feedback = FFeedback.data();
  for (; DataSize >= b; DataSize -= b, in += b, out += b)
  {
    for (size_t i = 0; i < b; ++i)
      buf[i] = in[i] ^ feedback[i];
    Encode(buf);
    for (size_t i = 0; i < b; ++i)
    {
      feedback[i] ^= buf[i];
      out[i] = buf[i];
    }
  }
  CodeTail(in, out, DataSize);
}

void TCipher::CodeTail(const uint8_t* in, uint8_t* out, size_t size)
{
  if (!size)
    return;
  // Encryption and decryption alike: the tail is XORed with the encrypted feedback
  // (encrypted, also when decrypting), which becomes the new feedback.
  const size_t b = size_t(FBufSize);
  uint8_t* buf = FBuffer.data();
  uint8_t* feedback = FFeedback.data();
  std::memcpy(buf, feedback, b);
  Encode(buf);
  for (size_t i = 0; i < size; ++i)
    out[i] = in[i] ^ buf[i];
  for (size_t i = 0; i < b; ++i)
    feedback[i] ^= buf[i];
}

void TCipher::DecodeBlocks(const uint8_t* In, uint8_t* Out, size_t Count) const
{
  const size_t b = size_t(FBufSize);
  for (size_t i = 0; i < Count; ++i, In += b, Out += b)
  {
    std::memcpy(Out, In, b);
    Decode(Out);
  }
}

void TCipher::DecodeBuffer(const void* Source, void* Dest, size_t DataSize)
{
  CheckInitialized();
  auto* in = static_cast<const uint8_t*>(Source);
  auto* out = static_cast<uint8_t*>(Dest);
  const size_t b = size_t(FBufSize);
  uint8_t* feedback = FFeedback.data();
  // Every block's decoding depends on its ciphertext alone, so the blocks are decoded a run at
  // a time, side by side where the cipher can, and the chaining is applied afterwards.
  constexpr size_t RunBytes = 256;
  uint8_t plain[RunBytes];
  const size_t run = std::max<size_t>(RunBytes / b, 1) * b;
  while (DataSize >= b)
  {
    const size_t bytes = std::min(run, DataSize - DataSize % b);
    DecodeBlocks(in, plain, bytes / b);
    for (size_t block = 0; block < bytes; block += b)
      for (size_t i = 0; i < b; ++i)
      {
        const uint8_t c = in[block + i];  // read before writing: in and out may be one buffer
        out[block + i] = plain[block + i] ^ feedback[i];
        feedback[i] ^= c;
      }
    in += bytes;
    out += bytes;
    DataSize -= bytes;
  }
  OPENSSL_cleanse(plain, sizeof plain);
  CodeTail(in, out, DataSize);
}

namespace
{
int VectorKind(const void* IVector, const uint8_t* own)
{
  return !IVector ? 0 : IVector == own ? 1 : 2;
}
}

void TCipher::SaveKeyState(const QByteArray& Key, const void* IVector)
{
  TKeyState& s = FKeyState;
  s.Key = Key;
  s.Key.detach(); // a private copy that WipeKeyState can clear
  s.HashClass = FHashClass;
  s.VectorKind = VectorKind(IVector, FVector.data());
  // A vector given from outside was copied into ours unchanged.
  s.GivenVector = s.VectorKind == 2 ? QByteArray(reinterpret_cast<const char*>(FVector.data()), FBufSize)
                                    : QByteArray();
  s.State.resize(FUserSize + 3 * size_t(FBufSize));
  uint8_t* p = s.State.data();
  std::memcpy(p, FUser, FUserSize);
  p += FUserSize;
  for (const auto* block : {&FVector, &FFeedback, &FBuffer})
  {
    std::memcpy(p, block->data(), block->size());
    p += block->size();
  }
  s.Flags = FFlags;
  s.Valid = true;
  // The remembered key bytes and schedule are key material like the live schedule.
  ProcessHardening::ExcludeFromCoreDump(s.Key.constData(), size_t(s.Key.size()));
  ProcessHardening::ExcludeFromCoreDump(s.State.data(), s.State.size());
}

bool TCipher::RestoreKeyState(const QByteArray& Key, const void* IVector)
{
  const TKeyState& s = FKeyState;
  const int kind = VectorKind(IVector, FVector.data());
  if (!s.Valid || s.HashClass != FHashClass || s.VectorKind != kind || s.Key != Key)
    return false;
  if (kind == 2 && std::memcmp(s.GivenVector.constData(), IVector, size_t(FBufSize)) != 0)
    return false;
  const uint8_t* p = s.State.data();
  std::memcpy(FUser, p, FUserSize);
  p += FUserSize;
  for (auto* block : {&FVector, &FFeedback, &FBuffer})
  {
    std::memcpy(block->data(), p, block->size());
    p += block->size();
  }
  FFlags = s.Flags;
  return true;
}

void TCipher::WipeKeyState()
{
  TKeyState& s = FKeyState;
  if (!s.Key.isEmpty())
    OPENSSL_cleanse(s.Key.data(), size_t(s.Key.size()));
  if (!s.State.empty())
    OPENSSL_cleanse(s.State.data(), s.State.size());
  s = TKeyState();
}
