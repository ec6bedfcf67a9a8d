/*
 * Runs the mail address search against test vaults: the SQL condition it builds, the messages it
 * returns inside and outside the deleted-items folder, its stop callback and its worker thread.
 * The fixture writes one account with two folders before each test, and the tests add messages
 * with their addresses by plain SQL. Writes are committed before a search starts, since the thread
 * reads through a connection of its own. Results are compared as sorted ids, so the order of the
 * rows found does not matter. The last test covers how note tabs among related ids turn into the
 * ids of their notes.
 */
#include "relations/links/MailSearch.h"

#include "ModelTestVault.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "relations/links/RelatedItems.h"

#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ZelkTest;

TEST(MailAddressConditionTest, OneAddressStandsAloneAndMoreAreJoinedInParentheses)
{
  EXPECT_EQ(MailAddressCondition({"a@x.invalid"}), "Email=:P0");
  // Parameters are numbered by position from P0. The parentheses keep the alternatives together
  // when the condition is joined to others, because "and" binds tighter than "or" in SQL.
  EXPECT_EQ(MailAddressCondition({"a@x.invalid", "b@x.invalid", "c@x.invalid"}),
            "(Email=:P0 or Email=:P1 or Email=:P2)");
}

namespace
{
// One mail account whose deleted-items folder is 30; messages written by SQL into folder 20 (the
// inbox) or 30, each with its addresses.
class MailSearchTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  static constexpr int Inbox = 20;
  static constexpr int Trash = 30;
  TModelTestVault Vault{GetParam()};

  TDB& DB() { return Vault.DB(); }
  void SetUp() override
  {
    // The literals 20 and 30 repeat Inbox and Trash and must change with them. Folder 30 is tied
    // to the deleted items by DelFolder in the account row.
    DB().StartTransaction(1);
    DB().PrepareWriteSQL(1, "insert into MailAccountView (idAccount,Name,DelFolder) values (1,'mail',30)").ExecQuery();
    DB().PrepareWriteSQL(1, "insert into MailFolderView (idFolder,idParent,idAccount,Name) values (20,0,1,'in')").ExecQuery();
    DB().PrepareWriteSQL(1, "insert into MailFolderView (idFolder,idParent,idAccount,Name) values (30,0,1,'bin')").ExecQuery();
    DB().CommitTransaction(1);
  }
  // Writes one message row and one address row per entry of Emails in a single transaction, then
  // returns the new id. An empty list leaves a message without addresses.
  int64_t AddMessage(int Folder, const QStringList& Emails)
  {
    const int64_t ID = CreateID(itMessage);
    DB().StartTransaction(1);
    TSQL& Message = DB().PrepareWriteSQL(
      1, "insert into MessageView (idMessage,idParent,idFolder,idAccount,CharSet) values(:P0,0,:P1,1,:P2)");
    Message.Params(0).SetAsInt64(ID);
    Message.Params(1).SetAsInteger(Folder);
    Message.Params(2).SetAsString("utf-8");
    Message.ExecQuery();
    for (const QString& Email : Emails)
    {
      TSQL& Address =
        DB().PrepareWriteSQL(1, "insert into MessageEmailView (idMessage,Email,EmailType) values(:P0,:P1,0)");
      Address.Params(0).SetAsInt64(ID);
      Address.Params(1).SetAsString(Email);
      Address.ExecQuery();
    }
    DB().CommitTransaction(1);
    return ID;
  }
  // Duplicates are kept, so a message returned twice would fail the comparison.
  static std::vector<int64_t> IDs(const std::vector<TMessageInfo>& Messages)
  {
    std::vector<int64_t> Result;
    for (const TMessageInfo& Message : Messages)
      Result.push_back(Message.idItem);
    std::sort(Result.begin(), Result.end());
    return Result;
  }
  // Takes its argument by value, so a braced list can be passed. The expected ids then need no
  // assumption about the order in which CreateID hands them out.
  static std::vector<int64_t> Sorted(std::vector<int64_t> Values)
  {
    std::sort(Values.begin(), Values.end());
    return Values;
  }
};

TEST_P(MailSearchTest, FindsTheMessagesOfTheAddressesInsideOrOutsideTheTrash)
{
  const int64_t FromA = AddMessage(Inbox, {"a@x.invalid"});
  const int64_t FromB = AddMessage(Inbox, {"b@x.invalid", "other@x.invalid"});
  AddMessage(Inbox, {"other@x.invalid"});
  const int64_t Trashed = AddMessage(Trash, {"a@x.invalid"});

  // The flag selects one side, not an addition: false gives the two inbox messages, true only the
  // one in folder 30. The third message has neither address and appears in neither result.
  EXPECT_EQ(IDs(SearchMessages(DB(), "a@x.invalid,b@x.invalid", false)), Sorted({FromA, FromB}));
  EXPECT_EQ(IDs(SearchMessages(DB(), "a@x.invalid,b@x.invalid", true)), std::vector<int64_t>{Trashed});
  EXPECT_EQ(GetMessagesCount(DB(), "a@x.invalid,b@x.invalid"), 2);
  // Two messages carry this address, but the one in the trash is not counted.
  EXPECT_EQ(GetMessagesCount(DB(), "a@x.invalid"), 1);
  // Addresses compare exactly, as stored.
  EXPECT_EQ(GetMessagesCount(DB(), "A@x.invalid"), 0);
  // An empty address list matches nothing, rather than every message.
  EXPECT_EQ(GetMessagesCount(DB(), ""), 0);
  EXPECT_TRUE(SearchMessages(DB(), "", false).empty());

  const std::vector<TMessageInfo> Found = SearchMessages(DB(), "a@x.invalid", false);
  ASSERT_EQ(Found.size(), 1u);
  EXPECT_EQ(Found[0].CharSet, "utf-8");
}

TEST_P(MailSearchTest, AStopRequestEndsTheSearchBetweenRows)
{
  for (int I = 0; I < 5; ++I)
    AddMessage(Inbox, {"a@x.invalid"});
  int Asked = 0;
  // The fourth call returns true. Call 1 comes before the query, calls 2 and 3 let rows one and
  // two through, and call 4 ends the search before row three, so the two rows already read are
  // returned.
  const std::vector<TMessageInfo> Found = SearchMessages(DB(), "a@x.invalid", false, [&] { return ++Asked > 3; });
  EXPECT_EQ(Found.size(), 2u) << "asked before the query and before each row";
  EXPECT_TRUE(SearchMessages(DB(), "a@x.invalid", false, [] { return true; }).empty());
}

TEST_P(MailSearchTest, TheThreadSearchesOnItsOwnConnectionAndAlwaysFinishes)
{
  const int64_t FromA = AddMessage(Inbox, {"a@x.invalid"});
  {
    TMailSearchThread Thread(DB(), false, "a@x.invalid");
    // The spy is connected before start(), so even a very quick search cannot report its end
    // unseen.
    QSignalSpy Finished(&Thread, &TMailSearchThread::Finished);
    Thread.start();
    ASSERT_TRUE(Finished.wait(10000));
    EXPECT_EQ(IDs(Thread.Messages()), std::vector<int64_t>{FromA});
  }
  // Destroyed while it searches: it stops and the destructor returns.
  auto Stopped = std::make_unique<TMailSearchThread>(DB(), false, "a@x.invalid");
  // The spy outlives the thread object and keeps its count after reset(). The expected count is 1
  // however far the search had come.
  QSignalSpy Finished(Stopped.get(), &TMailSearchThread::Finished);
  Stopped->start();
  Stopped.reset();
  EXPECT_EQ(Finished.count(), 1) << "a stopped search still reports its end";
}

// 100,000 inbox messages of one address written by one statement (the address bound as the search binds
// it; ": N" keeps the block's variables apart from the statement's parameters): a search stopped
// while it runs ends long before the last row and still reports its end.
TEST_P(MailSearchTest, StopEndsASearchOverManyRowsBeforeItHasReadThemAll)
{
  // Must equal the literal 100000 in the statement below. N runs from 0 to 99999 there, which
  // gives the message ids 1 to 100000.
  constexpr int Rows = 100000;
  DB().StartTransaction(1);
  TSQL& Fill = DB().PrepareWriteSQL(
    1, "execute block (E varchar(100) = :P0) as declare N integer = 0; begin while (N < 100000) do begin "
       "insert into MessageView (idMessage,idParent,idFolder,idAccount) values(: N + 1, 0, 20, 1); "
       "insert into MessageEmailView (idMessage,Email,EmailType) values(: N + 1, : E, 0); N = N + 1; end end");
  BindMailAddresses(DB(), Fill, {"many@x.invalid"});
  Fill.ExecQuery();
  DB().CommitTransaction(1);
  // Has to hold before the search: with fewer rows stored, the size check at the end could pass
  // without any stop.
  ASSERT_EQ(GetMessagesCount(DB(), "many@x.invalid"), Rows);

  TMailSearchThread Thread(DB(), false, "many@x.invalid");
  QSignalSpy Finished(&Thread, &TMailSearchThread::Finished);
  Thread.start();
  // Gives the search time to begin. Should the stop come before the first row, the list is merely
  // empty and the checks still hold.
  QThread::msleep(20);
  Thread.Stop();
  // Messages() is read only after the thread has ended, so nothing is still adding to the list.
  ASSERT_TRUE(Thread.wait(QDeadlineTimer(10000)));
  EXPECT_EQ(Finished.count(), 1);
  EXPECT_LT(Thread.Messages().size(), size_t(Rows)) << "the search read every row before it stopped";
}

TEST_P(MailSearchTest, NoteTabsStandForTheirNotes)
{
  const int64_t Note = CreateID(itNote);
  const int64_t Tab = CreateID(itNoteTab);
  DB().StartTransaction(1);
  DB().PrepareWriteSQL(1, "insert into NoteTrees (idNoteTree,idAccount,ReadAccess,WriteAccess) values(7,0,-1,-1)").ExecQuery();
  TSQL& NoteRow = DB().PrepareWriteSQL(1, "insert into Notes (idNote,idParent,idNoteTree,Status,ReadAccess,WriteAccess) values(:P0,0,7,0,-1,-1)");
  NoteRow.Params(0).SetAsInt64(Note);
  NoteRow.ExecQuery();
  TSQL& SQL = DB().PrepareWriteSQL(1, "insert into NoteTabs (idNoteTab,idNote,Status,ReadAccess,WriteAccess) values(:P0,:P1,0,-1,-1)");
  SQL.Params(0).SetAsInt64(Tab);
  SQL.Params(1).SetAsInt64(Note);
  SQL.ExecQuery();
  DB().CommitTransaction(1);

  // Four ids go in and one comes out: the tab leads to Note, which is also present itself and is
  // listed once, the tab without a row yields nothing, and the password entry is no note.
  TRelatedIDs IDs;
  IDs.Add(Tab, rlForward);
  IDs.Add(Note, rlTextBack);
  IDs.Add(CreateID(itNoteTab), rlForward);  // a tab that is gone
  IDs.Add(CreateID(itPassEntry), rlForward);
  EXPECT_EQ(GetNotesID(DB(), IDs), QString::number(Note));
}

INSTANTIATE_TEST_SUITE_P(Vaults, MailSearchTest, BothVaultKinds(), VaultKindName);
}
