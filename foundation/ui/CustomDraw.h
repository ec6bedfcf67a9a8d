#pragma once

#include "foundation/text/Colors.h"

#include <QFont>
#include <QRect>

class QAbstractButton;
class QFontMetrics;
class QIcon;
class QListWidget;
class QPainter;
class QWidget;

// The program's own drawing of small shapes and of a few button and list looks. Sizes are
// given at 96 dpi and scaled to the density of the device painted on. Shapes are antialiased.

// A pixel size at 96 dpi scaled to the density of the painter's device.
int SPix(const QPainter& canvas, int pixels);

// The colour at a point of the painter's device. Only an image being painted can be read; on
// any other device the point counts as the window's background colour.
TColor CanvasPixel(const QPainter& canvas, int x, int y);

// A size × size square of the category colour with an outline a shade darker (on a light
// background at (x, y)) or lighter (on a dark one); nothing for clNone.
void DrawCategory(QPainter& canvas, int x, int y, TColor color, int size);

// The entries of a category or priority list carry these pictures, size × size pixels: the
// category's colour square (nothing for clNone), and the priority's mark, a bar rising with
// the priority from 1 to 3 in a warmer colour (an empty picture for 0 and below, so that the
// texts stay in line).
QIcon CategoryIcon(TColor color, int size);
QIcon PriorityIcon(int priority, int size);

// A rounded rectangle filled with the painter's brush; its outline in the pen colour, or the
// painter's own pen for clNone. The radius is scaled.
void DrawRoundRect(QPainter& canvas, const QRect& rect, int radius, TColor penColor);
// The same, outlined in the brush colour.
void FillRoundRect(QPainter& canvas, const QRect& rect, int radius);

// The colours of a tag's chip by the tag's colour: the colour itself, with black text and an
// outline 30 steps darker when it is light (brightness from 0.5), else white text and an
// outline 30 steps lighter.
struct TTagLook
{
  TColor Fill;
  TColor Text;
  TColor Outline;
};
TTagLook ColoredTagLook(TColor color);

// The emphasised form of a font: bold, or semibold for "Segoe UI".
QFont EmphasisFont(QFont font);

// A tag-bar button's caption cut to the width: when too wide, its last character gives way to
// "...", then four characters at a time (the dots and one more) until it fits or only "..."
// is left.
QString FitTagCaption(const QFontMetrics& metrics, QString caption, int width);

// The back and caption of a tag-bar button: a rounded chip in the colour of the tag named by
// the button's caption (the highlight when selected) on the colour of the button's parent.
// The caption is cut with "..." to what fits beside the button's first child widget (its
// close button).
void PaintTagBtnBack(QAbstractButton* button, QPainter& canvas, bool selected, const QRect& rect);

// The caption of a tab-like tool button: the font of the main window's "TopPan" when there is
// one, the hover colour under the mouse, emphasised when checked with a highlight bar under
// the text at the bottom of the button.
void TabBtnDrawText(QAbstractButton* button, QPainter& canvas, const QRect& rect);

// The fonts of a wizard page: 13 pixels (scaled) in $333333; labels that name a control
// (buddies) emphasised. All child widgets.
void WizardSetFonts(QWidget* control);

// One entry of a wizard's step list: steps after the current one in grey, the current and
// earlier ones emphasised, the text at (24, 3) of the rectangle; the current step gets the
// arrow at its left edge. An entry's step number is its Qt::UserRole data, else its row.
void WizardDrawStepItems(QPainter& canvas, const QListWidget* list, int index, int currentStep, const QRect& rect,
                         const QIcon& arrow);
