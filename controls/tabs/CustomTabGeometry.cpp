// Mapping the raw layout to client pixels, the areas of the control and hit testing.
// Rectangles hold their edges inclusively (QRect from two corner points), as the formulas do.
#include "controls/tabs/CustomTabControl.h"

#include "controls/tabs/TabControlError.h"

#include <algorithm>

namespace
{
// Both corner points belong to the rectangle, so Edges(0, 0, 9, 9) is 10 pixels wide. Code that
// subtracts left() from right() gets one less than the pixel count.
QRect Edges(int left, int top, int right, int bottom)
{
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Takes the minimum and maximum of each coordinate, so both corners keep their exact mapped values
// even when the mapping has swapped them.
QRect Normalised(QPoint a, QPoint b)
{
  return Edges(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y()));
}
}

QRect TZELKCustomTabControl::CalcWholeRect() const
{
  return Edges(0, 0, FWidth - 1, FHeight - 1);
}

// Depth of the strip from the control's edge towards the card. Each row after the first adds the
// fixed dimension less the overlap: with 24, an overlap of 2 and 3 rows, 24 + 22 * 2 + 3 = 71. It
// reads FFixedDimension, FRowExtent and FShowVScrollbar, so a depth taken before the rows are
// counted is out of date.
int TZELKCustomTabControl::GetIndexHeight() const
{
  const int fd = FFixedDimension;
  int height;
  if (FShowCard)
  {
    // With the scroll bar the strip is only as deep as the FMaxLines rows it shows; further rows
    // get raw positions beyond it and come in by scrolling.
    const int rows = FShowVScrollbar ? FMaxLines : FRowExtent;
    height = fd + (fd - FRowOverlap) * (rows - 1) + 3;
    if (FNewLook)
      height += FEdgeTabOffset - 4;
  }
  else
    height = IsSide() ? FWidth - 1 : FHeight - 1;
  if (FNewLook && !IsSide())
  {
    if (!FMultiLine || FRowExtent <= 1)
      height += FTabOverlap;
    if (!FNoTabEdgeLine)
      height += 1;
  }
  return height;
}

QRect TZELKCustomTabControl::GetIndexRect() const
{
  const int w = FWidth - 1;
  const int h = FHeight - 1;
  const int ih = GetIndexHeight();
  int left = FTabOrientation == toRight ? w - ih : 0;
  int top = FTabOrientation == toBottom ? h - ih : 0;
  int right = FTabOrientation == toLeft ? ih : w;
  if (FTabOrientation == toTop && FTabSequence == tsStandard && FShowShadow)
    right = w - 2;
  int bottom = FTabOrientation == toTop ? ih : h;
  if (FNewLook && !IsSide())
  {
    // Both ends give up FTabOverlap, the amount by which CalcTabRect widens the selected tab,
    // which leaves the first tab room to grow.
    right -= FTabOverlap + 1;
    left += FTabOverlap;
    if (FShowVScrollbar)
      right += (FNoRightSideCardLine ? 1 : 0) - FVScrollBarWidth - 1;
  }
  return Edges(left, top, right, bottom);
}

int TZELKCustomTabControl::GetIndexWidth() const
{
  const QRect r = GetIndexRect();
  int width = IsSide() ? r.bottom() - r.top() : r.right() - r.left();
  if (FNewLook && FShowCardFrame && FShowFullFrame && FNoRightSideCardLine && !FForSticky)
    width += 1;
  return width;
}

// Raw coordinate that ties the first tab in view to the start of the strip, so scrolling along the
// strip only means changing FFirstInView. In the old look with FMargin 4 and that tab at raw 4,
// the result is 4 - 2 - 4 = -2, and toTop shows the tab 6 pixels after the strip's left edge. In
// reverse order the right edge serves instead.
int TZELKCustomTabControl::GetInitialTabOffset() const
{
  if (FFirstInView < 0 || FFirstInView >= TabCount())
    return 0;
  const int a = FNewLook ? (IsSide() ? 0 : 1) : 2;
  const QRect& raw = FTabDataList[FFirstInView].RawRect;
  return FTabSequence == tsStandard ? raw.left() - a - FMargin : a + FMargin + raw.right();
}

// Raw x runs along the strip and raw y from the control's outer edge towards the card, whatever
// the orientation. So toBottom and toRight flip y, and toLeft makes x run upwards. CalcRawPoint is
// the inverse and has to change together with this.
QPoint TZELKCustomTabControl::CalcMapPoint(QPoint raw) const
{
  const int o = GetInitialTabOffset() + (FNewLook ? 1 : 0);
  const QRect r = GetIndexRect();
  const int x = raw.x();
  const int y = raw.y();
  const bool standard = FTabSequence == tsStandard;
  QPoint p;
  switch (FTabOrientation)
  {
  case toTop: p = standard ? QPoint(r.left() + x - o, r.top() + y) : QPoint(r.right() + x - o, r.top() + y); break;
  case toLeft: p = standard ? QPoint(r.left() + y, r.bottom() - x + o) : QPoint(r.left() + y, r.top() + o - x); break;
  case toBottom:
    p = standard ? QPoint(r.left() + x - o, r.bottom() - y) : QPoint(r.right() + x - o, r.bottom() - y);
    // Scrolling by rows moves the mapped tabs up, towards the card; the raw rectangles stay as
    // laid out.
    if (FShowVScrollbar)
      p.ry() -= FVScrollBarPos * FFixedDimension;
    break;
  case toRight:
    p = standard ? QPoint(r.right() - y, r.top() + x - o) : QPoint(r.right() - y, r.bottom() + x - o);
    break;
  }
  return p;
}

QRect TZELKCustomTabControl::CalcMapRect(const QRect& raw) const
{
  return Normalised(CalcMapPoint(raw.topLeft()), CalcMapPoint(raw.bottomRight()));
}

// Row 0 loses the whole strip depth on the tabs' side. For each higher row that edge moves out by
// one row step and the opposite edge moves in by as much. c and d share the total indent: with an
// indent of 5 and 3 rows in standard order, row 0 starts at 0 and ends 10 early, while row 2
// starts 10 in and ends at the edge.
QRect TZELKCustomTabControl::CalcMappedCardRect(int row) const
{
  const QRect whole = CalcWholeRect();
  if (FTabHeight == -1 || (TabCount() == 0 && FShowCard))
    return whole;
  const int fd = FFixedDimension;
  const int a = GetIndexHeight() - (fd - FRowOverlap) * row;
  const int b = (fd - FRowOverlap) * row;
  const int c = FRowIndent * row;
  const int d = FRowIndent * (FRowExtent - row - 1);
  const bool standard = FTabSequence == tsStandard;
  int left = whole.left();
  int top = whole.top();
  int right = whole.right();
  int bottom = whole.bottom();
  switch (FTabOrientation)
  {
  case toTop:
    top += a;
    bottom -= b;
    left += standard ? c : d;
    right -= standard ? d : c;
    break;
  case toLeft:
    left += a;
    right -= b;
    top += standard ? d : c;
    bottom -= standard ? c : d;
    break;
  case toBottom:
    bottom -= a;
    top += b;
    left += standard ? c : d;
    right -= standard ? d : c;
    break;
  case toRight:
    right -= a;
    left += b;
    top += standard ? c : d;
    bottom -= standard ? d : c;
    break;
  }
  // A control smaller than its strip would give an inverted rectangle; the single pixel at the
  // origin stands for that case.
  if (left > right || top > bottom)
    return Edges(0, 0, 0, 0);
  if (!FShowCard)
  {
    // The edges away from the tabs go beyond the control, so that no card frame shows.
    if (FTabOrientation != toLeft)
      left = whole.left() - 3;
    if (FTabOrientation != toRight)
      right = whole.right() + 3;
    if (FTabOrientation != toTop)
      top = whole.top() - 3;
    if (FTabOrientation != toBottom)
      bottom = whole.bottom() + 3;
  }
  return Edges(left, top, right, bottom);
}

// Runs a pending layout first. GetDisplayRect only reads the current state, because
// CheckCalcNeeded itself calls it.
QRect TZELKCustomTabControl::DisplayRect()
{
  CheckCalcNeeded();
  return GetDisplayRect();
}

QRect TZELKCustomTabControl::GetDisplayRect() const
{
  // Without a card there is no display area: this 2 by 2 rectangle lies wholly outside the client
  // area.
  if (!FShowCard)
    return Edges(-2, -2, -1, -1);
  QRect r = CalcMappedCardRect(0);
  int left = r.left();
  int top = r.top();
  int right = r.right();
  int bottom = r.bottom();
  if (!FShowCardFrame)
  {
    if (!FShowFullFrame)
    {
      if (FTabOrientation == toLeft)
        left -= 1;
      if (FTabOrientation == toBottom)
        bottom += 1;
      if (FTabOrientation == toRight)
        right += 1;
    }
    right += 1;
    bottom += 1;
  }
  else if (FShowFullFrame)
  {
    left += 1;
    top += 1;
    if (FNewLook)
    {
      if (FNoTabSideCardLine && FTabOrientation == toBottom)
        bottom += 1;
      if (FNoOppSideCardLine && FTabOrientation == toTop)
        bottom += 1;
      if (FNoOppSideCardLine && FTabOrientation == toBottom)
        top -= 1;
      if (FNoRightSideCardLine)
        right += 1;
      if (FNoLeftSideCardLine)
        left -= 1;
    }
    if (FTabOrientation == toTop && FTabSequence == tsStandard && FShowShadow)
    {
      // The shadow takes two pixels on the right and bottom; GetIndexRect gives up the same two on
      // the right.
      right -= 2;
      bottom -= 2;
    }
  }
  else
  {
    if (FTabOrientation == toTop)
      top += 1;
    right += 1;
    bottom += 1;
  }
  if (InsetDisplayRect() && !FNewLook)
  {
    left += 3;
    top += 3;
    right -= 3;
    bottom -= 3;
  }
  return Edges(left, top, right, bottom);
}

// Adds what RawRect leaves out: the row's indent and the growth of the selected tab. The bottom
// never grows, because raw bottom is the side that meets the card. TabAtPos relies on RawRect
// staying free of both additions.
QRect TZELKCustomTabControl::CalcTabRect(int index) const
{
  const TZELKTabData& tab = FTabDataList[index];
  QRect r = tab.RawRect;
  const int shift = tab.Row * FRowIndent;
  r.translate(FTabSequence == tsStandard ? shift : -shift, 0);
  if (index == FTabIndex)
  {
    if (FNewLook)
    {
      if (!IsSide())
      {
        r.setTop(r.top() - FTabOverlap);
        r.setLeft(r.left() - FTabOverlap);
        r.setRight(r.right() + FTabOverlap);
        if (!FNoRightSideCardLine)
          r.setRight(std::min(r.right(), GetIndexRect().right() + 1));
      }
    }
    else
    {
      r.setTop(r.top() - 2);
      r.setLeft(r.left() - 2);
      r.setRight(r.right() + 2);
    }
  }
  return r;
}

QRect TZELKCustomTabControl::CalcMappedTabRect(int index) const
{
  return CalcMapRect(CalcTabRect(index));
}

QRect TZELKCustomTabControl::CalcAddButtonRect() const
{
  QRect r = FAddButtonRect;
  const int shift = FAddButtonRow * FRowIndent;
  r.translate(FTabSequence == tsStandard ? shift : -shift, 0);
  return r;
}

// With the scroller on, CalcRawTabRects has put the button at the end of the room for tabs, so its
// raw x values serve as client ones, without the scroll offset that CalcMapRect subtracts.
QRect TZELKCustomTabControl::CalcMappedAddButtonRect() const
{
  const QRect raw = CalcAddButtonRect();
  QRect mapped = CalcMapRect(raw);
  if (FScrollerNeeded)
  {
    // The button keeps its place before the scroller, whatever the scroll position.
    mapped.setLeft(raw.left());
    mapped.setRight(raw.right());
  }
  return mapped;
}

bool TZELKCustomTabControl::PointInAddButton(QPoint p)
{
  if (!HasAddButton())
    return false;
  // The layout must run before the row is read, since it resets FAddButtonRow to -1 and then
  // places the button.
  CheckCalcNeeded();
  if (FAddButtonRow < 0)
    return false;
  return CalcMappedAddButtonRect().normalized().contains(p);
}

// Starts and ends on the card side, so drawn as an open line it follows the tab's three free
// edges.
QPolygon TZELKCustomTabControl::CalcTabPolygon(int index) const
{
  const QRect r = CalcTabRect(index);
  QPolygon polygon;
  polygon << CalcMapPoint(r.bottomLeft()) << CalcMapPoint(r.topLeft()) << CalcMapPoint(r.topRight())
          << CalcMapPoint(r.bottomRight());
  return polygon;
}

// The region belongs to FTabRegionCache, which CheckCalcNeeded clears, so use the pointer at once
// and do not keep it. Scrolling changes mappedRect and so leads to another entry.
const QRegion* TZELKCustomTabControl::CalcTabRegion(int index, const QRect& mappedRect)
{
  if (const QRegion* cached = FTabRegionCache.Find(mappedRect))
    return cached;
  const QPolygon polygon = CalcTabPolygon(index);
  if (polygon.size() < 3)
    return nullptr;
  // The corners always span an upright rectangle; its region leaves the right and bottom
  // edges out, as a polygon fill does, and is built without scan-converting the polygon.
  const QRect bounds = polygon.boundingRect();
  // Inclusive edges 10 and 30 make a width of 21; taking one off leaves the region with pixels 10
  // to 29.
  return &FTabRegionCache.Add(mappedRect,
                              QRegion(bounds.left(), bounds.top(), bounds.width() - 1, bounds.height() - 1));
}

// index must be valid. The region decides last: a point on the right edge passes the rectangle
// test but not the region.
bool TZELKCustomTabControl::PointInTab(QPoint p, int index)
{
  if (!FTabDataList[index].Visible || !TabInView(index, false))
    return false;
  QRect mapped = CalcMappedTabRect(index);
  if (FForSticky && FTabOrientation == toBottom && FTabDataList[index].Row == FRowExtent - 1)
    mapped.setBottom(mapped.bottom() - 1);
  if (!mapped.normalized().contains(p))
    return false;
  const QRegion* region = CalcTabRegion(index, mapped);
  return region && region->contains(p);
}

// Inverse of CalcMapPoint. In toTop and standard order, with the strip's left at 0 and an offset
// of 50, raw x 80 maps to client 30, and client 30 comes back as 80.
QPoint TZELKCustomTabControl::CalcRawPoint(QPoint client) const
{
  const int o = GetInitialTabOffset() + (FNewLook ? 1 : 0);
  const QRect r = GetIndexRect();
  const int px = client.x();
  const int py = client.y();
  const bool standard = FTabSequence == tsStandard;
  switch (FTabOrientation)
  {
  case toTop: return {px - (standard ? r.left() : r.right()) + o, py - r.top()};
  case toLeft: return {(standard ? r.bottom() : r.top()) + o - py, px - r.left()};
  case toBottom:
  {
    const int scrolled = FShowVScrollbar ? FVScrollBarPos * FFixedDimension : 0;
    return {px - (standard ? r.left() : r.right()) + o, r.bottom() - scrolled - py};
  }
  case toRight: return {py - (standard ? r.top() : r.bottom()) + o, r.right() - px};
  }
  return client;
}

int TZELKCustomTabControl::TabAtPos(int x, int y)
{
  CheckCalcNeeded();
  if (TabCount() == 0 || FFirstInView < 0)
    return -1;
  const QPoint p(x, y);
  // The selected tab is drawn over its neighbours, so it answers first.
  if (FTabIndex >= 0 && FTabIndex < TabCount() && PointInTab(p, FTabIndex))
    return FTabIndex;
  if (FFirstInView >= TabCount())
    return -1;
  // The point in raw coordinates rules out most tabs without mapping each of them; a tab's
  // raw rectangle is its layout rectangle moved along by its row's indent.
  const QPoint raw = CalcRawPoint(p);
  const int indent = FTabSequence == tsStandard ? FRowIndent : -FRowIndent;
  // From the first tab in view to the end, then from the first tab up to it.
  const int count = TabCount();
  // With 5 tabs and FFirstInView 3 the order is 3, 4, 0, 1, 2.
  for (int step = 0, i = FFirstInView; step < count; ++step, i = i + 1 == count ? 0 : i + 1)
  {
    const TZELKTabData& tab = *FTabDataList.GetItem(i);
    const QRect& r = tab.RawRect;
    if (raw.y() < r.top() || raw.y() > r.bottom())
      continue;
    const int x = raw.x() - tab.Row * indent;
    // The selected tab was tested above. This raw test could miss its rim, as CalcTabRect enlarges
    // it beyond RawRect.
    if (x >= r.left() && x <= r.right() && i != FTabIndex && PointInTab(p, i))
      return i;
  }
  return -1;
}

// In a scrolling strip a tab must not start before the first one in view and must end within the
// remaining room. The answer depends on FFirstInView through GetInitialTabOffset, which lets
// CheckFirstInView try out positions. fully matters only in the new look with an add button, where
// otherwise the tab's start being within the room is enough.
bool TZELKCustomTabControl::TabInView(int index, bool fully)
{
  const TZELKTabData& tab = FTabDataList[index];
  if (!tab.Visible)
    return false;
  if (FShowVScrollbar)
  {
    CheckCalcNeeded();
    // At position 2 with FMaxLines 3, rows 2, 3 and 4 are in view.
    return tab.Row >= FVScrollBarPos && tab.Row < FVScrollBarPos + FMaxLines;
  }
  if (!FScrollerNeeded)
    return true;
  int room = GetIndexWidth() - 2 * FMargin;
  if (!(FNewLook && FTabOrientation == toLeft))
    room -= 2 * GetScrollerWidth();
  if (FNewLook)
  {
    room += FShowCardFrame && FShowFullFrame && FNoRightSideCardLine ? 1 : 2;
    if (HasAddButton())
      room -= FFixedDimension;
  }
  const int o = GetInitialTabOffset();
  const QRect& r = tab.RawRect;
  const bool partlyEnough = FNewLook && HasAddButton() && !fully;
  if (FTabSequence == tsStandard)
    return r.left() >= o && (partlyEnough ? r.left() - o : r.right() - o) <= room;
  return o >= r.right() && (partlyEnough ? o - r.right() : o - r.left()) <= room;
}

bool TZELKCustomTabControl::TabIndexInView(int index)
{
  if (index < 0 || index >= TabCount())
    return false;
  return TabInView(index, false);
}
