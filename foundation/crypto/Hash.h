#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>

// The hash functions that turn a password into cipher key bytes (TCipher::InitKey).
// Both are the published RIPEMD-128 and RIPEMD-256 over the MD4-style block frame.
class THash
{
public:
  virtual ~THash() = default;

  virtual void Init() = 0;                                 // start a new digest
  virtual void Calc(const void* Data, size_t DataSize) = 0; // append bytes
  virtual void Done() = 0;                                 // finish; DigestKey() is then valid
  virtual QByteArray DigestKey() const = 0;                // the digest bytes
  virtual int DigestKeySize() const = 0;                   // 16 or 32
};

// A hash class stands for the Delphi-style class reference: it makes a fresh instance,
// and two classes are the same when their factories are.
using THashClass = std::unique_ptr<THash> (*)();

// The 64-byte block frame with a little-endian bit count, shared by the RIPEMD hashes.
class THash_MD4 : public THash
{
public:
  ~THash_MD4() override;
  void Init() override;
  void Calc(const void* Data, size_t DataSize) override;
  void Done() override;
  QByteArray DigestKey() const override;

protected:
  virtual void InitDigest() = 0;                   // the algorithm's initial chaining words
  virtual void Transform(const uint8_t* Block) = 0; // process one 64-byte block

  uint32_t FCount = 0; // bytes hashed so far (the bit count is taken modulo 2^32 bytes)
  uint8_t FBuffer[64] = {};
  uint32_t FDigest[10] = {};
};

class THash_RipeMD128 : public THash_MD4
{
public:
  static std::unique_ptr<THash> Create();
  int DigestKeySize() const override { return 16; }

protected:
  void InitDigest() override;
  void Transform(const uint8_t* Block) override;
};

class THash_RipeMD256 : public THash_MD4
{
public:
  static std::unique_ptr<THash> Create();
  int DigestKeySize() const override { return 32; }

protected:
  void InitDigest() override;
  void Transform(const uint8_t* Block) override;
};
