#pragma once

#include "controls/tabs/TabTypes.h"
#include "foundation/text/Colors.h"

#include <QPoint>
#include <vector>

class QPainter;

// The outlines of tabs and cards are written as a flat list of integers first: an opcode,
// followed by x and y for opcodes from opBegin on. The card border can then leave a gap where
// the selected tab joins it, and single segments can be left out.
enum TTabOutlineOp
{
  opPen = 0,       // the pen takes the current outline colour
  opNone = 1,      // nothing
  opBegin = 2,     // a shape begins: x 0 = tab, 1 = card; y the tab index or row
  opMove = 3,      // move the pen
  opLine = 4,      // line from the pen to the point, the point itself left unpainted
  opShadow30 = 5,  // darkened edge to the point, 30/255 black over what lies there
  opShadow15 = 6,  // the same with 15/255
};

using TTabCommands = std::vector<int>;

void AddCommand(TTabCommands& commands, TTabOutlineOp op);
void AddCommandPt(TTabCommands& commands, TTabOutlineOp op, QPoint point);

// What the border generators need of the control.
struct TTabOutlineStyle
{
  TZELKTabOrientation Orientation = toTop;
  TZELKTabSequence Sequence = tsStandard;
  bool NewLook = false;
  bool ForSticky = false;
  bool ShowShadow = false;
  bool ShowFullFrame = true;
  bool NoOppSideCardLine = false;
  bool NoRightSideCardLine = false;
  bool NoLeftSideCardLine = false;
  bool NoLeftSideTabsLine = false;
  bool FirstVisibleSelected = false;  // the first visible tab is the selected one
  bool HotTracking = false;           // a repaint for hot tracking only: no shadow
};

// The card's corners: top-left, top-right, bottom-right, bottom-left.
struct TCardCorners
{
  QPoint P0, P1, P2, P3;
};

// The card border without a gap.
void GenerateContinuousBorderCommands(TTabCommands& commands, const TTabOutlineStyle& style, const TCardCorners& p);
// The card border with the gap from G1 to G2 where the selected tab stands on it.
void GenerateBrokenRoundCornerCommands(TTabCommands& commands, const TTabOutlineStyle& style, const TCardCorners& p,
                                       QPoint g1, QPoint g2);
// The darkened right and bottom edges of a card with a shadow (none for a hot-tracking repaint).
void GenerateShadowCommands(TTabCommands& commands, const TTabOutlineStyle& style, const TCardCorners& p);
// Whether the list holds a shadow command.
bool HasShadowCommands(const TTabCommands& commands);

// Runs the list on the canvas; lines are one pixel wide in the outline colour.
void ProcessCommands(QPainter& canvas, const TTabCommands& commands, TColor outlineColor);
