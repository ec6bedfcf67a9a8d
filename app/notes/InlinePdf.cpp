#include "app/notes/InlinePdf.h"

#include <algorithm>
#include <cmath>
#include <utility>

bool NoteShowPDF = false;

namespace
{
TPdfViewerFactory& Factory()
{
  static TPdfViewerFactory factory;
  return factory;
}

// The margin a frame keeps around its pages, pixels.
constexpr int FrameExtra = 80;
}  // namespace

void SetPdfViewerFactory(TPdfViewerFactory factory)
{
  Factory() = std::move(factory);
}

bool CanShowPDF()
{
  return NoteShowPDF && static_cast<bool>(Factory());
}

QSize PdfFrameSize(const std::vector<TPdfPage>& pages, double dpi)
{
  int width = FrameExtra;
  int height = FrameExtra;
  for (const TPdfPage& page : pages)
  {
    const bool turned = page.Rotation % 180 != 0;
    const double w = turned ? page.Points.height() : page.Points.width();
    const double h = turned ? page.Points.width() : page.Points.height();
    width = std::max(width, int(std::ceil(w * dpi / 72)) + FrameExtra);
    height = std::max(height, int(std::ceil(h * dpi / 72)) + FrameExtra);
  }
  return {width, height};
}

TFramePdf::TFramePdf(QWidget* parent) : QWidget(parent), FViewer(Factory()(this))
{
  setObjectName("FramePdf");
  hide();
}

void TFramePdf::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  if (QWidget* viewer = FViewer->Widget())
    viewer->setGeometry(rect());
}
