/*
 * Draws small icons with a painter instead of loading image files, so they follow the widget's
 * palette. Shapes are laid out on a 16 by 16 grid; the printer, arrow and text cursor return from
 * the switch, while both magnifiers leave it and share the code below.
 */
#include "relations/report/PreviewGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>
#include <algorithm>

QIcon GlyphIcon(const QWidget* Widget, TPreviewGlyph Glyph)
{
  constexpr int Size = 16;
  // At least two device pixels per unit, so the pixmap is 32 by 32 or larger and stays sharp when
  // scaled.
  const qreal Ratio = std::max<qreal>(2, Widget->devicePixelRatioF());
  QPixmap Pixmap(QSize(Size, Size) * Ratio);
  Pixmap.setDevicePixelRatio(Ratio);
  Pixmap.fill(Qt::transparent);
  QPainter Painter(&Pixmap);
  Painter.setRenderHint(QPainter::Antialiasing);
  const QColor Ink = Widget->palette().color(QPalette::WindowText);
  QPen Pen(Ink, 1.6);
  Pen.setCapStyle(Qt::RoundCap);
  Painter.setPen(Pen);
  switch (Glyph)
  {
    case TPreviewGlyph::Printer:
      Painter.drawRect(QRectF(4.5, 1.5, 7, 4));
      Painter.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
      // Filled first to hide the printer body's lower edge behind the sheet of paper.
      Painter.fillRect(QRectF(4.5, 9.5, 7, 5), Widget->palette().color(QPalette::Base));
      Painter.drawRect(QRectF(4.5, 9.5, 7, 5));
      return QIcon(Pixmap);
    case TPreviewGlyph::RotateLeft:
    {
      // Three quarters of a circle, its arrow head at the top pointing left.
      Painter.drawArc(QRectF(2.5, 3.5, 11, 11), 90 * 16, -270 * 16);
      QPainterPath Head;
      Head.moveTo(5.5, 1);
      Head.lineTo(8.5, 4);
      Head.lineTo(5.5, 7);
      Painter.drawPath(Head);
      return QIcon(Pixmap);
    }
    case TPreviewGlyph::SelectText:
      Painter.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
      Painter.drawLine(QPointF(5, 2), QPointF(11, 2));
      Painter.drawLine(QPointF(5, 14), QPointF(11, 14));
      return QIcon(Pixmap);
    case TPreviewGlyph::ZoomIn:
    case TPreviewGlyph::ZoomOut:
      break;
  }
  Painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
  // The painter keeps a copy of the pen, so each new width needs another setPen.
  Pen.setWidthF(2.4);
  Painter.setPen(Pen);
  Painter.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
  Pen.setWidthF(1.4);
  Painter.setPen(Pen);
  Painter.drawLine(QPointF(3.8, 6), QPointF(8.2, 6));
  if (Glyph == TPreviewGlyph::ZoomIn)
    Painter.drawLine(QPointF(6, 3.8), QPointF(6, 8.2));
  return QIcon(Pixmap);
}
