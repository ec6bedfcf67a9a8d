#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class TAttachment;
class QPrinter;
class QToolBar;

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

  // Browsing the pages, for the frame's bar; a viewer that cannot leaves them alone. Pages
  // count from 0.
  virtual int CurrentPage() const { return 0; }
  virtual void SetCurrentPage(int) {}
  // In select mode a drag selects text; otherwise it does nothing.
  virtual bool SelectMode() const { return false; }
  virtual void SetSelectMode(bool) {}
  virtual bool HasSelection() const { return false; }
  virtual QString SelectedText() const { return {}; }
  virtual void CopySelection() {}
  virtual void ZoomBy(double) {}
  virtual double Zoom() const { return 1; }
  // Turns every page by degrees clockwise (a multiple of 90).
  virtual void RotateAll(int) {}
  virtual int Rotation() const { return 0; }
  // Prints the pages; progress is told after each page and stops the print when it says false.
  // False when nothing was printed.
  virtual bool Print(QPrinter&, const std::function<bool(int done, int count)>&) { return false; }
  // Called when the current page changed.
  std::function<void()> OnPageChange;
};

// Makes the viewer of a frame; none is set until a viewer is built into the program.
using TPdfViewerFactory = std::function<std::unique_ptr<IPdfViewer>(QWidget* parent)>;
void SetPdfViewerFactory(TPdfViewerFactory factory);
// A viewer is installed: the program found Qt Pdf.
bool PdfViewerInstalled();

// The viewer of Qt Pdf, the one the program installs when it starts.
std::unique_ptr<IPdfViewer> MakeQtPdfViewer(QWidget* parent);

// Whether the note's pages show PDF attachments under their text: the notes' View menu switches
// it for the run.
extern bool NoteShowPDF;
// Whether the user is told of a PDF that is not shown because it asks for a password; the
// message's "do not show again" box clears it.
extern bool NotePDFPasswordWarning;
// The largest PDF shown under a note's text: a bigger one, linked or stored, is not read.
inline constexpr qint64 MaxInlinePdfBytes = 64 * 1024 * 1024;
// PDFs can be shown under a note's text: switched on and a viewer available.
bool CanShowPDF();

// The natural size of a frame showing pages (points, turned by their rotation) at dpi screen
// pixels per inch: as wide as the widest page and as tall as the tallest, each plus 80 pixels.
QSize PdfFrameSize(const std::vector<TPdfPage>& pages, double dpi);

// A viewer under the note's text with its bar (pages, file name, select, zoom, turn, print),
// and where it goes below the text's end. A file that cannot be shown leaves a message in
// place of the viewer.
class TFramePdf : public QWidget
{
  Q_OBJECT

public:
  explicit TFramePdf(QWidget* parent);

  IPdfViewer& Viewer() const { return *FViewer; }
  // Shows the attachment's name in the bar (the file itself is loaded by the page).
  void SetFileName(const QString& name);
  // The viewer's page and count, the name and the select mode's tick.
  void UpdateCaption();
  // Instead of the viewer (emptied): why the file is not shown. The frame takes its message's
  // natural size. ClearMessage brings the viewer back.
  void ShowMessage(const QString& text);
  void ClearMessage();
  bool HasMessage() const;
  QString Message() const;
  // The bar's height, for a frame sized by its pages.
  int BarHeight() const;

  void FirstMIClick();
  void PrevMIClick();
  void NextMIClick();
  void LastMIClick();
  void SelectModeMIClick();
  void ZoomInMIClick();
  void ZoomOutMIClick();
  void RotLeftMIClick();
  void PrintMIClick();
  void CopyMIClick();

  QWidget* TopPan;
  QToolBar* FirstPrevTB;
  QAction* FirstMI;
  QAction* PrevMI;
  QLabel* PageLbl;
  QToolBar* NextLastTB;
  QAction* NextMI;
  QAction* LastMI;
  QLabel* TitlePan;
  QToolBar* SelectTB;
  QAction* SelectModeMI;
  QToolBar* ZoomTB;
  QAction* ZoomOutMI;
  QAction* ZoomInMI;
  QToolBar* TopTB;
  QAction* RotLeftMI;
  QToolBar* TopTB2;
  QAction* PrintMI;
  QAction* CopyMI;
  QLabel* MessageLbl;

  // The attachment's file name, empty while the frame shows nothing.
  QString FFileName;
  // Its distance below the end of the text; -1 while it shows nothing.
  int FTopOffs = -1;
  // Its natural size.
  int FInitWidth = 0;
  int FInitHeight = 0;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void ElideTitle();

  std::unique_ptr<IPdfViewer> FViewer;
};

// What became of an attachment loaded into a frame.
enum class TPdfLoad
{
  Shown,
  // The frame tells why the file is not shown: too large, unreadable or damaged.
  Message,
  // The file asks for a password; the frame is left empty.
  Password
};

// Loads the attachment (a linked file or the vault's bytes, neither above MaxInlinePdfBytes)
// into the frame and sizes the frame for its pages at dpi, or for its message. Nothing of the
// attachment changes; a frame never keeps part of an earlier or a failed load.
TPdfLoad LoadPdfAttachment(TFramePdf& frame, TAttachment& attachment, double dpi);
