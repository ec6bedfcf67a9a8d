#include <gtest/gtest.h>

#include "foundation/core/LangTexts.h"
#include "mail/runs/POP3Receive.h"

namespace
{
TEST(POP3ReceiveTextTest, TheTaskTitleGivesTheCountAndKilobytesRoundedHalfToEven)
{
  const QString Receiving = GetLangStr(6029);
  const struct
  {
    int Count;
    qint64 Bytes;
    const char* Tail;
  } Cases[] = {
    {0, 0, ": 0"},
    {0, 5000, ": 0"},  // nothing new: no size
    {3, 0, ": 3 (1 KB)"},  // at least 1
    {1, 511, ": 1 (1 KB)"},
    {1, 1536, ": 1 (2 KB)"},  // 1.5 to the even 2
    {1, 2560, ": 1 (2 KB)"},  // 2.5 to the even 2
    {1, 2561, ": 1 (3 KB)"},
    {1, 3584, ": 1 (4 KB)"},  // 3.5 to the even 4
    {1000, 5LL * 1024 * 1024, ": 1000 (5120 KB)"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(FormatRecieveTotal(Case.Count, Case.Bytes), Receiving + Case.Tail) << Case.Count << " " << Case.Bytes;
}
}  // namespace
