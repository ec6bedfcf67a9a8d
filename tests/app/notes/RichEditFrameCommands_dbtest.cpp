/*
 * Calls EditorUndo, EditorRedo, EditorCopy and EditorCut and checks their effect on a loaded note
 * page. None of them is told which editor to act on, so SetUp gives the page's editor the focus
 * and lets pending events run before a test starts.
 */
#include "NoteFrameFixture.h"

#include "foundation/core/Clipboard.h"
#include "foundation/ui/EditorCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextEdit>

using namespace ZelkTest;

// The Edit menu's commands, as a window other than the notes view offers them, reach the
// page's own undo, redo and copy.
namespace
{
class RichEditFrameCommandsTest : public NoteFrameFixture
{
protected:
  void SetUp() override
  {
    NoteFrameFixture::SetUp();
    FFrame.Load(NewNote({{"Plans", "one"}}));
    FFrame.Editor->setFocus();
    QApplication::processEvents();
  }
  void Select(int from, int to)
  {
    QTextCursor cursor = FFrame.Editor->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    FFrame.Editor->setTextCursor(cursor);
  }
};

TEST_F(RichEditFrameCommandsTest, UndoAndRedoAreThePagesAndKeepTheCaretAtItsCharacter)
{
  FFrame.Editor->moveCursor(QTextCursor::End);
  QTest::keyClicks(FFrame.Editor, " two");
  // The caret goes to the start, away from the typed " two", so an undo that moved it to the
  // change would show.
  Select(0, 0);
  ASSERT_TRUE(EditorCanUndo());
  EXPECT_TRUE(EditorUndo());
  EXPECT_EQ(FFrame.Editor->toPlainText(), "one");
  EXPECT_EQ(FFrame.Editor->textCursor().position(), 0);
  EXPECT_TRUE(EditorCanRedo());
  EXPECT_TRUE(EditorRedo());
  EXPECT_EQ(FFrame.Editor->toPlainText(), "one two");
}

TEST_F(RichEditFrameCommandsTest, CopyAndCutPutThePagesFormatsOnTheClipboard)
{
  Select(0, 3);
  ASSERT_TRUE(EditorCopy());
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(data->text(), "one");
  EXPECT_TRUE(data->hasHtml());
  EXPECT_TRUE(data->hasFormat(CF_RTF));

  // Emptied so that the RTF found after the cut cannot be left over from the copy.
  QGuiApplication::clipboard()->clear();
  Select(0, 3);
  EXPECT_TRUE(EditorCut());
  EXPECT_EQ(FFrame.Editor->toPlainText(), "");
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(CF_RTF));
}
}
