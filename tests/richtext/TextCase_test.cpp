#include "richtext/TextCase.h"

#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

#include "richtext/RichDocument.h"

// The case the change-case key goes to next, and case changes that keep formats.
namespace
{
TEST(TextCase, TheKeyCyclesLowerCapitalisedUpperByTheSelectedLetters)
{
  struct TCase
  {
    const char* Text;
    int Start, Length;
    TTextCase Next;
  } Cases[] = {
    {"a lower word", 2, 5, TTextCase::Capitalized},
    {"a Lower word", 2, 5, TTextCase::Upper},
    {"a LOWER word", 2, 5, TTextCase::Lower},
    {"12 + 34", 0, 7, TTextCase::Lower},
    // Inside a word nothing begins, so lower case goes straight to upper case.
    {"inside", 2, 3, TTextCase::Upper},
    // A word that begins after a blank inside the selection counts.
    {"inside out", 2, 6, TTextCase::Capitalized},
    // A blank as the selection's last character starts no word in it.
    {"inside out", 2, 5, TTextCase::Upper},
    {"lower", 0, 5, TTextCase::Capitalized},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Text);
    const QString Text = QString::fromUtf8(Case.Text);
    EXPECT_EQ(NextTextCase(Text.mid(Case.Start, Case.Length), WordsBeginInSelection(Text, Case.Start, Case.Length)),
              Case.Next);
  }
}

TEST(TextCase, CasesKeepTheTextsLength)
{
  struct TCase
  {
    const char* Text;
    TTextCase Case;
    QChar Before;
    const char* Result;
  } Cases[] = {
    {"hello big world", TTextCase::Capitalized, QChar(), "Hello Big World"},
    {"mIXED-case 2nd", TTextCase::Capitalized, QChar(' '), "Mixed-Case 2nd"},
    // Continuing a word the selection began inside of.
    {"llo", TTextCase::Capitalized, QChar('e'), "llo"},
    {"straße", TTextCase::Upper, QChar(), "STRAßE"},
    {"ÉCOLE", TTextCase::Lower, QChar(), "école"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Text);
    EXPECT_EQ(InTextCase(QString::fromUtf8(Case.Text), Case.Case, Case.Before), QString::fromUtf8(Case.Result));
  }
}

TEST(TextCase, AChangeKeepsEachRunsFormatAndIsOneUndoStep)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  QTextCharFormat Bold;
  Bold.setFontWeight(QFont::Bold);
  Cursor.insertText("plain ");
  Cursor.insertText("bold", Bold);
  Cursor.insertText(" tail", QTextCharFormat());
  Document.clearUndoRedoStacks();
  Cursor.setPosition(2);
  Cursor.setPosition(12, QTextCursor::KeepAnchor);
  RVChangeCase(Cursor, TTextCase::Upper);
  EXPECT_EQ(Document.toPlainText(), "plAIN BOLD Tail");
  EXPECT_EQ(Cursor.selectionStart(), 2);
  EXPECT_EQ(Cursor.selectionEnd(), 12);
  QTextCursor At(&Document);
  At.setPosition(8);
  EXPECT_EQ(At.charFormat().fontWeight(), QFont::Bold);
  At.setPosition(11);
  EXPECT_NE(At.charFormat().fontWeight(), QFont::Bold);
  Document.undo();
  EXPECT_EQ(Document.toPlainText(), "plain bold tail");
  EXPECT_FALSE(Document.isUndoAvailable());
}
}  // namespace
