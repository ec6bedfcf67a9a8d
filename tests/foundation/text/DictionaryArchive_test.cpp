#include "foundation/text/DictionaryArchive.h"

#include "FilesUnder.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "foundation/text/Spell.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

using ZelkTest::FilesUnder;

// Only plain .aff and .dic names land, and only inside the dictionary folder: an archive's own
// folder names, "..", absolute names and other kinds of files are skipped.
TEST(DictionaryArchiveTest, OnlyPlainDictionaryNamesLandAndOnlyInTheFolder)
{
  struct TCase
  {
    const char* Entry;
    const char* Written;  // the file in the dictionary folder, empty when the entry is skipped
  };
  const TCase cases[] = {
    {"en_US.aff", "en_US.aff"},
    {"en_US.DIC", "en_US.DIC"},
    {"Dictionaries/en_US.dic", "en_US.dic"},  // the folder the archive was made from
    {"../x.dic", ""},
    {"../../x.aff", ""},
    {"Dictionaries/../x.dic", ""},
    {"/tmp/x.dic", ""},
    {"other/x.dic", ""},
    {"..\\x.dic", ""},
    {".x.dic", ""},
    {"..", ""},
    {"readme.txt", ""},
    {"x.dic.sh", ""},
    {"Dictionaries/", ""},
  };
  for (const TCase& c : cases)
  {
    ZelkTest::TempDir root;
    const QString folder = root.Path() + "/data/Dictionaries/";
    const QStringList written =
      ExtractDictionaryArchive(ZelkTest::MakeZip({{c.Entry, "bytes of " + QByteArray(c.Entry)}}), folder);
    if (*c.Written)
    {
      EXPECT_EQ(written, QStringList{c.Written}) << c.Entry;
      EXPECT_EQ(FilesUnder(root.Path()), QStringList{QString("data/Dictionaries/") + c.Written}) << c.Entry;
      EXPECT_EQ(ZelkTest::ReadFile(folder + c.Written), "bytes of " + QByteArray(c.Entry));
    }
    else
    {
      EXPECT_TRUE(written.isEmpty()) << c.Entry;
      EXPECT_TRUE(FilesUnder(root.Path()).isEmpty())
        << c.Entry << ": " << FilesUnder(root.Path()).join(", ").toStdString();
    }
  }
}

// A hostile entry does not stop the good ones of the same archive.
TEST(DictionaryArchiveTest, GoodEntriesBesideBadOnesAreWritten)
{
  ZelkTest::TempDir root;
  const QString folder = root.Path() + "/Dictionaries/";
  const QStringList written = ExtractDictionaryArchive(
    ZelkTest::MakeZip({{"../evil.dic", "x"}, {"de-AT.aff", "aff"}, {"de-AT.dic", "dic"}}), folder);
  EXPECT_EQ(written, (QStringList{"de-AT.aff", "de-AT.dic"}));
  EXPECT_EQ(FilesUnder(root.Path()), (QStringList{"Dictionaries/de-AT.aff", "Dictionaries/de-AT.dic"}));
}

// An entry that unpacks to more than the cap is skipped whatever size the archive states;
// one at the cap is written.
TEST(DictionaryArchiveTest, AnEntryAboveTheSizeCapIsSkipped)
{
  ZelkTest::TempDir root;
  const QString folder = root.Path() + "/Dictionaries/";
  const QByteArray atCap(MaxDictionaryFileSize, 'a');
  const QByteArray aboveCap(MaxDictionaryFileSize + 1, 'a');
  const QStringList written =
    ExtractDictionaryArchive(ZelkTest::MakeZip({{"big.dic", aboveCap}, {"fits.dic", atCap}}), folder);
  EXPECT_EQ(written, QStringList{"fits.dic"});
  EXPECT_FALSE(QFile::exists(folder + "big.dic"));
}

TEST(DictionaryArchiveTest, BytesThatAreNoArchiveRaise)
{
  ZelkTest::TempDir root;
  EXPECT_THROW(ExtractDictionaryArchive("PK\x03\x04 not really", root.Path() + "/"), ESpellError);
  EXPECT_THROW(ExtractDictionaryArchive({}, root.Path() + "/"), ESpellError);
}
