#include "app/contacts/ContactsPaint.h"

#include <QPainter>
#include <cmath>

namespace ContactsPaint
{
QRgb BlendColors(QRgb Screen, QRgb Photo, int M)
{
  const auto Mix = [M](int S, int P) { return int(std::lround((M * S + (255 - M) * P) / 255.0)); };
  return qRgba(Mix(qRed(Screen), qRed(Photo)), Mix(qGreen(Screen), qGreen(Photo)), Mix(qBlue(Screen), qBlue(Photo)),
               qAlpha(Screen));
}

void DrawMasked(QImage& Screen, const QImage& Photo, const QImage& Mask)
{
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
  if (Row.CardMode)
    return 2 * Row.RowHeight + 1 + (Row.FirstVisible ? 4 : 0);
  const int Height = Row.PhotoColumn && Row.FocusedInFocusedList ? PhotoRowHeight : Row.RowHeight;
  return Height + (Row.FirstVisible ? 2 : 0);
}

int FilterGlyph(bool Dark, bool Filtered)
{
  return (Dark ? 2 : 0) + (Filtered ? 1 : 0);
}
}
