#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "TreeTestItems.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/ItemID.h"
#include "foundation/ui/TreeNodes.h"

using namespace ZelkTest;

// Rows by id, the selection as id lists, moving rows to a new parent and copying links, over a
// tree of 1,000 items: 10 top rows (ids 1-10), each with 9 children (id 100 × top + 1…9), each
// child with 10 grandchildren (id 10 × child + 0…9).
namespace
{
class TreeNodesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    TTreeModel& Model = Tree.Model();
    Model.OnGetText = [](const TTreeNode& Node, int) {
      return Node.Item ? static_cast<TTestItem*>(Node.Item)->Text() : "-";
    };
    for (int Top = 1; Top <= 10; ++Top)
    {
      TTreeNode* TopNode = Model.AddNode(nullptr, &Items.Add(Top, 0, "Top " + QString::number(Top)));
      for (int C = 1; C <= 9; ++C)
      {
        const int64_t Child = 100 * Top + C;
        TTreeNode* ChildNode = Model.AddNode(TopNode, &Items.Add(Child, Top, "Child " + QString::number(Child)));
        for (int G = 0; G < 10; ++G)
        {
          const int64_t Grand = 10 * Child + G;
          Model.AddNode(ChildNode, &Items.Add(Grand, Child, "Grand " + QString::number(Grand)));
        }
      }
    }
    Tree.expandAll();
  }

  TTreeNode* Node(int64_t ID) { return Tree.Model().FindNode(ID); }
  TTestItem& Item(int64_t ID) { return *Items.Find(ID); }
  QString Selection() { return VTGetSelectionID(Tree, false, true); }
  // The ids of a row's children in order.
  QString ChildIDs(int64_t ID)
  {
    QStringList IDs;
    for (const auto& Child : Node(ID)->Children)
      IDs << QString::number(Child->NodeID());
    return IDs.join(',');
  }

  TTestItems Items;
  TNodeTree Tree;
};

TEST_F(TreeNodesTest, TheModelFindsEveryRowByIdInTreeOrder)
{
  EXPECT_EQ(Tree.Model().NodeCount(), 1000);
  EXPECT_EQ(VTFindNode(Tree, int64_t(10094))->Item, &Item(10094));
  EXPECT_EQ(VTFindNode(Tree, &Item(701)), Node(701));
  int Account = 0;
  TTreeNode* AccountNode = Tree.Model().AddDataNode(Node(7), &Account, -5);
  EXPECT_EQ(VTFindNode(Tree, static_cast<const void*>(&Account)), AccountNode);
  EXPECT_EQ(VTFindNode(Tree, int64_t(-5)), AccountNode);
  Tree.Model().DeleteNode(AccountNode);
  EXPECT_EQ(VTFindNode(Tree, int64_t(0)), nullptr);
  EXPECT_EQ(VTFindNode(Tree, int64_t(55)), nullptr);
  EXPECT_TRUE(VTGetID(Tree).startsWith("1,101,1010,1011,"));
  EXPECT_EQ(VTGetID(Tree).count(',') + 1, 1000);
  // A row that is not ordinary has no id, and a read-only item none when they are skipped.
  TTreeNode* Heading = Tree.Model().AddNode(nullptr, &Items.Add(20, 0, "heading"), 100);
  EXPECT_EQ(VTGetNodeID(Heading), 0);
  EXPECT_EQ(VTFindNode(Tree, int64_t(20)), nullptr);
  Item(3).ReadOnly = true;
  EXPECT_EQ(VTGetNodeID(Node(3), true), 0);
  EXPECT_EQ(VTGetNodeID(Node(3), false), 3);
}

// A row inserted between others takes its place at once: the rows after it count on, and it is
// found by id and by its index, also with the index of ids already built.
TEST_F(TreeNodesTest, ARowInsertedBetweenOthersIsFoundAndTheRowsAfterItMoveOn)
{
  ASSERT_EQ(Node(105)->Row, 4);
  TTreeNode* Inserted = Tree.Model().InsertNode(Node(1), 4, &Items.Add(150, 1, "Inserted"));
  EXPECT_EQ(ChildIDs(1), "101,102,103,104,150,105,106,107,108,109");
  EXPECT_EQ(Node(150), Inserted);
  for (const auto& Child : Node(1)->Children)
    EXPECT_EQ(Tree.Model().NodeOf(Tree.Model().index(Child->Row, 0, Tree.Model().IndexOf(Node(1)))), Child.get());
  // Out of range: the last row.
  Tree.Model().InsertNode(Node(2), 99, &Items.Add(250, 2, "Last"));
  EXPECT_TRUE(ChildIDs(2).endsWith(",209,250"));
}

// Several ids at once, walking the rows once or through the index of ids: the same rows as one
// by one, in the order asked, none for an unknown id or 0; a walk that finds every id early
// still finds the later ones and each asked twice.
TEST_F(TreeNodesTest, SeveralIdsAreFoundAtOnceWithOrWithoutTheIndexOfIds)
{
  for (const std::vector<int64_t>& IDs :
       {std::vector<int64_t>{2031, 9, 77, 0, 505, 9, 10094}, std::vector<int64_t>{101, 9, 1, 101, 2031}})
  for (const bool Indexed : {false, true})
  {
    if (Indexed)
      Node(1);
    else
      Tree.Model().InvalidateIDs();
    const std::vector<TTreeNode*> Found = Tree.Model().FindNodes(IDs);
    ASSERT_EQ(Found.size(), IDs.size());
    for (size_t I = 0; I < IDs.size(); ++I)
      EXPECT_EQ(Found[I], IDs[I] == 77 || IDs[I] == 0 ? nullptr : Node(IDs[I])) << IDs[I] << " indexed " << Indexed;
  }
}

TEST_F(TreeNodesTest, SelectingTheSameIdsAgainReportsNoChange)
{
  EXPECT_TRUE(VTSelectNodes(Tree, QString("505,1007,2031,9")));
  EXPECT_EQ(Selection(), "505,1007,2031,9");
  EXPECT_EQ(Tree.FocusedNode(), Node(505));
  EXPECT_FALSE(VTSelectNodes(Tree, QString("505,1007,2031,9")));
  EXPECT_EQ(Selection(), "505,1007,2031,9");
  // Another order is another selection.
  EXPECT_TRUE(VTSelectNodes(Tree, QStringList{"1007", "505", "2031", "9"}));
  EXPECT_EQ(Selection(), "1007,505,2031,9");
  EXPECT_EQ(Tree.FocusedNode(), Node(1007));
  // An unknown first id: the rest is selected, but the first id was not found.
  EXPECT_FALSE(VTSelectNodes(Tree, QString("77,8")));
  EXPECT_EQ(Selection(), "8");
  // Without a selection the focused row stands for it.
  Tree.selectionModel()->clearSelection();
  EXPECT_EQ(Selection(), "8");
  Item(8).ReadOnly = true;
  EXPECT_EQ(VTGetSelectionID(Tree, true, true), "");
}

TEST_F(TreeNodesTest, SelectionChildIdsFollowTheMode)
{
  VTSelectNodes(Tree, QString("101,2"));
  Item(1010).ReadOnly = true;
  Item(201).ReadOnly = true;
  std::vector<ITreeItem*> All;
  Items.ForEach([&](TTestItem& I) { All.push_back(&I); });
  const QString Mode1 = VTGetSelectionChildID(Tree, All, 1);
  EXPECT_EQ(Mode1, "101,2");
  const QStringList Mode0 = VTGetSelectionChildID(Tree, All, 0).split(',');
  EXPECT_EQ(Mode0.size(), 1 + 10 + 1 + 9 + 90);
  EXPECT_TRUE(std::is_sorted(Mode0.begin(), Mode0.end()));
  const QStringList Mode2 = VTGetSelectionChildID(Tree, All, 2).split(',');
  // Group 101 has a read-only child and is left out, so are 2 (read-only descendant 201) and
  // 201 itself, and 1010.
  EXPECT_FALSE(Mode2.contains("101"));
  EXPECT_FALSE(Mode2.contains("1010"));
  EXPECT_TRUE(Mode2.contains("1011"));
  EXPECT_FALSE(Mode2.contains("2"));
  EXPECT_FALSE(Mode2.contains("201"));
  EXPECT_TRUE(Mode2.contains("2010"));
  EXPECT_TRUE(Mode2.contains("202"));
}

TEST_F(TreeNodesTest, DroppingAChildTogetherWithItsSelectedParentMovesOnlyTheParent)
{
  VTSelectNodes(Tree, QString("3015,301,5"));
  VTDragDrop(Tree, dmOnNode, Node(7), true);
  // The parent went under 7 with its children; the grandchild kept its place under it.
  EXPECT_EQ(Node(301)->Parent, Node(7));
  EXPECT_EQ(Item(301).GetidParent(), 7);
  EXPECT_EQ(Node(3015)->Parent, Node(301));
  EXPECT_EQ(Item(3015).GetidParent(), 301);
  EXPECT_EQ(Item(3015).Index, -1);
  EXPECT_EQ(Node(5)->Parent, Node(7));
  EXPECT_EQ(ChildIDs(7), "701,702,703,704,705,706,707,708,709,301,5");
  EXPECT_EQ(Item(5).Index, 10);
  EXPECT_EQ(Item(701).Index, 0);
  EXPECT_TRUE(Tree.isExpanded(Tree.Model().IndexOf(Node(7))));
  EXPECT_EQ(Tree.Model().NodeCount(), 1000);
}

TEST_F(TreeNodesTest, RowsDroppedAboveOrBelowKeepTheirSelectionOrderAfterTheTarget)
{
  struct TCase
  {
    TDropMode Mode;
    bool ChangeParent;
    const char* Children;   // of 4 afterwards
    int64_t idMovedParent;  // of item 601 afterwards
  };
  for (const TCase& Case : {TCase{dmAbove, true, "401,402,601,805,403,404,405,406,407,408,409", 4},
                            TCase{dmBelow, true, "401,402,403,601,805,404,405,406,407,408,409", 4},
                            TCase{dmBelow, false, "401,402,403,601,805,404,405,406,407,408,409", 6}})
  {
    SCOPED_TRACE(Case.Children);
    Tree.Model().Clear();
    Items = {};
    SetUp();
    VTSelectNodes(Tree, QString("601,805"));
    VTDragDrop(Tree, Case.Mode, Node(403), Case.ChangeParent);
    EXPECT_EQ(ChildIDs(4), Case.Children);
    EXPECT_EQ(Item(601).GetidParent(), Case.idMovedParent);
  }
  // No mode, no target: nothing moves.
  VTDragDrop(Tree, dmNowhere, Node(1), true);
  VTDragDrop(Tree, dmOnNode, nullptr, true);
  EXPECT_EQ(Node(601)->Parent, Node(4));
}

// A contact group dropped onto or beside a row that is no contact group (an account's row, a
// contact) gets no parent; under or beside a group, that group's parent rule holds.
TEST(TreeNodesGroups, AContactGroupDroppedUnderARowThatIsNoGroupHasNoParent)
{
  TTestItems Items;
  TNodeTree Tree;
  const int64_t Account = CreateID(itContact), Family = CreateID(itContGroup), Friends = CreateID(itContGroup),
                Moved = CreateID(itContGroup), Entry = CreateID(itPassEntry), Entries = CreateID(itPassGroup);
  TTreeModel& Model = Tree.Model();
  TTreeNode* AccountRow = Model.AddNode(nullptr, &Items.Add(Account, 0, "Account"));
  TTreeNode* FamilyRow = Model.AddNode(AccountRow, &Items.Add(Family, Account, "Family"));
  Model.AddNode(FamilyRow, &Items.Add(Friends, Family, "Friends"));
  Model.AddNode(nullptr, &Items.Add(Moved, 0, "Moved"));
  Model.AddNode(nullptr, &Items.Add(Entries, 0, "Entries"));
  Model.AddNode(nullptr, &Items.Add(Entry, 0, "Entry"));
  const struct
  {
    int64_t Dropped;
    TDropMode Mode;
    int64_t Target;
    int64_t Parent;
  } Cases[] = {
    {Moved, dmOnNode, Account, 0},       // onto an account's row
    {Moved, dmBelow, Family, 0},         // beside a group whose row is under an account
    {Moved, dmOnNode, Family, Family},   // onto a group
    {Moved, dmAbove, Friends, Family},   // beside a group under a group
    {Entry, dmOnNode, Entries, Entries}, // other kinds keep the target's id
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Items.Find(Case.Target)->Text().toStdString() + " " + std::to_string(int(Case.Mode)));
    VTSelectNodes(Tree, QString::number(Case.Dropped));
    VTDragDrop(Tree, Case.Mode, Model.FindNode(Case.Target), true);
    EXPECT_EQ(Items.Find(Case.Dropped)->GetidParent(), Case.Parent);
  }
}

TEST_F(TreeNodesTest, ARowIsNeverDroppedIntoItself)
{
  VTSelectNodes(Tree, QString("2"));
  VTDragDrop(Tree, dmOnNode, Node(203), true);
  VTDragDrop(Tree, dmOnNode, Node(2), true);
  EXPECT_EQ(Node(2)->Parent, &Tree.Model().Root());
  EXPECT_EQ(Item(2).GetidParent(), 0);
}

TEST_F(TreeNodesTest, TheNextFocusAfterADeleteIsTheNearestUnselectedItem)
{
  struct TCase
  {
    const char* Selected;  // focused first
    int64_t Next;
  };
  for (const TCase& Case : {TCase{"105", 106}, TCase{"109", 1}, TCase{"109,1", 108},
                            TCase{"109,101,102,103,104,105,106,107,108", 1}, TCase{"10,1,2,3,4,5,6,7,8,9", 0}})
  {
    SCOPED_TRACE(Case.Selected);
    VTSelectNodes(Tree, QString(Case.Selected));
    EXPECT_EQ(VTGetNextNotSelectedID(Tree), Case.Next);
  }
}

TEST_F(TreeNodesTest, UnderHeadingsTheNextFocusCrossesToTheNeighbouringHeading)
{
  // A list in sections: heading rows (kind 100) with the items below them.
  TNodeTree List;
  TTestItems ListItems;
  TTreeModel& Model = List.Model();
  TTreeNode* Today = Model.AddNode(nullptr, nullptr, 100);
  TTreeNode* Yesterday = Model.AddNode(nullptr, nullptr, 101);
  TTreeNode* Older = Model.AddNode(nullptr, nullptr, 102);
  Model.AddNode(Today, &ListItems.Add(11, 0, "a"));
  Model.AddNode(Yesterday, &ListItems.Add(21, 0, "b"));
  Model.AddNode(Yesterday, &ListItems.Add(22, 0, "c"));
  Model.AddNode(Older, &ListItems.Add(31, 0, "d"));
  VTSelectNodes(List, QString("22,21"));
  EXPECT_EQ(VTGetNextNotSelectedID(List), 31);
  VTSelectNodes(List, QString("22,21,31"));
  EXPECT_EQ(VTGetNextNotSelectedID(List), 11);
}

TEST_F(TreeNodesTest, DeletingByIdRemovesThePresentRowsWithTheirChildren)
{
  VTDeleteNodes(Tree, QString("5,99999,102"));
  EXPECT_EQ(Node(5), nullptr);
  EXPECT_EQ(Node(501), nullptr);
  EXPECT_EQ(Node(1020), nullptr);
  EXPECT_EQ(Tree.Model().NodeCount(), 1000 - 100 - 11);
  VTDeleteNodes(Tree, QStringList());
  EXPECT_EQ(Tree.Model().NodeCount(), 889);
}

// A cleared list's rows lend their storage to the rows added after it: whichever way a row is
// added, it shows only what it was given, never the kind, object, rows below or place of the
// row whose storage it took; the cleared rows are found no more.
TEST_F(TreeNodesTest, RowsAddedAfterAClearAreNewWhateverRowsWereThereBefore)
{
  TTreeModel& Model = Tree.Model();
  int Heading = 0;
  Model.AddDataNode(nullptr, &Heading, 77, 100);
  Model.Clear();
  EXPECT_EQ(Model.NodeCount(), 0);
  std::vector<TTestItem*> Added{&Item(305), &Item(1), &Item(2031)};
  Model.AddNodes(nullptr, Added);
  Model.AddNode(nullptr, &Item(7), 1);
  Model.InsertNode(nullptr, 0, &Item(4));
  int Other = 0;
  Model.AddDataNode(Model.Root().Children[1].get(), &Other, 88);
  struct TRow
  {
    int64_t ID;
    uint8_t Kind;
    size_t Children;
  };
  const TRow Rows[] = {{4, 0, 0}, {305, 0, 1}, {1, 0, 0}, {2031, 0, 0}, {7, 1, 0}};
  ASSERT_EQ(Model.rowCount(), 5);
  for (int Row = 0; Row < 5; ++Row)
  {
    const TTreeNode& Shown = *Model.Root().Children[static_cast<size_t>(Row)];
    const TRow& Want = Rows[Row];
    EXPECT_EQ(Shown.Item, &Item(Want.ID)) << Row;
    EXPECT_EQ(Shown.Kind, Want.Kind) << Row;
    EXPECT_EQ(Shown.Data, nullptr) << Row;
    EXPECT_EQ(Shown.DataID, 0) << Row;
    EXPECT_EQ(Shown.Row, Row);
    EXPECT_EQ(Shown.Parent, &Model.Root()) << Row;
    EXPECT_EQ(Shown.Children.size(), Want.Children) << Row;
  }
  const TTreeNode& Below = *Model.Root().Children[1]->Children.front();
  EXPECT_EQ(Below.Data, &Other);
  EXPECT_EQ(Below.DataID, 88);
  EXPECT_EQ(Below.Kind, 0);
  EXPECT_EQ(Below.Item, nullptr);
  EXPECT_TRUE(Below.Children.empty());
  EXPECT_EQ(Model.NodeCount(), 6);
  EXPECT_EQ(Node(3), nullptr);
  EXPECT_EQ(Node(1010), nullptr);
  EXPECT_EQ(Node(2031), Model.Root().Children[3].get());
  EXPECT_EQ(Model.FindNode(static_cast<const void*>(&Heading)), nullptr);
}

TEST_F(TreeNodesTest, StoringTheIndexGivesEveryItemItsPlaceAmongItsSiblings)
{
  VTStoreIndex(Tree);
  EXPECT_EQ(Item(1).Index, 0);
  EXPECT_EQ(Item(10).Index, 9);
  EXPECT_EQ(Item(709).Index, 8);
  EXPECT_EQ(Item(7099).Index, 9);
}

TEST_F(TreeNodesTest, SelectedItemsGoToTheClipboardAsLinks)
{
  VTSelectNodes(Tree, QString("2,1010"));
  QApplication::clipboard()->setText("before");
  VTCopySelectedLinkToClipboard(Tree, true);
  QByteArray Links;
  ASSERT_TRUE(LoadFromClipboard(Links, CF_ITEMLINK));
  EXPECT_EQ(Links, "Top 2\nGrand 1010\n");
  EXPECT_EQ(ClipboardAsString(), "zelk://Passwords/2, zelk://Passwords/1010");
  // Nothing selected: the clipboard stays as it was.
  Tree.selectionModel()->clear();
  VTCopySelectedLinkToClipboard(Tree, true);
  EXPECT_EQ(ClipboardAsString(), "zelk://Passwords/2, zelk://Passwords/1010");
}
}

// Rows moved within their parent or to another one keep being found by id with the index of
// ids built before the move, and every row's number is its place; where an id stands on two
// rows, the one a move puts first in tree order is found.
namespace
{
TEST_F(TreeNodesTest, MovedRowsAreFoundByIdAndNumberedByTheirPlace)
{
  TTreeModel& Model = Tree.Model();
  const auto CheckRows = [&](int64_t ParentID) {
    const auto& Children = Node(ParentID)->Children;
    for (size_t I = 0; I < Children.size(); ++I)
      EXPECT_EQ(Children[I]->Row, static_cast<int>(I)) << ParentID << " row " << I;
  };
  struct TCase
  {
    const char* Name;
    int64_t Moved, Target;
    TDropMode Mode;
    QString Children1, Children2;
  };
  const TCase Cases[] = {
    {"down", 102, 106, dmBelow, "101,103,104,105,106,102,107,108,109", ""},
    {"up", 108, 103, dmAbove, "101,108,103,104,105,106,102,107,109", ""},
    {"to the end", 101, 109, dmBelow, "108,103,104,105,106,102,107,109,101", ""},
    {"to another parent", 104, 205, dmAbove, "108,103,105,106,102,107,109,101", "201,202,203,204,104,205,206,207,208,209"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    ASSERT_TRUE(Node(1));  // the index of ids is built
    TTreeNode* Moving = Node(Case.Moved);
    Model.MoveNode(Moving, Node(Case.Target), Case.Mode);
    EXPECT_EQ(ChildIDs(1), Case.Children1);
    if (!Case.Children2.isEmpty())
    {
      EXPECT_EQ(ChildIDs(2), Case.Children2);
    }
    CheckRows(1);
    CheckRows(2);
    for (const int64_t ID : {Case.Moved, Case.Target, int64_t(101), int64_t(109), int64_t(10 * Case.Moved + 3)})
      EXPECT_EQ(Node(ID) ? Node(ID)->NodeID() : 0, ID);
    EXPECT_EQ(Node(Case.Moved), Moving);
    EXPECT_EQ(Model.NodeOf(Model.IndexOf(Moving)), Moving);
  }

  // A second row of id 305, after the first in tree order; moved above it, it is the one found.
  TTreeNode* Second = Model.AddNode(Node(3), &Item(305), 0);
  ASSERT_NE(Node(305), Second);
  Model.MoveNode(Second, Node(301), dmAbove);
  EXPECT_EQ(Node(305), Second);
}
}
