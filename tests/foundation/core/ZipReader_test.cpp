#include "foundation/core/ZipReader.h"

#include "ZipBuilder.h"

#include <gtest/gtest.h>

using namespace ZelkTest;

// Reading the entries of an archive in memory, and what it does with archives that are not.
namespace
{
TEST(ZipReader, ReadsEveryEntryByNameWithinItsLimit)
{
  const QByteArray Archive = MakeZip({{"a.txt", "alpha"}, {"dir/b.bin", QByteArray(5000, 'b')}, {"empty", ""}});
  const TZipReader Zip(Archive);
  ASSERT_EQ(Zip.Count(), 3);
  const QString Names[] = {"a.txt", "dir/b.bin", "empty"};
  for (int I = 0; I < 3; ++I)
    EXPECT_EQ(Zip.Name(I), Names[I]);
  QByteArray Bytes;
  EXPECT_TRUE(Zip.Read(0, 5, Bytes));
  EXPECT_EQ(Bytes, "alpha");
  EXPECT_TRUE(Zip.Read(2, 0, Bytes));
  EXPECT_TRUE(Bytes.isEmpty());
  // One byte over the limit is refused, whatever the archive says the size is.
  EXPECT_FALSE(Zip.Read(1, 4999, Bytes));
  EXPECT_TRUE(Zip.Read(1, 5000, Bytes));
  EXPECT_EQ(Bytes.size(), 5000);
  EXPECT_FALSE(Zip.Read(3, 100, Bytes));
  EXPECT_TRUE(Zip.Name(3).isEmpty());
}

TEST(ZipReader, BytesThatAreNoArchiveAreRefused)
{
  const QByteArray Archive = MakeZip({{"a.txt", QByteArray(2000, 'a')}});
  QByteArray Flipped = Archive;
  // The end-of-directory record's signature.
  Flipped[Flipped.size() - 22] = char(Flipped[Flipped.size() - 22] ^ 0x01);
  const struct
  {
    const char* Name;
    QByteArray Bytes;
  } Cases[] = {
    {"missing", QByteArray()},
    {"no archive", "plain text, no zip at all"},
    {"cut", Archive.left(Archive.size() - 10)},
    {"directory byte flipped", Flipped},
  };
  for (const auto& Case : Cases)
    EXPECT_THROW(TZipReader{Case.Bytes}, EZipError) << Case.Name;
}

TEST(ZipReader, AnEntryWhoseDataWasDamagedFailsToRead)
{
  QByteArray Archive = MakeZip({{"a.txt", QByteArray(4000, 'a')}});
  // A byte of the compressed data, after the 30-byte local header and the name.
  Archive[30 + 5 + 3] = char(Archive[30 + 5 + 3] ^ 0x55);
  const TZipReader Zip(Archive);
  QByteArray Bytes;
  EXPECT_FALSE(Zip.Read(0, 10000, Bytes));
}
}  // namespace
