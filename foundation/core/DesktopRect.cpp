/*
 * Caps a window rectangle to the desktop's size, then corrects its position sideways and after
 * that vertically; the one-argument form supplies the bounds of all screens and the primary
 * screen's scale.
 */
#include "foundation/core/DesktopRect.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

TRect InDesktopRect(const TRect& Rect, const TRect& Desktop, double Scale)
{
  TRect R = Rect;
  R.Right = R.Left + std::min(R.Width(), Desktop.Width());
  R.Bottom = R.Top + std::min(R.Height(), Desktop.Height());
  const int32_t Width = R.Width(), Height = R.Height();
  // A window whose middle is on the desktop is not moved sideways: on a desktop from 0 to 1000,
  // one from -40 to 160 stays.
  const int32_t Centre = R.Left + Width / 2;
  if (Desktop.Left > Centre)
  {
    R.Left = Desktop.Left;
    // A window wholly left of the desktop would be cut to nothing: it moves on instead.
    if (R.Right <= R.Left)
      R.Right = R.Left + Width;
  }
  else if (Desktop.Right < Centre)
  {
    const int32_t Shift = R.Right - Desktop.Right;
    R.Left -= Shift;
    R.Right -= Shift;
  }
  if (R.Top < Desktop.Top)
  {
    R.Top = Desktop.Top;
    if (R.Bottom <= R.Top)
      R.Bottom = R.Top + Height;
  }
  if (R.Bottom > Desktop.Bottom)
  {
    const int32_t Shift = R.Bottom - Desktop.Bottom + int32_t(std::lround(20 * Scale));
    R.Top -= Shift;
    R.Bottom -= Shift;
  }
  return R;
}

TRect InDesktopRect(const TRect& Rect)
{
  const QScreen* Screen = QGuiApplication::primaryScreen();
  if (!Screen)
    return Rect;
  const QRect Desk = Screen->virtualGeometry();
  // QRect's right() and bottom() lie one short of left plus width and top plus height, so the
  // outer edges are added up here.
  const TRect Desktop{Desk.left(), Desk.top(), Desk.left() + Desk.width(), Desk.top() + Desk.height()};
  return InDesktopRect(Rect, Desktop, Screen->logicalDotsPerInch() / 96.0);
}
