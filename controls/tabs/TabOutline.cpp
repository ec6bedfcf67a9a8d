/*
 * Turns the border of a tab strip's card into a flat list of ints and later paints that list. The
 * Generate functions append opcodes, some followed by a point, for either a closed border or one
 * with a gap between g1 and g2. ProcessCommands replays them in order, carrying a current position
 * and pen colour from one command to the next. The offsets in the border tables rely on LineTo
 * leaving out its end point, while ShadowTo includes both ends.
 */
#include "controls/tabs/TabOutline.h"

#include <QPainter>
#include <cstdlib>

void AddCommand(TTabCommands& commands, TTabOutlineOp op)
{
  commands.push_back(op);
}

// Takes three entries, opcode, x and y; the readers of the list step by that size for opcodes
// above opNone.
void AddCommandPt(TTabCommands& commands, TTabOutlineOp op, QPoint point)
{
  commands.push_back(op);
  commands.push_back(point.x());
  commands.push_back(point.y());
}

namespace
{
// A small writer so that the border tables read as they are drawn.
struct TWriter
{
  TTabCommands& C;
  void Pen() { AddCommand(C, opPen); }
  void Move(QPoint p) { AddCommandPt(C, opMove, p); }
  void Line(QPoint p) { AddCommandPt(C, opLine, p); }
  void LineOrMove(bool move, QPoint p) { AddCommandPt(C, move ? opMove : opLine, p); }
};

QPoint At(QPoint p, int dx, int dy)
{
  return {p.x() + dx, p.y() + dy};
}

// The top variants end by painting exactly the corner pixel at G2, where the selected tab's
// trailing edge meets the card.
void CornerPixel(TWriter& w, QPoint g2)
{
  // The line to g2 itself paints nothing; the next one, ending a pixel to the right, paints g2
  // alone because its end is left out.
  w.Move(g2);
  w.Line(g2);
  w.Line(At(g2, 1, 0));
}
}

// Lays two bands along the right and bottom edges, the stronger one inside the weaker. With P1
// (100, 20), P2 (100, 80) and P3 (0, 80), the inner band runs down x = 99 from y = 21 to 79 and
// back along y = 79; the outer one follows x = 100 and y = 80. Hot tracking gets no shadow.
void GenerateShadowCommands(TTabCommands& commands, const TTabOutlineStyle& style, const TCardCorners& p)
{
  if (style.HotTracking)
    return;
  AddCommandPt(commands, opMove, At(p.P1, -1, 1));
  AddCommandPt(commands, opShadow30, At(p.P2, -1, -1));
  AddCommandPt(commands, opShadow30, At(p.P3, 0, -1));
  AddCommandPt(commands, opMove, At(p.P1, -1, 0));
  AddCommandPt(commands, opShadow15, p.P1);
  AddCommandPt(commands, opShadow15, p.P2);
  AddCommandPt(commands, opShadow15, p.P3);
  AddCommandPt(commands, opShadow15, At(p.P3, 0, -1));
}

void GenerateContinuousBorderCommands(TTabCommands& commands, const TTabOutlineStyle& style, const TCardCorners& p)
{
  TWriter w{commands};
  if (style.Orientation == toTop && style.Sequence == tsStandard && style.ShowShadow)
  {
    w.Pen();
    w.Move(p.P0);
    // The outline is drawn two pixels in from the right and bottom, leaving those pixels to the
    // two shadow bands.
    w.Line(At(p.P1, -2, 0));
    w.Line(At(p.P2, -2, -2));
    w.Line(At(p.P3, 0, -2));
    w.Line(p.P0);
    GenerateShadowCommands(commands, style, p);
  }
  else if (style.Orientation == toBottom && style.NewLook && style.ShowFullFrame)
  {
    w.Pen();
    w.Move(p.P0);
    if (style.NoOppSideCardLine)
    {
      // With the left side drawn, this paints just the pixel at P0, since the line stops before
      // the next one.
      w.LineOrMove(style.NoLeftSideCardLine, At(p.P0, 0, 1));
      w.Move(p.P1);
    }
    else
      w.Line(p.P1);
    w.LineOrMove(style.NoRightSideCardLine, p.P2);
    w.Line(p.P3);
    if (!style.NoLeftSideCardLine)
      w.Line(p.P0);
    else if (style.ForSticky)
      w.Line(At(p.P3, 0, -1));
    else
      w.Move(p.P0);
  }
  else
  {
    w.Pen();
    w.Move(p.P0);
    w.Line(p.P1);
    if (style.ShowFullFrame)
    {
      w.Line(p.P2);
      w.Line(p.P3);
      w.Line(p.P0);
    }
  }
}

void GenerateBrokenRoundCornerCommands(TTabCommands& commands, const TTabOutlineStyle& style, const TCardCorners& p,
                                       QPoint g1, QPoint g2)
{
  TWriter w{commands};
  // The leading stretch is left out only when all three conditions hold.
  const bool skipLeadingTabLine = style.NewLook && style.NoLeftSideTabsLine && style.FirstVisibleSelected;
  switch (style.Orientation)
  {
  case toTop:
    if (style.Sequence == tsStandard && style.ShowShadow)
    {
      w.Pen();
      w.Move(At(p.P3, 0, -2));
      w.Line(p.P0);
      w.Line(g1);
      w.Move(g2);
      w.Line(At(p.P1, -2, 0));
      w.Line(At(p.P2, -2, -2));
      // The target is one pixel beyond P3 because a line omits its end: with P3 at x = 0 it aims
      // at -1 and paints through 0.
      w.Line(At(p.P3, -1, -2));
      GenerateShadowCommands(commands, style, p);
      w.Pen();
      CornerPixel(w, g2);
    }
    else if (style.ShowFullFrame)
    {
      w.Move(p.P3);
      w.Pen();
      w.Line(p.P0);
      w.Line(g1);
      w.Move(g2);
      w.Line(p.P1);
      w.Line(p.P2);
      w.Line(At(p.P3, -1, 0));
      CornerPixel(w, g2);
    }
    else
    {
      w.Pen();
      w.Move(p.P0);
      w.LineOrMove(skipLeadingTabLine, g1);
      w.Move(g2);
      w.Line(At(p.P1, 1, 0));
      CornerPixel(w, g2);
    }
    break;
  case toLeft:
    if (style.ShowFullFrame)
    {
      w.Move(p.P3);
      w.Pen();
      w.Line(g1);
      w.Move(g2);
      w.Line(p.P0);
      w.Line(p.P1);
      w.Line(p.P2);
      w.Line(At(p.P3, -1, 0));
    }
    else
    {
      w.Move(At(p.P3, -1, 0));
      w.Pen();
      w.Line(At(g1, -1, 0));
      w.Move(At(g2, -1, 0));
      w.Line(At(p.P0, -1, 0));
    }
    break;
  case toBottom:
  {
    g1 = At(g1, -1, 0);
    g2 = At(g2, -1, 0);
    // The bottom edge is walked from P2 to P3, so g2 comes first. A gap end that is not on the
    // card's bottom line has no stretch of border beside it, and that stretch is skipped.
    const bool g1OnCard = g1.y() == p.P2.y();
    const bool g2OnCard = g2.y() == p.P2.y();
    if (style.ShowFullFrame)
    {
      w.Move(p.P3);
      w.Pen();
      w.LineOrMove(style.NewLook && style.NoLeftSideCardLine, p.P0);
      if (style.NewLook && style.NoOppSideCardLine)
      {
        w.LineOrMove(style.NoLeftSideCardLine, At(p.P0, 0, 1));
        w.Move(p.P1);
      }
      else
        w.Line(p.P1);
      w.LineOrMove(style.NewLook && style.NoRightSideCardLine, p.P2);
      if (g2OnCard)
        w.Line(g2);
      w.Move(g1);
      if (g1OnCard)
        w.Line(p.P3);
    }
    else
    {
      w.Pen();
      w.Move(At(p.P2, 0, 1));
      if (g2OnCard)
        w.Line(At(g2, 0, 1));
      w.Move(QPoint(g1.x(), g2.y() + 1));
      if (g1OnCard)
        w.LineOrMove(skipLeadingTabLine, At(p.P3, -1, 1));
    }
    break;
  }
  case toRight:
    g1 = At(g1, 0, -1);
    if (style.ShowFullFrame)
    {
      w.Move(p.P3);
      w.Pen();
      w.Line(p.P0);
      w.Line(At(p.P1, 1, 0));
      w.Move(p.P1);
      w.Line(At(g1, 0, 1));
      w.Move(g2);
      w.Line(p.P2);
      w.Line(At(p.P3, -1, 0));
    }
    else
    {
      w.Pen();
      w.Move(At(p.P1, 1, 0));
      w.Line(At(g1, 1, 1));
      w.Move(At(g2, 1, 0));
      w.Line(At(p.P2, 1, 1));
    }
    break;
  }
}

bool HasShadowCommands(const TTabCommands& commands)
{
  // Stepping over whole commands keeps a coordinate that happens to equal a shadow opcode from
  // being taken for one.
  for (size_t i = 0; i < commands.size(); i += commands[i] <= opNone ? 1 : 3)
    if (commands[i] == opShadow30 || commands[i] == opShadow15)
      return true;
  return false;
}

namespace
{
void Pixel(QPainter& canvas, int x, int y, const QColor& color)
{
  canvas.fillRect(QRect(x, y, 1, 1), color);
}

// A line that leaves its end point unpainted, so that consecutive segments meet without
// painting a corner twice and a line to the pen's own place paints nothing.
void LineTo(QPainter& canvas, QPoint from, QPoint to, const QColor& color)
{
  if (from == to)
    return;
  if (from.y() == to.y())
  {
    // The +1 and -1 drop the end point in either direction: from 5 to 2 paints 3..5, from 2 to 5
    // paints 2..4.
    const int left = std::min(from.x(), to.x() + 1);
    const int right = std::max(from.x(), to.x() - 1);
    canvas.fillRect(QRect(QPoint(left, from.y()), QPoint(right, from.y())), color);
    return;
  }
  if (from.x() == to.x())
  {
    const int top = std::min(from.y(), to.y() + 1);
    const int bottom = std::max(from.y(), to.y() - 1);
    canvas.fillRect(QRect(QPoint(from.x(), top), QPoint(from.x(), bottom)), color);
    return;
  }
  // Bresenham's line, with dy held negative. Both tests can pass in one round, giving a diagonal
  // step: (0, 0) to (2, 1) paints (0, 0) and (1, 1), then stops on reaching the end.
  const int dx = std::abs(to.x() - from.x());
  const int dy = -std::abs(to.y() - from.y());
  const int sx = from.x() < to.x() ? 1 : -1;
  const int sy = from.y() < to.y() ? 1 : -1;
  int err = dx + dy;
  QPoint p = from;
  while (p != to)
  {
    Pixel(canvas, p.x(), p.y(), color);
    const int e2 = 2 * err;
    if (e2 >= dy)
    {
      err += dy;
      p.rx() += sx;
    }
    if (e2 <= dx)
    {
      err += dx;
      p.ry() += sy;
    }
  }
}

// Darkens the pixels under the run, both ends included, by black at the given strength.
void ShadowTo(QPainter& canvas, QPoint from, QPoint to, int strength)
{
  // The strength is an alpha out of 255, so with normal blending 30 turns white into 225 and 15
  // turns it into 240. Runs that share a corner darken it twice.
  const QColor shade(0, 0, 0, strength);
  QRect run;
  if (from.x() == to.x())
    run = QRect(QPoint(from.x(), std::min(from.y(), to.y())), QPoint(from.x(), std::max(from.y(), to.y())));
  else
    run = QRect(QPoint(std::min(from.x(), to.x()), from.y()), QPoint(std::max(from.x(), to.x()), from.y()));
  canvas.fillRect(run, shade);
}
}

void ProcessCommands(QPainter& canvas, const TTabCommands& commands, TColor outlineColor)
{
  const QColor outline = ColorToQColor(outlineColor);
  // Until an opPen arrives, lines use the painter's own pen colour; the painter's pen is never
  // changed here.
  QColor pen = canvas.pen().color();
  QPoint at;
  size_t i = 0;
  while (i < commands.size())
  {
    const int op = commands[i];
    if (op <= opNone)
    {
      if (op == opPen)
        pen = outline;
      ++i;
      continue;
    }
    // A command cut off before its y ends the replay instead of reading past the list: with 5
    // entries and i = 3, index 5 does not exist.
    if (i + 2 >= commands.size())
      break;
    const QPoint p(commands[i + 1], commands[i + 2]);
    i += 3;
    switch (op)
    {
    case opMove: at = p; break;
    case opLine:
      LineTo(canvas, at, p, pen);
      at = p;
      break;
    case opShadow30:
    case opShadow15:
      ShadowTo(canvas, at, p, op == opShadow30 ? 30 : 15);
      at = p;
      break;
    default:  // opBegin: the outline colour is fixed for the whole list
      break;
    }
  }
}
