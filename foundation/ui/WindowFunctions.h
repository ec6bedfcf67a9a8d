#pragma once

#include <QRect>
#include <QString>

#include "foundation/core/Rect.h"

class QImage;
class QObject;
class QWidget;

// Brings the window to the front for a prompt that the user must see, also when the
// program was minimised: its window comes back first.
void ForceForeground(QWidget* window);

// Puts a window where the user left it (stored), brought onto the desktop; one never placed yet
// (stored at 0, 0) goes to the middle of the primary screen. Maximised comes back too. The
// stored bounds are the window's inside: they shrink and move until the window manager's frame
// fits on the screen as well.
void PlaceWindow(QWidget* window, const TRect& stored, bool maximized);

// The frame a window manager puts around the window: the one it reported once the window was
// shown, else a usual title bar and border; none for a window that draws its own.
QMargins WindowFrameMargins(const QWidget* window);
// The window is no larger than its screen (each side at most 6 pixels more): a size worth
// remembering for the next opening.
bool FitsScreen(const QWidget* window);
// Bounds (a window's inside) moved, and shrunk where needed, so that with the frame around them
// they lie within the screen's available area.
QRect FitOnScreen(QRect bounds, const QRect& available, const QMargins& frame);

// True when some pixel of the left part of the rectangle (at most SPix(20) + 1 pixels wide,
// every row) differs in its RGB value from the rectangle's top-left pixel: whether anything
// was drawn there on a plain background.
bool CheckRectForContent(const QImage& canvas, const QRect& rect);

// True when the object or one of its parents has that object name.
bool HasNameInParents(const QString& name, const QObject* control);

// Enables or disables the widget and, while Depth is above 0, each of its child widgets with
// Depth − 1, so that each keeps the state itself and not only through its parent.
void SetEnabledState(QWidget* control, bool enabled, int depth);

