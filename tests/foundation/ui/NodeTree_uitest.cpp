#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QTest>
#include <functional>

#include "TestSupport.h"
#include "TreeTestItems.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/TreeNodes.h"

using namespace ZelkTest;

// How the list control draws its rows: selection, alternate rows counted per section, grid
// lines and the focus rectangle.
namespace
{
class NodeTreeTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    TTreeModel& Model = Tree.Model();
    Model.OnGetText = [](const TTreeNode& Node, int Column) {
      if (!Node.Item)
        return QString("Heading %1").arg(Node.Kind);
      return Column == 0 ? static_cast<TTestItem*>(Node.Item)->Text() : "user" + QString::number(Node.NodeID());
    };
    // Two sections: 3 rows under the first heading, 4 under the second.
    for (int Section = 0; Section < 2; ++Section)
    {
      TTreeNode* Heading = Model.AddNode(nullptr, nullptr, 100 + Section);
      for (int Row = 0; Row < 3 + Section; ++Row)
      {
        const int64_t ID = 10 * (Section + 1) + Row;
        Model.AddNode(Heading, &Items.Add(ID, 0, "Entry " + QString::number(ID)));
      }
    }
    Model.AddNode(nullptr, &Items.Add(99, 0, "New"), 1);
    Tree.SetColumnLayout(&Layout);
    Tree.expandAll();
    Tree.resize(420, 260);
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
  }

  TTreeNode* Node(int64_t ID) { return Tree.Model().FindNode(ID); }

  TTestLayout Layout{{{801, true, 160, 0}, {802, true, 140, 1}}};
  TTestItems Items;
  TNodeTree Tree;
};

TEST_F(NodeTreeTest, AlternateRowsCountFromTheirSectionsHeading)
{
  EXPECT_EQ(VTGetVisibleNodeIndexInSection(Tree, Node(10)), 0);
  EXPECT_EQ(VTGetVisibleNodeIndexInSection(Tree, Node(12)), 2);
  EXPECT_EQ(VTGetVisibleNodeIndexInSection(Tree, Node(20)), 0);
  EXPECT_EQ(VTGetVisibleNodeIndexInSection(Tree, Node(23)), 3);
  // A collapsed section hides its rows from the count of what follows.
  Tree.collapse(Tree.Model().IndexOf(Tree.Model().Root().Children[1].get()));
  const TTreeNode* NewRow = Tree.Model().Root().Children[2].get();
  EXPECT_EQ(VTGetVisibleNodeIndexInSection(Tree, NewRow), 0);
}

TEST_F(NodeTreeTest, SelectedRowsAreHighlightedExceptTheFocusedCellOfAnEditableTree)
{
  VTSelectNodes(Tree, QString("11,21"));
  Tree.activateWindow();
  Tree.setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Tree));
  struct TCase
  {
    bool Editable;
    int64_t ID;
    int Column;
    bool Highlighted;
  };
  for (const TCase& Case : {TCase{false, 11, 0, true}, TCase{false, 21, 1, true}, TCase{false, 12, 0, false},
                            TCase{true, 11, 0, false}, TCase{true, 11, 1, true}, TCase{true, 21, 0, true}})
  {
    SCOPED_TRACE(testing::Message() << Case.ID << "/" << Case.Column << (Case.Editable ? " editable" : ""));
    Tree.setEditTriggers(Case.Editable ? QAbstractItemView::SelectedClicked : QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(VTCellHighlighted(Tree, Node(Case.ID), Case.Column), Case.Highlighted);
  }
  // The rows for entering a new item never are.
  Tree.selectionModel()->select(Tree.Model().IndexOf(Tree.Model().Root().Children[2].get()),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_FALSE(VTCellHighlighted(Tree, Tree.Model().Root().Children[2].get(), 0));
}

TEST_F(NodeTreeTest, TheTextCursorShowsOnlyOverTheFocusedCellTheViewLetsEdit)
{
  VTSelectNodes(Tree, QString("11"));
  Tree.activateWindow();
  Tree.setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Tree));
  EXPECT_EQ(VTCellCursor(Tree, Node(11), 0), Qt::ArrowCursor);
  Tree.OnEditing = [](TTreeNode&, int Column) { return Column == 0; };
  EXPECT_EQ(VTCellCursor(Tree, Node(11), 0), Qt::IBeamCursor);
  EXPECT_EQ(VTCellCursor(Tree, Node(11), 1), Qt::ArrowCursor);
  EXPECT_EQ(VTCellCursor(Tree, Node(12), 0), Qt::ArrowCursor);
}

TEST_F(NodeTreeTest, RowsDrawOnTheAlternateColourWithGridLines)
{
  Tree.SetAlternateLines(true);
  Tree.SetGridLines(true, true);
  VTSelectNodes(Tree, QString("21,22"));
  Tree.activateWindow();
  Tree.setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Tree));
  const QImage Image = Tree.viewport()->grab().toImage();
  Image.save(ArtifactPath("NodeTree-sections-grid.png"));
  const auto ColourOfRow = [&](int64_t ID) {
    const QRect Row = Tree.visualRect(Tree.Model().IndexOf(Node(ID), 1));
    return Image.pixelColor(Row.center().x() + 30, Row.center().y());
  };
  const QColor Alternate = ColorToQColor(Params::Options.AlternateLinesColor);
  EXPECT_EQ(ColourOfRow(11), Alternate);
  EXPECT_NE(ColourOfRow(12), Alternate);
  EXPECT_NE(ColourOfRow(20), Alternate);
  EXPECT_EQ(ColourOfRow(23), Alternate);
  // Row 22: the focused row 21 carries the style's focus frame, which some styles tint.
  EXPECT_EQ(ColourOfRow(22), Tree.palette().color(QPalette::Active, QPalette::Highlight));
  // The horizontal grid line runs along the bottom of each row.
  const QRect Row = Tree.visualRect(Tree.Model().IndexOf(Node(12), 1));
  EXPECT_EQ(Image.pixelColor(Row.center().x(), Row.bottom()), ColorToQColor(Params::Options.GridLinesColor));
}
}

// Laying out a long list asks no row whether it can be edited; once laid out, the flags tell
// the editable cells as before.
TEST(NodeTreeLayoutTest, ALayoutAsksNoRowWhetherItCanBeEditedAndTheFlagsStillTell)
{
  TTestItems Items;
  TNodeTree Tree;
  TTreeModel& Model = Tree.Model();
  Model.SetColumns({"Title", "User"});
  for (int64_t ID = 1; ID <= 1000; ++ID)
    Model.AddNode(nullptr, &Items.Add(ID, 0, "Entry " + QString::number(ID)));
  Items.Find(2)->ReadOnly = true;
  int Asked = 0;
  Model.OnCanEdit = [&Asked](const TTreeNode& Node, int Column) {
    ++Asked;
    return Column == 0 && !Node.Item->GetReadOnly();
  };
  Tree.resize(300, 200);
  Tree.show();
  Tree.setCurrentIndex(Model.IndexOf(Model.FindNode(900)));
  Tree.selectionModel()->select(Model.IndexOf(Model.FindNode(900)), QItemSelectionModel::Select);
  Tree.doItemsLayout();
  EXPECT_GT(Tree.visualRect(Model.IndexOf(Model.FindNode(900))).height(), 0);
  EXPECT_LT(Asked, 100);

  EXPECT_TRUE(Model.flags(Model.IndexOf(Model.FindNode(1))) & Qt::ItemIsEditable);
  EXPECT_FALSE(Model.flags(Model.IndexOf(Model.FindNode(1), 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(Model.flags(Model.IndexOf(Model.FindNode(2))) & Qt::ItemIsEditable);
}

// Only the rows whose look depends on the focus are painted again when the list gains or loses
// the focus or its window its activation: the selected rows (their highlight colour) and the
// focused row (its focus frame). A palette whose inactive colours differ from the active ones
// still repaints everything when the window's activation changes.
namespace
{
class TNodeTreePaints : public QObject
{
public:
  QRegion Painted;

protected:
  bool eventFilter(QObject*, QEvent* Event) override
  {
    if (Event->type() == QEvent::Paint)
      Painted += static_cast<QPaintEvent*>(Event)->region();
    return false;
  }
};

TEST_F(NodeTreeTest, AFocusOrActivationChangeRepaintsOnlyTheRowsItChanges)
{
  QWidget Other;
  Other.setFocusPolicy(Qt::StrongFocus);
  Other.resize(100, 100);
  Other.show();
  VTSelectNodes(Tree, QString("11,21"));
  Tree.setCurrentIndex(Tree.Model().IndexOf(Node(21)));
  Tree.selectionModel()->select(Tree.Model().IndexOf(Node(11)), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const auto Activate = [&](QWidget& Window) {
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  };
  Activate(Tree);
  Tree.setFocus();
  QTest::qWait(20);
  const auto RowRect = [&](int64_t ID) { return Tree.visualRect(Tree.Model().IndexOf(Node(ID))); };
  TNodeTreePaints Recorder;
  Tree.viewport()->installEventFilter(&Recorder);

  struct TCase
  {
    const char* Name;
    std::function<void()> Change;
    bool Everything;
  };
  QPalette Distinct = Tree.palette();
  Distinct.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x80, 0x80, 0x80));
  const TCase Cases[] = {
    {"focus leaves the list", [&] { Tree.clearFocus(); }, false},
    {"focus comes back", [&] { Tree.setFocus(); }, false},
    {"another window is activated", [&] { Activate(Other); }, false},
    {"the list's window is activated again",
     [&] {
       Activate(Tree);
       Tree.setFocus();
     },
     false},
    {"inactive colours differ: deactivated",
     [&] {
       Tree.setPalette(Distinct);
       QTest::qWait(20);
       Recorder.Painted = QRegion();
       Activate(Other);
     },
     true},
    {"inactive colours differ: activated", [&] { Activate(Tree); }, true},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Recorder.Painted = QRegion();
    Case.Change();
    QTest::qWait(20);
    for (const int64_t ID : {11, 21})
      EXPECT_TRUE(Recorder.Painted.contains(RowRect(ID).center())) << ID;
    // A row neither selected nor focused.
    EXPECT_EQ(Recorder.Painted.contains(RowRect(12).center()), Case.Everything);
  }
}
}
