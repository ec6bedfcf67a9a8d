#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/items/PackedFields.h"

// The packed field values: one writer, one reader.
namespace
{
TEST(PackedFields, PackedValuesReadBackAndLongOnesAreCutAtWholeCharacters)
{
  EXPECT_EQ(PackFields({{0x321, "hello"}, {801, ""}}), "000003210005hello000003210000");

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
