/*
 * Finds, makes, adds, removes and ticks check boxes, each of which is one object replacement
 * character with a box format. Lookups go through RVItemIsCheckbox, which also turns a picture of
 * a box into a real one, so even a question such as InRVData can edit the document. That swap is
 * one character for one, which keeps positions gathered earlier valid. Adding and removing do
 * change the length, so they work from the end of the selection backwards, and ForSelection
 * applies them per selected cell or to the whole selection.
 */
#include "richtext/CheckBoxes.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "richtext/CheckBoxPictures.h"
#include "richtext/RichDocument.h"

namespace
{
// The state of a picture that shows a box at 12 × 12.
std::optional<bool> PictureBoxState(const QTextDocument& Document, const QTextCharFormat& Format)
{
  if (!Format.isImageFormat())
    return std::nullopt;
  const QTextImageFormat Image = Format.toImageFormat();
  // This is the size the format asks for, not the picture's own. Rounding accepts a size such as
  // 11.6, while a format without a size gives 0 and is refused.
  if (qRound(Image.width()) != 12 || qRound(Image.height()) != 12)
    return std::nullopt;
  // If no image is stored under the name, this is a null picture, and only the stored bytes below
  // can still identify a box.
  const QImage Picture = Document.resource(QTextDocument::ImageResource, QUrl(Image.name())).value<QImage>();
  const QByteArray Data =
    Document.resource(QTextDocument::UserResource, EncodedPictureName(Image.name())).toByteArray();
  return CheckBoxStateOfPicture(Picture, Data);
}

// Replaces the picture at Position by a box.
void MakeBox(QTextDocument& Document, int Position, bool Checked)
{
  QTextCursor Cursor(&Document);
  Cursor.setPosition(Position);
  // Selecting the picture makes insertText replace it, so the text keeps its length.
  Cursor.setPosition(Position + 1, QTextCursor::KeepAnchor);
  Cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(Checked));
}

QTextCharFormat FormatAt(const QTextDocument& Document, int Position)
{
  // The cursor type wants a document it may change, but here it only reads. Its position ends up
  // behind the character because charFormat reports the one before the cursor.
  QTextCursor Cursor(const_cast<QTextDocument*>(&Document));
  Cursor.setPosition(Position);
  Cursor.setPosition(Position + 1, QTextCursor::KeepAnchor);
  return Cursor.charFormat();
}

// To is exclusive. The search stops at the first box, so pictures of boxes behind it stay pictures
// for now.
bool AnyBoxIn(QTextDocument& Document, int From, int To)
{
  for (int Position = From; Position < To; ++Position)
    if (RVItemIsCheckbox(Document, Position))
      return true;
  return false;
}

// The cells a cursor has selected in a table; empty unless it selects cells.
std::vector<QTextTableCell> SelectedCells(const QTextCursor& Cursor)
{
  std::vector<QTextTableCell> Cells;
  QTextTable* Table = Cursor.currentTable();
  if (!Table || !Cursor.hasComplexSelection())
    return Cells;
  int FirstRow = 0, Rows = 0, FirstColumn = 0, Columns = 0;
  Cursor.selectedTableCells(&FirstRow, &Rows, &FirstColumn, &Columns);
  for (int Row = FirstRow; Row < FirstRow + Rows; ++Row)
    for (int Column = FirstColumn; Column < FirstColumn + Columns; ++Column)
      if (const QTextTableCell Cell = Table->cellAt(Row, Column); Cell.row() == Row && Cell.column() == Column)
        Cells.push_back(Cell);
  return Cells;
}

// The cursor over a whole cell's text.
QTextCursor CellCursor(const QTextTableCell& Cell)
{
  QTextCursor Cursor = Cell.firstCursorPosition();
  Cursor.setPosition(Cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
  return Cursor;
}

// The first blocks of the paragraphs a selection covers, last first.
std::vector<QTextBlock> BlocksBackwards(const QTextCursor& Cursor)
{
  std::vector<QTextBlock> Blocks;
  const QTextDocument* Document = Cursor.document();
  const QTextBlock First = Document->findBlock(Cursor.selectionStart());
  // A selection that ends right at the start of a paragraph includes that paragraph, and a bare
  // caret gives the one it stands in.
  for (QTextBlock Block = Document->findBlock(Cursor.selectionEnd()); Block.isValid(); Block = Block.previous())
  {
    Blocks.push_back(Block);
    if (Block == First)
      break;
  }
  return Blocks;
}

void AddBoxes(QTextCursor& Cursor)
{
  QTextDocument& Document = *Cursor.document();
  for (const QTextBlock& Block : BlocksBackwards(Cursor))
  {
    // Done before the test for a box, so a paragraph that already has one still leaves its list.
    // The block format is read afterwards, or setting it would bring the list back.
    if (QTextList* List = Block.textList())
      List->remove(Block);
    // An empty paragraph has length 1, its separator alone, and so has no first character to test.
    if (Block.length() > 1 && RVItemIsCheckbox(Document, Block.position()))
      continue;
    QTextCursor At(Block);
    QTextBlockFormat Indent = Block.blockFormat();
    // With the block indent at 0, the margin alone places the text: wrapped lines start at 24
    // pixels, and the first line at 24 - 24 = 0, where the box stands.
    Indent.setIndent(0);
    Indent.setLeftMargin(CheckBoxIndent);
    Indent.setTextIndent(-CheckBoxIndent);
    At.setBlockFormat(Indent);
    At.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(false));
  }
}

void RemoveBoxes(QTextCursor& Cursor)
{
  QTextDocument& Document = *Cursor.document();
  const int From = Document.findBlock(Cursor.selectionStart()).position();
  // From the end back, so a removal leaves the positions still to be visited unchanged. With a
  // bare caret at a paragraph's start the range would be empty; qMax makes it one character, so
  // From 20 and end 20 visit position 20.
  for (int Position = qMax(Cursor.selectionEnd(), From + 1) - 1; Position >= From; --Position)
    if (Position < Document.characterCount() - 1 && IsCheckBoxFormat(FormatAt(Document, Position)))
    {
      QTextCursor Box(&Document);
      Box.setPosition(Position);
      Box.setPosition(Position + 1, QTextCursor::KeepAnchor);
      Box.removeSelectedText();
    }
}

// Runs Change on each selected cell of a table, or on the selection; one step to undo.
template <typename TChange>
void ForSelection(QTextCursor& Cursor, TChange Change)
{
  if (Cursor.isNull())
    return;
  Cursor.beginEditBlock();
  const std::vector<QTextTableCell> Cells = SelectedCells(Cursor);
  if (Cells.empty())
    Change(Cursor);  // the cursor itself follows the text as it moves
  else
    for (const QTextTableCell& Cell : Cells)
    {
      // The cell is asked for its bounds only now, after the cells before it have changed length.
      QTextCursor InCell = CellCursor(Cell);
      Change(InCell);
    }
  Cursor.endEditBlock();
}
}

bool RVItemIsCheckbox(QTextDocument& Document, int Position)
{
  // The document's last character is its final paragraph separator, which is never a box. Leaving
  // it out also keeps Position + 1, which FormatAt needs, inside the document.
  if (Position < 0 || Position >= Document.characterCount() - 1)
    return false;
  if (Document.characterAt(Position) != QChar::ObjectReplacementCharacter)
    return false;
  const QTextCharFormat Format = FormatAt(Document, Position);
  if (IsCheckBoxFormat(Format))
    return true;
  const std::optional<bool> State = PictureBoxState(Document, Format);
  if (!State)
    return false;
  MakeBox(Document, Position, *State);
  return true;
}

bool InRVData(QTextDocument& Document)
{
  // Where the walk meets a table, currentBlock is invalid, so text in cells is passed over. The
  // length less 1 leaves out the paragraph's separator.
  for (auto It = Document.rootFrame()->begin(); !It.atEnd(); ++It)
    if (const QTextBlock Block = It.currentBlock(); Block.isValid())
      if (AnyBoxIn(Document, Block.position(), Block.position() + Block.length() - 1))
        return true;
  return false;
}

bool CellHasCheckBoxes(const QTextTableCell& Cell)
{
  if (!Cell.isValid())
    return false;
  QTextDocument& Document = *Cell.firstCursorPosition().document();
  return AnyBoxIn(Document, Cell.firstPosition(), Cell.lastPosition());
}

bool RVInCheckBoxes(QTextCursor& Cursor)
{
  if (Cursor.isNull())
    return false;
  const std::vector<QTextTableCell> Cells = SelectedCells(Cursor);
  if (!Cells.empty())
  {
    for (const QTextTableCell& Cell : Cells)
      if (CellHasCheckBoxes(Cell))
        return true;
    return false;
  }
  QTextDocument& Document = *Cursor.document();
  const int From = Document.findBlock(Cursor.selectionStart()).position();
  // A caret at the very start of a paragraph still tests its first character: From 30 and end 30
  // give the range 30 to 31.
  return AnyBoxIn(Document, From, qMax(Cursor.selectionEnd(), From + 1));
}

void RVAddCheckBoxes(QTextCursor& Cursor)
{
  ForSelection(Cursor, AddBoxes);
}

void RVRemoveCheckBoxes(QTextCursor& Cursor)
{
  ForSelection(Cursor, RemoveBoxes);
}

void RVCheckForCheckboxes(QTextDocument& Document)
{
  // Gathered first: a change would disturb the walk.
  std::vector<std::pair<int, bool>> Boxes;
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    for (auto It = Block.begin(); !It.atEnd(); ++It)
    {
      const QTextFragment Fragment = It.fragment();
      // Neighbouring pictures with the same format share one fragment, so each character gets an
      // entry: a fragment at 10 of length 3 gives 10, 11 and 12.
      if (const std::optional<bool> State = PictureBoxState(Document, Fragment.charFormat()))
        for (int I = 0; I < Fragment.length(); ++I)
          Boxes.emplace_back(Fragment.position() + I, *State);
    }
  for (const auto& [Position, Checked] : Boxes)
    MakeBox(Document, Position, Checked);
  Document.clearUndoRedoStacks();
}

bool RVToggleCheckBox(QTextDocument& Document, int Position)
{
  if (!RVItemIsCheckbox(Document, Position))
    return false;
  // The new state, the opposite of the stored one. It is read after RVItemIsCheckbox, which may
  // just have turned a picture into a box with this property.
  const bool Checked = !FormatAt(Document, Position).boolProperty(rpCheckBoxChecked);
  const QTextBlock Block = Document.findBlock(Position);
  int End = Position + 1;
  const int BlockEnd = Block.position() + Block.length() - 1;
  // Stops at the next box or at the paragraph's separator. With boxes at 40 and 46, ticking the
  // first one changes the text from 41 to 45.
  while (End < BlockEnd && !IsCheckBoxFormat(FormatAt(Document, End)))
    ++End;
  // The text's new formats, gathered before the walk is disturbed by changing them.
  std::vector<std::tuple<int, int, QTextCharFormat>> Changes;
  for (auto It = Block.begin(); !It.atEnd(); ++It)
  {
    const QTextFragment Fragment = It.fragment();
    const int From = qMax(Fragment.position(), Position + 1);
    const int To = qMin(Fragment.position() + Fragment.length(), End);
    QTextCharFormat Format = Fragment.charFormat();
    // Fragments outside the range come out empty once clipped to it. Pictures keep their format.
    if (From >= To || Format.isImageFormat())
      continue;
    Format.setFontStrikeOut(Checked);
    const TColor Color = TextColorOf(Format);
    // Both 0 and clWindowText count as the default colour; unticking sets 0 for either.
    if (Checked && (Color == 0 || Color == clWindowText))
      SetTextColor(Format, clGray);
    else if (!Checked && Color == clGray)
      SetTextColor(Format, 0);
    Changes.emplace_back(From, To, Format);
  }
  QTextCursor Cursor(&Document);
  Cursor.beginEditBlock();
  Cursor.setPosition(Position);
  Cursor.setPosition(Position + 1, QTextCursor::KeepAnchor);
  Cursor.setCharFormat(CheckBoxFormat(Checked));
  // Only formats change here, so the gathered positions hold. setCharFormat replaces the whole
  // format, which is why each one was built from its fragment's own and keeps bold, fonts and
  // links.
  for (const auto& [From, To, Format] : Changes)
  {
    Cursor.setPosition(From);
    Cursor.setPosition(To, QTextCursor::KeepAnchor);
    Cursor.setCharFormat(Format);
  }
  Cursor.endEditBlock();
  return true;
}
