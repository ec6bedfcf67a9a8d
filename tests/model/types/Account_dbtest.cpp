/*
 * Checks how accounts are named, stored and ordered, by running a TAccountList against the
 * database of a test vault. A test changes a list in memory, writes it with Store or StoreIndex,
 * and then reads the rows by SQL or loads a second list, so that the result comes from the
 * database and not from the objects that were changed. Names, collapsed state and positions have
 * separate modified flags. Time comes from the test clock, which moves only when a test advances
 * it.
 */
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "model/types/Account.h"

using namespace ZelkTest;

// Accounts: the default account's name per item kind, the shared name and per-user collapsed
// state, and the account order.
namespace
{
class AccountTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  int Count(const QString& Where) { return DB().ReadFieldAsInteger("select count(*) from " + Where); }
  // Loads a list of its own on each call, so the ids come in the order the rows give and not in
  // the order of a list a test has just changed.
  std::vector<int32_t> LoadedOrder()
  {
    TAccountList Accounts(DB(), itContact);
    Accounts.Load();
    std::vector<int32_t> Ids;
    for (int I = 0; I < Accounts.Count(); ++I)
      Ids.push_back(Accounts.Get(I)->FidAccount);
    return Ids;
  }
  // Accounts 10, 20, 30 stored; the order: 1, 30, 10, 20 at positions 1 to 4.
  void AddThreeOrdered()
  {
    TAccountList Accounts(DB(), itContact);
    Accounts.Load();
    // Pairs of id and position. The positions follow neither the ids nor the order of adding, so
    // neither can pass for the stored order.
    const std::pair<int32_t, int32_t> Rows[] = {{10, 3}, {20, 4}, {30, 2}};
    for (const auto& [id, Index] : Rows)
    {
      TAccount* Account = Accounts.AddNew();
      Account->FidAccount = id;
      Account->SetName(QString("A%1").arg(id));
      Account->SetIndex(Index);
    }
    // Account 1 is in the list without being added here; position 1 puts it before account 30 at
    // 2.
    Accounts.FindAccount(1)->SetIndex(1);
    Accounts.Store(false);
    Accounts.StoreIndex();
  }

  TTestLanguage Language{{237, 492, 3950, 3954}};
  TTestClock Clock;
  TModelTestVault Vault;
};
}

TEST_F(AccountTest, TheDefaultAccountShowsTheTextOfTheItemKindWhateverIsStored)
{
  // Written by SQL, so that the stored name differs from the text shown for the default account.
  DB().ExecSQLStrings(1, "update Accounts set Name='Stored' where idAccount=1", false);
  const std::pair<TItemType, QString> Cases[] = {
    {itNote, "T492"}, {itContact, "T237"}, {itToDo, "T3954"}, {itCalendar, "T3950"}, {itPassEntry, "T3950"}};
  for (const auto& [ItemType, Name] : Cases)
  {
    TAccountList Accounts(DB(), ItemType);
    Accounts.Load();
    ASSERT_NE(Accounts.FindAccount(1), nullptr);
    EXPECT_EQ(Accounts.FindAccount(1)->GetName(), Name);
    // The stored name is still loaded; only GetName puts the language text in its place.
    EXPECT_EQ(Accounts.FindAccount(1)->FName, "Stored");
  }
}

TEST_F(AccountTest, AnAccountIsInsertedByItsFirstStoreAndUpdatedLater)
{
  TAccountList Accounts(DB(), itNote);
  Accounts.Load();
  TAccount* Work = Accounts.AddNew();
  Work->FidAccount = 42;
  Work->SetName(QString::fromUtf8("Arbeit \u00e4\u00f6\u00fc"));
  EXPECT_TRUE(Work->FModified);
  EXPECT_EQ(Work->FLastChanged, Clock.Now());
  // The collapsed state has a flag of its own and is read back from AccountUserDataView, not from
  // Accounts.
  Work->SetCollapsed(true);
  Accounts.Store(false);
  EXPECT_FALSE(Work->FModified);
  EXPECT_FALSE(Work->FUserDataModified);
  EXPECT_EQ(Count("Accounts where idAccount=42"), 1);
  EXPECT_EQ(Count("AccountUserDataView where idAccount=42 and Collapsed=1"), 1);

  // Without this step the second change would carry the same time as the first, and the comparison
  // with FLastChanged below could not tell them apart.
  Clock.Advance(1000);
  Work->SetName("Work");
  Work->SetCollapsed(false);
  Accounts.Store(false);
  EXPECT_EQ(Count("Accounts where idAccount=42"), 1);
  EXPECT_EQ(Count("AccountUserDataView where idAccount=42 and Collapsed=0"), 1);

  TAccountList Loaded(DB(), itNote);
  Loaded.Load();
  const TAccount* Back = Loaded.FindAccount(42);
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->GetName(), "Work");
  EXPECT_FALSE(Back->FCollapsed);
  EXPECT_EQ(Back->FLastChanged, Clock.Now());
  EXPECT_FALSE(Back->FModified || Back->FUserDataModified || Back->FIndexModified);
  EXPECT_EQ(Loaded.FindAccount(43), nullptr);
  EXPECT_EQ(Loaded.IndexOfAccount(43), -1);

  // Unchanged, a store writes nothing: the change time in the row stays.
  Clock.Advance(1000);
  Loaded.Store(false);
  EXPECT_EQ(DB().ReadFieldAsDateTime("select LastChanged from Accounts where idAccount=42"), Back->FLastChanged);
}

TEST_F(AccountTest, LoadingOrdersByPositionThenByLastChange)
{
  AddThreeOrdered();
  EXPECT_EQ(LoadedOrder(), (std::vector<int32_t>{1, 30, 10, 20}));

  // An account without an order row goes with the others that have none, by last change.
  DB().ExecSQLStrings(1, "delete from IndexView where idItem in (10,20)", false);
  DB().ExecSQLStrings(1, "update Accounts set LastChanged='2001-01-02' where idAccount=20", false);
  DB().ExecSQLStrings(1, "update Accounts set LastChanged='2001-01-03' where idAccount=10", false);
  const std::vector<int32_t> Order = LoadedOrder();
  ASSERT_EQ(Order.size(), 4u);
  auto Position = [&](int32_t id) { return std::find(Order.begin(), Order.end(), id) - Order.begin(); };
  // Ascending by last change: 20 (2 January) stands directly before 10 (3 January). Where the pair
  // stands among the accounts with a position is left open.
  EXPECT_EQ(Position(10), Position(20) + 1);
  EXPECT_LT(Position(1), Position(30));
}

TEST_F(AccountTest, StoringTheOrderWritesTheMovedAccountsAndKeepsTheOthers)
{
  AddThreeOrdered();
  // Another list's top-level order shares the table.
  DB().ExecSQLStrings(1, "insert into IndexView (ItemIndex,idItem,idParent) values(7,123456789012,0)", false);

  TAccountList Accounts(DB(), itContact);
  Accounts.Load();
  // Position 0 lies before account 1 at position 1, so 20 moves from last to first while the
  // others keep their numbers.
  Accounts.FindAccount(20)->SetIndex(0);
  EXPECT_TRUE(Accounts.FindAccount(20)->FIndexModified);
  EXPECT_FALSE(Accounts.FindAccount(30)->FIndexModified);
  Accounts.StoreIndex();
  EXPECT_FALSE(Accounts.FindAccount(20)->FIndexModified);

  EXPECT_EQ(LoadedOrder(), (std::vector<int32_t>{20, 1, 30, 10}));
  // Four rows for four accounts: the moved one has its row replaced or updated, not doubled.
  EXPECT_EQ(Count("IndexView where idParent=0 and idItem in (1,10,20,30)"), 4);
  EXPECT_EQ(Count("IndexView where idItem=123456789012 and ItemIndex=7"), 1);
}
