#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QPrinter>
#include <optional>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPrintPreviewWidget;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class IPrintPages;

// The print preview of pages (a table report, a note): zoom steps and free zoom, fit to the width or the whole
// page, full screen, page thumbnails, page navigation, the page setup (which builds the report
// again on the new paper) and printing. While the report is being built the window stays
// usable; Esc or the cancel button stops the build, and once it has stopped closes the window.
class TPreviewForm : public TParentModalForm
{
  Q_OBJECT

public:
  // The zoom box's lines after the fixed steps: fit to the page width, the whole page.
  static constexpr int FitWidthLine = 6;
  static constexpr int WholePageLine = 7;

  TPreviewForm(QWidget* owner, const IPrintPages& report);
  ~TPreviewForm() override;

  QPrintPreviewWidget* Preview = nullptr;
  QStatusBar* StatusBar = nullptr;
  QToolBar* ToolBar = nullptr;
  QComboBox* ZoomCB = nullptr;
  QMenu* TBXPopupMenu1 = nullptr;
  QAction* PrintBtn = nullptr;
  QAction* ThumbBtn = nullptr;
  QLineEdit* PageEd = nullptr;
  QToolButton* CancelBtn = nullptr;
  QAction* PageSetupBtn = nullptr;
  QAction* ZoomInBtn = nullptr;
  QAction* ZoomOutBtn = nullptr;
  QAction* FullScreenBtn = nullptr;
  QAction* FirstPageBtn = nullptr;
  QAction* PriorPageBtn = nullptr;
  QAction* NextPageBtn = nullptr;
  QAction* LastPageBtn = nullptr;
  // The page thumbnails, shown while ThumbBtn is checked.
  QPrintPreviewWidget* Thumbnails = nullptr;

  void UpdateZoom();
  void ZoomIn();
  void ZoomOut();
  // The zoom box's text or line was chosen.
  void ZoomCBChange();
  void SwitchToFullScreen();
  void ThumbBtnClick();
  void PageSetupBtnClick();
  void PageEdClick();
  // Shows a page of the report; nothing for a number outside it.
  void GoToPage(int Page);
  void CancelBtnClick();
  void PrintBtnClick();
  void PreviewPageChanged(int PageNumber);

  bool Building() const { return FBuilding; }
  bool FullScreen() const { return FFullScreen; }
  // Milliseconds of building between two looks at the user's input (tests shorten it).
  int FProcessEvery = 200;

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  void Build(QPrinter* Printer);
  void UpdateButtons();
  void RememberBounds();

  const IPrintPages& FReport;
  QPrinter FPrinter;
  QPrinter FThumbPrinter;
  QSplitter* FSplitter = nullptr;
  bool FFullScreen = false;
  Qt::WindowStates FOldState;
  bool FBuilding = false;
  bool FCancel = false;
  bool FCloseWhenBuilt = false;
  bool FZoomFilled = false;
};

// The zoom a text of the zoom box asks for: digits kept, "," and "." read as the locale's decimal
// separator, everything else dropped, the number divided by 100. None when no number is left.
std::optional<double> ZoomFromText(const QString& Text, const QLocale& Locale = QLocale());

// Builds the pages into a preview window, shows it modally and frees it when it closes.
void ShowPreviewReport(QWidget* Owner, const IPrintPages& Report);
