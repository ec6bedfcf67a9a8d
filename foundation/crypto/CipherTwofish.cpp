/*
 * Encrypts and decrypts 16-byte blocks with Twofish. Tables that do not depend on the key are
 * built at compile time; SetupKey combines them with the key into 40 subkeys and four large
 * S-boxes, and must run before any block is coded. After that Encode and Decode need only G, which
 * is four lookups, and the subkeys. Decode runs the steps of Encode backwards with the same
 * subkeys.
 */
#include "foundation/crypto/CipherTwofish.h"

#include "foundation/crypto/ByteOrder.h"
#include "foundation/crypto/GaloisField.h"

#include <bit>

namespace
{
// The nibble permutations from which q0 and q1 are built.
constexpr uint8_t Q0T[4][16] = {
  {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
  {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
  {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
  {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}};
constexpr uint8_t Q1T[4][16] = {
  {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
  {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
  {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
  {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}};

constexpr uint8_t MDS[4][4] = {
  {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
constexpr uint8_t RS[4][8] = {
  {0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
  {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
  {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
  {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Rotates a 4-bit value right by one: 3 becomes 9.
constexpr uint8_t Ror4(uint8_t x) { return uint8_t(((x >> 1) | (x << 3)) & 0xF); }

// Two mixing steps on the nibbles of x, each followed by two table lookups. For Q0T and x = 0 the
// first lookups give 8 and 0xE, these mix to 6 and 0xF, and the result is 0xA9.
constexpr uint8_t QPerm(const uint8_t (&t)[4][16], uint8_t x)
{
  uint8_t a = x >> 4, b = x & 0xF;
  uint8_t a1 = a ^ b, b1 = uint8_t(a ^ Ror4(b) ^ ((8 * a) & 0xF));
  a = t[0][a1];
  b = t[1][b1];
  a1 = a ^ b;
  b1 = uint8_t(a ^ Ror4(b) ^ ((8 * a) & 0xF));
  return uint8_t(t[3][b1] << 4 | t[2][a1]);
}

struct TTables
{
  uint8_t Q[2][256];
  uint32_t MDSCol[4][256]; // column j of MDS times a byte, as a little-endian word
};

constexpr TTables MakeTables()
{
  TTables t{};
  for (int x = 0; x < 256; ++x)
  {
    t.Q[0][x] = QPerm(Q0T, uint8_t(x));
    t.Q[1][x] = QPerm(Q1T, uint8_t(x));
    for (int j = 0; j < 4; ++j)
    {
      uint32_t w = 0;
      // Row i lands in byte i, so MDSCol[0][1] is 0xEFEF5B01. With the product of a whole column
      // in one word, the matrix multiplication becomes an xor of four lookups.
      for (int i = 0; i < 4; ++i)
        w |= uint32_t(GFMul(MDS[i][j], uint8_t(x), 0x69)) << (8 * i);
      t.MDSCol[j][x] = w;
    }
  }
  return t;
}

constexpr TTables T = MakeTables();

inline uint8_t Byte(uint32_t w, int i) { return uint8_t(w >> (8 * i)); }

// The byte of position j after the q layers of h, for key words L[0..k-1].
inline uint8_t HByte(int j, uint8_t y, const uint32_t* L, int k)
{
  // Which permutation each layer applies at each byte position, outermost layer first.
  // (0 = q0, 1 = q1).
  static constexpr uint8_t Order[4][4] = {{1, 0, 0, 1}, {1, 1, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  // Shorter keys skip the outer layers: k = 3 starts at L[2] and k = 2 at L[1], so L needs just k
  // words.
  if (k == 4)
    y = T.Q[Order[0][j]][y] ^ Byte(L[3], j);
  if (k >= 3)
    y = T.Q[Order[1][j]][y] ^ Byte(L[2], j);
  y = T.Q[Order[2][j]][y] ^ Byte(L[1], j);
  y = T.Q[Order[3][j]][y] ^ Byte(L[0], j);
  return y;
}

// The final q of each byte position, applied after the last key byte.
constexpr uint8_t LastQ[4] = {1, 0, 1, 0};

uint32_t H(uint32_t X, const uint32_t* L, int k)
{
  uint32_t z = 0;
  for (int j = 0; j < 4; ++j)
    z ^= T.MDSCol[j][T.Q[LastQ[j]][HByte(j, Byte(X, j), L, k)]];
  return z;
}
}

TCipher_Twofish::TCipher_Twofish() : TCipher({16, 32})
{
  SetUserArea(&FUserData, sizeof FUserData);
}

TCipher_Twofish::~TCipher_Twofish() = default;

// Virtual, and called by SetupKey for each pair, so a derived class can put another rule in its
// place. For A = 0 and B = 2 the result is 1 rotated by 9, 0x200.
uint32_t TCipher_Twofish::OddSubkey(uint32_t A, uint32_t B) const
{
  return std::rotl(A + (B >> 1), 9);
}

void TCipher_Twofish::SetupKey(const uint8_t* Key, int Size)
{
  const TPaddedKey<32> padded(Key, Size);
  const uint8_t* key = padded.Bytes;
  const int k = Size <= 16 ? 2 : Size <= 24 ? 3 : 4; // key length in 64-bit units
  uint32_t me[4], mo[4], s[4];
  for (int i = 0; i < k; ++i)
  {
    // The even key words go to me and the odd ones to mo; they feed A and B separately below.
    me[i] = LoadLE(key + 8 * i);
    mo[i] = LoadLE(key + 8 * i + 4);
    // The S-box key words come from the Reed-Solomon code of each 8 key bytes and are
    // used in reverse order.
    uint32_t w = 0;
    for (int r = 0; r < 4; ++r)
    {
      uint8_t v = 0;
      for (int c = 0; c < 8; ++c)
        v ^= GFMul(RS[r][c], key[8 * i + c], 0x4D);
      w |= uint32_t(v) << (8 * r);
    }
    // With k = 2 the first 8 key bytes end up in s[1] and the next 8 in s[0].
    s[k - 1 - i] = w;
  }
  constexpr uint32_t rho = 0x01010101;
  for (uint32_t i = 0; i < 20; ++i)
  {
    // Multiplying by rho copies the number into all four bytes: i = 3 gives 0x06060606. The
    // highest number is 39, so no byte carries into the next.
    const uint32_t A = H(2 * i * rho, me, k);
    const uint32_t B = std::rotl(H((2 * i + 1) * rho, mo, k), 8);
    FUserData.K[2 * i] = A + B;
    FUserData.K[2 * i + 1] = OddSubkey(A, B);
  }
  // Stores the contribution of each byte to H(X, s, k), so that G gives the same result without
  // running the key layers for every block.
  for (int j = 0; j < 4; ++j)
    for (int x = 0; x < 256; ++x)
      FUserData.SBox[j][x] = T.MDSCol[j][T.Q[LastQ[j]][HByte(j, uint8_t(x), s, k)]];
  // Wiped only now, because the S-box loop above still reads s.
  Wipe(me, sizeof me);
  Wipe(mo, sizeof mo);
  Wipe(s, sizeof s);
}

uint32_t TCipher_Twofish::G(uint32_t X) const
{
  const auto& S = FUserData.SBox;
  return S[0][Byte(X, 0)] ^ S[1][Byte(X, 1)] ^ S[2][Byte(X, 2)] ^ S[3][Byte(X, 3)];
}

void TCipher_Twofish::Encode(uint8_t* Block) const
{
  const uint32_t* K = FUserData.K;
  uint32_t a = LoadLE(Block) ^ K[0], b = LoadLE(Block + 4) ^ K[1];
  uint32_t c = LoadLE(Block + 8) ^ K[2], d = LoadLE(Block + 12) ^ K[3];
  // Each turn does two rounds with the halves changing roles, which saves swapping them. K[0..3]
  // and K[4..7] are the whitening words; the rounds use K[8] to K[39].
  for (int r = 0; r < 8; ++r)
  {
    uint32_t t0 = G(a), t1 = G(std::rotl(b, 8));
    c = std::rotr(c ^ (t0 + t1 + K[8 + 4 * r]), 1);
    d = std::rotl(d, 1) ^ (t0 + 2 * t1 + K[9 + 4 * r]);
    t0 = G(c);
    t1 = G(std::rotl(d, 8));
    a = std::rotr(a ^ (t0 + t1 + K[10 + 4 * r]), 1);
    b = std::rotl(b, 1) ^ (t0 + 2 * t1 + K[11 + 4 * r]);
  }
  // The halves are stored crosswise, c and d first, and Decode loads them in that order.
  StoreLE(Block, c ^ K[4]);
  StoreLE(Block + 4, d ^ K[5]);
  StoreLE(Block + 8, a ^ K[6]);
  StoreLE(Block + 12, b ^ K[7]);
}

void TCipher_Twofish::Decode(uint8_t* Block) const
{
  const uint32_t* K = FUserData.K;
  uint32_t c = LoadLE(Block) ^ K[4], d = LoadLE(Block + 4) ^ K[5];
  uint32_t a = LoadLE(Block + 8) ^ K[6], b = LoadLE(Block + 12) ^ K[7];
  for (int r = 7; r >= 0; --r)
  {
    // The second round of the turn is undone first. It left c and d unchanged, so G gives the same
    // t0 and t1 as in Encode.
    uint32_t t0 = G(c), t1 = G(std::rotl(d, 8));
    // Encode rotated a after the xor and b before it, so here a is rotated first and b last.
    a = std::rotl(a, 1) ^ (t0 + t1 + K[10 + 4 * r]);
    b = std::rotr(b ^ (t0 + 2 * t1 + K[11 + 4 * r]), 1);
    t0 = G(a);
    t1 = G(std::rotl(b, 8));
    c = std::rotl(c, 1) ^ (t0 + t1 + K[8 + 4 * r]);
    d = std::rotr(d ^ (t0 + 2 * t1 + K[9 + 4 * r]), 1);
  }
  StoreLE(Block, a ^ K[0]);
  StoreLE(Block + 4, b ^ K[1]);
  StoreLE(Block + 8, c ^ K[2]);
  StoreLE(Block + 12, d ^ K[3]);
}
