/*
 * Paints images of a TImageList and decides at each call whether to whiten them. DrawImage samples
 * the background, and ColorDistance and ImageColorDistance, which averages the same measure over
 * the image, tell whether the icon would be lost on it.
 */
#include "foundation/ui/IconContrast.h"

#include "foundation/core/ImageList.h"
#include "foundation/ui/CustomDraw.h"

#include <QImage>
#include <QPainter>
#include <cmath>

namespace
{
constexpr double DarkBackground = 80;
constexpr double CloseToBackground = 110;

// The image in white where it is drawn, its alpha kept.
QImage Whitened(const QImage& image)
{
  QImage white = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&white);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(white.rect(), Qt::white);
  return white;
}
}

double ColorDistance(TColor a, TColor b)
{
  const TColor x = ColorToRGB(a);
  const TColor y = ColorToRGB(b);
  const float red = 0.764706f * (int(x & 0xFF) - int(y & 0xFF));
  const float green = 1.52941f * (int((x >> 8) & 0xFF) - int((y >> 8) & 0xFF));
  const float blue = 0.254902f * (int((x >> 16) & 0xFF) - int((y >> 16) & 0xFF));
  return std::sqrt(double(red) * red + double(green) * green + double(blue) * blue);
}

int ImageColorDistance(const TImageList& images, int index, TColor color)
{
  if (index < 0 || index >= images.Count())
    return 0;
  // The conversion guarantees 32-bit pixels, which the cast to QRgb below relies on.
  const QImage image = images.Image(index).convertToFormat(QImage::Format_ARGB32);
  double sum = 0;
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
  {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(line[x]) == 255)
      {
        sum += ColorDistance(color, QColorToColor(QColor::fromRgb(line[x])));
        ++count;
      }
  }
  return count == 0 ? 0 : int(std::lround(sum / count));
}

void DrawImage(QPainter& canvas, const TImageList& images, int index, bool force, int top, int left)
{
  if (index < 0 || index >= images.Count())
    return;
  const QImage& image = images.Image(index);
  bool white = false;
  if (images.Toolbar)
  {
    white = force;
    if (!white)
    {
      const TColor back = CanvasPixel(canvas, left + 2, top + 2);
      // The cheap test comes first, as the second walks every pixel. A grey of 200 per channel is
      // about 95 from white and already counts as dark. An image without fully opaque pixels
      // averages 0, so it turns white on any dark background.
      white =
        ColorDistance(back, clWhite) > DarkBackground && ImageColorDistance(images, index, back) < CloseToBackground;
    }
  }
  canvas.drawImage(QPoint(left, top), white ? Whitened(image) : image);
}
