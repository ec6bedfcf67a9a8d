// The block functions of the cipher classes, against published values and an
// independent implementation (Crypto++, OpenSSL), and the three places where the vault's
// ciphers depart from the published algorithms.
#include "CryptoWitness.h"
#include "TestSupport.h"
#include "foundation/crypto/CipherBlowfish.h"
#include "foundation/crypto/CipherDES.h"
#include "foundation/crypto/CipherRijndael.h"
#include "foundation/crypto/CipherSquare.h"
#include "foundation/crypto/CipherTwofish.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/square.h>
#include <cryptopp/twofish.h>
#include <gtest/gtest.h>
#include <openssl/aes.h>

#include <QtEndian>

#include <bit>
#include <functional>
#include <random>

namespace
{
using namespace ZelkTest;

template <class TClass>
std::unique_ptr<TCipher> Make()
{
  return std::make_unique<TClass>();
}

// Twofish with the published odd-subkey rule, so that everything else of the class can be
// compared with a published implementation.
class TPublishedTwofish : public TCipher_Twofish
{
public:
  using TCipher_Twofish::Subkeys;

protected:
  uint32_t OddSubkey(uint32_t A, uint32_t B) const override { return std::rotl(A + 2 * B, 9); }
};

class TVaultTwofish : public TCipher_Twofish
{
public:
  using TCipher_Twofish::Subkeys;
};

class TRijndaelRoundKeys : public TCipher_Rijndael
{
public:
  using TCipher_Rijndael::RoundKeyBytes;
};

// Rijndael by its tables alone, where the processor's AES instructions would otherwise code.
class TTableRijndael : public TCipher_Rijndael
{
public:
  TTableRijndael() { UseTablesOnly(); }
};

QByteArray RandomBytes(std::mt19937& random, int n)
{
  QByteArray bytes(n, Qt::Uninitialized);
  for (char& c : bytes)
    c = char(random());
  return bytes;
}
}

TEST(BlockCipher, ReproducesPublishedValues)
{
  struct TCase
  {
    const char* Name;
    std::function<std::unique_ptr<TCipher>()> Make;
    const char *Key, *Plain, *Cipher;
  };
  const TCase cases[] = {
    {"AES-128 (FIPS-197 C.1)", Make<TCipher_Rijndael>,
     "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"AES-192 (FIPS-197 C.2)", Make<TCipher_Rijndael>,
     "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"AES-128 (FIPS-197 B)", Make<TCipher_Rijndael>,
     "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"DES", Make<TCipher_1DES>, "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"DES", Make<TCipher_1DES>, "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    {"Blowfish", Make<TCipher_Blowfish>, "0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"Blowfish", Make<TCipher_Blowfish>, "ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"Blowfish", Make<TCipher_Blowfish>, "fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"Twofish, published key schedule", Make<TPublishedTwofish>,
     "00000000000000000000000000000000", "00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a"},
  };
  for (const auto& c : cases)
  {
    auto cipher = c.Make();
    EXPECT_EQ(EncodeBlock(*cipher, Hex(c.Key), Hex(c.Plain)).toHex(), QByteArray(c.Cipher)) << c.Name;
    EXPECT_EQ(DecodeBlock(*cipher, Hex(c.Key), Hex(c.Cipher)).toHex(), QByteArray(c.Plain)) << c.Name;
  }
}

TEST(BlockCipher, RandomKeysAndBlocksAgreeWithIndependentImplementation)
{
  struct TCase
  {
    const char* Name;
    std::function<std::unique_ptr<TCipher>()> Make;
    std::vector<int> KeySizes;
    std::function<QByteArray(const QByteArray&, const QByteArray&)> Encrypt, Decrypt;
  };
  const TCase cases[] = {
    {"AES", Make<TCipher_Rijndael>, {16, 24}, WitnessEncrypt<CryptoPP::AES>, WitnessDecrypt<CryptoPP::AES>},
    {"DES", Make<TCipher_1DES>, {8}, WitnessEncrypt<CryptoPP::DES>, WitnessDecrypt<CryptoPP::DES>},
    {"Blowfish", Make<TCipher_Blowfish>, {4, 5, 8, 16, 32, 56},
     WitnessEncrypt<CryptoPP::Blowfish>, WitnessDecrypt<CryptoPP::Blowfish>},
    {"Square", Make<TCipher_Square>, {16}, WitnessEncrypt<CryptoPP::Square>, WitnessDecrypt<CryptoPP::Square>},
    {"Twofish, published key schedule", Make<TPublishedTwofish>, {16, 24, 32},
     WitnessEncrypt<CryptoPP::Twofish>, WitnessDecrypt<CryptoPP::Twofish>},
  };
  std::mt19937 random(7);
  for (const auto& c : cases)
  {
    auto cipher = c.Make();
    for (int keySize : c.KeySizes)
      for (int round = 0; round < 50; ++round)
      {
        const QByteArray key = RandomBytes(random, keySize), block = RandomBytes(random, cipher->BufSize());
        const QByteArray expected = c.Encrypt(key, block);
        ASSERT_EQ(EncodeBlock(*cipher, key, block).toHex(), expected.toHex())
          << c.Name << ", key " << key.toHex().constData();
        ASSERT_EQ(DecodeBlock(*cipher, key, expected).toHex(), block.toHex())
          << c.Name << ", key " << key.toHex().constData();
        ASSERT_EQ(c.Decrypt(key, expected).toHex(), block.toHex());
      }
  }
}

TEST(BlockCipher, ShortKeysAreZeroPaddedAndLongKeysCut)
{
  struct TCase
  {
    std::function<std::unique_ptr<TCipher>()> Make;
    int Short, Padded;
  };
  const TCase cases[] = {
    {Make<TCipher_Rijndael>, 10, 16},
    {Make<TCipher_Rijndael>, 20, 24},
    {Make<TCipher_Rijndael>, 28, 32},
    {Make<TCipher_1DES>, 5, 8},
    {Make<TCipher_3TDES>, 16, 24},
    {Make<TCipher_Twofish>, 9, 16},
    {Make<TCipher_Twofish>, 17, 24},
    {Make<TCipher_Twofish>, 30, 32},
    {Make<TCipher_Square>, 3, 16},
  };
  std::mt19937 random(3);
  for (const auto& c : cases)
  {
    auto cipher = c.Make();
    const QByteArray key = RandomBytes(random, c.Short);
    const QByteArray block = RandomBytes(random, cipher->BufSize());
    const QByteArray padded = key + QByteArray(c.Padded - c.Short, 0);
    EXPECT_EQ(EncodeBlock(*cipher, key, block), EncodeBlock(*cipher, padded, block))
      << cipher->ClassName() << " key of " << c.Short;
    const QByteArray longKey = RandomBytes(random, cipher->KeySize() + 9);
    EXPECT_EQ(EncodeBlock(*cipher, longKey, block), EncodeBlock(*cipher, longKey.left(cipher->KeySize()), block))
      << cipher->ClassName() << " long key";
  }
}

// The 32-byte key expansion: the first 12 round-key words are those of AES-256 (FIPS-197
// A.3), word 12 is AES-256's word 12 XOR word 11 (the second chain ran through word 4),
// and the cipher is AES's round function over those round keys.
TEST(BlockCipher, Rijndael32ByteKeyExpansion)
{
  const QByteArray key = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const QByteArray aesWords = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"
                                  "9ba354118e6925afa51a8b5f2067fcdea8b09c1a");
  TRijndaelRoundKeys cipher;
  cipher.Init(key.constData(), 32, nullptr);
  EXPECT_EQ(cipher.Rounds(), 14);
  const QByteArray words = cipher.RoundKeyBytes();
  ASSERT_EQ(words.size(), 60 * 4);
  EXPECT_EQ(words.left(48).toHex(), aesWords.left(48).toHex());
  QByteArray word12 = aesWords.mid(48, 4);
  for (int i = 0; i < 4; ++i)
    word12[i] = char(word12[i] ^ aesWords[44 + i]);
  EXPECT_EQ(words.mid(48, 4).toHex(), word12.toHex());

  // FIPS-197 C.3's ciphertext is not reproduced.
  const QByteArray plain = Hex("00112233445566778899aabbccddeeff");
  const QByteArray encoded = EncodeBlock(cipher, key, plain);
  EXPECT_NE(encoded.toHex(), QByteArray("8ea2b7ca516745bfeafc49904b496089"));

  // OpenSSL's AES round function over the same 60 words gives the same block, and
  // decoding restores it.
  // Its words are big-endian in the portable code and little-endian in the x86-64 code;
  // the standard AES-256 schedule tells which.
  AES_KEY standard{};
  AES_set_encrypt_key(reinterpret_cast<const unsigned char*>(key.constData()), 256, &standard);
  const bool bigEndian = standard.rd_key[0] == qFromBigEndian<quint32>(key.constData());
  AES_KEY opensslKey{};
  opensslKey.rounds = 14;
  for (int i = 0; i < 60; ++i)
    opensslKey.rd_key[i] = bigEndian ? qFromBigEndian<quint32>(words.constData() + 4 * i)
                                     : qFromLittleEndian<quint32>(words.constData() + 4 * i);
  ASSERT_EQ(standard.rd_key[11], opensslKey.rd_key[11]) << "OpenSSL's round-key layout is not the expected one";
  QByteArray witness(16, 0);
  AES_encrypt(reinterpret_cast<const unsigned char*>(plain.constData()), reinterpret_cast<unsigned char*>(witness.data()),
              &opensslKey);
  EXPECT_EQ(encoded.toHex(), witness.toHex());
  EXPECT_EQ(DecodeBlock(cipher, key, encoded).toHex(), plain.toHex());
}

// The processor's AES instructions, where it has them, code every key size and length as the
// tables do: whole buffers, in place or not, and a value decoded in pieces, the first ending
// past a run of blocks decoded side by side.
TEST(BlockCipher, RijndaelInstructionsCodeAsTheTables)
{
  std::mt19937 random(11);
  for (const int keySize : {16, 24, 32})
    for (const int length : {0, 1, 15, 16, 17, 63, 64, 65, 255, 256, 257, 300, 1000})
    {
      const QByteArray key = RandomBytes(random, keySize), plain = RandomBytes(random, length);
      TCipher_Rijndael fast;
      TTableRijndael tables;
      const auto encode = [&key](TCipher& cipher, QByteArray value) {
        cipher.InitKey(key, cipher.Vector());
        cipher.EncodeBuffer(value.constData(), value.data(), size_t(value.size()));
        return value;
      };
      const QByteArray stored = encode(tables, plain);
      ASSERT_EQ(encode(fast, plain).toHex(), stored.toHex()) << "key " << keySize << ", length " << length;

      QByteArray inPlace = stored;
      fast.InitKey(key, fast.Vector());
      fast.DecodeBuffer(inPlace.constData(), inPlace.data(), size_t(inPlace.size()));
      EXPECT_EQ(inPlace.toHex(), plain.toHex()) << "key " << keySize << ", length " << length;

      QByteArray apart(length, 0);
      const int first = std::min(length, 16 * 17);
      fast.InitKey(key, fast.Vector());
      fast.DecodeBuffer(stored.constData(), apart.data(), size_t(first));
      fast.DecodeBuffer(stored.constData() + first, apart.data() + first, size_t(length - first));
      EXPECT_EQ(apart.toHex(), plain.toHex()) << "key " << keySize << ", length " << length << " in pieces";
    }
}

// All-zero 128-bit key (the published intermediate values): the even subkeys are the
// published ones; each odd subkey follows ROL(A + (B >> 1), 9), with A and B recovered
// from the published pair (even = A + B, odd = ROL(A + 2B, 9)).
TEST(BlockCipher, TwofishSubkeysOfTheZeroKey)
{
  const uint32_t published[40] = {
    0x52C54DDE, 0x11F0626D, 0x7CAC9D4A, 0x4D1B4AAA, 0xB7B83A10, 0x1E7D0BEB, 0xEE9C341F, 0xCFE14BE4,
    0xF98FFEF9, 0x9C5B3C17, 0x15A48310, 0x342A4D81, 0x424D89FE, 0xC14724A7, 0x311B834C, 0xFDE87320,
    0x3302778F, 0x26CD67B4, 0x7A6C6362, 0xC2BAF60E, 0x3411B994, 0xD972C87F, 0x84ADB1EA, 0xA7DEE434,
    0x54D2960F, 0xA2F7CAA8, 0xA6B8FF8C, 0x8014C425, 0x6A748D1C, 0xEDBAF720, 0x928EF78C, 0x0338EE13,
    0x9949D6BE, 0xC8314176, 0x07C07D68, 0xECAE7EA7, 0x1FE71844, 0x85C05C89, 0xF298311E, 0x696EA672};
  TVaultTwofish cipher;
  const QByteArray zero(16, 0);
  cipher.Init(zero.constData(), 16, zero.constData());
  const uint32_t* k = cipher.Subkeys();
  for (int i = 0; i < 20; ++i)
  {
    const uint32_t even = published[2 * i], odd = published[2 * i + 1];
    const uint32_t B = std::rotr(odd, 9) - even, A = even - B;
    EXPECT_EQ(k[2 * i], even) << "subkey " << 2 * i;
    EXPECT_EQ(k[2 * i + 1], std::rotl(A + (B >> 1), 9)) << "subkey " << 2 * i + 1;
  }
  EXPECT_NE(EncodeBlock(cipher, zero, zero).toHex(), QByteArray("9f589f5cf6122c32b6bfec2f2ae8c35a"));
}

// A 24-byte block is three DES blocks: encrypt all with K1, exchange the words at bytes
// 4-7 and 8-11, decrypt all with K2, exchange again, encrypt all with K3. A 16-byte key
// leaves K3 all zero.
TEST(BlockCipher, TripleDESOver24ByteBlocks)
{
  auto des = [](const QByteArray& key, QByteArray block, bool encrypt) {
    for (int i = 0; i < 24; i += 8)
      block.replace(i, 8,
                    encrypt ? WitnessEncrypt<CryptoPP::DES>(key, block.mid(i, 8))
                            : WitnessDecrypt<CryptoPP::DES>(key, block.mid(i, 8)));
    return block;
  };
  auto exchange = [](QByteArray block) {
    const QByteArray a = block.mid(4, 4), b = block.mid(8, 4);
    block.replace(4, 4, b);
    block.replace(8, 4, a);
    return block;
  };
  std::mt19937 random(11);
  TCipher_3TDES cipher;
  for (int keySize : {16, 24})
    for (int round = 0; round < 20; ++round)
    {
      const QByteArray key = RandomBytes(random, keySize), block = RandomBytes(random, 24);
      const QByteArray full = key + QByteArray(24 - keySize, 0);
      const QByteArray k1 = full.mid(0, 8), k2 = full.mid(8, 8), k3 = full.mid(16, 8);
      const QByteArray expected = des(k3, exchange(des(k2, exchange(des(k1, block, true)), false)), true);
      ASSERT_EQ(EncodeBlock(cipher, key, block).toHex(), expected.toHex()) << "key of " << keySize;
      ASSERT_EQ(DecodeBlock(cipher, key, expected).toHex(), block.toHex());
    }
}
