/*
 * Encrypts and decrypts 16-byte blocks with the AES round function, by lookup tables built at
 * compile time or by the processor's AES instructions. SetupKey has to run first: it expands the
 * key into an encryption and a decryption schedule, and both ways of coding read those same
 * schedules. Encode and Decode ask Hardware() on every call and fall back to the tables when it
 * says no, with the same resulting bytes.
 */
#include "foundation/crypto/CipherRijndael.h"

#include "foundation/crypto/ByteOrder.h"
#include "foundation/crypto/GaloisField.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZELK_AES_INSTRUCTIONS 1
#endif

namespace
{
// S and Si are the S-box and its inverse. Te and Td hold, for one state byte, the S-box step and
// the column mixing together as a whole column, so a round costs four lookups and four xors per
// word. Index k of Te and Td is the byte's row in the column.
struct TTables
{
  uint8_t S[256];
  uint8_t Si[256];
  uint32_t Te[4][256];
  uint32_t Td[4][256];
};

// Each S-box entry is the field inverse xored with its four left rotations and then with 0x63. For
// i = 1 the inverse is 1, the rotations give 0x1F, and S[1] becomes 0x7C.
constexpr TTables MakeTables()
{
  TTables t{};
  constexpr std::array<uint8_t, 256> inverses = GFInverses(3, 0x1B);
  for (int i = 0; i < 256; ++i)
  {
    const uint8_t inv = inverses[i];
    uint8_t s = inv;
    for (int r = 1; r <= 4; ++r)
      s ^= uint8_t((inv << r) | (inv >> (8 - r)));
    s ^= 0x63;
    t.S[i] = s;
    t.Si[s] = uint8_t(i);
  }
  // This needs a loop of its own: Si is filled in the order of the S-box values, so it is complete
  // only when the first loop has ended.
  for (int i = 0; i < 256; ++i)
  {
    const uint8_t s = t.S[i];
    // For i = 0, s is 0x63, twice that is 0xC6 and three times is 0xA5, so e is 0xC66363A5.
    // Te[1][0] is the same word rotated right by 8, 0xA5C66363.
    const uint32_t e = uint32_t(GFMul(s, 2, 0x1B)) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 | GFMul(s, 3, 0x1B);
    const uint8_t si = t.Si[i];
    const uint32_t d = uint32_t(GFMul(si, 14, 0x1B)) << 24 | uint32_t(GFMul(si, 9, 0x1B)) << 16 | uint32_t(GFMul(si, 13, 0x1B)) << 8 |
                       GFMul(si, 11, 0x1B);
    for (int k = 0; k < 4; ++k)
    {
      t.Te[k][i] = std::rotr(e, 8 * k);
      t.Td[k][i] = std::rotr(d, 8 * k);
    }
  }
  return t;
}

constexpr TTables T = MakeTables();

inline uint32_t SubWord(uint32_t w)
{
  return uint32_t(T.S[w >> 24]) << 24 | uint32_t(T.S[(w >> 16) & 0xFF]) << 16 |
         uint32_t(T.S[(w >> 8) & 0xFF]) << 8 | T.S[w & 0xFF];
}

inline uint32_t RotWord(uint32_t w) { return (w << 8) | (w >> 24); }

// Byte 0 is the most significant one, matching LoadBE: B(0x11223344, 1) is 0x22.
inline uint8_t B(uint32_t w, int i) { return uint8_t(w >> (24 - 8 * i)); }

#ifdef ZELK_AES_INSTRUCTIONS
// The processor's AES rounds: the same round function as the tables, so over the same round
// keys (the decryption keys already through InvMixColumns) they give the same blocks.
// The round keys are kept as words in the tables' byte order; the instructions take each
// word's bytes the other way round. The functions are built with AVX's encoding of the
// instructions: the older encoding pays for a change of state after every library copy that
// used the wide registers, which made a short value slower to code than with the tables.
using TRoundKeys = const uint32_t*;

// Key bytes 00 01 02 03 are kept as the word 0x00010203, which lies in memory as 03 02 01 00 here.
// Reversing each group of four restores the byte order the instructions expect.
__attribute__((target("aes,avx"))) inline __m128i RoundKey(TRoundKeys Keys, int Round)
{
  const __m128i Swap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Keys + 4 * Round)), Swap);
}

__attribute__((target("aes,avx"))) void EncodeWithInstructions(TRoundKeys Keys, int Rounds, uint8_t* Block)
{
  __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Block)), RoundKey(Keys, 0));
  for (int r = 1; r < Rounds; ++r)
    s = _mm_aesenc_si128(s, RoundKey(Keys, r));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Block), _mm_aesenclast_si128(s, RoundKey(Keys, Rounds)));
}

// Count blocks from In to Out, four side by side while four are left.
__attribute__((target("aes,avx"))) void DecodeWithInstructions(TRoundKeys Keys, int Rounds, const uint8_t* In,
                                                               uint8_t* Out, size_t Count)
{
  constexpr size_t Lanes = 4;
  for (; Count > 0;)
  {
    // Six blocks go as 4, 1 and 1. The rounds of four blocks do not depend on each other, so the
    // processor can overlap them.
    const size_t n = Count >= Lanes ? Lanes : 1;
    __m128i s[Lanes];
    // All blocks of a group are loaded before the first is stored, which lets In and Out be the
    // same buffer, as Decode uses it.
    for (size_t i = 0; i < n; ++i)
      s[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 16 * i)), RoundKey(Keys, 0));
    for (int r = 1; r < Rounds; ++r)
    {
      const __m128i k = RoundKey(Keys, r);
      for (size_t i = 0; i < n; ++i)
        s[i] = _mm_aesdec_si128(s[i], k);
    }
    const __m128i k = RoundKey(Keys, Rounds);
    for (size_t i = 0; i < n; ++i)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 16 * i), _mm_aesdeclast_si128(s[i], k));
    In += 16 * n;
    Out += 16 * n;
    Count -= n;
  }
}

bool ProcessorHasAES()
{
  // Tested once and remembered. Both features are required because the functions above are
  // compiled for both.
  static const bool Has = __builtin_cpu_supports("aes") && __builtin_cpu_supports("avx");
  return Has;
}
#endif
}

bool TCipher_Rijndael::Hardware() const
{
#ifdef ZELK_AES_INSTRUCTIONS
  // UseTablesOnly takes effect at the next block without a new key, since the schedules are the
  // same for both ways.
  return !FTablesOnly && ProcessorHasAES();
#else
  return false;
#endif
}

TCipher_Rijndael::TCipher_Rijndael() : TCipher({16, 32})
{
  // The base class gets the address and size of the whole struct, so key material kept outside
  // FUserData would not be covered.
  SetUserArea(&FUserData, sizeof FUserData);
}

TCipher_Rijndael::~TCipher_Rijndael() = default;

void TCipher_Rijndael::SetupKey(const uint8_t* Key, int Size)
{
  const TPaddedKey<32> padded(Key, Size);
  const uint8_t* key = padded.Bytes;
  // Lengths in between round up and use the zero padding: 20 bytes give nk = 6, 12 rounds and 52
  // words. The longest case, nk = 8, needs 60 words and fills Enc exactly.
  const int nk = Size <= 16 ? 4 : Size <= 24 ? 6 : 8;
  const int rounds = nk + 6;
  const int words = 4 * (rounds + 1);
  uint32_t* w = FUserData.Enc;
  for (int i = 0; i < nk; ++i)
    w[i] = LoadBE(key + 4 * i);
  uint32_t rcon = 0x01;
  if (nk < 8)
  {
    for (int i = nk; i < words; ++i)
    {
      uint32_t t = w[i - 1];
      // With nk = 4, w[4] is w[0] ^ SubWord(RotWord(w[3])) ^ 0x01000000, while w[5] is just w[1] ^
      // w[4].
      if (i % nk == 0)
      {
        t = SubWord(RotWord(t)) ^ (rcon << 24);
        // Doubling in the field, not a plain shift: after 0x80 comes 0x1B, then 0x36. A 16-byte
        // key uses all ten of these constants.
        rcon = GFMul(uint8_t(rcon), 2, 0x1B);
      }
      w[i] = w[i - nk] ^ t;
    }
  }
  else
  {
    // Groups of eight words, each made from the one before. Unlike AES-256 the first
    // chain runs through all eight words before word 4 takes SubWord of word 3, and
    // words 5 to 7 are chained a second time.
    for (int g = 8; g < words; g += 8)
    {
      uint32_t t[8];
      std::memcpy(t, w + g - 8, sizeof t);
      // t[7] is still the last word of the previous group here; the chain below changes it.
      t[0] ^= SubWord(RotWord(t[7])) ^ (rcon << 24);
      rcon = GFMul(uint8_t(rcon), 2, 0x1B);
      for (int i = 1; i < 8; ++i)
        t[i] ^= t[i - 1];
      // Word 4 already holds t[3] from the chain, so w[12] is w[4] ^ w[11] ^ SubWord(w[11]), where
      // AES-256 has no plain w[11] term.
      t[4] ^= SubWord(t[3]);
      for (int i = 5; i < 8; ++i)
        t[i] ^= t[i - 1];
      // The last group starts at word 56 of 60, so only four of its words are kept.
      std::memcpy(w + g, t, sizeof(uint32_t) * size_t(std::min(8, words - g)));
    }
  }
  // The decryption schedule: round keys in reverse order, the inner ones through
  // InvMixColumns so that decryption has the same shape as encryption.
  uint32_t* d = FUserData.Dec;
  for (int r = 0; r <= rounds; ++r)
    for (int c = 0; c < 4; ++c)
    {
      uint32_t k = w[4 * (rounds - r) + c];
      // The outer two keys are only xored in, with no column mixing next to them, and stay as they
      // are. For the others, S cancels the Si inside Td, which leaves InvMixColumns alone.
      if (r > 0 && r < rounds)
        k = T.Td[0][T.S[B(k, 0)]] ^ T.Td[1][T.S[B(k, 1)]] ^ T.Td[2][T.S[B(k, 2)]] ^ T.Td[3][T.S[B(k, 3)]];
      d[4 * r + c] = k;
    }
  FUserData.Rounds = rounds;
}

// Big-endian storing gives back the byte order of the key itself; 10 rounds yield 176 bytes.
QByteArray TCipher_Rijndael::RoundKeyBytes() const
{
  QByteArray bytes(16 * (FUserData.Rounds + 1), Qt::Uninitialized);
  for (int i = 0; i < bytes.size() / 4; ++i)
    StoreBE(reinterpret_cast<uint8_t*>(bytes.data()) + 4 * i, FUserData.Enc[i]);
  return bytes;
}

void TCipher_Rijndael::Encode(uint8_t* Block) const
{
#ifdef ZELK_AES_INSTRUCTIONS
  if (Hardware())
    return EncodeWithInstructions(FUserData.Enc, FUserData.Rounds, Block);
#endif
  const uint32_t* rk = FUserData.Enc;
  uint32_t s0 = LoadBE(Block) ^ rk[0], s1 = LoadBE(Block + 4) ^ rk[1];
  uint32_t s2 = LoadBE(Block + 8) ^ rk[2], s3 = LoadBE(Block + 12) ^ rk[3];
  const auto& Te = T.Te;
  for (int r = 1; r < FUserData.Rounds; ++r)
  {
    rk += 4;
    // Taking the bytes from s0, s1, s2 and s3 in turn is ShiftRows. The results go to t0 to t3
    // because every old word is still needed by the other three lines.
    const uint32_t t0 = Te[0][B(s0, 0)] ^ Te[1][B(s1, 1)] ^ Te[2][B(s2, 2)] ^ Te[3][B(s3, 3)] ^ rk[0];
    const uint32_t t1 = Te[0][B(s1, 0)] ^ Te[1][B(s2, 1)] ^ Te[2][B(s3, 2)] ^ Te[3][B(s0, 3)] ^ rk[1];
    const uint32_t t2 = Te[0][B(s2, 0)] ^ Te[1][B(s3, 1)] ^ Te[2][B(s0, 2)] ^ Te[3][B(s1, 3)] ^ rk[2];
    const uint32_t t3 = Te[0][B(s3, 0)] ^ Te[1][B(s0, 1)] ^ Te[2][B(s1, 2)] ^ Te[3][B(s2, 3)] ^ rk[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 4;
  // The last round has no column mixing, so it uses the bare S-box instead of Te.
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return (uint32_t(T.S[B(a, 0)]) << 24 | uint32_t(T.S[B(b, 1)]) << 16 | uint32_t(T.S[B(c, 2)]) << 8 |
            T.S[B(d, 3)]) ^ k;
  };
  StoreBE(Block, last(s0, s1, s2, s3, rk[0]));
  StoreBE(Block + 4, last(s1, s2, s3, s0, rk[1]));
  StoreBE(Block + 8, last(s2, s3, s0, s1, rk[2]));
  StoreBE(Block + 12, last(s3, s0, s1, s2, rk[3]));
}

// Overridden so that the instructions can take several blocks at once; with the tables the base
// class does the work.
void TCipher_Rijndael::DecodeBlocks(const uint8_t* In, uint8_t* Out, size_t Count) const
{
#ifdef ZELK_AES_INSTRUCTIONS
  if (Hardware())
    return DecodeWithInstructions(FUserData.Dec, FUserData.Rounds, In, Out, Count);
#endif
  TCipher::DecodeBlocks(In, Out, Count);
}

void TCipher_Rijndael::Decode(uint8_t* Block) const
{
#ifdef ZELK_AES_INSTRUCTIONS
  if (Hardware())
    return DecodeWithInstructions(FUserData.Dec, FUserData.Rounds, Block, Block, 1);
#endif
  const uint32_t* rk = FUserData.Dec;
  uint32_t s0 = LoadBE(Block) ^ rk[0], s1 = LoadBE(Block + 4) ^ rk[1];
  uint32_t s2 = LoadBE(Block + 8) ^ rk[2], s3 = LoadBE(Block + 12) ^ rk[3];
  const auto& Td = T.Td;
  for (int r = 1; r < FUserData.Rounds; ++r)
  {
    rk += 4;
    // The source words run the other way, s0, s3, s2, s1, which undoes the ShiftRows of Encode.
    const uint32_t t0 = Td[0][B(s0, 0)] ^ Td[1][B(s3, 1)] ^ Td[2][B(s2, 2)] ^ Td[3][B(s1, 3)] ^ rk[0];
    const uint32_t t1 = Td[0][B(s1, 0)] ^ Td[1][B(s0, 1)] ^ Td[2][B(s3, 2)] ^ Td[3][B(s2, 3)] ^ rk[1];
    const uint32_t t2 = Td[0][B(s2, 0)] ^ Td[1][B(s1, 1)] ^ Td[2][B(s0, 2)] ^ Td[3][B(s3, 3)] ^ rk[2];
    const uint32_t t3 = Td[0][B(s3, 0)] ^ Td[1][B(s2, 1)] ^ Td[2][B(s1, 2)] ^ Td[3][B(s0, 3)] ^ rk[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 4;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return (uint32_t(T.Si[B(a, 0)]) << 24 | uint32_t(T.Si[B(b, 1)]) << 16 | uint32_t(T.Si[B(c, 2)]) << 8 |
            T.Si[B(d, 3)]) ^ k;
  };
  StoreBE(Block, last(s0, s3, s2, s1, rk[0]));
  StoreBE(Block + 4, last(s1, s0, s3, s2, rk[1]));
  StoreBE(Block + 8, last(s2, s1, s0, s3, rk[2]));
  StoreBE(Block + 12, last(s3, s2, s1, s0, rk[3]));
}
