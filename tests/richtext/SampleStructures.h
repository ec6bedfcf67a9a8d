#pragma once

#include <QStringList>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>

// The structures the RTF tests write and read: a 3 × 3 table whose first cell spans two
// columns and whose last cell of the first row spans two rows (texts A to I, B and F covered),
// and a bullet list with a numbered list one level below its first item.
namespace ZelkTest
{
inline QTextTable* InsertMergedTable(QTextCursor& Cursor, const QTextTableFormat& Format = QTextTableFormat())
{
  QTextTable* Table = Cursor.insertTable(3, 3, Format);
  Table->mergeCells(0, 0, 1, 2);
  Table->mergeCells(0, 2, 2, 1);
  const char* Texts[3][3] = {{"A", "", "C"}, {"D", "E", ""}, {"G", "H", "I"}};
  for (int Row = 0; Row < 3; ++Row)
    for (int Column = 0; Column < 3; ++Column)
      if (*Texts[Row][Column])
        Table->cellAt(Row, Column).firstCursorPosition().insertText(Texts[Row][Column]);
  return Table;
}

// The merged table as wide as half the page, its first row a heading row, two cells coloured
// and two aligned.
inline QTextTable* InsertWideColouredTable(QTextCursor& Cursor)
{
  QTextTableFormat Format;
  Format.setBorder(1);
  Format.setBorderCollapse(true);
  Format.setCellSpacing(0);
  Format.setCellPadding(2);
  Format.setWidth(QTextLength(QTextLength::PercentageLength, 50));
  Format.setHeaderRowCount(1);
  QTextTable* Table = InsertMergedTable(Cursor, Format);
  const struct
  {
    int Row, Column;
    QColor Back;
    QTextCharFormat::VerticalAlignment Align;
  } Cells[] = {{0, 0, QColor("#ffcc00"), QTextCharFormat::AlignNormal},
               {1, 1, QColor("#3366ff"), QTextCharFormat::AlignMiddle},
               {2, 2, QColor(), QTextCharFormat::AlignBottom}};
  for (const auto& Cell : Cells)
  {
    QTextTableCell Target = Table->cellAt(Cell.Row, Cell.Column);
    QTextCharFormat CellFormat = Target.format();
    if (Cell.Back.isValid())
      CellFormat.setBackground(Cell.Back);
    CellFormat.setVerticalAlignment(Cell.Align);
    Target.setFormat(CellFormat);
  }
  return Table;
}

// Leaves the cursor at the end of the last item.
inline void InsertNestedLists(QTextCursor& Cursor, const QString& First, const QStringList& Nested, const QString& Last)
{
  QTextListFormat Bullets;
  Bullets.setStyle(QTextListFormat::ListDisc);
  Cursor.insertText(First);
  QTextList* Top = Cursor.createList(Bullets);
  QTextListFormat Numbers;
  Numbers.setStyle(QTextListFormat::ListDecimal);
  Numbers.setIndent(2);
  for (qsizetype I = 0; I < Nested.size(); ++I)
  {
    Cursor.insertBlock();
    Cursor.insertText(Nested[I]);
    if (I == 0)
      Cursor.createList(Numbers);
  }
  Cursor.insertBlock();
  Cursor.insertText(Last);
  Top->add(Cursor.block());
}
}
