#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include "app/contacts/PicImpDialog.h"
#include "foundation/core/Picture.h"

// Dragging the crop square over a 4,000 x 3,000 photo: one mouse move, which repaints the
// preview at once. The goal is 16 ms a move, a frame at 60 Hz.
namespace
{
void AvatarCropDragRepaint(benchmark::State& State)
{
  QImage Image(4000, 3000, QImage::Format_RGB32);
  for (int y = 0; y < Image.height(); ++y)
  {
    auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(y));
    for (int x = 0; x < Image.width(); ++x)
      Line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
  }
  TPicture Picture;
  Picture.SetImage(Image);
  TPicImpDialog Dialog(Picture, nullptr);
  Dialog.show();
  QApplication::processEvents();
  QWidget& Preview = *Dialog.PicPB;
  const auto Send = [&](QEvent::Type Type, QPoint At) {
    QMouseEvent Event(Type, QPointF(At), QPointF(Preview.mapToGlobal(At)),
                      Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Preview, &Event);
  };
  Send(QEvent::MouseButtonPress, {150, 150});
  int Step = 0;
  for (auto _ : State)
    Send(QEvent::MouseMove, {150 + (Step++ % 101) - 50, 150});
  Send(QEvent::MouseButtonRelease, {150, 150});
}
BENCHMARK(AvatarCropDragRepaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}  // namespace
