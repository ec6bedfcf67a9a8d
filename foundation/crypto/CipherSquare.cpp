#include "foundation/crypto/CipherSquare.h"

#include "foundation/crypto/ByteOrder.h"
#include "foundation/crypto/GaloisField.h"

#include <cstring>
#include <bit>

namespace
{
constexpr uint8_t Root = 0xF5; // the field polynomial of Square, 0x1F5, without its top bit

struct TTables
{
  uint8_t Se[256], Sd[256];
  uint32_t Phi[256];   // theta of one byte, for the round keys
  uint32_t Te[4][256]; // S-box then theta, rotated by 0, 8, 16 and 24 bits
  uint32_t Td[4][256]; // inverse S-box then inverse theta, likewise
};

constexpr uint32_t Column(uint8_t v, const uint8_t (&c)[4])
{
  return uint32_t(GFMul(v, c[3], Root)) << 24 | uint32_t(GFMul(v, c[2], Root)) << 16 | uint32_t(GFMul(v, c[1], Root)) << 8 | GFMul(v, c[0], Root);
}

constexpr TTables MakeTables()
{
  TTables t{};
  // The S-box is the inverse in GF(2^8), then an affine map whose matrix rows are below.
  constexpr std::array<uint8_t, 256> inverses = GFInverses(2, Root);
  constexpr uint8_t rows[8] = {0x01, 0x03, 0x05, 0x0F, 0x1F, 0x3D, 0x7B, 0xD6};
  for (int i = 0; i < 256; ++i)
  {
    const uint8_t inv = inverses[i];
    uint8_t v = 0xB1;
    for (int r = 0; r < 8; ++r)
    {
      uint8_t u = inv & rows[r];
      u ^= u >> 4;
      u ^= u >> 2;
      u ^= u >> 1;
      v ^= uint8_t((u & 1) << r);
    }
    t.Se[i] = v;
    t.Sd[v] = uint8_t(i);
  }
  // theta multiplies each row by c(x) = 3x^3 + x^2 + x + 2; its inverse by d(x).
  constexpr uint8_t c[4] = {0x02, 0x01, 0x01, 0x03};
  constexpr uint8_t d[4] = {0x0E, 0x09, 0x0D, 0x0B};
  for (int i = 0; i < 256; ++i)
  {
    t.Phi[i] = Column(uint8_t(i), c);
    const uint32_t e = Column(t.Se[i], c), dd = Column(t.Sd[i], d);
    for (int k = 0; k < 4; ++k)
    {
      t.Te[k][i] = std::rotl(e, 8 * k);
      t.Td[k][i] = std::rotl(dd, 8 * k);
    }
  }
  return t;
}

constexpr TTables T = MakeTables();

inline uint8_t Byte(uint32_t w, int i) { return uint8_t(w >> (8 * i)); }

void Theta(uint32_t* k)
{
  for (int i = 0; i < 4; ++i)
    k[i] = T.Phi[Byte(k[i], 0)] ^ std::rotl(T.Phi[Byte(k[i], 1)], 8) ^ std::rotl(T.Phi[Byte(k[i], 2)], 16) ^
           std::rotl(T.Phi[Byte(k[i], 3)], 24);
}

// One round: output word i takes byte i of every input word (the transposition), through
// the table, plus the round key. The last round uses the bare S-box.
void Rounds(uint8_t* Block, const uint32_t (&rk)[9][4], const uint32_t (&Tab)[4][256], const uint8_t* S)
{
  uint32_t s0 = LoadLE(Block) ^ rk[0][0], s1 = LoadLE(Block + 4) ^ rk[0][1];
  uint32_t s2 = LoadLE(Block + 8) ^ rk[0][2], s3 = LoadLE(Block + 12) ^ rk[0][3];
  for (int r = 1; r < 8; ++r)
  {
    const uint32_t t0 = Tab[0][Byte(s0, 0)] ^ Tab[1][Byte(s1, 0)] ^ Tab[2][Byte(s2, 0)] ^ Tab[3][Byte(s3, 0)] ^ rk[r][0];
    const uint32_t t1 = Tab[0][Byte(s0, 1)] ^ Tab[1][Byte(s1, 1)] ^ Tab[2][Byte(s2, 1)] ^ Tab[3][Byte(s3, 1)] ^ rk[r][1];
    const uint32_t t2 = Tab[0][Byte(s0, 2)] ^ Tab[1][Byte(s1, 2)] ^ Tab[2][Byte(s2, 2)] ^ Tab[3][Byte(s3, 2)] ^ rk[r][2];
    const uint32_t t3 = Tab[0][Byte(s0, 3)] ^ Tab[1][Byte(s1, 3)] ^ Tab[2][Byte(s2, 3)] ^ Tab[3][Byte(s3, 3)] ^ rk[r][3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  for (int i = 0; i < 4; ++i)
    StoreLE(Block + 4 * i,
            (uint32_t(S[Byte(s0, i)]) | uint32_t(S[Byte(s1, i)]) << 8 | uint32_t(S[Byte(s2, i)]) << 16 |
             uint32_t(S[Byte(s3, i)]) << 24) ^
              rk[8][i]);
}
}

TCipher_Square::TCipher_Square() : TCipher({16, 16})
{
  SetUserArea(&FUserData, sizeof FUserData);
}

TCipher_Square::~TCipher_Square() = default;

void TCipher_Square::SetupKey(const uint8_t* Key, int Size)
{
  const TPaddedKey<16> padded(Key, Size);
  const uint8_t* key = padded.Bytes;
  auto& e = FUserData.Enc;
  auto& d = FUserData.Dec;
  for (int i = 0; i < 4; ++i)
    e[0][i] = LoadLE(key + 4 * i);
  // Round key t from t-1: k0 ^= RotBytes(k3) ^ c(t), then each word takes the one before.
  // The decryption schedule takes them in reverse order as they are; the encryption
  // schedule passes all but the last through theta.
  for (int t = 1; t <= 8; ++t)
  {
    e[t][0] = e[t - 1][0] ^ std::rotl(e[t - 1][3], 24) ^ (1u << (t - 1));
    for (int i = 1; i < 4; ++i)
      e[t][i] = e[t - 1][i] ^ e[t][i - 1];
    std::memcpy(d[8 - t], e[t], sizeof e[t]);
    Theta(e[t - 1]);
  }
  std::memcpy(d[8], e[0], sizeof e[0]);
}

void TCipher_Square::Encode(uint8_t* Block) const
{
  Rounds(Block, FUserData.Enc, T.Te, T.Se);
}

void TCipher_Square::Decode(uint8_t* Block) const
{
  Rounds(Block, FUserData.Dec, T.Td, T.Sd);
}
