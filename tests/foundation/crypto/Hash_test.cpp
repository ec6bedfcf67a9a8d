/*
 * Checks the RIPEMD-128 and RIPEMD-256 hash classes against fixed digests and against Crypto++.
 * Each digest is made by the same sequence: Init, any number of Calc calls, Done, then DigestKey.
 * The tests vary what goes into that sequence: the whole message at once, random pieces, or a
 * second message on an object already used.
 */
#include "foundation/crypto/Hash.h"

#include "CryptoWitness.h"

#include <cryptopp/ripemd.h>
#include <gtest/gtest.h>

#include <random>

namespace
{
using ZelkTest::WitnessDigest;

QByteArray Digest(THashClass hashClass, const QByteArray& data)
{
  auto hash = hashClass();
  hash->Init();
  hash->Calc(data.constData(), size_t(data.size()));
  hash->Done();
  return hash->DigestKey();
}

struct TPublishedVector
{
  // Hash picks the class through ClassOf; Digest is lower-case hexadecimal, the form toHex gives,
  // so the two compare as text.
  const char* Hash;
  QByteArray Message;
  const char* Digest;
};

// The test values published with RIPEMD-128 and RIPEMD-256.
const TPublishedVector PublishedVectors[] = {
  {"RIPEMD-128", "", "cdf26213a150dc3ecb610f18f6b38b46"},
  {"RIPEMD-128", "a", "86be7afa339d0fc7cfc785e72f578d33"},
  {"RIPEMD-128", "abc", "c14a12199c66e4ba84636b0f69144c77"},
  {"RIPEMD-128", "message digest", "9e327b3d6e523062afc1132d7df9d1b8"},
  {"RIPEMD-128", QByteArray(1000000, 'a'), "4a7f5723f954eba1216c9d8f6320431f"},
  {"RIPEMD-256", "", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
  {"RIPEMD-256", "a", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
  {"RIPEMD-256", "abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
  {"RIPEMD-256", "message digest", "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
  {"RIPEMD-256", QByteArray(1000000, 'a'), "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
};

// Wrapping the name in QByteArray compares the characters, not the pointers. Every name other than
// "RIPEMD-128" selects RIPEMD-256, so a misspelt row would be hashed with that one.
THashClass ClassOf(const char* name)
{
  return QByteArray(name) == "RIPEMD-128" ? &THash_RipeMD128::Create : &THash_RipeMD256::Create;
}
}

TEST(Hash, ReproducesThePublishedValues)
{
  for (const auto& v : PublishedVectors)
    EXPECT_EQ(Digest(ClassOf(v.Hash), v.Message).toHex(), QByteArray(v.Digest))
      << v.Hash << " of " << v.Message.left(20).constData() << " (" << v.Message.size() << " bytes)";
}

TEST(Hash, DigestSizes)
{
  EXPECT_EQ(THash_RipeMD128::Create()->DigestKeySize(), 16);
  EXPECT_EQ(THash_RipeMD256::Create()->DigestKeySize(), 32);
}

// Every length around the 55/56/64-byte padding edges, fed in uneven pieces, agrees with
// an independent implementation.
TEST(Hash, AgreesWithIndependentImplementationInPieces)
{
  // The fixed seed gives the same data and cuts on every run, so a failing length can be
  // reproduced.
  std::mt19937 random(1);
  for (int length = 0; length <= 200; ++length)
  {
    QByteArray data(length, Qt::Uninitialized);
    for (char& c : data)
      c = char(random());
    for (THashClass hashClass : {&THash_RipeMD128::Create, &THash_RipeMD256::Create})
    {
      auto hash = hashClass();
      hash->Init();
      for (int pos = 0; pos < length;)
      {
        // A piece has 0 to 69 bytes, so it may be empty or reach past a 64-byte block; an empty
        // one leaves pos alone and the loop draws again. Length 0 makes no Calc call at all.
        const int piece = std::min(length - pos, int(random() % 70));
        hash->Calc(data.constData() + pos, size_t(piece));
        pos += piece;
      }
      hash->Done();
      const QByteArray expected = hashClass == &THash_RipeMD128::Create ? WitnessDigest<CryptoPP::RIPEMD128>(data)
                                                                        : WitnessDigest<CryptoPP::RIPEMD256>(data);
      ASSERT_EQ(hash->DigestKey().toHex(), expected.toHex()) << "length " << length;
    }
  }
}

TEST(Hash, InitStartsAfreshAfterUse)
{
  auto hash = THash_RipeMD256::Create();
  hash->Init();
  hash->Calc("garbage", 7);
  hash->Done();
  hash->Init();
  hash->Calc("abc", 3);
  hash->Done();
  // Row 7 is RIPEMD-256 of "abc": five RIPEMD-128 rows take 0 to 4, then come "" and "a". Rows
  // inserted before it shift this index.
  EXPECT_EQ(hash->DigestKey().toHex(), QByteArray(PublishedVectors[7].Digest));
}
