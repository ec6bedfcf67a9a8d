#include "DBTestDatabase.h"
#include "foundation/db/ChangedItems.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{
constexpr int32_t Entries = 12;
constexpr int32_t Groups = 13;

class ChangedItemsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Vault.Open(DB);
    Mark = TChangedItems::Mark();
  }

  // The entry ids noted since the last look, sorted; nothing when the record forgot some.
  std::optional<QList<int64_t>> Look(int32_t ItemType = Entries)
  {
    std::optional<QList<int64_t>> IDs = TChangedItems::Since(Mark, DB.DatabaseName(), ItemType);
    if (IDs)
      std::sort(IDs->begin(), IDs->end());
    return IDs;
  }

  TDBTestDatabase Vault;
  TDB DB;
  uint64_t Mark = 0;
};
}

// Outside a transaction a note is known at once; each id comes once however often it was
// written, and a second look finds nothing new.
TEST_F(ChangedItemsTest, ANoteOutsideATransactionIsKnownAtOnceAndOnlyOnce)
{
  EXPECT_EQ(Look(), QList<int64_t>());
  TChangedItems::Note(DB, Entries, 7, icChanged);
  TChangedItems::Note(DB, Entries, 5, icChanged);
  TChangedItems::Note(DB, Entries, 7, icChanged);
  EXPECT_EQ(Look(), (QList<int64_t>{5, 7}));
  EXPECT_EQ(Look(), QList<int64_t>());
}

// Inside write transaction 1 the notes wait for its commit; a rollback, or a transaction
// started over an unfinished one, drops them.
TEST_F(ChangedItemsTest, NotesInATransactionCountOnlyOnceItCommits)
{
  DB.StartTransaction(1);
  TChangedItems::Note(DB, Entries, 1, icChanged);
  EXPECT_EQ(Look(), QList<int64_t>());
  DB.CommitTransaction(1);
  EXPECT_EQ(Look(), QList<int64_t>{1});

  DB.StartTransaction(1);
  TChangedItems::Note(DB, Entries, 2, icChanged);
  DB.RollbackTransaction(1);
  DB.StartTransaction(1);
  TChangedItems::Note(DB, Entries, 3, icChanged);
  DB.StartTransaction(1);  // the unfinished one is rolled back
  TChangedItems::Note(DB, Entries, 4, icChanged);
  DB.CommitTransaction(1);
  EXPECT_EQ(Look(), QList<int64_t>{4});
}

// A look sees its own item type in its own vault only; another vault's notes and another
// type's are no change of its list.
TEST_F(ChangedItemsTest, ALookSeesItsOwnTypeInItsOwnVaultOnly)
{
  TDBTestDatabase OtherVault;
  TDB Other;
  OtherVault.Open(Other);
  TChangedItems::Note(Other, Entries, 8, icChanged);
  TChangedItems::Note(DB, Groups, 9, icChanged);
  TChangedItems::Note(DB, Entries, 10, icChanged);
  uint64_t GroupMark = Mark;
  uint64_t OtherMark = Mark;
  EXPECT_EQ(Look(), QList<int64_t>{10});
  EXPECT_EQ(TChangedItems::Since(GroupMark, DB.DatabaseName(), Groups), QList<int64_t>{9});
  EXPECT_EQ(TChangedItems::Since(OtherMark, Other.DatabaseName(), Entries), QList<int64_t>{8});
}

// More notes since a mark than the record keeps: the look cannot tell what changed and says
// so; the mark it moved works again.
TEST_F(ChangedItemsTest, ALookBeyondWhatTheRecordKeepsKnowsNothing)
{
  for (int I = 1; I < TChangedItems::Kept; ++I)
    TChangedItems::Note(DB, Groups, I, icChanged);
  TChangedItems::Note(DB, Entries, 1, icChanged);
  EXPECT_EQ(Look(), QList<int64_t>{1});  // exactly as many as it keeps since the mark

  for (int I = 0; I <= TChangedItems::Kept; ++I)
    TChangedItems::Note(DB, Groups, I, icChanged);
  EXPECT_EQ(Look(), std::nullopt);
  TChangedItems::Note(DB, Entries, 2, icChanged);
  EXPECT_EQ(Look(), QList<int64_t>{2});
}

// A write of unknown items of a type (a statement over many rows) leaves a look over that type
// knowing nothing, and a look over another type as it was.
TEST_F(ChangedItemsTest, AWriteOfUnknownItemsLeavesALookOverTheirTypeKnowingNothing)
{
  uint64_t GroupMark = Mark;
  TChangedItems::Note(DB, Entries, 3, icChanged);
  TChangedItems::Note(DB, Entries, 0, icDeleted);
  TChangedItems::Note(DB, Groups, 4, icChanged);
  EXPECT_EQ(Look(), std::nullopt);
  EXPECT_EQ(TChangedItems::Since(GroupMark, DB.DatabaseName(), Groups), QList<int64_t>{4});
  TChangedItems::Note(DB, Entries, 5, icChanged);
  EXPECT_EQ(Look(), QList<int64_t>{5});
}
