/*
 * Computes RIPEMD-128 and RIPEMD-256 digests of data that may arrive in pieces. The order of calls
 * is Init, Calc any number of times, Done, then DigestKey. THash_MD4 collects the input into
 * 64-byte blocks and adds the padding, while the derived classes supply the starting values and
 * the Transform that mixes one block into FDigest.
 */
#include "foundation/crypto/Hash.h"

#include <openssl/crypto.h>

#include "foundation/crypto/ByteOrder.h"

#include <cstring>
#include <bit>

namespace
{
// The four boolean functions of the rounds, indexed by round.
inline uint32_t F(int round, uint32_t x, uint32_t y, uint32_t z)
{
  // Case 1 takes each bit from y where x is set and from z elsewhere; the default case lets z
  // choose between x and y in the same way.
  switch (round)
  {
  case 0: return x ^ y ^ z;
  case 1: return (x & y) | (~x & z);
  case 2: return (x | ~y) ^ z;
  default: return (x & z) | (y & ~z);
  }
}

// Message word order and rotation amounts of the left and right lines, 4 rounds of 16 steps.
constexpr uint8_t RL[64] = {
  0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
  7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8,
  3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12,
  1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2};
constexpr uint8_t RR[64] = {
  5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12,
  6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2,
  15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13,
  8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14};
constexpr uint8_t SL[64] = {
  11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8,
  7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12,
  11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5,
  11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12};
constexpr uint8_t SR[64] = {
  8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6,
  9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11,
  9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5,
  15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8};
constexpr uint32_t KL[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
constexpr uint32_t KR[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// One 16-step round of both lines; the right line runs the functions in reverse order.
inline void Round(int round, const uint32_t* X, uint32_t* L, uint32_t* R)
{
  // The tables hold all four rounds in a row, so round 2 uses the entries 32 to 47.
  for (int j = round * 16; j < round * 16 + 16; ++j)
  {
    uint32_t t = std::rotl(L[0] + F(round, L[1], L[2], L[3]) + X[RL[j]] + KL[round], SL[j]);
    L[0] = L[3]; L[3] = L[2]; L[2] = L[1]; L[1] = t;
    t = std::rotl(R[0] + F(3 - round, R[1], R[2], R[3]) + X[RR[j]] + KR[round], SR[j]);
    R[0] = R[3]; R[3] = R[2]; R[2] = R[1]; R[1] = t;
  }
}

void LoadBlock(const uint8_t* Block, uint32_t* X)
{
  for (int i = 0; i < 16; ++i)
    X[i] = LoadLE(Block + 4 * i);
}
}

THash_MD4::~THash_MD4()
{
  // OPENSSL_cleanse is used because the compiler may drop a plain memset of memory that is about
  // to go away.
  OPENSSL_cleanse(FDigest, sizeof FDigest);
  OPENSSL_cleanse(FBuffer, sizeof FBuffer);
}

void THash_MD4::Init()
{
  std::memset(FBuffer, 0, sizeof FBuffer);
  std::memset(FDigest, 0, sizeof FDigest);
  FCount = 0;
  // Must follow the memset of FDigest, which would otherwise erase the starting values.
  InitDigest();
}

void THash_MD4::Calc(const void* Data, size_t DataSize)
{
  auto* p = static_cast<const uint8_t*>(Data);
  // Taken before FCount grows, as it tells how many bytes wait in FBuffer. After 70 bytes 6 are
  // waiting; a further 60 fill the block with 58 and leave 2.
  size_t used = FCount % 64;
  FCount += uint32_t(DataSize);
  if (used)
  {
    size_t take = std::min(DataSize, 64 - used);
    std::memcpy(FBuffer + used, p, take);
    p += take;
    DataSize -= take;
    // The block is not full yet, so it must not reach Transform; the bytes wait for the next call
    // or for Done.
    if (used + take < 64)
      return;
    Transform(FBuffer);
  }
  for (; DataSize >= 64; p += 64, DataSize -= 64)
    Transform(p);
  std::memcpy(FBuffer, p, DataSize);
}

void THash_MD4::Done()
{
  size_t used = FCount % 64;
  // There is room for the marker byte, since Calc leaves at most 63 bytes waiting.
  FBuffer[used++] = 0x80;
  std::memset(FBuffer + used, 0, 64 - used);
  // The bit length needs the last 8 bytes of a block. With 55 bytes waiting the marker makes 56
  // and the length still fits; with 56 it does not, and a further block is added.
  if (used > 56)
  {
    Transform(FBuffer);
    std::memset(FBuffer, 0, 64);
  }
  uint64_t bits = uint64_t(FCount) * 8;
  for (int i = 0; i < 8; ++i)
    FBuffer[56 + i] = uint8_t(bits >> (8 * i));
  Transform(FBuffer);
  // Only the input is cleared here; FDigest stays for DigestKey.
  OPENSSL_cleanse(FBuffer, sizeof FBuffer);
}

QByteArray THash_MD4::DigestKey() const
{
  QByteArray digest(DigestKeySize(), Qt::Uninitialized);
  // Each word goes out lowest byte first: 0x67452301 becomes 01 23 45 67.
  for (int i = 0; i < digest.size(); ++i)
    digest[i] = char(FDigest[i / 4] >> (8 * (i % 4)));
  return digest;
}

std::unique_ptr<THash> THash_RipeMD128::Create() { return std::make_unique<THash_RipeMD128>(); }

void THash_RipeMD128::InitDigest()
{
  FDigest[0] = 0x67452301;
  FDigest[1] = 0xEFCDAB89;
  FDigest[2] = 0x98BADCFE;
  FDigest[3] = 0x10325476;
}

void THash_RipeMD128::Transform(const uint8_t* Block)
{
  uint32_t X[16];
  LoadBlock(Block, X);
  uint32_t L[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
  uint32_t R[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
  for (int round = 0; round < 4; ++round)
    Round(round, X, L, R);
  // Held in t because the old FDigest[0] is still needed for FDigest[3]. Each new word adds one
  // old word and one word from each line, all at different positions.
  uint32_t t = FDigest[1] + L[2] + R[3];
  FDigest[1] = FDigest[2] + L[3] + R[0];
  FDigest[2] = FDigest[3] + L[0] + R[1];
  FDigest[3] = FDigest[0] + L[1] + R[2];
  FDigest[0] = t;
  // X is a copy of the message, which may be a password, so it is cleared after every block.
  OPENSSL_cleanse(X, sizeof X);
}

std::unique_ptr<THash> THash_RipeMD256::Create() { return std::make_unique<THash_RipeMD256>(); }

void THash_RipeMD256::InitDigest()
{
  constexpr uint32_t init[8] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567};
  std::memcpy(FDigest, init, sizeof init);
}

void THash_RipeMD256::Transform(const uint8_t* Block)
{
  uint32_t X[16];
  LoadBlock(Block, X);
  uint32_t L[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
  // The right line starts from its own four words, unlike the 128-bit form, where both lines start
  // from the same ones.
  uint32_t R[4] = {FDigest[4], FDigest[5], FDigest[6], FDigest[7]};
  // After each round one chaining word moves between the lines: A, then B, C and D.
  for (int round = 0; round < 4; ++round)
  {
    Round(round, X, L, R);
    std::swap(L[round], R[round]);
  }
  // Each line is added to its own half; the swaps above are the only exchange between the two.
  for (int i = 0; i < 4; ++i)
  {
    FDigest[i] += L[i];
    FDigest[4 + i] += R[i];
  }
  OPENSSL_cleanse(X, sizeof X);
}
