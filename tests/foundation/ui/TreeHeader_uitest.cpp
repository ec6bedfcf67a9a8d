#include <gtest/gtest.h>

#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QTest>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "TreeTestItems.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/NodeTree.h"

using namespace ZelkTest;

// The header of a list: its columns follow the list view's layout, its clicks set the view's
// sort keys and it writes the layout back.
namespace
{
// The program's style, noting each caption a header draws and the room it has.
class TCaptionStyle : public QProxyStyle
{
public:
  TCaptionStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
  void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                   const QWidget* Widget) const override
  {
    if (const auto* Header = qstyleoption_cast<const QStyleOptionHeader*>(Option); Header && Element == CE_HeaderLabel)
      Captions.push_back({Header->text, Header->rect.width(), Header->fontMetrics.horizontalAdvance(Header->text)});
    QProxyStyle::drawControl(Element, Option, Painter, Widget);
  }
  struct TCaption
  {
    QString Text;
    int Room;
    int Width;
  };
  mutable std::vector<TCaption> Captions;
};

class TreeHeaderTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Layout.SortFields = {"801"};
    Tree.resize(500, 300);
    Tree.Model().OnGetText = [](const TTreeNode& Node, int Column) {
      return static_cast<TTestItem*>(Node.Item)->Text() + QString::number(Column);
    };
    Tree.Model().OnCompareNodes = [this](const TTreeNode& A, const TTreeNode& B) {
      // By the main key's text, as a view would compare its items.
      const int Key = Layout.GetSortField();
      const int Order = static_cast<TTestItem*>(A.Item)->Text().compare(static_cast<TTestItem*>(B.Item)->Text());
      return Key < 0 ? -Order : Order;
    };
    for (const char* Text : {"b", "c", "a"})
      Tree.Model().AddNode(nullptr, &Items.Add(Text[0], 0, Text));
    Tree.SetColumnLayout(&Layout);
    Tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
  }

  void Click(int Column, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
  {
    QHeaderView& Header = Tree.Header();
    QTest::mouseClick(Header.viewport(), Qt::LeftButton, Modifiers,
                      QPoint(Header.sectionViewportPosition(Column) + 10, Header.height() / 2));
  }
  QString Order()
  {
    QString Texts;
    for (const auto& Node : Tree.Model().Root().Children)
      Texts += static_cast<TTestItem*>(Node->Item)->Text();
    return Texts;
  }

  TTestLayout Layout{{{801, true, 100, 0}, {802, true, 120, 1}, {803, true, 140, 2}}};
  TTestItems Items;
  TNodeTree Tree;
};

TEST_F(TreeHeaderTest, TheColumnsFollowTheLayout)
{
  TTestLayout Moved{{{801, true, 100, 2}, {802, false, 120, 0}, {803, true, 140, 1}}};
  Tree.SetColumnLayout(&Moved);
  const QHeaderView& Header = Tree.Header();
  EXPECT_EQ(Tree.Model().headerData(2, Qt::Horizontal, Qt::DisplayRole), "Field 803");
  EXPECT_EQ(Header.logicalIndex(0), 1);
  EXPECT_EQ(Header.logicalIndex(1), 2);
  EXPECT_EQ(Header.logicalIndex(2), 0);
  EXPECT_TRUE(Header.isSectionHidden(1));
  EXPECT_EQ(Tree.Header().ColumnWidth(1), 120);
  EXPECT_EQ(Header.sectionSize(2), 140);
}

TEST_F(TreeHeaderTest, HeaderClicksSetTheSortKeysAndSortTheTree)
{
  const QHeaderView& Header = Tree.Header();
  EXPECT_EQ(Header.sortIndicatorSection(), 0);
  EXPECT_EQ(Header.sortIndicatorOrder(), Qt::AscendingOrder);

  // A click on the main key's column reverses it.
  Click(0);
  EXPECT_EQ(Layout.SortFields, QStringList{"-801"});
  EXPECT_EQ(Header.sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(Order(), "cba");

  // Ctrl adds a further key: the header shows its rank.
  Click(1, Qt::ControlModifier);
  EXPECT_EQ(Layout.SortFields, (QStringList{"-801", "802"}));
  EXPECT_EQ(Tree.Header().SortRankText(1), "2");
  EXPECT_EQ(Tree.Header().SortRankText(0), "");
  EXPECT_EQ(Tree.Header().SortRankText(2), "");
  Click(2, Qt::ControlModifier);
  EXPECT_EQ(Tree.Header().SortRankText(2), "3");
  Tree.Header().grab().save(ArtifactPath("TreeHeader-sort-keys.png"));

  // A plain click on another column makes it the only, ascending key.
  Click(2);
  EXPECT_EQ(Layout.SortFields, QStringList{"803"});
  EXPECT_EQ(Header.sortIndicatorSection(), 2);
  EXPECT_EQ(Header.sortIndicatorOrder(), Qt::AscendingOrder);
  EXPECT_EQ(Tree.Header().SortRankText(1), "");

  // ClearSort drops every key; no column shows the indicator.
  VTSortOnHeaderClick(Tree, Layout, 1, Qt::NoModifier, true);
  EXPECT_TRUE(Layout.SortFields.isEmpty());
  EXPECT_EQ(Header.sortIndicatorSection(), -1);
}

TEST_F(TreeHeaderTest, TheColumnStringListsTheColumnsInDisplayOrderWithHiddenOnesNegative)
{
  QHeaderView& Header = Tree.Header();
  EXPECT_EQ(VTHeaderStoreColumnsToStr(Header, Layout), "801=100,802=120,803=140");
  Header.hideSection(1);
  Header.moveSection(2, 0);
  EXPECT_EQ(VTHeaderStoreColumnsToStr(Header, Layout), "803=140,801=100,802=-120");
  // A width kept for a field wins over the column's own.
  Layout.PersistentWidths = {"801=77", "802=x"};
  EXPECT_EQ(VTHeaderStoreColumnsToStr(Header, Layout), "803=140,801=77,802=-120");
  // A header that does not match the layout gives nothing.
  TTestLayout Shorter{{{801, true, 100, 0}}};
  EXPECT_EQ(VTHeaderStoreColumnsToStr(Header, Shorter), "");
}

TEST_F(TreeHeaderTest, StoringTheColumnsWritesPositionsAndWidthsIntoTheLayout)
{
  QHeaderView& Header = Tree.Header();
  Header.moveSection(0, 2);
  Header.resizeSection(1, 90);
  Layout.PersistentWidths = {"803=66"};
  VTHeaderStoreColumns(Header, Layout);
  EXPECT_EQ(Layout.Stores, 1);
  EXPECT_EQ(Layout.Columns[0].Position, 2);
  EXPECT_EQ(Layout.Columns[1].Position, 0);
  EXPECT_EQ(Layout.Columns[1].Width, 90);
  EXPECT_EQ(Layout.Columns[2].Width, 66);
  // Not while the header is hidden.
  Tree.setHeaderHidden(true);
  VTHeaderStoreColumns(Header, Layout);
  EXPECT_EQ(Layout.Stores, 1);
}

// What a layout held when it was freed.
struct TFreedLayout
{
  std::vector<TTestLayout::TColumn> Columns;
  QStringList SortFields;
  int64_t LoadedParent = -1;
  int Stores = 0;
};

class TReportingLayout : public TTestLayout
{
public:
  TReportingLayout(std::vector<TColumn> Columns, TFreedLayout& Freed) : TTestLayout(std::move(Columns)), FFreed(Freed)
  {
  }
  ~TReportingLayout() override { FFreed = {Columns, SortFields, LoadedParent, Stores}; }

private:
  TFreedLayout& FFreed;
};

TEST_F(TreeHeaderTest, ColumnsStoredIntoAnotherViewTakeTheirFieldsStateAndTheSortColumn)
{
  QHeaderView& Header = Tree.Header();
  Header.hideSection(2);
  Header.moveSection(1, 0);
  Click(1);
  Click(1);
  ASSERT_EQ(Header.sortIndicatorOrder(), Qt::DescendingOrder);
  // The other view lists the fields in another order and lacks 801.
  TFreedLayout Freed;
  VTStoreColumnsToView(
    Header,
    std::make_unique<TReportingLayout>(
      std::vector<TTestLayout::TColumn>{{803, true, 10, 0}, {802, false, 10, 1}, {804, true, 10, 2}}, Freed),
    Layout, 42);
  EXPECT_EQ(Freed.LoadedParent, 42);
  EXPECT_EQ(Freed.Stores, 1);
  EXPECT_EQ(Freed.SortFields, QStringList{"-802"});
  ASSERT_EQ(Freed.Columns.size(), 3u);
  const auto Same = [](const TTestLayout::TColumn& A, const TTestLayout::TColumn& B) {
    return A.idField == B.idField && A.Visible == B.Visible && A.Width == B.Width && A.Position == B.Position;
  };
  EXPECT_TRUE(Same(Freed.Columns[0], {803, false, 140, 2}));
  EXPECT_TRUE(Same(Freed.Columns[1], {802, true, 120, 0}));
  EXPECT_TRUE(Same(Freed.Columns[2], {804, true, 10, 2}));
}

TEST_F(TreeHeaderTest, ShrinkingFitsTheColumnsButLeavesNoneNarrowerThan32Pixels)
{
  const bool AutoResize = Params::Options.AutoResizeColumns;
  QHeaderView& Header = Tree.Header();
  Tree.resize(400, 300);
  const int Fits = Tree.viewport()->width();  // Extra = the tree's width: fit the client width
  struct TCase
  {
    QStringList Widths;
    int Extra;
    std::vector<int> Expected;
  };
  for (const TCase& Case : {TCase{{"801=100", "802=120", "803=140"}, Tree.width(), {100, 120, 140}},
                            TCase{{"801=300", "802=200", "803=10"}, Tree.width(), {-1, -1, 32}},
                            TCase{{"801=50", "802=60", "803=70"}, Tree.width() - Fits, {32, 32, 32}}})
  {
    SCOPED_TRACE(Case.Widths.join(',').toStdString());
    Layout.PersistentWidths = Case.Widths;
    VTHeaderShrink(Tree, &Layout, Case.Extra, nullptr);
    int Sum = 0;
    for (int I = 0; I < 3; ++I)
    {
      Sum += Header.sectionSize(I);
      EXPECT_GE(Header.sectionSize(I), 32);
      if (Case.Expected[I] >= 0)
      {
        EXPECT_EQ(Header.sectionSize(I), Case.Expected[I]);
      }
    }
    if (Case.Expected[0] < 0)
    {
      EXPECT_EQ(Sum, Fits);
    }
  }
  // The kept widths are in display order; each column takes its own field's.
  Header.moveSection(2, 0);
  Layout.PersistentWidths = {"803=50", "801=100", "802=70"};
  VTHeaderShrink(Tree, &Layout, Tree.width(), nullptr);
  EXPECT_EQ(Header.sectionSize(0), 100);
  EXPECT_EQ(Header.sectionSize(1), 70);
  EXPECT_EQ(Header.sectionSize(2), 50);
  // Widths that do not match the columns are taken from the header first; the option off
  // leaves everything alone.
  Layout.PersistentWidths = {"801=5"};
  VTHeaderShrink(Tree, &Layout, Tree.width(), nullptr);
  EXPECT_EQ(Layout.PersistentWidths.size(), 3);
  Params::Options.AutoResizeColumns = false;
  Layout.PersistentWidths = {"801=300", "802=300", "803=300"};
  VTHeaderShrink(Tree, &Layout, Tree.width(), nullptr);
  EXPECT_EQ(Header.sectionSize(0), 32);
  Params::Options.AutoResizeColumns = AutoResize;
}
}

// A caption wider than its column is shortened with an ellipsis to the room it has, whether the
// column shows only its caption or also its rank among the sort keys; one that fits stays whole.
TEST_F(TreeHeaderTest, ACaptionTooWideForItsColumnIsShortenedNotCutAtBothEdges)
{
  QHeaderView& Header = Tree.Header();
  auto Style = std::make_unique<TCaptionStyle>();
  Header.setStyle(Style.get());
  const struct
  {
    const char* Name;
    QStringList SortFields;
    int Width;  // of the narrow column
  } Cases[] = {{"caption alone", {"801"}, 28}, {"with its rank", {"801", "802"}, 60}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Layout.SortFields = Case.SortFields;
    Header.resizeSection(1, Case.Width);
    Header.resizeSection(2, 140);
    Style->Captions.clear();
    Header.viewport()->repaint();
    bool Narrow = false, Whole = false;
    for (const auto& Caption : Style->Captions)
    {
      EXPECT_LE(Caption.Width, Caption.Room) << Caption.Text.toStdString();
      Narrow |= Caption.Text.endsWith(QChar(0x2026));
      Whole |= Caption.Text == "Field 803";
    }
    EXPECT_TRUE(Narrow) << "no caption shortened";
    EXPECT_TRUE(Whole) << "the wide column's caption is not whole";
  }
  Header.setStyle(nullptr);
}
