/*
 * Holds each picture twice, in colour and greyed, so that Draw only has to pick one. Add fills
 * both lists together, which keeps their indexes equal.
 */
#include "controls/tabs/TabImages.h"

#include <QPainter>

void TZELKTabImageList::Add(const QImage& image)
{
  QImage scaled = image.size() == FSize ? image : image.scaled(FSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The loop below reads pixels as QRgb with unmultiplied alpha, which needs this format.
  scaled = scaled.convertToFormat(QImage::Format_ARGB32);
  QImage grey = scaled;
  for (int y = 0; y < grey.height(); ++y)
  {
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x)
    {
      // Black becomes 128 and white stays 255; alpha is kept.
      const int g = qGray(line[x]);
      // Lighter than plain grey, as a disabled picture is expected to look.
      const int v = 128 + g / 2;
      line[x] = qRgba(v, v, v, qAlpha(line[x]));
    }
  }
  FImages.push_back(std::move(scaled));
  FGreyed.push_back(std::move(grey));
}

void TZELKTabImageList::Draw(QPainter& canvas, QPoint topLeft, int index, bool enabled) const
{
  // An index without a picture, such as a tab's default -1, draws nothing.
  if (index < 0 || index >= Count())
    return;
  canvas.drawImage(topLeft, enabled ? FImages[index] : FGreyed[index]);
}
