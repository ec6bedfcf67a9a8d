/*
 * Checks how items relate through links, using password entries and a repeating event in test
 * vaults. Tests build entries in memory, link them and store them; TRelatedIDs then collects one
 * relation kind per related item, from the item's own links and from links of others pointing at
 * it. Further tests remove links from either end, with and without storing, and compare the list
 * in memory with the rows in the Links table. The rest covers listing ids by type, the per-tab
 * flags for hiding completed items and the links shared within a series.
 */
#include "relations/links/RelatedItems.h"

#include "ModelTestVault.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/ItemURL.h"
#include "model/items/ParamStore.h"
#include "model/types/PassEntryList.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"

#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// Password entries on a plain and an encrypted vault, linked to each other explicitly (the
// links the user adds to the item as a whole) or through their text.
class RelatedItemsTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  // Members are built in this order and destroyed in reverse: Entries needs the vault, and the
  // access state is in place before the vault opens and until it is gone.
  TScopedAccessState AccessState;
  TModelTestVault Vault{GetParam()};
  TPassEntryList Entries{Vault.DB()};

  TDB& DB() { return Vault.DB(); }
  QString URLOf(int64_t ID) { return GetItemLink(DB(), itPassEntry, ID, 0); }
  // The entry exists only in memory until Store, but its id can already be used in links to it.
  TPassEntry* Entry(const char* Title)
  {
    TPassEntry* Item = Entries.AddNew();
    Item->SetFieldByID(PassField::Title, Title);
    return Item;
  }
  // Changes only the list of From in memory. The link reaches the vault when From is stored, and
  // To is not touched.
  void LinkExplicitly(TPassEntry* From, TPassEntry* To)
  {
    From->GetNonTextLinks().AddNew()->SetLink(URLOf(To->FidItem));
  }
  // Counts rows in the vault, so the result does not depend on what an item holds in memory.
  int64_t StoredExplicitLinks(TPassEntry* Item)
  {
    return DB().ReadFieldAsInt64("select count(*) from Links where idItem=:P0 and NonText=1", Item->FidItem);
  }
  // Pass false for an item that has not been written yet.
  TRelatedIDs Related(TPassEntry* Item, bool Stored = true)
  {
    TRelatedIDs IDs;
    IDs.Collect(*Item, Stored);
    return IDs;
  }
};

TEST_P(RelatedItemsTest, EachItemSeesHowTheOthersRelateToIt)
{
  TPassEntry* A = Entry("A");
  TPassEntry* B = Entry("B");
  TPassEntry* C = Entry("C");
  LinkExplicitly(A, B);
  C->SetNotesHTML("see <a href=\"" + URLOf(B->FidItem) + "\">B</a>");
  for (TPassEntry* Item : {A, B, C})
    Item->Store(false);

  EXPECT_EQ(DB().ReadFieldAsString("select Link from Links where idItem=:P0 and NonText=1", A->FidItem),
            "/passwords/" + QString::number(B->FidItem))
    << "a link into the open vault is stored short";

  const TRelatedIDs OfB = Related(B);
  // B has no links of its own and sees both others as back links, told apart by kind. A and C both
  // see B as plain forward, whether the link is explicit or in the text.
  EXPECT_EQ(OfB.Items(), (std::map<int64_t, TRelatedKind>{{A->FidItem, rlExplicitBack}, {C->FidItem, rlTextBack}}));
  EXPECT_EQ(Related(A).Items(), (std::map<int64_t, TRelatedKind>{{B->FidItem, rlForward}}));
  EXPECT_EQ(Related(C).Items(), (std::map<int64_t, TRelatedKind>{{B->FidItem, rlForward}}));

  // Remove link is for explicit links only: the text link of C stays out of reach.
  EXPECT_TRUE(CanRemoveLink(*B, OfB, A->FidItem));
  EXPECT_FALSE(CanRemoveLink(*B, OfB, C->FidItem));
  EXPECT_TRUE(CanRemoveLink(*A, Related(A), B->FidItem));
  // The kind alone does not decide: B is rlForward for A and for C, yet only A holds an explicit
  // link that can be removed.
  EXPECT_FALSE(CanRemoveLink(*C, Related(C), B->FidItem));
}

TEST_P(RelatedItemsTest, AForwardLinkWinsOverABackLinkToTheSameItem)
{
  TPassEntry* A = Entry("A");
  TPassEntry* B = Entry("B");
  LinkExplicitly(A, B);
  LinkExplicitly(B, A);
  A->Store(false);
  B->Store(false);
  EXPECT_EQ(Related(B).Items(), (std::map<int64_t, TRelatedKind>{{A->FidItem, rlForward}}));

  TRelatedIDs IDs;
  // Neither kind is forward here, so the order of the calls decides.
  IDs.Add(7, rlTextBack);
  IDs.Add(7, rlExplicitBack);
  EXPECT_EQ(IDs.Kind(7), rlTextBack) << "the first back kind stays";
}

TEST_P(RelatedItemsTest, AnUnsavedItemShowsOnlyItsExplicitLinksAllForward)
{
  TPassEntry* Stored = Entry("stored");
  Stored->Store(false);
  TPassEntry* New = Entry("new");
  LinkExplicitly(New, Stored);
  // Neither this web address, which leads to no item, nor the link given to AddLink below may show
  // up in the result.
  New->GetNonTextLinks().AddNew()->SetLink("https://example.invalid/");
  New->AddLink(URLOf(CreateID(itPassEntry)));

  EXPECT_EQ(Related(New, false).Items(), (std::map<int64_t, TRelatedKind>{{Stored->FidItem, rlForward}}));
}

TEST_P(RelatedItemsTest, RemovingAnExplicitBackLinkChangesTheOtherItemOnly)
{
  TPassEntry* A = Entry("A");
  TPassEntry* B = Entry("B");
  LinkExplicitly(A, B);
  // Gives B an explicit link of its own, so that the count of 1 at the end proves the removal left
  // B alone.
  LinkExplicitly(B, Entry("elsewhere"));
  A->Store(false);
  B->Store(false);
  ASSERT_EQ(StoredExplicitLinks(A), 1);

  // B's panel, with A as it was loaded before (its list in memory is stale on purpose).
  TPassEntryList Other(DB());
  // Loads a second object for the same stored entry. The removal works on this one, while A keeps
  // its old list.
  Other.Load(QString::number(A->FidItem));
  TZELKItem* Loaded = Other.FindItem(A->FidItem);
  ASSERT_NE(Loaded, nullptr);
  // The kind is rlExplicitBack, so the link to B is taken out of Loaded, the item that holds it.
  // The last argument has the change stored at once.
  RemoveLink(*B, *Loaded, Related(B).Kind(A->FidItem), true);

  EXPECT_EQ(StoredExplicitLinks(A), 0);
  EXPECT_EQ(StoredExplicitLinks(B), 1);
  EXPECT_FALSE(Related(B).Contains(A->FidItem));
}

TEST_P(RelatedItemsTest, WithoutStoringTheRemovalStaysInTheItem)
{
  TPassEntry* A = Entry("A");
  TPassEntry* B = Entry("B");
  LinkExplicitly(A, B);
  A->Store(false);
  B->Store(false);

  // With false as the last argument only the list in memory shrinks: it holds 0 links while the
  // vault still has 1 row.
  RemoveLink(*A, *B, rlForward, false);
  EXPECT_EQ(A->GetNonTextLinks().Count(), 0);
  EXPECT_EQ(StoredExplicitLinks(A), 1) << "the editor stores it on OK";
}

TEST_P(RelatedItemsTest, RemovingALinkComparesWholeIds)
{
  TPassEntry* A = Entry("A");
  const int64_t Target = CreateID(itPassEntry);
  // The digits of the target followed by more: another item.
  const int64_t Longer = QString(QString::number(Target) + "7").toLongLong();
  A->GetNonTextLinks().AddNew()->SetLink(URLOf(Longer));
  A->GetNonTextLinks().AddNew()->SetLink(URLOf(Target));

  // The result tells whether a link was removed: true here, false for the same call at the end,
  // when only the longer id is left.
  EXPECT_TRUE(RemoveLinksTo(A->GetNonTextLinks(), Target));
  ASSERT_EQ(A->GetNonTextLinks().Count(), 1);
  EXPECT_EQ(URLExtactItemID(A->GetNonTextLinks()[0]->GetLink()), Longer);
  EXPECT_FALSE(RemoveLinksTo(A->GetNonTextLinks(), Target));
}

TEST_P(RelatedItemsTest, IdsAreListedByItemType)
{
  TRelatedIDs IDs;
  const int64_t Entry1 = CreateID(itPassEntry);
  const int64_t Entry2 = CreateID(itPassEntry);
  const int64_t Note = CreateID(itNote);
  IDs.Add(Entry1, rlForward);
  IDs.Add(Note, rlTextBack);
  IDs.Add(Entry2, rlTextBack);
  // Ids of the type come in ascending order, joined by commas, whatever their relation kind. A
  // type without ids gives an empty text.
  EXPECT_EQ(IDs.GetItemTypeIDs(itPassEntry),
            QString::number(std::min(Entry1, Entry2)) + "," + QString::number(std::max(Entry1, Entry2)));
  EXPECT_EQ(IDs.GetItemTypeIDs(itNote), QString::number(Note));
  EXPECT_EQ(IDs.GetItemTypeIDs(itContact), "");
}

TEST_P(RelatedItemsTest, HideCompletedIsKeptPerTab)
{
  THideCompleted Hide;
  Hide.Flags[1] = true;
  Hide.Store(DB());
  EXPECT_EQ(LoadParam(DB(), "HideCompletedLinks0"), "0");
  EXPECT_EQ(LoadParam(DB(), "HideCompletedLinks1"), "1");
  EXPECT_EQ(LoadParam(DB(), "HideCompletedLinks2"), "0");

  THideCompleted Loaded;
  // Starts with the opposite of the stored value, so the check shows that Load also clears a flag
  // and does not only set them.
  Loaded.Flags[0] = true;
  Loaded.Load(DB());
  EXPECT_FALSE(Loaded.Flags[0]);
  EXPECT_TRUE(Loaded.Flags[1]);
  EXPECT_FALSE(Loaded.Flags[2]);
}

// A repeating event: the occurrences share the links of the series master until one gets links
// of its own.
TEST_P(RelatedItemsTest, AnOccurrenceWithoutLinksShowsThoseOfItsSeriesMaster)
{
  TPassEntry* B = Entry("B");
  TPassEntry* C = Entry("C");
  B->Store(false);
  C->Store(false);
  TTaskList Events(DB());
  TTask* Master = Events.AddNew();
  Master->SetStartTime(EncodeDateTime(2021, 6, 21, 10, 0, 0, 0));
  Master->SetEndTime(EncodeDateTime(2021, 6, 21, 11, 0, 0, 0));
  Master->SetTitle("Series");
  Master->Store(false);
  TTaskRepeatInfo& Rule = Master->GetRepeatInfo();
  Rule.SetStartDate(Master->FStartTime);
  Rule.SetRepeatType(rtWeekly);
  Rule.SetOccurCount(3);
  Master->GetNonTextLinks().AddNew()->SetLink(URLOf(B->FidItem));
  // The rule and the master are written together. Store(true) is used inside the transaction
  // opened here, whereas the calls with false have none around them.
  DB().StartTransaction(1);
  Rule.Store(true);
  Master->Store(true);
  DB().CommitTransaction(1);

  TTaskList Serie(DB());
  Serie.LoadSerie(Master->FidItem);
  ASSERT_EQ(Serie.Count(), 3);
  TTask* Second = Serie.Items(1);
  TTask* Third = Serie.Items(2);
  // Makes sure the second occurrence is an item of its own; otherwise its links would be the
  // master's without any sharing.
  ASSERT_NE(Second->FidItem, Master->FidItem);
  // A link of its own replaces the shared ones instead of adding to them: the third occurrence
  // shows C and no longer B.
  Third->GetNonTextLinks().AddNew()->SetLink(URLOf(C->FidItem));
  Third->Store(false);

  const auto IDs = [](TZELKItem& Item) {
    TRelatedIDs Related;
    // Reads the item's explicit links from the vault before collecting, so each result rests on
    // what was stored.
    Item.GetNonTextLinks().Load();
    Related.Collect(Item, true);
    return Related.Items();
  };
  const std::map<int64_t, TRelatedKind> OfMaster{{B->FidItem, rlForward}};
  EXPECT_EQ(IDs(*Master), OfMaster);
  EXPECT_EQ(IDs(*Second), OfMaster) << "an occurrence without links";
  EXPECT_EQ(IDs(*Third), (std::map<int64_t, TRelatedKind>{{C->FidItem, rlForward}})) << "one with its own";
  // A plain event without links stays empty.
  TTask* Single = Events.AddNew();
  Single->SetStartTime(EncodeDateTime(2021, 7, 1, 10, 0, 0, 0));
  Single->SetEndTime(EncodeDateTime(2021, 7, 1, 11, 0, 0, 0));
  Single->Store(false);
  EXPECT_TRUE(IDs(*Single).empty());
}

// Runs each test of the fixture once per vault kind, with the kind in the test's name.
INSTANTIATE_TEST_SUITE_P(Vaults, RelatedItemsTest, BothVaultKinds(), VaultKindName);
}
