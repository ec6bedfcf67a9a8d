#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

// A PDF shown under a note's text: the viewer it is shown in, and the frame that holds one.

// A page of a loaded PDF: its size in points and its rotation in degrees (0, 90, 180, 270).
struct TPdfPage
{
  QSizeF Points;
  int Rotation = 0;
};

// What the note's page needs of a PDF viewer; the viewer draws the pages itself.
class IPdfViewer
{
public:
  virtual ~IPdfViewer() = default;
  virtual void Clear() = 0;
  // False when the document cannot be shown, also when it asked for a password.
  virtual bool Load(const QByteArray& data) = 0;
  // The last Load stopped at a password request.
  virtual bool PasswordRequested() const = 0;
  virtual std::vector<TPdfPage> Pages() const = 0;
  virtual QWidget* Widget() = 0;
};

// Makes the viewer of a frame; none is set until a viewer is built into the program.
using TPdfViewerFactory = std::function<std::unique_ptr<IPdfViewer>(QWidget* parent)>;
void SetPdfViewerFactory(TPdfViewerFactory factory);

// Whether the note's pages show PDF attachments under their text (for the run; nothing in the
// program switches it on yet).
extern bool NoteShowPDF;
// PDFs can be shown under a note's text: switched on and a viewer available.
bool CanShowPDF();

// The natural size of a frame showing pages (points, turned by their rotation) at dpi screen
// pixels per inch: as wide as the widest page and as tall as the tallest, each plus 80 pixels.
QSize PdfFrameSize(const std::vector<TPdfPage>& pages, double dpi);

// A viewer under the note's text, with where it goes below the text's end.
class TFramePdf : public QWidget
{
  Q_OBJECT

public:
  explicit TFramePdf(QWidget* parent);

  IPdfViewer& Viewer() const { return *FViewer; }
  // The attachment's file name, empty while the frame shows nothing.
  QString FFileName;
  // Its distance below the end of the text; -1 while it shows nothing.
  int FTopOffs = -1;
  // Its natural size.
  int FInitWidth = 0;
  int FInitHeight = 0;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  std::unique_ptr<IPdfViewer> FViewer;
};
