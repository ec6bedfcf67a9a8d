#include "richtext/TableBackgrounds.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <vector>

void PaintTableBackgrounds(QPainter& painter, QTextDocument& document, const QPointF& offset, const QRectF& clip)
{
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  // Outer tables first: a nested table's colour lies over its cell's.
  std::vector<QTextFrame*> frames{document.rootFrame()};
  for (size_t next = 0; next < frames.size(); ++next)
  {
    QTextFrame* frame = frames[next];
    for (QTextFrame* child : frame->childFrames())
      frames.push_back(child);
    const auto* table = qobject_cast<QTextTable*>(frame);
    if (!table)
      continue;
    const QTextTableFormat format = table->format();
    if (!format.hasProperty(QTextFormat::BackgroundBrush) || format.background().style() != Qt::SolidPattern)
      continue;
    // Qt reports a table's box moved right and down by its first cell's inset (border, spacing
    // and padding), as much down as right. A table on the page's left edge gives the inset by how
    // far right of that edge it is reported; another, by how far below the block before it.
    QRectF box = layout->frameBoundingRect(frame);
    qreal inset = 0;
    if (table->parentFrame() == document.rootFrame() && !(format.alignment() & (Qt::AlignRight | Qt::AlignHCenter)))
    {
      const QTextFrameFormat page = document.rootFrame()->frameFormat();
      inset = box.left() - (page.leftMargin() + page.border() + page.padding());
    }
    else if (const QTextBlock before = table->firstCursorPosition().block().previous(); before.isValid())
      inset = box.top() - layout->blockBoundingRect(before).bottom();
    inset = qMax(0.0, inset);
    box.translate(-inset, -inset);
    box.adjust(format.leftMargin(), format.topMargin(), -format.rightMargin(), -format.bottomMargin());
    // Cells sharing their borders are drawn inside the box: from the border's width in at the
    // left and top, two pixels more at the right and bottom (measured on Qt's layout).
    if (format.borderCollapse() && format.border() > 0)
      box.adjust(format.border(), format.border(), -format.border() - 2, -format.border() - 2);
    const QRectF area = box.translated(offset) & clip;
    if (!area.isEmpty())
      painter.fillRect(area, format.background().color());
  }
}
