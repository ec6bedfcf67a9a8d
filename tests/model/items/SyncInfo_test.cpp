#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/items/SyncInfo.h"

// The sync records in memory: setters flag only real changes, and the searches find the
// record the synchronisers expect.
namespace
{
class SyncInfoListTest : public ::testing::Test
{
protected:
  TDB DB;  // never connected: nothing here reaches the database
  TSyncInfoList List{DB, stOwnCloud};
};

TEST_F(SyncInfoListTest, SettersFlagOnlyAChange)
{
  TSyncInfo* Info = List.Get(List.Add(5, 50, 7, "uid", "etag"));
  EXPECT_TRUE(Info->FIsNew);
  EXPECT_FALSE(Info->FChanged);

  Info->SetIDStr("uid");
  Info->SetHash(7);
  Info->SetidRecord(5);
  EXPECT_FALSE(Info->FChanged);
  EXPECT_EQ(Info->FID2Str, "etag");

  Info->SetIDStr("uid2");  // a new text id forgets the second one
  EXPECT_TRUE(Info->FChanged);
  EXPECT_EQ(Info->FID2Str, "");
  EXPECT_EQ(Info->IDStrColumn(), "uid2");
  Info->SetID2Str("b");
  EXPECT_EQ(Info->IDStrColumn(), "uid2,b");
}

TEST_F(SyncInfoListTest, IndexSearchesFindTheLastMatch)
{
  List.Add(1, 10, "a");
  List.Add(2, 20, "b");
  List.Add(1, 30, "a");
  EXPECT_EQ(List.IndexOfSyncInfo(false, 1), 2);
  EXPECT_EQ(List.IndexOfSyncInfo(true, 20), 1);
  EXPECT_EQ(List.IndexOfSyncInfo(true, 1), -1);
  EXPECT_EQ(List.IndexOfSyncInfo(QString("a")), 2);
  EXPECT_EQ(List.IndexOfSyncInfo(QString("A")), -1);
  EXPECT_EQ(List.IndexOfSyncInfo(int32_t(2)), 1);

  // A 32-bit remote id is widened with its sign.
  List.Add(-5, 40, "n");
  EXPECT_EQ(List.IndexOfSyncInfo(int32_t(-5)), 3);
}

TEST_F(SyncInfoListTest, FindIDPrefersTheFirstRecordAndWithinItTheLocalSide)
{
  List.Add(7, 8, "x");  // remote 7, local 8
  List.Add(8, 9, "y");  // remote 8, local 9
  int64_t Other = -1;
  // Record 0 matches 8 on its local side first.
  ASSERT_TRUE(List.FindID(8, Other));
  EXPECT_EQ(Other, 7);
  // 9 is only record 1's local id.
  ASSERT_TRUE(List.FindID(9, Other));
  EXPECT_EQ(Other, 8);
  // 7 is only a remote id: found unless the search is local only.
  ASSERT_TRUE(List.FindID(7, Other));
  EXPECT_EQ(Other, 8);
  Other = -1;
  EXPECT_FALSE(List.FindID(7, Other, true));
  EXPECT_EQ(Other, -1);

  QString IDStr;
  ASSERT_TRUE(List.FindID(9, IDStr));
  EXPECT_EQ(IDStr, "y");
  EXPECT_FALSE(List.FindID(7, IDStr));
}

TEST_F(SyncInfoListTest, FindIDsPairsInEitherOrder)
{
  EXPECT_TRUE(List.FindIDs(0, 0));  // nothing to record
  EXPECT_FALSE(List.FindIDs(1, 2));
  List.Add(2, 1, "");  // remote 2, local 1
  EXPECT_TRUE(List.FindIDs(1, 2));
  EXPECT_TRUE(List.FindIDs(2, 1));
  EXPECT_FALSE(List.FindIDs(1, 3));
}
}
