#include "richtext/TableBackgrounds.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

// A table's colour painted under the document: it shows behind the cells whether they share
// their borders or stand apart, a cell's own colour stays over it, and the page around the
// table keeps its own, wherever the document is scrolled to.
TEST(TableBackgrounds, ATablesColourShowsBehindItsCellsAndACellKeepsItsOwn)
{
  const struct
  {
    const char* Name;
    bool Collapsed;
    int Border;
    bool TextAbove;  // else the table begins the page
  } cases[] = {{"cells sharing a thin border", true, 1, true},
               {"cells sharing a wide border", true, 3, true},
               {"cells set apart", false, 1, true},
               {"cells set apart, no border", false, 0, true},
               {"at the top of the page", true, 1, false}};
  for (const auto& [name, collapsed, border, textAbove] : cases)
  {
    SCOPED_TRACE(name);
    QTextDocument document;
    document.setTextWidth(300);
    QTextCursor cursor(&document);
    if (textAbove)
      cursor.insertText("above");
    QTextTableFormat format;
    format.setBorderCollapse(collapsed);
    format.setCellSpacing(collapsed ? 0 : 4);
    format.setBorder(border);
    format.setBackground(QColor(Qt::yellow));
    format.setWidth(QTextLength(QTextLength::FixedLength, 200));
    QTextTable* table = cursor.insertTable(2, 2, format);
    QTextTableCell own = table->cellAt(0, 1);
    QTextCharFormat ownFormat = own.format();
    ownFormat.setBackground(QColor(Qt::cyan));
    own.setFormat(ownFormat);
    // Rows as tall as a few lines, so that their middles are far from any border.
    for (int cell = 0; cell < 4; ++cell)
      table->cellAt(cell / 2, cell % 2).firstCursorPosition().insertText("\n\n");

    const QPointF scrolled(0, -10);
    QImage page(300, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    PaintTableBackgrounds(painter, document, scrolled, page.rect());
    painter.translate(scrolled);
    document.drawContents(&painter);
    painter.end();

    const auto middle = [&](int row, int column) {
      const QTextTableCell cell = table->cellAt(row, column);
      const QRectF first = document.documentLayout()->blockBoundingRect(cell.firstCursorPosition().block());
      const QRectF last = document.documentLayout()->blockBoundingRect(cell.lastCursorPosition().block());
      return page.pixelColor(((first.topRight() + last.bottomLeft()) / 2 + scrolled).toPoint());
    };
    EXPECT_EQ(middle(0, 0), QColor(Qt::yellow));
    EXPECT_EQ(middle(1, 1), QColor(Qt::yellow));
    EXPECT_EQ(middle(0, 1), QColor(Qt::cyan));
    // Nothing beyond the table's own edges: the borders' outer pixels are the last that are
    // not white; a table without a border is yellow exactly as wide as it is.
    const auto white = [&](int x, int y) { return page.pixelColor(x, y) == QColor(Qt::white); };
    const QTextBlock lastRow = table->cellAt(1, 0).firstCursorPosition().block();
    const QPoint inside = (document.documentLayout()->blockBoundingRect(lastRow).center() + scrolled).toPoint();
    int left = 0, right = page.width() - 1, bottom = page.height() - 1;
    while (left < inside.x() && white(left, inside.y()))
      ++left;
    while (right > inside.x() && white(right, inside.y()))
      --right;
    while (bottom > inside.y() && white(inside.x(), bottom))
      --bottom;
    if (border == 0)
      EXPECT_EQ(right - left + 1, 200);
    else
      for (const QPoint& edge : {QPoint(left, inside.y()), QPoint(right, inside.y()), QPoint(inside.x(), bottom)})
        EXPECT_NE(page.pixelColor(edge), QColor(Qt::yellow)) << "yellow beyond the border at " << edge.x() << ","
                                                              << edge.y();
  }
}
