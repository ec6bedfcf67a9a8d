#pragma once

#include "platform/core/Exception.h"
#include "foundation/crypto/Hash.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Raised when a cipher codes data before it was given a key.
class ECipherException : public Exception
{
public:
  ECipherException(QString message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};

// The chaining mode. The vault codes every value in cmCTS, which keeps the data length
// for any length (a tail shorter than a block is XORed with the encrypted feedback);
// the stored data of every vault depends on it, so it is the only mode there is.
enum class TCipherMode
{
  cmCTS
};

// Base of the block ciphers of the value encryption.
//
// Use: InitKey(password bytes, Vector()) before each value, then EncodeBuffer or
// DecodeBuffer in place. InitKey hashes the key bytes with the hash class
// (THash_RipeMD256 unless SetHashClass chose another), keys the cipher with the first
// KeySize() bytes of the digest and sets the initial vector: passing the cipher's own
// Vector() gives a block of 0xFF bytes, passing nullptr gives the encryption of that
// block, any other pointer is copied as the vector. The chaining state carries from one
// coding call to the next until Done() or the next InitKey.
//
// InitKey remembers the schedule it built last; called again with the same key bytes,
// hash class and vector it restores that state instead of hashing and expanding the key
// again (same bytes out, a fraction of the cost, which matters because the value
// encryption keys the cipher before every value).
//
// A cipher object keeps chaining state and is used by one thread at a time.
class TCipher
{
public:
  virtual ~TCipher();
  TCipher(const TCipher&) = delete;
  TCipher& operator=(const TCipher&) = delete;

  virtual const char* ClassName() const = 0;

  int BufSize() const { return FBufSize; }  // block size in bytes
  int KeySize() const { return FKeySize; }  // largest key in bytes
  TCipherMode Mode() const { return FMode; }
  bool Initialized() const { return FFlags & FlagInitialized; }

  THashClass HashClass() const { return FHashClass; }
  void SetHashClass(THashClass Value); // nullptr selects THash_RipeMD256

  void InitKey(const QByteArray& Key, const void* IVector);
  // Keys the cipher with raw key bytes (a longer key is cut to KeySize()); the vector as
  // for InitKey.
  void Init(const void* Key, int Size, const void* IVector);

  // Code DataSize bytes from Source to Dest (the two may be the same buffer).
  // Throw ECipherException (ErrorCode 3) when the cipher has no key.
  void EncodeBuffer(const void* Source, void* Dest, size_t DataSize);
  void DecodeBuffer(const void* Source, void* Dest, size_t DataSize);

  void Done();    // back to the initial vector
  void Protect(); // wipe key schedule, vector and chaining state; uninitialised afterwards

  // The cipher's own vector buffer, for InitKey(Key, Vector()).
  const uint8_t* Vector() const { return FVector.data(); }

protected:
  struct TCipherContext
  {
    int BufSize;
    int KeySize;
  };
  explicit TCipher(const TCipherContext& Context);

  // The derived class names its key schedule area so that Protect can wipe it and
  // InitKey can keep and restore it.
  void SetUserArea(void* User, size_t UserSize);

  virtual void SetupKey(const uint8_t* Key, int Size) = 0; // build both schedules
  virtual void Encode(uint8_t* Block) const = 0;           // one block in place
  virtual void Decode(uint8_t* Block) const = 0;
  // Count whole blocks from In to Out (never the same buffer), each alone: a cipher that can
  // work on several blocks side by side does so here. Decoding, unlike encoding, needs no
  // block's result before the next block starts.
  virtual void DecodeBlocks(const uint8_t* In, uint8_t* Out, size_t Count) const;

  // Overwrites key material in a way the compiler cannot drop.
  static void Wipe(void* Data, size_t Size);

  // The key of SetupKey zero-padded to N bytes, wiped when it goes out of scope.
  template <size_t N>
  struct TPaddedKey
  {
    TPaddedKey(const uint8_t* Key, int Size)
    {
      if (Size > 0)
        std::memcpy(Bytes, Key, std::min(size_t(Size), N));
    }
    ~TPaddedKey() { Wipe(Bytes, N); }
    uint8_t Bytes[N] = {};
  };

private:
  enum : uint32_t
  {
    FlagKeyed = 1,
    FlagInitialized = 2,
  };

  void CheckInitialized() const;
  void CodeTail(const uint8_t* in, uint8_t* out, size_t size); // the last partial block
  void InitBegin(int& Size);
  void InitEnd(const void* IVector);
  void SaveKeyState(const QByteArray& Key, const void* IVector);
  bool RestoreKeyState(const QByteArray& Key, const void* IVector);
  void WipeKeyState();

  TCipherMode FMode = TCipherMode::cmCTS;
  std::unique_ptr<THash> FHash;
  THashClass FHashClass;
  int FKeySize;
  int FBufSize;
  std::vector<uint8_t> FBuffer, FVector, FFeedback;
  uint8_t* FUser = nullptr;
  size_t FUserSize = 0;
  uint32_t FFlags = 0;

  // The state InitKey produced last, with what produced it.
  struct TKeyState
  {
    bool Valid = false;
    QByteArray Key;
    THashClass HashClass = nullptr;
    int VectorKind = 0;        // 0 none, 1 own vector, 2 given bytes
    QByteArray GivenVector;
    std::vector<uint8_t> State; // schedule, vector, feedback, buffer
    uint32_t Flags = 0;
  } FKeyState;
};
