/*
 * Checks when a typed letter becomes a capital at the start of a sentence, in line edits, combo
 * boxes and rich text. A table row sets up the text before the caret, then CapitalizeWord gets the
 * key by reference and both its result and the key are compared. For the two boxes the call only
 * changes the key; in a QTextEdit it inserts the capital itself and sets the key to 0, so nothing
 * is left to insert. The other tests cover selections, the set of sentence marks, the switches of
 * ShouldCapitalizeWord and the undo steps.
 */
#include "controls/AutoCapitalize.h"

#include "TestSupport.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

namespace
{
// One key typed after Before. Expected equal to Typed means the call must return false, so a digit
// or a letter that is already a capital counts as not capitalised.
struct BoxCase
{
  QString Before;  // text before the caret
  QChar Typed;
  QChar Expected;
};

// The same rules hold in edit boxes and in combo boxes; the caret stands after Before.
const BoxCase BoxCases[] = {
  {"", u'a', u'A'},
  {"   ", u'a', u'A'},
  {"Word. ", u'a', u'A'},
  {"word?  ", u'b', u'B'},
  {"Go!\t", u'c', u'C'},
  {"1. ", u'a', u'A'},                       // a digit before the period
  {QString::fromUtf8("文。 "), u'a', u'A'},  // an ideographic full stop
  {QString::fromUtf8("Ende‼ "), u'ä', u'Ä'},
  {"Word.", u'a', u'a'},    // no blank after the period
  {"Word . ", u'a', u'a'},  // a blank before the period
  {". ", u'a', u'a'},       // nothing before the period
  {"Word, ", u'a', u'a'},
  {"word ", u'a', u'a'},
  {"Word. ", u'A', u'A'},  // already a capital
  {"Word. ", u'1', u'1'},
};
}

TEST(AutoCapitalize, EditAndComboBoxes)
{
  for (const BoxCase& c : BoxCases)
  {
    SCOPED_TRACE(c.Before.toStdString() + "|" + QString(c.Typed).toStdString());
    const bool capitalises = c.Expected != c.Typed;

    QLineEdit edit(c.Before + "rest of it");
    // The constructor leaves the caret at the end, so it is moved back to stand between Before and
    // the rest, which must not affect the result.
    edit.setCursorPosition(int(c.Before.size()));
    QChar key = c.Typed;
    EXPECT_EQ(CapitalizeWord(&edit, key), capitalises);
    EXPECT_EQ(key, c.Expected);

    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(c.Before);
    // The first call may have changed the key, so it is set again.
    key = c.Typed;
    EXPECT_EQ(CapitalizeWord(&combo, key), capitalises);
    EXPECT_EQ(key, c.Expected);
  }
}

TEST(AutoCapitalize, EditBoxTypingOverASelectionLooksBeforeIt)
{
  QLineEdit edit("Hello world");
  edit.setSelection(6, 5);  // "world", the caret after it
  QChar key = u'w';
  // The text before the selection is "Hello ", which ends no sentence, so the key stays small.
  EXPECT_FALSE(CapitalizeWord(&edit, key));
  edit.setSelection(11, -11);  // everything, the caret at the start
  // The selection now begins at 0 with nothing before it, which counts as a start.
  EXPECT_TRUE(CapitalizeWord(&edit, key));
  EXPECT_EQ(key, QChar(u'W'));
}

TEST(AutoCapitalize, SentenceEndsAreTheListedMarks)
{
  int count = 0;
  // The counter is an int because a char16_t would wrap to 0 after 0xFFFF and the loop would not
  // end. The total pins the whole set, so a mark added or lost fails even if the samples below
  // still pass.
  for (int code = 0; code <= 0xFFFF; ++code)
    count += IsEndOfSentencePunctuation(QChar(char16_t(code))) ? 1 : 0;
  EXPECT_EQ(count, 66);
  for (char16_t code : {u'!', u'.', u'?', u'\u0589', u'\u0702', u'\u1AAB', u'\u2049', u'\uAA5F', u'\uFF61'})
    EXPECT_TRUE(IsEndOfSentencePunctuation(QChar(code))) << int(code);
  // U+0703 and U+FF62 come right after listed marks, so a range that reaches one too far fails
  // here.
  for (char16_t code : {u',', u';', u':', u'\u0703', u'\u2046', u'\uFF62'})
    EXPECT_FALSE(IsEndOfSentencePunctuation(QChar(code))) << int(code);
}

namespace
{
QTextCharFormat SymbolFont()
{
  QTextCharFormat format;
  format.setFontFamilies({"Symbol"});
  return format;
}

struct EditorCase
{
  const char* Name;
  std::function<void(QTextCursor&)> Build;  // writes the text before the caret
  bool Capitalises;
};

}

TEST(AutoCapitalize, FormattedEditor)
{
  const std::vector<EditorCase> cases = {
    {"empty", [](QTextCursor&) {}, true},
    {"after a sentence", [](QTextCursor& c) { c.insertText("One. "); }, true},
    {"after a digit and a period", [](QTextCursor& c) { c.insertText("Chapter 1. "); }, true},
    {"tab after the period", [](QTextCursor& c) { c.insertText("One.\t"); }, true},
    {"new paragraph",
     [](QTextCursor& c) {
       c.insertText("one");
       c.insertBlock();
     },
     true},
    {"after a line break", [](QTextCursor& c) { c.insertText(QString("one") + QChar::LineSeparator); }, true},
    {"list item",
     [](QTextCursor& c) {
       c.insertText("one");
       c.insertList(QTextListFormat::ListDisc);
     },
     true},
    {"table cell",
     [](QTextCursor& c) {
       c.insertText("one");
       c.insertTable(2, 2);
     },
     true},
    {"second cell",
     [](QTextCursor& c) {
       c.insertTable(1, 2);
       // The cursor stands in the first cell after insertTable, so one step brings it to the
       // second.
       c.movePosition(QTextCursor::NextCell);
     },
     true},
    {"mid-sentence", [](QTextCursor& c) { c.insertText("one "); }, false},
    {"no blank after the period", [](QTextCursor& c) { c.insertText("One."); }, false},
    {"blank before the period", [](QTextCursor& c) { c.insertText("One . "); }, false},
    {"sentence end in an earlier paragraph",
     [](QTextCursor& c) {
       c.insertText("One.");
       c.insertBlock();
       // The period in the paragraph above does not count, and this leading blank is no start
       // either, although blanks alone are one in the boxes.
       c.insertText(" ");
     },
     false},
    {"picture before",
     [](QTextCursor& c) {
       c.insertText("One. ");
       // A picture is a character of its own in the document, so the blank after it follows the
       // picture and not the period.
       c.insertImage(QImage(4, 4, QImage::Format_RGB32));
       c.insertText(" ");
     },
     false},
    {"symbol-font period",
     [](QTextCursor& c) {
       c.insertText("One");
       c.insertText(".", SymbolFont());
       // The plain format is given explicitly, as the blank would otherwise take over the symbol
       // font of the period.
       c.insertText(" ", QTextCharFormat());
     },
     false},
    {"typing in a symbol font",
     [](QTextCursor& c) {
       c.insertText("One. ");
       c.setCharFormat(SymbolFont());
     },
     false},
  };
  for (const EditorCase& c : cases)
  {
    SCOPED_TRACE(c.Name);
    QTextEdit edit;
    QTextCursor cursor(edit.document());
    c.Build(cursor);
    edit.setTextCursor(cursor);
    // Taken before the call, because an insertion at the caret moves this cursor too.
    const int position = cursor.position();
    QChar key = u'x';
    EXPECT_EQ(CapitalizeWord(&edit, key), c.Capitalises);
    if (c.Capitalises)
    {
      EXPECT_EQ(key, QChar(0));
      EXPECT_EQ(edit.document()->characterAt(position), QChar(u'X'));
      EXPECT_EQ(edit.textCursor().position(), position + 1);
    }
    else
    {
      EXPECT_EQ(key, QChar(u'x'));
      // At the end of the document characterAt gives the paragraph separator, so nothing was
      // inserted.
      EXPECT_EQ(edit.document()->characterAt(position), QChar(QChar::ParagraphSeparator));
    }
  }
}

TEST(AutoCapitalize, FormattedEditorWithoutCellAndListStarts)
{
  QTextEdit edit;
  QTextCursor cursor(edit.document());
  cursor.insertTable(1, 1);
  edit.setTextCursor(cursor);
  EXPECT_TRUE(ShouldCapitalizeWord(&edit, true, true));
  // The first switch lets the start of a table cell count, the second the start of a list item.
  EXPECT_FALSE(ShouldCapitalizeWord(&edit, false, true));
  // This starts a new paragraph in the same cell, so the caret is at a list item but no longer at
  // the start of the cell.
  cursor.insertList(QTextListFormat::ListDecimal);
  edit.setTextCursor(cursor);
  EXPECT_TRUE(ShouldCapitalizeWord(&edit, false, true));
  EXPECT_FALSE(ShouldCapitalizeWord(&edit, true, false));
  cursor.insertText("x");
  cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
  edit.setTextCursor(cursor);
  EXPECT_FALSE(ShouldCapitalizeWord(&edit, true, true));  // a selection is never capitalised
}

TEST(AutoCapitalize, OneUndoBringsTheSmallLetterBack)
{
  QTextEdit edit;
  edit.show();
  edit.setFocus();
  QTest::keyClicks(&edit, "Done. ");
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  edit.setCurrentCharFormat(bold);
  QChar key = u'n';
  ASSERT_TRUE(CapitalizeWord(&edit, key));
  EXPECT_EQ(edit.toPlainText(), "Done. N");
  EXPECT_EQ(edit.textCursor().charFormat().fontWeight(), QFont::Bold);  // the typing format stays
  // The call leaves two undo steps, the small letter and then its capital, so the first undo shows
  // "n" and the second removes it.
  edit.undo();
  EXPECT_EQ(edit.toPlainText(), "Done. n");
  edit.undo();
  EXPECT_EQ(edit.toPlainText(), "Done. ");
}
