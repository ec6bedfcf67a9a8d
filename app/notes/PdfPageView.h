#pragma once

#include "app/notes/InlinePdf.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QSet>

class QPdfDocument;
class QPdfPageRenderer;

// The pages of a PDF one under the other, drawn by Qt Pdf. Pages are rendered on Qt Pdf's
// worker as they come into sight, so a heavy page never holds the window; until its picture
// arrives a page shows blank. In select mode a drag over a page selects its text.
class TPdfPageView : public QAbstractScrollArea, public IPdfViewer
{
  Q_OBJECT

public:
  explicit TPdfPageView(QWidget* parent);
  ~TPdfPageView() override;

  void Clear() override;
  bool Load(const QByteArray& data) override;
  bool PasswordRequested() const override { return FPasswordRequested; }
  std::vector<TPdfPage> Pages() const override;
  QWidget* Widget() override { return this; }

  int CurrentPage() const override { return FCurrentPage; }
  void SetCurrentPage(int page) override;
  bool SelectMode() const override { return FSelectMode; }
  void SetSelectMode(bool on) override;
  bool HasSelection() const override;
  QString SelectedText() const override;
  void CopySelection() override;
  void ZoomBy(double factor) override;
  double Zoom() const override { return FZoom; }
  void RotateAll(int degrees) override;
  int Rotation() const override { return FRotation; }
  bool Print(QPrinter& printer, const std::function<bool(int done, int count)>& progress) override;

  // A page's place in the scrolled content, in pixels.
  QRect PageRect(int page) const;
  // Pages whose pictures have arrived for the present zoom and turn.
  int RenderedPages() const { return FImages.size(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  // The page's size on screen at the zoom, turned.
  QSize PageSize(int page) const;
  // Where a point of the view falls on a page, in the page's own points (unturned).
  QPointF ToPagePoints(int page, QPoint viewPoint) const;
  QPointF FromPagePoints(int page, QPointF points) const;
  int PageAt(QPoint viewPoint) const;
  void Relayout();
  void ForgetPictures();
  void Changed();

  QPdfDocument* FDocument;
  QPdfPageRenderer* FRenderer;
  QBuffer FBuffer;
  bool FPasswordRequested = false;
  std::vector<int> FTops;
  int FContentWidth = 0;
  int FCurrentPage = 0;
  bool FScrolling = false;
  double FZoom = 1;
  int FRotation = 0;
  bool FSelectMode = false;
  // The selection's page and where the drag started, in page points.
  int FSelectionPage = -1;
  QPointF FSelectionStart;
  QString FSelectedText;
  QList<QPolygonF> FSelectionBounds;
  QHash<int, QImage> FImages;
  QSet<int> FRequested;
};
