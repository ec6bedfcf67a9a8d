#pragma once

#include <QFont>
#include <QWidget>
#include <functional>
#include <vector>

class QTextEdit;
class QTimer;

// The narrow strip left of a note's page that numbers its hard lines: a line that starts a
// paragraph or follows a manual line break gets the next number, a line that only continues a
// wrapped paragraph none. Dragging in it selects whole paragraphs; held above or below it, the
// pointer scrolls the page the farther, the faster.
class TLineNumberGutter : public QWidget
{
  Q_OBJECT

public:
  explicit TLineNumberGutter(QTextEdit* editor, QWidget* parent = nullptr);

  // A numbered line whose row shows beside the page, in the gutter's coordinates.
  struct TNumberedLine
  {
    int Number = 0;
    int Top = 0;
    int Height = 0;
  };
  // The numbered lines beside the page's view, top down.
  std::vector<TNumberedLine> VisibleLines() const;

  // The page's scroll units for a pointer at y in a gutter clientHeight high: none inside it,
  // one more for each 10 pixels beyond its edge, negative above it.
  static int ScrollUnits(int y, int clientHeight);
  // The font a number is drawn in: smaller, one pixel at a time, until the text fits width and
  // then lineHeight + 1; never smaller than 2 pixels.
  static QFont FitFont(QFont font, const QString& text, int width, int lineHeight);
  static constexpr int MinFontPixels = 2;

  // The paragraphs (block numbers) where the drag started; -1 while none.
  int ParaStart() const { return FParaStart; }
  int ParaEnd() const { return FParaEnd; }
  // Every 100 ms of a drag: the page scrolls while the pointer is held beyond the gutter's
  // edges, and the selection follows.
  void NumScrollTimerTimer();
  QTimer* NumScrollTimer;
  // The pointer on the screen; QCursor::pos unless tests give their own.
  std::function<QPoint()> PointerPos;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The page's view point level with y in the gutter.
  QPoint ViewportPoint(int y) const;
  // The paragraph (block number) at a view height: the row's paragraph, else the nearest one
  // above; -1 on an empty page.
  int ParagraphAt(int viewportY) const;
  void StartDrag(int y);
  void DragOver(int y);
  void EndDrag();
  void UpdateWidth();

  QTextEdit* FEditor;
  int FParaStart = -1;
  int FParaEnd = -1;
  bool FDragging = false;
};
