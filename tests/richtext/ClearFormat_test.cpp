/*
 * Checks what ClearFormat resets and what it must keep, and how ApplyStyleTemplate chooses between
 * whole paragraphs and a piece of text. The fixture builds a three-paragraph document and empties
 * its undo stack; a test selects by position, calls the function and reads formats back through
 * Block and FormatAt. Both functions follow the same rule: a selection inside one paragraph
 * changes just that text, while a caret alone or a selection across a paragraph break changes
 * whole paragraphs.
 */
#include "richtext/ClearFormat.h"

#include "richtext/CheckBoxes.h"
#include "richtext/Links.h"
#include "richtext/RichDocument.h"
#include "richtext/StyleTemplates.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

namespace
{
// Three paragraphs: "Left red" centred with "red" bold and red, "Two items" in a numbered list
// and right-aligned, "See here" with "here" a link.
class ClearFormatTest : public ::testing::Test
{
protected:
  // The paragraphs start at 0, 9 and 19: "red" is at 5 to 7, "Two items" at 9 to 17 and "here" at
  // 23 to 26. The positions in the tests depend on these texts.
  void SetUp() override
  {
    QTextCursor c(&Doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setLeftMargin(30);
    c.setBlockFormat(centred);
    c.insertText("Left ");
    QTextCharFormat red;
    red.setFontWeight(QFont::Bold);
    SetTextColor(red, clRed);
    red.setFontPointSize(20);
    c.insertText("red", red);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right, QTextCharFormat());
    c.insertText("Two items");
    QTextListFormat list;
    list.setStyle(QTextListFormat::ListDecimal);
    c.createList(list);
    // The blank formats end the list and the right alignment, which the new paragraph would
    // otherwise take over.
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    c.insertText("See ");
    RVInsertLink(c, "here", "https://example.org/page");
    Doc.clearUndoRedoStacks();
  }

  // Anchor at from, caret at to; equal values give a caret without a selection.
  QTextCursor Select(int from, int to)
  {
    QTextCursor c(&Doc);
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    return c;
  }
  QTextBlock Block(int n) const { return Doc.findBlockByNumber(n); }
  // Format of the character at position. A cursor reports the character before it, so it is placed
  // one further; the const_cast just allows a cursor to be made for reading.
  QTextCharFormat FormatAt(int position) const
  {
    QTextCursor c(const_cast<QTextDocument*>(&Doc));
    c.setPosition(position + 1);
    return c.charFormat();
  }

  QTextDocument Doc;
};

// Covers "red" up to the paragraph's end but not the break after it, so alignment and margin stay.
// The properties must be gone, not merely set to default values.
TEST_F(ClearFormatTest, AWordInsideAParagraphLosesItsFormatAndKeepsTheParagraphs)
{
  QTextCursor c = Select(5, 8);
  ClearFormat(c, QTextBlockFormat());
  const QTextCharFormat word = FormatAt(5);
  EXPECT_FALSE(word.hasProperty(QTextFormat::FontWeight));
  EXPECT_FALSE(word.hasProperty(QTextFormat::ForegroundBrush));
  EXPECT_FALSE(word.hasProperty(QTextFormat::FontPointSize));
  EXPECT_EQ(Block(0).blockFormat().alignment(), Qt::AlignHCenter);
  EXPECT_EQ(Block(0).blockFormat().leftMargin(), 30);
  EXPECT_EQ((std::pair{c.selectionStart(), c.selectionEnd()}), (std::pair{5, 8}));
}

// Selects from inside "red" to just after "Two", so both paragraphs are only partly covered yet
// are reset whole.
TEST_F(ClearFormatTest, ASelectionAcrossAParagraphBoundaryResetsBothParagraphs)
{
  QTextBlockFormat defaultPara;
  // The margin of 4 shows that the given format is the one applied; the old left margin of 30 must
  // vanish, so merging the formats would not do.
  defaultPara.setBottomMargin(4);
  QTextCursor c = Select(6, Block(1).position() + 3);
  ClearFormat(c, defaultPara);
  for (const int n : {0, 1})
  {
    EXPECT_EQ(Block(n).blockFormat().alignment(), Qt::AlignLeft) << n;
    EXPECT_EQ(Block(n).blockFormat().leftMargin(), 0) << n;
    EXPECT_EQ(Block(n).blockFormat().bottomMargin(), 4) << n;
    EXPECT_EQ(Block(n).textList(), nullptr) << n;
  }
  // The whole paragraphs, the text before the selection too.
  EXPECT_FALSE(FormatAt(5).hasProperty(QTextFormat::FontWeight));
  EXPECT_EQ(Block(2).blockFormat().alignment(), Qt::AlignLeft);
  // The third paragraph lies outside the selection, so its link must be untouched.
  EXPECT_TRUE(IsLinkFormat(FormatAt(Block(2).position() + 4)));
}

// The caret is in "Left", yet "red" further on loses its bold as well, and the next paragraph
// keeps its list and alignment.
TEST_F(ClearFormatTest, TheCaretAloneClearsItsParagraph)
{
  QTextCursor c = Select(2, 2);
  ClearFormat(c, QTextBlockFormat());
  EXPECT_EQ(Block(0).blockFormat().alignment(), Qt::AlignLeft);
  EXPECT_FALSE(FormatAt(6).hasProperty(QTextFormat::FontWeight));
  EXPECT_EQ(Block(1).blockFormat().alignment(), Qt::AlignRight);
  EXPECT_NE(Block(1).textList(), nullptr);
}

// The link first gets a green italic look of its own, so the test can tell a reset to the blue
// link look from formatting that was simply left alone.
TEST_F(ClearFormatTest, ALinkKeepsItsTargetInTheDefaultLinkLook)
{
  const int link = Block(2).position() + 4;
  QTextCursor own = Select(link, link + 4);
  QTextCharFormat green;
  SetTextColor(green, clGreen);
  green.setFontItalic(true);
  own.mergeCharFormat(green);
  QTextCursor c = Select(Block(2).position(), link + 4);
  ClearFormat(c, QTextBlockFormat());
  const QTextCharFormat format = FormatAt(link);
  EXPECT_TRUE(IsLinkFormat(format));
  EXPECT_EQ(format.anchorHref(), "https://example.org/page");
  EXPECT_EQ(LinkStyleOf(format), lsLink);
  EXPECT_EQ(TextColorOf(format), clBlue);
  EXPECT_FALSE(format.fontItalic());
  EXPECT_FALSE(IsLinkFormat(FormatAt(Block(2).position())));
}

// The box is a character at the paragraph's start, so the caret at + 2 stands after the "S".
// Clearing has to delete that character and also take back both halves of the hanging indent.
TEST_F(ClearFormatTest, ACheckBoxLineLosesItsBox)
{
  QTextCursor line = Select(Block(2).position(), Block(2).position());
  RVAddCheckBoxes(line);
  ASSERT_TRUE(RVItemIsCheckbox(Doc, Block(2).position()));
  QTextCursor c = Select(Block(2).position() + 2, Block(2).position() + 2);
  ClearFormat(c, QTextBlockFormat());
  EXPECT_EQ(Block(2).text(), "See here");
  EXPECT_EQ(Block(2).blockFormat().textIndent(), 0);
  EXPECT_EQ(Block(2).blockFormat().leftMargin(), 0);
}

TEST_F(ClearFormatTest, OneUndoRestoresEverything)
{
  const QString html = Doc.toHtml();
  // characterCount includes the final paragraph separator, which no cursor can pass, so the last
  // valid position is one less.
  QTextCursor c = Select(0, Doc.characterCount() - 1);
  ClearFormat(c, QTextBlockFormat());
  // Without a visible change the comparison after undo would prove nothing.
  ASSERT_NE(Doc.toHtml(), html);
  Doc.undo();
  EXPECT_EQ(Doc.toHtml(), html);
  // SetUp emptied the stack, so nothing left after one undo means that the whole clearing was a
  // single step.
  EXPECT_FALSE(Doc.isUndoAvailable());
}

TEST_F(ClearFormatTest, TableCellsAreClearedEachSelectedOrAll)
{
  QTextCursor end(&Doc);
  end.movePosition(QTextCursor::End);
  QTextTable* table = end.insertTable(2, 2);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column)
    {
      QTextCursor cell = table->cellAt(row, column).firstCursorPosition();
      QTextBlockFormat centred;
      centred.setAlignment(Qt::AlignHCenter);
      cell.setBlockFormat(centred);
      cell.insertText(QStringLiteral("c%1%2").arg(row).arg(column), bold);
    }
  const auto boldAt = [&](int row, int column) {
    return FormatAt(table->cellAt(row, column).firstPosition()).fontWeight() == QFont::Bold;
  };
  // The first column selected as cells.
  QTextCursor cells(&Doc);
  cells.setPosition(table->cellAt(0, 0).firstPosition());
  // The caret is at the very start of cell (1, 0), yet that cell counts as selected whole. Cell
  // (0, 1) lies between the two ends in document order and must stay bold.
  cells.setPosition(table->cellAt(1, 0).firstPosition(), QTextCursor::KeepAnchor);
  ASSERT_TRUE(cells.hasComplexSelection());
  ClearFormat(cells, QTextBlockFormat());
  EXPECT_FALSE(boldAt(0, 0));
  EXPECT_FALSE(boldAt(1, 0));
  EXPECT_TRUE(boldAt(0, 1));
  EXPECT_TRUE(boldAt(1, 1));
  EXPECT_EQ(Doc.findBlock(table->cellAt(1, 0).firstPosition()).blockFormat().alignment(), Qt::AlignLeft);

  // The whole table selected: every cell.
  QTextCursor whole = Select(table->firstPosition() - 1, table->lastPosition() + 1);
  ClearFormat(whole, QTextBlockFormat());
  EXPECT_FALSE(boldAt(0, 1));
  EXPECT_FALSE(boldAt(1, 1));
}

// The picture takes position 0 and moves the text by one, so the anchor at 2 is on the "e" of
// "Left". The selection 0 to 8 stays within the paragraph.
TEST_F(ClearFormatTest, PicturesAndAnchorsStay)
{
  Doc.addResource(QTextDocument::ImageResource, QUrl("pict"), QImage(4, 4, QImage::Format_RGB32));
  QTextCursor at = Select(0, 0);
  QTextImageFormat picture;
  picture.setName("pict");
  at.insertImage(picture);
  QTextCursor anchor = Select(2, 3);
  QTextCharFormat named;
  named.setAnchorNames({"mark"});
  named.setProperty(rpAnchorId, qint64(77));
  anchor.mergeCharFormat(named);
  QTextCursor c = Select(0, 8);
  ClearFormat(c, QTextBlockFormat());
  EXPECT_TRUE(FormatAt(0).isImageFormat());
  EXPECT_EQ(FormatAt(2).anchorNames(), QStringList{"mark"});
  EXPECT_EQ(FormatAt(2).property(rpAnchorId).toLongLong(), 77);
}

TEST(ApplyStyleTemplateTest, WholeParagraphsTakeTextAndLayoutAPartTakesOnlyText)
{
  QTextDocument doc;
  QTextCursor c(&doc);
  c.insertText("First line");
  c.insertBlock();
  c.insertText("Second line");
  doc.clearUndoRedoStacks();
  // The expectations need the template at index 6 to be centred and italic, and the one at index 5
  // below to be bold and left-aligned; reordering the defaults breaks them.
  TRVStyleTemplate quote = DefaultStyleTemplates()[6];
  quote.Id = 42;

  QTextCursor caret(&doc);
  caret.setPosition(3);
  ApplyStyleTemplate(caret, quote);
  EXPECT_EQ(caret.position(), 3);
  const QTextBlock first = doc.firstBlock();
  EXPECT_EQ(first.blockFormat().alignment(), Qt::AlignHCenter);
  EXPECT_EQ(first.blockFormat().intProperty(rpStyleTemplateId), 42);
  EXPECT_TRUE(first.begin().fragment().charFormat().fontItalic());
  // The whole line "First line" is one piece of 10 characters, so the format reached all of it and
  // not just the word at the caret.
  EXPECT_EQ(first.begin().fragment().length(), 10);
  EXPECT_EQ(StyleTemplateIdAt(caret), 42);

  // A word of the second line: its text only.
  TRVStyleTemplate strong = DefaultStyleTemplates()[5];
  strong.Id = 7;
  QTextCursor word(&doc);
  word.setPosition(doc.lastBlock().position());
  word.setPosition(doc.lastBlock().position() + 6, QTextCursor::KeepAnchor);
  ApplyStyleTemplate(word, strong);
  // A property that was not set reads as 0, so the paragraph itself carries no template; the text
  // alone has 7.
  EXPECT_EQ(doc.lastBlock().blockFormat().intProperty(rpStyleTemplateId), 0);
  EXPECT_EQ(doc.lastBlock().begin().fragment().text(), "Second");
  EXPECT_EQ(doc.lastBlock().begin().fragment().charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(StyleTemplateIdAt(word), 7);

  // Across the boundary: both paragraphs whole.
  QTextCursor across(&doc);
  across.setPosition(8);
  // From 8 in the first line to 13 in the second. The first paragraph must lose the centring of
  // its earlier template, not just gain bold.
  across.setPosition(doc.lastBlock().position() + 2, QTextCursor::KeepAnchor);
  ApplyStyleTemplate(across, strong);
  EXPECT_EQ(doc.firstBlock().blockFormat().intProperty(rpStyleTemplateId), 7);
  EXPECT_EQ(doc.lastBlock().blockFormat().intProperty(rpStyleTemplateId), 7);
  EXPECT_EQ(doc.firstBlock().blockFormat().alignment(), Qt::AlignLeft);
  EXPECT_EQ(doc.firstBlock().begin().fragment().charFormat().fontWeight(), QFont::Bold);
  // Three templates were applied, each as one step: this undo brings back 42 and 0, and two more
  // empty the stack.
  doc.undo();
  EXPECT_EQ(doc.firstBlock().blockFormat().intProperty(rpStyleTemplateId), 42);
  EXPECT_EQ(doc.lastBlock().blockFormat().intProperty(rpStyleTemplateId), 0);
  doc.undo();
  doc.undo();
  EXPECT_FALSE(doc.isUndoAvailable());
}
}  // namespace
