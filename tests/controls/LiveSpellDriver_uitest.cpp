/*
 * Checks live spelling in two kinds of editor at once, the tag frame's rich editor and a plain
 * memo, which share one spell driver and one dictionary. The fixture puts the same text with one
 * misspelt word in both, then the tests edit it, use the context menu or switch the checking off.
 * After each change they let the event loop run before reading the marks from the documents. What
 * is added to the dictionary through one editor must show in the other as well.
 */
#include "controls/LiveSpellDriver.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTextBlock>
#include <QTextLayout>

#include "SettingsSandbox.h"
#include "SpellSandbox.h"
#include "TestSupport.h"
#include "controls/TagEditFrame.h"
#include "foundation/text/Spell.h"
#include "foundation/ui/LiveSpelling.h"
#include "foundation/ui/Memo.h"

using namespace ZelkTest;

namespace
{
// The point of the editor's viewport over the first letter of the word.
template <typename TEditor>
QPoint PointOf(TEditor& Editor, const QString& Word)
{
  // The + 1 puts the cursor between the first and second letters, so the point lies inside the
  // word and not on its edge. An absent word gives -1 + 1 = 0, the start of the text, without any
  // failure.
  QTextCursor Cursor(Editor.document());
  Cursor.setPosition(static_cast<int>(Editor.document()->toPlainText().indexOf(Word)) + 1);
  return Editor.cursorRect(Cursor).center();
}

// Several rounds, because handling one event can queue another.
void Settle()
{
  for (int I = 0; I < 5; ++I)
    QApplication::processEvents();
}

// Suggestions share one object name, so Text tells them apart; when it is empty, the first action
// of that name is taken. Gives null when nothing matches.
QAction* Action(QMenu& Menu, const QString& Name, const QString& Text = QString())
{
  for (QAction* A : Menu.actions())
    if (A->objectName() == Name && (Text.isEmpty() || A->text() == Text))
      return A;
  return nullptr;
}

class LiveSpellDriverTest : public ::testing::Test
{
protected:
  LiveSpellDriverTest()
  {
    // The driver is set before any text is checked, so both editors work with it from the start.
    SetSpellDriver(&Driver);
    Frame.resize(400, 120);
    Frame.RichViewEdit->setPlainText("helo world");
    Frame.SetLiveSpelling(true);
    Memo.resize(400, 120);
    Memo.setPlainText("helo world");
    TLiveSpelling::Attach(Memo);
    Frame.show();
    Memo.show();
    Settle();
  }
  // Runs before the members are destroyed, so the global pointer is cleared while Driver still
  // exists. The editors, declared after Driver, are destroyed before it.
  ~LiveSpellDriverTest() override { SetSpellDriver(nullptr); }

  SettingsSandbox Settings;
  TSpellSandbox Sandbox;
  TLiveSpellDriver Driver;
  TTagEditFrame Frame;
  TMemo Memo;
};

TEST_F(LiveSpellDriverTest, OnlyTheMisspeltWordIsMarkedInBothKindsOfEditor)
{
  EXPECT_EQ(SpellMarkedWords(Frame.RichViewEdit->document()), QStringList({"helo"}));
  EXPECT_EQ(SpellMarkedWords(Memo.document()), QStringList({"helo"}));
  EXPECT_TRUE(Memo.grab().save(ArtifactPath("live-spelling-memo.png")));
  EXPECT_TRUE(Frame.grab().save(ArtifactPath("live-spelling-tag-edit.png")));
  // Typing re-checks: the word mended loses its mark.
  QTextCursor Cursor(Memo.document());
  // Position 3 lies between "l" and "o", so the insertion turns "helo" into "hello".
  Cursor.setPosition(3);
  Cursor.insertText("l");
  Settle();
  EXPECT_TRUE(SpellMarkedWords(Memo.document()).isEmpty());
}

TEST_F(LiveSpellDriverTest, AddingAWordFromTheMenuUnmarksItInEveryEditor)
{
  QString Word;
  EXPECT_EQ(TLiveSpelling::Of(Memo)->CreateMenu(PointOf(Memo, "world"), Word), nullptr) << "a right word has no menu";
  std::unique_ptr<QMenu> Menu = TLiveSpelling::Of(Memo)->CreateMenu(PointOf(Memo, "helo"), Word);
  ASSERT_NE(Menu, nullptr);
  EXPECT_EQ(Word, "helo");
  // Suggestions come first, then Ignore all and Add to dictionary.
  const QList<QAction*> Actions = Menu->actions();
  ASSERT_GE(Actions.size(), 4);
  EXPECT_EQ(Actions.first()->objectName(), "SuggestionMI");
  EXPECT_EQ(Actions.last()->objectName(), "AddToDictionaryMI");
  Action(*Menu, "AddToDictionaryMI")->trigger();
  Settle();
  EXPECT_TRUE(SpellMarkedWords(Memo.document()).isEmpty());
  // The word was added from the memo's menu; the frame's editor loses its mark through the shared
  // dictionary.
  EXPECT_TRUE(SpellMarkedWords(Frame.RichViewEdit->document()).isEmpty());
  EXPECT_TRUE(Spell().InCustomDict("helo"));
  EXPECT_TRUE(QFile::exists(Sandbox.Folder() + "userdic.dat"));
}

TEST_F(LiveSpellDriverTest, ASuggestionReplacesTheWordInOneUndoStep)
{
  QString Word;
  std::unique_ptr<QMenu> Menu =
    TLiveSpelling::Of(*Frame.RichViewEdit)->CreateMenu(PointOf(*Frame.RichViewEdit, "helo"), Word);
  ASSERT_NE(Menu, nullptr);
  QAction* Hello = Action(*Menu, "SuggestionMI", "hello");
  ASSERT_NE(Hello, nullptr);
  Hello->trigger();
  EXPECT_EQ(Frame.RichViewEdit->toPlainText(), "hello world");
  // A single undo must bring the old word back whole; a removal and an insertion undone separately
  // would leave a halfway text here.
  Frame.RichViewEdit->undo();
  EXPECT_EQ(Frame.RichViewEdit->toPlainText(), "helo world");
  // Ignore all lasts for the run and unmarks the word.
  Menu = TLiveSpelling::Of(Memo)->CreateMenu(PointOf(Memo, "helo"), Word);
  ASSERT_NE(Menu, nullptr);
  Action(*Menu, "IgnoreAllMI")->trigger();
  Settle();
  EXPECT_TRUE(SpellMarkedWords(Memo.document()).isEmpty());
  // Ignoring a word clears its mark without writing it to the user's dictionary.
  EXPECT_FALSE(Spell().InCustomDict("helo"));
}

TEST_F(LiveSpellDriverTest, SwitchedOffTheMarksGo)
{
  // The frame has its own switch, while the memo is detached directly; both ways must clear marks
  // already drawn.
  Frame.SetLiveSpelling(false);
  TLiveSpelling::Detach(Memo);
  Settle();
  EXPECT_TRUE(SpellMarkedWords(Frame.RichViewEdit->document()).isEmpty());
  EXPECT_TRUE(SpellMarkedWords(Memo.document()).isEmpty());
}
}
