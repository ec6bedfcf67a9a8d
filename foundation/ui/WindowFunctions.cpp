#include "foundation/ui/WindowFunctions.h"

#include "foundation/core/DesktopRect.h"
#include "foundation/ui/Scaling.h"

#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>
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
  if (top->isMinimized())
    top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
  top->raise();
  top->activateWindow();
}

void PlaceWindow(QWidget* window, const TRect& stored, bool maximized)
{
  const TRect onDesktop = InDesktopRect(stored);
  QRect bounds(onDesktop.Left, onDesktop.Top, onDesktop.Width(), onDesktop.Height());
  if (stored.Left == 0 && stored.Top == 0)
    if (QScreen* screen = QGuiApplication::primaryScreen())
      bounds.moveCenter(screen->availableGeometry().center());
  window->setGeometry(bounds);
  if (maximized)
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

bool CheckRectForContent(const QImage& canvas, const QRect& rect)
{
  const QRect area = rect.intersected(canvas.rect());
  if (area.isEmpty())
    return false;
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
  for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    SetEnabledState(child, enabled, depth - 1);
}

QTabWidget* TabWidgetOf(QWidget* page)
{
  auto* stack = page ? qobject_cast<QStackedWidget*>(page->parentWidget()) : nullptr;
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}
