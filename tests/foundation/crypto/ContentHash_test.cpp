#include "foundation/crypto/ContentHash.h"

#include <gtest/gtest.h>

// Digests below are `openssl dgst -md5` over the UTF-16LE bytes named in each case.
TEST(ContentHash, FingerprintsOfTexts)
{
  struct TCase
  {
    QString Text;
    const char* Md5; // of the UTF-16LE bytes
  };
  const TCase cases[] = {
    {QStringLiteral("a"), "4144e195f46de78a3623da7364d04f11"},                      // 61 00
    {QString::fromUtf8("\xC3\xA4\xF0\x9F\x98\x80"), "2881d9ec4f970fd8aab2f39b189f0652"}, // e4 00 3d d8 00 de
  };
  for (const auto& c : cases)
  {
    const QByteArray digest = QByteArray::fromHex(c.Md5);
    EXPECT_EQ(GetStrHash(c.Text).toHex(), QByteArray(c.Md5));
    int64_t expected = 0;
    for (int i = 7; i >= 0; --i)
      expected = int64_t(uint64_t(expected) << 8 | uint8_t(digest[i]));
    EXPECT_EQ(GetStrHashInt64(c.Text), expected);
  }
  // The top byte of "a"'s first eight is 0x8A: the fingerprint is negative.
  EXPECT_EQ(GetStrHashInt64(QStringLiteral("a")), int64_t(0x8AE76DF495E14441ull));
}

TEST(ContentHash, EmptyTextIsZeroButEmptyBufferIsHashed)
{
  EXPECT_EQ(GetStrHashInt64(QString()), 0);
  EXPECT_EQ(GetStrHashInt64(QStringLiteral("")), 0);
  EXPECT_EQ(GetHash("", 0).toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_EQ(GetHashInt64("", 0), int64_t(0x04B2008FD98C1DD4ull));
}

TEST(ContentHash, TextAndBufferFormsAgree)
{
  const QString text = QString::fromUtf8("Zürich – 東京 😀");
  const QByteArray utf16le(reinterpret_cast<const char*>(text.utf16()), text.size() * 2); // little-endian host
  EXPECT_EQ(GetStrHash(text), GetHash(utf16le.constData(), size_t(utf16le.size())));
  EXPECT_EQ(GetStrHashInt64(text), GetHashInt64(utf16le.constData(), size_t(utf16le.size())));
}
