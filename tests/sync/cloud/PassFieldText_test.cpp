#include <gtest/gtest.h>

#include "sync/cloud/PassEntriesSync.h"

// The field text of an entry in the cloud: "<remote field id>=<escaped value>" lines.
TEST(PassFieldTextTest, LinesReadByIdWithTheirValuesUnescaped)
{
  const struct
  {
    QString Text;
    QMap<int32_t, QString> Values;
  } Cases[] = {
    {"801=Bank\r\n802=me\r\n", {{801, "Bank"}, {802, "me"}}},
    {"899=a\\nb\\\\c\\,d\r\n", {{899, "a\r\nb\\c,d"}}},  // a break, a backslash, a comma
    {"1001=PIN=12\r\n", {{1001, "PIN=12"}}},             // the first "=" ends the id
    {"801=first\r\n801=last\r\n", {{801, "last"}}},
    {"x=1\r\n=2\r\n803\r\n", {}},  // no id, or no "=": skipped
    {"803=\r\n", {{803, ""}}},
    {"", {}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(CloudPassEntries::ReadFieldText(Case.Text), Case.Values) << Case.Text.toStdString();
  EXPECT_EQ(CloudPassEntries::FieldTextLine(899, "a\r\nb\\c;d"), "899=a\\nb\\\\c;d\r\n");
}
