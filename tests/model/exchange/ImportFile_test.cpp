#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/exchange/ImportFile.h"

namespace
{
struct TDecodeCase
{
  const char* Name;
  QByteArray Bytes;
  TNoMarkEncoding NoMark;
  QString Expected;
};

class ImportFileTest : public ::testing::TestWithParam<TDecodeCase>
{
};

TEST_P(ImportFileTest, TheByteOrderMarkDecidesElseUtf8OrTheAnsiSet)
{
  EXPECT_EQ(DecodeImportText(GetParam().Bytes, GetParam().NoMark), GetParam().Expected);
}

// The "ANSI" set is UTF-8 here (the default), whose reading of bytes that are no UTF-8 is
// windows-1252.
INSTANTIATE_TEST_SUITE_P(
  Encodings, ImportFileTest,
  ::testing::Values(
    TDecodeCase{"Utf8Mark",
                QByteArray("\xEF\xBB\xBF"
                           "caf\xC3\xA9"),
                TNoMarkEncoding::Utf8ThenAnsi, QString::fromUtf8("café")},
    TDecodeCase{"Utf16LEMark",
                QByteArray("\xFF\xFE"
                           "c\0\xE9\0",
                           6),
                TNoMarkEncoding::Utf8ThenAnsi, QString::fromUtf8("cé")},
    TDecodeCase{"Utf16BEMark", QByteArray("\xFE\xFF\0c\0\xE9", 6), TNoMarkEncoding::Ansi, QString::fromUtf8("cé")},
    TDecodeCase{"Utf8WithoutMark", QByteArray("caf\xC3\xA9"), TNoMarkEncoding::Utf8ThenAnsi, QString::fromUtf8("café")},
    // A windows-1252 file without mark is no valid UTF-8 and is read again in the page.
    TDecodeCase{"Windows1252WithoutMark", QByteArray("caf\xE9;\x80"), TNoMarkEncoding::Utf8ThenAnsi,
                QString::fromUtf8("café;€")},
    TDecodeCase{"AnsiWithoutMark", QByteArray("caf\xE9"), TNoMarkEncoding::Ansi, QString::fromUtf8("café")}),
  [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ImportFileReadTest, AMissingFileRaises)
{
  ZelkTest::TempDir Dir;
  EXPECT_THROW(ReadImportFile(Dir.File("missing.csv"), TNoMarkEncoding::Utf8ThenAnsi), Exception);
}
}
