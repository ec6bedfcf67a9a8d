/*
 * Drives the edit commands (undo, redo, copy, cut, paste, select all, delete) against real widgets
 * and checks both their effect and their true or false result. The commands take no widget as
 * argument; they find their target through the keyboard focus, so the tests move the focus first
 * and call the command afterwards. The clipboard is shared with the whole program, so tests that
 * depend on its content set it themselves or take the text the fixture puts there. A recording
 * frame at the end shows that a formatted-text frame, not its editor, answers for undo, redo and
 * copy.
 */
#include "foundation/ui/EditorCommands.h"
#include "foundation/ui/RichEditCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <string>

namespace
{
// One of each kind of editor on a window that is active, and a button to take the focus.
class EditorCommands : public ::testing::Test
{
protected:
  // The window has to be active, because Qt reports no focus widget for a window that is not;
  // without the wait the commands would find no target. The clipboard gets a text so that paste is
  // possible from the start.
  void SetUp() override
  {
    auto* layout = new QVBoxLayout(&FWindow);
    // Adding the widgets to the layout makes them children of FWindow, which then deletes them;
    // the fixture needs no clean-up of its own.
    for (QWidget* w : std::initializer_list<QWidget*>{FEdit, FMemo, FRich, FCombo, FGrid, FButton})
      layout->addWidget(w);
    FCombo->setEditable(true);
    FGrid->setRowCount(1);
    FGrid->setColumnCount(1);
    FGrid->setItem(0, 0, new QTableWidgetItem("cell text"));
    FWindow.show();
    QApplication::setActiveWindow(&FWindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    QGuiApplication::clipboard()->setText("clip");
  }

  static void Focus(QWidget* widget)
  {
    // Events are run so that whatever the focus change has posted is done before the test asks for
    // answers.
    widget->setFocus();
    QApplication::processEvents();
  }

  // The answers of the six "can" functions, in the order undo, redo, copy, paste, select all,
  // delete, as a word of letters (a dot where the answer is no).
  static std::string Can()
  {
    std::string answers;
    answers += EditorCanUndo() ? 'u' : '.';
    answers += EditorCanRedo() ? 'r' : '.';
    answers += EditorCanCopy() ? 'c' : '.';
    answers += EditorCanPaste() ? 'p' : '.';
    answers += EditorCanSelectAll() ? 'a' : '.';
    answers += EditorCanDelete() ? 'd' : '.';
    return answers;
  }

  QWidget FWindow;
  QLineEdit* FEdit = new QLineEdit;
  QPlainTextEdit* FMemo = new QPlainTextEdit;
  QTextEdit* FRich = new QTextEdit;
  QComboBox* FCombo = new QComboBox;
  QTableWidget* FGrid = new QTableWidget;
  QPushButton* FButton = new QPushButton("x");
};

TEST_F(EditorCommands, EachKindOfEditorAnswersWhatItCanDo)
{
  FEdit->setText("some text");
  FMemo->setPlainText("memo text");
  FRich->setPlainText("rich text");
  FCombo->setEditText("combo text");

  Focus(FButton);
  EXPECT_EQ(Can(), "......");

  Focus(FEdit);
  FEdit->setCursorPosition(0);
  // setText clears the history of a line edit, so there is nothing to undo, and without a
  // selection there is nothing to copy or delete.
  EXPECT_EQ(Can(), "...pa.");
  // Unlike setText, insert leaves an undo step. The selection then covers four of the ten
  // characters, so select all still has something to add.
  FEdit->insert(">");
  FEdit->setSelection(0, 4);
  EXPECT_EQ(Can(), "u.cpad");
  FEdit->selectAll();
  EXPECT_EQ(Can(), "u.cp.d");
  // Read-only takes away undo, paste and delete. Select all is missing for the other reason: the
  // whole text is still selected.
  FEdit->setReadOnly(true);
  EXPECT_EQ(Can(), "..c...");
  FEdit->setReadOnly(false);
  FEdit->clear();
  EXPECT_EQ(Can(), "u..p..");  // an empty box has nothing more to select

  Focus(FMemo);
  FMemo->selectAll();
  EXPECT_EQ(Can(), "..cp.d");

  Focus(FRich);
  FRich->selectAll();
  // textCursor returns a copy that carries the selection, so the insertion replaces the whole text
  // as an undoable edit and leaves nothing selected: undo, paste and select all remain.
  FRich->textCursor().insertText("typed");
  EXPECT_EQ(Can(), "u..pa.");
  FRich->undo();
  EXPECT_EQ(Can().substr(0, 2), ".r");

  Focus(FCombo);
  FCombo->lineEdit()->selectAll();
  // A combo box still offers select all when its whole text is selected, where the edit box above
  // stops offering it.
  EXPECT_EQ(Can(), "..cpad");

  // With an empty clipboard the paste letter, at index 3 of the word, turns into a dot.
  QGuiApplication::clipboard()->clear();
  Focus(FEdit);
  EXPECT_EQ(Can()[3], '.');
}

TEST_F(EditorCommands, CommandsActOnTheFocusedEditorOnly)
{
  FEdit->setText("first second");
  Focus(FEdit);
  // Six characters are "first " with its trailing space, so the cut leaves exactly "second".
  FEdit->setSelection(0, 6);
  EXPECT_TRUE(EditorCut());
  EXPECT_EQ(FEdit->text(), "second");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "first ");
  // Position 6 is the end of "second"; the pasted text is appended there, and one undo takes the
  // whole paste back.
  FEdit->setCursorPosition(6);
  EXPECT_TRUE(EditorPaste());
  EXPECT_EQ(FEdit->text(), "secondfirst ");
  EXPECT_TRUE(EditorUndo());
  EXPECT_EQ(FEdit->text(), "second");
  // The paste has just been undone, so Qt's line edit itself could redo it; the command still
  // refuses for an edit box.
  EXPECT_FALSE(EditorRedo());
  EXPECT_TRUE(EditorSelectAll());
  EXPECT_TRUE(EditorDelete());
  EXPECT_EQ(FEdit->text(), "");

  // With the focus elsewhere nothing happens and the commands say so.
  FMemo->setPlainText("memo");
  // The memo keeps its selection without the focus, so a command that reached it by mistake would
  // show as lost text.
  FMemo->selectAll();
  Focus(FButton);
  EXPECT_FALSE(EditorDelete());
  EXPECT_FALSE(EditorSelectAll());
  EXPECT_EQ(FMemo->toPlainText(), "memo");

  Focus(FRich);
  FRich->setPlainText("rich");
  FRich->selectAll();
  EXPECT_TRUE(EditorDelete());
  EXPECT_TRUE(FRich->toPlainText().isEmpty());
  EXPECT_TRUE(EditorUndo());
  EXPECT_EQ(FRich->toPlainText(), "rich");
  EXPECT_TRUE(EditorRedo());
  EXPECT_TRUE(FRich->toPlainText().isEmpty());
}

TEST_F(EditorCommands, CutInAReadOnlyBoxCopiesButDeletesNothing)
{
  FEdit->setText("keep me");
  FEdit->setReadOnly(true);
  Focus(FEdit);
  FEdit->selectAll();
  // A different text goes on the clipboard first, so that finding "keep me" there proves the copy
  // was made by the cut.
  QGuiApplication::clipboard()->setText("before");
  // The result is false although the clipboard was filled: a cut that deletes nothing does not
  // count as done.
  EXPECT_FALSE(EditorCut());
  EXPECT_EQ(FEdit->text(), "keep me");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep me");
}

TEST_F(EditorCommands, AComboNeverUndoes)
{
  Focus(FCombo);
  FCombo->lineEdit()->setText("typed");
  FCombo->lineEdit()->selectAll();
  EXPECT_FALSE(EditorUndo());
  EXPECT_EQ(FCombo->currentText(), "typed");
  EXPECT_TRUE(EditorCopy());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "typed");
}

TEST_F(EditorCommands, AGridCellBeingEditedIsAnEditBox)
{
  Focus(FGrid);
  FGrid->setCurrentCell(0, 0);
  // A current cell with text in it is not enough; while no cell editor is open the grid offers no
  // command at all.
  EXPECT_EQ(Can(), "......");
  // The cell editor takes the focus when it opens, and the test gets hold of it as the focus
  // widget.
  FGrid->editItem(FGrid->item(0, 0));
  QApplication::processEvents();
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  // The cell's text arrives in the editor without an undo step, so undo becomes possible only with
  // the deletion below.
  EXPECT_EQ(Can(), "..cp.d");
  EXPECT_TRUE(EditorDelete());
  EXPECT_TRUE(editor->text().isEmpty());
  EXPECT_TRUE(EditorUndo());
  EXPECT_EQ(editor->text(), "cell text");
}

TEST_F(EditorCommands, GridEditingOpensAndClosesTheCellEditor)
{
  FGrid->setCurrentCell(0, 0);
  SetStringGridEditing(FGrid, false);
  Focus(FGrid);
  EXPECT_EQ(FGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
  // F2 is the usual key to open a cell editor. The focus staying on the grid shows that none was
  // opened.
  QTest::keyClick(FGrid, Qt::Key_F2);
  EXPECT_EQ(QApplication::focusWidget(), FGrid);

  // Switching editing on opens the editor for the current cell at once, which is why
  // setCurrentCell had to come first.
  SetStringGridEditing(FGrid, true);
  QApplication::processEvents();
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->setText("typed");
  // Switching editing off while the editor is open stores the typed text in the cell and closes
  // the editor, leaving the current cell where it was.
  SetStringGridEditing(FGrid, false);
  QApplication::processEvents();
  EXPECT_EQ(FGrid->item(0, 0)->text(), "typed");
  EXPECT_EQ(FGrid->currentRow(), 0);
  EXPECT_FALSE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
}
// A formatted-text frame around its editor, with an editor nested inside that one, that keeps
// the history itself and says which of its commands ran.
class TRecordingFrame : public QWidget, public IRichEditCommands
{
public:
  TRecordingFrame()
  {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Editor);
    (new QVBoxLayout(Editor->viewport()))->addWidget(Inner);
  }
  bool FrameCanUndo() const override { return CanUndo; }
  bool FrameCanRedo() const override { return CanRedo; }
  void FrameUndo() override { Ran += "undo "; }
  void FrameRedo() override { Ran += "redo "; }
  // Records the call but leaves the clipboard alone, so a test can tell the frame's copy from one
  // made by the editor itself.
  bool FrameCopy() override
  {
    Ran += "copy ";
    return CopySucceeds;
  }

  QTextEdit* Editor = new QTextEdit;
  QTextEdit* Inner = new QTextEdit;
  bool CanUndo = false;
  bool CanRedo = false;
  bool CopySucceeds = true;
  std::string Ran;
};

TEST_F(EditorCommands, AFormattedTextFrameAnswersForItsEditorsUndoRedoAndCopy)
{
  auto* frame = new TRecordingFrame;
  FWindow.layout()->addWidget(frame);
  QApplication::processEvents();
  // The nested editor sits inside the viewport of the other one, so the search for the frame has
  // to go on past an outer QTextEdit.
  for (QTextEdit* editor : {frame->Editor, frame->Inner})
  {
    SCOPED_TRACE(editor == frame->Inner ? "nested editor" : "frame's editor");
    frame->Ran.clear();
    editor->setPlainText("page text");
    Focus(editor);
    editor->selectAll();

    // The editor's own history does not count: the frame's does.
    frame->CanUndo = frame->CanRedo = false;
    EXPECT_EQ(Can().substr(0, 3), "..c");
    EXPECT_FALSE(EditorUndo());
    EXPECT_FALSE(EditorRedo());
    // setPlainText left the editor without history, so these two letters can come only from the
    // frame. Its undo and redo merely record, hence the unchanged text.
    frame->CanUndo = frame->CanRedo = true;
    EXPECT_EQ(Can().substr(0, 2), "ur");
    EXPECT_TRUE(EditorUndo());
    EXPECT_TRUE(EditorRedo());
    EXPECT_EQ(editor->toPlainText(), "page text");

    // A copy the frame could not make leaves the selection for a cut.
    QGuiApplication::clipboard()->setText("clip");
    frame->CopySucceeds = false;
    EXPECT_FALSE(EditorCopy());
    EXPECT_FALSE(EditorCut());
    EXPECT_EQ(editor->toPlainText(), "page text");
    frame->CopySucceeds = true;
    EXPECT_TRUE(EditorCut());
    EXPECT_EQ(editor->toPlainText(), "");
    // The cut removed the text but put nothing on the clipboard itself: it relied on the frame's
    // copy, which here writes none.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "clip");
    // The refused undo and redo left no trace, because the frame was asked first whether it could.
    // The three copies come from the failed copy, the failed cut and the successful cut.
    EXPECT_EQ(frame->Ran, "undo redo copy copy copy ");
  }
}
}
