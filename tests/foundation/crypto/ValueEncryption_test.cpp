// The eight cipher choices as the value encryption uses them: a fresh InitKey with the
// cipher's own vector before every value, then cmCTS over the value's bytes.
#include "CryptoWitness.h"
#include "EncryptedBlobFixture.h"
#include "GoldenCiphertexts.h"
#include "TestSupport.h"
#include "foundation/crypto/CipherBlowfish.h"
#include "foundation/crypto/CipherDES.h"
#include "foundation/crypto/CipherRijndael.h"
#include "foundation/crypto/CipherSquare.h"
#include "foundation/crypto/CipherTwofish.h"
#include "foundation/crypto/CryptoAlgorithm.h"

#include <cryptopp/aes.h>
#include <cryptopp/ripemd.h>
#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace ZelkTest;

const QByteArray Password = "Master Key 1";

// The key bytes a choice gets: the leading bytes of the password's digest.
QByteArray KeyOf(int alg, const QByteArray& password)
{
  const bool wide = alg == craRijndael_256 || alg == craBlowfish || alg == craTwofish_256;
  const QByteArray digest =
    wide ? WitnessDigest<CryptoPP::RIPEMD256>(password) : WitnessDigest<CryptoPP::RIPEMD128>(password);
  const int keySize[CryptoAlgorithmCount] = {16, 32, 8, 24, 56, 32, 32, 16};
  return digest.left(keySize[alg]);
}

std::unique_ptr<TCipher> NewCipher(int alg)
{
  switch (alg)
  {
  case craRijndael_128:
  case craRijndael_256: return std::make_unique<TCipher_Rijndael>();
  case craDES_Single: return std::make_unique<TCipher_1DES>();
  case craDES_Triple: return std::make_unique<TCipher_3TDES>();
  case craBlowfish: return std::make_unique<TCipher_Blowfish>();
  case craTwofish_128:
  case craTwofish_256: return std::make_unique<TCipher_Twofish>();
  default: return std::make_unique<TCipher_Square>();
  }
}

// E(block) of a choice under a password, through the bare block function (checked
// against independent implementations in BlockCipher_test).
QByteArray E(int alg, const QByteArray& password, const QByteArray& block)
{
  return EncodeBlock(*NewCipher(alg), KeyOf(alg, password), block);
}

QByteArray Xor(const QByteArray& a, const QByteArray& b)
{
  QByteArray out = a;
  for (int i = 0; i < a.size(); ++i)
    out[i] = char(a[i] ^ b[i]);
  return out;
}

QByteArray Encode(TCipher& cipher, const QByteArray& password, QByteArray value)
{
  cipher.InitKey(password, cipher.Vector());
  cipher.EncodeBuffer(value.constData(), value.data(), size_t(value.size()));
  return value;
}

QByteArray Decode(TCipher& cipher, const QByteArray& password, QByteArray value)
{
  cipher.InitKey(password, cipher.Vector());
  cipher.DecodeBuffer(value.constData(), value.data(), size_t(value.size()));
  return value;
}

QByteArray Counting(int n)
{
  return PatternBytes(n, 7, 1);
}
}

TEST(ValueEncryption, ChoicesTable)
{
  const char* classes[CryptoAlgorithmCount] = {"TCipher_Rijndael", "TCipher_Rijndael", "TCipher_1DES",
                                               "TCipher_3TDES", "TCipher_Blowfish", "TCipher_Twofish",
                                               "TCipher_Twofish", "TCipher_Square"};
  const int blocks[CryptoAlgorithmCount] = {16, 16, 8, 24, 8, 16, 16, 16};
  for (int alg = 0; alg < CryptoAlgorithmCount; ++alg)
  {
    auto cipher = InitCryptoAlg(alg, Password);
    ASSERT_TRUE(cipher) << alg;
    EXPECT_STREQ(cipher->ClassName(), classes[alg]);
    EXPECT_EQ(cipher->BufSize(), blocks[alg]);
    EXPECT_EQ(cipher->Mode(), TCipherMode::cmCTS);
    EXPECT_TRUE(cipher->Initialized());
    // Bit 7 of the stored choice is ignored.
    EXPECT_STREQ(InitCryptoAlg(alg | 128, Password)->ClassName(), classes[alg]);
  }
  EXPECT_EQ(InitCryptoAlg(8, Password), nullptr);
  EXPECT_EQ(InitCryptoAlg(127, Password), nullptr);
  EXPECT_EQ(InitCryptoAlg(-1, Password), nullptr);
}

// Shorter than a block: the plain bytes XOR E(block of 0xFF). One block: E(P ^ 0xFF...).
// Longer: each block chains on the feedback F ^= C, a tail is XORed with E(F).
TEST(ValueEncryption, ShortValuesFullBlocksAndTails)
{
  for (int alg = 0; alg < CryptoAlgorithmCount; ++alg)
  {
    SCOPED_TRACE(alg);
    auto cipher = InitCryptoAlg(alg, Password);
    const int b = cipher->BufSize();
    const QByteArray ff(b, char(0xFF));
    const QByteArray shortValue = Counting(b == 24 ? 10 : 5);
    EXPECT_EQ(Encode(*cipher, Password, shortValue).toHex(),
              Xor(shortValue, E(alg, Password, ff)).toHex());
    const QByteArray block = Counting(b);
    const QByteArray c1 = E(alg, Password, Xor(block, ff));
    EXPECT_EQ(Encode(*cipher, Password, block).toHex(), c1.toHex());
    const QByteArray twoAndTail = Counting(2 * b + 3);
    const QByteArray f1 = Xor(ff, c1);
    const QByteArray c2 = E(alg, Password, Xor(twoAndTail.mid(b, b), f1));
    const QByteArray f2 = Xor(f1, c2);
    EXPECT_EQ(Encode(*cipher, Password, twoAndTail).toHex(),
              (c1 + c2 + Xor(twoAndTail.mid(2 * b), E(alg, Password, f2))).toHex());
  }
}

// AES-128 is checked end to end against Crypto++ alone: its RIPEMD-128 of the password
// as the key, its AES for the block function.
TEST(ValueEncryption, Rijndael128AgainstIndependentAES)
{
  const QByteArray key = WitnessDigest<CryptoPP::RIPEMD128>(Password);
  CryptoPP::AES::Encryption aes(reinterpret_cast<const CryptoPP::byte*>(key.constData()), 16);
  QByteArray k(16, char(0xFF));
  aes.ProcessBlock(reinterpret_cast<CryptoPP::byte*>(k.data()));
  const QByteArray value = "abc";
  auto cipher = InitCryptoAlg(craRijndael_128, Password);
  EXPECT_EQ(Encode(*cipher, Password, value).toHex(), Xor(value, k).toHex());
}

TEST(ValueEncryption, EveryLengthRoundTrips)
{
  for (int alg = 0; alg < CryptoAlgorithmCount; ++alg)
  {
    auto writer = InitCryptoAlg(alg, Password);
    auto reader = InitCryptoAlg(alg, Password);
    for (int length = 0; length <= 100; ++length)
    {
      const QByteArray plain = Counting(length);
      const QByteArray stored = Encode(*writer, Password, plain);
      ASSERT_EQ(stored.size(), length);
      if (length >= 4)
      {
        ASSERT_NE(stored, plain) << alg << ", length " << length;
      }
      ASSERT_EQ(Decode(*reader, Password, stored).toHex(), plain.toHex()) << alg << ", length " << length;
      // The same object decodes what it encoded once it is keyed again.
      ASSERT_EQ(Decode(*writer, Password, stored).toHex(), plain.toHex()) << alg << ", length " << length;
    }
  }
}

// Values longer than the blocks decoded in one run, whole and in pieces of whole blocks as a
// blob's segments come, decode to what was encoded.
TEST(ValueEncryption, LongValuesDecodeWholeAndInPieces)
{
  for (int alg = 0; alg < CryptoAlgorithmCount; ++alg)
  {
    auto cipher = InitCryptoAlg(alg, Password);
    const size_t block = size_t(cipher->BufSize());
    const QByteArray plain = Counting(2001);
    const QByteArray stored = Encode(*cipher, Password, plain);
    EXPECT_EQ(Decode(*cipher, Password, stored).toHex(), plain.toHex()) << alg;
    QByteArray pieces = stored;
    cipher->InitKey(Password, cipher->Vector());
    size_t done = 0;
    for (const size_t piece : {block * 5, block * 60, size_t(pieces.size()) - block * 65})
    {
      cipher->DecodeBuffer(pieces.constData() + done, pieces.data() + done, piece);
      done += piece;
    }
    EXPECT_EQ(pieces.toHex(), plain.toHex()) << alg;
  }
}

TEST(ValueEncryption, EqualValuesUnderTheirOwnInitKeyAreEqual)
{
  for (int alg = 0; alg < CryptoAlgorithmCount; ++alg)
  {
    auto cipher = InitCryptoAlg(alg, Password);
    for (int length : {5, cipher->BufSize(), 40})
    {
      const QByteArray value = Counting(length);
      const QByteArray first = Encode(*cipher, Password, value);
      EXPECT_EQ(Encode(*cipher, Password, value), first) << alg << ", length " << length;
      // Without a new InitKey the chain goes on and the same value codes differently.
      QByteArray again = value;
      cipher->EncodeBuffer(again.constData(), again.data(), size_t(again.size()));
      EXPECT_NE(again, first) << alg << ", length " << length;
      // Done rewinds the chain to the vector.
      cipher->Done();
      QByteArray rewound = value;
      cipher->EncodeBuffer(rewound.constData(), rewound.data(), size_t(rewound.size()));
      EXPECT_EQ(rewound, first) << alg << ", length " << length;
    }
  }
}

TEST(ValueEncryption, ZeroLengthCallChangesNothing)
{
  for (int alg = 0; alg < CryptoAlgorithmCount; ++alg)
  {
    auto cipher = InitCryptoAlg(alg, Password);
    const QByteArray value = Counting(30);
    const QByteArray expected = Encode(*cipher, Password, value);
    cipher->InitKey(Password, cipher->Vector());
    char untouched = 'x';
    cipher->EncodeBuffer(&untouched, &untouched, 0);
    cipher->DecodeBuffer(&untouched, &untouched, 0);
    EXPECT_EQ(untouched, 'x');
    QByteArray coded = value;
    cipher->EncodeBuffer(coded.constData(), coded.data(), size_t(coded.size()));
    EXPECT_EQ(coded, expected) << alg;
  }
}

TEST(ValueEncryption, SeparateSourceAndDestination)
{
  for (int alg = 0; alg < CryptoAlgorithmCount; ++alg)
  {
    auto cipher = InitCryptoAlg(alg, Password);
    const QByteArray value = Counting(57);
    QByteArray out(value.size(), 0);
    cipher->InitKey(Password, cipher->Vector());
    cipher->EncodeBuffer(value.constData(), out.data(), size_t(value.size()));
    EXPECT_EQ(out, Encode(*cipher, Password, value)) << alg;
    QByteArray back(value.size(), 0);
    cipher->InitKey(Password, cipher->Vector());
    cipher->DecodeBuffer(out.constData(), back.data(), size_t(out.size()));
    EXPECT_EQ(back, value) << alg;
  }
}

TEST(ValueEncryption, ReproducesTheGoldenCiphertexts)
{
  const auto rows = ZelkTest::GoldenCiphertexts();
  ASSERT_EQ(rows.size(), 120u);
  for (const auto& row : rows)
  {
    auto cipher = InitCryptoAlg(row.CryptoAlg, row.Password);
    const auto where = [&] {
      return row.Password.toHex() + " / " + QByteArray::number(row.CryptoAlg) + " / " + row.Value.toHex();
    };
    ASSERT_EQ(Encode(*cipher, row.Password, row.Value).toHex(), row.Stored.toHex()) << where().constData();
    ASSERT_EQ(Decode(*cipher, row.Password, row.Stored).toHex(), row.Value.toHex()) << where().constData();
  }
}

// The frozen rows are not our own output alone: the witness, made of Crypto++'s digests and
// block functions and the chain written out in the test, gives the same stored bytes. Choices 1
// and 3 have no published block function to compare with; their blocks are checked in
// BlockCipher_test.
TEST(ValueEncryption, GoldenRowsAgreeWithAnIndependentImplementation)
{
  int witnessed[CryptoAlgorithmCount] = {};
  for (const auto& row : ZelkTest::GoldenCiphertexts())
  {
    const std::optional<QByteArray> stored = WitnessValueEncryption(row.CryptoAlg, row.Password, row.Value);
    if (!stored)
      continue;
    ++witnessed[row.CryptoAlg];
    EXPECT_EQ(stored->toHex(), row.Stored.toHex())
      << row.Password.toHex().constData() << " / " << row.CryptoAlg << " / " << row.Value.toHex().constData();
  }
  for (int alg : {craRijndael_128, craDES_Single, craBlowfish, craTwofish_128, craTwofish_256, craSquare})
    EXPECT_EQ(witnessed[alg], 15) << alg;
}

TEST(ValueEncryption, TheEncryptedBlobFixtureIsOneWholeValue)
{
  const QByteArray plain = EncryptedBlobPlain();
  const auto whole = WitnessValueEncryption(EncryptedBlobCryptoAlg, EncryptedBlobPassword, plain);
  ASSERT_TRUE(whole);
  EXPECT_EQ(Sha256Hex(*whole), EncryptedBlobStoredSha256);
  auto cipher = InitCryptoAlg(EncryptedBlobCryptoAlg, EncryptedBlobPassword);
  EXPECT_EQ(Sha256Hex(Encode(*cipher, EncryptedBlobPassword, plain)), EncryptedBlobStoredSha256);
  // A blob encrypted segment by segment does not pass the fixture.
  const QByteArray segmented =
    *WitnessValueEncryption(EncryptedBlobCryptoAlg, EncryptedBlobPassword, plain.left(EncryptedBlobSegment)) +
    *WitnessValueEncryption(EncryptedBlobCryptoAlg, EncryptedBlobPassword, plain.mid(EncryptedBlobSegment));
  ASSERT_EQ(segmented.size(), plain.size());
  EXPECT_NE(Sha256Hex(segmented), EncryptedBlobStoredSha256);
}

// InitKey restores the state it built last instead of building it again; every change of
// key, hash class or vector must give what a fresh cipher gives.
TEST(ValueEncryption, RepeatedInitKeyMatchesAFreshCipher)
{
  const QByteArray other = "another password";
  const QByteArray given = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
  struct TStep
  {
    QByteArray Key;
    THashClass Hash;
    int Vector; // 0 none, 1 own, 2 given
  };
  const TStep steps[] = {
    {Password, &THash_RipeMD128::Create, 1}, {Password, &THash_RipeMD128::Create, 1},
    {other, &THash_RipeMD128::Create, 1},    {Password, &THash_RipeMD128::Create, 1},
    {Password, &THash_RipeMD256::Create, 1}, {Password, &THash_RipeMD128::Create, 0},
    {Password, &THash_RipeMD128::Create, 2}, {Password, &THash_RipeMD128::Create, 2},
    {Password, &THash_RipeMD128::Create, 1}, {QByteArray(), &THash_RipeMD128::Create, 1},
  };
  TCipher_Rijndael reused;
  const QByteArray value = Counting(37);
  for (const auto& step : steps)
  {
    TCipher_Rijndael fresh;
    for (TCipher* c : {static_cast<TCipher*>(&reused), static_cast<TCipher*>(&fresh)})
    {
      c->SetHashClass(step.Hash);
      const void* vector = nullptr;
      if (step.Vector == 1)
        vector = c->Vector();
      else if (step.Vector == 2)
        vector = given.constData();
      c->InitKey(step.Key, vector);
    }
    QByteArray a = value, b = value;
    reused.EncodeBuffer(a.constData(), a.data(), size_t(a.size()));
    fresh.EncodeBuffer(b.constData(), b.data(), size_t(b.size()));
    EXPECT_EQ(a.toHex(), b.toHex()) << step.Key.constData() << ", vector " << step.Vector;
  }
}

TEST(ValueEncryption, VectorKinds)
{
  TCipher_Square cipher;
  cipher.SetHashClass(&THash_RipeMD128::Create);
  const QByteArray ff(16, char(0xFF));
  cipher.InitKey(Password, cipher.Vector());
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(cipher.Vector()), 16), ff);
  cipher.InitKey(Password, nullptr);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(cipher.Vector()), 16), E(craSquare, Password, ff));
  const QByteArray given = Counting(16);
  cipher.InitKey(Password, given.constData());
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(cipher.Vector()), 16), given);
}

TEST(ValueEncryption, CodingWithoutKeyFails)
{
  TCipher_Blowfish cipher;
  char byte = 0;
  for (auto code : {&TCipher::EncodeBuffer, &TCipher::DecodeBuffer})
  {
    try
    {
      (cipher.*code)(&byte, &byte, 1);
      FAIL() << "no exception";
    }
    catch (const ECipherException& e)
    {
      EXPECT_EQ(e.ErrorCode, 3);
      EXPECT_TRUE(e.Message().startsWith(QLatin1String("TCipher_Blowfish ")));
    }
  }
  // Protect returns a keyed cipher to that state.
  cipher.InitKey(Password, cipher.Vector());
  cipher.EncodeBuffer(&byte, &byte, 1);
  cipher.Protect();
  EXPECT_FALSE(cipher.Initialized());
  EXPECT_THROW(cipher.EncodeBuffer(&byte, &byte, 1), ECipherException);
}
