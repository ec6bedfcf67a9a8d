/*
 * Drives a TACEdit in a real, active window with simulated keys, clicks and pastes, and checks
 * when its completion list opens, what it holds and what taking an entry does to the text. The
 * fixture's OnGetStrings callback records each fragment it is asked for and answers from FNames,
 * so a test changes the completions by adding names before it types. Keys go to the edit even
 * while the list is open, so the edit has to pass them on or act on them itself. Tests assert
 * ListShown() before they read rows or geometry, because DropDown() may be null.
 */
#include "controls/ACEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{
// A window with the edit above a button, completing from a list of names: every name that
// begins with the fragment, without regard to case.
class ACEditTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The layout and both widgets get the window as parent, which deletes them, so the raw
    // pointers in the fixture own nothing.
    auto* layout = new QVBoxLayout(&FWindow);
    FEdit = new TACEdit(&FWindow);
    FButton = new QPushButton(QStringLiteral("Other"), &FWindow);
    layout->addWidget(FEdit);
    layout->addWidget(FButton);
    layout->addStretch();
    // FNames is read at each call, so names added after SetUp count as well. Matches keep the
    // order of FNames, which is why Bob is row 0 and Bonnie row 1 in the tests.
    FEdit->OnGetStrings = [this](TACEdit*, const QString& fragment, QStringList& list) {
      FFragments << fragment;
      for (const QString& name : FNames)
        if (name.startsWith(fragment, Qt::CaseInsensitive))
          list << name;
    };
    FWindow.resize(360, 240);
    FWindow.show();
    FWindow.activateWindow();
    // The focus is set only once the window is active. If it never becomes active, this assertion
    // fails in SetUp and the test body does not run.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    FEdit->setFocus();
  }

  void Type(const QString& text) { QTest::keyClicks(FEdit, text); }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(FEdit, key, modifiers); }
  bool ListShown() const { return FEdit->DropDown() && FEdit->DropDown()->isVisible(); }

  QWidget FWindow;
  TACEdit* FEdit = nullptr;
  QPushButton* FButton = nullptr;
  QStringList FNames{QStringLiteral("Bob <b@y>"), QStringLiteral("Bonnie <bo@y>"), QStringLiteral("Carl <c@y>")};
  QStringList FFragments;
};

TEST_F(ACEditTest, SecondEntryIsCompletedWithoutItsBlankAndTheDelimiterIsAppended)
{
  Type(QStringLiteral("a@x, bo"));
  ASSERT_FALSE(FFragments.isEmpty());
  // The keys arrive one by one, so the callback may have been asked for earlier fragments too;
  // only the last one matters here. It is the text after the comma, less the blank.
  EXPECT_EQ(FFragments.last(), QStringLiteral("bo"));
  ASSERT_TRUE(ListShown());
  EXPECT_EQ(FEdit->DropDown()->count(), 2);
  EXPECT_EQ(FEdit->DropDown()->currentRow(), 0);
  Key(Qt::Key_Return);
  EXPECT_FALSE(ListShown());
  // The typed "bo" is replaced by the whole name, not completed behind the caret, and the
  // delimiter with a blank leaves the caret ready for the next entry.
  EXPECT_EQ(FEdit->toPlainText(), QStringLiteral("a@x, Bob <b@y>, "));
  EXPECT_EQ(FEdit->textCursor().position(), FEdit->toPlainText().size());
}

TEST_F(ACEditTest, ArrowKeysMoveInTheListAndEscapeClosesItWithoutTakingTheEntry)
{
  Type(QStringLiteral("bo"));
  ASSERT_TRUE(ListShown());
  Key(Qt::Key_Down);
  EXPECT_EQ(FEdit->DropDown()->currentRow(), 1);
  EXPECT_EQ(FEdit->toPlainText(), QStringLiteral("bo"));
  Key(Qt::Key_Escape);
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(FEdit->toPlainText(), QStringLiteral("bo"));
  // Down and Enter take the second row once the list is open again.
  Type(QStringLiteral("n"));
  // Backspace turns "bon" back into "bo", so both names are offered again from row 0 and a single
  // Down reaches Bonnie.
  Key(Qt::Key_Backspace);
  ASSERT_TRUE(ListShown());
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  EXPECT_EQ(FEdit->toPlainText(), QStringLiteral("Bonnie <bo@y>, "));
}

TEST_F(ACEditTest, KeysThatCloseTheListLeaveTheTextAndThePageKeysMoveInIt)
{
  // With Bob and Bonnie these make 14 rows for "b", more than the list shows at once, so Page Down
  // has room to move: from row 0 to row 4, the last of the first five.
  for (int i = 0; i < 12; ++i)
    FNames << QStringLiteral("Bea %1 <b%1@y>").arg(i);
  struct Case
  {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool shownAfter;
    // The value -1 goes with a list that closes; the row is not compared then.
    int rowAfter;
    bool allSelected;
  };
  // Ctrl+A has to reach the text as well as close the list, which the selection proves. Up on the
  // first row stays at 0 and does not wrap to the last.
  const Case cases[] = {
    {Qt::Key_Home, Qt::NoModifier, false, -1, false},  {Qt::Key_Left, Qt::NoModifier, false, -1, false},
    {Qt::Key_A, Qt::ControlModifier, false, -1, true}, {Qt::Key_PageDown, Qt::NoModifier, true, 4, false},
    {Qt::Key_Up, Qt::NoModifier, true, 0, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.key);
    FEdit->clear();
    Type(QStringLiteral("b"));
    ASSERT_TRUE(ListShown());
    Key(c.key, c.modifiers);
    EXPECT_EQ(ListShown(), c.shownAfter);
    if (c.shownAfter)
    {
      EXPECT_EQ(FEdit->DropDown()->currentRow(), c.rowAfter);
    }
    EXPECT_EQ(FEdit->toPlainText(), QStringLiteral("b"));
    EXPECT_EQ(FEdit->textCursor().hasSelection(), c.allSelected);
  }
}

TEST_F(ACEditTest, ListNearTheRightEdgeStaysInsideTheControlOrTheScreen)
{
  // A narrow edit with long text puts the caret near the right edge, and the long name makes the
  // list too wide to start at the caret.
  FEdit->setFixedWidth(200);
  FNames << QStringLiteral("Bartholomew Longname-Smithson <bartholomew.longname@example.org>");
  Type(QStringLiteral("xxxxxxxxxxxxxxxxxxx, ba"));
  ASSERT_TRUE(ListShown());
  const QRect list = FEdit->DropDown()->geometry();
  const QPoint editLeft = FEdit->mapToGlobal(QPoint(0, 0));
  EXPECT_GE(list.left(), editLeft.x()) << "moved left to fit, not past the control's start";
  EXPECT_LT(list.left(), editLeft.x() + FEdit->cursorRect().left()) << "moved left of the caret";

  FEdit->clear();
  // Now the screen is the limit instead of the control, so only the right edge is compared.
  FEdit->SetUseScreenBounds(true);
  Type(QStringLiteral("xxxxxxxxxxxxxxxxxxx, ba"));
  ASSERT_TRUE(ListShown());
  EXPECT_LE(FEdit->DropDown()->geometry().right(), FEdit->screen()->geometry().right());
}

TEST_F(ACEditTest, EnterNeverBreaksTheLine)
{
  // No name begins with "zz", so Enter has no entry to take and must still be swallowed. Both the
  // main and the keypad key are tried.
  Type(QStringLiteral("zz"));
  EXPECT_FALSE(ListShown());
  Key(Qt::Key_Return);
  Key(Qt::Key_Enter);
  EXPECT_EQ(FEdit->toPlainText(), QStringLiteral("zz"));
}

TEST_F(ACEditTest, MoreThanFiveCompletionsShowFiveRowsAndAScrollBar)
{
  for (int i = 0; i < 7; ++i)
    FNames << QStringLiteral("Dora %1 <d%1@y>").arg(i);
  Type(QStringLiteral("do"));
  ASSERT_TRUE(ListShown());
  QListWidget* list = FEdit->DropDown();
  EXPECT_EQ(list->count(), 7);
  // The integer division drops a remainder smaller than one row, so a few spare pixels still count
  // as five rows.
  EXPECT_EQ(list->viewport()->height() / list->sizeHintForRow(0), 5);
  EXPECT_TRUE(list->verticalScrollBar()->isVisible());

  // Three completions fit without a scroll bar.
  Key(Qt::Key_Escape);
  FEdit->clear();
  Type(QStringLiteral("b"));
  ASSERT_TRUE(ListShown());
  EXPECT_EQ(FEdit->DropDown()->count(), 2);
  EXPECT_FALSE(FEdit->DropDown()->verticalScrollBar()->isVisible());
}

TEST_F(ACEditTest, AnEmptyFragmentOrNoCompletionClosesTheList)
{
  Type(QStringLiteral("b"));
  ASSERT_TRUE(ListShown());
  Type(QStringLiteral("x"));
  EXPECT_FALSE(ListShown()) << "no name begins with bx";
  Key(Qt::Key_Backspace);
  ASSERT_TRUE(ListShown());
  // Every name begins with an empty fragment, so the callback would offer them all. The edit
  // itself has to close the list here.
  Key(Qt::Key_Backspace);
  EXPECT_FALSE(ListShown()) << "nothing typed";
}

TEST_F(ACEditTest, WithASemicolonDelimiterTheSemicolonKeepsTheListAndACommaOrBlankClosesIt)
{
  FEdit->SetDelimiter(u';');
  FNames << QStringLiteral("Bob;Carl");
  struct Case
  {
    const char* typed;
    bool shownAfter;
  };
  const Case cases[] = {{";", true}, {",", false}, {" ", false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.typed);
    FEdit->clear();
    Type(QStringLiteral("bo"));
    ASSERT_TRUE(ListShown());
    // Three names match "bo": Bob, Bonnie and Bob;Carl. The same count after the semicolon shows
    // that the rows stayed.
    const int rows = FEdit->DropDown()->count();
    Type(QString::fromLatin1(c.typed));
    EXPECT_EQ(ListShown(), c.shownAfter);
    if (c.shownAfter)
    {
      EXPECT_EQ(FEdit->DropDown()->count(), rows);
    }
    EXPECT_EQ(FEdit->toPlainText(), QStringLiteral("bo") + QString::fromLatin1(c.typed));
  }
}

TEST_F(ACEditTest, APasteWithLineBreaksBecomesOneLine)
{
  Type(QStringLiteral("x"));
  // Both kinds of line break are removed without a blank in their place, and the text lands after
  // the "x" already typed.
  QApplication::clipboard()->setText(QStringLiteral("a@x,\nb@y,\r\nc@z"));
  FEdit->paste();
  EXPECT_EQ(FEdit->toPlainText(), QStringLiteral("xa@x,b@y,c@z"));
  EXPECT_EQ(FEdit->document()->blockCount(), 1);
  EXPECT_EQ(FEdit->textCursor().position(), FEdit->toPlainText().size());
}

TEST_F(ACEditTest, AClickElsewhereOnTheWindowClosesTheListAndKeepsTheText)
{
  Type(QStringLiteral("bo"));
  ASSERT_TRUE(ListShown());
  QTest::mouseClick(FButton, Qt::LeftButton);
  // The closing may need a turn of the event loop, so it is polled for rather than expected at
  // once.
  QTRY_VERIFY(!ListShown());
  EXPECT_EQ(FEdit->toPlainText(), QStringLiteral("bo"));
}

TEST_F(ACEditTest, MovingTheWindowClosesTheList)
{
  Type(QStringLiteral("bo"));
  ASSERT_TRUE(ListShown());
  FWindow.move(FWindow.pos() + QPoint(30, 20));
  QTRY_VERIFY(!ListShown());
  EXPECT_EQ(FEdit->toPlainText(), QStringLiteral("bo"));
}

TEST_F(ACEditTest, AnOwnerThatTakesTheChoiceGetsItAndTheTextStays)
{
  QList<std::pair<int, QString>> chosen;
  // With this handler set the edit reports the row and its text, and leaves the insertion to the
  // owner.
  FEdit->OnSelect = [&](TACEdit*, int index, const QString& text) { chosen.append({index, text}); };
  Type(QStringLiteral("bo"));
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen[0].first, 1);
  EXPECT_EQ(chosen[0].second, QStringLiteral("Bonnie <bo@y>"));
  EXPECT_EQ(FEdit->toPlainText(), QStringLiteral("bo"));
}

TEST_F(ACEditTest, WithAutomaticHeightTheEditGrowsUpToMaxLinesThenScrolls)
{
  FEdit->SetMaxLines(2);
  const int oneLine = FEdit->height();
  EXPECT_EQ(oneLine, FEdit->CalcTextHeight(1));
  FEdit->setFixedWidth(120);
  QString words;
  // Words are added until the text wraps, so the test does not depend on the width of the font.
  while (FEdit->LineCount() < 2)
  {
    words += QStringLiteral("word ");
    FEdit->setPlainText(words);
  }
  EXPECT_EQ(FEdit->height(), FEdit->CalcTextHeight(2));
  EXPECT_EQ(FEdit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  while (FEdit->LineCount() < 3)
  {
    words += QStringLiteral("word ");
    FEdit->setPlainText(words);
  }
  EXPECT_EQ(FEdit->height(), FEdit->CalcTextHeight(2)) << "a third line does not grow the edit";
  EXPECT_EQ(FEdit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  // Without automatic height the layout's height stays and the scroll bar follows the text.
  TACEdit fixed;
  fixed.SetAutoVSize(false);
  fixed.setFixedSize(120, fixed.CalcTextHeight(1));
  fixed.show();
  // The words already fill three lines at this same width, so they cannot fit the fixed height of
  // one line.
  fixed.setPlainText(words);
  EXPECT_EQ(fixed.height(), fixed.CalcTextHeight(1));
  EXPECT_EQ(fixed.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}
}
