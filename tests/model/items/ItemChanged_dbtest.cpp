#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "foundation/core/Notifier.h"
#include "foundation/db/DB.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/db/TellWritten.h"
#include "model/exchange/PassImport.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemUtils.h"
#include "model/items/TagStore.h"
#include "model/items/UndoStack.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"

using namespace ZelkTest;

// The item change signal of the notifier, as every write path of items raises it: after the
// commit, on the main thread, with the vault, the item, its kind and what happened to it.
namespace
{
struct THeard
{
  int64_t ID;
  TItemType ItemType;
  TItemChange Change;
  bool operator==(const THeard&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const THeard& Heard)
{
  return Out << "{" << Heard.ID << ", type " << int(Heard.ItemType) << ", change " << int(Heard.Change) << "}";
}

class ItemChangedTest : public ::testing::Test
{
public:  // the cases' write steps reach the fixture through a reference
  ItemChangedTest()
  {
    // Writes of the tests before this one in the process may still wait in the queue.
    QCoreApplication::sendPostedEvents();
    FConnection = QObject::connect(&Notifier(), &TNotifier::ItemChanged,
                                   [this](const QString& Vault, int64_t ID, TItemType ItemType, TItemChange Change) {
                                     HeardOn.push_back(QThread::currentThread());
                                     (Vault == DB().DatabaseName() ? Heard : HeardElsewhere)
                                       .push_back({ID, ItemType, Change});
                                   });
  }
  ~ItemChangedTest() override { QObject::disconnect(FConnection); }

  TDB& DB() { return Vault.DB(); }

  // What the main loop delivers now; emptied for the next look.
  std::vector<THeard> Deliver()
  {
    QCoreApplication::sendPostedEvents();
    return std::exchange(Heard, {});
  }

  TPassEntry* NewEntry(const QString& Title)
  {
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(801, Title);
    return Entry;
  }
  int64_t StoredEntry(const QString& Title)
  {
    TPassEntry* Entry = NewEntry(Title);
    Entry->Store(false);
    Deliver();
    return Entry->GetidItem();
  }

  SettingsSandbox Settings;
  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
  TPassEntryList Entries{Vault.DB()};
  TPassGroupList Groups{Vault.DB()};
  std::vector<THeard> Heard, HeardElsewhere;
  std::vector<QThread*> HeardOn;

private:
  QMetaObject::Connection FConnection;
};
}

// Each way an existing entry is written tells the views once, after its write, with what it
// did; nothing is told before the main loop runs.
TEST_F(ItemChangedTest, EachWritePathOfAnEntryIsToldWithWhatItDid)
{
  struct TCase
  {
    const char* Name;
    std::function<void(ItemChangedTest& T, int64_t ID)> Write;
    TItemChange Change;
  };
  const std::vector<TCase> Cases = {
    {"a second store",
     [](ItemChangedTest& T, int64_t ID) {
       TPassEntry* Entry = T.Entries.Items(T.Entries.IndexOfItem(ID));
       Entry->SetFieldByID(801, "renamed");
       Entry->Store(false);
     },
     icChanged},
    {"a delete through its list",
     [](ItemChangedTest& T, int64_t ID) { T.Entries.DeleteItems(QString::number(ID), true, false); }, icDeleted},
    {"a restore from the trash",
     [](ItemChangedTest& T, int64_t ID) {
       T.DB().ExecWriteSQL(1, "update PassEntries set Status=1 where idPassEntry=:P0", ID, false);
       UndeletePassEntries(T.DB(), QString::number(ID));
     },
     icRestored},
    {"a rename of its tag",
     [](ItemChangedTest& T, int64_t ID) {
       StoreTags(T.DB(), QString::number(ID), {"old"}, {});
       T.Deliver();
       TagsRename(T.DB(), "old", "new");
     },
     icChanged},
    {"a change of its sharing",
     [](ItemChangedTest& T, int64_t ID) { SetItemsStatus(T.DB(), itPassEntry, isPrivate, QString::number(ID)); },
     icChanged},
    {"a change of its read-only switch",
     [](ItemChangedTest& T, int64_t ID) { SetItemsStatusReadOnly(T.DB(), itPassEntry, true, QString::number(ID)); },
     icChanged},
    {"a touch of its time (an attachment of it written)",
     [](ItemChangedTest& T, int64_t ID) { SetItemLastChanged(T.DB(), false, ID); }, icChanged},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const int64_t ID = StoredEntry(Case.Name);
    Case.Write(*this, ID);
    EXPECT_TRUE(Heard.empty()) << "told inside the write";
    EXPECT_EQ(Deliver(), (std::vector<THeard>{{ID, itPassEntry, Case.Change}}));
  }
}

// A new entry is told as added and a store of an unmodified one tells nothing; the stores of a
// rolled-back transaction tell nothing, those of a committed one all, in their order.
TEST_F(ItemChangedTest, AddedItemsAreToldOnceTheirTransactionCommitsAndNeverAfterARollback)
{
  TPassEntry* Entry = NewEntry("new");
  Entry->Store(false);
  EXPECT_EQ(Deliver(), (std::vector<THeard>{{Entry->GetidItem(), itPassEntry, icAdded}}));
  Entry->Store(false);
  EXPECT_EQ(Deliver(), std::vector<THeard>());

  DB().StartTransaction(1);
  TPassEntry* Dropped = NewEntry("dropped");
  Dropped->Store(true);
  EXPECT_EQ(Deliver(), std::vector<THeard>());
  DB().RollbackTransaction(1);
  EXPECT_EQ(Deliver(), std::vector<THeard>());

  DB().StartTransaction(1);
  TPassEntry* First = NewEntry("first");
  TPassEntry* Second = NewEntry("second");
  First->Store(true);
  Second->Store(true);
  EXPECT_EQ(Deliver(), std::vector<THeard>());
  DB().CommitTransaction(1);
  EXPECT_EQ(Deliver(), (std::vector<THeard>{{First->GetidItem(), itPassEntry, icAdded},
                                            {Second->GetidItem(), itPassEntry, icAdded}}));
}

// A group's new members are a change of the group.
TEST_F(ItemChangedTest, AGroupsMembersAreAChangeOfTheGroup)
{
  const int64_t ID = StoredEntry("member");
  TPassGroup* Group = Groups.AddNew();
  Group->SetTitle("group");
  Group->Store(false);
  EXPECT_EQ(Deliver(), (std::vector<THeard>{{Group->GetidItem(), itPassGroup, icAdded}}));
  Group->AddPassEntry(QString::number(ID));
  Group->StorePassEntries(false);
  EXPECT_EQ(Deliver(), (std::vector<THeard>{{Group->GetidItem(), itPassGroup, icChanged}}));
}

// An import tells each group and entry it adds, and the target group it filled.
TEST_F(ItemChangedTest, AnImportTellsEveryItemItAdds)
{
  TPassGroup* Target = Groups.AddNew();
  Target->SetTitle("target");
  Target->Store(false);
  Deliver();
  TPassImport Import;
  const int Group = Import.AddGroup("imported", -1);
  Import.AddEntry(Group).Values = {{801, "one"}};
  Import.AddEntry(-1).Values = {{801, "two"}};
  ASSERT_EQ(Import.Store(DB(), Target->GetidItem()).Entries, 2);

  int AddedEntries = 0, AddedGroups = 0, ChangedTarget = 0;
  for (const THeard& Item : Deliver())
  {
    AddedEntries += Item.ItemType == itPassEntry && Item.Change == icAdded;
    AddedGroups += Item.ItemType == itPassGroup && Item.Change == icAdded;
    ChangedTarget += Item.ID == Target->GetidItem() && Item.Change == icChanged;
  }
  EXPECT_EQ(AddedEntries, 2);
  EXPECT_EQ(AddedGroups, 1);
  EXPECT_GE(ChangedTarget, 1);
}

// Undo takes an addition back by deleting the row: told as a delete, and redo as an addition.
TEST_F(ItemChangedTest, UndoAndRedoAreToldAsTheWritesTheyMake)
{
  TUndoStack Stack(DB());
  Stack.RegisterList(Entries);
  const int64_t ID = StoredEntry("undone");
  Stack.Undo();
  EXPECT_EQ(Deliver(), (std::vector<THeard>{{ID, itPassEntry, icDeleted}}));
  Stack.Redo();
  EXPECT_EQ(Deliver(), (std::vector<THeard>{{ID, itPassEntry, icAdded}}));
}

// A worker's store on its own connection reaches the listeners on the main thread, once the
// main loop runs; a write to another vault names that vault.
TEST_F(ItemChangedTest, AWorkersStoreIsToldOnTheMainThreadAndAnotherVaultByItsName)
{
  int64_t ID = 0;
  std::thread Worker([&] {
    std::unique_ptr<TDB> Connection = CreateDB(DB());
    TPassEntryList List(*Connection);
    TPassEntry* Entry = List.AddNew();
    Entry->SetFieldByID(801, "from a worker");
    Entry->Store(false);
    ID = Entry->GetidItem();
  });
  Worker.join();
  HeardOn.clear();
  EXPECT_EQ(Deliver(), (std::vector<THeard>{{ID, itPassEntry, icAdded}}));
  EXPECT_EQ(HeardOn, std::vector<QThread*>{QThread::currentThread()});

  TModelTestVault Other;
  TPassEntryList OtherEntries(Other.DB());
  TPassEntry* Elsewhere = OtherEntries.AddNew();
  Elsewhere->SetFieldByID(801, "elsewhere");
  Elsewhere->Store(false);
  EXPECT_EQ(Deliver(), std::vector<THeard>());
  EXPECT_EQ(HeardElsewhere, (std::vector<THeard>{{Elsewhere->GetidItem(), itPassEntry, icAdded}}));
}

// Writes that wait together are told one by one, then once that all are told: a view merges
// once, after the last of them. Nothing waiting, nothing told.
TEST_F(ItemChangedTest, TheWritesWaitingTogetherEndWithOneSignalThatAllAreTold)
{
  std::vector<size_t> ToldAfter;
  const QMetaObject::Connection Connection =
    QObject::connect(&Notifier(), &TNotifier::ItemChangesTold, [&] { ToldAfter.push_back(Heard.size()); });
  NewEntry("first")->Store(false);
  NewEntry("second")->Store(false);
  TPassGroup* Group = Groups.AddNew();
  Group->SetTitle("group");
  Group->Store(false);
  EXPECT_EQ(Deliver().size(), 3u);
  EXPECT_EQ(ToldAfter, std::vector<size_t>{3});

  ToldAfter.clear();
  EXPECT_TRUE(Deliver().empty());
  EXPECT_TRUE(ToldAfter.empty());
  QObject::disconnect(Connection);
}

// Writes told now (an editor that stored its item and closes) are told at once, each once, and
// the call queued for them finds nothing left; called off the main thread it tells nothing.
TEST_F(ItemChangedTest, WritesToldNowAreToldOnceAndOnlyOnTheMainThread)
{
  std::vector<size_t> ToldAfter;
  const QMetaObject::Connection Connection =
    QObject::connect(&Notifier(), &TNotifier::ItemChangesTold, [&] { ToldAfter.push_back(Heard.size()); });
  TPassEntry* Entry = NewEntry("told now");
  Entry->Store(false);
  std::thread Worker([] { TellWrittenItemsNow(); });
  Worker.join();
  EXPECT_TRUE(Heard.empty());
  EXPECT_TRUE(ToldAfter.empty());

  TellWrittenItemsNow();
  EXPECT_EQ(Heard, (std::vector<THeard>{{Entry->GetidItem(), itPassEntry, icAdded}}));
  EXPECT_EQ(ToldAfter, std::vector<size_t>{1});
  Heard.clear();
  ToldAfter.clear();
  EXPECT_TRUE(Deliver().empty());
  TellWrittenItemsNow();
  EXPECT_TRUE(Heard.empty());
  EXPECT_TRUE(ToldAfter.empty());
  QObject::disconnect(Connection);
}
