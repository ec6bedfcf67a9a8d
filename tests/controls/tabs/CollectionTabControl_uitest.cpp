// The collection strip: deleting tabs moves the selection back, an update bracket stores the
// selection silently, and a tab is renamed in place.
#include "controls/tabs/CollectionTabControl.h"

#include "TabStripFixture.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// A tab control with a given number of tabs and counters for its events. The handlers capture
// this, so the object must stay where it was built.
struct TCollectionStrip
{
  TZELKTabControl control;
  int changes = 0;
  int changing = 0;
  int editsDone = 0;

  explicit TCollectionStrip(int count)
  {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    control.setFont(font);
    // Text widths come from a fixed-width measurer, so the tab layout does not depend on the
    // installed fonts.
    control.SetMeasurer(std::make_shared<ZelkTest::TFixedWidthMeasurer>());
    control.SetShowShadow(false);
    control.resize(400, 100);
    for (int i = 0; i < count; ++i)
      control.Tabs().Add().SetCaption(QStringLiteral("Tab%1").arg(i));
    // The handlers are attached after the tabs were added, so the counters start at 0 whatever the
    // adding raised.
    control.OnChange = [this](TZELKCustomTabControl&) { ++changes; };
    control.OnChanging = [this](TZELKCustomTabControl&, int, bool&) { ++changing; };
    control.OnTabEditDone = [this](TZELKCustomTabControl&) { ++editsDone; };
  }
  QString Caption(int i) { return control.Tabs().Items(i).Caption(); }
};

// Deleting the selected tab or one before it moves the index back by one, but not below 0 while
// tabs remain. Without tabs it is -1.
TEST(TabCollection, DeletingMovesTheSelectionBackAndFiresOneChange)
{
  struct TCase
  {
    int count, selected, deleted, expected;
  };
  const TCase cases[] = {
    {4, 2, 2, 1},   // the selected tab
    {4, 3, 1, 2},   // a tab before it
    {4, 1, 3, 1},   // a tab after it
    {4, 0, 0, 0},   // tab 0 stays 0
    {1, 0, 0, -1},  // the last remaining tab
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.count << " tabs, selected " << c.selected << ", deleted " << c.deleted);
    TCollectionStrip s(c.count);
    s.control.SetTabIndex(c.selected);
    // Selecting the starting tab may raise events of its own, so the counters are cleared to count
    // only the deletion.
    s.changes = 0;
    s.changing = 0;
    s.control.Tabs().Delete(c.deleted);
    EXPECT_EQ(s.control.TabIndex(), c.expected);
    // One change is reported even where the index stays the same, as with tab 3 deleted while 1 is
    // selected. OnChanging stays silent, so its handler has no say in a deletion.
    EXPECT_EQ(s.changes, 1);
    EXPECT_EQ(s.changing, 0);
    EXPECT_EQ(s.control.TabCount(), c.count - 1);
  }
}

TEST(TabCollection, InsideAnUpdateBracketTheSelectionIsOnlyStored)
{
  TCollectionStrip s(3);
  s.control.Tabs().BeginUpdate();
  s.control.SetTabIndex(2);
  s.control.Tabs().EndUpdate();
  // Closing the bracket keeps the stored index and does not raise the held-back events later.
  EXPECT_EQ(s.control.TabIndex(), 2);
  EXPECT_EQ(s.changes, 0);
  EXPECT_EQ(s.changing, 0);
}

TEST(TabCollection, MovingATabTellsTheHost)
{
  TCollectionStrip s(3);
  int moved = -1;
  // Packs both indices into one number: from 0 to 2 gives 0 * 10 + 2 = 2, and -1 would mean no
  // call.
  s.control.OnTabOrderChange = [&](TZELKCustomTabControl&, int from, int to) { moved = from * 10 + to; };
  s.control.Tabs().Move(0, 2);
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(s.Caption(2), QStringLiteral("Tab0"));
  // The control keeps its own list of tab data beside the collection, and both must show the new
  // order.
  EXPECT_EQ(s.control.TabDataList()[2].Caption, QStringLiteral("Tab0"));
}

// Starts each test with three tabs and a rename of tab 1 already running, its edit box shown and
// focused.
struct TRenameFixture : testing::Test
{
  TCollectionStrip s{3};
  void SetUp() override
  {
    s.control.show();
    s.control.activateWindow();
    // The focus set below only takes hold in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.control));
    s.control.EditTab(1);
    // Both calls paint at once, without waiting for the event loop, before the edit box is asked
    // for.
    s.control.grab();
    s.control.repaint();
    ASSERT_NE(s.control.TabEditControl(), nullptr);
    s.control.TabEditControl()->show();
    s.control.TabEditControl()->setFocus();
  }
  void Type(const QString& text)
  {
    // Selecting everything makes the typed text replace the old caption instead of adding to it.
    // An edit must be running.
    s.control.TabEditControl()->selectAll();
    QTest::keyClicks(s.control.TabEditControl(), text);
  }
};

TEST_F(TRenameFixture, AnEmptyNameShowsASpaceAndEscapeRestores)
{
  Type(QStringLiteral("x"));
  // Typing one letter and deleting it leaves the box empty. The caption follows while the edit is
  // still open, in the collection as well as in the control's data, with one space standing for
  // the empty name.
  QTest::keyClick(s.control.TabEditControl(), Qt::Key_Backspace);
  EXPECT_EQ(s.Caption(1), QStringLiteral(" "));
  EXPECT_EQ(s.control.TabDataList()[1].Caption, QStringLiteral(" "));
  QTest::keyClick(s.control.TabEditControl(), Qt::Key_Escape);
  EXPECT_EQ(s.control.TabEditControl(), nullptr);
  EXPECT_EQ(s.Caption(1), QStringLiteral("Tab1"));
  // A cancelled edit does not count as done.
  EXPECT_EQ(s.editsDone, 0);
}

TEST_F(TRenameFixture, EnterKeepsTheName)
{
  Type(QStringLiteral("Renamed"));
  QTest::keyClick(s.control.TabEditControl(), Qt::Key_Return);
  EXPECT_EQ(s.control.TabEditControl(), nullptr);
  EXPECT_EQ(s.Caption(1), QStringLiteral("Renamed"));
  EXPECT_EQ(s.editsDone, 1);
}

TEST_F(TRenameFixture, ClickingAnotherTabCommitsThenSelects)
{
  Type(QStringLiteral("Kept"));
  // The new caption may change the tab widths, so the layout is brought up to date before the
  // third tab's rectangle is read.
  s.control.CheckCalcNeeded();
  const QPoint third = s.control.CalcMappedTabRect(2).center();
  ASSERT_EQ(s.control.TabAtPos(third.x(), third.y()), 2);
  QTest::mouseClick(&s.control, Qt::LeftButton, {}, third);
  // The click does two things: it ends the edit with the name kept, then selects the tab under the
  // pointer.
  EXPECT_EQ(s.Caption(1), QStringLiteral("Kept"));
  EXPECT_EQ(s.editsDone, 1);
  EXPECT_EQ(s.control.TabIndex(), 2);
  EXPECT_EQ(s.control.TabEditControl(), nullptr);
}

TEST_F(TRenameFixture, TheRunningEditGoesOnAndADisabledTabIsNotRenamed)
{
  TTabEdit* edit = s.control.TabEditControl();
  s.control.EditTab(1);
  // Asking again for the tab being edited returns to the same box, so typed text is not lost.
  EXPECT_EQ(s.control.TabEditControl(), edit);
  s.control.Tabs().Items(2).SetEnabled(false);
  s.control.EditTab(2);
  // The request for the disabled tab still closes the running edit but opens no new one, and the
  // selection stays on tab 1.
  EXPECT_EQ(s.control.TabEditControl(), nullptr);
  EXPECT_EQ(s.control.TabIndex(), 1);
}
}  // namespace
