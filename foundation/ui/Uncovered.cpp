#include "foundation/ui/Uncovered.h"

#include "platform/desktop/XExposes.h"

#include <QApplication>
#include <QBackingStore>
#include <QWidget>
#include <QWindow>
#include <cmath>

namespace
{
// Area of a window in its device pixels, no larger than the backing store flushes of it: at a
// fractional scale its edges are rounded, and a pixel the flush may have left out is not claimed.
QRect DevicePixels(const QRect& Area, qreal Ratio)
{
  const QRect Scaled(qRound(Area.x() * Ratio), qRound(Area.y() * Ratio), qRound(Area.width() * Ratio),
                     qRound(Area.height() * Ratio));
  return Ratio == std::floor(Ratio) ? Scaled : Scaled.adjusted(1, 1, -1, -1);
}
}

void ShowUncovered(const QRect& Area)
{
  for (QWidget* Window : QApplication::topLevelWidgets())
  {
    QWindow* Handle = Window->windowHandle();
    if (!Window->isVisible() || Window->isMinimized() || !Handle || !Handle->isExposed())
      continue;
    // A window that composes children drawn by the GPU (a web view, say) keeps only its other
    // widgets in the backing store: flushing that alone would show a hole where those children
    // stand, so such a window waits for its expose.
    if (Handle->surfaceType() != QSurface::RasterSurface)
      continue;
    const QRect Uncovered = QRect(Window->mapFromGlobal(Area.topLeft()), Area.size()) & Window->rect();
    if (Uncovered.isEmpty())
      continue;
    QCoreApplication::sendPostedEvents(Window, QEvent::UpdateRequest);
    if (QBackingStore* Store = Window->backingStore())
    {
      // The server's expose of the part, when it made it before these pixels came, is dropped.
      const uint64_t Mark = XExposes::Mark();
      Store->flush(QRegion(Uncovered), Handle);
      XExposes::Shown(Handle->winId(), DevicePixels(Uncovered, Handle->devicePixelRatio()), Mark);
    }
  }
}
