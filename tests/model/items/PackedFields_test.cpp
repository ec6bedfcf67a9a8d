#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/items/PackedFields.h"

// The packed field values: one writer, one reader.
namespace
{
TEST(PackedFields, PackedValuesReadBackAndLongOnesAreCutAtWholeCharacters)
{
  EXPECT_EQ(PackFields({{0x321, "hello"}, {801, ""}}), "000003210005hello000003210000");
  EXPECT_TRUE(PackFields({}).isEmpty());

  // Each header in capitals, eight digits for the id and four for the length, zeros in front;
  // a negative id is its 32 bits.
  const struct
  {
    int32_t idField;
    qsizetype Length;
    const char* Header;
  } Headers[] = {
    {0, 0, "000000000000"},
    {0xABCDEF, 0xAB, "00ABCDEF00AB"},
    {0x7FFFFFFF, 0xFFFF, "7FFFFFFFFFFF"},
    {-1, 0x1000, "FFFFFFFF1000"},
    {-0x7FFFFFFF - 1, 10, "80000000000A"},
  };
  for (const auto& Case : Headers)
  {
    SCOPED_TRACE(Case.Header);
    const QByteArray Value(Case.Length, 'v');
    EXPECT_EQ(PackFields({{Case.idField, Value}}), Case.Header + Value);
    const std::vector<TPackedField> Back = UnpackFields(Case.Header + Value);
    ASSERT_EQ(Back.size(), 1U);
    EXPECT_EQ(Back[0].idField, Case.idField);
    EXPECT_EQ(Back[0].Value, Value);
  }

  // 65535 bytes at most: a three-byte character that would cross the limit is left out whole.
  const QByteArray Euro = QString(u'\u20ac').toUtf8();
  const QByteArray Long = QByteArray(65534, 'a') + Euro;
  const std::vector<TPackedField> Read = UnpackFields(PackFields({{7, Long}, {8, "next"}}));
  ASSERT_EQ(Read.size(), 2U);
  EXPECT_EQ(Read[0].Value, QByteArray(65534, 'a'));
  EXPECT_EQ(Read[1].idField, 8);
  EXPECT_EQ(Read[1].Value, "next");
}
}
