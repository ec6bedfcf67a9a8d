/*
 * Codes blocks with DES and two ciphers built on it, using tables computed at compile time that
 * merge each S-box with the permutation after it. SetupKey expands the key into round-key
 * schedules, in forward order for encryption and reversed for decryption, so the one routine
 * DESFunc serves both directions. Encode and Decode then only choose which schedules to run over
 * the block, and in what order. Each constructor registers its schedule area with TCipher, which
 * wipes, saves and restores it.
 */
#include "foundation/crypto/CipherDES.h"

#include "foundation/crypto/ByteOrder.h"

#include <cstring>
#include <bit>

namespace
{
// The tables of FIPS 46, bit 1 being the most significant bit.
constexpr uint8_t PBox[32] = {
  16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
  2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25};
constexpr uint8_t PC1[56] = {
  57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18,
  10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
  63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22,
  14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4};
constexpr uint8_t PC2[48] = {
  14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10,
  23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
  41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
  44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr uint8_t Shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t SBox[8][64] = {
  {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7,
   0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
   4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0,
   15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13},
  {15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10,
   3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
   0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15,
   13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9},
  {10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8,
   13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
   13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7,
   1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12},
  {7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15,
   13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
   10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4,
   3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14},
  {2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9,
   14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
   4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14,
   11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3},
  {12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11,
   10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
   9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6,
   4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13},
  {4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1,
   13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
   1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2,
   6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12},
  {13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7,
   1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
   7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8,
   2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}};

// out bit j (of outBits, from the top) := in bit table[j] (of inBits, from the top)
constexpr uint64_t Permute(uint64_t in, const uint8_t* table, int outBits, int inBits)
{
  // Table entries count from 1 at the top bit: with inBits 64, entry 1 shifts by 63 and entry 64
  // by 0.
  uint64_t out = 0;
  for (int j = 0; j < outBits; ++j)
    out = (out << 1) | ((in >> (inBits - table[j])) & 1);
  return out;
}

struct TTables
{
  uint32_t SP[8][64]; // S-box i with the P permutation applied to its output
};

constexpr TTables MakeTables()
{
  TTables t{};
  for (int i = 0; i < 8; ++i)
    for (int x = 0; x < 64; ++x)
    {
      // The outer two of the six bits choose the row, the middle four the column. For x = 37
      // (100101) that is row 3, column 2, which in the first S-box holds 8.
      const int row = ((x >> 4) & 2) | (x & 1), col = (x >> 1) & 0xF;
      // S-box i fills nibble i from the top. The permutation keeps the outputs of different boxes
      // on different bits, so DESFunc can join the eight lookups with OR.
      const uint64_t s = uint64_t(SBox[i][row * 16 + col]) << (28 - 4 * i);
      t.SP[i][x] = uint32_t(Permute(s, PBox, 32, 32));
    }
  return t;
}

constexpr TTables T = MakeTables();

// Exchanges the bits of b selected by mask with the bits of a that lie shift places higher.
inline void SwapMove(uint32_t& a, uint32_t& b, int shift, uint32_t mask)
{
  // w marks the selected positions where the two words differ, and flipping those in both
  // exchanges them. The same call made again undoes the exchange, which is what FinalPermutation
  // relies on.
  const uint32_t w = ((a >> shift) ^ b) & mask;
  b ^= w;
  a ^= w << shift;
}

// The initial permutation IP as five exchanges of bit groups between the halves, and its
// inverse as the same exchanges in reverse order.
inline void InitialPermutation(uint32_t& l, uint32_t& r)
{
  SwapMove(l, r, 4, 0x0F0F0F0F);
  SwapMove(l, r, 16, 0x0000FFFF);
  SwapMove(r, l, 2, 0x33333333);
  SwapMove(r, l, 8, 0x00FF00FF);
  SwapMove(l, r, 1, 0x55555555);
}

inline void FinalPermutation(uint32_t& l, uint32_t& r)
{
  SwapMove(l, r, 1, 0x55555555);
  SwapMove(r, l, 8, 0x00FF00FF);
  SwapMove(r, l, 2, 0x33333333);
  SwapMove(l, r, 16, 0x0000FFFF);
  SwapMove(l, r, 4, 0x0F0F0F0F);
}

}

void TCipher_1DES::MakeSchedule(const uint8_t* Key8, bool ForDecryption, TDESSchedule& Schedule)
{
  uint64_t key = 0;
  for (int i = 0; i < 8; ++i)
    key = (key << 8) | Key8[i];
  // PC1 contains no multiple of 8, which drops the lowest bit of every key byte. The remaining 56
  // bits split into two 28-bit halves.
  const uint64_t cd = Permute(key, PC1, 56, 64);
  uint32_t c = uint32_t(cd >> 28) & 0x0FFFFFFF, d = uint32_t(cd) & 0x0FFFFFFF;
  for (int r = 0; r < 16; ++r)
  {
    // The rotations add up from round to round. Each is within 28 bits: the top bit comes back in
    // at the bottom, and the mask removes its copy at bit 28.
    for (int s = 0; s < Shifts[r]; ++s)
    {
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    const uint64_t k = Permute(uint64_t(c) << 28 | d, PC2, 48, 56);
    // Decryption runs the same rounds with the keys in opposite order, so round 0's key goes to
    // slot 15.
    uint32_t* out = Schedule.K[ForDecryption ? 15 - r : r];
    out[0] = out[1] = 0;
    // Group i goes to word i & 1, byte i / 2 from the top. Group 5, for example, is k >> 12 and
    // lands in out[1] at bit 8, where DESFunc looks it up in SP[5].
    for (int i = 0; i < 8; ++i)
      out[i & 1] |= uint32_t((k >> (42 - 6 * i)) & 0x3F) << (24 - 8 * (i / 2));
  }
}

void TCipher_1DES::DESFunc(uint8_t* Block8, const TDESSchedule& Schedule)
{
  uint32_t l = LoadBE(Block8), r = LoadBE(Block8 + 4);
  InitialPermutation(l, r);
  for (const auto& k : Schedule.K)
  {
    // The expansion E takes the six bits around every four. R rotated right by 3 holds
    // groups 0, 2, 4 and 6 in the low six bits of its bytes, R rotated left by 1 groups
    // 1, 3, 5 and 7.
    const uint32_t even = std::rotr(r, 3) ^ k[0], odd = std::rotr(r, 31) ^ k[1];
    // The masks cut off the neighbouring bits of R that the rotation leaves in the top two bits of
    // each byte; the round keys are zero there.
    const uint32_t f = T.SP[0][(even >> 24) & 0x3F] | T.SP[2][(even >> 16) & 0x3F] | T.SP[4][(even >> 8) & 0x3F] |
                       T.SP[6][even & 0x3F] | T.SP[1][(odd >> 24) & 0x3F] | T.SP[3][(odd >> 16) & 0x3F] |
                       T.SP[5][(odd >> 8) & 0x3F] | T.SP[7][odd & 0x3F];
    const uint32_t t = r;
    r = l ^ f;
    l = t;
  }
  // The halves leave the last round exchanged.
  FinalPermutation(r, l);
  StoreBE(Block8, r);
  StoreBE(Block8 + 4, l);
}

TCipher_1DES::TCipher_1DES() : TCipher_1DES(TCipherContext{8, 8}) {}

TCipher_1DES::TCipher_1DES(const TCipherContext& Context) : TCipher(Context)
{
  // Needed for Protect to wipe the schedules and for InitKey to save and restore them.
  SetUserArea(&FUserData, sizeof FUserData);
}

TCipher_1DES::~TCipher_1DES() = default;

void TCipher_1DES::SetupKey(const uint8_t* Key, int Size)
{
  const TPaddedKey<8> key(Key, Size);
  MakeSchedule(key.Bytes, false, FUserData.Enc);
  MakeSchedule(key.Bytes, true, FUserData.Dec);
}

void TCipher_1DES::Encode(uint8_t* Block) const { DESFunc(Block, FUserData.Enc); }
void TCipher_1DES::Decode(uint8_t* Block) const { DESFunc(Block, FUserData.Dec); }

TCipher_3DES::TCipher_3DES(const TCipherContext& Context) : TCipher_1DES(Context)
{
  // Replaces the area the TCipher_1DES constructor registered, since TCipher keeps just one. The
  // inherited FUserData is not used here: SetupKey, Encode and Decode are all overridden to work
  // on FUserData3.
  SetUserArea(&FUserData3, sizeof FUserData3);
}

TCipher_3DES::~TCipher_3DES() = default;

void TCipher_3DES::SetupKey(const uint8_t* Key, int Size)
{
  const TPaddedKey<24> padded(Key, Size);
  const uint8_t* key = padded.Bytes;
  // The last three schedules undo the first three in reverse order. When K1 equals K2 the first
  // two steps cancel out, leaving single DES with K3.
  MakeSchedule(key, false, FUserData3.S[0]);
  MakeSchedule(key + 8, true, FUserData3.S[1]);
  MakeSchedule(key + 16, false, FUserData3.S[2]);
  MakeSchedule(key + 16, true, FUserData3.S[3]);
  MakeSchedule(key + 8, false, FUserData3.S[4]);
  MakeSchedule(key, true, FUserData3.S[5]);
}

void TCipher_3DES::Encode(uint8_t* Block) const
{
  for (int i = 0; i < 3; ++i)
    DESFunc(Block, FUserData3.S[i]);
}

void TCipher_3DES::Decode(uint8_t* Block) const
{
  for (int i = 3; i < 6; ++i)
    DESFunc(Block, FUserData3.S[i]);
}

namespace
{
// Of the words 0 1 2 3 4 5 it makes 0 2 1 3 4 5. It is its own inverse, so Encode and Decode share
// it.
void ExchangeMiddleWords(uint8_t* Block)
{
  uint8_t t[4];
  std::memcpy(t, Block + 4, 4);
  std::memcpy(Block + 4, Block + 8, 4);
  std::memcpy(Block + 8, t, 4);
}
}

// With a block size of 24, TCipher chains 24 bytes at a time and takes a 24-byte vector; only a
// remainder shorter than that goes through CodeTail.
TCipher_3TDES::TCipher_3TDES() : TCipher_3DES(TCipherContext{24, 24}) {}

TCipher_3TDES::~TCipher_3TDES() = default;

void TCipher_3TDES::Encode(uint8_t* Block) const
{
  for (int layer = 0; layer < 3; ++layer)
  {
    // The exchange happens between layers only, so twice per block, and not before the first or
    // after the last.
    if (layer)
      ExchangeMiddleWords(Block);
    for (int i = 0; i < 3; ++i)
      DESFunc(Block + 8 * i, FUserData3.S[layer]);
  }
}

void TCipher_3TDES::Decode(uint8_t* Block) const
{
  // Mirrors Encode: undo K3, exchange, undo K2, exchange, undo K1. The exchanges must sit at the
  // same two places, or the layers would not cancel.
  for (int layer = 3; layer < 6; ++layer)
  {
    if (layer > 3)
      ExchangeMiddleWords(Block);
    for (int i = 0; i < 3; ++i)
      DESFunc(Block + 8 * i, FUserData3.S[layer]);
  }
}
