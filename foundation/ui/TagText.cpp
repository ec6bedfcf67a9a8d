#include "foundation/ui/TagText.h"

#include "foundation/core/Shell.h"
#include "foundation/text/DrawText.h"

#include <QImage>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>

TTagText::TTagText(QWidget* parent) : QWidget(parent), FDrawFlags(DT_WORDBREAK)
{
  // The text takes the colours of the window it is in, also after a theme change: a palette of
  // its own would keep dark text on a background turned dark.
  setMouseTracking(true);
}

void TTagText::SetCaption(const QString& caption)
{
  if (caption == FCaption)
    return;
  FCaption = caption;
  update();
}

void TTagText::SetLineSpacing(int spacing)
{
  if (spacing == FLineSpacing)
    return;
  FLineSpacing = spacing;
  update();
}

void TTagText::SetURLColor(TColor color)
{
  if (color == FURLColor)
    return;
  FURLColor = color;
  update();
}

TColor TTagText::LinkColor() const
{
  if (FURLColor != clDefault)
    return FURLColor;
  // Blue reads on a light background only.
  return palette().color(QPalette::Window).lightness() < 128 ? QColorToColor(QColor(0x6C, 0xB6, 0xFF)) : clBlue;
}

void TTagText::SetDrawFlags(uint32_t flags)
{
  FDrawFlags = flags;
  update();
}

void TTagText::paintEvent(QPaintEvent*)
{
  QPainter canvas(this);
  canvas.setFont(font());
  canvas.setPen(palette().color(QPalette::WindowText));
  DrawTagText(canvas, FCaption, rect(), FLineSpacing, LinkColor(), FDrawFlags);
}

QString TTagText::URLAt(const QPoint& point) const
{
  if (FCaption.isEmpty())
    return QString();
  // Hit tests lay the text out again on an image with the widget's resolution, so the
  // layout matches what paintEvent drew.
  QImage probe(1, 1, QImage::Format_ARGB32);
  probe.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
  probe.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
  QPainter canvas(&probe);
  canvas.setFont(font());
  return GetTagTextURL(canvas, FCaption, rect(), FLineSpacing, point.x(), point.y(), FDrawFlags);
}

void TTagText::mouseMoveEvent(QMouseEvent* event)
{
  if (URLAt(event->position().toPoint()).isEmpty())
    unsetCursor();
  else
    setCursor(FJumpCursor);
  QWidget::mouseMoveEvent(event);
}

void TTagText::mouseReleaseEvent(QMouseEvent* event)
{
  const QString url = URLAt(event->position().toPoint());
  if (url.isEmpty())
  {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  if (isSignalConnected(QMetaMethod::fromSignal(&TTagText::OnURLClick)))
    emit OnURLClick(url);
  else
    ShellOpen(url);
}
