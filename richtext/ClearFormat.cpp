#include "richtext/ClearFormat.h"

#include "richtext/CheckBoxes.h"
#include "richtext/Links.h"
#include "richtext/RichDocument.h"
#include "richtext/StyleConversion.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <vector>

namespace
{
bool IsCheckBox(const QTextCharFormat& format)
{
  return format.objectType() == CheckBoxObjectType;
}

// The default text with what must survive a reset: a link's target and look, an anchor.
QTextCharFormat ResetTextFormat(const QTextCharFormat& old)
{
  QTextCharFormat format;
  if (IsLinkFormat(old))
  {
    format = RVConvertHypertextStyle(format, true);
    format.setAnchorHref(old.anchorHref());
  }
  if (old.hasProperty(QTextFormat::AnchorName))
  {
    format.setProperty(QTextFormat::AnchorName, old.property(QTextFormat::AnchorName));
    format.setProperty(rpAnchorId, old.property(rpAnchorId));
  }
  return format;
}

QTextBlockFormat ResetParaFormat(const QTextBlockFormat& old, const QTextBlockFormat& defaultPara)
{
  QTextBlockFormat format = defaultPara;
  // How the text broke its lines is no formatting.
  if (old.hasProperty(rpBreakText))
    format.setProperty(rpBreakText, old.property(rpBreakText));
  return format;
}

// The text of [from, to) back to the default, box characters inside it taken out when asked.
void ResetText(QTextDocument& document, int from, int to, bool removeBoxes)
{
  // Gathered first: a new format splits the fragments walked.
  struct TPiece
  {
    int From, To;
    QTextCharFormat Format;
    bool Box;
  };
  std::vector<TPiece> pieces;
  for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      const int start = std::max(from, fragment.position());
      const int end = std::min(to, fragment.position() + fragment.length());
      if (start >= end)
        continue;
      const QTextCharFormat format = fragment.charFormat();
      if (format.isImageFormat() || (IsCheckBox(format) && !removeBoxes))
        continue;
      pieces.push_back({start, end, ResetTextFormat(format), IsCheckBox(format)});
    }
  // From the last piece back, so the positions before stay where they were.
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
  {
    QTextCursor range(&document);
    range.setPosition(piece->From);
    range.setPosition(piece->To, QTextCursor::KeepAnchor);
    if (piece->Box)
      range.removeSelectedText();
    else
      range.setCharFormat(piece->Format);
  }
}

// Whole paragraphs of [from, to): text, layout, lists and boxes.
void ResetParagraphs(QTextDocument& document, int from, int to, const QTextBlockFormat& defaultPara)
{
  QTextCursor range(&document);
  range.setPosition(from);
  range.setPosition(to, QTextCursor::KeepAnchor);
  RemoveLists(range);
  const QTextBlock last = document.findBlock(to);
  for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next())
  {
    QTextCursor(block).setBlockFormat(ResetParaFormat(block.blockFormat(), defaultPara));
    // Typing in an empty paragraph takes the default too.
    QTextCursor(block).setBlockCharFormat(ResetTextFormat(block.charFormat()));
    if (block == last)
      break;
  }
  ResetText(document, from, to, true);
}
}  // namespace

void ClearFormat(QTextCursor& cursor, const QTextBlockFormat& defaultPara)
{
  if (cursor.isNull())
    return;
  QTextDocument& document = *cursor.document();
  // Cursors of their own keep the selection's ends where the text goes as boxes leave.
  QTextCursor anchor(&document), position(&document);
  anchor.setPosition(cursor.anchor());
  position.setPosition(cursor.position());
  cursor.beginEditBlock();
  if (cursor.hasComplexSelection())
  {
    // Cells selected: each of them whole.
    int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
    cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
    QTextTable* table = cursor.currentTable();
    for (int row = firstRow; row < firstRow + rows; ++row)
      for (int column = firstColumn; column < firstColumn + columns; ++column)
      {
        const QTextTableCell cell = table->cellAt(row, column);
        if (cell.row() == row && cell.column() == column)
          ResetParagraphs(document, cell.firstPosition(), cell.lastPosition(), defaultPara);
      }
  }
  else
  {
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    const QTextBlock first = document.findBlock(from);
    const QTextBlock last = document.findBlock(to);
    if (from < to && first == last)
      ResetText(document, from, to, true);
    else
      ResetParagraphs(document, first.position(), last.position() + last.length() - 1, defaultPara);
  }
  cursor.endEditBlock();
  cursor.setPosition(anchor.position());
  cursor.setPosition(position.position(), QTextCursor::KeepAnchor);
}
