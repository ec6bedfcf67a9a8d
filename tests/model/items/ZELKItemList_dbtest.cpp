/*
 * Runs a small concrete list against the rows of a test vault and checks which ids the list holds,
 * which rows a call touches and which events it raises. Items come in two ways: AddNew makes them
 * in memory, while AddEntry writes a row that Load or LoadAll then reads. The results are compared
 * twice, through the list's own view (GetID, Count, FindItem) and through direct queries, since a
 * list can drop an item whose row stays. The store batch tests go further and look at how rows are
 * found, not just at what is written.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "TestItems.h"
#include "VaultTestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/AccessState.h"
#include "model/items/ItemType.h"
#include "model/items/WriteTransaction.h"
#include "model/types/DeletedItem.h"
#include "model/types/PassEntryList.h"

using namespace ZelkTest;

// The base item list: loading, the id index, deleting, list events and tag operations, over
// the rows of a vault through the smallest concrete list.
namespace
{
class ZELKItemListTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  // Asks the table and not the list: 1 while the row exists, also for an entry the list has
  // dropped, and 0 once the row is deleted.
  int Rows(int64_t ID) { return DB().ReadFieldAsInteger("select count(*) from PassEntries where idPassEntry=:P0", ID); }
  // Gives the comma-separated form that Load takes and GetID returns, so one text serves as input
  // and as expected value: {12, 34} becomes "12,34".
  QString IDs(std::initializer_list<int64_t> List)
  {
    QStringList Texts;
    for (int64_t ID : List)
      Texts << QString::number(ID);
    return Texts.join(u',');
  }

  TScopedAccessState AccessState;
  TModelTestVault Vault;
  // Declared last, so it is destroyed first, while the vault whose database it was built on still
  // exists.
  TTestItemList List{Vault.DB()};
};

TEST_F(ZELKItemListTest, LoadAllRaisesTheClearEventOnceAndOnlyForAListWithItems)
{
  const int64_t A = Vault.AddEntry("A");
  const int64_t B = Vault.AddEntry("B");
  int Clears = 0;
  // No list can have this count, so an event that was not raised can't be mistaken for one raised
  // with an empty list.
  int CountWhenRaised = -1;
  List.OnClear = [&](TZELKItemList& Sender) {
    ++Clears;
    CountWhenRaised = Sender.Count();
  };
  List.LoadAll();
  EXPECT_EQ(Clears, 0);
  EXPECT_EQ(List.GetID(), IDs({A, B}));  // in the order the rows come

  List.LoadAll();
  EXPECT_EQ(Clears, 1);
  EXPECT_EQ(CountWhenRaised, 2);  // raised before the items go
  EXPECT_EQ(List.Count(), 2);
}

TEST_F(ZELKItemListTest, TheIdIndexFollowsEveryChangeOfTheList)
{
  TTestItem* A = List.AddNew();
  TTestItem* B = List.AddNew();
  EXPECT_EQ(List.FindItem(int64_t(0)), nullptr);
  EXPECT_EQ(List.FindItem(int64_t(-1)), nullptr);
  EXPECT_EQ(List.FindItem(A->FidItem), A);  // builds the index

  // Added after the index was built, so the index has to take in the new item.
  TTestItem* C = List.AddNew();
  EXPECT_EQ(List.FindItem(C->FidItem), C);
  const int64_t Old = B->FidItem;
  // A new id must both remove the old key and enter the new one, which is why both ids are looked
  // up afterwards.
  B->SetidItem(CreateID(itPassEntry));
  EXPECT_EQ(List.FindItem(Old), nullptr);
  EXPECT_EQ(List.FindItem(B->FidItem), B);

  const int64_t CID = C->FidItem;
  // The list hands over ownership here: C lives on in Extracted while the index has to forget its
  // id.
  std::unique_ptr<TZELKItem> Extracted = List.Extract(List.IndexOf(C));
  EXPECT_EQ(Extracted.get(), C);  // not freed
  EXPECT_EQ(List.FindItem(CID), nullptr);
  // The id is read beforehand because A must not be used once the list has deleted it.
  const int64_t AID = A->FidItem;
  List.Delete(List.IndexOf(A));
  EXPECT_EQ(List.FindItem(AID), nullptr);
  EXPECT_EQ(List.FindItem(B->FidItem), B);

  const int64_t BID = B->FidItem;
  List.Clear();  // frees B
  EXPECT_EQ(List.FindItem(BID), nullptr);
  TTestItem* D = List.AddNew();
  EXPECT_EQ(List.FindItem(D->FidItem), D);  // rebuilt
  EXPECT_EQ(List.IndexOfItem(D->FidItem), 0);
}

TEST_F(ZELKItemListTest, DeletingRemovesRowsOfWritableItemsOnly)
{
  const int64_t A = Vault.AddEntry("A");
  const int64_t B = Vault.AddEntry("B");
  // The last argument, 0, makes the entry read-only, so the deletes below have to leave it alone.
  const int64_t ReadOnly = Vault.AddEntry("R", -1, 0);
  const int64_t NotInList = Vault.AddEntry("N");
  List.Load(IDs({A, B, ReadOnly}));
  ASSERT_EQ(List.Count(), 3);
  std::vector<int64_t> Deleted;
  List.OnDelete = [&](TZELKItem& Item) { Deleted.push_back(Item.FidItem); };

  List.DeleteItem(List.FindItem(ReadOnly), false, nullptr, false);
  EXPECT_EQ(Rows(ReadOnly), 1);
  EXPECT_EQ(List.Count(), 3);
  EXPECT_TRUE(Deleted.empty());

  // The id without an item stands between the two others, so B is deleted only if the call goes on
  // after missing one.
  List.DeleteItems(IDs({A, NotInList, B}), true, false);
  EXPECT_EQ(Deleted, (std::vector<int64_t>{A, B}));
  EXPECT_EQ(Rows(A) + Rows(B), 0);
  EXPECT_EQ(Rows(NotInList), 1);  // an id the list does not hold is passed over
  EXPECT_EQ(List.GetID(), QString::number(ReadOnly));
}

TEST_F(ZELKItemListTest, MovingToTheTrashKeepsTheRowUntilItIsPutBack)
{
  // A fixed moment lets the deletion time read back below be compared for equality.
  TTestClock Moment(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
  const int64_t A = Vault.AddEntry("A");
  const int64_t ReadOnly = Vault.AddEntry("R", -1, 0);
  List.Load(IDs({A, ReadOnly}));
  std::vector<int64_t> Deleted;
  List.OnDelete = [&](TZELKItem& Item) { Deleted.push_back(Item.FidItem); };

  // Of the three calls just the second has an effect: a read-only item and a null item are both
  // passed over without an event.
  List.MoveToTrash(List.FindItem(ReadOnly), false);
  List.MoveToTrash(List.FindItem(A), false);
  List.MoveToTrash(nullptr, false);

  EXPECT_EQ(Deleted, std::vector<int64_t>{A});
  EXPECT_EQ(List.GetID(), QString::number(ReadOnly));
  EXPECT_EQ(Rows(A), 1) << "the row stays";
  EXPECT_EQ(DB().ReadFieldAsInteger("select Status from PassEntries where idPassEntry=:P0", ReadOnly), 0);
  // Fresh lists read the vault itself. The second argument, true, makes the list load the entries
  // in the trash instead of the live ones.
  TTestItemList Live(DB()), Trash(DB(), true);
  Live.LoadAll();
  Trash.LoadAll();
  EXPECT_EQ(Live.GetID(), QString::number(ReadOnly));
  EXPECT_EQ(Trash.GetID(), QString::number(A));
  TDeletedItemList Shown(DB());
  Shown.LoadAll();
  ASSERT_EQ(Shown.Count(), 1) << "the trash view shows it";
  EXPECT_EQ(Shown[0]->FidItem, A);
  EXPECT_EQ(Shown[0]->FDeleted, Clock::Now()) << "the moment of the deletion";

  // This works on rows by their ids and knows no list, so Live shows the entry after loading
  // again.
  UndeletePassEntries(DB(), QString::number(A));
  Live.LoadAll();
  EXPECT_EQ(Live.Count(), 2) << "put back from the trash";
}

TEST_F(ZELKItemListTest, DeletingNoIdsStartsNoTransaction)
{
  // A row the caller has written but not committed: a new transaction would roll it back.
  DB().StartTransaction(1);
  const int64_t Pending = CreateID(itPassEntry);
  DB().ExecWriteSQL(1, "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess) values(:P0,-1,-1)", Pending,
                    true);
  // Neither text holds an id once it is split and trimmed. The second one shows that testing for
  // an empty text would not be enough.
  List.DeleteItems("", false, false);
  List.DeleteItems(" , ", false, false);
  DB().CommitTransaction(1);
  EXPECT_EQ(Rows(Pending), 1);
}

TEST_F(ZELKItemListTest, HistoryVersionsLoadAsReadOnlyCopies)
{
  TTestItem* Item = List.AddNew();
  Item->SetSubjectHTML("Before");
  Item->Store(false);
  // The second store moves the state of the first one into the history, so there is a version
  // holding "Before" to load.
  Item->SetSubjectHTML("After");
  Item->Store(false);
  const int32_t idHistory =
    DB().ReadFieldAsInteger("select max(idHistory) from HistPassEntryView where idPassEntry=:P0", Item->FidItem);
  ASSERT_GT(idHistory, 0);

  TTestItemList History(DB());
  History.LoadHistory(idHistory);
  ASSERT_EQ(History.Count(), 1);
  EXPECT_EQ(History.Get(0)->FSubject, "Before");
  EXPECT_TRUE(History.Get(0)->FHistory);
  EXPECT_TRUE(History.Get(0)->GetReadOnly());

  // No version has this id. The list must come out empty rather than keep the copy loaded before.
  History.LoadHistory(idHistory + 1000);
  EXPECT_EQ(History.Count(), 0);
}

TEST_F(ZELKItemListTest, StreamFormIsTheCountThenTheItems)
{
  QBuffer Empty;
  Empty.open(QIODevice::WriteOnly);
  List.StoreToStream(Empty);
  EXPECT_EQ(Empty.data(), QByteArray(4, '\0'));

  List.AddNew()->SetSubjectHTML("A");
  List.AddNew()->SetSubjectHTML("B");
  QBuffer Two;
  Two.open(QIODevice::WriteOnly);
  List.StoreToStream(Two);
  QBuffer First;
  First.open(QIODevice::WriteOnly);
  List.Get(0)->StoreToStream(First);
  // The count takes four bytes with the lowest first, so 2 is 02 00 00 00, and the first item
  // follows without a separator.
  EXPECT_EQ(Two.data().left(4), QByteArray::fromHex("02000000"));
  EXPECT_EQ(Two.data().mid(4, First.data().size()), First.data());
}

TEST_F(ZELKItemListTest, TagOperationsReachTheSelectedWritableItemsByWholeIds)
{
  struct TCase
  {
    int64_t ID;
    bool ReadOnly;
  } Items[] = {{12, false}, {34, false}, {345, false}, {1234, true}};
  // The ids overlap in their digits: 34 is inside 345 and 12 begins 1234. A plain text search in
  // the id list would hit the wrong items.
  for (const TCase& C : Items)
  {
    TTestItem* Item = List.AddNew();
    Item->SetidItem(C.ID);
    Item->FWriteAccess = C.ReadOnly ? 0 : -1;
  }
  List.AddTag("red", "12,345,1234");
  EXPECT_EQ(List.Get(0)->FTags, "red");
  EXPECT_EQ(List.Get(1)->FTags, "");  // 34 is part of "345", not one of the ids
  EXPECT_EQ(List.Get(2)->FTags, "red");
  EXPECT_EQ(List.Get(3)->FTags, "");  // read-only

  // An empty id text stands for the whole list here, unlike in DeleteItems where it means nothing
  // to do. The new tags replace "red" on item 0.
  List.SetTags("blue; green", "");
  EXPECT_EQ(List.Get(1)->FTags, "blue,green");
  // The tag is found whatever its case, and just on item 34: item 0 keeps "blue".
  List.RemoveTag("BLUE", "34");
  EXPECT_EQ(List.Get(1)->FTags, "green");
  EXPECT_EQ(List.Get(0)->FTags, "blue,green");
}

TEST_F(ZELKItemListTest, SortByLevelThenIndexAndParentDelete)
{
  // Listed deepest first.
  TTestItem* Grandchild = List.AddNew();
  TTestItem* Child = List.AddNew();
  TTestItem* Root = List.AddNew();
  TTestItem* Other = List.AddNew();
  Grandchild->FidParent = Child->FidItem;
  Child->FidParent = Root->FidItem;
  Root->FIndex = 2;
  Other->FIndex = 1;

  // The level counts first and the index second: Other (level 0, index 1), Root (level 0, index
  // 2), Child (level 1), Grandchild (level 2). Passing true turns the whole order round.
  List.SortByLevel(false);
  EXPECT_EQ(List.GetID(),
            QString("%1,%2,%3,%4").arg(Other->FidItem).arg(Root->FidItem).arg(Child->FidItem).arg(Grandchild->FidItem));
  List.SortByLevel(true);
  EXPECT_EQ(List.Get(0), Grandchild);
  EXPECT_EQ(List.Get(3), Other);

  // Takes out the descendants on both levels but not the parent itself, so 4 items become 2.
  List.ParentDelete(Root->FidItem);
  EXPECT_EQ(List.Count(), 2);
  EXPECT_GE(List.IndexOf(Root), 0);
  EXPECT_GE(List.IndexOf(Other), 0);
}

// Lets a list be built with a type of the caller's choice. The loads are empty because the
// constructor is all that is used.
class TAnyList : public TZELKItemList
{
public:
  using TZELKItemList::TZELKItemList;
  void Load(const QString&) override {}
  void LoadFromSQL(TFbSQL&) override {}
};

// A store batch looks rows up for many items at once; an item it finds stored must still be
// updated, not inserted again, also when it sits past the first few hundred.
TEST_F(ZELKItemListTest, AStoreBatchInsertsNewItemsAndUpdatesThoseWhoseRowsExist)
{
  const int64_t Stored = Vault.AddEntry("Old");
  for (int I = 0; I < 250; ++I)
    List.AddNew()->SetSubjectHTML(QStringLiteral("New %1").arg(I));
  TTestItem* Known = List.AddNew();
  // The item was made in memory but carries the id of an existing row, so only a look into the
  // vault can tell that it needs an update.
  Known->SetidItem(Stored);
  Known->SetSubjectHTML("Renamed");
  {
    const TZELKItemList::TStoreBatch Batch(List);
    // Batches may be nested: the inner one ends first and must not disturb the outer one.
    const TZELKItemList::TStoreBatch Inner(List);
    TWriteTransaction Transaction(DB(), false);
    for (int I = 0; I < List.Count(); ++I)
      List.Get(I)->Store(true);
    Transaction.Commit();
  }
  // 250 inserted and 1 updated make 251.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntries"), 251);
  EXPECT_EQ(Rows(Stored), 1);
  EXPECT_EQ(DB().ReadFieldAsString("select Subject from PassEntries where idPassEntry=:P0", Stored), "Renamed");

  // Outside a batch an item asks the vault itself again.
  TTestItem* Again = List.AddNew();
  // This item was never stored itself, yet its id has a row since the batch.
  Again->SetidItem(List.Get(0)->FidItem);
  EXPECT_TRUE(Again->GetIsStored());
}

// The batch's reads look each id up by the key: none reads the table through, which made a
// large import slow with the square of its entries.
TEST_F(ZELKItemListTest, AStoreBatchReadsNoRowItDoesNotAskFor)
{
  // These rows are ballast: reading the table through would raise the counter by hundreds.
  for (int I = 0; I < 300; ++I)
    Vault.AddEntry(QStringLiteral("Old %1").arg(I));
  const int64_t Stored = Vault.AddEntry("Kept");
  const auto TableReads = [&] { return ZelkTest::TableReads(DB(), "PASSENTRIES", false); };
  for (int I = 0; I < 10; ++I)
    List.AddNew()->SetSubjectHTML(QStringLiteral("New %1").arg(I));
  TTestItem* Known = List.AddNew();
  Known->SetidItem(Stored);
  Known->SetSubjectHTML("Renamed");
  // Taken right before the batch is built, so reads made while filling the vault and the list do
  // not count.
  const int64_t Before = TableReads();
  {
    const TZELKItemList::TStoreBatch Batch(List);
    EXPECT_EQ(TableReads(), Before);
    // True means that the batch looked for the id and found no row, so the stored entry gives
    // false and the new item true.
    EXPECT_FALSE(List.KnownUnstored(Stored));
    EXPECT_TRUE(List.KnownUnstored(List.Get(0)->FidItem));
  }
}

TEST_F(ZELKItemListTest, AValueThatIsNoItemTypeIsRefused)
{
  // The casts make enum values that lie outside the item types. Both the list's constructor and
  // the type lookup have to check the range before using them.
  EXPECT_THROW(TAnyList(DB(), static_cast<TItemType>(ItemTypeCount)), EItemTypeError);
  EXPECT_THROW(GetItemTypeInfo(static_cast<TItemType>(200)), EItemTypeError);
}
}
