/*
 * Shows a PDF attachment in a frame with its own toolbar, using a viewer made by a registered
 * factory. LoadPdfAttachment gets the bytes under a size limit, hands them to the viewer and sizes
 * the frame to the pages, or to a message when loading fails. The toolbar handlers pass their work
 * to the viewer, and UpdateCaption copies the viewer's state back to the page label and buttons. A
 * visible viewer and a message exclude each other: ShowMessage and ClearMessage switch between
 * them.
 */
#include "app/notes/InlinePdf.h"

#include "foundation/core/LangTexts.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/StatusForm.h"
#include "model/items/Attachment.h"
#include "platform/core/Exception.h"
#include "relations/report/PreviewGlyphs.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

bool NoteShowPDF = false;
bool NotePDFPasswordWarning = false;

namespace
{
// Kept inside a function so that it is constructed at first use, whatever the order in which
// static objects are set up.
TPdfViewerFactory& Factory()
{
  static TPdfViewerFactory factory;
  return factory;
}

// The margin a frame keeps around its pages, pixels.
constexpr int FrameExtra = 80;

constexpr int PrintText = /*lang*/ 8900;
constexpr int RotLeftText = /*lang*/ 8901;
constexpr int SelectModeText = /*lang*/ 8903;
constexpr int FirstText = /*lang*/ 8904;
constexpr int PrevText = /*lang*/ 8905;
constexpr int NextText = /*lang*/ 8906;
constexpr int LastText = /*lang*/ 8907;
constexpr int ZoomOutText = /*lang*/ 8908;
constexpr int ZoomInText = /*lang*/ 8909;
constexpr int CopyText = /*lang*/ 114;
constexpr int DamagedText = /*lang*/ 8916;
constexpr int TooLargeText = /*lang*/ 8917;
constexpr double ZoomStep = 1.25;

QToolBar* NewBar(QWidget* parent, const char* name)
{
  auto* bar = new QToolBar(parent);
  bar->setObjectName(name);
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->setIconSize(QSize(SPix(parent, 16), SPix(parent, 16)));
  return bar;
}

QAction* NewButton(QToolBar* bar, const char* name, const QIcon& icon, int text)
{
  // The action starts without text; its caption is tied to the language text by the tag below.
  QAction* action = bar->addAction(icon, QString());
  action->setObjectName(name);
  SetLangTag(action, text);
  // The ampersand marks a menu shortcut key and would show up as a plain character in a tooltip.
  action->setToolTip(GetLangStr(text).remove(u'&'));
  return action;
}
}  // namespace

void SetPdfViewerFactory(TPdfViewerFactory factory)
{
  Factory() = std::move(factory);
}

bool PdfViewerInstalled()
{
  return static_cast<bool>(Factory());
}

bool CanShowPDF()
{
  // Both are needed: the setting starts as false, and without a factory a TFramePdf cannot be
  // built.
  return NoteShowPDF && PdfViewerInstalled();
}

// Finds a size that holds the widest and the tallest page, which may be two different pages.
// Points are 1/72 inch, so a 612 by 792 page at 96 dpi needs 816 by 1056 pixels, and 896 by 1136
// with the margin. An empty list gives just the margin, 80 by 80.
QSize PdfFrameSize(const std::vector<TPdfPage>& pages, double dpi)
{
  int width = FrameExtra;
  int height = FrameExtra;
  for (const TPdfPage& page : pages)
  {
    // Pages turned by 90 or 270 degrees lie on their side, so their width and height change
    // places; 0 and 180 keep them.
    const bool turned = page.Rotation % 180 != 0;
    const double w = turned ? page.Points.height() : page.Points.width();
    const double h = turned ? page.Points.width() : page.Points.height();
    width = std::max(width, int(std::ceil(w * dpi / 72)) + FrameExtra);
    height = std::max(height, int(std::ceil(h * dpi / 72)) + FrameExtra);
  }
  return {width, height};
}

// Needs a factory to be set already, since calling an empty std::function throws. The frame starts
// hidden, with the viewer and the message label sharing the space below the bar.
TFramePdf::TFramePdf(QWidget* parent) : QWidget(parent), FViewer(Factory()(this))
{
  setObjectName("FramePdf");
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  TopPan = new QWidget(this);
  TopPan->setObjectName("TopPan");
  TopPan->setFixedHeight(SPix(this, 32));
  auto* bar = new QHBoxLayout(TopPan);
  const int padding = SPix(this, 5);
  bar->setContentsMargins(padding, 0, padding, 0);
  bar->setSpacing(0);
  QStyle* style = this->style();
  FirstPrevTB = NewBar(TopPan, "FirstPrevTB");
  FirstMI = NewButton(FirstPrevTB, "FirstMI", style->standardIcon(QStyle::SP_MediaSkipBackward), FirstText);
  PrevMI = NewButton(FirstPrevTB, "PrevMI", style->standardIcon(QStyle::SP_MediaSeekBackward), PrevText);
  PageLbl = new QLabel(QStringLiteral("0 / 0"), TopPan);
  PageLbl->setObjectName("PageLbl");
  PageLbl->setAlignment(Qt::AlignCenter);
  PageLbl->setMinimumWidth(SPix(this, 56));
  NextLastTB = NewBar(TopPan, "NextLastTB");
  NextMI = NewButton(NextLastTB, "NextMI", style->standardIcon(QStyle::SP_MediaSeekForward), NextText);
  LastMI = NewButton(NextLastTB, "LastMI", style->standardIcon(QStyle::SP_MediaSkipForward), LastText);
  TitlePan = new QLabel(TopPan);
  TitlePan->setObjectName("TitlePan");
  TitlePan->setMinimumWidth(0);
  // Ignoring the text's own width keeps a long file name from widening the bar; the stretch of 1
  // below gives the title whatever room is left, and ElideTitle fits the text into it.
  TitlePan->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  TitlePan->setContentsMargins(padding, 0, padding, 0);
  SelectTB = NewBar(TopPan, "SelectTB");
  SelectModeMI = NewButton(SelectTB, "SelectModeMI", GlyphIcon(this, TPreviewGlyph::SelectText), SelectModeText);
  SelectModeMI->setCheckable(true);
  ZoomTB = NewBar(TopPan, "ZoomTB");
  ZoomOutMI = NewButton(ZoomTB, "ZoomOutMI", GlyphIcon(this, TPreviewGlyph::ZoomOut), ZoomOutText);
  ZoomInMI = NewButton(ZoomTB, "ZoomInMI", GlyphIcon(this, TPreviewGlyph::ZoomIn), ZoomInText);
  TopTB = NewBar(TopPan, "TopTB");
  RotLeftMI = NewButton(TopTB, "RotLeftMI", GlyphIcon(this, TPreviewGlyph::RotateLeft), RotLeftText);
  TopTB2 = NewBar(TopPan, "TopTB2");
  PrintMI = NewButton(TopTB2, "PrintMI", GlyphIcon(this, TPreviewGlyph::Printer), PrintText);
  for (QWidget* item : std::initializer_list<QWidget*>{FirstPrevTB, PageLbl, NextLastTB})
    bar->addWidget(item);
  bar->addWidget(TitlePan, 1);
  for (QWidget* item : std::initializer_list<QWidget*>{SelectTB, ZoomTB, TopTB, TopTB2})
    bar->addWidget(item);
  layout->addWidget(TopPan);

  if (QWidget* viewer = FViewer->Widget())
    layout->addWidget(viewer, 1);
  MessageLbl = new QLabel(this);
  MessageLbl->setObjectName("MessageLbl");
  MessageLbl->setWordWrap(true);
  MessageLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  MessageLbl->setContentsMargins(padding * 2, padding * 2, padding * 2, padding * 2);
  MessageLbl->hide();
  layout->addWidget(MessageLbl, 1);

  CopyMI = new QAction(this);
  CopyMI->setObjectName("CopyMI");
  SetLangTag(CopyMI, CopyText);
  CopyMI->setShortcut(QKeySequence::Copy);
  // Ctrl+C then works while the focus is in the frame or in a child such as the viewer, but not
  // elsewhere in the window. The action must be added to the frame for this to take effect.
  CopyMI->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(CopyMI);

  connect(FirstMI, &QAction::triggered, this, &TFramePdf::FirstMIClick);
  connect(PrevMI, &QAction::triggered, this, &TFramePdf::PrevMIClick);
  connect(NextMI, &QAction::triggered, this, &TFramePdf::NextMIClick);
  connect(LastMI, &QAction::triggered, this, &TFramePdf::LastMIClick);
  connect(SelectModeMI, &QAction::triggered, this, &TFramePdf::SelectModeMIClick);
  connect(ZoomInMI, &QAction::triggered, this, &TFramePdf::ZoomInMIClick);
  connect(ZoomOutMI, &QAction::triggered, this, &TFramePdf::ZoomOutMIClick);
  connect(RotLeftMI, &QAction::triggered, this, &TFramePdf::RotLeftMIClick);
  connect(PrintMI, &QAction::triggered, this, &TFramePdf::PrintMIClick);
  connect(CopyMI, &QAction::triggered, this, &TFramePdf::CopyMIClick);
  // The viewer may change its page by itself, for example on scrolling, and the label has to
  // follow.
  FViewer->OnPageChange = [this] { UpdateCaption(); };
  hide();
}

int TFramePdf::BarHeight() const
{
  return TopPan->height();
}

void TFramePdf::SetFileName(const QString& name)
{
  // An unchanged name skips the caption update, so code that loads new content under the same name
  // must call UpdateCaption itself.
  if (name == FFileName)
    return;
  FFileName = name;
  UpdateCaption();
}

void TFramePdf::UpdateCaption()
{
  TitlePan->setToolTip(FFileName);
  ElideTitle();
  // While a message shows, the count is 0, so the label reads "0 / 0" and the buttons are
  // disabled. Otherwise the viewer's page index, which starts at 0, is shown plus one: index 2 of
  // 10 pages reads "3 / 10".
  const int count = HasMessage() ? 0 : int(FViewer->Pages().size());
  PageLbl->setText(QStringLiteral("%1 / %2").arg(count > 0 ? FViewer->CurrentPage() + 1 : 0).arg(count));
  // A checkable action flips itself when clicked; setting it from the viewer keeps the two in
  // step.
  SelectModeMI->setChecked(FViewer->SelectMode());
  for (QAction* action : {FirstMI, PrevMI, NextMI, LastMI, SelectModeMI, ZoomInMI, ZoomOutMI, RotLeftMI, PrintMI})
    action->setEnabled(count > 0);
}

void TFramePdf::ElideTitle()
{
  // Cuts the stored name anew each time instead of the label's text, so characters come back when
  // the frame gets wider.
  const QString name = QFileInfo(FFileName).fileName();
  TitlePan->setText(TitlePan->fontMetrics().elidedText(name, Qt::ElideRight, std::max(0, TitlePan->contentsRect().width())));
}

void TFramePdf::ShowMessage(const QString& text)
{
  // Drops the old document before its widget is hidden. The label has to be shown before
  // UpdateCaption runs, because HasMessage reads its state.
  FViewer->Clear();
  if (QWidget* viewer = FViewer->Widget())
    viewer->hide();
  MessageLbl->setText(text);
  MessageLbl->show();
  UpdateCaption();
}

void TFramePdf::ClearMessage()
{
  MessageLbl->clear();
  MessageLbl->hide();
  if (QWidget* viewer = FViewer->Widget())
    viewer->show();
}

bool TFramePdf::HasMessage() const
{
  // Asks for the label's own hidden flag, not isVisible, which would be false for as long as the
  // frame itself is hidden.
  return !MessageLbl->isHidden();
}

QString TFramePdf::Message() const
{
  return HasMessage() ? MessageLbl->text() : QString();
}

void TFramePdf::FirstMIClick()
{
  FViewer->SetCurrentPage(0);
  UpdateCaption();
}

void TFramePdf::PrevMIClick()
{
  if (FViewer->CurrentPage() > 0)
    FViewer->SetCurrentPage(FViewer->CurrentPage() - 1);
  UpdateCaption();
}

void TFramePdf::NextMIClick()
{
  if (FViewer->CurrentPage() + 1 < int(FViewer->Pages().size()))
    FViewer->SetCurrentPage(FViewer->CurrentPage() + 1);
  UpdateCaption();
}

void TFramePdf::LastMIClick()
{
  // UpdateCaption keeps the button disabled without pages, so a click does not ask for page -1.
  FViewer->SetCurrentPage(int(FViewer->Pages().size()) - 1);
  UpdateCaption();
}

void TFramePdf::SelectModeMIClick()
{
  FViewer->SetSelectMode(!FViewer->SelectMode());
  UpdateCaption();
}

void TFramePdf::ZoomInMIClick()
{
  FViewer->ZoomBy(ZoomStep);
}

void TFramePdf::ZoomOutMIClick()
{
  // The inverse factor, 0.8, so one step in and one step out cancel: 1.25 × 0.8 = 1.
  FViewer->ZoomBy(1 / ZoomStep);
}

void TFramePdf::RotLeftMIClick()
{
  // Three quarters of a turn end where a single quarter turn the other way does.
  FViewer->RotateAll(270);
}

void TFramePdf::PrintMIClick()
{
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted)
    return;
  const int count = int(FViewer->Pages().size());
  // Rendering the pages for the printer takes a while: the user sees it and may stop it.
  TStatusForm status(window(), PrintMI->text().remove(u'&'), QFileInfo(FFileName).fileName(), count, true);
  bool cancelled = false;
  status.OnCancel = [&cancelled] { cancelled = true; };
  status.show();
  // Printing runs on this thread, so the callback handles waiting events itself; without that the
  // status window would not repaint and a click on its cancel button would not arrive. Returning
  // false tells the viewer to stop.
  FViewer->Print(printer, [&](int done, int) {
    status.SetBar(done * 100);
    QApplication::processEvents();
    return !cancelled;
  });
}

void TFramePdf::CopyMIClick()
{
  FViewer->CopySelection();
}

void TFramePdf::contextMenuEvent(QContextMenuEvent* event)
{
  CopyMI->setEnabled(FViewer->HasSelection());
  QMenu menu(this);
  menu.addAction(CopyMI);
  menu.exec(event->globalPos());
}

void TFramePdf::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  ElideTitle();
}

// Returns Shown with the frame sized to the pages, Password when the document asks for one,
// leaving the frame without pages or message, or Message with the reason shown in the frame. It
// does not make the frame itself visible.
TPdfLoad LoadPdfAttachment(TFramePdf& frame, TAttachment& attachment, double dpi)
{
  // Earlier content goes first, so no outcome leaves the previous document's pages or message
  // behind.
  frame.ClearMessage();
  frame.Viewer().Clear();
  const QString name = attachment.GetFileName();
  const QString shortName = QFileInfo(name).fileName();
  const QString tooLarge =
    FormatText(GetLangStr(TooLargeText), {shortName, QString::number(MaxInlinePdfBytes / (1024 * 1024))});
  // Stays empty as long as all went well; the later steps use it to decide whether to go on.
  QString problem;
  QByteArray data;
  try
  {
    if (attachment.IsLinked())
    {
      // A linked file can be anything the user pointed at: its size is looked at first, and
      // no more than the limit is ever read.
      QFile file(name);
      // A missing file has size 0 and passes this test; opening it then fails and gives the error
      // text.
      if (file.size() > MaxInlinePdfBytes)
        problem = tooLarge;
      else if (!file.open(QIODevice::ReadOnly))
        problem = FormatText(GetLangStr(DamagedText), {shortName, file.errorString()});
      else
        data = file.read(MaxInlinePdfBytes + 1);
    }
    else if (attachment.GetSize() > MaxInlinePdfBytes)
      problem = tooLarge;
    else
    {
      QBuffer buffer(&data);
      buffer.open(QIODevice::WriteOnly);
      attachment.LoadDataToStream(buffer);
    }
    // Checks the bytes that really arrived. The linked read asks for one byte over the limit, so a
    // file that grew after its size was taken is still refused instead of being cut short.
    if (problem.isEmpty() && data.size() > MaxInlinePdfBytes)
      problem = tooLarge;
  }
  catch (const Exception& error)
  {
    problem = FormatText(GetLangStr(DamagedText), {shortName, error.Message()});
  }
  if (problem.isEmpty())
  {
    if (frame.Viewer().Load(data))
    {
      const QSize size = PdfFrameSize(frame.Viewer().Pages(), dpi);
      // The starting size is kept in the frame as well as applied to it.
      frame.FInitWidth = size.width();
      frame.FInitHeight = size.height();
      frame.resize(size);
      frame.SetFileName(name);
      // Needed even after SetFileName, which returns early for an unchanged name and would leave
      // the old page count showing.
      frame.UpdateCaption();
      return TPdfLoad::Shown;
    }
    // Asked before the failure is treated as damage, since a protected document also fails to
    // load.
    if (frame.Viewer().PasswordRequested())
    {
      frame.Viewer().Clear();
      return TPdfLoad::Password;
    }
    // No reason is known here, so the second value is empty and trimming removes a blank left at
    // the end.
    problem = FormatText(GetLangStr(DamagedText), {shortName, QString()}).trimmed();
  }
  // The name is set before ShowMessage, whose caption update then already uses it.
  frame.SetFileName(name);
  frame.ShowMessage(problem);
  // The message box is 480 pixels wide at 96 dpi and scales with it: 720 at 144 dpi.
  const int width = qRound(480 * dpi / 96);
  frame.FInitWidth = width;
  // The text wraps, so its height depends on the width and can be measured only after ShowMessage
  // has set it.
  frame.FInitHeight = frame.BarHeight() + frame.MessageLbl->heightForWidth(width);
  frame.resize(frame.FInitWidth, frame.FInitHeight);
  return TPdfLoad::Message;
}
