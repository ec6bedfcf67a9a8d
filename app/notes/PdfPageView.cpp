/*
 * Shows the pages of a PDF below one another in a scrolled view, with zoom, turning, text
 * selection and printing. Load opens the document on the bytes in FBuffer, and Relayout derives
 * the tops of the pages and the scroll ranges from page sizes, zoom and rotation, so it has to run
 * again whenever one of these changes. Painting uses the pictures in FImages and requests the
 * lacking ones from the renderer, which delivers them later through pageRendered. FTops is empty
 * while no pages are laid out, and FScrolling marks scrolling done by the code rather than the
 * user.
 */
#include "app/notes/PdfPageView.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPdfSelection>
#include <QPrinter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace
{
// Room around and between the pages, pixels.
constexpr int PageGap = 6;
constexpr double MinZoom = 0.1;
constexpr double MaxZoom = 8;

// Handles the same four turns as ToPagePoints and FromPagePoints; the three must agree, or
// selections would not lie on the text shown.
QPdfDocumentRenderOptions::Rotation RenderRotation(int degrees)
{
  switch (degrees)
  {
    case 90:
      return QPdfDocumentRenderOptions::Rotation::Clockwise90;
    case 180:
      return QPdfDocumentRenderOptions::Rotation::Clockwise180;
    case 270:
      return QPdfDocumentRenderOptions::Rotation::Clockwise270;
    default:
      return QPdfDocumentRenderOptions::Rotation::None;
  }
}
}  // namespace

std::unique_ptr<IPdfViewer> MakeQtPdfViewer(QWidget* parent)
{
  return std::make_unique<TPdfPageView>(parent);
}

TPdfPageView::TPdfPageView(QWidget* parent)
  : QAbstractScrollArea(parent), FDocument(new QPdfDocument(this)), FRenderer(new QPdfPageRenderer(this))
{
  setObjectName("PDF");
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setBackgroundRole(QPalette::Window);
  FRenderer->setDocument(FDocument);
  FRenderer->setRenderMode(QPdfPageRenderer::RenderMode::MultiThreaded);
  connect(FRenderer, &QPdfPageRenderer::pageRendered, this,
          [this](int page, QSize size, const QImage& image, QPdfDocumentRenderOptions options, quint64) {
            // Taken off the list even if the picture is then dropped, so that a later paint can
            // request the page again. The rotation is compared besides the size because a half
            // turn leaves the size as it was.
            FRequested.remove(page);
            // A picture for an older zoom or turn is not this page's any more.
            if (page >= int(FTops.size()) || size != PageSize(page) ||
                options.rotation() != RenderRotation(FRotation))
              return;
            FImages.insert(page, image);
            viewport()->update(PageRect(page).translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value()));
          });
}

// Both objects are children of the view, whose own cleanup would come later and in an order not
// set here. The deleted renderer leaves the child list, so it is not deleted twice.
TPdfPageView::~TPdfPageView()
{
  // The renderer's worker reads the document: it stops before the document goes.
  delete FRenderer;
}

void TPdfPageView::Clear()
{
  // The document reads from FBuffer, so it closes first; the buffer in turn must be closed before
  // it takes new data. Zoom and rotation are left alone and carry over to the next document.
  FDocument->close();
  FBuffer.close();
  FBuffer.setData(QByteArray());
  FPasswordRequested = false;
  FCurrentPage = 0;
  FSelectionPage = -1;
  FSelectedText.clear();
  FSelectionBounds.clear();
  ForgetPictures();
  Relayout();
}

// Whatever was shown before is gone even when loading fails. FPasswordRequested then tells a
// missing or wrong password from other failures. A document that opens but has no pages also
// returns false.
bool TPdfPageView::Load(const QByteArray& data)
{
  Clear();
  FBuffer.setData(data);
  FBuffer.open(QIODevice::ReadOnly);
  FDocument->load(&FBuffer);
  // All the bytes are there: the document is read at once, never waiting for more.
  if (FDocument->status() != QPdfDocument::Status::Ready)
  {
    FPasswordRequested = FDocument->error() == QPdfDocument::Error::IncorrectPassword;
    FDocument->close();
    FBuffer.close();
    Relayout();
    return false;
  }
  Relayout();
  // Comes after Relayout, so that a listener asking for pages or positions meets the new layout.
  Changed();
  return FDocument->pageCount() > 0;
}

std::vector<TPdfPage> TPdfPageView::Pages() const
{
  std::vector<TPdfPage> pages;
  for (int page = 0; page < FDocument->pageCount(); ++page)
    pages.push_back({FDocument->pagePointSize(page), 0});
  return pages;
}

// The page's size in view pixels as shown, turn included. PDF points are 1/72 inch: 595 x 842
// points at zoom 1 and 96 dpi give 793 x 1123, and after a quarter turn 1123 x 793. At least one
// pixel per side remains, so a tiny page still has a picture to render.
QSize TPdfPageView::PageSize(int page) const
{
  const QSizeF points = FDocument->pagePointSize(page);
  const double scale = FZoom * logicalDpiY() / 72.0;
  QSize size(qRound(points.width() * scale), qRound(points.height() * scale));
  if (FRotation % 180 != 0)
    size.transpose();
  return size.expandedTo(QSize(1, 1));
}

// In content coordinates, before scrolling; callers subtract the scroll bar values to get a place
// in the view. A page that is not laid out gives an empty rectangle.
QRect TPdfPageView::PageRect(int page) const
{
  if (page < 0 || page >= int(FTops.size()))
    return {};
  const QSize size = PageSize(page);
  return QRect(QPoint((FContentWidth - size.width()) / 2, FTops[size_t(page)]), size);
}

void TPdfPageView::Relayout()
{
  FTops.clear();
  int top = PageGap;
  FContentWidth = 0;
  for (int page = 0; page < FDocument->pageCount(); ++page)
  {
    // Two pages 1123 high get the tops 6 and 1135, and top ends at 2264; a view 800 high then
    // scrolls from 0 to 1464.
    FTops.push_back(top);
    const QSize size = PageSize(page);
    top += size.height() + PageGap;
    FContentWidth = std::max(FContentWidth, size.width() + 2 * PageGap);
  }
  // Narrower pages stand in the middle of a wider view.
  FContentWidth = std::max(FContentWidth, viewport()->width());
  // A smaller range can make a scroll bar move its value, which calls scrollContentsBy; the flag
  // keeps that from changing the current page.
  FScrolling = true;
  verticalScrollBar()->setRange(0, std::max(0, top - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setRange(0, std::max(0, FContentWidth - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(20);
  FScrolling = false;
  viewport()->update();
}

// Needed whenever zoom, rotation or document changes. Requests still under way are not stopped;
// their results are checked on arrival.
void TPdfPageView::ForgetPictures()
{
  FImages.clear();
  FRequested.clear();
}

void TPdfPageView::Changed()
{
  if (OnPageChange)
    OnPageChange();
}

void TPdfPageView::SetCurrentPage(int page)
{
  if (FTops.empty())
    return;
  page = std::clamp(page, 0, int(FTops.size()) - 1);
  // The last pages may not reach the top of the view, because the scroll range ends earlier. With
  // the flag set, the page asked for still becomes the current one, instead of the one found at
  // the view's middle.
  FScrolling = true;
  verticalScrollBar()->setValue(FTops[size_t(page)] - PageGap);
  FScrolling = false;
  if (page != FCurrentPage)
  {
    FCurrentPage = page;
    Changed();
  }
}

void TPdfPageView::scrollContentsBy(int dx, int dy)
{
  QAbstractScrollArea::scrollContentsBy(dx, dy);
  if (FScrolling || FTops.empty())
    return;
  // Scrolled by the user: the current page is the one at the view's middle, the last at the
  // end of the scroll.
  const QScrollBar* bar = verticalScrollBar();
  int page = PageAt(QPoint(viewport()->width() / 2, viewport()->height() / 2));
  // A short last page might never reach the middle of the view, so the end of the scroll counts as
  // reaching it. The test for a maximum above 0 leaves out documents that fit the view whole.
  if (bar->value() == bar->maximum() && bar->maximum() > 0)
    page = int(FTops.size()) - 1;
  if (page >= 0 && page != FCurrentPage)
  {
    FCurrentPage = page;
    Changed();
  }
}

// Searches from the last page up, and the gap above a page belongs to that page: with tops 6 and
// 1135, y 1129 is on page 1 and y 1128 on page 0. A point beside a page counts as on it; -1 comes
// only when there are no pages.
int TPdfPageView::PageAt(QPoint viewPoint) const
{
  const int y = viewPoint.y() + verticalScrollBar()->value();
  for (int page = int(FTops.size()) - 1; page >= 0; --page)
    if (FTops[size_t(page)] - PageGap <= y)
      return page;
  return FTops.empty() ? -1 : 0;
}

void TPdfPageView::SetSelectMode(bool on)
{
  FSelectMode = on;
  viewport()->setCursor(on ? Qt::IBeamCursor : Qt::ArrowCursor);
}

bool TPdfPageView::HasSelection() const
{
  return !FSelectedText.isEmpty();
}

QString TPdfPageView::SelectedText() const
{
  return FSelectedText;
}

void TPdfPageView::CopySelection()
{
  if (HasSelection())
    QApplication::clipboard()->setText(FSelectedText);
}

void TPdfPageView::ZoomBy(double factor)
{
  const double zoom = std::clamp(FZoom * factor, MinZoom, MaxZoom);
  // At a limit nothing is rendered anew: 8 * 1.25 is clamped back to 8.
  if (zoom == FZoom)
    return;
  const int page = FCurrentPage;
  FZoom = zoom;
  ForgetPictures();
  Relayout();
  SetCurrentPage(page);
}

void TPdfPageView::RotateAll(int degrees)
{
  // The remainder of a negative number is negative in C++, hence the added 360: from 0, a turn by
  // -90 gives -90, then 270.
  FRotation = ((FRotation + degrees) % 360 + 360) % 360;
  const int page = FCurrentPage;
  ForgetPictures();
  FSelectionBounds.clear();
  Relayout();
  SetCurrentPage(page);
}

// Turns a place in the view into points of the unturned page, undoing scroll, page position,
// rotation and zoom in that order. A page of 100 x 200 pixels turned by 90 shows as 200 x 100; its
// upper right corner (200, 0) becomes (0, 200 - 200), the upper left corner of the unturned page.
QPointF TPdfPageView::ToPagePoints(int page, QPoint viewPoint) const
{
  const QRect rect = PageRect(page);
  const QPointF inPage = QPointF(viewPoint + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value())) -
                         QPointF(rect.topLeft());
  const double scale = FZoom * logicalDpiY() / 72.0;
  const double w = rect.width();
  const double h = rect.height();
  QPointF turned;
  switch (FRotation)
  {
    case 90:
      turned = QPointF(inPage.y(), w - inPage.x());
      break;
    case 180:
      turned = QPointF(w - inPage.x(), h - inPage.y());
      break;
    case 270:
      turned = QPointF(h - inPage.y(), inPage.x());
      break;
    default:
      turned = inPage;
  }
  return turned / scale;
}

// The inverse of ToPagePoints, its steps in reverse order: in the same example (0, 0) goes back to
// (200, 0). A change to a case in one needs its counterpart in the other.
QPointF TPdfPageView::FromPagePoints(int page, QPointF points) const
{
  const QRect rect = PageRect(page);
  const double scale = FZoom * logicalDpiY() / 72.0;
  const QPointF p = points * scale;
  const double w = rect.width();
  const double h = rect.height();
  QPointF inPage;
  switch (FRotation)
  {
    case 90:
      inPage = QPointF(w - p.y(), p.x());
      break;
    case 180:
      inPage = QPointF(w - p.x(), h - p.y());
      break;
    case 270:
      inPage = QPointF(p.y(), h - p.x());
      break;
    default:
      inPage = p;
  }
  return inPage + QPointF(rect.topLeft()) - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TPdfPageView::mousePressEvent(QMouseEvent* event)
{
  if (!FSelectMode || event->button() != Qt::LeftButton)
    return QAbstractScrollArea::mousePressEvent(event);
  // A selection stays on the page where it began: the moves that follow are measured against this
  // page even when the mouse is over another. Its start is kept in page points, so scrolling
  // during the drag does not shift it.
  FSelectionPage = PageAt(event->position().toPoint());
  FSelectedText.clear();
  FSelectionBounds.clear();
  if (FSelectionPage >= 0)
    FSelectionStart = ToPagePoints(FSelectionPage, event->position().toPoint());
  viewport()->update();
}

void TPdfPageView::mouseMoveEvent(QMouseEvent* event)
{
  if (!FSelectMode || FSelectionPage < 0 || !(event->buttons() & Qt::LeftButton))
    return QAbstractScrollArea::mouseMoveEvent(event);
  const QPdfSelection selection =
    FDocument->getSelection(FSelectionPage, FSelectionStart, ToPagePoints(FSelectionPage, event->position().toPoint()));
  FSelectedText = selection.isValid() ? selection.text() : QString();
  FSelectionBounds = selection.isValid() ? selection.bounds() : QList<QPolygonF>();
  viewport()->update();
}

void TPdfPageView::mouseReleaseEvent(QMouseEvent* event)
{
  if (!FSelectMode)
    return QAbstractScrollArea::mouseReleaseEvent(event);
  mouseMoveEvent(event);
}

void TPdfPageView::resizeEvent(QResizeEvent* event)
{
  QAbstractScrollArea::resizeEvent(event);
  // The page the counter shows stays in sight as the view changes its size.
  Relayout();
  if (FCurrentPage < int(FTops.size()))
  {
    FScrolling = true;
    verticalScrollBar()->setValue(FTops[size_t(FCurrentPage)] - PageGap);
    FScrolling = false;
  }
}

void TPdfPageView::paintEvent(QPaintEvent* event)
{
  QPainter painter(viewport());
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
  // The area to repaint in content coordinates, so that pages outside it are neither drawn nor
  // requested from the renderer.
  const QRect seen = event->rect().translated(scroll);
  for (int page = 0; page < int(FTops.size()); ++page)
  {
    const QRect rect = PageRect(page);
    if (!rect.intersects(seen))
      continue;
    const QRect onView = rect.translated(-scroll);
    painter.fillRect(onView, Qt::white);
    painter.setPen(palette().color(QPalette::Mid));
    // The outline lies one pixel outside the page on all sides, so the picture does not cover it.
    painter.drawRect(onView.adjusted(-1, -1, 0, 0));
    const auto image = FImages.constFind(page);
    if (image != FImages.constEnd())
      painter.drawImage(onView.topLeft(), *image);
    else if (!FRequested.contains(page))
    {
      // Until the picture arrives the page stays white. FRequested keeps further paints from
      // asking for the same page again meanwhile.
      QPdfDocumentRenderOptions options;
      options.setRotation(RenderRotation(FRotation));
      FRequested.insert(page);
      FRenderer->requestPage(page, rect.size(), options);
    }
  }
  if (FSelectionPage >= 0 && !FSelectionBounds.isEmpty())
  {
    QColor mark = palette().color(QPalette::Highlight);
    mark.setAlpha(90);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QPolygonF& bound : FSelectionBounds)
    {
      QPolygonF onView;
      // The bounds are kept in page points and converted at each paint, so the mark follows
      // scrolling and zoom.
      for (const QPointF& point : bound)
        onView << FromPagePoints(FSelectionPage, point);
      QPainterPath path;
      path.addPolygon(onView);
      painter.fillPath(path, mark);
    }
  }
}

// Returns false when there are no pages, when the printer cannot start or go on, or when progress
// returns false, which also aborts the job. Progress is called after each page with the number
// done, starting at 1.
bool TPdfPageView::Print(QPrinter& printer, const std::function<bool(int done, int count)>& progress)
{
  const int count = FDocument->pageCount();
  if (count == 0)
    return false;
  QPainter painter;
  if (!painter.begin(&printer))
    return false;
  QPdfDocumentRenderOptions options;
  options.setRotation(RenderRotation(FRotation));
  for (int page = 0; page < count; ++page)
  {
    // Starting the painter already opens the first page, so a new one is needed only from the
    // second on.
    if (page > 0 && !printer.newPage())
      return false;
    // Each page fills the printable area as far as its shape lets it, at the printer's own
    // resolution.
    const QRect area = painter.viewport();
    QSizeF points = FDocument->pagePointSize(page);
    if (FRotation % 180 != 0)
      points.transpose();
    // Scaling to the area also enlarges small pages, so the resolution only makes the proportions
    // more exact. At 300 dpi, 595 x 842 points are 2479 x 3508 pixels; in an area of 2000 x 2000
    // that becomes 1413 x 2000, drawn 293 from the left edge of the area.
    const QSize size = QSizeF(points * printer.resolution() / 72.0).toSize().scaled(area.size(), Qt::KeepAspectRatio);
    const QImage image = FDocument->render(page, size.expandedTo(QSize(1, 1)), options);
    painter.drawImage(QPoint(area.x() + (area.width() - size.width()) / 2, area.y()), image);
    if (progress && !progress(page + 1, count))
    {
      printer.abort();
      return false;
    }
  }
  return painter.end();
}
