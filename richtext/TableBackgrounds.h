#pragma once

class QPainter;
class QPointF;
class QRectF;
class QTextDocument;

// Qt's text layout draws a table's own background only in the gaps between cells set apart,
// never behind the cells, and not at all when they share their borders: a table's colour would
// show nowhere on a note's page. This paints each coloured table's area before the document is
// drawn over it, so the colour shows behind every cell without a colour of its own. offset: where
// the document's origin is on the painter; clip: the part being painted, in the painter's terms.
void PaintTableBackgrounds(QPainter& painter, QTextDocument& document, const QPointF& offset, const QRectF& clip);
