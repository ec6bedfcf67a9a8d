/*
 * Checks what to-do lists do as a whole, against a test database. Rows are prepared either through
 * the model or, where a state such as an old completion date is needed, by SQL straight into the
 * edit views. Then one list operation runs and the result is read back with SQL or from the list.
 * Deleting and undeleting are checked in the vault, pasting on the loaded items, with a stream as
 * the clipboard.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "ModelTestRows.h"
#include "ToDoTestSupport.h"
#include "foundation/core/ItemID.h"

using namespace ZelkTest;

// To-do lists: the default list of new to-dos, removal of old completed to-dos, undelete,
// paste and the order of storing.
namespace
{
class ToDoListTest : public ToDoTest
{
protected:
  // A completed to-do, Days days ago, stored straight into list idList; its id.
  int64_t AddCompleted(int32_t idList, int Completion, double DaysAgo)
  {
    const int64_t ID = CreateID(itToDo);
    // The row is written past the model because a completion time in the past and a to-do in a
    // list about to vanish are wanted exactly as given. Completed is filled even when Completion
    // is below 100, which one test relies on.
    WriteRow(DB(),
             "insert into ToDoEditView (idToDo,idList,ReadAccess,WriteAccess,Status,Completion,Completed) "
             "values(:P0,:P1,-1,-1,0,:P2,:P3)",
             [&](TSQL& SQL) {
               SQL.Params(0).SetAsInt64(ID);
               SQL.Params(1).SetAsInteger(idList);
               SQL.Params(2).SetAsInteger(Completion);
               SetAsDateTime(SQL.Params(3), Clock.Now() - DaysAgo);
             });
    return ID;
  }
  // The id is unique to a to-do, so the count is 1 while the row is there and 0 after it was
  // removed.
  bool Stored(int64_t ID) { return Number(QString("select count(*) from ToDoEditView where idToDo=%1").arg(ID)) == 1; }
};

TEST_F(ToDoListTest, TheDefaultListIsMadeOnceAndFollowsTheAccount)
{
  TToDoList List(DB());
  const int32_t First = List.GetDefaultidList();
  EXPECT_EQ(GetItemType(First), itToDoList);
  EXPECT_EQ(DB().ReadFieldAsUTF8String("select Name from ToDoListEditView where idToDoList=:P0", First), "T1926 1");
  // Asking again must find the list just made, not make another; the free function has to arrive
  // at the same one.
  EXPECT_EQ(List.GetDefaultidList(), First);
  EXPECT_EQ(GetDefaultToDoList(DB(), 0, false), First);

  // Another default account gets a list of its own. The total of 2 at the end also shows that the
  // repeated questions before made no extra list.
  List.SetDefaultidAccount(2);
  const int32_t Second = List.GetDefaultidList();
  EXPECT_NE(Second, First);
  EXPECT_EQ(Number(QString("select idAccount from ToDoListEditView where idToDoList=%1").arg(Second)), 2);
  EXPECT_EQ(Number("select count(*) from ToDoListEditView"), 2);
}

// The retention starts at "never": a count of 0 once removed every completed to-do at each open.
TEST_F(ToDoListTest, CompletedToDosAreRemovedOnlyOnceTheirRetentionHasPassed)
{
  const struct
  {
    const char* Name;
    // An empty value stands for the setting the program starts with, which the fixture saved in
    // Days before the test changed anything.
    std::optional<int> Days;
    bool OldGoes;
  } Cases[] = {
    {"the program's start value keeps them all", std::nullopt, false},
    {"never", -1, false},
    {"30 days", 30, true},
  };
  const int32_t idList = GetDefaultToDoList(DB(), 0, false);
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TToDoOptions::DeleteCompletedDays = Case.Days.value_or(Days);
    // Old to-dos can be removed through a loaded list or directly in the vault, and both must
    // choose the same ones.
    for (const bool WholeList : {true, false})
    {
      SCOPED_TRACE(WholeList ? "the loaded list" : "the vault");
      // 31 and 29 days lie on either side of the 30-day retention, so just the first may go. The
      // last to-do carries a completion time 400 days old but stands at 50 percent: the age does
      // not count while a to-do is open.
      const int64_t Old = AddCompleted(idList, 100, 31);
      const int64_t Recent = AddCompleted(idList, 100, 29);
      const int64_t Yesterday = AddCompleted(idList, 100, 1);
      const int64_t Open = AddCompleted(idList, 50, 400);
      if (WholeList)
      {
        TToDoList List(DB());
        List.LoadAll();
        // The result tells whether anything was removed, and the item has to leave the loaded list
        // along with its row.
        EXPECT_EQ(List.DeleteCompletedToDos(false), Case.OldGoes);
        EXPECT_EQ(List.FindItem(Old) == nullptr, Case.OldGoes);
      }
      else
        DeleteCompletedToDos(DB(), false);
      EXPECT_EQ(Stored(Old), !Case.OldGoes);
      EXPECT_TRUE(Stored(Recent));
      EXPECT_TRUE(Stored(Yesterday));
      EXPECT_TRUE(Stored(Open));
      // Empties the table so that the next round meets its own four to-dos and no leftovers.
      DB().ExecWriteSQL(1, "delete from ToDoEditView", false);
    }
  }
}

TEST_F(ToDoListTest, AnUndeletedCompletedToDoIsOpenAgainInTheGivenListWhenItsOwnIsGone)
{
  const int32_t Kept = GetDefaultToDoList(DB(), 0, false);
  // CreateID gives a wider number than a list id needs; list ids are handled as 32-bit values,
  // hence the cast.
  const auto Gone = static_cast<int32_t>(CreateID(itToDoList));
  WriteRow(DB(),
           "insert into ToDoListEditView (idToDoList,idAccount,ReadAccess,WriteAccess,Name) values(:P0,1,-1,-1,'x')",
           [&](TSQL& SQL) { SQL.Params(0).SetAsInteger(Gone); });
  const int64_t ID = AddCompleted(Gone, 100, 3);
  const int64_t Parent = AddCompleted(Kept, 0, 3);
  // The parent is assigned while it still exists, because the vault makes a to-do with an unknown
  // parent top level. Parent and list are deleted afterwards, which leaves a deleted to-do (Status
  // 1) whose surroundings are gone. Params(0) fills :P0 although :P1 comes first in the text.
  WriteRow(DB(), "update ToDoEditView set Status=1,idParent=:P1 where idToDo=:P0", [&](TSQL& SQL) {
    SQL.Params(0).SetAsInt64(ID);
    SQL.Params(1).SetAsInt64(Parent);
  });
  WriteRow(DB(), "delete from ToDoEditView where idToDo=:P0", [&](TSQL& SQL) { SQL.Params(0).SetAsInt64(Parent); });
  WriteRow(DB(), "delete from ToDoListEditView where idToDoList=:P0",
           [&](TSQL& SQL) { SQL.Params(0).SetAsInteger(Gone); });

  UndeleteToDos(DB(), QString::number(ID), Kept);
  const QString Where = QString(" from ToDoEditView where idToDo=%1").arg(ID);
  // Undeleting does more than reset the status: completion goes from 100 to 0, the list becomes
  // the one passed in, and the lost parent is replaced by 0, top level.
  EXPECT_EQ(Number("select Status" + Where), 0);
  EXPECT_EQ(Number("select Completion" + Where), 0);
  EXPECT_EQ(Number("select idList" + Where), Kept);
  EXPECT_EQ(Number("select idParent" + Where), 0);
}

TEST_F(ToDoListTest, PastedCopiesGetNewIdsAndKeepOnlyPastedParents)
{
  TToDoList List(DB());
  // Builds a chain of three: orphan lies under child, and child under parent. The first copy takes
  // the upper two, the second the lowest alone.
  TToDo* Parent = StoreToDo(List, "parent");
  TToDo* Child = StoreToDo(List, "child", Parent->GetidItem());
  TToDo* Orphan = StoreToDo(List, "orphan", Child->GetidItem());
  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  {
    TToDoList Copied(DB());
    Copied.Load(QString("%1,%2").arg(Parent->GetidItem()).arg(Child->GetidItem()));
    ASSERT_EQ(Copied.Count(), 2);
    Copied.StoreToStream(Stream);
    // Writing leaves the stream at its end; without going back to the start, the paste would find
    // nothing to read.
    Stream.seek(0);
  }
  TToDoList Pasted(DB());
  Pasted.LoadFromStream(Stream);
  ASSERT_EQ(Pasted.Count(), 2);
  TToDo* NewParent = static_cast<TToDo*>(Pasted.FindItem(QString("parent")));
  TToDo* NewChild = static_cast<TToDo*>(Pasted.FindItem(QString("child")));
  ASSERT_TRUE(NewParent && NewChild);
  EXPECT_NE(NewParent->GetidItem(), Parent->GetidItem());
  EXPECT_NE(NewChild->GetidItem(), Child->GetidItem());
  // The child must point to the pasted parent. Had it kept the old id, the copy would hang below
  // the original.
  EXPECT_EQ(NewChild->FidParent, NewParent->GetidItem());

  QBuffer Single;
  Single.open(QIODevice::ReadWrite);
  {
    TToDoList Copied(DB());
    Copied.Load(QString::number(Orphan->GetidItem()));
    Copied.StoreToStream(Single);
    Single.seek(0);
  }
  TToDoList Alone(DB());
  Alone.LoadFromStream(Single);
  ASSERT_EQ(Alone.Count(), 1);
  EXPECT_EQ(Alone.Items(0)->FidParent, 0) << "a sub-to-do pasted without its parent is top level";
}

TEST_F(ToDoListTest, StoringAListWritesParentsBeforeTheirSubToDos)
{
  TToDoList List(DB());
  // The child is added first, so the order in the list is the opposite of the one needed. Its
  // parent already has an id before it is stored, so the link can be set in memory. Written in
  // list order, the child would reach the vault before its parent and end up with idParent 0.
  TToDo* Child = List.AddNew();
  TToDo* Parent = List.AddNew();
  Child->SetTitle("child");
  Parent->SetTitle("parent");
  Child->SetidParent(Parent->GetidItem());
  List.Store(false);
  // The vault makes a sub-to-do whose parent it does not hold top level.
  EXPECT_EQ(Number(QString("select idParent from ToDoEditView where idToDo=%1").arg(Child->GetidItem())),
            Parent->GetidItem());
}
}
