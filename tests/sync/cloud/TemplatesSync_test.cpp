/*
 * Checks the templates file's text form in memory: rows written by WriteWDTemplates must come back
 * from ReadWDTemplates equal field by field, and a header lacking a column must throw.
 */
#include <gtest/gtest.h>

#include "ScopedTimeZone.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/TemplatesSync.h"

using namespace CloudTemplates;

TEST(TemplatesFileTest, RowsSurviveAWriteAndARead)
{
  // Set before the dates are built, because QDateTime takes them as local time and the second row
  // needs a local midnight.
  ZelkTest::ScopedTimeZone Zone("Europe/Berlin");
  const TDateTime Noon = TDateTime::FromQDateTime(QDateTime(QDate(2026, 12, 13), QTime(12, 0, 5)));
  const TDateTime Midnight = TDateTime::FromQDateTime(QDateTime(QDate(2026, 12, 13), QTime(0, 0)));
  // The first row puts separators, quotes and line breaks inside values; the second has empty
  // texts and the largest 32-bit id.
  const std::vector<TWDTemplate> Rows{
    {7, Noon, 2, "a;b \"c\"", "line \"one\"; x\r\nline two\r\n", 3, true},
    {2147483647, Midnight, 13, "", "", 0, false},
  };
  const QByteArray File = WriteWDTemplates(Rows);
  EXPECT_TRUE(File.startsWith("\xEF\xBB\xBF" "ID;LastChanged;Type;Name;Text;Index;Default\r\n"));
  // Empty name and text leave ";;;" after type 13, then index 0 and false as 0.
  EXPECT_TRUE(File.contains("\r\n2147483647;20261213;13;;;0;0;\r\n")) << "a local midnight is a date";
  EXPECT_TRUE(File.endsWith("\r\n"));
  const std::vector<TWDTemplate> Back = ReadWDTemplates(File);
  ASSERT_EQ(Back.size(), 2u);
  for (size_t I = 0; I < 2; ++I)
  {
    EXPECT_EQ(Back[I].ID, Rows[I].ID);
    EXPECT_EQ(Back[I].LastChanged.Value(), Rows[I].LastChanged.Value());
    EXPECT_EQ(Back[I].TemplateType, Rows[I].TemplateType);
    EXPECT_EQ(Back[I].Name, Rows[I].Name);
    EXPECT_EQ(Back[I].Text, Rows[I].Text);
    EXPECT_EQ(Back[I].Index, Rows[I].Index);
    EXPECT_EQ(Back[I].Default, Rows[I].Default);
  }
}

TEST(TemplatesFileTest, AFileWithoutAColumnIsRefusedAndAnEmptyOneHasNoRows)
{
  EXPECT_TRUE(ReadWDTemplates({}).empty());
  EXPECT_TRUE(ReadWDTemplates("\xEF\xBB\xBF" "ID;LastChanged;Type;Name;Text;Index;Default\r\n").empty());
  // The row matches its six-column header, so only the absent Default column can cause the throw.
  EXPECT_THROW(ReadWDTemplates("ID;LastChanged;Type;Name;Text;Index\r\n1;20261213;0;n;t;0;\r\n"), ETextDBError);
}
