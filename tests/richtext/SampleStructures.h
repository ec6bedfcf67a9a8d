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
