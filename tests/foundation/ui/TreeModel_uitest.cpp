#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <vector>

#include "TreeTestItems.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeModel.h"

using namespace ZelkTest;

// A list declared flat tells the views that its rows have no children, until a row is given
// one, whichever way: then it is a tree again, and the view shows the child under its row.
namespace
{
struct TFlatChildCase
{
  const char* Name;
  // Gives row 2 a child with id 100 (the rows are 1 to 5).
  std::function<void(TTreeModel&, TTestItems&)> GiveChild;
};

bool NeverHasChildren(const TTreeModel& Model, const TTreeNode* Node)
{
  return Model.flags(Model.IndexOf(Node)).testFlag(Qt::ItemNeverHasChildren);
}
}

TEST(TreeModelTest, AFlatListsRowsHaveNoChildrenUntilOneIsGivenAChild)
{
  int Account = 0;
  const TFlatChildCase Cases[] = {
    {"a row added under a row",
     [](TTreeModel& Model, TTestItems& Items) { Model.AddNode(Model.FindNode(2), &Items.Add(100, 2, "Child")); }},
    {"a row inserted under a row",
     [](TTreeModel& Model, TTestItems& Items) { Model.InsertNode(Model.FindNode(2), 0, &Items.Add(100, 2, "Child")); }},
    {"rows added under a row at once",
     [](TTreeModel& Model, TTestItems& Items) {
       Model.AddNodes(Model.FindNode(2), std::vector<TTestItem*>{&Items.Add(100, 2, "Child")});
     }},
    {"an object's row added under a row",
     [&Account](TTreeModel& Model, TTestItems&) { Model.AddDataNode(Model.FindNode(2), &Account, 100); }},
    {"a row moved onto another",
     [](TTreeModel& Model, TTestItems& Items) {
       TTreeNode* Moved = Model.AddNode(nullptr, &Items.Add(100, 0, "Child"));
       Model.MoveNode(Moved, Model.FindNode(2), dmOnNode);
     }},
  };
  for (const TFlatChildCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTestItems Items;
    TNodeTree Tree;
    TTreeModel& Model = Tree.Model();
    Model.OnGetText = [](const TTreeNode& Node, int) { return QString::number(Node.NodeID()); };
    Model.SetFlat(true);
    for (int64_t ID = 1; ID <= 5; ++ID)
      Model.AddNode(nullptr, &Items.Add(ID, 0, "Row"));
    Tree.resize(200, 300);
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
    ASSERT_TRUE(Model.Flat());
    for (int64_t ID = 1; ID <= 5; ++ID)
    {
      EXPECT_TRUE(NeverHasChildren(Model, Model.FindNode(ID))) << ID;
      EXPECT_FALSE(Model.hasChildren(Model.IndexOf(Model.FindNode(ID)))) << ID;
    }
    EXPECT_TRUE(Model.hasChildren());

    Case.GiveChild(Model, Items);
    EXPECT_FALSE(Model.Flat());
    TTreeNode* Parent = Model.FindNode(2);
    ASSERT_EQ(Parent->Children.size(), 1u);
    EXPECT_EQ(Parent->Children.front()->NodeID(), 100);
    for (const auto& Row : Model.Root().Children)
      EXPECT_FALSE(NeverHasChildren(Model, Row.get())) << Row->NodeID();
    EXPECT_TRUE(Model.hasChildren(Model.IndexOf(Parent)));
    EXPECT_FALSE(Model.hasChildren(Model.IndexOf(Model.FindNode(1))));
    const QModelIndex Child = Model.IndexOf(Parent->Children.front().get());
    Tree.expand(Model.IndexOf(Parent));
    Tree.doItemsLayout();
    EXPECT_TRUE(Tree.isExpanded(Model.IndexOf(Parent)));
    EXPECT_GT(Tree.visualRect(Child).height(), 0);
    EXPECT_GT(Tree.visualRect(Child).top(), Tree.visualRect(Model.IndexOf(Parent)).top());

    // Emptied, the list is flat again, as it was declared.
    Model.Clear();
    EXPECT_TRUE(Model.Flat());
    Model.AddNode(nullptr, &Items.Add(7, 0, "Row"));
    EXPECT_TRUE(NeverHasChildren(Model, Model.FindNode(7)));
  }
}

// Declaring a tree that has children flat leaves it a tree; declaring a flat list a tree again
// takes the flag off its rows.
TEST(TreeModelTest, OnlyAListWithoutChildrenBecomesFlat)
{
  TTestItems Items;
  TTreeModel Model;
  TTreeNode* Top = Model.AddNode(nullptr, &Items.Add(1, 0, "Top"));
  Model.AddNode(Top, &Items.Add(2, 1, "Child"));
  Model.SetFlat(true);
  EXPECT_FALSE(Model.Flat());
  EXPECT_FALSE(NeverHasChildren(Model, Top));
  EXPECT_TRUE(Model.hasChildren(Model.IndexOf(Top)));

  Model.Clear();
  Model.AddNode(nullptr, &Items.Add(3, 0, "Row"));
  EXPECT_TRUE(Model.Flat());
  EXPECT_TRUE(NeverHasChildren(Model, Model.FindNode(3)));
  Model.SetFlat(false);
  EXPECT_FALSE(Model.Flat());
  EXPECT_FALSE(NeverHasChildren(Model, Model.FindNode(3)));
  Model.Clear();
  EXPECT_FALSE(Model.Flat());
}
