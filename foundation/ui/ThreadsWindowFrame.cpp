/*
 * Builds the lower part of a threads window and paints the rows of its list.
 * MakeThreadsWindowFrame creates the widgets and the layout but gives the buttons neither a text
 * nor a place along the panel, so PlaceThreadsButtons has to run once the texts are set and the
 * panel has its width. The delegate paints in two steps: the style draws the row without text,
 * then the subclass adds its content through PaintCell.
 */
#include "foundation/ui/ThreadsWindowFrame.h"

#include <QFrame>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/ui/Scaling.h"

TThreadsWindowFrame MakeThreadsWindowFrame(QWidget* Form, QWidget* List)
{
  TThreadsWindowFrame Frame;
  auto* Layout = new QVBoxLayout(Form);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(List, 1);

  Frame.Shape1 = new QFrame(Form);
  Frame.Shape1->setFrameShape(QFrame::HLine);
  Frame.Shape1->setFixedHeight(1);
  Layout->addWidget(Frame.Shape1);

  Frame.Panel1 = new QWidget(Form);
  Frame.Panel1->setFixedHeight(SPix(Form, 49));
  Frame.HideBtn = new QPushButton(Frame.Panel1);
  Frame.StopBtn = new QPushButton(Frame.Panel1);
  Frame.StopAllBtn = new QPushButton(Frame.Panel1);
  for (QPushButton* Button : {Frame.HideBtn, Frame.StopBtn, Frame.StopAllBtn})
    Button->setFixedHeight(SPix(Form, 29));
  Frame.StopBtn->setEnabled(false);
  Layout->addWidget(Frame.Panel1);
  return Frame;
}

void PlaceThreadsButtons(const TThreadsWindowFrame& Frame)
{
  if (!Frame.Panel1)
    return;
  const int Gap = SPix(Frame.Panel1, 12);
  int Right = Frame.Panel1->width() - Gap;
  for (QPushButton* Button : {Frame.HideBtn, Frame.StopBtn, Frame.StopAllBtn})
  {
    // At scale 1 in a panel 400 wide, a Hide button of 90 spans 298 to 388 and Stop then ends at
    // 286: the buttons are placed from right to left.
    const int Width = std::max(Button->sizeHint().width(), SPix(Frame.Panel1, 90));
    Button->setGeometry(Right - Width, (Frame.Panel1->height() - Button->height()) / 2, Width, Button->height());
    Right -= Width + Gap;
  }
}

void TThreadCellDelegate::initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const
{
  QStyledItemDelegate::initStyleOption(Option, Index);
  // The base paint() goes through this method, so the text cleared here is not drawn underneath
  // PaintCell's content.
  Option->text.clear();
}

void TThreadCellDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  QStyledItemDelegate::paint(Painter, Option, Index);
  Painter->save();
  const bool Selected = Option.state & QStyle::State_Selected;
  Painter->setPen(Option.palette.color(Selected ? QPalette::HighlightedText : QPalette::WindowText));
  PaintCell(*Painter, Option, Index, Selected);
  Painter->restore();
}

void DrawThreadProgress(QPainter& Painter, const QRect& Bar, double Progress, const QColor& Back, const QColor& Done)
{
  Painter.fillRect(Bar, Back);
  // Rounded to the nearest pixel: half of a bar 101 wide fills 51.
  const int Width = int(std::clamp(Progress, 0.0, 1.0) * Bar.width() + 0.5);
  Painter.fillRect(QRect(Bar.topLeft(), QSize(Width, Bar.height())), Done);
}
