/*
 * Checks how check boxes are added, removed and found, how pictures of boxes turn into real boxes,
 * and how ticking one restyles its text. Make turns a pattern string into a document and a cursor,
 * the function under test works through that cursor, and Show writes both back as a pattern to
 * compare. Patterns cannot describe tables, so the cell test builds one and reads it through
 * CellTexts, while Look renders strike-out and colour for the toggling test. Make and the toggling
 * test empty the undo stack once the text is built, so a later undo reaches just the operation
 * under test.
 */
#include "richtext/CheckBoxes.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>

#include "richtext/CheckBoxPictures.h"
#include "richtext/RichDocument.h"

// Check boxes added, removed, found and rebuilt, as the note editor's commands and tab loading
// use them.
namespace
{
// Marks used in patterns and in Look's output. In the document itself a box is an object
// replacement character whose format tells whether it is checked.
const QChar Unchecked = QChar(0x2610);
const QChar Checked = QChar(0x2611);

// A document and its selection from a pattern: "|" ends a paragraph, ☐ and ☑ are boxes, "*"
// at a paragraph's start makes it a bullet item, "[" and "]" mark the selection's start and
// end, and a leading "<" makes it a backward selection.
QTextCursor Make(QTextDocument& Document, QString Pattern)
{
  const bool Backward = Pattern.startsWith(u'<');
  if (Backward)
    Pattern.remove(0, 1);
  QTextCursor Cursor(&Document);
  // A pattern needs both brackets: -1 is no valid cursor position, so a missing one would leave
  // the selection wrong.
  int Start = -1, End = -1;
  bool AtStart = true;
  for (const QChar C : Pattern)
  {
    if (C == u'|')
    {
      // The blank formats keep the new paragraph from taking over the list and character format of
      // the one before it.
      Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
      AtStart = true;
      continue;
    }
    if (C == u'*' && AtStart)
    {
      // Each star starts a list of its own. A bracket clears AtStart, so the star has to come
      // first, as in "*[one"; in "[*one" it would be plain text.
      Cursor.createList(QTextListFormat::ListDisc);
      continue;
    }
    AtStart = false;
    if (C == u'[')
      Start = Cursor.position();
    else if (C == u']')
      End = Cursor.position();
    else if (C == Unchecked || C == Checked)
      Cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(C == Checked));
    else
      Cursor.insertText(QString(C), QTextCharFormat());
  }
  // Without this, undo in a test could also take back the building of the text.
  Document.clearUndoRedoStacks();
  QTextCursor Selection(&Document);
  // The first call sets the anchor, the second moves the caret. "<o[ne|tw]o" gives Start 1 and End
  // 6, as the paragraph break takes one position, so the anchor is at 6 and the caret at 1.
  Selection.setPosition(Backward ? End : Start);
  Selection.setPosition(Backward ? Start : End, QTextCursor::KeepAnchor);
  return Selection;
}

// The document and the selection in the same form; a paragraph with the hanging indent of a
// box starts with ">".
QString Show(const QTextDocument& Document, const QTextCursor& Selection)
{
  // A caret alone has equal position and anchor, so it counts as forward and shows as "[]".
  QString Text = Selection.position() < Selection.anchor() ? "<" : "";
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
  {
    if (Block != Document.begin())
      Text += '|';
    if (Block.textList())
      Text += '*';
    if (Block.blockFormat().leftMargin() == CheckBoxIndent && Block.blockFormat().textIndent() == -CheckBoxIndent)
      Text += '>';
    // The length includes the paragraph's closing separator, so a selection edge at the
    // paragraph's end gets its bracket before the break below leaves the loop.
    for (int Position = Block.position(); Position < Block.position() + Block.length(); ++Position)
    {
      if (Position == Selection.selectionStart())
        Text += '[';
      if (Position == Selection.selectionEnd())
        Text += ']';
      if (Position == Block.position() + Block.length() - 1)
        break;
      QTextCursor At(const_cast<QTextDocument*>(&Document));
      // A cursor reports the format of the character before it, hence the step past Position. The
      // const_cast is needed just to construct a cursor; nothing is changed through it.
      At.setPosition(Position + 1);
      const QTextCharFormat Format = At.charFormat();
      const QChar C = Document.characterAt(Position);
      Text += IsCheckBoxFormat(Format) ? (Format.boolProperty(rpCheckBoxChecked) ? Checked : Unchecked) : C;
    }
  }
  return Text;
}

// Runs each pattern through adding or removing, then compares text, hanging indents, lists and
// selection in one string.
TEST(CheckBoxes, AddingAndRemovingKeepTheSameTextSelected)
{
  // In the expected text a new box lands before the selection: "[one" becomes ">☐[one", the start
  // moving from 0 to 1. A paragraph that already has a box is left as it is, so "☐one" gets no ">"
  // either.
  const struct
  {
    const char* What;
    bool Add;
    const char* Before;
    const char* After;
  } Cases[] = {
    {"three paragraphs", true, "[one|two|three]", ">☐[one|>☐two|>☐three]"},
    {"no second box", true, "[☐one|two|☐three]", "[☐one|>☐two|☐three]"},
    {"a backward selection", true, "<o[ne|tw]o", "<>☐o[ne|>☐tw]o"},
    {"the caret alone", true, "on[]e|two", ">☐on[]e|two"},
    {"list items lose their list", true, "*[one|*two]|*three", ">☐[one|>☐two]|*three"},
    {"an empty paragraph", true, "[]", ">☐[]"},
    {"boxes of the selection", false, "☐[one|☐two]|☐three", "[one|two]|☐three"},
    {"a backward selection", false, "<☐o[ne|☑tw]o", "<o[ne|tw]o"},
    {"the selection over the boxes", false, "[☐one|☑two]", "[one|two]"},
    {"the caret alone", false, "☑on[]e", "on[]e"},
  };
  for (const auto& Case : Cases)
  {
    QTextDocument Document;
    QTextCursor Cursor = Make(Document, QString::fromUtf8(Case.Before));
    if (Case.Add)
      RVAddCheckBoxes(Cursor);
    else
      RVRemoveCheckBoxes(Cursor);
    EXPECT_EQ(Show(Document, Cursor), QString::fromUtf8(Case.After)) << Case.What;
    // One step to undo.
    Document.undo();
    // Compares plain text, where a box counts as its placeholder character; margins, lists and
    // selection are not covered by this check.
    QTextDocument Before;
    Make(Before, QString::fromUtf8(Case.Before));
    EXPECT_EQ(Document.toPlainText(), Before.toPlainText()) << Case.What;
  }
}

// A 2 × 2 table "a b / c d" with its first column's cells selected.
QTextCursor TableWithColumnSelected(QTextDocument& Document, QTextTable*& Table)
{
  QTextCursor Cursor(&Document);
  Table = Cursor.insertTable(2, 2);
  const char* Texts[] = {"a", "b", "c", "d"};
  // Cells are filled row by row: I = 2 gives row 1, column 0, which gets "c".
  for (int I = 0; I < 4; ++I)
    Table->cellAt(I / 2, I % 2).firstCursorPosition().insertText(Texts[I]);
  QTextCursor Selection = Table->cellAt(0, 0).firstCursorPosition();
  // Anchor and caret in different cells make Qt select a rectangle of cells, here column 0. In
  // document order "b" lies between them, so code treating this as a plain range would reach it
  // too.
  Selection.setPosition(Table->cellAt(1, 0).lastCursorPosition().position(), QTextCursor::KeepAnchor);
  return Selection;
}

// The four cells' first paragraphs in row order, each led by ☐ if the cell has boxes. The
// placeholder character is removed so that a box shows once.
QString CellTexts(QTextDocument& Document, const QTextTable& Table)
{
  QStringList Texts;
  for (int I = 0; I < 4; ++I)
  {
    const QTextTableCell Cell = Table.cellAt(I / 2, I % 2);
    Texts << (CellHasCheckBoxes(Cell) ? "☐" : "") +
               Document.findBlock(Cell.firstPosition()).text().remove(QChar::ObjectReplacementCharacter);
  }
  return Texts.join(' ');
}

// The same cursor serves for adding, querying and removing, so the cell selection has to survive
// the changes made through it.
TEST(CheckBoxes, SelectedCellsGainAndLoseBoxesCellByCell)
{
  QTextDocument Document;
  QTextTable* Table = nullptr;
  QTextCursor Cursor = TableWithColumnSelected(Document, Table);
  ASSERT_TRUE(Cursor.hasComplexSelection());
  EXPECT_FALSE(RVInCheckBoxes(Cursor));
  RVAddCheckBoxes(Cursor);
  EXPECT_EQ(CellTexts(Document, *Table), QString::fromUtf8("☐a b ☐c d"));
  EXPECT_TRUE(RVInCheckBoxes(Cursor));
  EXPECT_FALSE(InRVData(Document)) << "boxes in cells are no boxes of the text itself";
  RVRemoveCheckBoxes(Cursor);
  EXPECT_EQ(CellTexts(Document, *Table), "a b c d");
}

// The search runs from the start of the selection's first paragraph: "☐one t[w]o" counts although
// the box is outside the selection. A box in an earlier paragraph or further on after the caret
// does not, but one directly at the caret does.
TEST(CheckBoxes, ASelectionTouchesABoxFromItsFirstParagraphsStart)
{
  const struct
  {
    const char* Pattern;
    bool Touches;
  } Cases[] = {{"☐one t[w]o", true}, {"☐one|t[w]o", false}, {"[one|☑two]", true},
               {"on[]e ☐", false},   {"[]☐", true},         {"☐[]", true}};
  for (const auto& Case : Cases)
  {
    QTextDocument Document;
    QTextCursor Cursor = Make(Document, QString::fromUtf8(Case.Pattern));
    EXPECT_EQ(RVInCheckBoxes(Cursor), Case.Touches) << Case.Pattern;
  }
  // A cursor without a document is accepted and touches no box.
  QTextCursor None;
  EXPECT_FALSE(RVInCheckBoxes(None));
}

// A picture named Name of the given pixels, shown at Width × Height.
void InsertPicture(QTextCursor& Cursor, const QString& Name, const QImage& Pixels, int Width, int Height)
{
  Cursor.document()->addResource(QTextDocument::ImageResource, QUrl(Name), Pixels);
  QTextImageFormat Format;
  Format.setName(Name);
  Format.setWidth(Width);
  Format.setHeight(Height);
  Cursor.insertImage(Format);
}

// A picture is taken for a box if both its pixels and its shown size match. "other" differs in one
// pixel and "wide" is shown at 13 instead of 12, so both stay pictures.
TEST(CheckBoxes, PicturesOfBoxesBecomeBoxesInTheTextAndItsCells)
{
  QImage Other = CheckBoxPicture(true);
  Other.setPixel(5, 5, qRgb(255, 0, 0));
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  InsertPicture(Cursor, "mem:ticked", CheckBoxPicture(true), 12, 12);
  InsertPicture(Cursor, "mem:other", Other, 12, 12);
  InsertPicture(Cursor, "mem:wide", CheckBoxPicture(false), 13, 12);
  Cursor.insertBlock();
  QTextTable* Table = Cursor.insertTable(1, 1);
  QTextCursor InCell = Table->cellAt(0, 0).firstCursorPosition();
  InsertPicture(InCell, "mem:empty", CheckBoxPicture(false), 12, 12);

  EXPECT_TRUE(RVItemIsCheckbox(Document, 0));
  EXPECT_TRUE(IsCheckBoxFormat(QTextCursor(Document.findBlock(0)).block().begin().fragment().charFormat()))
    << "recognised, it is a box at once";
  EXPECT_FALSE(RVItemIsCheckbox(Document, 1));
  EXPECT_FALSE(RVItemIsCheckbox(Document, 2));
  EXPECT_TRUE(InRVData(Document));

  // The picture in the cell has not been asked about so far; this pass over the document has to
  // find it there.
  RVCheckForCheckboxes(Document);
  const QTextTableCell Cell = Table->cellAt(0, 0);
  const QTextCharFormat Box = Document.findBlock(Cell.firstPosition()).begin().fragment().charFormat();
  EXPECT_TRUE(IsCheckBoxFormat(Box));
  EXPECT_FALSE(Box.boolProperty(rpCheckBoxChecked));
  // The rebuild must leave nothing to undo, or undoing could bring the pictures back.
  EXPECT_FALSE(Document.isUndoAvailable());
}
}

// How a piece of text shows after a box was ticked: "~" before struck-out text, and the colour
// in brackets unless it is the default.
QString Look(const QTextDocument& Document)
{
  QString Text;
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    for (auto It = Block.begin(); !It.atEnd(); ++It)
    {
      const QTextFragment Fragment = It.fragment();
      const QTextCharFormat Format = Fragment.charFormat();
      if (IsCheckBoxFormat(Format))
      {
        Text += Format.boolProperty(rpCheckBoxChecked) ? Checked : Unchecked;
        continue;
      }
      Text += QStringLiteral("%1%2").arg(Format.fontStrikeOut() ? "~" : "", Fragment.text());
      // Six hex digits with red in the lowest byte, so clRed shows as 0000ff. Uncoloured text
      // yields 0 and gets no brackets.
      if (const TColor Color = TextColorOf(Format); Color != 0)
        Text += QStringLiteral("(%1)").arg(Color, 6, 16, QChar(u'0'));
    }
  return Text;
}

// The first box stands at 0, its text at 1 to 12, the second box at 13 and "bread" at 14 to 18.
TEST(CheckBoxes, TickingStrikesAndGreysTheTextUpToTheNextBoxAndUntickingRestoresIt)
{
  QTextDocument Document;
  QTextCursor Cursor(&Document);
  Cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(false));
  Cursor.insertText("milk ", QTextCharFormat());
  QTextCharFormat Red;
  SetTextColor(Red, clRed);
  Cursor.insertText("red", Red);
  // Text set to clWindowText is expected to turn grey like uncoloured text, whereas red counts as
  // a colour of its own and stays.
  QTextCharFormat WindowText;
  SetTextColor(WindowText, clWindowText);
  Cursor.insertText(" tea", WindowText);
  Cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(false));
  Cursor.insertText("bread", QTextCharFormat());
  Cursor.insertBlock();
  Cursor.insertText("next line", QTextCharFormat());
  Document.clearUndoRedoStacks();
  const QString Before = Look(Document);

  ASSERT_TRUE(RVToggleCheckBox(Document, 0));
  // Coloured text keeps its colour; the second box's text and the next paragraph are untouched.
  EXPECT_EQ(Look(Document), QStringLiteral("☑~milk (808080)~red(0000ff)~ tea(808080)☐breadnext line"));
  ASSERT_TRUE(RVToggleCheckBox(Document, 0));
  EXPECT_EQ(Look(Document), QStringLiteral("☐milk red(0000ff) tea☐breadnext line"));
  // Each toggle is one step to undo.
  Document.undo();
  EXPECT_EQ(Look(Document), QStringLiteral("☑~milk (808080)~red(0000ff)~ tea(808080)☐breadnext line"));
  Document.undo();
  EXPECT_EQ(Look(Document), Before);

  // The last box's text runs to the paragraph's end; no box where asked changes nothing.
  ASSERT_TRUE(RVToggleCheckBox(Document, 13));
  // The last 24 characters are the second box with its mark, text and colour (15) and "next line"
  // (9).
  EXPECT_EQ(Look(Document).right(24), QStringLiteral("☑~bread(808080)next line"));
  // 1 and 14 are the characters right after the boxes; -1 and 1000 lie outside the document.
  for (const int NoBox : {1, 14, -1, 1000})
    EXPECT_FALSE(RVToggleCheckBox(Document, NoBox)) << NoBox;
}
