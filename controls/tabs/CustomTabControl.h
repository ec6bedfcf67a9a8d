#pragma once

#include "controls/tabs/TabColors.h"
#include "controls/tabs/TabData.h"
#include "controls/tabs/TabImages.h"
#include "controls/tabs/TabOutline.h"
#include "controls/tabs/TabRegionCache.h"
#include "controls/tabs/TabTextMeasurer.h"
#include "controls/tabs/TabTypes.h"

#include <QFont>
#include <QImage>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <memory>

// The engine of the owner-drawn tab strips: tabs on any side, in one row with a scroller or in
// several staggered rows, drawn into an off-screen image. It holds no window: the widgets that
// show it hand it their size, font, focus and pointer, and draw its image.
//
// The layout works in raw coordinates, independent of the side: x runs along the strip in tab
// order, y across it, and row 0 (next to the card) lies at y = IndexHeight − fd, fd being the
// common cross size of the tabs (FFixedDimension). Geometry maps them to client pixels.
class TZELKCustomTabControl
{
public:
  TZELKCustomTabControl();
  virtual ~TZELKCustomTabControl();
  TZELKCustomTabControl(const TZELKCustomTabControl&) = delete;
  TZELKCustomTabControl& operator=(const TZELKCustomTabControl&) = delete;

  // --- What the host widget tells the engine ---
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetSize(int width, int height);
  double PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(double value);
  const QFont& Font() const { return FFont; }
  // The control font; the tab texts use a copy (in the new look at the menu font's height).
  void SetFont(const QFont& font);
  const QFont& TextFont() const { return FTextFont; }
  void SetMenuFont(const QFont& font) { FMenuFont = font; }
  void SetMeasurer(std::shared_ptr<ITabTextMeasurer> measurer);
  // The control's own colour (cards and the selected tab).
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  bool Focused() const { return FFocused; }
  void SetFocused(bool value);
  bool Loading() const { return FLoading; }
  void SetLoading(bool value) { FLoading = value; }
  // Width of the platform's vertical scroll bar, taken off the index area while the row
  // scroll bar shows.
  void SetVScrollBarWidth(int value) { FVScrollBarWidth = value; }
  int VScrollBarPos() const { return FVScrollBarPos; }
  void SetVScrollBarPos(int value);
  // Whether the desktop draws themed controls (tab gradients are lighter then).
  void SetUseVisualStyles(bool value) { FUseVisualStyles = value; }
  void SetFullColorDisplay(bool value) { FFullColor = value; }
  // The tab under the pointer (-1 none, the tab count for the add button), and whether a
  // repaint is for hot tracking only.
  void SetHotTrackIndex(int value) { FHotTrackIndex = value; }
  int HotTrackIndex() const { return FHotTrackIndex; }
  void SetHotTracking(bool value) { FHotTracking = value; }
  // The inline rename edit (run by the collection tab control) covers this tab's text.
  void SetEditingTab(int index) { FEditingTab = index; }
  // Called whenever the control should be repainted, and when the children must be aligned
  // in a new display rectangle.
  std::function<void()> OnInvalidate;
  std::function<void(const QRect&)> OnAlignControls;

  // --- Tabs ---
  TZELKTabDataList& TabDataList() { return FTabDataList; }
  const TZELKTabDataList& TabDataList() const { return FTabDataList; }
  int TabCount() const { return FTabDataList.Count(); }

  // --- Properties ---
  bool AlignTabs() const { return FAlignTabs; }
  void SetAlignTabs(bool value);
  bool AllowTabDragging() const { return FAllowTabDragging; }
  void SetAllowTabDragging(bool value) { FAllowTabDragging = value; }
  TColor BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColor value);
  bool BoldCurrentTab() const { return FBoldCurrentTab; }
  void SetBoldCurrentTab(bool value);
  TColor ButtonColor() const { return FButtonColor; }
  void SetButtonColor(TColor value);
  bool ShowCard() const { return FShowCard; }
  void SetShowCard(bool value);
  bool ShowCardFrame() const { return FShowCardFrame; }
  void SetShowCardFrame(bool value);
  bool ShowFullFrame() const { return FShowFullFrame; }
  void SetShowFullFrame(bool value);
  bool UseColoredTabs() const { return FUseColoredTabs; }
  void SetUseColoredTabs(bool value);
  int CutCornerSize() const { return FCutCornerSize; }
  void SetCutCornerSize(int value);
  TColor FlatColor() const { return FFlatColor; }
  void SetFlatColor(TColor value);
  int FlatColorAdjustment() const { return FFlatColorAdjustment; }
  void SetFlatColorAdjustment(int value);
  TZELKImagePosition ImagePosition() const { return FImagePosition; }
  void SetImagePosition(TZELKImagePosition value);
  TZELKHorizontalAlignment ImageAlignment() const { return FImageAlignment; }
  void SetImageAlignment(TZELKHorizontalAlignment value);
  int ImageMargin() const { return FImageMargin; }
  void SetImageMargin(int value);
  TZELKVerticalAlignment ImageAlignmentVertical() const { return FImageAlignmentVertical; }
  void SetImageAlignmentVertical(TZELKVerticalAlignment value);
  bool HotTrack() const { return FHotTrack; }
  void SetHotTrack(bool value);
  TColor HotTrackColor() const { return FHotTrackColor; }
  void SetHotTrackColor(TColor value);
  TZELKTabHotTrackColorSource HotTrackColorSource() const { return FHotTrackColorSource; }
  void SetHotTrackColorSource(TZELKTabHotTrackColorSource value);
  TZELKHotTrackColorType HotTrackColorType() const { return FHotTrackColorType; }
  void SetHotTrackColorType(TZELKHotTrackColorType value);
  TZELKTabHotTrackStyle HotTrackStyle() const { return FHotTrackStyle; }
  void SetHotTrackStyle(TZELKTabHotTrackStyle value);
  const ITabImages* Images() const { return FImages; }
  void SetImages(const ITabImages* value);
  int Margin() const { return FMargin; }
  void SetMargin(int value);
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool value);
  bool ParentBackgroundColor() const { return FParentBackgroundColor; }
  void SetParentBackgroundColor(bool value) { FParentBackgroundColor = value; }
  // The parent's colour changed: taken over while ParentBackgroundColor is set.
  void ParentColorChanged(TColor parentColor);
  int RowIndent() const { return FRowIndent; }
  void SetRowIndent(int value);
  int RowOverlap() const { return FRowOverlap; }
  void SetRowOverlap(int value);
  bool ShowFocusRect() const { return FShowFocusRect; }
  void SetShowFocusRect(bool value);
  bool ShowShadow() const { return FShowShadow; }
  void SetShowShadow(bool value);
  bool SoftCorners() const { return FSoftCorners; }
  void SetSoftCorners(bool value);
  int TabOverlap() const { return FTabOverlap; }
  void SetTabOverlap(int value);
  TOrientation TextOrientation() const { return FTextOrientation; }
  void SetTextOrientation(TOrientation value);
  TZELKTabColors& TabColors() { return FTabColors; }
  TZELKTextColors& TextColors() { return FTextColors; }
  int TabHeight() const { return FTabHeight; }
  void SetTabHeight(int value);
  bool TabHints() const { return FTabHints; }
  void SetTabHints(bool value) { FTabHints = value; }
  int TabIndex() const { return FTabIndex; }
  virtual void SetTabIndex(int value);
  TZELKTabOrientation TabOrientation() const { return FTabOrientation; }
  void SetTabOrientation(TZELKTabOrientation value);
  TZELKTabSequence TabSequence() const { return FTabSequence; }
  void SetTabSequence(TZELKTabSequence value);
  int TabWidth() const { return FTabWidth; }
  void SetTabWidth(int value);
  TZELKHorizontalAlignment TextAlignment() const { return FTextAlignment; }
  void SetTextAlignment(TZELKHorizontalAlignment value);
  TZELKVerticalAlignment TextAlignmentVertical() const { return FTextAlignmentVertical; }
  void SetTextAlignmentVertical(TZELKVerticalAlignment value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  bool UseGradients() const { return FUseGradients; }
  void SetUseGradients(bool value);
  int TabIndexDefault() const { return FTabIndexDefault; }
  void SetTabIndexDefault(int value) { FTabIndexDefault = value; }
  int TabRegionCacheSize() const { return FTabRegionCacheSize; }
  void SetTabRegionCacheSize(int value);
  int RowExtent() const { return FRowExtent; }
  void SetRowExtent(int value) { FRowExtent = value; }
  int DragIndicatorPos() const { return FDragIndicatorPos; }
  void SetDragIndicatorPos(int value);

  bool NewLook() const { return FNewLook; }
  void SetNewLook(bool value);
  bool HighlightSelectedTab() const { return FHighlightSelectedTab; }
  void SetHighlightSelectedTab(bool value);
  bool ForSticky() const { return FForSticky; }
  void SetForSticky(bool value);
  bool NoTabEdgeLine() const { return FNoTabEdgeLine; }
  void SetNoTabEdgeLine(bool value);
  bool NoTabSideCardLine() const { return FNoTabSideCardLine; }
  void SetNoTabSideCardLine(bool value);
  bool NoOppSideCardLine() const { return FNoOppSideCardLine; }
  void SetNoOppSideCardLine(bool value);
  bool NoRightSideCardLine() const { return FNoRightSideCardLine; }
  void SetNoRightSideCardLine(bool value);
  bool NoLeftSideCardLine() const { return FNoLeftSideCardLine; }
  void SetNoLeftSideCardLine(bool value);
  bool NoLeftSideTabsLine() const { return FNoLeftSideTabsLine; }
  void SetNoLeftSideTabsLine(bool value);
  bool ShowCardFrameWhenTabNotInView() const { return FShowCardFrameWhenTabNotInView; }
  void SetShowCardFrameWhenTabNotInView(bool value);
  int MaxLines() const { return FMaxLines; }
  // Capped so that at least the card keeps a row's height, and never below one row.
  void SetMaxLines(int value);
  int EdgeTabOffset() const { return FEdgeTabOffset; }
  void SetEdgeTabOffset(int value);
  QString AddButtonHint;

  // --- Events ---
  TZELKNotifyEvent OnChange;
  TZELKTabChangingEvent OnChanging;
  TZELKGetTextColorEvent OnGetTextColor;
  TZELKNotifyEvent OnPageChange;
  TZELKPaintBackgroundEvent OnPaintBackground;
  TZELKPaintCardBackgroundEvent OnPaintCardBackground;
  TZELKPaintTabBackgroundEvent OnPaintTabBackground;
  TZELKNotifyEvent OnTabClick;
  TZELKTabOrderChangeEvent OnTabOrderChange;
  TZELKNotifyEvent OnScrolledTabs;
  TZELKNotifyEvent OnAddButtonClick;
  TZELKPaintTabBackgroundEvent OnPaintScrollerButton;
  TZELKNotifyEvent OnMaxLinesChanged;
  // Assigning it turns the add button on (new look only).
  void SetOnPaintAddButton(TZELKPaintTabBackgroundEvent handler);
  bool HasAddButton() const { return FNewLook && static_cast<bool>(FOnPaintAddButton); }

  // --- Behaviour ---
  virtual void Rebuild() { SetCalcNeeded(true); }
  virtual void SetCalcNeeded(bool value);
  bool CalcNeeded() const { return FCalcNeeded; }
  // Clears the hot-tracking flag and asks for a repaint.
  virtual void InvalidateControl();
  virtual void Changing(int newIndex, bool& allowChange);
  virtual void Change();
  virtual void PageChange();
  virtual void TabClick();
  virtual bool UpdatingTabs() const { return false; }
  virtual void GetTextColor(int index, TZELKTextStyle style, bool& handled, TColor& color);
  bool CanSelectTab(int index);

  // Layout (brought up to date before painting and hit testing).
  void CheckCalcNeeded();
  int FixedDim() const { return FFixedDimension; }
  int RowCount() const { return FRowCount; }
  bool ShowVScrollbar() const { return FShowVScrollbar; }
  bool ScrollerNeeded() const { return FScrollerNeeded; }
  int FirstInView() const { return FFirstInView; }
  void SetFirstInView(int value);
  int AddButtonRow() const { return FAddButtonRow; }
  QRect AddButtonRawRect() const { return FAddButtonRect; }
  int GetExtentOfAllTabs();
  int GetScrollerWidth();
  int GetScrollerHeight();
  // The caption's extent as measured for the layout (accelerators taken out, 6 added).
  QSize CalcTextExtent(const QString& text, bool horizontal, const QFont& font) const;
  // The text of one caption line as it is measured: the first '&' only counts; "&&" is one
  // '&', a lone '&' is left out, a trailing '&' is kept.
  static QString StripAccelerator(const QString& line);
  static QStringList ParseTextLines(const QString& text);

  // Geometry, in client pixels.
  QRect CalcWholeRect() const;
  int GetIndexHeight() const;
  QRect GetIndexRect() const;
  int GetIndexWidth() const;
  int GetInitialTabOffset() const;
  QPoint CalcMapPoint(QPoint raw) const;
  QRect CalcMapRect(const QRect& raw) const;
  // The raw point a client point is mapped from.
  QPoint CalcRawPoint(QPoint client) const;
  QRect CalcMappedCardRect(int row) const;
  QRect DisplayRect();
  QRect GetDisplayRect() const;
  QRect CalcTabRect(int index) const;
  QRect CalcMappedTabRect(int index) const;
  QRect CalcAddButtonRect() const;
  QRect CalcMappedAddButtonRect() const;
  bool PointInAddButton(QPoint p);
  // The tab's outline as mapped corners: base-left, outer-left, outer-right, base-right.
  QPolygon CalcTabPolygon(int index) const;
  const QRegion* CalcTabRegion(int index, const QRect& mappedRect);
  bool PointInTab(QPoint p, int index);
  int TabAtPos(int x, int y);
  bool TabInView(int index, bool fully);
  bool TabIndexInView(int index);

  // Outlines: the command lists a tab and a card are drawn with.
  TTabCommands CalcTabDrawCommands(int index);
  TTabCommands CalcCardDrawCommands(int row);

  // Painting: renders into the off-screen image at the canvas's pixel ratio and copies it.
  void Paint(QPainter& canvas);
  const QImage& Buffer() const { return FBuffer; }
  // The font the caption of this tab is drawn in.
  QFont TabTextFont(int index) const;
  // The colour of the selected bottom tab's bar in the new look.
  TColor HighlightBarColor(int index) const;

protected:
  virtual void PaintBackground(QPainter& canvas, const QRect& rect, bool& handled);
  virtual void PaintCardBackground(QPainter& canvas, int row, const QRect& rect, bool& handled);
  virtual void PaintTabBackground(QPainter& canvas, int index, const QRect& rect, bool& handled);
  virtual void DrawMoveTabIndicator(QPainter& canvas, const QRect& rect);
  // The collection tab control draws '&' as it stands; others show accelerators.
  virtual bool ShowAccelerators() const { return true; }
  // A page control outside the new look insets its display rectangle.
  virtual bool InsetDisplayRect() const { return false; }

  bool IsSide() const { return FTabOrientation == toLeft || FTabOrientation == toRight; }
  int GetTabOffset() const { return FNewLook ? 1 : FTabOverlap + 1; }
  int FirstVisibleTab() const;
  int LastVisibleTab() const;
  int SPixel(int pixels) const;
  // Set around internal selections that already asked Changing.
  void SetChangingDone(bool value) { FChangingDone = value; }
  bool ChangingDone() const { return FChangingDone; }

private:
  template <class T>
  bool Store(T& field, T value)
  {
    if (field == value)
      return false;
    field = value;
    return true;
  }
  void StoreRebuild(bool& field, bool value);
  void StoreRepaint(bool& field, bool value);
  void Invalidate();
  int AbsFontHeight(const QFont& font) const;

  // Layout steps.
  void CalcMetrics();
  QSize CalcTabFaceExtent(TZELKTabData& tab);
  QSize CalcDefaultTabFaceExtent(const QFont& font) const;
  QSize CalcImageExtent(int imageIndex) const;
  QSize CalcTabExtentFromTabFaceExtent(QSize face) const;
  QSize CalcMaxTabExtent();
  QSize CalcActualTabExtent(TZELKTabData& tab);
  int StripLength(QSize extent) const { return IsSide() ? extent.height() : extent.width(); }
  int CountAvailableLength() const;
  int RectAvailableLength() const;
  int CalcRowsNeeded();
  void CalcRawTabRects();
  void AlignRawTabRects();
  void AlignRow(int first, int last, int count, bool withAddButton);
  bool CalcScrollerNeeded() const;
  void CheckFirstInView();
  void RepairSelection();
  TTabOutlineStyle OutlineStyle() const;

  // Painting steps.
  void DrawTabs(QPainter& canvas);
  void DrawTab(QPainter& canvas, int index);
  void DrawCard(QPainter& canvas, int row);
  void DrawTabShape(QPainter& canvas, int index);
  void DrawCardShape(QPainter& canvas, int row);
  void DrawTabBackground(QPainter& canvas, int index, const QRect& rect);
  void DrawTabFace(QPainter& canvas, int index, const QRect& rect);
  void DrawTabText(QPainter& canvas, int index, const QRect& textRect, TColor color);
  void DrawHotTrackedTabBar(QPainter& canvas, int index, bool hot);
  void DrawAddButton(QPainter& canvas);
  void Fill(QPainter& canvas, const QRect& rect, TColor color);
  void Gradient(QPainter& canvas, const QRect& rect, TColor from, TColor to, bool vertical);
  QRect DragIndicatorRect() const;

  int FWidth = 300;
  int FHeight = 100;
  double FPixelsPerInch = 96;
  QFont FFont;
  QFont FTextFont;
  QFont FMenuFont;
  std::shared_ptr<ITabTextMeasurer> FMeasurer;
  TColor FColor = clBtnFace;
  bool FFocused = false;
  bool FLoading = false;
  int FVScrollBarWidth = 16;
  int FVScrollBarPos = 0;
  bool FUseVisualStyles = true;
  bool FFullColor = true;
  int FEditingTab = -1;

  QImage FBuffer;
  bool FCalcNeeded = true;
  bool FChangingDone = false;
  TTabCommands FCommands;
  bool FDoneTabIndexDefault = false;
  int FFirstInView = -1;
  int FFixedDimension = 0;
  int FHotTrackIndex = -1;
  QRect FPrevDisplayRect;
  int FRowExtent = 1;
  int FRowCount = 0;
  bool FScrollerNeeded = false;
  TZELKTabDataList FTabDataList;
  TZELKTabRegionCache FTabRegionCache;
  int FTabRegionCacheSize = 1;
  bool FShowVScrollbar = false;
  bool FHotTracking = false;
  bool FPaintTabBackgroundHandled = false;
  QRect FAddButtonRect;
  int FAddButtonRow = -1;
  QSize FMaxFaceExtent;
  QSize FDefaultFaceExtent;  // of the tab-text font, during one layout

  bool FAlignTabs = false;
  bool FAllowTabDragging = false;
  TColor FBackgroundColor = clBtnFace;
  bool FBoldCurrentTab = false;
  TColor FButtonColor = clBtnFace;
  bool FShowCard = true;
  bool FShowCardFrame = true;
  bool FShowFullFrame = true;
  bool FUseColoredTabs = false;
  int FCutCornerSize = 6;
  TColor FFlatColor = clBtnShadow;
  int FFlatColorAdjustment = 0;
  TZELKImagePosition FImagePosition = ipLeft;
  TZELKHorizontalAlignment FImageAlignment = haCenter;
  int FImageMargin = 2;
  TZELKVerticalAlignment FImageAlignmentVertical = vaCenter;
  bool FHotTrack = true;
  TColor FHotTrackColor = 240 | (155 << 8) | (20 << 16);
  TZELKTabHotTrackColorSource FHotTrackColorSource = htcsTabColor;
  TZELKHotTrackColorType FHotTrackColorType = htctActual;
  TZELKTabHotTrackStyle FHotTrackStyle = htsTab;
  const ITabImages* FImages = nullptr;
  int FMargin = 0;
  bool FMultiLine = false;
  bool FParentBackgroundColor = true;
  int FRowIndent = 5;
  int FRowOverlap = 5;
  bool FShowFocusRect = true;
  bool FShowShadow = true;
  bool FSoftCorners = false;
  int FTabOverlap = -1;
  TOrientation FTextOrientation = orHorizontal;
  TZELKTabColors FTabColors{*this};
  TZELKTextColors FTextColors{*this};
  int FTabHeight = 0;
  bool FTabHints = false;
  int FTabIndex = -1;
  TZELKTabOrientation FTabOrientation = toTop;
  TZELKTabSequence FTabSequence = tsStandard;
  int FTabWidth = 0;
  TZELKHorizontalAlignment FTextAlignment = haCenter;
  TZELKVerticalAlignment FTextAlignmentVertical = vaCenter;
  bool FTransparent = false;
  bool FUseGradients = true;
  int FTabIndexDefault = 0;
  int FDragIndicatorPos = -1;

  bool FNewLook = false;
  bool FHighlightSelectedTab = false;
  bool FForSticky = false;
  bool FNoTabEdgeLine = false;
  bool FNoTabSideCardLine = false;
  bool FNoOppSideCardLine = false;
  bool FNoRightSideCardLine = false;
  bool FNoLeftSideCardLine = false;
  bool FNoLeftSideTabsLine = false;
  bool FShowCardFrameWhenTabNotInView = false;
  int FMaxLines = 0;
  int FEdgeTabOffset = 0;
  TZELKPaintTabBackgroundEvent FOnPaintAddButton;
};
