#include <gtest/gtest.h>

#include "mail/runs/LeaveOnServer.h"

namespace
{
TEST(LeaveOnServerTest, DeletesByLeaveMsgDaysAndNeverWhatWasNotStored)
{
  const QDateTime Now(QDate(2026, 3, 10), QTime(12, 0));
  using O = TRetrievedOutcome;
  struct TCase
  {
    const char* Name;
    int32_t LeaveMsg;
    O Outcome;
    QDateTime Received;
    bool Deleted;
  };
  const TCase Cases[] = {
    {"delete at once: a message filed now", -1, O::Filed, {}, true},
    {"delete at once: a message known from before", -1, O::Known, Now, true},
    {"delete at once: a message whose download the server refused", -1, O::Refused, {}, false},
    {"keep for ever: a message filed now", 0, O::Filed, {}, false},
    {"keep for ever: a message known for years", 0, O::Known, Now.addYears(-5), false},
    {"keep 3 days: a message filed now", 3, O::Filed, {}, false},
    {"keep 3 days: known 4 days", 3, O::Known, Now.addDays(-4), true},
    {"keep 3 days: known 2 days", 3, O::Known, Now.addDays(-2), false},
    {"keep 3 days: known exactly 3 days", 3, O::Known, Now.addDays(-3), false},
    {"keep 3 days: known 3 days and a second", 3, O::Known, Now.addDays(-3).addSecs(-1), true},
    {"keep 3 days: a record without a time", 3, O::Known, {}, false},
    {"keep 3 days: refused", 3, O::Refused, Now.addDays(-30), false},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(DeleteFromServer(Case.LeaveMsg, Case.Outcome, Case.Received, Now), Case.Deleted);
  }
}

TEST(LeaveOnServerTest, RetrInfoFindTakesTheLastRecordOfAnIdOrMinusOne)
{
  const std::vector<TRetrievedMessageInfo> Records = {{"a1", {}}, {"b2", {}}, {"a1", {}}};
  EXPECT_EQ(RetrInfoFind(Records, "a1"), 2);
  EXPECT_EQ(RetrInfoFind(Records, "b2"), 1);
  EXPECT_EQ(RetrInfoFind(Records, "A1"), -1);  // unique ids are compared exactly
  EXPECT_EQ(RetrInfoFind(Records, ""), -1);
  EXPECT_EQ(RetrInfoFind({}, "a1"), -1);
}
}  // namespace
