/*
 * Draws the planner's item boxes and gradients and builds its small images in code. The colours
 * follow the theme, judged by the brightness of the window colour, which is read anew at each
 * call. The images don't depend on the theme: they are made once and shared.
 */
#include "controls/planner/PlannerPaint.h"

#include <QLinearGradient>
#include <QPainter>

bool IsDarkTheme()
{
  return Brigtness(clWindow) < 0.5;
}

TColor GetHighLightColor()
{
  return IsDarkTheme() ? TColor(0x9D5B26) : TColor(0xF9ECE0);
}

void FillGradientRect(QPainter& painter, const QRect& rect, TColor color1, TColor color2, bool horizontal)
{
  if (rect.isEmpty())
    return;
  // The end point lies one past the last pixel, as QRect's right() and bottom() are still inside.
  // It differs from the start in one coordinate, which keeps the gradient straight.
  const QPointF end = horizontal ? QPointF(rect.right() + 1, rect.top()) : QPointF(rect.left(), rect.bottom() + 1);
  QLinearGradient gradient(rect.topLeft(), end);
  gradient.setColorAt(0, ColorToQColor(color1));
  gradient.setColorAt(1, ColorToQColor(color2));
  painter.fillRect(rect, gradient);
}

namespace
{
QImage MoreGlyph(bool rightToLeft)
{
  QImage image(15, 7, QImage::Format_RGB32);
  image.fill(QColor(0xC0, 0xC0, 0xC0));
  QPainter painter(&image);
  painter.setPen(QColor(0x80, 0x80, 0x80));
  // An outline reaches one pixel past the given size, so 14 by 6 frames the whole 15 by 7 image.
  painter.drawRect(0, 0, 14, 6);
  // The painter must let go of the image before setPixel writes to it directly.
  painter.end();
  // A downward triangle of 5, 3 and 1 pixels near the far end.
  const int centre = rightToLeft ? 4 : 10;
  for (int row = 0; row < 3; ++row)
    for (int x = centre - 2 + row; x <= centre + 2 - row; ++x)
      image.setPixel(x, 2 + row, qRgb(0, 0, 0));
  return image;
}

QImage ShadowMask(const int (&alpha)[4][4])
{
  QImage image(4, 4, QImage::Format_ARGB32);
  // The table is read row first, so each inner group of four is one line of the image.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      image.setPixel(x, y, qRgba(0, 0, 0, alpha[y][x]));
  return image;
}

TSPPlannerImages MakeImages()
{
  TSPPlannerImages images;
  images.Glow = QImage(4, 3, QImage::Format_RGB32);
  const QRgb glowRows[3] = {qRgb(255, 199, 60), qRgb(255, 200, 60), qRgb(230, 139, 44)};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      images.Glow.setPixel(x, y, glowRows[y]);
  images.MoreLeftToRight = MoreGlyph(false);
  images.MoreRightToLeft = MoreGlyph(true);
  images.Checker = QImage(8, 8, QImage::Format_Mono);
  // In a Mono image setPixel takes an index into this colour table, not a colour, so both entries
  // are needed.
  images.Checker.setColor(0, qRgb(0, 0, 0));
  images.Checker.setColor(1, qRgb(255, 255, 255));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      images.Checker.setPixel(x, y, (x % 2) == (y % 2) ? 1 : 0);
  const int masks[5][4][4] = {
    {{0x0a, 0x07, 0x04, 0x01}, {0x1e, 0x16, 0x0b, 0x04}, {0x3c, 0x2d, 0x16, 0x07}, {0x50, 0x3c, 0x1e, 0x0a}},
    {{0x5a, 0x44, 0x22, 0x0b}, {0x5a, 0x44, 0x22, 0x0b}, {0x5a, 0x44, 0x22, 0x0b}, {0x5a, 0x44, 0x22, 0x0b}},
    {{0x50, 0x3c, 0x1e, 0x0a}, {0x3c, 0x2d, 0x16, 0x07}, {0x1e, 0x16, 0x0b, 0x04}, {0x0a, 0x07, 0x04, 0x01}},
    {{0x5a, 0x5a, 0x5a, 0x5a}, {0x44, 0x44, 0x44, 0x44}, {0x22, 0x22, 0x22, 0x22}, {0x0b, 0x0b, 0x0b, 0x0b}},
    {{0x0a, 0x1e, 0x3c, 0x50}, {0x07, 0x16, 0x2d, 0x3c}, {0x04, 0x0b, 0x16, 0x1e}, {0x01, 0x04, 0x07, 0x0a}},
  };
  // A mask's place in the table is its index in Shadows; reordering one means reordering the code
  // that picks from the other.
  for (int i = 0; i < 5; ++i)
    images.Shadows[i] = ShadowMask(masks[i]);
  return images;
}
}

const TSPPlannerImages& PlannerImages()
{
  // Built at the first call and kept until the program ends, so callers may hold the reference.
  static const TSPPlannerImages images = MakeImages();
  return images;
}

#include "controls/planner/PlanItem.h"

#include <QApplication>
#include <QPalette>

void DrawPlanItemBox(QPainter& painter, const TSPPlanItem& item, const QRect& rect, bool selected,
                     const QString& timeText)
{
  if (rect.width() < 2 || rect.height() < 2)
    return;
  const QPalette palette = QApplication::palette();
  const bool dark = IsDarkTheme();
  // SetColor keeps clNone as clWindow, so both mean that no colour was chosen and get the default
  // fill.
  QColor fill = item.Color() == clNone || item.Color() == clWindow ? QColor(0x9F, 0xC6, 0xE7) : ColorToQColor(item.Color());
  if (dark)
    fill = fill.darker(260);
  // A factor below 100 makes darker() return a lighter colour: the border is lighter than the fill
  // in a dark theme and darker in a light one.
  const QColor border = selected ? palette.color(QPalette::Highlight) : fill.darker(dark ? 70 : 150);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Half a pixel inwards puts the one-pixel pen on pixel centres, which keeps the straight edges
  // sharp under antialiasing.
  const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(border, selected ? 2 : 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(box, 3, 3);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QColor bar = item.CategoriesCount() > 0 ? ColorToQColor(item.CategoryColor(0)) : border;
  // The strip covers the pixels 1 to 4 from the left edge, and the text starts at 7, clear of it.
  painter.fillRect(QRect(rect.left() + 1, rect.top() + 1, 4, rect.height() - 2), bar);
  painter.setPen(dark ? QColor(0xF0, 0xF0, 0xF0) : QColor(0x10, 0x10, 0x10));
  QRect text = rect.adjusted(7, 1, -2, -1);
  // Intersecting keeps the clip the caller has set; the restore below brings it back as it was.
  painter.setClipRect(rect.adjusted(1, 1, -1, -1), Qt::IntersectClip);
  QString lines = timeText.isEmpty() ? item.Title() : timeText + QLatin1Char(' ') + item.Title();
  if (!item.Location().isEmpty())
    lines += QLatin1Char('\n') + item.Location();
  painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lines);
  painter.restore();
}
