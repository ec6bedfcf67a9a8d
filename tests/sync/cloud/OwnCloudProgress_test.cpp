#include <gtest/gtest.h>

#include "sync/cloud/OwnCloudSyncThread.h"

// The count of items a cloud run shows while its workers store batches.
TEST(OwnCloudProgressTest, TheRunCountsTheItemsDoneOverEveryBatchOfEveryWorker)
{
  const int Events = 1, Contacts = 2;
  const struct
  {
    const char* Name;
    std::vector<std::tuple<int, int, int>> Calls;  // sender, current, total
    QString Hint;
  } Cases[] = {
    {"nothing done yet", {{Events, 0, 10}}, ""},
    {"one batch goes on", {{Events, 3, 10}, {Events, 7, 10}}, "Synchronized: 7 items"},
    {"two senders add up", {{Events, 4, 10}, {Contacts, 5, 8}}, "Synchronized: 9 items"},
    // A sender starting again from below its last count stores its next batch: the finished
    // one counts whole.
    {"a new batch of the same sender", {{Events, 6, 10}, {Events, 2, 5}}, "Synchronized: 12 items"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TOwnCloudSyncThread Run(1, nullptr, false);
    for (const auto& [Sender, Current, Total] : Case.Calls)
      Run.OnProgress(reinterpret_cast<const void*>(intptr_t(Sender)), Current, Total);
    EXPECT_EQ(Run.Hint(), Case.Hint);
  }
}
