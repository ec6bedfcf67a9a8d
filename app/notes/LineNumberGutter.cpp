/*
 * Numbers the hard lines of a text editor in a strip beside it and turns mouse drags in that strip
 * into selections of whole paragraphs. Each paint walks the document's blocks afresh, so no line
 * positions are cached, and an event filter on the editor's viewport asks for that paint. A press
 * starts a drag and a timer, moves extend the selection, and the timer scrolls the page while the
 * pointer is held beyond the strip's edges. Positions pass between strip and viewport through
 * screen coordinates, since their top edges may differ.
 */
#include "LineNumberGutter.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>

namespace
{
// The numbers are grey on the button face, whatever the page's colours.
const QColor NumberColor(0x80, 0x80, 0x80);

// Whether the block's lines are numbered: a table's rows are numbered by their first cell only,
// since the other cells' lines sit beside it.
bool NumberedBlock(const QTextDocument& document, const QTextBlock& block)
{
  if (!block.isVisible() || !block.layout())
    return false;
  // Outside a table the frame here is not a QTextTable, so the cast gives null and the block is
  // numbered.
  const auto* table = qobject_cast<QTextTable*>(document.frameAt(block.position()));
  return !table || table->cellAt(block.position()).column() == 0;
}

// Whether the line is a hard line: the block's first line or one after a manual line break, not
// a wrapped continuation.
bool HardLine(const QTextBlock& block, const QTextLine& line)
{
  if (line.lineNumber() == 0)
    return true;
  // textStart counts from the block's start, so the character before it is in the same block;
  // after a plain wrap that is an ordinary character.
  const int start = line.textStart();
  return start > 0 && block.text().at(start - 1) == QChar::LineSeparator;
}
}

TLineNumberGutter::TLineNumberGutter(QTextEdit* editor, QWidget* parent)
  : QWidget(parent)
  , FEditor(editor)
{
  setObjectName("RVLinesPB");
  QFont numbers(QStringLiteral("Courier New"));
  numbers.setStyleHint(QFont::Monospace);
  numbers.setPointSizeF(font().pointSizeF());
  setFont(numbers);
  UpdateWidth();
  NumScrollTimer = new QTimer(this);
  NumScrollTimer->setObjectName("NumScrollTimer");
  NumScrollTimer->setInterval(100);
  connect(NumScrollTimer, &QTimer::timeout, this, &TLineNumberGutter::NumScrollTimerTimer);
  // Whatever repaints the page (typing, scrolling, a new layout) moves its lines.
  FEditor->viewport()->installEventFilter(this);
  hide();
}

void TLineNumberGutter::UpdateWidth()
{
  // Room for four digits; a longer number does not widen the strip but is drawn smaller by
  // FitFont.
  setFixedWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000")) + 12);
}

void TLineNumberGutter::changeEvent(QEvent* event)
{
  // The fixed width is derived from the font, so it must follow a later change of it.
  if (event->type() == QEvent::FontChange)
    UpdateWidth();
  QWidget::changeEvent(event);
}

bool TLineNumberGutter::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::Paint && isVisible())
    update();
  return QWidget::eventFilter(watched, event);
}

std::vector<TLineNumberGutter::TNumberedLine> TLineNumberGutter::VisibleLines() const
{
  std::vector<TNumberedLine> lines;
  const QTextDocument* document = FEditor->document();
  if (!document)
    return lines;
  const QAbstractTextDocumentLayout* layout = document->documentLayout();
  const int scroll = FEditor->verticalScrollBar()->value();
  // The scroll value is the document's y at the view's top edge, so line positions compare with it
  // directly.
  const int viewBottom = scroll + FEditor->viewport()->height();
  // The view's top edge in the gutter: the page's frame may sit lower than the gutter's top.
  const int offset = mapFromGlobal(FEditor->viewport()->mapToGlobal(QPoint(0, 0))).y();
  int number = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
  {
    if (!NumberedBlock(*document, block))
      continue;
    const QTextLayout* blockLayout = block.layout();
    const double blockTop = layout->blockBoundingRect(block).top();
    for (int i = 0; i < blockLayout->lineCount(); ++i)
    {
      const QTextLine line = blockLayout->lineAt(i);
      if (!HardLine(block, line))
        continue;
      // Counted before the visibility tests: lines scrolled out above still raise the numbers of
      // those shown.
      ++number;
      const double top = blockTop + line.y();
      if (top + line.height() <= scroll)
        continue;
      // The walk goes down the document, so the first line starting below the view ends it.
      if (top >= viewBottom)
        return lines;
      // A line at document y 250, with the page scrolled by 200 and an offset of 3, gets Top 53.
      lines.push_back({number, qRound(top) - scroll + offset, qRound(line.height())});
    }
  }
  return lines;
}

int TLineNumberGutter::ScrollUnits(int y, int clientHeight)
{
  const int beyond = y < 0 ? y : (y > clientHeight ? y - clientHeight : 0);
  if (beyond == 0)
    return 0;
  // In a gutter 100 high, y = 125 is 25 beyond: 25 / 10 + 1 = 3 units. y = -4 gives 0 + 1,
  // returned as -1. y = 100 still counts as inside.
  const int units = std::abs(beyond) / 10 + 1;
  return beyond < 0 ? -units : units;
}

QFont TLineNumberGutter::FitFont(QFont font, const QString& text, int width, int lineHeight)
{
  // A font set in points has no pixel size of its own; QFontInfo tells the one really used.
  int pixels = std::max(MinFontPixels, QFontInfo(font).pixelSize());
  font.setPixelSize(pixels);
  while (pixels > MinFontPixels && QFontMetrics(font).horizontalAdvance(text) > width)
    font.setPixelSize(--pixels);
  while (pixels > MinFontPixels && QFontMetrics(font).height() > lineHeight + 1)
    font.setPixelSize(--pixels);
  return font;
}

void TLineNumberGutter::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  painter.setPen(NumberColor);
  for (const TNumberedLine& line : VisibleLines())
  {
    const QString text = QString::number(line.Number);
    painter.setFont(FitFont(font(), text, width() - 10, line.Height));
    // Both corners belong to the rectangle, hence the - 1: Top 20 and Height 15 cover rows 20 to
    // 34.
    const QRect box(QPoint(3, line.Top), QPoint(width() - 6, line.Top + line.Height - 1));
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
}

QPoint TLineNumberGutter::ViewportPoint(int y) const
{
  return FEditor->viewport()->mapFromGlobal(mapToGlobal(QPoint(0, y)));
}

int TLineNumberGutter::ParagraphAt(int viewportY) const
{
  if (!FEditor->document())
    return -1;
  // The page's left edge: a point beside a row hits the row's first character, one below the
  // text the last paragraph.
  return FEditor->cursorForPosition(QPoint(0, viewportY)).blockNumber();
}

namespace
{
// Selects the paragraphs first to last, whole; backwards leaves the caret at the first one's
// start. The page's scroll position stays.
void SelectParagraphs(QTextEdit& editor, int first, int last, bool backwards)
{
  QTextDocument& document = *editor.document();
  const QTextBlock from = document.findBlockByNumber(first);
  const QTextBlock to = document.findBlockByNumber(last);
  if (!from.isValid() || !to.isValid())
    return;
  const int start = from.position();
  // length() counts the paragraph separator, so the selection ends before it: a block at 10 with 5
  // characters has length 6 and ends at 15.
  const int end = to.position() + to.length() - 1;
  QTextCursor cursor(&document);
  cursor.setPosition(backwards ? end : start);
  cursor.setPosition(backwards ? start : end, QTextCursor::KeepAnchor);
  // setTextCursor scrolls to make the caret visible, which would move the page under a drag, so
  // the old position is put back afterwards.
  const int vertical = editor.verticalScrollBar()->value();
  const int horizontal = editor.horizontalScrollBar()->value();
  editor.setTextCursor(cursor);
  editor.verticalScrollBar()->setValue(vertical);
  editor.horizontalScrollBar()->setValue(horizontal);
}
}

void TLineNumberGutter::StartDrag(int y)
{
  FEditor->setFocus(Qt::MouseFocusReason);
  const int paragraph = ParagraphAt(ViewportPoint(y).y());
  if (paragraph < 0)
    return;
  FParaStart = FParaEnd = paragraph;
  FDragging = true;
  SelectParagraphs(*FEditor, FParaStart, FParaEnd, false);
  NumScrollTimer->start();
}

// The paragraph of the press stays selected whichever way the drag goes: pressed on 5, moving to 2
// selects 2 to 5, and moving on to 8 selects 5 to 8.
void TLineNumberGutter::DragOver(int y)
{
  if (!FDragging)
    return;
  const int paragraph = ParagraphAt(ViewportPoint(y).y());
  if (paragraph < 0)
    return;
  if (paragraph < FParaStart)
    SelectParagraphs(*FEditor, paragraph, FParaEnd, true);
  else
    SelectParagraphs(*FEditor, FParaStart, std::max(FParaEnd, paragraph), false);
}

void TLineNumberGutter::EndDrag()
{
  FDragging = false;
  NumScrollTimer->stop();
}

void TLineNumberGutter::NumScrollTimerTimer()
{
  const QPoint pointer = mapFromGlobal(PointerPos ? PointerPos() : QCursor::pos());
  const int units = ScrollUnits(pointer.y(), height());
  if (units == 0)
    return;
  QScrollBar* bar = FEditor->verticalScrollBar();
  bar->setValue(bar->value() + units * bar->singleStep());
  // Scrolling under a still pointer sends no mouse move, so the selection is extended here to the
  // paragraph now at the edge.
  DragOver(units < 0 ? 0 : height() - 1);
}

void TLineNumberGutter::mousePressEvent(QMouseEvent* event)
{
  if (event->button() == Qt::LeftButton)
    StartDrag(qRound(event->position().y()));
}

void TLineNumberGutter::mouseMoveEvent(QMouseEvent* event)
{
  // button() is empty in move events; the held ones are in buttons().
  if (event->buttons() & Qt::LeftButton)
    DragOver(qRound(event->position().y()));
}

void TLineNumberGutter::mouseReleaseEvent(QMouseEvent* event)
{
  if (event->button() == Qt::LeftButton)
    EndDrag();
}
