#pragma once

#include <QStyledItemDelegate>

class QFrame;
class QPushButton;
class QWidget;

// What the threads windows (the sync threads' and the mail threads') share: their list on top,
// a line of one pixel, and a panel of 49 pixels with the Hide, Stop and Stop all buttons,
// right-aligned 12 pixels apart, Stop disabled until a row is current.
struct TThreadsWindowFrame
{
  QWidget* Panel1 = nullptr;
  QFrame* Shape1 = nullptr;
  QPushButton* HideBtn = nullptr;
  QPushButton* StopBtn = nullptr;
  QPushButton* StopAllBtn = nullptr;
};

// Lays List and the frame out in Form (which gets its layout here).
TThreadsWindowFrame MakeThreadsWindowFrame(QWidget* Form, QWidget* List);
// Places the buttons again: after a resize or a change of their texts.
void PlaceThreadsButtons(const TThreadsWindowFrame& Frame);

// The cells of a threads window's list: the style paints the background and the selection,
// the window the cell's content (never the style's text), in the text colour of the row.
class TThreadCellDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

protected:
  virtual void PaintCell(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index,
                         bool Selected) const = 0;
};

// A thread's progress bar: Back, then the done part (Progress of 0 to 1 of the width) in Done.
void DrawThreadProgress(QPainter& Painter, const QRect& Bar, double Progress, const QColor& Back, const QColor& Done);
