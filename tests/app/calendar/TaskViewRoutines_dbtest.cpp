/*
 * Exercises the helpers that work on a tree of to-dos: telling section rows from item rows,
 * selecting rows by a list of ids, reading the focused to-do and the selected categories back, and
 * giving the focused to-do a time. Each to-do is stored in a test vault and then hung in the tree,
 * so its row can be found by id. Selecting comes first in the tests, since without a focused row
 * the other helpers have no to-do to work on.
 */
#include "app/calendar/TaskViewRoutines.h"

#include "ModelTestVault.h"
#include "TestClock.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/Category.h"
#include "model/types/ToDoList.h"

#include <gtest/gtest.h>

using namespace ZelkTest;

// The routines the calendar's lists share over rows of to-dos and their headings.
namespace
{
class TaskViewRoutinesTest : public ::testing::Test
{
protected:
  TToDo* Add(const QString& Title, int32_t idCategory)
  {
    TToDo* ToDo = FToDos.AddNew();
    ToDo->SetTitle(Title);
    ToDo->GetCategory().FidCategory = idCategory;
    // The tests select rows by GetidItem, so the to-do is stored before it enters the tree.
    ToDo->Store(false);
    FTree.Model().AddNode(&FTree.Model().Root(), ToDo);
    return ToDo;
  }

  TTestClock Clock;
  TModelTestVault Vault;
  TToDoList FToDos{Vault.DB()};
  TNodeTree FTree;
};

TEST_F(TaskViewRoutinesTest, OnlyHeadingAndFooterKindsAreSections)
{
  EXPECT_FALSE(NodeIsSection(nullptr));
  const struct
  {
    // The values sit on the edges: 99 and 110 fall just outside the kinds that count, 100 and 109
    // just inside.
    uint8_t Kind;
    bool Section;
  } Cases[] = {{0, false}, {1, false}, {99, false}, {100, true}, {109, true}, {110, false}, {200, true}, {201, false}};
  for (const auto& Case : Cases)
  {
    TTreeNode Node;
    Node.Kind = Case.Kind;
    EXPECT_EQ(NodeIsSection(&Node), Case.Section) << int(Case.Kind);
  }
}

TEST_F(TaskViewRoutinesTest, SelectedCategoriesFocusedToDoAndSelectingByIds)
{
  TToDo* A = Add("A", 120);
  TToDo* B = Add("B", 0);
  TToDo* C = Add("C", 105);
  TToDo* D = Add("D", 120);
  EXPECT_EQ(GetSelected(FTree), nullptr) << "no focused row";
  const auto ID = [](TToDo* ToDo) { return QString::number(ToDo->GetidItem()); };
  // The ids come in another order than the rows were added, so C in focus shows that the list's
  // order decides.
  SelectRecords(FTree, ID(C) + ',' + ID(A) + ',' + ID(B) + ',' + ID(D));
  EXPECT_EQ(GetSelected(FTree), C) << "the first listed is focused";
  // A and D share 120 and B has 0, so four selected rows give two categories.
  EXPECT_EQ(ToDoGetSelectedCategories(FTree), "105,120") << "distinct, without none, as text";
  // Rows all selected already stay as they are; an id without a row changes nothing.
  SelectRecords(FTree, ID(D));
  EXPECT_EQ(GetSelected(FTree), C);
  SelectRecords(FTree, "12345");
  EXPECT_EQ(FTree.SelectedNodes().size(), 4u);
}

TEST_F(TaskViewRoutinesTest, DropToTimeGivesTheFocusedToDoItsPlace)
{
  TToDo* ToDo = Add("Drop", 0);
  DropToTime(FTree, 2, EncodeDateTime(2021, 6, 25, 14, 0, 0, 0));
  EXPECT_TRUE(ToDo->FStartTime.IsNone()) << "no focused row: nothing";
  SelectRecords(FTree, QString::number(ToDo->GetidItem()));
  DropToTime(FTree, 2, EncodeDateTime(2021, 6, 25, 14, 0, 0, 0));
  EXPECT_EQ(ToDo->FStartTime, EncodeDateTime(2021, 6, 25, 14, 0, 0, 0));
  // A start alone is passed; the end lands a quarter of an hour later, 14:00 giving 14:15.
  EXPECT_EQ(ToDo->FEndTime.ToMSecs(), EncodeDateTime(2021, 6, 25, 14, 15, 0, 0).ToMSecs());
}
}
