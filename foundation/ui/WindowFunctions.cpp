/*
 * Places and raises top-level windows, and answers small questions about images and object trees.
 * PlaceWindow holds the longest path: it brings the stored rectangle onto the desktop, picks a
 * screen, asks WindowFrameMargins for the frame and lets FitOnScreen shrink and shift the result
 * before the geometry is set. The functions keep no state between calls.
 */
#include "foundation/ui/WindowFunctions.h"

#include "foundation/core/DesktopRect.h"
#include "foundation/ui/Scaling.h"

#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>

void ForceForeground(QWidget* window)
{
  if (!window)
    return;
  QWidget* top = window->window();
  // The owner comes back from the task bar first, or the prompt would stand alone on the
  // desktop above a window the user cannot see.
  if (QWidget* owner = top->parentWidget() ? top->parentWidget()->window() : nullptr; owner && owner->isMinimized())
    owner->setWindowState(owner->windowState() & ~Qt::WindowMinimized);
  // Only the minimised bit is cleared, so a window that was maximised before comes back maximised.
  if (top->isMinimized())
    top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
  top->raise();
  top->activateWindow();
}

QMargins WindowFrameMargins(const QWidget* window)
{
  // A window that draws its own frame has none from the window manager.
  if (window->windowFlags() & Qt::FramelessWindowHint)
    return {};
  // Once shown, the window manager has told the frame; before, a usual title bar and border.
  if (const QWindow* handle = window->windowHandle(); handle && handle->isVisible())
    if (const QMargins margins = handle->frameMargins(); !margins.isNull())
      return margins;
  const int border = SPix(6);
  // The larger of the two wins, so a style with a low title bar value still leaves room for a line
  // of text.
  const int title = std::max(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window),
                             window->fontMetrics().height() + SPix(10));
  return {border, title + border, border, border};
}

QRect FitOnScreen(QRect bounds, const QRect& available, const QMargins& frame)
{
  bounds.setWidth(std::min(bounds.width(), available.width() - frame.left() - frame.right()));
  bounds.setHeight(std::min(bounds.height(), available.height() - frame.top() - frame.bottom()));
  const QRect outer = bounds.marginsAdded(frame);
  // QRect's right() is inclusive. With 0 to 1919 available, a frame of 6 on each side and bounds
  // at 1800, 300 wide, the outer right is 2105, so the bounds move by -186 to 1614.
  if (outer.right() > available.right())
    bounds.translate(available.right() - outer.right(), 0);
  if (outer.bottom() > available.bottom())
    bounds.translate(0, available.bottom() - outer.bottom());
  if (bounds.left() - frame.left() < available.left())
    bounds.moveLeft(available.left() + frame.left());
  if (bounds.top() - frame.top() < available.top())
    bounds.moveTop(available.top() + frame.top());
  return bounds;
}

void PlaceWindow(QWidget* window, const TRect& stored, bool maximized)
{
  const TRect onDesktop = InDesktopRect(stored);
  QRect bounds(onDesktop.Left, onDesktop.Top, onDesktop.Width(), onDesktop.Height());
  if (QScreen* screen = QGuiApplication::primaryScreen())
  {
    // The stored corner is tested, not the one from InDesktopRect, which may have moved it.
    if (stored.Left == 0 && stored.Top == 0)
      bounds.moveCenter(screen->availableGeometry().center());
    // The stored bounds are the window's inside; its frame, title bar included, must fit too.
    if (QScreen* at = QGuiApplication::screenAt(bounds.center()))
      screen = at;
    bounds = FitOnScreen(bounds, screen->availableGeometry(), WindowFrameMargins(window));
  }
  // The normal bounds go in before the maximised state, so that restoring the window returns to
  // them.
  window->setGeometry(bounds);
  if (maximized)
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

bool CheckRectForContent(const QImage& canvas, const QRect& rect)
{
  // Clipping keeps the pixel reads below inside the image.
  const QRect area = rect.intersected(canvas.rect());
  if (area.isEmpty())
    return false;
  // The mask drops alpha, so pixels that differ only in transparency count as equal.
  const QRgb corner = canvas.pixel(area.topLeft()) & 0xFFFFFF;
  const int right = std::min(area.right(), area.left() + SPix(20));
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= right; ++x)
      if ((canvas.pixel(x, y) & 0xFFFFFF) != corner)
        return true;
  return false;
}

bool HasNameInParents(const QString& name, const QObject* control)
{
  for (const QObject* object = control; object; object = object->parent())
    if (object->objectName() == name)
      return true;
  return false;
}

void SetEnabledState(QWidget* control, bool enabled, int depth)
{
  if (!control)
    return;
  control->setEnabled(enabled);
  if (depth <= 0)
    return;
  // With a depth of 1 the direct children are set but not the grandchildren.
  for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    SetEnabledState(child, enabled, depth - 1);
}

bool FitsScreen(const QWidget* window)
{
  // This is the full screen, task bar included: 1920 pixels of width accept a window of up to
  // 1926.
  const QRect screen = window->screen() ? window->screen()->geometry() : QRect();
  return window->width() <= screen.width() + 6 && window->height() <= screen.height() + 6;
}
