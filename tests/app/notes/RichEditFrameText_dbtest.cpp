/*
 * Checks text commands of the note page by pressing their keys or running their actions in a real
 * editor, and compares the text, caret and formats that result. Show loads a note and places the
 * selection, the command runs, and the document is inspected; where storage matters, the note is
 * read back from the vault. Actions take their enabled and checked state from UpdateActions, so it
 * is called before that state is looked at.
 */
#include "app/notes/RichEditFrame.h"

#include "NoteFrameFixture.h"
#include "TestLanguage.h"
#include "controls/tabs/CollectionTabControl.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "richtext/CheckBoxes.h"
#include "richtext/RichDocument.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The page's smaller text commands as the user reaches them: change case by its key, check
// boxes by theirs, paste as plain text, and a tab made a note of its own.
namespace
{
class RichEditFrameTextTest : public NoteFrameFixture
{
protected:
  // A note with a tab per text, named "Tab 1", "Tab 2" …
  TNote* NewNote(const QStringList& Texts)
  {
    // The name is made before the pair is appended, so the size plus one counts from 1: the first
    // text gets "Tab 1".
    QList<std::pair<QString, QString>> Tabs;
    for (const QString& Text : Texts)
      Tabs << std::pair(QStringLiteral("Tab %1").arg(Tabs.size() + 1), Text);
    // Qualified because the NewNote of this class hides the fixture's, which takes pairs of name
    // and text.
    return NoteFrameFixture::NewNote(Tabs);
  }
  // Shows the note's first tab with the page focused and the characters from Start to End
  // selected (End = Start: the caret at Start).
  void Show(TNote* Note, int Start, int End)
  {
    FFrame.Load(Note);
    FFrame.Editor->setFocus();
    // textCursor() returns a copy, so moving it changes nothing on the page until setTextCursor
    // hands it back.
    QTextCursor Cursor = FFrame.Editor->textCursor();
    Cursor.setPosition(Start);
    // KeepAnchor leaves the other end at Start, which makes the stretch between them the
    // selection.
    Cursor.setPosition(End, QTextCursor::KeepAnchor);
    FFrame.Editor->setTextCursor(Cursor);
  }
  QString Text() const { return FFrame.Editor->toPlainText(); }
};

TEST_F(RichEditFrameTextTest, ShiftF3CyclesTheSelectionsCaseAndKeepsItSelected)
{
  // Characters 2 to 7 are "lower". Three presses go from first letter capital to all capitals and
  // back to lower case, and each press needs the selection the one before left.
  Show(NewNote({"a lower word"}), 2, 7);
  for (const char* Expected : {"a Lower word", "a LOWER word", "a lower word"})
  {
    QTest::keyClick(FFrame.Editor, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(Text(), Expected);
    EXPECT_EQ(FFrame.Editor->textCursor().selectedText(), QString(Expected).mid(2, 5));
  }
}

TEST_F(RichEditFrameTextTest, WithoutASelectionTheWordAtTheCaretChangesAndTheCaretStays)
{
  struct TCase
  {
    // The tag picks the case: 0 takes the next step of the cycle, -530 gives lower case, -531
    // capitals and -532 a capital first letter.
    int Tag;
    const char* Result;
  } Cases[] = {
    {0, "one Two three"},
    {-530, "one two three"},
    {-531, "one TWO three"},
    {-532, "one Two three"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Tag);
    // Position 5 lies inside "two", between "t" and "w", so the command has to find both ends of
    // the word by itself.
    Show(NewNote({"one two three"}), 5, 5);
    FFrame.ChangeCaseExecute(Case.Tag);
    EXPECT_EQ(Text(), Case.Result);
    EXPECT_FALSE(FFrame.Editor->textCursor().hasSelection());
    EXPECT_EQ(FFrame.Editor->textCursor().position(), 5);
    FFrame.Done();
  }
}

TEST_F(RichEditFrameTextTest, AReadOnlyTabKeepsItsCase)
{
  TNote* Note = NewNote({"words"});
  Note->GetTabs().Items(0)->SetStatusReadOnly(true);
  Note->GetTabs().Items(0)->Store(false);
  // The whole word is selected, so only the read-only status can keep the key from changing it.
  Show(Note, 0, 5);
  QTest::keyClick(FFrame.Editor, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Text(), "words");
}

TEST_F(RichEditFrameTextTest, AltCMakesTheSelectedLinesACheckListAndTakesItAway)
{
  // The text is 15 characters long with its two line breaks, so all three lines are selected.
  Show(NewNote({"milk\neggs\nbread"}), 0, 15);
  QTest::keyClick(FFrame.Editor, Qt::Key_C, Qt::AltModifier);
  int Boxes = 0;
  // Looks at the first position of each line, which is where a box sits.
  for (QTextBlock Block = FFrame.Editor->document()->begin(); Block.isValid(); Block = Block.next())
    Boxes += RVItemIsCheckbox(*FFrame.Editor->document(), Block.position()) ? 1 : 0;
  EXPECT_EQ(Boxes, 3);
  FFrame.UpdateActions();
  EXPECT_TRUE(FFrame.ChBoxes->isChecked());
  QTest::keyClick(FFrame.Editor, Qt::Key_C, Qt::AltModifier);
  // A box takes up a character of the document, so the original text comes back only if the boxes
  // are really removed.
  EXPECT_EQ(Text(), "milk\neggs\nbread");
  FFrame.UpdateActions();
  EXPECT_FALSE(FFrame.ChBoxes->isChecked());
}

// A box is drawn on the page in front of its line, whose text then starts after it; a line
// without one keeps its place.
TEST_F(RichEditFrameTextTest, ABoxShowsOnThePageAndPushesItsLinesTextToTheRight)
{
  Show(NewNote({"milk\neggs"}), 0, 0);
  // Measured before the box goes in, as the place where a line's text normally starts.
  const QRect Plain = FFrame.Editor->cursorRect();
  QTest::keyClick(FFrame.Editor, Qt::Key_C, Qt::AltModifier);
  ASSERT_TRUE(RVItemIsCheckbox(*FFrame.Editor->document(), 0));
  QTextCursor AfterBox(FFrame.Editor->document());
  // Position 0 is the box itself, so the line's text starts at 1.
  AfterBox.setPosition(1);
  EXPECT_EQ(FFrame.Editor->cursorRect(AfterBox).left() - Plain.left(), CheckBoxIndent - 2);
  QTextCursor SecondLine(FFrame.Editor->document());
  // Looked up by line number, because the box has pushed the second line from position 5 to 6.
  SecondLine.setPosition(FFrame.Editor->document()->findBlockByNumber(1).position());
  EXPECT_EQ(FFrame.Editor->cursorRect(SecondLine).left(), Plain.left());

  const QImage Page = FFrame.Editor->viewport()->grab().toImage();
  // True as soon as one pixel of the area is darker than grey level 160; lighter shades count as
  // empty paper.
  const auto Inked = [&Page](const QRect& Area) {
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
      for (int X = Area.left(); X <= Area.right(); ++X)
        if (qGray(Page.pixel(X, Y)) < 160)
          return true;
    return false;
  };
  // The box stands in front of the first line's text.
  EXPECT_TRUE(Inked(QRect(Plain.left(), Plain.top(), CheckBoxIndent - 2, Plain.height())));
}

TEST_F(RichEditFrameTextTest, PasteAsPlainTextTakesTheTextAndItsAddressesAsLinks)
{
  Params::InitParam();  // the key's default
  Show(NewNote({"before after"}), 7, 7);
  // Offers the same words as HTML and as text, so that bold letters on the page would show that
  // the HTML was taken.
  auto* Data = new QMimeData;
  Data->setHtml("<b>bold</b> https://example.org ");
  Data->setText("bold https://example.org ");
  QGuiApplication::clipboard()->setMimeData(Data);
  FFrame.UpdateActions();
  QTest::keyClick(FFrame.Editor, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Text(), "before bold https://example.org after");
  QTextCursor At(FFrame.Editor->document());
  // charFormat() describes the character before the position: 9 falls within "bold", which starts
  // at 7, and 15 within the address, which starts at 12.
  At.setPosition(9);
  EXPECT_NE(At.charFormat().fontWeight(), QFont::Bold);
  At.setPosition(15);
  EXPECT_TRUE(At.charFormat().isAnchor());
  QGuiApplication::clipboard()->clear();
}

TEST_F(RichEditFrameTextTest, ATabBecomesANoteOfItsOwnAndStaysWhenReadOnly)
{
  struct TCase
  {
    const char* What;
    int Tabs;
    bool ReadOnly;
    bool Made;
    // Tabs left in the original note. A writable tab moves out, so 2 becomes 1; a read-only one is
    // only copied, so 2 stay.
    int TabsLeft;
  } Cases[] = {
    {"a writable tab moves", 2, false, true, 1},
    {"a read-only tab is copied", 2, true, true, 2},
    {"one tab is not converted", 1, false, false, 1},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    QStringList Texts;
    // The texts count from 0 but the tab names from 1, so "Tab 1" holds "text 0".
    for (int I = 0; I < Case.Tabs; ++I)
      Texts << QStringLiteral("text %1").arg(I);
    TNote* Note = NewNote(Texts);
    if (Case.ReadOnly)
    {
      Note->GetTabs().Items(0)->SetStatusReadOnly(true);
      Note->GetTabs().Items(0)->Store(false);
    }
    Show(Note, 0, 0);
    FFrame.UpdateActions();
    EXPECT_EQ(FFrame.ConvertToNote->isEnabled(), Case.Made);
    // Gives the id of the new note, or 0 if none was made.
    const int64_t Made = FFrame.ConvertToNoteExecute();
    EXPECT_EQ(Made != 0, Case.Made);
    EXPECT_EQ(FFrame.TabsTC->Tabs().Count(), Case.TabsLeft);
    EXPECT_EQ(Note->GetTabs().Count(), Case.TabsLeft);
    if (Made)
    {
      // A fresh list reads the note from the vault, so the checks do not depend on what the page
      // holds in memory.
      TNoteList Stored(FVault.DB());
      Stored.Load(QString::number(Made));
      ASSERT_EQ(Stored.Count(), 1);
      TNote* New = Stored.Items(0);
      EXPECT_EQ(New->FSubject, "Tab 1");
      EXPECT_EQ(New->GetidTree(), Note->GetidTree());
      New->LoadTabs(true);
      ASSERT_EQ(New->GetTabs().Count(), 1);
      EXPECT_EQ(New->GetTabs().Items(0)->GetText(), "text 0");
    }
    FFrame.Done();
  }
}

TEST_F(RichEditFrameTextTest, AHorizontalLineGoesInAtTheCaretAsOneStepAndIsStored)
{
  TNote* Note = NewNote({"abcd"});
  Show(Note, 2, 2);
  FFrame.UpdateActions();
  ASSERT_TRUE(FFrame.InsHorLine->isEnabled());
  FFrame.InsHorLine->trigger();
  // The line is a block of its own, known by its block format and not by text, so it is shown as
  // "---".
  const auto Blocks = [this] {
    QStringList Found;
    for (QTextBlock Block = FFrame.Editor->document()->begin(); Block.isValid(); Block = Block.next())
      Found << (HasHorizontalLine(Block.blockFormat()) ? QStringLiteral("---") : Block.text());
    return Found;
  };
  EXPECT_EQ(Blocks(), QStringList({"ab", "---", "cd"}));
  // "ab" and its break fill positions 0 to 2, the line's empty block takes 3, and "cd" starts at
  // 4, where the caret should be.
  EXPECT_EQ(FFrame.Editor->textCursor().position(), 4);
  // A single undo must take away the line and the split of "abcd" together.
  FFrame.Editor->document()->undo();
  EXPECT_EQ(Blocks(), QStringList({"abcd"}));
  FFrame.Editor->document()->redo();
  // Read back from the vault.
  ASSERT_TRUE(FFrame.Store());
  FFrame.TabsTCChange();
  EXPECT_EQ(Blocks(), QStringList({"ab", "---", "cd"}));
}
}  // namespace
