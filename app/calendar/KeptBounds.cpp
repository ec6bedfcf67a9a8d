#include "app/calendar/KeptBounds.h"

#include "foundation/ui/Scaling.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void TKeptBounds::Apply(QWidget* window, int designedWidth, int designedHeight) const
{
  const QRect desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry();
  if (FBounds.isValid())
    window->setGeometry(FBounds.intersected(desktop).isEmpty() ? QRect(desktop.topLeft(), FBounds.size()) : FBounds);
  else
    // The window's frame needs room on the screen too: a tenth of it is left for the frame.
    window->resize(std::min(SPix(window, designedWidth), desktop.width() * 9 / 10),
                   std::min(SPix(window, designedHeight), desktop.height() * 9 / 10));
  if (FMaximized)
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void TKeptBounds::Remember(const QWidget* window)
{
  // A maximised or minimised window's geometry is not where the user placed it.
  if (window->isVisible() && !window->isMaximized() && !window->isMinimized())
    FBounds = window->geometry();
}

void TKeptBounds::RememberMaximized(const QWidget* window)
{
  FMaximized = window->isMaximized();
}
