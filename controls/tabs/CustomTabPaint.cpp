// Drawing the strip into the off-screen image: background, tabs and cards, faces and outlines.
// Paint rectangles keep their edges in the QRect from two corners; a fill covers left to right
// and top to bottom without the right and bottom edges, where the outlines go.
#include "controls/tabs/CustomTabControl.h"

#include "controls/tabs/TabColorFunctions.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace
{
// Both corners are stored as given, so Edges(0, 0, 10, 5) reports right() 10 but width() 11. Read
// edges with left() to bottom() and take sizes by subtraction, as Fill does; width() and height()
// are one too large here.
QRect Edges(int left, int top, int right, int bottom)
{
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Red goes into the lowest byte and blue into the third, so Rgb(30, 139, 205) gives 0xCD8B1E.
// Arguments are not masked, so a channel above 255 would spill into the next one.
constexpr TColor Rgb(int r, int g, int b)
{
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// Resolves system colours first, then adds the three channels, giving 0 for black and 765 for
// white. DrawTabFace uses the sum to detect dark tabs.
int ChannelSum(TColor color)
{
  const TColor rgb = ColorToRGB(color);
  return static_cast<int>((rgb & 0xFF) + ((rgb >> 8) & 0xFF) + ((rgb >> 16) & 0xFF));
}
}

TTabOutlineStyle TZELKCustomTabControl::OutlineStyle() const
{
  TTabOutlineStyle style;
  style.Orientation = FTabOrientation;
  style.Sequence = FTabSequence;
  style.NewLook = FNewLook;
  style.ForSticky = FForSticky;
  style.ShowShadow = FShowShadow;
  style.ShowFullFrame = FShowFullFrame;
  style.NoOppSideCardLine = FNoOppSideCardLine;
  style.NoRightSideCardLine = FNoRightSideCardLine;
  style.NoLeftSideCardLine = FNoLeftSideCardLine;
  style.NoLeftSideTabsLine = FNoLeftSideTabsLine;
  // The test for a non-negative index keeps "nothing selected" from counting as a match should
  // FirstVisibleTab() return the same negative value.
  style.FirstVisibleSelected = FTabIndex >= 0 && FTabIndex == FirstVisibleTab();
  style.HotTracking = FHotTracking;
  return style;
}

// Builds the tab outline in unmapped coordinates, where the rectangle's bottom is the side that
// meets the card, and maps each corner for the current orientation. The path runs base left, outer
// left, outer right, base right, and the new look closes it along the base.
TTabCommands TZELKCustomTabControl::CalcTabDrawCommands(int index)
{
  CheckCalcNeeded();
  TTabCommands commands;
  // The x of the opBegin point tells the shapes apart: 0 marks a tab and carries its index, while
  // CalcCardDrawCommands uses 1 and the row.
  AddCommandPt(commands, opBegin, QPoint(0, index));
  const QRect r = CalcTabRect(index);
  const QPoint baseLeft = CalcMapPoint(r.bottomLeft());
  QPoint outerLeft = CalcMapPoint(r.topLeft());
  QPoint outerRight = CalcMapPoint(r.topRight());
  const QPoint baseRight = CalcMapPoint(r.bottomRight());
  AddCommand(commands, opPen);
  AddCommandPt(commands, opMove, baseLeft);
  if (FNewLook && FForSticky && FTabOrientation == toBottom)
  {
    // Keeps the outer edge on the last pixel row when the tab reaches below the control. With
    // FHeight 30 and a mapped y of 32, the edge is drawn at 29 instead of being lost.
    outerLeft.setY(std::min(outerLeft.y(), FHeight - 1));
    outerRight.setY(std::min(outerRight.y(), FHeight - 1));
  }
  const bool noLeadingEdge =
    FNewLook && FNoLeftSideTabsLine && index == FirstVisibleTab() && (index == FTabIndex || FTabOverlap == 0);
  // A move instead of a line leaves the leading side undrawn but still puts the pen at the outer
  // corner, so the rest of the path is unaffected.
  AddCommandPt(commands, noLeadingEdge ? opMove : opLine, outerLeft);
  AddCommandPt(commands, opLine, outerRight);
  AddCommandPt(commands, opLine, baseRight);
  if (FNewLook)
    AddCommandPt(commands, opLine, baseLeft);
  return commands;
}

// Chooses between a closed card border and one with a gap where the selected tab joins. Without a
// valid selection the border is closed. Otherwise, a row that fails the row 0 test gets a closed
// border if FShowCardFrameWhenTabNotInView is set, and nothing beyond opBegin if not.
TTabCommands TZELKCustomTabControl::CalcCardDrawCommands(int row)
{
  CheckCalcNeeded();
  TTabCommands commands;
  AddCommandPt(commands, opBegin, QPoint(1, row));
  const QRect card = CalcMappedCardRect(row);
  TCardCorners p{card.topLeft(), card.topRight(), card.bottomRight(), card.bottomLeft()};
  const TTabOutlineStyle style = OutlineStyle();
  if (FTabIndex < 0 || FTabIndex >= TabCount())
  {
    GenerateContinuousBorderCommands(commands, style, p);
    return commands;
  }
  const QRect tab = CalcTabRect(FTabIndex);
  // The gap starts one pixel inside the tab's left edge, so the tab's own side line still meets
  // the card border.
  QPoint g1 = CalcMapPoint(QPoint(tab.left() + 1, tab.bottom()));
  QPoint g2 = CalcMapPoint(tab.bottomRight());
  // The card edge and both gap ends move by the same pixel, because the gap has to stay on the
  // line it interrupts. The bottom corners move down here; for toTop the top corners move up.
  if (FNewLook && FShowCardFrame && FShowFullFrame && FNoTabSideCardLine && FTabOrientation == toBottom)
  {
    p.P2.ry() += 1;
    p.P3.ry() += 1;
    g1.ry() += 1;
    g2.ry() += 1;
  }
  else if (FTabOrientation == toTop)
  {
    p.P0.ry() -= 1;
    p.P1.ry() -= 1;
    g1.ry() -= 1;
    g2.ry() -= 1;
  }
  if (row == 0 && (TabInView(FTabIndex, false) || FShowVScrollbar))
  {
    // In the new look a selected tab outside row 0 does not touch this card, so there is nothing
    // to open the border for.
    if (FNewLook && FTabDataList[FTabIndex].Row != 0)
      GenerateContinuousBorderCommands(commands, style, p);
    else
      GenerateBrokenRoundCornerCommands(commands, style, p, g1, g2);
  }
  else if (FShowCardFrameWhenTabNotInView)
    GenerateContinuousBorderCommands(commands, style, p);
  return commands;
}

// Replaces FCommands with this tab's outline and strokes it, then puts the highlight bar on top of
// the outline. DrawTabBackground leaves room for the bar, so a change to its height belongs in
// both methods.
void TZELKCustomTabControl::DrawTabShape(QPainter& canvas, int index)
{
  FCommands = CalcTabDrawCommands(index);
  ProcessCommands(canvas, FCommands, AdjustColor(FFlatColor, FFlatColorAdjustment));
  if (FNewLook && FHighlightSelectedTab && FTabOrientation == toBottom && index == FTabIndex)
  {
    const QRect r = CalcMappedTabRect(index);
    // Measures from the control's bottom when the tab hangs below it. With FHeight 30, a tab
    // bottom of 33 and SPixel(2) equal to 2, the bar fills rows 28 and 29.
    const int top = std::min(FHeight, r.bottom()) - SPixel(2);
    Fill(canvas, Edges(r.left() + 1, top, r.right(), top + SPixel(2)), HighlightBarColor(index));
  }
}

void TZELKCustomTabControl::DrawCardShape(QPainter& canvas, int row)
{
  FCommands = CalcCardDrawCommands(row);
  ProcessCommands(canvas, FCommands, AdjustColor(FFlatColor, FFlatColorAdjustment));
}

// Picks a bar colour that stands out from the tab. Tabs with a system colour get a fixed blue, or
// a shade of the flat colour when sticky; others get their own colour pulled towards black if
// bright and towards white if dark.
TColor TZELKCustomTabControl::HighlightBarColor(int index) const
{
  const TColor c = FTabDataList[index].Color;
  const bool lightWindow = ColorBrightness(clWindow) > 0.5;
  if (FForSticky && IsSystemColor(c))
    return MidColor(FFlatColor, ColorBrightness(FFlatColor) >= 0.5 ? clBlack : clWhite);
  if (IsSystemColor(c))
    return lightWindow ? Rgb(30, 139, 205) : Rgb(70, 160, 225);
  if (lightWindow)
    return MidColor(c, ColorBrightness(c) >= 0.5 ? clBlack : clWhite);
  // Against a dark window a bright tab colour is darkened twice, first by mixing with black and
  // then by DarkerColor.
  return ColorBrightness(c) >= 0.5 ? DarkerColor(MidColor(c, clBlack), 120) : MidColor(c, clWhite);
}

void TZELKCustomTabControl::Fill(QPainter& canvas, const QRect& rect, TColor color)
{
  // Empty or inverted rectangles paint nothing, so callers may shrink or clamp edges without
  // checking the result. Edges(4, 0, 4, 10) has no columns to fill.
  if (rect.right() <= rect.left() || rect.bottom() <= rect.top())
    return;
  canvas.fillRect(QRect(rect.left(), rect.top(), rect.right() - rect.left(), rect.bottom() - rect.top()),
                  ColorToQColor(color));
}

void TZELKCustomTabControl::Gradient(QPainter& canvas, const QRect& rect, TColor from, TColor to, bool vertical)
{
  if (rect.right() <= rect.left() || rect.bottom() <= rect.top())
    return;
  const QRect area(rect.left(), rect.top(), rect.right() - rect.left(), rect.bottom() - rect.top());
  // The area has a true width and height by now, so its bottomLeft() and topRight() lie on the
  // last covered row and column, and the end colour falls inside the fill.
  QLinearGradient gradient(area.topLeft(), vertical ? area.bottomLeft() : area.topRight());
  gradient.setColorAt(0, ColorToQColor(from));
  gradient.setColorAt(1, ColorToQColor(to));
  canvas.fillRect(area, gradient);
}

// Passes the decision to the handler through handled. Paint starts with false, so without a
// handler, or with one that leaves the flag alone, the built-in background is still drawn.
void TZELKCustomTabControl::PaintBackground(QPainter& canvas, const QRect& rect, bool& handled)
{
  if (OnPaintBackground)
    OnPaintBackground(*this, canvas, rect, handled);
}

void TZELKCustomTabControl::PaintCardBackground(QPainter& canvas, int row, const QRect& rect, bool& handled)
{
  if (OnPaintCardBackground)
    OnPaintCardBackground(*this, canvas, row, rect, handled);
}

void TZELKCustomTabControl::PaintTabBackground(QPainter& canvas, int index, const QRect& rect, bool& handled)
{
  if (OnPaintTabBackground)
    OnPaintTabBackground(*this, canvas, index, rect, handled);
}

// Settles the text colour in order of priority: the handler, then the new look's colours. When
// handled stays false, DrawTabFace falls back to FTextColors.
void TZELKCustomTabControl::GetTextColor(int index, TZELKTextStyle style, bool& handled, TColor& color)
{
  if (OnGetTextColor)
  {
    OnGetTextColor(*this, index, style, color, handled);
    // Returns even if the handler left handled false, so a set handler also switches off the new
    // look's colours below.
    return;
  }
  if (!FNewLook)
    return;
  if (style == tsHotTrack)
    color = Rgb(49, 157, 213);
  else
  {
    // An index outside the tab range is judged against the control's own colour, which keeps the
    // array access in bounds.
    const TColor c = index >= 0 && index < TabCount() ? FTabDataList[index].Color : FColor;
    // Both branches pick text that contrasts with the tab. When button text is bright, it suits
    // dark tabs and bright ones need black; when button text is dark, it suits bright tabs and
    // dark ones need white.
    if (ColorBrightness(clBtnText) > 0.5)  // a dark scheme
      color = ColorBrightness(c) > 0.5 ? clBlack : clBtnText;
    else
      color = ColorBrightness(c) >= 0.5 ? clBtnText : clWhite;
  }
  handled = true;
}

// DrawTabText measures and draws with this same font, so the wider letters of a selected tab are
// included in its alignment.
QFont TZELKCustomTabControl::TabTextFont(int index) const
{
  QFont font = FTextFont;
  if (index != FTabIndex)
    return font;
  if (FNewLook)
  {
    // The semibold face is a font family of its own, so it is chosen by name; other families, and
    // sticky use, get the bold flag.
    if (font.family() == QLatin1String("Segoe UI") && !FForSticky)
      font.setFamily(QStringLiteral("Segoe UI Semibold"));
    else
      font.setBold(true);
  }
  else if (FBoldCurrentTab)
    font.setBold(true);
  return font;
}

// Works in layers: choose face, light and dark colours, adjust them for hot tracking, lay the base
// fill, then let the new look paint the tab's own colour over it. A selected tab takes the face
// colour, so the hot-track changes do not show on it.
void TZELKCustomTabControl::DrawTabBackground(QPainter& canvas, int index, const QRect& rect)
{
  bool handled = false;
  PaintTabBackground(canvas, index, rect, handled);
  // Kept for DrawTab, which leaves out the outline when the handler has painted the tab.
  FPaintTabBackgroundHandled = handled;
  if (handled)
    return;
  const TZELKTabData& tab = FTabDataList[index];
  const bool selected = index == FTabIndex;
  TColor face, light, dark;
  if (FUseColoredTabs)
  {
    if (FNewLook)
    {
      face = FColor;
      light = FTabColors.Unselected();
    }
    else
    {
      face = tab.Color;
      light = LightenColor(face, 20);
    }
    // A light end close to white gets silver as its partner so that the gradient remains visible.
    dark = ColorsTooClose(light, clWhite) ? clSilver : LightenColor(face, -40);
    // Equal ends turn any later gradient into a flat fill when visual styles are off.
    if (!FUseVisualStyles)
      light = dark = face;
  }
  else
  {
    face = FColor;
    light = FTabColors.Unselected();
    dark = FTabColors.Shadow();
  }
  if (FHotTrack && FHotTrackStyle == htsTab && index == FHotTrackIndex)
  {
    if (FHotTrackColorSource == htcsTabColor)
    {
      if (FUseVisualStyles)
        dark = LightenColor(dark, -30);
    }
    else if (FHotTrackColorType == htctActual)
    {
      light = LightenColor(FHotTrackColor, 60);
      dark = FHotTrackColor;
    }
    else
    {
      dark = ComplementaryColor(FHotTrackColor, 140);
      light = LightenColor(dark, 60);
    }
  }
  if (selected)
    Fill(canvas, rect, face);
  else if (FUseGradients && FFullColor)
  {
    // Side tabs run the gradient across their width, with the light end at the left for toLeft and
    // at the right for toRight. The other orientations run it from light at the top to dark at the
    // bottom.
    if (FTabOrientation == toLeft)
      Gradient(canvas, rect, light, dark, false);
    else if (FTabOrientation == toRight)
      Gradient(canvas, rect, dark, light, false);
    else
      Gradient(canvas, rect, light, dark, true);
  }
  else
    Fill(canvas, rect, light);

  if (!FNewLook)
    return;
  // Leaves the top pixel row of the base fill showing above an unselected tab's own colour.
  const QRect belowTop = Edges(rect.left(), rect.top() + 1, rect.right(), rect.bottom());
  if (!(FHighlightSelectedTab && !FForSticky))
  {
    if (!selected)
    {
      if (!IsSystemColor(tab.Color))
        Fill(canvas, belowTop, tab.Color);
      return;
    }
    const TColor c = IsSystemColor(tab.Color) ? FColor : tab.Color;
    // Compares resolved values, so a system colour and a literal colour with the same RGB count as
    // equal and the extra painting is skipped.
    if (ColorToRGB(c) != ColorToRGB(FColor))
    {
      Fill(canvas, rect, c);
      // Blends the control colour into the tab colour over the top quarter: a tab 24 pixels high
      // gets a gradient of 6 rows, and the solid fill from the line before shows below it.
      Gradient(canvas, Edges(rect.left(), rect.top(), rect.right(), rect.top() + (rect.bottom() - rect.top()) / 4),
               FColor, c, true);
    }
  }
  else if (FTabOrientation == toBottom)
  {
    if (!selected)
    {
      if (!IsSystemColor(tab.Color))
        Fill(canvas, belowTop, tab.Color);
      return;
    }
    const TColor c = IsSystemColor(tab.Color) ? clWindow : tab.Color;
    // Stops the fill before the vertical scroll bar, or one pixel before the control's right edge
    // when there is none.
    const int right = std::min(rect.right(), FShowVScrollbar ? FWidth - FVScrollBarWidth - 1 : FWidth - 1);
    // Leaves the rows that DrawTabShape later covers with the highlight bar. With FHeight 30 and a
    // tab bottom of 33, the fill ends before row 28, where the bar begins.
    const int bottom = std::min(rect.bottom() + 1, FHeight) - SPixel(2);
    Fill(canvas, Edges(rect.left() + 1, rect.top() + 1, right, bottom), c);
  }
}

// Draws the bar on the edge named by the orientation. The rectangle is first grown by one pixel: a
// tab top of 10 puts a toTop bar on rows 9 to 14, though DrawTab's clip region, if there is one,
// may trim it. With hot false the selected tab gets the standard bar colour.
void TZELKCustomTabControl::DrawHotTrackedTabBar(QPainter& canvas, int index, bool hot)
{
  const QRect r = CalcMappedTabRect(index).adjusted(-1, -1, 1, 1);
  QRect bar;
  switch (FTabOrientation)
  {
  case toTop: bar = Edges(r.left(), r.top(), r.right(), r.top() + 6); break;
  case toLeft: bar = Edges(r.left(), r.top(), r.left() + 6, r.bottom()); break;
  case toBottom: bar = Edges(r.left(), r.bottom() - 4, r.right(), r.bottom()); break;
  case toRight: bar = Edges(r.right() - 4, r.top(), r.right(), r.bottom()); break;
  }
  TColor color = FTabColors.HighlightBar();
  if (hot)
  {
    if (FHotTrackColorSource == htcsTabColor)
      color = LightenColor(FTabDataList[index].Color, -40);
    else
      color = FHotTrackColorType == htctActual ? FHotTrackColor : ComplementaryColor(FHotTrackColor, 140);
  }
  Fill(canvas, bar, color);
}

// Places the caption in two steps: the whole block is aligned across the lines, then each line is
// aligned along its own direction. Horizontal lines stack downwards; rotated ones stack sideways.
void TZELKCustomTabControl::DrawTabText(QPainter& canvas, int index, const QRect& textRect, TColor color)
{
  const TZELKTabData& tab = FTabDataList[index];
  const QFont font = TabTextFont(index);
  const bool horizontal = FTextOrientation == orHorizontal;
  const QSize extent = CalcTextExtent(tab.Caption, horizontal, font);
  int left = textRect.left();
  int top = textRect.top();
  int right = textRect.right();
  int bottom = textRect.bottom();
  if (horizontal)
  {
    const int spare = bottom - top - extent.height();
    if (FTextAlignmentVertical == vaCenter)
    {
      // When the block is taller than the space, spare is negative and the text overhangs at both
      // ends instead of starting at the top.
      top += spare / 2;
      bottom -= spare / 2;
      if (FNewLook && FTabOrientation == toTop)
        top += 1;
    }
    else if (FTextAlignmentVertical == vaBottom)
      top = bottom - extent.height();
  }
  else
  {
    // Rotated lines stack from the right edge for toRight and from the left edge otherwise. So
    // only the alignment opposite the starting edge has to move that edge; the matching one
    // already fits.
    const int spare = right - left - extent.width();
    if (FTextAlignment == haCenter)
    {
      left += spare / 2;
      right -= spare / 2;
    }
    else if (FTabOrientation == toRight && FTextAlignment == haLeft)
      right = left + extent.width();
    else if (FTabOrientation != toRight && FTextAlignment == haRight)
      left = right - extent.width();
  }
  // The tab being edited shows no caption of its own.
  if (index == FEditingTab)
    return;
  canvas.save();
  canvas.setFont(font);
  canvas.setPen(ColorToQColor(color));
  int done = 0;
  // Without TextShowMnemonic an ampersand is drawn as a plain character instead of underlining the
  // next letter.
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine |
                    (ShowAccelerators() ? Qt::TextShowMnemonic : 0);
  for (const QString& line : ParseTextLines(tab.Caption))
  {
    const QSize size = CalcTextExtent(line, horizontal, font);
    if (horizontal)
    {
      const int spare = right - left - size.width();
      const int offset = FTextAlignment == haCenter ? spare / 2 : FTextAlignment == haRight ? spare : 0;
      int y = top + done;
      if (FNewLook && !IsSide())
        y -= 1;
      canvas.drawText(QRect(left + offset + 3, y, 10000, 10000), flags, line);
      done += size.height();
      continue;
    }
    const int spare = bottom - top - size.height();
    // Saved per line so that one line's shift and rotation do not add to the next.
    canvas.save();
    if (FTabOrientation == toRight)
    {
      // Turned by 90 degrees, text reads downwards from its origin, so top alignment needs no
      // offset.
      const int offset = FTextAlignmentVertical == vaTop ? 0 : FTextAlignmentVertical == vaCenter ? spare / 2 : spare;
      canvas.translate(right - done, top + offset);
      canvas.rotate(90);
    }
    else
    {
      // Turned by -90 degrees, text reads upwards from the bottom, so the offsets are reversed.
      // With a height of 80 and a line of 50, top alignment lifts the start by the full 30.
      const int offset = FTextAlignmentVertical == vaTop ? spare : FTextAlignmentVertical == vaCenter ? spare / 2 : 0;
      canvas.translate(left + done, bottom - offset - 3);
      canvas.rotate(-90);
    }
    canvas.drawText(QRect(3, 0, 10000, 10000), flags, line);
    canvas.restore();
    done += size.width();
  }
  canvas.restore();
}

// Divides the tab between image and caption, picks the text colour, then draws the tracking bar,
// caption, image and focus rectangle in that order. The bar comes first because it would otherwise
// cover the text.
void TZELKCustomTabControl::DrawTabFace(QPainter& canvas, int index, const QRect& rect)
{
  const TZELKTabData& tab = FTabDataList[index];
  const bool horizontal = FTextOrientation == orHorizontal;
  const bool selected = index == FTabIndex;
  // The larger inset of 4 lies along the reading direction and the inset of 2 across it.
  QRect face = horizontal ? rect.adjusted(4, 2, -4, -2) : rect.adjusted(2, 4, -2, -4);
  if (FNewLook)
    face.translate(0, 1);
  if (FShowFocusRect)
    face.adjust(1, 1, -1, -1);
  const bool hasImage = FImages && tab.ImageIndex >= 0;
  const QSize image = FImages ? FImages->ImageSize() : QSize();
  const int imageMargin = SPixel(FImageMargin);
  QRect text = face;
  if (hasImage)
  {
    // Takes the image and its margin out of the caption's space on one side. Positions handled by
    // default, such as ipStretch, leave the caption the whole face.
    switch (FImagePosition)
    {
    case ipLeft: text.setLeft(text.left() + image.width() + imageMargin); break;
    case ipTop: text.setTop(text.top() + image.height() + imageMargin); break;
    case ipRight: text.setRight(text.right() - image.width() - imageMargin); break;
    case ipBottom: text.setBottom(text.bottom() - image.height() - imageMargin); break;
    default: break;
    }
  }
  TColor color = clBtnText;
  bool handled = false;
  if (tab.Enabled)
  {
    // Lifts the caption of a selected tab that extends below the control. Only the text rectangle
    // moves; the image is still placed from face.
    if (FNewLook && FHighlightSelectedTab && FTabOrientation == toBottom && selected && rect.bottom() > FHeight)
      text.translate(0, -FTabOverlap);
    const bool hot = FHotTrack && index == FHotTrackIndex;
    // Tested before selection, so a selected tab under the pointer takes the hot colours.
    if (hot)
    {
      GetTextColor(index, tsHotTrack, handled, color);
      if (!handled)
      {
        if (FHotTrackStyle == htsText)
          color = FHotTrackColorType == htctActual ? FHotTrackColor : ComplementaryColor(FHotTrackColor, 140);
        else
          color = FTextColors.Selected();
      }
      if (FHotTrackStyle == htsTabBar)
        DrawHotTrackedTabBar(canvas, index, true);
      // Replaces a colour that would barely show, even one set by the handler: brightness 0.52 on
      // a tab of 0.50 differs by 0.02 and becomes white.
      if (std::abs(ColorBrightness(tab.Color) - ColorBrightness(color)) < 0.05)
        color = clWhite;
    }
    else if (selected)
    {
      GetTextColor(index, tsSelected, handled, color);
      if (!handled)
        color = FTextColors.Selected();
      if (FHotTrack && FHotTrackStyle == htsTabBar)
        DrawHotTrackedTabBar(canvas, index, false);
    }
    else
    {
      GetTextColor(index, tsUnselected, handled, color);
      if (!handled)
        color = FTextColors.Unselected();
    }
  }
  else
  {
    GetTextColor(index, tsDisabled, handled, color);
    if (!handled)
      color = FTextColors.Disabled();
  }
  // Applies to any state whose colour was not handled, disabled included. A tab of RGB 60, 60, 60
  // sums to 180 and gets highlight text; 70, 70, 70 sums to 210 and keeps its colour.
  if (!FNewLook && !handled && ChannelSum(tab.Color) < 196)
    color = clHighlightText;
  if (!tab.Caption.isEmpty())
    DrawTabText(canvas, index, text, color);

  if (hasImage)
  {
    QRect place = face;
    switch (FImagePosition)
    {
    // The new look adds the margin to the image's space, which gives the alignment below some
    // slack: a centred image moves right by half the margin.
    case ipLeft: place.setRight(place.left() + image.width() + (FNewLook ? imageMargin : 0)); break;
    case ipTop: place.setBottom(place.top() + image.height()); break;
    case ipRight: place.setLeft(place.right() - image.width()); break;
    case ipBottom: place.setTop(place.bottom() - image.height()); break;
    default: break;
    }
    QPoint at = place.topLeft();
    // A stretched position skips alignment and draws from the face's top left corner.
    if (FImagePosition != ipStretch)
    {
      const int spareX = place.right() - place.left() - image.width();
      const int spareY = place.bottom() - place.top() - image.height();
      at.rx() += FImageAlignment == haCenter ? spareX / 2 : FImageAlignment == haRight ? spareX : 0;
      at.ry() += FImageAlignmentVertical == vaCenter ? spareY / 2 : FImageAlignmentVertical == vaBottom ? spareY : 0;
    }
    if (tab.Enabled)
      FImages->Draw(canvas, at, tab.ImageIndex, true);
    else if (tab.DisabledIndex >= 0)
      FImages->Draw(canvas, at, tab.DisabledIndex, true);
    else
      FImages->Draw(canvas, at, tab.ImageIndex, false);
  }

  if (FShowFocusRect && selected && FFocused)
  {
    QRect focus = text;
    if (IsSide())
      focus.adjust(0, -1, 0, 1);
    else
      focus.adjust(-1, 0, 1, 1);
    switch (FTabOrientation)
    {
    case toTop: focus.setTop(focus.top() + 1); break;
    case toLeft: focus.setLeft(focus.left() + 2); break;
    case toBottom: focus.setBottom(focus.bottom() - 1); break;
    case toRight: focus.setRight(focus.right() - 2); break;
    }
    if (FNewLook && FTabOrientation == toTop)
    {
      focus.setTop(focus.top() - 4);
      if (index != 0)
        focus.setLeft(focus.left() + 1);
    }
    canvas.save();
    canvas.setPen(QPen(ColorToQColor(color), 0, Qt::DotLine));
    canvas.setBrush(Qt::NoBrush);
    // QPainter strokes one pixel beyond the given width and height, hence the extra -1. A focus
    // area from 10 to 50 gets width 39 and covers columns 10 to 49.
    canvas.drawRect(
      QRect(focus.left(), focus.top(), focus.right() - focus.left() - 1, focus.bottom() - focus.top() - 1));
    canvas.restore();
  }
}

// Skips tabs outside the control, then paints background and face inside the tab's region. The
// clip is removed before the outline, which lies on the right and bottom edges that fills leave
// out.
void TZELKCustomTabControl::DrawTab(QPainter& canvas, int index)
{
  const QRect rect = CalcMappedTabRect(index);
  if (!rect.intersects(CalcWholeRect().adjusted(0, 0, 1, 1)))
    return;
  const QRegion* region = CalcTabRegion(index, rect);
  canvas.save();
  if (region)
    canvas.setClipRegion(*region);
  DrawTabBackground(canvas, index, rect);
  DrawTabFace(canvas, index, rect);
  canvas.restore();
  // Valid only after DrawTabBackground, which sets the flag for this tab.
  if (!FPaintTabBackgroundHandled)
    DrawTabShape(canvas, index);
}

// Fills the card, then draws its frame. If the selected tab is out of view there is no tab to
// join, so the frame is completed with explicit lines.
void TZELKCustomTabControl::DrawCard(QPainter& canvas, int row)
{
  QRect card = CalcMappedCardRect(0);
  // Edges(0, 0, 0, 0) is one pixel in size to Qt, so isEmpty() would not recognise this value for
  // a card without an area.
  if (card == Edges(0, 0, 0, 0))
    return;
  // Extends the exclusive edges by one so that the fill also covers the right and bottom border
  // pixels.
  if (FShowCard)
    card.adjust(0, 0, 1, 1);
  bool handled = false;
  PaintCardBackground(canvas, row, card, handled);
  if (!handled)
    Fill(canvas, card, FColor);
  if (!FShowCardFrame)
    return;
  const bool selectedInView = FTabIndex >= 0 && FTabIndex < TabCount() && TabInView(FTabIndex, false);
  const TColor pen = AdjustColor(FFlatColor, FFlatColorAdjustment);
  TTabCommands lines;
  if (FNewLook && FTabOrientation == toLeft)
  {
    if (selectedInView)
    {
      DrawCardShape(canvas, row);
      return;
    }
    AddCommand(lines, opPen);
    // The closed frame runs one pixel outside the card on the left and top, while the right and
    // bottom lines use the card's edges directly.
    AddCommandPt(lines, opMove, QPoint(card.left() - 1, card.bottom()));
    AddCommandPt(lines, opLine, QPoint(card.right(), card.bottom()));
    AddCommandPt(lines, opLine, QPoint(card.right(), card.top() - 1));
    AddCommandPt(lines, opLine, QPoint(card.left() - 1, card.top() - 1));
    AddCommandPt(lines, opLine, QPoint(card.left() - 1, card.bottom()));
    ProcessCommands(canvas, lines, pen);
    return;
  }
  DrawCardShape(canvas, row);
  if (selectedInView)
    return;
  AddCommand(lines, opPen);
  AddCommandPt(lines, opMove, card.bottomLeft());
  AddCommandPt(lines, opLine, card.bottomRight());
  if (!(FNewLook && FShowVScrollbar))
  {
    AddCommandPt(lines, opLine, card.topRight());
    // Moving instead of drawing skips the top line, yet the pen still arrives at the corner from
    // which the left side is drawn.
    AddCommandPt(lines, FNoOppSideCardLine ? opMove : opLine, card.topLeft());
    AddCommandPt(lines, opLine, card.bottomLeft());
  }
  ProcessCommands(canvas, lines, pen);
}

// Paints from back to front: the rows behind with their cards, then row 0, with the selected tab
// after all other tabs so that it overlaps its neighbours.
void TZELKCustomTabControl::DrawTabs(QPainter& canvas)
{
  const int count = TabCount();
  if (count > 0)
  {
    int firstOfRow0 = -1;
    for (int i = 0; i < count && firstOfRow0 < 0; ++i)
      if (FTabDataList[i].Visible && FTabDataList[i].Row == 0)
        firstOfRow0 = i;
    // Walks backwards and wraps round, so row 0's first tab is visited last. With 5 tabs and that
    // tab at index 2, the order is 1, 0, 4, 3, 2; if it is 0 or was not found, the walk runs from
    // the last tab down to 0.
    int i = firstOfRow0 > 0 ? firstOfRow0 - 1 : count - 1;
    int row = FRowExtent - 1;
    for (int step = 0; step < count; ++step, i = (i + count - 1) % count)
    {
      const TZELKTabData& tab = FTabDataList[i];
      if (!tab.Visible || i == FTabIndex || i < FFirstInView || !TabInView(i, false))
        continue;
      // Reaching a tab with a lower row number means the row behind is finished, so its card is
      // drawn now, before the nearer tabs cover it.
      if (tab.Row < row && row > 0)
      {
        DrawCard(canvas, row);
        row = tab.Row;
      }
      DrawTab(canvas, i);
    }
    // Row 1's card is normally drawn when a row 0 tab turns up; this covers the case where none
    // was drawn.
    if (row == 1)
      DrawCard(canvas, 1);
  }
  // With toBottom the card goes under the selected tab, while for the other orientations it is
  // drawn over it. The border gap from CalcCardDrawCommands keeps the two joined.
  if (FTabOrientation == toBottom)
    DrawCard(canvas, 0);
  if (FTabIndex >= 0 && FTabIndex < count && FTabIndex >= FFirstInView && TabInView(FTabIndex, false))
    DrawTab(canvas, FTabIndex);
  if (FTabOrientation != toBottom)
    DrawCard(canvas, 0);
}

void TZELKCustomTabControl::DrawAddButton(QPainter& canvas)
{
  if (FAddButtonRow < 0)
    return;
  // Clipped to the control, so a button scrolled partly out gets a smaller rectangle and one fully
  // outside is skipped.
  const QRect rect = CalcMappedAddButtonRect().intersected(CalcWholeRect().adjusted(0, 0, 1, 1));
  if (rect.isEmpty())
    return;
  if (FAddButtonRow == 0)
  {
    TTabCommands line;
    AddCommand(line, opPen);
    AddCommandPt(line, opMove, QPoint(rect.left(), rect.top() + 1));
    AddCommandPt(line, opLine, QPoint(CalcWholeRect().right() + 1, rect.top() + 1));
    ProcessCommands(canvas, line, AdjustColor(FFlatColor, FFlatColorAdjustment));
  }
  const int last = LastVisibleTab();
  const int state = last >= 0 && TabInView(last, true) ? -1 : 0;
  bool handled = false;
  // Called without a check, so a handler must be set whenever HasAddButton() is true. State is -1
  // if the last visible tab passes TabInView and 0 if it does not or there is none.
  FOnPaintAddButton(*this, canvas, state, rect, handled);
  if (!handled)
    Fill(canvas, rect, Rgb(128, 128, 128));
}

// Centres the drop marker on the edge where the tab would be inserted. For toTop, a tab at left
// 100 and top 5 gives 92 to 108 across and 3 to 11 down. Needs at least one tab and a position
// that is not negative, which Paint checks.
QRect TZELKCustomTabControl::DragIndicatorRect() const
{
  QRect r;
  if (FDragIndicatorPos < TabCount())
    r = CalcMappedTabRect(FDragIndicatorPos);
  else
  {
    // A position past the last tab uses that tab's right edge as the left edge: if it ends at 200,
    // the toTop marker is centred on 200.
    r = CalcMappedTabRect(TabCount() - 1);
    r.setLeft(r.right());
    r.setRight(r.right() + 20);
  }
  switch (FTabOrientation)
  {
  case toTop: return Edges(r.left() - 8, r.top() - 2, r.left() + 8, r.top() + 6);
  case toLeft: return Edges(r.left() - 2, r.bottom() - 8, r.left() + 6, r.bottom() + 8);
  case toBottom: return Edges(r.left() - 8, r.bottom() - 6, r.left() + 8, r.bottom() + 2);
  case toRight: return Edges(r.right() - 5, r.top() - 8, r.right() + 3, r.top() + 8);
  }
  return r;
}

// Builds the triangle from the origin and shifts it into place. For toTop, a 16 by 8 area gives
// (0, 0), (8, 8), (16, 0), with the tip pointing down. Fill and border swap between black and
// near-white so that the marker shows on light and dark windows.
void TZELKCustomTabControl::DrawMoveTabIndicator(QPainter& canvas, const QRect& rect)
{
  const int w = rect.right() - rect.left();
  const int h = rect.bottom() - rect.top();
  QPolygon triangle;
  switch (FTabOrientation)
  {
  case toTop: triangle << QPoint(0, 0) << QPoint(w / 2, h) << QPoint(w, 0); break;
  case toLeft: triangle << QPoint(0, 0) << QPoint(w, h / 2) << QPoint(0, h); break;
  case toBottom: triangle << QPoint(0, h) << QPoint(w / 2, 0) << QPoint(w, h); break;
  case toRight: triangle << QPoint(w, 0) << QPoint(0, h / 2) << QPoint(w, h); break;
  }
  const bool light = ColorBrightness(clWindow) >= 0.5;
  const QColor nearWhite(254, 255, 255);
  canvas.save();
  canvas.translate(rect.topLeft());
  canvas.setPen(light ? nearWhite : QColor(Qt::black));
  canvas.setBrush(light ? QColor(Qt::black) : nearWhite);
  canvas.drawPolygon(triangle);
  canvas.restore();
}

// Brings the layout up to date, composes the strip in FBuffer and copies it over in one step, so
// half-drawn states do not reach the canvas.
void TZELKCustomTabControl::Paint(QPainter& canvas)
{
  FDoneTabIndexDefault = true;
  CheckCalcNeeded();
  const qreal ratio = canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0;
  // The buffer is sized in device pixels while drawing stays in logical ones: 200 by 30 at a ratio
  // of 1.5 needs 300 by 45. It is reallocated only when that size changes.
  const QSize size(qRound(FWidth * ratio), qRound(FHeight * ratio));
  if (FBuffer.size() != size)
    FBuffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
  FBuffer.setDevicePixelRatio(ratio);
  // The buffer is reused, so the last frame must be cleared; with FTransparent set, no background
  // would cover it.
  FBuffer.fill(Qt::transparent);
  {
    // The inner block ends this painter before FBuffer is drawn to the canvas.
    QPainter buffer(&FBuffer);
    buffer.setPen(ColorToQColor(AdjustColor(FFlatColor, FFlatColorAdjustment)));
    const QRect whole = CalcWholeRect().adjusted(0, 0, 1, 1);
    bool handled = false;
    PaintBackground(buffer, whole, handled);
    if (!handled && !FTransparent)
      Fill(buffer, whole, FBackgroundColor);
    if (HasAddButton())
      DrawAddButton(buffer);
    DrawTabs(buffer);
  }
  canvas.drawImage(QPoint(0, 0), FBuffer);
  // Drawn straight on the canvas after the buffer, so the marker lies above the tabs.
  if (FDragIndicatorPos >= 0 && TabCount() > 0)
    DrawMoveTabIndicator(canvas, DragIndicatorRect());
  // Cleared after drawing because OutlineStyle() reads it while the outlines are built; the flag
  // therefore lasts for one paint.
  FHotTracking = false;
}
