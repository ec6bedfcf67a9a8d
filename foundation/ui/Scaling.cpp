/*
 * Scales sizes by pixel density; the shorter overloads just pick the density for the first one.
 */
#include "foundation/ui/Scaling.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

int SPix(int pixels, double pixelsPerInch)
{
  // Halves round away from zero: 10 at 120 dpi is 12.5, so 13.
  return static_cast<int>(std::lround(pixels * pixelsPerInch / 96.0));
}

int SPix(int pixels)
{
  const QScreen* screen = QGuiApplication::primaryScreen();
  return SPix(pixels, screen ? screen->logicalDotsPerInch() : 96.0);
}

int SPix(const QWidget* widget, int pixels)
{
  return widget ? SPix(pixels, widget->logicalDpiY()) : SPix(pixels);
}
