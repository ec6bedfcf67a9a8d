/*
 * Holds the state of a tab strip and decides what each change to it costs. Setters that affect
 * sizes or positions call Rebuild, which marks the layout stale, while those that affect looks
 * alone ask for a repaint; both end in OnInvalidate, through which the host widget learns of it.
 * Setters mostly compare first, so an equal value costs nothing. SetTabIndex carries the
 * selection: it asks CanSelectTab, scrolls the tab into view and then raises Change and
 * PageChange.
 */
#include "controls/tabs/CustomTabControl.h"

#include <QGuiApplication>
#include <cmath>

TZELKCustomTabControl::TZELKCustomTabControl() : FMeasurer(std::make_shared<TFontMetricsMeasurer>())
{
  // QGuiApplication::font() needs a GUI application. Without one the engine can still be built and
  // keeps default fonts.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
  {
    FFont = QGuiApplication::font();
    FMenuFont = FFont;
  }
  FTextFont = FFont;
  FTabRegionCache.SetCapacity(FTabRegionCacheSize);
  // Inside the constructor this virtual call reaches this class's version, and OnInvalidate is
  // still empty, so it just marks the layout stale.
  SetCalcNeeded(true);
}

TZELKCustomTabControl::~TZELKCustomTabControl() = default;

// At 120 pixels per inch 24 becomes 30, 2 becomes 2.5 and then 2, and 6 becomes 7.5 and then 8.
int TZELKCustomTabControl::SPixel(int pixels) const
{
  // Halves go to the even neighbour, as everywhere sizes are scaled.
  return static_cast<int>(std::nearbyint(pixels * FPixelsPerInch / 96.0));
}

void TZELKCustomTabControl::Invalidate()
{
  if (OnInvalidate)
    OnInvalidate();
}

void TZELKCustomTabControl::SetCalcNeeded(bool value)
{
  // No layout is done here, so a run of setters adds up to one stale mark. Clearing the mark asks
  // for no repaint.
  FCalcNeeded = value;
  if (value)
    Invalidate();
}

void TZELKCustomTabControl::InvalidateControl()
{
  // The flag says that a repaint is for hot tracking only; a change of colour or state needs a
  // full one.
  FHotTracking = false;
  Invalidate();
}

void TZELKCustomTabControl::StoreRebuild(bool& field, bool value)
{
  // For switches that alter the layout; StoreRepaint serves those that alter the drawing alone.
  if (Store(field, value))
    Rebuild();
}

void TZELKCustomTabControl::StoreRepaint(bool& field, bool value)
{
  if (Store(field, value))
    InvalidateControl();
}

void TZELKCustomTabControl::SetSize(int width, int height)
{
  if (width == FWidth && height == FHeight)
    return;
  // The new height must be stored before SetMaxLines, which divides it by the row size.
  FWidth = width;
  FHeight = height;
  // The row limit depends on the height.
  if (FMaxLines != 0)
    SetMaxLines(FMaxLines);
  Rebuild();
}

void TZELKCustomTabControl::SetPixelsPerInch(double value)
{
  if (Store(FPixelsPerInch, value))
    Rebuild();
}

void TZELKCustomTabControl::SetFont(const QFont& font)
{
  FFont = font;
  FTextFont = font;
  // In the new look the family and style come from the control font but the height from the menu
  // font, so SetMenuFont has to come before this call.
  if (FNewLook)
    FTextFont.setPixelSize(AbsFontHeight(FMenuFont));
  Rebuild();
}

void TZELKCustomTabControl::SetMeasurer(std::shared_ptr<ITabTextMeasurer> measurer)
{
  FMeasurer = std::move(measurer);
  // Face sizes taken with the old measurer are dropped, so none is carried into the next layout.
  for (int i = 0; i < TabCount(); ++i)
    FTabDataList[i].TabFaceExtent = QSize(0, 0);
  Rebuild();
}

void TZELKCustomTabControl::SetColor(TColor value)
{
  if (Store(FColor, value))
    InvalidateControl();
}

void TZELKCustomTabControl::SetFocused(bool value)
{
  if (Store(FFocused, value))
    InvalidateControl();
}

void TZELKCustomTabControl::SetVScrollBarPos(int value)
{
  if (Store(FVScrollBarPos, value))
    InvalidateControl();
}

int TZELKCustomTabControl::AbsFontHeight(const QFont& font) const
{
  // pixelSize() is -1 for a font set in points, whose height is then worked out: 9 points give 12
  // pixels at 96 per inch and 15 at 120.
  if (font.pixelSize() > 0)
    return font.pixelSize();
  return static_cast<int>(std::lround(font.pointSizeF() * FPixelsPerInch / 72.0));
}

void TZELKCustomTabControl::SetAlignTabs(bool value)
{
  // Store stands first so that the value is kept even with a single row, where alignment does not
  // call for a new layout.
  if (Store(FAlignTabs, value) && FMultiLine)
    Rebuild();
}

void TZELKCustomTabControl::SetBackgroundColor(TColor value)
{
  // A colour set explicitly ends the link to the parent's colour, even if it equals the present
  // one.
  FParentBackgroundColor = false;
  if (Store(FBackgroundColor, value))
    InvalidateControl();
}

void TZELKCustomTabControl::ParentColorChanged(TColor parentColor)
{
  if (!FParentBackgroundColor)
    return;
  SetBackgroundColor(parentColor);
  // SetBackgroundColor has just cleared the flag; without this line the control would follow its
  // parent once and then stop.
  FParentBackgroundColor = true;
}

void TZELKCustomTabControl::SetBoldCurrentTab(bool value)
{
  StoreRebuild(FBoldCurrentTab, value);
}

void TZELKCustomTabControl::SetButtonColor(TColor value)
{
  if (Store(FButtonColor, value))
    InvalidateControl();
}

void TZELKCustomTabControl::SetShowCard(bool value)
{
  StoreRebuild(FShowCard, value);
}
void TZELKCustomTabControl::SetShowCardFrame(bool value)
{
  StoreRebuild(FShowCardFrame, value);
}

void TZELKCustomTabControl::SetShowFullFrame(bool value)
{
  if (!Store(FShowFullFrame, value))
    return;
  // A shadow goes with a full frame: this setter drops the shadow with the frame, and
  // SetShowShadow turns the frame on with the shadow. Writing the field directly saves a second
  // rebuild.
  if (!value)
    FShowShadow = false;
  Rebuild();
}

void TZELKCustomTabControl::SetUseColoredTabs(bool value)
{
  StoreRepaint(FUseColoredTabs, value);
}

void TZELKCustomTabControl::SetCutCornerSize(int value)
{
  if (value >= 0)
    FCutCornerSize = value;
}

void TZELKCustomTabControl::SetFlatColor(TColor value)
{
  if (Store(FFlatColor, value))
    InvalidateControl();
}

void TZELKCustomTabControl::SetFlatColorAdjustment(int value)
{
  if (Store(FFlatColorAdjustment, value))
    InvalidateControl();
}

void TZELKCustomTabControl::SetImagePosition(TZELKImagePosition value)
{
  if (Store(FImagePosition, value))
    Rebuild();
}

void TZELKCustomTabControl::SetImageAlignment(TZELKHorizontalAlignment value)
{
  if (Store(FImageAlignment, value))
    Rebuild();
}

void TZELKCustomTabControl::SetImageMargin(int value)
{
  // The range test stands before Store, which would otherwise have written the negative value
  // already. A refused value leaves the old one; it is not clamped to 0.
  if (value >= 0 && Store(FImageMargin, value))
    Rebuild();
}

void TZELKCustomTabControl::SetImageAlignmentVertical(TZELKVerticalAlignment value)
{
  if (Store(FImageAlignmentVertical, value))
    Rebuild();
}

void TZELKCustomTabControl::SetHotTrack(bool value)
{
  Store(FHotTrack, value);
  // Tab hints use the tab under the pointer too, so the index is forgotten when neither feature
  // needs it.
  if (!FHotTrack && !FTabHints)
    FHotTrackIndex = -1;
}

void TZELKCustomTabControl::SetHotTrackColor(TColor value)
{
  if (Store(FHotTrackColor, value))
    InvalidateControl();
}

void TZELKCustomTabControl::SetHotTrackColorSource(TZELKTabHotTrackColorSource value)
{
  if (Store(FHotTrackColorSource, value))
    InvalidateControl();
}

void TZELKCustomTabControl::SetHotTrackColorType(TZELKHotTrackColorType value)
{
  if (Store(FHotTrackColorType, value))
    InvalidateControl();
}

void TZELKCustomTabControl::SetHotTrackStyle(TZELKTabHotTrackStyle value)
{
  if (Store(FHotTrackStyle, value))
    InvalidateControl();
}

void TZELKCustomTabControl::SetImages(const ITabImages* value)
{
  // The pointer is compared and kept, not the images: the caller goes on owning them, and new
  // pictures behind the same pointer are not noticed.
  if (!Store(FImages, value))
    return;
  for (int i = 0; i < TabCount(); ++i)
    FTabDataList[i].TabFaceExtent = QSize(0, 0);
  Rebuild();
}

void TZELKCustomTabControl::SetMargin(int value)
{
  if (value >= 0 && Store(FMargin, value))
    Rebuild();
}

void TZELKCustomTabControl::SetMultiLine(bool value)
{
  StoreRebuild(FMultiLine, value);
}

void TZELKCustomTabControl::SetRowIndent(int value)
{
  if (value >= 0 && Store(FRowIndent, value))
    Rebuild();
}

void TZELKCustomTabControl::SetRowOverlap(int value)
{
  if (value >= 0 && Store(FRowOverlap, value))
    Rebuild();
}

void TZELKCustomTabControl::SetShowFocusRect(bool value)
{
  if (Store(FShowFocusRect, value))
    Invalidate();
}

void TZELKCustomTabControl::SetShowShadow(bool value)
{
  if (!Store(FShowShadow, value))
    return;
  if (value)
    FShowFullFrame = true;
  Rebuild();
  InvalidateControl();
}

void TZELKCustomTabControl::SetSoftCorners(bool value)
{
  StoreRebuild(FSoftCorners, value);
}

void TZELKCustomTabControl::SetTabOverlap(int value)
{
  // Negative values are allowed, unlike for the margins: the default -1 makes GetTabOffset 0
  // outside the new look.
  if (Store(FTabOverlap, value))
    Rebuild();
}

void TZELKCustomTabControl::SetTextOrientation(TOrientation value)
{
  if (!Store(FTextOrientation, value))
    return;
  // Text is turned by rotating the painter, which every outline font of the desktop allows, so
  // no font has to be replaced here.
  Rebuild();
}

void TZELKCustomTabControl::SetTabHeight(int value)
{
  if (value >= -1 && Store(FTabHeight, value))
    Rebuild();
}

void TZELKCustomTabControl::SetTabOrientation(TZELKTabOrientation value)
{
  // During loading the side is stored without asking for a new layout.
  if (Store(FTabOrientation, value) && !FLoading)
    Rebuild();
}

void TZELKCustomTabControl::SetTabSequence(TZELKTabSequence value)
{
  if (Store(FTabSequence, value))
    Rebuild();
}

void TZELKCustomTabControl::SetTabWidth(int value)
{
  if (value >= 0 && Store(FTabWidth, value))
    Rebuild();
}

void TZELKCustomTabControl::SetTextAlignment(TZELKHorizontalAlignment value)
{
  if (Store(FTextAlignment, value))
    Rebuild();
}

void TZELKCustomTabControl::SetTextAlignmentVertical(TZELKVerticalAlignment value)
{
  if (Store(FTextAlignmentVertical, value))
    Rebuild();
}

void TZELKCustomTabControl::SetTransparent(bool value)
{
  StoreRepaint(FTransparent, value);
}
void TZELKCustomTabControl::SetUseGradients(bool value)
{
  StoreRepaint(FUseGradients, value);
}

void TZELKCustomTabControl::SetTabRegionCacheSize(int value)
{
  // Positive sizes and -1 are accepted; 0 and anything below -1 leave the cache as it was.
  if (value != -1 && value <= 0)
    return;
  FTabRegionCache.SetCapacity(value);
  FTabRegionCacheSize = value;
}

void TZELKCustomTabControl::SetDragIndicatorPos(int value)
{
  if (Store(FDragIndicatorPos, value))
    Invalidate();
}

void TZELKCustomTabControl::SetNewLook(bool value)
{
  FNewLook = value;
  if (!value)
    return;
  FFlatColor = clScrollBar;
  // The height is worked out once, 24 at 96 pixels per inch and 30 at 120, so the density has to
  // be set before the new look is turned on.
  FTabHeight = SPixel(24);
  FTextFont.setPixelSize(AbsFontHeight(FMenuFont));
  for (int i = 0; i < TabCount(); ++i)
    FTabDataList[i].TabFaceExtent = QSize(0, 0);
  Rebuild();
}

void TZELKCustomTabControl::SetHighlightSelectedTab(bool value)
{
  StoreRepaint(FHighlightSelectedTab, value);
}
void TZELKCustomTabControl::SetForSticky(bool value)
{
  StoreRebuild(FForSticky, value);
}
void TZELKCustomTabControl::SetNoTabEdgeLine(bool value)
{
  StoreRebuild(FNoTabEdgeLine, value);
}
void TZELKCustomTabControl::SetNoTabSideCardLine(bool value)
{
  StoreRebuild(FNoTabSideCardLine, value);
}
void TZELKCustomTabControl::SetNoOppSideCardLine(bool value)
{
  StoreRebuild(FNoOppSideCardLine, value);
}
void TZELKCustomTabControl::SetNoRightSideCardLine(bool value)
{
  StoreRebuild(FNoRightSideCardLine, value);
}
void TZELKCustomTabControl::SetNoLeftSideCardLine(bool value)
{
  StoreRebuild(FNoLeftSideCardLine, value);
}
void TZELKCustomTabControl::SetNoLeftSideTabsLine(bool value)
{
  StoreRebuild(FNoLeftSideTabsLine, value);
}

void TZELKCustomTabControl::SetShowCardFrameWhenTabNotInView(bool value)
{
  StoreRepaint(FShowCardFrameWhenTabNotInView, value);
}

// With height 100 and rows of 24 the cap is 100 / 24 - 1 = 3, so 5 becomes 3 while 0 stays 0.
// Before a layout has set FFixedDimension there is no row size to divide by, and the value is
// stored uncapped.
void TZELKCustomTabControl::SetMaxLines(int value)
{
  // On a control lower than two rows the cap would be 0 or below, and 0 means "no limit":
  // at least one row stays the limit.
  if (FFixedDimension != 0)
    value = std::min(value, std::max(1, FHeight / FFixedDimension - 1));
  if (Store(FMaxLines, value))
    Rebuild();
}

void TZELKCustomTabControl::SetEdgeTabOffset(int value)
{
  if (Store(FEdgeTabOffset, value))
    Rebuild();
}

void TZELKCustomTabControl::SetOnPaintAddButton(TZELKPaintTabBackgroundEvent handler)
{
  FOnPaintAddButton = std::move(handler);
  // HasAddButton depends on the handler, so the button may appear or vanish. Handlers cannot be
  // compared, hence the unconditional rebuild.
  Rebuild();
}

void TZELKCustomTabControl::Changing(int newIndex, bool& allowChange)
{
  // Without a handler allowChange keeps the caller's value, which CanSelectTab sets to true.
  if (OnChanging)
    OnChanging(*this, newIndex, allowChange);
}

void TZELKCustomTabControl::Change()
{
  if (OnChange)
    OnChange(*this);
}

void TZELKCustomTabControl::PageChange()
{
  if (OnPageChange)
    OnPageChange(*this);
}

void TZELKCustomTabControl::TabClick()
{
  if (OnTabClick)
    OnTabClick(*this);
}

// More than a query: for a tab other than the selected one it calls Changing, which raises
// OnChanging and in the collection control ends a running rename.
bool TZELKCustomTabControl::CanSelectTab(int index)
{
  if (index < 0 || index >= TabCount())
    return false;
  const TZELKTabData& tab = FTabDataList[index];
  if (!tab.Visible || !tab.Enabled)
    return false;
  bool allow = true;
  if (index != FTabIndex)
    Changing(index, allow);
  return allow;
}

void TZELKCustomTabControl::SetFirstInView(int value)
{
  if (Store(FFirstInView, value))
    InvalidateControl();
}

void TZELKCustomTabControl::SetTabIndex(int value)
{
  // The tabs may not be there yet, so the number is kept unchecked and no event is raised.
  if (FLoading || UpdatingTabs())
  {
    FTabIndex = value;
    return;
  }
  // An index out of range means no selection; neither Changing nor Change is called for it.
  if (value < 0 || value >= TabCount())
  {
    FTabIndex = -1;
    InvalidateControl();
    return;
  }
  // With FChangingDone set the question has been asked already and is not repeated. A refusal
  // leaves selection and view untouched.
  if (value != FTabIndex && !FChangingDone && !CanSelectTab(value))
    return;
  const bool changed = value != FTabIndex;
  FTabIndex = value;
  bool viewChanged = false;
  if (FShowVScrollbar)
  {
    // The highest useful scroll position: 5 rows with 3 shown give 2.
    const int lastRow = std::max(0, FRowExtent - FMaxLines);
    // The last tab enters the search even when it is in view, which brings the strip to its end.
    if (!TabInView(value, false) || value == TabCount() - 1)
    {
      int pos = lastRow;
      FVScrollBarPos = pos;
      // The search starts at the end and steps back until the tab shows or row 0 is reached. The
      // field itself has to move, because TabInView judges by the current position.
      while (pos > 0 && !TabInView(value, false))
        FVScrollBarPos = --pos;
      viewChanged = true;
    }
  }
  else if (FScrollerNeeded)
  {
    // A tab before the first one shown becomes the first.
    if (value < FFirstInView)
    {
      FFirstInView = value;
      viewChanged = true;
    }
    else
      while (FFirstInView < value && !TabInView(value, true))
      {
        ++FFirstInView;
        viewChanged = true;
      }
  }
  // Selecting the current tab again can still scroll it into view; that repaints but raises no
  // events.
  if (!changed && !viewChanged)
    return;
  InvalidateControl();
  if (changed)
  {
    // The events come last, so handlers meet the new index and the settled view.
    Change();
    PageChange();
  }
}
