/*
 * Computes the pixels and sizes that the contacts list is drawn with, holding no state between
 * calls. A photo passes through ThumbnailOf, and DrawMasked then blends it into a background
 * through the mask from RoundMask. StatusImageIndex and FilterGlyph turn flags into small image
 * numbers, and StatusImage draws the padlock for a status number.
 */
#include "app/contacts/ContactsPaint.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ContactsPaint
{
QRgb BlendColors(QRgb Screen, QRgb Photo, int M)
{
  // The weights add up to 255, so a result stays within 0 to 255. With M 128, S 200 and P 100 the
  // sum is 38300, and 38300 / 255.0 = 150.2 rounds to 150.
  const auto Mix = [M](int S, int P) { return int(std::lround((M * S + (255 - M) * P) / 255.0)); };
  return qRgba(Mix(qRed(Screen), qRed(Photo)), Mix(qGreen(Screen), qGreen(Photo)), Mix(qBlue(Screen), qBlue(Photo)),
               qAlpha(Screen));
}

void DrawMasked(QImage& Screen, const QImage& Photo, const QImage& Mask)
{
  // Taking the smallest of the sizes keeps each pixel access inside its image; an empty image
  // gives no iterations.
  const int Width = std::min({Screen.width(), Photo.width(), Mask.width()});
  const int Height = std::min({Screen.height(), Photo.height(), Mask.height()});
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      Screen.setPixel(X, Y, BlendColors(Screen.pixel(X, Y), Photo.pixel(X, Y), qBlue(Mask.pixel(X, Y))));
}

QImage ThumbnailOf(const QImage& Picture)
{
  if (Picture.isNull() || Picture.width() <= 0 || Picture.height() <= 0)
    return QImage();
  // Scaling by the shorter side leaves at least 30 pixels both ways for the crop. A 300 × 400
  // picture becomes 30 × 40, and the copy starts at (0, 5).
  const QImage Scaled = Picture.width() < Picture.height()
                          ? Picture.scaledToWidth(ThumbSide, Qt::SmoothTransformation)
                          : Picture.scaledToHeight(ThumbSide, Qt::SmoothTransformation);
  return Scaled.copy((Scaled.width() - ThumbSide) / 2, (Scaled.height() - ThumbSide) / 2, ThumbSide, ThumbSide)
    .convertToFormat(QImage::Format_RGB32);
}

QImage RoundMask()
{
  QImage Mask(ThumbSide, ThumbSide, QImage::Format_RGB32);
  Mask.fill(Qt::white);
  QPainter Painter(&Mask);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(Qt::black);
  Painter.drawEllipse(QRectF(0, 0, ThumbSide, ThumbSide));
  return Mask;
}

int RowHeight(const TRowMeasure& Row)
{
  // With a list height of 22 a card takes 2 × 22 + 1 = 45 pixels, or 49 for the first row.
  if (Row.CardMode)
    return 2 * Row.RowHeight + 1 + (Row.FirstVisible ? 4 : 0);
  // The photo height replaces the list height and is not added to it: a focused first row is 38 +
  // 2 = 40 high.
  const int Height = Row.PhotoColumn && Row.FocusedInFocusedList ? PhotoRowHeight : Row.RowHeight;
  return Height + (Row.FirstVisible ? 2 : 0);
}

int StatusImageIndex(bool Private, bool StatusReadOnly, bool ReadOnlyForUser)
{
  // Privacy is tested first, so ReadOnlyForUser plays no part for a private item. It also has no
  // effect without StatusReadOnly, where the result is -1.
  if (Private)
    return StatusReadOnly ? 3 : 34;
  if (StatusReadOnly)
    return ReadOnlyForUser ? 2 : 15;
  return -1;
}

QImage StatusImage(int Index)
{
  // A padlock: closed and dark for a private item, red where the item is locked against
  // changes, its shackle open for an item read-only to the others only.
  QColor Colour;
  bool Open = false;
  switch (Index)
  {
  case 34: Colour = QColor(70, 110, 160); break;
  case 3: Colour = QColor(190, 40, 40); break;
  case 2: Colour = QColor(205, 90, 30); break;
  case 15:
    Colour = QColor(130, 130, 130);
    Open = true;
    break;
  default: return QImage();
  }
  QImage Image(StatusImageSide, StatusImageSide, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(QPen(Colour, 1.6));
  Painter.setBrush(Qt::NoBrush);
  QPainterPath Shackle;
  // The closed shackle rises at x 11, arcs over to x 5 and comes down again. The open one is
  // shifted right and gets no left leg. The body is painted afterwards, from y 7.5, and covers the
  // ends at y 8.
  Shackle.moveTo(Open ? 11.5 : 11, 8);
  Shackle.lineTo(Open ? 11.5 : 11, 5);
  Shackle.arcTo(QRectF(Open ? 6.5 : 5, 1.5, 6, 6), 0, 180);
  if (!Open)
    Shackle.lineTo(5, 8);
  Painter.drawPath(Shackle);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(Colour);
  Painter.drawRoundedRect(QRectF(3, 7.5, 10, 7.5), 1.5, 1.5);
  return Image;
}

int FilterGlyph(bool Dark, bool Filtered)
{
  // TFilterGlyphs::Glyph splits this number again, so both must keep the same encoding: dark and
  // filtered is 2 + 1 = 3.
  return (Dark ? 2 : 0) + (Filtered ? 1 : 0);
}
}
