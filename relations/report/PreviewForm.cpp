/*
 * Shows printable pages in a modal window and lets the user navigate, zoom, set up the page and
 * print. Nothing is built on request from the buttons directly: the main preview and the
 * thumbnails emit paintRequested, and both land in Build, which has the report paint itself onto
 * the printer it is handed. While a build runs, its callback keeps processing events, so other
 * handlers can run in the middle of it; FBuilding tells them so, and FCancel and FCloseWhenBuilt
 * carry their wishes back to Build. The window's rectangle and maximized state are kept in
 * Params::MainForm between openings.
 */
#include "relations/report/PreviewForm.h"

#include "foundation/core/DesktopRect.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/WindowFunctions.h"
#include "relations/report/PageSettings.h"
#include "relations/report/PreviewGlyphs.h"
#include "relations/report/TableReport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace
{
constexpr int CaptionText = /*lang*/ 3500;
constexpr int PrintText = /*lang*/ 3501;
constexpr int ZoomInText = /*lang*/ 3502;
constexpr int ZoomOutText = /*lang*/ 3503;
constexpr int FullScreenText = /*lang*/ 3504;
constexpr int ThumbnailsText = /*lang*/ 3505;
constexpr int PageSetupText = /*lang*/ 3506;
constexpr int FirstPageText = /*lang*/ 3507;
constexpr int PriorPageText = /*lang*/ 3508;
constexpr int NextPageText = /*lang*/ 3509;
constexpr int LastPageText = /*lang*/ 3510;
// One text with two parts: part 0 is the fit-to-width line of the zoom box, part 1 the whole-page
// line.
constexpr int FitLinesText = /*lang*/ 3511;
constexpr int PageOfText = /*lang*/ 3512;
constexpr int CancelText = /*lang*/ 11;
constexpr int CloseText = /*lang*/ 41;

// Both the step of the zoom buttons and the smallest zoom they reach.
constexpr double ZoomStep = 0.25;
const char* const ZoomSteps[] = {"25%", "50%", "75%", "100%", "150%", "200%"};

// The action starts without a text and carries the negated text number as its tag. The constructor
// calls SetLangStr once the controls are in place.
QAction* AddButton(QToolBar* Bar, const QIcon& Icon, int Text)
{
  QAction* Action = Bar->addAction(Icon, QString());
  SetTag(Action, -Text);
  return Action;
}

QAction* AddButton(QToolBar* Bar, QStyle::StandardPixmap Icon, int Text)
{
  return AddButton(Bar, Bar->style()->standardIcon(Icon), Text);
}

}

// Signs and letters are dropped before parsing, so the result cannot be negative: "150%" gives
// 1.5, and "62,5 %" gives 0.625 in any locale because either separator becomes the locale's own.
// "0%" gives 0, which the caller has to reject.
std::optional<double> ZoomFromText(const QString& Text, const QLocale& Locale)
{
  QString Clean;
  for (const QChar C : Text)
  {
    if (C.isDigit())
      Clean += C;
    else if (C == u',' || C == u'.')
      Clean += Locale.decimalPoint();
  }
  // A text without digits or separators, such as a word, ends here.
  if (Clean.isEmpty())
    return std::nullopt;
  bool Ok = false;
  const double Value = Locale.toDouble(Clean, &Ok);
  // Leftovers that form no number, such as "1.2.3" with its two separators, give none.
  if (!Ok)
    return std::nullopt;
  return Value / 100;
}

// The form keeps only a reference to the report, so the report has to outlive it. The order below
// matters: page layouts first, then the widgets, then the connections, and the remembered
// rectangle and texts last.
TPreviewForm::TPreviewForm(QWidget* owner, const IPrintPages& report)
  : TParentModalForm(owner), FReport(report), FPrinter(QPrinter::HighResolution), FThumbPrinter(QPrinter::ScreenResolution)
{
  SetTag(this, -CaptionText);
  setSizeGripEnabled(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);
  SetPageDefaults(FPrinter);
  // Both printers need the same layout, or the thumbnails would break the pages at other rows than
  // the preview.
  FThumbPrinter.setPageLayout(FPrinter.pageLayout());

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);

  ToolBar = new QToolBar(this);
  ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  PageSetupBtn = AddButton(ToolBar, QStyle::SP_FileDialogDetailedView, PageSetupText);
  ThumbBtn = AddButton(ToolBar, QStyle::SP_FileDialogListView, ThumbnailsText);
  ThumbBtn->setCheckable(true);
  ToolBar->addSeparator();
  ZoomInBtn = AddButton(ToolBar, GlyphIcon(this, TPreviewGlyph::ZoomIn), ZoomInText);
  ZoomCB = new QComboBox(ToolBar);
  ZoomCB->setObjectName("ZoomCB");
  ZoomCB->setEditable(true);
  ZoomCB->setInsertPolicy(QComboBox::NoInsert);
  ZoomCB->setMinimumWidth(SPix(this, 73));
  ToolBar->addWidget(ZoomCB);
  ZoomOutBtn = AddButton(ToolBar, GlyphIcon(this, TPreviewGlyph::ZoomOut), ZoomOutText);
  FullScreenBtn = AddButton(ToolBar, QStyle::SP_TitleBarMaxButton, FullScreenText);
  ToolBar->addSeparator();
  FirstPageBtn = AddButton(ToolBar, QStyle::SP_MediaSkipBackward, FirstPageText);
  PriorPageBtn = AddButton(ToolBar, QStyle::SP_MediaSeekBackward, PriorPageText);
  PageEd = new QLineEdit(QStringLiteral("1"), ToolBar);
  PageEd->setObjectName("PageEd");
  PageEd->setFrame(false);
  PageEd->setFixedWidth(SPix(this, 32));
  PageEd->setAlignment(Qt::AlignCenter);
  PageEd->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), PageEd));
  // The filter is active from here on, before Thumbnails exists; eventFilter therefore tests that
  // pointer.
  PageEd->installEventFilter(this);
  ToolBar->addWidget(PageEd);
  NextPageBtn = AddButton(ToolBar, QStyle::SP_MediaSeekForward, NextPageText);
  LastPageBtn = AddButton(ToolBar, QStyle::SP_MediaSkipForward, LastPageText);
  ToolBar->addSeparator();
  // This action goes into a tool button of its own rather than straight into the bar, because it
  // shows its text beside the icon while the bar shows icons only. The context menu shares it.
  PrintBtn = new QAction(GlyphIcon(this, TPreviewGlyph::Printer), QString(), this);
  SetTag(PrintBtn, -PrintText);
  auto* PrintButton = new QToolButton(ToolBar);
  PrintButton->setDefaultAction(PrintBtn);
  PrintButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  PrintButton->setMinimumWidth(SPix(this, 75));
  ToolBar->addWidget(PrintButton);
  ToolBar->addSeparator();
  CancelBtn = new QToolButton(ToolBar);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setToolButtonStyle(Qt::ToolButtonTextOnly);
  CancelBtn->setMinimumWidth(SPix(this, 75));
  ToolBar->addWidget(CancelBtn);
  Layout->addWidget(ToolBar);

  FSplitter = new QSplitter(Qt::Horizontal, this);
  // A printer of its own: a preview keeps its pages in its printer.
  Thumbnails = new QPrintPreviewWidget(&FThumbPrinter, FSplitter);
  Thumbnails->setViewMode(QPrintPreviewWidget::SinglePageView);
  Thumbnails->fitToWidth();
  Thumbnails->hide();
  Preview = new QPrintPreviewWidget(&FPrinter, FSplitter);
  FSplitter->addWidget(Thumbnails);
  FSplitter->addWidget(Preview);
  // Index 1 is the preview: it takes the extra width when the window grows.
  FSplitter->setStretchFactor(1, 1);
  FSplitter->setSizes({SPix(this, 160), SPix(this, 640)});
  Layout->addWidget(FSplitter, 1);
  // Mouse and wheel events arrive at the viewport of the graphics view inside the preview widget,
  // so the filter has to sit there and not on the widget itself.
  if (auto* View = Thumbnails->findChild<QGraphicsView*>())
    View->viewport()->installEventFilter(this);
  // The wheel scrolls the pages; with Ctrl held it zooms.
  if (auto* View = Preview->findChild<QGraphicsView*>())
    View->viewport()->installEventFilter(this);

  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  Layout->addWidget(StatusBar);

  TBXPopupMenu1 = new QMenu(this);
  TBXPopupMenu1->addAction(PrintBtn);
  TBXPopupMenu1->addAction(ZoomInBtn);
  TBXPopupMenu1->addAction(ZoomOutBtn);
  TBXPopupMenu1->addAction(FullScreenBtn);
  Preview->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Preview, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Pos) { TBXPopupMenu1->popup(Preview->mapToGlobal(Pos)); });

  // Preview and thumbnails ask for their pages separately, each passing its own printer, so an
  // open thumbnail pane means a second run of the report.
  connect(Preview, &QPrintPreviewWidget::paintRequested, this, &TPreviewForm::Build);
  connect(Thumbnails, &QPrintPreviewWidget::paintRequested, this, &TPreviewForm::Build);
  connect(Preview, &QPrintPreviewWidget::previewChanged, this, [this] {
    PreviewPageChanged(Preview->currentPage());
    // The page opens fitted, and a fitted page follows the window's size: the box says the
    // zoom it is drawn at, not its first line.
    if (Preview->zoomMode() != QPrintPreviewWidget::CustomZoom)
      UpdateZoom();
  });
  connect(PageSetupBtn, &QAction::triggered, this, &TPreviewForm::PageSetupBtnClick);
  connect(ThumbBtn, &QAction::triggered, this, &TPreviewForm::ThumbBtnClick);
  connect(ZoomInBtn, &QAction::triggered, this, &TPreviewForm::ZoomIn);
  connect(ZoomOutBtn, &QAction::triggered, this, &TPreviewForm::ZoomOut);
  connect(FullScreenBtn, &QAction::triggered, this, &TPreviewForm::SwitchToFullScreen);
  connect(FirstPageBtn, &QAction::triggered, this, [this] { GoToPage(1); });
  connect(PriorPageBtn, &QAction::triggered, this, [this] { GoToPage(Preview->currentPage() - 1); });
  connect(NextPageBtn, &QAction::triggered, this, [this] { GoToPage(Preview->currentPage() + 1); });
  connect(LastPageBtn, &QAction::triggered, this, [this] { GoToPage(Preview->pageCount()); });
  connect(PrintBtn, &QAction::triggered, this, &TPreviewForm::PrintBtnClick);
  connect(CancelBtn, &QToolButton::clicked, this, &TPreviewForm::CancelBtnClick);
  // The signal's line index is dropped: ZoomCBChange goes by the text, which serves a chosen line
  // and a typed value alike.
  connect(ZoomCB, &QComboBox::activated, this, [this] { ZoomCBChange(); });
  connect(ZoomCB->lineEdit(), &QLineEdit::returnPressed, this, &TPreviewForm::ZoomCBChange);
  // Esc and F11 reach the window wherever the focus is, also while the report is built.
  auto* Esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(Esc, &QShortcut::activated, this, &TPreviewForm::CancelBtnClick);
  auto* F11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
  connect(F11, &QShortcut::activated, this, &TPreviewForm::SwitchToFullScreen);

  // FormCreate: the remembered rectangle, translated texts, the zoom box.
  const TRect Bounds = InDesktopRect(Params::MainForm.Preview);
  resize(Bounds.Width(), Bounds.Height());
  // A rectangle at 0, 0 counts as having no remembered position; only its size is used.
  if (Bounds.Left != 0 || Bounds.Top != 0)
    move(Bounds.Left, Bounds.Top);
  if (Params::MainForm.PreviewMaximized)
    setWindowState(windowState() | Qt::WindowMaximized);
  SetLangStr(this);
  for (const char* Step : ZoomSteps)
    ZoomCB->addItem(QString::fromLatin1(Step));
  ZoomCB->addItem(GetLangSubStr(FitLinesText, 0));
  ZoomCB->addItem(GetLangSubStr(FitLinesText, 1));
  ZoomCB->setSizeAdjustPolicy(QComboBox::AdjustToContents);  // the fit lines show whole
  // From now on RememberBounds may store the rectangle; the resize and move above must not
  // overwrite it.
  FZoomFilled = true;
  UpdateButtons();
}

// Full screen clears the maximized flag, so a window closed from full screen reports the state it
// had before.
TPreviewForm::~TPreviewForm()
{
  Params::MainForm.PreviewMaximized =
    (FFullScreen ? FOldState : windowState()).testFlag(Qt::WindowMaximized);
}

// Setting the edit text does not emit activated, so this does not come back through ZoomCBChange.
// A factor of 0.667 shows as "67%".
void TPreviewForm::UpdateZoom()
{
  ZoomCB->setEditText(QString::number(std::lround(Preview->zoomFactor() * 100)) + u'%');
}

// Starts from the zoom in effect, also a fitted one: from 0.6 it goes to 0.85, not to the next
// line of the box. Setting a factor ends the fitted mode.
void TPreviewForm::ZoomIn()
{
  Preview->setZoomFactor(Preview->zoomFactor() + ZoomStep);
  UpdateZoom();
}

void TPreviewForm::ZoomOut()
{
  // Stops at 0.25: from 0.4 the zoom goes to 0.25, not 0.15.
  Preview->setZoomFactor(std::max(ZoomStep, Preview->zoomFactor() - ZoomStep));
  UpdateZoom();
}

// The fit lines are compared first because they are words and hold no zoom value. A text that
// gives no zoom, or zero, leaves the preview as it is.
void TPreviewForm::ZoomCBChange()
{
  const QString Text = ZoomCB->currentText();
  if (Text == ZoomCB->itemText(FitWidthLine))
    Preview->fitToWidth();
  else if (Text == ZoomCB->itemText(WholePageLine))
    Preview->fitInView();
  else if (const std::optional<double> Zoom = ZoomFromText(Text); Zoom && *Zoom > 0)
    Preview->setZoomFactor(*Zoom);
}

// With the bars hidden, Esc, F11 and the preview's context menu remain as ways to act on the
// window.
void TPreviewForm::SwitchToFullScreen()
{
  FFullScreen = !FFullScreen;
  if (FFullScreen)
  {
    StatusBar->hide();
    ToolBar->hide();
    // Has to be taken before the state changes: leaving full screen and the destructor both rely
    // on it.
    FOldState = windowState();
    setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowFullScreen);
  }
  else
  {
    setWindowState(FOldState);
    StatusBar->show();
    ToolBar->show();
  }
}

// Hidden thumbnails are not refreshed by a page setup, so they are built anew each time they are
// switched on.
void TPreviewForm::ThumbBtnClick()
{
  Thumbnails->setVisible(ThumbBtn->isChecked());
  if (ThumbBtn->isChecked())
  {
    Thumbnails->updatePreview();
    Thumbnails->fitToWidth();
  }
}

void TPreviewForm::PageSetupBtnClick()
{
  // A new layout in the middle of a build would change the printer that is being painted on.
  if (FBuilding)
    return;
  ShowPageSetup(this, &FPrinter, [this] {
    // The page setup changes FPrinter only; the thumbnails' printer has to follow before either
    // preview is built again.
    FThumbPrinter.setPageLayout(FPrinter.pageLayout());
    Preview->updatePreview();
    if (Thumbnails->isVisible())
      Thumbnails->updatePreview();
  });
}

// The navigation buttons rely on this check: on page 1 the prior button asks for page 0, and
// nothing happens.
void TPreviewForm::GoToPage(int Page)
{
  if (Page < 1 || Page > Preview->pageCount())
    return;
  Preview->setCurrentPage(Page);
  PreviewPageChanged(Page);
}

void TPreviewForm::PageEdClick()
{
  // An emptied box goes nowhere.
  GoToPage(PageEd->text().toInt());
  Preview->setFocus();
}

// Serves the button, Esc and the shortcut. During a build it only sets the flag, which Build's
// callback returns to the report at its next question; the window stays open, and a second use
// closes it.
void TPreviewForm::CancelBtnClick()
{
  if (FBuilding)
    FCancel = true;
  else
    close();
}

void TPreviewForm::PrintBtnClick()
{
  if (!PrintBtn->isEnabled())
    return;
  // The dialog changes FPrinter itself. Preview->print() then emits paintRequested for it, so the
  // real print runs through Build as well and can be cancelled the same way.
  QPrintDialog Dialog(&FPrinter, this);
  if (Dialog.exec() == QDialog::Accepted)
    Preview->print();
}

// Refreshes the buttons too, because the page count that allows printing may have changed along
// with the page.
void TPreviewForm::PreviewPageChanged(int PageNumber)
{
  StatusBar->showMessage(
    FormatText(GetLangStr(PageOfText), {QString::number(PageNumber), QString::number(Preview->pageCount())}));
  PageEd->setText(QString::number(PageNumber));
  UpdateButtons();
}

// Has to run whenever FBuilding or the page count changes: printing needs a finished build with at
// least one page.
void TPreviewForm::UpdateButtons()
{
  CancelBtn->setText(GetLangStr(FBuilding ? CancelText : CloseText));
  PrintBtn->setEnabled(!FBuilding && Preview->pageCount() > 0);
  PageSetupBtn->setEnabled(!FBuilding);
}

// Runs inside the preview's own signal, so the preview has no new pages until this returns.
// Control goes to the report, which calls the lambda now and then to ask whether to go on.
void TPreviewForm::Build(QPrinter* Printer)
{
  // Event processing below can lead to another request while the first build is still running;
  // that one paints nothing.
  if (FBuilding)
    return;
  FBuilding = true;
  FCancel = false;
  UpdateButtons();
  // The previews' old pages are gone once a build has begun: they are not painted meanwhile.
  Preview->setUpdatesEnabled(false);
  Thumbnails->setUpdatesEnabled(false);
  QElapsedTimer Clock;
  Clock.start();
  FReport.Print(*Printer, [this, &Clock] {
    // With FProcessEvery at 200, a question after 90 ms only returns the flag, and one after 210
    // ms lets the user's input in first. The clock restarts after the events, so time spent
    // handling them does not count as building.
    if (Clock.elapsed() >= FProcessEvery)
    {
      QApplication::processEvents();
      Clock.restart();
    }
    // Read after the events, so an Esc handled just now stops the report at this very question.
    return !FCancel;
  });
  // Cleared before the buttons are updated and before the queued close, since closeEvent refuses
  // to close while it is set.
  FBuilding = false;
  Preview->setUpdatesEnabled(true);
  Thumbnails->setUpdatesEnabled(true);
  UpdateButtons();
  // The preview lays the pages out once this call has returned.
  QMetaObject::invokeMethod(
    this, [this] { PreviewPageChanged(std::max(1, Preview->currentPage())); }, Qt::QueuedConnection);
  // Carries out the close that closeEvent put off, queued so that the preview's call has ended by
  // then.
  if (FCloseWhenBuilt)
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TPreviewForm::closeEvent(QCloseEvent* event)
{
  // The build runs inside the preview's own call: the window goes once it has returned.
  if (FBuilding)
  {
    FCancel = true;
    FCloseWhenBuilt = true;
    event->ignore();
    return;
  }
  TParentModalForm::closeEvent(event);
}

void TPreviewForm::keyPressEvent(QKeyEvent* event)
{
  // Esc is the window's shortcut; the dialog's own Esc would close it during a build.
  if (event->key() == Qt::Key_Escape)
  {
    CancelBtnClick();
    return;
  }
  TParentModalForm::keyPressEvent(event);
}

// Watches the page box and the viewports of both previews. Only a wheel turn with Ctrl is
// swallowed; the other events go on to their widget after being acted on.
bool TPreviewForm::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == PageEd && event->type() == QEvent::MouseButtonRelease)
    PageEdClick();
  else if (event->type() == QEvent::Wheel && static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier)
  {
    const int Delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    if (Delta > 0)
      ZoomIn();
    else if (Delta < 0)
      ZoomOut();
    // Swallowed even when the vertical delta is 0, so the view does not scroll while Ctrl is held.
    // Over the thumbnails, too, it is the main preview that zooms.
    return true;
  }
  else if (event->type() == QEvent::MouseButtonPress && Thumbnails && watched != PageEd)
  {
    // A click on a thumbnail shows its page: pages are the scene's top items, top to bottom.
    auto* View = Thumbnails->findChild<QGraphicsView*>();
    if (View && watched == View->viewport())
    {
      // The thumbnails may be scrolled and scaled, so the click is turned into scene coordinates
      // before it is compared with the pages.
      const QPointF Pos = View->mapToScene(static_cast<QMouseEvent*>(event)->position().toPoint());
      QList<QGraphicsItem*> Pages;
      for (QGraphicsItem* Item : View->scene()->items())
        if (!Item->parentItem())
          Pages << Item;
      // The scene does not list its items by page number; sorted by height, index 0 is page 1. A
      // click in the gap between pages matches none.
      std::sort(Pages.begin(), Pages.end(),
                [](const QGraphicsItem* A, const QGraphicsItem* B) { return A->pos().y() < B->pos().y(); });
      for (int I = 0; I < Pages.size(); ++I)
        if (Pages[I]->sceneBoundingRect().contains(Pos))
          GoToPage(I + 1);
    }
  }
  return TParentModalForm::eventFilter(watched, event);
}

// Only an ordinary, visible window is stored, so that leaving the maximized or full-screen state
// finds a sensible size. A window at 100, 50 measuring 800 by 600 is kept as 100, 50, 900, 650.
void TPreviewForm::RememberBounds()
{
  if (!FZoomFilled || windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized) ||
      !isVisible())
    return;
  if (!FitsScreen(this))
    return;
  Params::MainForm.Preview = TRect{x(), y(), x() + width(), y() + height()};
}

void TPreviewForm::resizeEvent(QResizeEvent* event)
{
  TParentModalForm::resizeEvent(event);
  RememberBounds();
}

void TPreviewForm::moveEvent(QMoveEvent* event)
{
  TParentModalForm::moveEvent(event);
  RememberBounds();
}

// The form lives on the stack and the call lasts until the window closes, so the report has to
// exist just that long. The maximized state is the one the constructor restored from the settings.
void ShowPreviewReport(QWidget* Owner, const IPrintPages& Report)
{
  TPreviewForm Form(Owner, Report);
  const bool Maximized = Form.windowState().testFlag(Qt::WindowMaximized);
  Form.ShowParentModal(Maximized);
}
