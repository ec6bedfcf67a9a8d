/*
 * Checks what typing does in formatted text: finding hashtags, drawing lines from dashes, zooming,
 * choosing the writing direction and overwriting. The first four tests pass plain values to a
 * function and compare what it returns. The last two build a document, act on it through a cursor
 * and read its text back, the Enter test with the help of Lines, which shows paragraphs and their
 * lines as one string.
 */
#include "richtext/TypingRules.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "richtext/RichDocument.h"

// The rules typing follows in formatted text, each over a table of the cases that tell them
// apart.

TEST(TypingRules, HashtagsOfATextAreReportedInTextOrderWithoutTheirPunctuation)
{
  // A second "#" inside a word spoils the whole word, so "#ta#g" gives nothing, while a "#"
  // standing alone gives an empty tag: "word # #x" yields "" and then "x".
  const struct
  {
    const char* Text;
    QStringList Tags;
  } Cases[] = {
    {"#a, #b.", {"a", "b"}},
    {"pasted #second then #first", {"second", "first"}},
    {"##x", {}},
    {"a#b", {}},
    {"#ta#g and #ok", {"ok"}},
    {"#", {""}},
    {"#tab\t#line\r\n#semi;#end", {"tab", "line", "semi", "end"}},
    {"word # #x", {"", "x"}},
    {"no tags at all", {}},
    {"", {}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ScanForTags(QString::fromUtf8(Case.Text)), Case.Tags) << Case.Text;
}

TEST(TypingRules, OnlyThreeOrMoreDashesAloneBecomeALine)
{
  for (const char* Line : {"---", "-----", "----------------------------------------"})
    EXPECT_TRUE(IsRuleText(Line)) << Line;
  // A blank on either side or an en dash in the middle is enough to refuse the text. The en dash
  // is not ASCII, hence fromUtf8 here.
  for (const char* Text : {"", "-", "--", "--- ", " ---", "-–-", "---a", "a---"})
    EXPECT_FALSE(IsRuleText(QString::fromUtf8(Text))) << Text;
}

TEST(TypingRules, CtrlWheelZoomsByAQuarterWithinTenAndFiveHundred)
{
  // Up multiplies by 1.25 and down divides by it, so 100 goes to 125 and 125 back to 100. 450
  // would reach 562.5 and stops at 500, 11 would fall to 8.8 and stops at 10. A delta of 0 counts
  // as down.
  const struct
  {
    int Zoom, Delta, Expected;
  } Cases[] = {
    {100, 120, 125}, {100, -120, 80}, {12, -120, 10}, {10, -120, 10}, {450, 120, 500},
    {500, 120, 500}, {100, 0, 80},    {11, -120, 10}, {125, -120, 100},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(WheelZoom(Case.Zoom, Case.Delta), Case.Expected) << Case.Zoom << " by " << Case.Delta;
}

TEST(TypingRules, TheDirectionChordGivesRightToLeftOnlyOnTheRightUnderSuchALayout)
{
  using enum TTextDirectionChord;
  // Ctrl and Shift must be held on the same side. The layout matters for the right pair alone: the
  // left pair gives LeftToRight even under Hebrew.
  const struct
  {
    const char* What;
    bool LeftCtrl, LeftShift, RightCtrl, RightShift;
    QLocale::Language Layout;
    TTextDirectionChord Expected;
  } Cases[] = {
    {"right pair, us", false, false, true, true, QLocale::English, LeftToRight},
    {"right pair, il", false, false, true, true, QLocale::Hebrew, RightToLeft},
    {"right pair, jp", false, false, true, true, QLocale::Japanese, LeftToRight},
    {"right pair, ara", false, false, true, true, QLocale::Arabic, RightToLeft},
    {"right pair, ir", false, false, true, true, QLocale::Persian, RightToLeft},
    {"left pair, us", true, true, false, false, QLocale::English, LeftToRight},
    {"left pair, il", true, true, false, false, QLocale::Hebrew, LeftToRight},
    {"left pair, ara", true, true, false, false, QLocale::Arabic, LeftToRight},
    {"sides crossed", true, false, false, true, QLocale::Hebrew, None},
    {"Ctrl alone", false, false, true, false, QLocale::Hebrew, None},
    {"nothing", false, false, false, false, QLocale::Hebrew, None},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TextDirectionOfChord(Case.LeftCtrl, Case.LeftShift, Case.RightCtrl, Case.RightShift, Case.Layout),
              Case.Expected)
        << Case.What;
}

TEST(TypingRules, OverwriteReplacesTheNextCharacterButNeverALineEnd)
{
  // "[" and "]" mark the selection, "|" the caret; the document is "abc" and "de".
  const struct
  {
    const char* What;
    // Positions count the paragraph break as one character: "abc" spans 0 to 3, "de" 4 to 6.
    // Selecting 2 to 5 thus covers "c", the break and "d", which leaves "abXe".
    int Anchor, Position;
    const char* Typed;
    const char* Expected;
  } Cases[] = {
    {"before a character", 1, 1, "X", "aXc\nde"},
    {"at the document's start", 0, 0, "X", "Xbc\nde"},
    {"at a line's end", 3, 3, "X", "abcX\nde"},
    {"at the text's end", 6, 6, "X", "abc\ndeX"},
    {"over a selection", 0, 2, "X", "Xc\nde"},
    {"over a selection across lines", 2, 5, "X", "abXe"},
  };
  for (const auto& Case : Cases)
  {
    QTextDocument Document;
    QTextCursor(&Document).insertText("abc\nde");
    QTextCursor Cursor(&Document);
    Cursor.setPosition(Case.Anchor);
    Cursor.setPosition(Case.Position, QTextCursor::KeepAnchor);
    // With no selection this is expected to select the character after the caret, which insertText
    // then replaces. At position 3 that would be the break, so nothing is selected and the X is
    // added.
    SelectForOverwrite(Cursor);
    Cursor.insertText(Case.Typed);
    EXPECT_EQ(Document.toPlainText(), QString::fromUtf8(Case.Expected)) << Case.What;
  }
}

namespace
{
// The paragraphs as "text" with "=" after one that has a line under it, joined by "|".
QString Lines(const QTextDocument& Document)
{
  QStringList Paragraphs;
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    Paragraphs << Block.text() + (HasHorizontalLine(Block.blockFormat()) ? "=" : "");
  return Paragraphs.join(u'|');
}
}  // namespace

TEST(TypingRules, EnterTurnsALeadingRuleIntoALineAndTheNextParagraphHasNone)
{
  const struct
  {
    const char* What;
    // The change of format separates the two pieces: "-----" followed by a bold "more" becomes a
    // line under "more", but "---more" in one format stays text.
    const char* First;   // the paragraph's first piece
    const char* Bold;    // a second piece in another format
    bool Handled;
    const char* After;
  } Cases[] = {
    {"three dashes", "---", "", true, "=|"},
    {"two dashes", "--", "", false, "--"},
    {"more text after the dashes", "-----", "more", true, "more=|"},
    {"dashes and text in one piece", "---more", "", false, "---more"},
    {"plain words", "words", "", false, "words"},
  };
  for (const auto& Case : Cases)
  {
    QTextDocument Document;
    QTextCursor Cursor(&Document);
    Cursor.insertText(Case.First);
    QTextCharFormat Bold;
    Bold.setFontWeight(QFont::Bold);
    Cursor.insertText(Case.Bold, Bold);
    // Forgets the steps that built the text, so that the undo calls below take back nothing but
    // what Enter did.
    Document.clearUndoRedoStacks();
    EXPECT_EQ(EnterAtLine(Cursor), Case.Handled) << Case.What;
    EXPECT_EQ(Lines(Document), QString::fromUtf8(Case.After)) << Case.What;
    if (!Case.Handled)
      continue;
    // One step to undo; Enter again in the new paragraph is the editor's, and Enter on the line's
    // own paragraph gives a paragraph without a line.
    EXPECT_FALSE(EnterAtLine(Cursor)) << Case.What;
    Cursor.movePosition(QTextCursor::Start);
    ASSERT_TRUE(EnterAtLine(Cursor)) << Case.What;
    EXPECT_EQ(Lines(Document).count(u'='), 1) << Case.What;
    // Two handled Enters need two undo steps, after which the dashes are back as typed.
    Document.undo();
    Document.undo();
    EXPECT_EQ(Document.toPlainText(), QString::fromUtf8(Case.First) + Case.Bold) << Case.What;
  }
}
