// Measuring the tabs and placing them in rows, in raw coordinates.
#include "controls/tabs/CustomTabControl.h"

#include <algorithm>

// Only "\r\n" separates lines; a lone "\n" stays inside its line. One trailing empty line is
// dropped, so "a\r\n" gives one line and an empty text gives none, which makes its extent 0 by 0.
QStringList TZELKCustomTabControl::ParseTextLines(const QString& text)
{
  QStringList lines = text.split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// Looks at the first ampersand only: "A&B&C" becomes "AB&C". If the first one ends the line, the
// line stays as it is.
QString TZELKCustomTabControl::StripAccelerator(const QString& line)
{
  const int at = line.indexOf(u'&');
  if (at < 0 || at == line.size() - 1)
    return line;
  QString result = line;
  result.remove(at, 1);  // "&&" keeps the second '&'; "&a" loses the '&'
  return result;
}

// Each line gets 6 pixels of extra length, then the lines are stacked: 40 by 12 and 50 by 12 give
// 56 by 24. Vertical text swaps the axes and gives 24 by 56. Without FMeasurer a line counts as 6
// by 0 before stacking.
QSize TZELKCustomTabControl::CalcTextExtent(const QString& text, bool horizontal, const QFont& font) const
{
  QSize extent(0, 0);
  for (const QString& line : ParseTextLines(text))
  {
    QSize size = FMeasurer ? FMeasurer->TextSize(font, StripAccelerator(line)) : QSize(0, 0);
    if (!size.isValid())
      size = QSize(0, 0);
    size.rwidth() += 6;
    if (horizontal)
      extent = QSize(std::max(extent.width(), size.width()), extent.height() + size.height());
    else
      extent = QSize(extent.width() + size.height(), std::max(extent.height(), size.width()));
  }
  return extent;
}

QSize TZELKCustomTabControl::CalcImageExtent(int imageIndex) const
{
  if (!FImages || imageIndex == -1)
    return {0, 0};
  return FImages->ImageSize();
}

// The smallest face for automatic sizes: as long as "AAA" along the text, and as thick as the font
// height instead of the measured line.
QSize TZELKCustomTabControl::CalcDefaultTabFaceExtent(const QFont& font) const
{
  QFont measured = font;
  if (FBoldCurrentTab)
    measured.setBold(true);
  const bool horizontal = FTextOrientation == orHorizontal;
  const QSize extent = CalcTextExtent(QStringLiteral("AAA"), horizontal, measured);
  const int height = AbsFontHeight(font);
  return horizontal ? QSize(extent.width(), height) : QSize(height, extent.height());
}

// Keeps its result in the tab. A zero width or height counts as not measured, so a change of
// caption, image or font takes effect only once TabFaceExtent has been zeroed.
QSize TZELKCustomTabControl::CalcTabFaceExtent(TZELKTabData& tab)
{
  if (tab.TabFaceExtent.width() != 0 && tab.TabFaceExtent.height() != 0)
    return tab.TabFaceExtent;
  if (!tab.Visible)
    return {0, 0};
  QFont font = FTextFont;
  // Every tab is measured in bold, selected or not, so widths do not depend on which tab is
  // selected.
  if (FBoldCurrentTab)
    font.setBold(true);
  const QSize text = CalcTextExtent(tab.Caption, FTextOrientation == orHorizontal, font);
  const QSize image = CalcImageExtent(tab.ImageIndex);
  QSize face;
  switch (FImagePosition)
  {
  case ipLeft:
  case ipRight:
    face = QSize(FImageMargin + image.width() + text.width(), std::max(image.height(), text.height()));
    break;
  case ipTop:
  case ipBottom:
    face = QSize(std::max(image.width(), text.width()), FImageMargin + image.height() + text.height());
    break;
  case ipBack: face = text.expandedTo(image); break;
  case ipStretch: face = text; break;
  }
  if (FTabWidth == 0 || FTabHeight == 0)
  {
    // An invalid size means not measured yet. CalcMetrics resets it, and the first tab that needs
    // it fills it in for the rest of the layout.
    if (!FDefaultFaceExtent.isValid())
      FDefaultFaceExtent = CalcDefaultTabFaceExtent(FTextFont);
    const QSize defaults = FDefaultFaceExtent;
    if (FTabWidth == 0)
      face.setWidth(std::max(face.width(), defaults.width()));
    if (FTabHeight == 0)
      face.setHeight(std::max(face.height(), defaults.height()));
  }
  tab.TabFaceExtent = face;
  return face;
}

QSize TZELKCustomTabControl::CalcTabExtentFromTabFaceExtent(QSize face) const
{
  return FNewLook ? QSize(face.width() + 15, face.height() + 6) : QSize(face.width() + 6, face.height() + 6);
}

// Width and height are maximised separately, so they may come from different tabs. A positive
// FTabWidth or FTabHeight replaces the measured value.
QSize TZELKCustomTabControl::CalcMaxTabExtent()
{
  const QSize defaults = CalcDefaultTabFaceExtent(FFont);
  QSize result(0, 0);
  for (int i = 0; i < TabCount(); ++i)
  {
    TZELKTabData& tab = FTabDataList[i];
    if (!tab.Visible)
      continue;
    result = result.expandedTo(CalcTabExtentFromTabFaceExtent(CalcTabFaceExtent(tab).expandedTo(defaults)));
  }
  if (FTabWidth > 0)
    result.setWidth(FTabWidth);
  if (FTabHeight > 0)
    result.setHeight(FTabHeight);
  return result;
}

// Raises the face to the largest thickness across the strip, so FMaxFaceExtent has to be complete
// before tabs are placed. A positive FTabWidth or FTabHeight still has the last word.
QSize TZELKCustomTabControl::CalcActualTabExtent(TZELKTabData& tab)
{
  QSize face = CalcTabFaceExtent(tab);
  if (IsSide())
    face.setWidth(std::max(face.width(), FMaxFaceExtent.width()));
  else
    face.setHeight(std::max(face.height(), FMaxFaceExtent.height()));
  QSize extent = CalcTabExtentFromTabFaceExtent(face);
  if (FTabWidth > 0)
    extent.setWidth(FTabWidth);
  if (FTabHeight > 0)
    extent.setHeight(FTabHeight);
  return extent;
}

int TZELKCustomTabControl::FirstVisibleTab() const
{
  for (int i = 0; i < TabCount(); ++i)
    if (FTabDataList[i].Visible)
      return i;
  return -1;
}

int TZELKCustomTabControl::LastVisibleTab() const
{
  for (int i = TabCount() - 1; i >= 0; --i)
    if (FTabDataList[i].Visible)
      return i;
  return -1;
}

int TZELKCustomTabControl::CountAvailableLength() const
{
  int length = GetIndexWidth() - 2 * FMargin;
  if (FNewLook)
  {
    length += 3;
    // Outside sticky use, this takes back the pixel that GetIndexWidth adds for the same flags.
    if (FShowCardFrame && FShowFullFrame && FNoRightSideCardLine)
      length -= 1;
  }
  return length;
}

// Reads FRowExtent, so in a multi-line strip it is right only after the rows are counted: 3 rows
// with an indent of 5 leave 10 pixels less.
int TZELKCustomTabControl::RectAvailableLength() const
{
  int length = CountAvailableLength();
  // A strip of several rows never scrolls; its rows are staggered by the row indent. A
  // single-row strip keeps room for the scroller, and for the add button pinned before it.
  if (FMultiLine)
    length -= (FRowExtent - 1) * FRowIndent;
  else
  {
    if (!(FNewLook && FTabOrientation == toLeft))
      length -= 2 * const_cast<TZELKCustomTabControl*>(this)->GetScrollerWidth() + 2;
    if (HasAddButton())
      length -= FFixedDimension;
  }
  return length;
}

// Tries one row, then two and so on, filling greedily and starting over from the first element
// whenever the rows run out, because each added row shortens all of them by FRowIndent. With 100
// available, indent 10, no margin or offset and lengths 60, 50 and 30, one row fails at the second
// element; two rows of 90 hold 60, then 50 and 30.
int TZELKCustomTabControl::CalcRowsNeeded()
{
  if (FTabHeight == -1)
    return 0;
  if (!FMultiLine)
  {
    FRowCount = 1;
    return 1;
  }
  // The elements: the visible tabs, then the add button.
  std::vector<int> lengths;
  for (int i = 0; i < TabCount(); ++i)
    if (FTabDataList[i].Visible)
      lengths.push_back(StripLength(CalcActualTabExtent(FTabDataList[i])));
  if (HasAddButton())
    lengths.push_back(FFixedDimension);
  const int count = static_cast<int>(lengths.size());
  const int offset = GetTabOffset();

  int available = CountAvailableLength();
  int rows = 1;
  int filled = 1;
  int position = FMargin;
  int i = 0;
  while (i < count)
  {
    // The clamped length fits an empty row while FMargin is below 4. From 4 up it does not, and
    // the branches below step past the element so that the loop moves on.
    const int length = std::min(lengths[i], available - 4);
    if (position + length < available)
    {
      position += length - offset + 1;
      ++i;
    }
    else
    {
      if (filled < rows)
      {
        ++filled;
        if (position == FMargin)
          ++i;  // too long for any row: it keeps that row to itself
      }
      else if (position != FMargin || i < count - 1)
      {
        ++rows;
        available -= FRowIndent;
        filled = 1;
        i = 0;
      }
      else
        ++i;
      position = FMargin;
    }
    const bool limitable = FMaxLines > 0 && FNewLook && FShowCard && FTabOrientation == toBottom;
    if (!FShowVScrollbar && limitable && filled > FMaxLines)
    {
      // The scroll bar takes width from the rows: count again.
      FShowVScrollbar = true;
      // Repeats once at most, as the flag is now set. The new call reads the shorter length
      // through GetIndexRect.
      return CalcRowsNeeded();
    }
  }
  FRowCount = filled;
  return filled;
}

// The order matters: the row count decides FShowVScrollbar and FRowExtent, which the available
// length and the strip depth below depend on. Reverse order is laid out leftwards into negative x
// and moved right at the end. Hidden tabs keep their old rectangle and row, so check Visible
// before using either.
void TZELKCustomTabControl::CalcRawTabRects()
{
  FShowVScrollbar = false;
  FRowExtent = std::max(1, CalcRowsNeeded());
  const int fd = FFixedDimension;
  const bool standard = FTabSequence == tsStandard;
  const int start = standard ? FMargin : -FMargin;
  const int offset = GetTabOffset();
  const int available = RectAvailableLength();
  // Row 0 lies against the card; each further row moves outwards by the fixed dimension less the
  // overlap.
  int y = GetIndexHeight() - fd;
  int row = 0;
  int position = start;

  // Places an element of length `length`; answers its raw rectangle and its row.
  auto place = [&](int length, int& placedRow, bool atStartAnyway) -> QRect {
    length = std::min(length, available - 4);
    for (;;)
    {
      const bool fits = !FMultiLine || (standard ? position + length < available : position - length > -available);
      // An element too long for any row is still placed at the start of one, which ends the loop;
      // the next element then opens a new row.
      if (fits || (atStartAnyway && position == start))
      {
        QRect rect = standard ? QRect(QPoint(position, y), QPoint(position + length, y + fd))
                              : QRect(QPoint(position - length, y), QPoint(position, y + fd));
        placedRow = row;
        // Neighbours share offset pixels: from position 4 with length 60 and offset 3, the tab
        // covers 4 to 64 and the next starts at 62.
        if (standard)
          position += length - offset + 1;
        else
          position = position - length + offset - 1;
        if (!fits)
        {
          y -= fd - FRowOverlap;
          ++row;
          position = start;
        }
        return rect;
      }
      y -= fd - FRowOverlap;
      ++row;
      position = start;
    }
  };

  for (int i = 0; i < TabCount(); ++i)
  {
    TZELKTabData& tab = FTabDataList[i];
    if (!tab.Visible)
      continue;
    tab.RawRect = place(StripLength(CalcActualTabExtent(tab)), tab.Row, true);
  }
  FAddButtonRow = -1;
  FAddButtonRect = QRect();
  if (HasAddButton())
    FAddButtonRect = place(fd, FAddButtonRow, true);

  if (!standard)
  {
    // In a single reversed row this brings the far end of the strip close to 0, so the first tab's
    // right edge measures the strip's length, which CalcScrollerNeeded compares with the room.
    const int shift = FMultiLine ? FWidth : std::abs(position);
    for (int i = 0; i < TabCount(); ++i)
      if (FTabDataList[i].Visible)
        FTabDataList[i].RawRect.translate(shift, 0);
    if (FAddButtonRow >= 0)
      FAddButtonRect.translate(shift, 0);
  }

  // Needs the final raw positions, so it comes after the shift.
  FScrollerNeeded = CalcScrollerNeeded();
  if (HasAddButton() && FScrollerNeeded)
    FAddButtonRect = QRect(QPoint(available, y), QPoint(available + fd, y + fd));
}

// Widens the visible tabs of one row to use up its free length. first and last must be visible
// tabs of that row, and count includes the add button if it is there.
void TZELKCustomTabControl::AlignRow(int first, int last, int count, bool withAddButton)
{
  const bool standard = FTabSequence == tsStandard;
  const int fd = FFixedDimension;
  int available = GetIndexWidth() - 2 * FMargin + (FNewLook ? 3 : 0);
  const int tabs = withAddButton ? count - 1 : count;
  int used = 0;
  if (tabs > 0)
  {
    const QRect& a = FTabDataList[first].RawRect;
    const QRect& b = FTabDataList[last].RawRect;
    used = standard ? b.right() - a.left() : a.right() - b.left();
  }
  if (withAddButton)
    used = tabs > 0 ? used + fd : fd;
  used += FNewLook ? (FMultiLine ? 2 : 0) : 4;
  const int extra = available - (FRowExtent - 1) * FRowIndent - used;
  // A full row stays as it is. So does a button alone in its row, since a count of 1 with the
  // button leaves no tabs.
  if (extra <= 0 || tabs <= 0)
    return;
  int shift = 0;
  int k = 0;
  for (int i = first; i <= last; ++i)
  {
    TZELKTabData& tab = FTabDataList[i];
    if (!tab.Visible)
      continue;
    // Spreads the remainder one pixel at a time: 11 extra pixels over 4 tabs give 3, 3, 3 and 2.
    // shift adds up the growth so far, so later tabs move along.
    const int grow = extra / tabs + (k < extra % tabs ? 1 : 0);
    ++k;
    QRect& r = tab.RawRect;
    if (standard)
    {
      r.setLeft(r.left() + shift);
      r.setRight(r.right() + shift + grow);
    }
    else
    {
      r.setRight(r.right() - shift);
      r.setLeft(r.left() - shift - grow);
    }
    shift += grow;
  }
  if (withAddButton)
  {
    // In reverse order the button keeps to the far end of the row, left of its last tab.
    const QRect& r = FTabDataList[last].RawRect;
    if (standard)
    {
      FAddButtonRect.setLeft(r.right());
      FAddButtonRect.setRight(r.right() + fd);
    }
    else
    {
      FAddButtonRect.setRight(r.left());
      FAddButtonRect.setLeft(r.left() - fd);
    }
  }
}

// Stretches rows only if the tab size along the strip is automatic (0); fixed sizes stay
// untouched. Tabs are placed in index order, so a row is an unbroken run of visible tabs with the
// same Row.
void TZELKCustomTabControl::AlignRawTabRects()
{
  if (!FMultiLine || !(FRowExtent > 1 || FAlignTabs))
    return;
  if (IsSide() ? FTabHeight != 0 : FTabWidth != 0)
    return;
  const int last = LastVisibleTab();
  if (last < 0)
    return;
  int first = -1;
  int previous = -1;
  int count = 0;
  for (int i = 0; i <= last; ++i)
  {
    const TZELKTabData& tab = FTabDataList[i];
    if (!tab.Visible)
      continue;
    if (first >= 0 && tab.Row != FTabDataList[first].Row)
    {
      AlignRow(first, previous, count, false);
      first = -1;
    }
    if (first < 0)
    {
      first = i;
      count = 0;
    }
    ++count;
    previous = i;
  }
  // The loop leaves the last row open, because only here is it known whether the add button shares
  // it.
  if (HasAddButton() && FAddButtonRow >= 0)
  {
    if (FAddButtonRow != FTabDataList[first].Row)
    {
      AlignRow(first, previous, count, false);
      AlignRow(previous, previous, 1, true);
    }
    else
      AlignRow(first, previous, count + 1, true);
  }
  else
    AlignRow(first, previous, count, false);
}

// Compares the far edge of the strip with the room before any scroller width is taken off. In
// reverse order the first visible tab is the rightmost one.
bool TZELKCustomTabControl::CalcScrollerNeeded() const
{
  if (FMultiLine)
    return false;
  const int first = FirstVisibleTab();
  if (first < 0)
    return false;
  int room = GetIndexWidth() - 2 * FMargin;
  if (FNewLook)
  {
    room += 2;
    if (HasAddButton())
      room -= FFixedDimension;
    if (FShowCardFrame && FShowFullFrame && FNoRightSideCardLine)
      room -= 1;
  }
  const int edge =
    FTabSequence == tsStandard ? FTabDataList[LastVisibleTab()].RawRect.right() : FTabDataList[first].RawRect.right();
  return edge > room;
}

int TZELKCustomTabControl::GetScrollerWidth()
{
  if (FNewLook)
    return IsSide() ? GetScrollerHeight() : SPixel(24);
  const bool horizontal = FTextOrientation == orHorizontal;
  const int textHeight = FMeasurer ? FMeasurer->TextSize(FTextFont, QStringLiteral("A")).height() : 0;
  int width = textHeight + (horizontal ? 4 : 2);
  if ((!IsSide() && horizontal && FTabHeight > 0) || (IsSide() && !horizontal && FTabWidth > 0))
    width = std::max(width, FFixedDimension - 2);
  if (IsSide() && horizontal && TabCount() > 0)
    width = (FTabDataList[0].RawRect.right() - FTabDataList[0].RawRect.left()) / 2 + 1;
  return width;
}

int TZELKCustomTabControl::GetScrollerHeight()
{
  const bool horizontal = FTextOrientation == orHorizontal;
  const int textHeight = FMeasurer ? FMeasurer->TextSize(FTextFont, QStringLiteral("A")).height() : 0;
  const int height = textHeight + (horizontal ? 4 : 2);
  // With horizontal text above or below the card, a measured height of 16 and FFixedDimension 24,
  // a fixed FTabHeight of 24 gives max(16, 22) = 22, while an automatic height of 0 gives min(16,
  // 22) = 16.
  const bool limited = IsSide() ? (!horizontal && height <= FTabWidth) : (horizontal && height <= FTabHeight);
  return limited ? std::max(height, FFixedDimension - 2) : std::min(height, FFixedDimension - 2);
}

// Each step feeds the next: the largest face goes into the tab extents, their maximum gives the
// thickness of a row, and both are needed to place the tabs. Alignment comes last because it works
// on finished rows.
void TZELKCustomTabControl::CalcMetrics()
{
  // Measured once per layout: fonts and properties may have changed since the last one.
  FDefaultFaceExtent = QSize();
  FMaxFaceExtent = QSize(0, 0);
  for (int i = 0; i < TabCount(); ++i)
    if (FTabDataList[i].Visible)
      FMaxFaceExtent = FMaxFaceExtent.expandedTo(CalcTabFaceExtent(FTabDataList[i]));
  const QSize maxTab = CalcMaxTabExtent();
  FFixedDimension = IsSide() ? maxTab.width() : maxTab.height();
  CalcRawTabRects();
  AlignRawTabRects();
}

// Keeps the old first tab if it still fits, else searches forwards and then backwards. Without a
// scroller it is the first visible tab, or -1 if there is none.
void TZELKCustomTabControl::CheckFirstInView()
{
  if (!FScrollerNeeded)
  {
    FFirstInView = FirstVisibleTab();
    return;
  }
  const int old = std::max(FFirstInView, 0);
  FFirstInView = old;
  while (FFirstInView < TabCount() && !TabInView(FFirstInView, false))
    ++FFirstInView;
  if (FFirstInView >= TabCount())
  {
    FFirstInView = old - 1;
    while (FFirstInView >= 0 && !TabInView(FFirstInView, false))
      --FFirstInView;
  }
  const int firstVisible = FirstVisibleTab();
  // Uses up room that has become free at the end: steps back one tab at a time while the selected
  // tab stays in view, and returns to the last good position when it does not.
  while (FTabIndex >= 0 && FTabIndex < TabCount() && FFirstInView > firstVisible)
  {
    const int kept = FFirstInView;
    --FFirstInView;
    if (!TabInView(FTabIndex, true))
    {
      FFirstInView = kept;
      break;
    }
  }
  if (FFirstInView < 0)
    FFirstInView = firstVisible;
}

// Keeps a selectable tab; otherwise looks upwards first, then downwards. With 5 tabs and index 2,
// if 2 and 3 cannot be selected it takes 4, and if 4 cannot either it tries 1. If none can be
// selected, the index stays unchanged.
void TZELKCustomTabControl::RepairSelection()
{
  if (FirstVisibleTab() < 0 || FTabIndex < 0)
    return;
  int found = -1;
  for (int i = FTabIndex; i < TabCount() && found < 0; ++i)
    if (CanSelectTab(i))
      found = i;
  for (int i = std::min(FTabIndex, TabCount() - 1); i >= 0 && found < 0; --i)
    if (CanSelectTab(i))
      found = i;
  if (found == FTabIndex)
    return;
  // The tab was asked once already.
  FChangingDone = true;
  if (found >= 0)
    SetTabIndex(found);
  FChangingDone = false;
}

void TZELKCustomTabControl::CheckCalcNeeded()
{
  if (!FCalcNeeded)
    return;
  // Cleared before the work starts, because steps such as TabInView call CheckCalcNeeded again and
  // would otherwise recurse.
  FCalcNeeded = false;
  CalcMetrics();
  FTabRegionCache.Clear();
  CheckFirstInView();
  RepairSelection();
  const QRect display = GetDisplayRect();
  if (display != FPrevDisplayRect)
  {
    // Stored before the handler runs, so a layout started from within it does not report the same
    // rectangle again.
    FPrevDisplayRect = display;
    if (OnAlignControls)
      OnAlignControls(display);
  }
}

// The far right edge is inclusive, so 199 gives a length of 200, or 202 with the shadow. A
// multi-line strip or one without visible tabs gives 0.
int TZELKCustomTabControl::GetExtentOfAllTabs()
{
  CheckCalcNeeded();
  if (FMultiLine)
    return 0;
  const int tab = FTabSequence == tsStandard ? LastVisibleTab() : FirstVisibleTab();
  if (tab < 0)
    return 0;
  const bool shadow = FTabOrientation == toTop && FTabSequence == tsStandard && FShowShadow;
  return FTabDataList[tab].RawRect.right() + (shadow ? 3 : 1);
}
