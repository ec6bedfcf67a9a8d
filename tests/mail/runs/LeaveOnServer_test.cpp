/*
 * Checks when a POP3 message is deleted from the server after a run, and how the record of an
 * already retrieved message is found by its unique id.
 */
#include <gtest/gtest.h>

#include "mail/runs/LeaveOnServer.h"

namespace
{
TEST(LeaveOnServerTest, DeletesByLeaveMsgDaysAndNeverWhatWasNotStored)
{
  const TDateTime Now(46091.5);  // 2026-03-10 12:00
  using O = TRetrievedOutcome;
  struct TCase
  {
    const char* Name;
    // -1 deletes at once, 0 keeps for ever, and a positive number is the days to keep.
    int32_t LeaveMsg;
    O Outcome;
    TDateTime Received;
    bool Deleted;
  };
  // The limit is strict: with 3 days, an age of exactly 3 keeps the message and one second more,
  // 1/86400 of a day, deletes it. A record without a time gives no age, so the message is kept,
  // and a refused one stays even after 30 days.
  const TCase Cases[] = {
    {"delete at once: a message filed now", -1, O::Filed, {}, true},
    {"delete at once: a message known from before", -1, O::Known, Now, true},
    {"delete at once: a message whose download the server refused", -1, O::Refused, {}, false},
    {"keep for ever: a message filed now", 0, O::Filed, {}, false},
    {"keep for ever: a message known for years", 0, O::Known, Now - 5 * 365, false},
    {"keep 3 days: a message filed now", 3, O::Filed, {}, false},
    {"keep 3 days: known 4 days", 3, O::Known, Now - 4, true},
    {"keep 3 days: known 2 days", 3, O::Known, Now - 2, false},
    {"keep 3 days: known exactly 3 days", 3, O::Known, Now - 3, false},
    {"keep 3 days: known 3 days and a second", 3, O::Known, Now - 3 - 1.0 / 86400, true},
    {"keep 3 days: a record without a time", 3, O::Known, {}, false},
    {"keep 3 days: refused", 3, O::Refused, Now - 30, false},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(DeleteFromServer(Case.LeaveMsg, Case.Outcome, Case.Received, Now), Case.Deleted);
  }
}

TEST(LeaveOnServerTest, RetrInfoFindTakesTheLastRecordOfAnIdOrMinusOne)
{
  TRetrievedMessageInfoList Records;
  // "a1" stands at 0 and 2, and the later index is the one returned.
  for (const char* ID : {"a1", "b2", "a1"})
    Records.push_back(std::make_unique<TRetrievedMessageInfo>(TRetrievedMessageInfo{ID, TDateTime(46091.0)}));
  EXPECT_EQ(RetrInfoFind(Records, "a1"), 2);
  EXPECT_EQ(RetrInfoFind(Records, "b2"), 1);
  EXPECT_EQ(RetrInfoFind(Records, "A1"), -1);  // unique ids are compared exactly
  EXPECT_EQ(RetrInfoFind(Records, ""), -1);
  EXPECT_EQ(RetrInfoFind(TRetrievedMessageInfoList(), "a1"), -1);
}
}  // namespace
