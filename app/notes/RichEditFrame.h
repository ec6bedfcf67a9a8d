#pragma once

#include <QImage>
#include <QSet>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QSlider;
class QTimer;
class TSclRVRuler;
class TAttachmFrame2;
class TFramePdf;
class TPagePictures;
class TPictureHandle;
class QTextDocument;
class QTextEdit;
class QToolButton;
class TDB;
class TNote;
class TNoteTab;
class TRichDocument;
class TZELKTabControl;

// The page of a note: its tabs in the strip below (TabsTC), the selected tab's formatted text
// in the editor above, and the zoom panel. A tab's content goes in and out through
// TNoteTabContent; what the user typed stays in the editor until a store has committed it.
class TRichEditFrame : public QWidget
{
  Q_OBJECT

public:
  explicit TRichEditFrame(QWidget* parent = nullptr);
  ~TRichEditFrame() override;

  // Shows the note's tabs and its selected tab (the first when it records none); null shows
  // nothing and disables the frame. The note stays the caller's and must outlive Done.
  void Load(TNote* note);
  // Stores the tab shown: its text when the user changed it, always its caret, and the note's
  // selected tab, in one transaction. False (and the editor still modified) when the write
  // failed; OnStoreError then says why.
  bool Store();
  // Stores and lets the note go.
  void Done();
  // Stores the tab shown and shows the tab at index.
  void SelectTab(int index);
  // Another connection changed the note's tabs: the strip follows (names, new tabs, tabs
  // gone), and the tab shown is read again when its stored copy is more than a millisecond
  // newer than the one shown. What the user typed there is never replaced silently: OnKeepTyping
  // chooses between storing the page over the other copy (true) and taking the other copy.
  void UpdateNoteTabs();
  std::function<bool(const TNoteTab& other)> OnKeepTyping;

  TNote* Note() const { return FNote; }
  TNoteTab* CurrentTab() const;
  int CurrentIndex() const { return FTabIndex; }
  bool Modified() const;
  // The tab shown may not be changed: the vault or the tab is read-only, or its formatted text
  // cannot be read here.
  bool ReadOnly() const { return FReadOnly; }

  // The zoom of every frame, in per cent (10 to 500).
  static int Zoom();
  void SetZoom(int percent);
  // The next step of the zoom buttons: to the next multiple of 10 up or down, within 10 to 500.
  static int ZoomStep(int percent, bool up);
  // The slider (0 to 1000, 500 in the middle) and the zoom: 10 % at 0, 100 % at 500, 500 % at
  // 1000; a position within a thirtieth of the range around the middle snaps to it.
  static int ZoomOfSlider(int position);
  static int SliderOfZoom(int percent);

  // Whether every page is as wide as the window, its pictures no wider than its text (View
  // menu); otherwise a page grows wider than the window for a picture or table that needs it.
  // For the run only.
  static bool WordWrap();
  static void SetWordWrap(bool wrap);

  // Whether every page shows its rulers, with the text as wide as they set it (View menu);
  // turned off, the margins are those of a page without any. For the run only.
  static bool Rulers();
  static void RulerExecute();
  // The margins every page takes, in page pixels at 96 dpi and 100 %: left and top apart from
  // the fixed inset, right the width of the text with the rulers on and else the extra right
  // margin, and the ruler's item. A tab's own stored values replace them when it shows.
  struct TNoteMargins
  {
    int Left = 0, Right = 0, Top = 0, RulerItem = 0;
  };
  static TNoteMargins Margins();
  static void SetMargins(const TNoteMargins& margins);

  // How a page is laid out, in page pixels: its width, its margins, and whether it scrolls
  // sideways; MarginRight is the right margin value the rulers then hold.
  struct TPageGeometry
  {
    int PageWidth = 0, Left = 0, Right = 0, Top = 0;
    bool HorizontalScroll = false;
    int MarginRight = 0;
  };
  // The page for a window W page pixels wide whose content needs at least M.
  static TPageGeometry PageGeometry(int W, int M);
  // Lays the page out for the window, the zoom, the margins and the modes.
  void ScaleUpdate();
  // The pause after a resize has passed: the page follows the window's new width.
  void ScaleUpdateTimerTimer();
  // The page's fixed inset from its edges, in page pixels.
  static constexpr int PageInset = 15;

  // The tags of the pictures the user sized on the tab shown.
  const QSet<QString>& ResizedPictures() const { return FResizedPictures; }
  // The tab's stored list of sized pictures (their numbers among the text's own pictures) as
  // tags, each picture tagged first.
  void ProcessResizedIndexes(QTextDocument& document, const QString& list);
  // The selected picture's size handles, when one picture is selected.
  TPictureHandle* SizeHandles[3];

  std::function<void(const QString& message)> OnStoreError;

  // Reads the tab shown again, after storing what the user typed, so that a change of the
  // note's attachments (a PDF now shown on this tab) reaches the page.
  Q_INVOKABLE void TabsTCChange();

  // PDFs under the text (while CanShowPDF): the note's PDF attachments that belong to the tab
  // shown or to no tab, one viewer frame each, in the list's order below the end of the text;
  // the page scrolls past the text far enough to show them all.
  void UpdatePDFFrames();
  // Places the rule and the frames for the page's scroll position.
  void UpdatePDFPosAndVis();
  // The frames in use and those kept for reuse (an empty id: showing nothing).
  struct TPdfEntry
  {
    QString idAttachment;
    TFramePdf* Frame = nullptr;
  };
  const std::vector<TPdfEntry>& PDFFrames() const { return FPDFFrames; }
  // How far the page scrolls past the end of the text for the frames, screen pixels.
  int AdditionalScroll() const { return FAdditionalScroll; }

  QTextEdit* Editor;
  TZELKTabControl* TabsTC;
  QWidget* ZoomPnl;
  QToolButton* ZoomOutBtn;
  QToolButton* ZoomInBtn;
  QSlider* ZoomTB;
  QLabel* ZoomLbl;
  // The zoom's usual sizes, under the percentage when it is clicked.
  QMenu* ScalePM;
  // Says why the tab shown is read-only when its text could not be read.
  QLabel* NoticeLbl;
  // The note's attachments; told the tab shown.
  TAttachmFrame2* AttachmFilesFrame1;
  // The rule between the end of the text and the PDFs under it.
  QWidget* HRPan;
  TSclRVRuler* RulerH;
  TSclRVRuler* RulerV;
  // Lays the page out again a while after the frame's size changed, not at every step of a
  // resize.
  QTimer* ScaleUpdateTimer;

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ShowTab(int index);
  static void ListenToTabChanges(TDB& db);
  // The note's tabs into the strip; the index of the tab idTab, -1 when it has none.
  int FillStrip(int64_t idTab);
  void UpdateReadOnly();
  // The page takes the tab's colour, or the window colour for a tab without one.
  void SetRVBackColor();
  void UpdateScaleControls();
  void ApplyZoom();
  void SetLayoutZoom(QTextDocument& document);
  // Screen pixels per page pixel.
  double PageScale() const;
  void SetPageMargins(QTextDocument& document, int left, int top);
  void UpdateRulers();
  void RulerMarginChanged();
  void RulerIndentChanged();
  void ContentChanged(int position, int added);
  // The picture selected alone, -1 for none; its rectangle on the viewport.
  int SelectedPicture() const;
  QRectF PictureRect(int position) const;
  void UpdateSizeHandles();
  // The user dragged a size handle of the selected picture this far.
  void ItemResize(const TPictureHandle& handle, const QPoint& moved);

  void SetAdditionalScroll(int pixels);
  void ApplyAdditionalScroll();
  // The end of the text on the viewport, the left edge of the frames and the width right of it.
  int PdfLeft() const;

  TNote* FNote = nullptr;
  std::vector<TPdfEntry> FPDFFrames;
  int FAdditionalScroll = 0;
  // The bottom margin of the page as the tab was read.
  double FBaseBottomMargin = 0;
  int FTabIndex = -1;
  bool FReadOnly = false;
  bool FUnreadable = false;
  bool FShowingTabs = false;
  int FAppliedZoom = 100;
  // The width the content of the tab shown needs, page pixels.
  int FContentWidth = 0;
  TPageGeometry FGeometry;
  QSet<QString> FResizedPictures;
  TPagePictures* FPictures;
  // The wrap mode the pictures were last laid out for.
  bool FPicturesWrap = false;
  // What the page is laid out for at a zoom other than 100 %: only its resolution counts. It
  // outlives the document, whose layout keeps a pointer to it.
  QImage FZoomDevice{1, 1, QImage::Format_RGB32};
  std::unique_ptr<TRichDocument> FDocument;
};
