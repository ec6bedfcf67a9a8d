/*
 * Paints two arrow buttons in one widget and turns mouse presses on them into click callbacks. A
 * press picks the current button, grabs the mouse and starts the repeat timer; the timer's
 * expiries and the final release both go through Click. While the button is held, moves only
 * update whether it is shown down, and that flag decides whether a click is sent. Whether a button
 * is enabled is worked out from the tab control at each paint and affects only the look, not the
 * clicks.
 */
#include "controls/tabs/TabScroller.h"

#include "controls/tabs/CustomTabControl.h"
#include "controls/tabs/TabColorFunctions.h"

#include <QMouseEvent>
#include <QPainter>

TZELKTabScroller::TZELKTabScroller(TZELKCustomTabControl& tabControl, QWidget* parent, TTabTimerFactory timers) :
  QWidget(parent), FTabControl(tabControl), FTimers(std::move(timers))
{
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TZELKTabScroller::~TZELKTabScroller() = default;

void TZELKTabScroller::SetFrameColor(TColor value)
{
  if (value == FFrameColor)
    return;
  FFrameColor = value;
  update();
}

void TZELKTabScroller::SetOrientation(TOrientation value)
{
  if (value == FOrientation)
    return;
  FOrientation = value;
  update();
}

// Finds the first and last visible tabs, then checks whether one lies out of view on the button's
// side. With toTop and tsStandard both comparisons are true, so sbDownLeft leads to the start;
// with toRight and tsStandard they differ, so sbUpRight does.
bool TZELKTabScroller::ButtonEnabled(TZELKTabScrollerBtn button) const
{
  TZELKCustomTabControl& tabs = FTabControl;
  int first = -1, last = -1;
  for (int i = 0; i < tabs.TabCount(); ++i)
    if (tabs.TabDataList()[i].Visible)
    {
      if (first < 0)
        first = i;
      last = i;
    }
  if (last < 0)
    return false;
  // Which button leads toward tab 0 depends on the side and the order.
  const bool towardStart =
    (tabs.TabOrientation() != toRight) == (tabs.TabSequence() == tsStandard) ? button == sbDownLeft : button == sbUpRight;
  // Hidden leading tabs do not count: with tabs 0 and 1 hidden, first is 2, and a view that starts
  // at 2 has nothing left to scroll to.
  if (towardStart)
    return tabs.FirstInView() > 0 && tabs.FirstInView() > first;
  return !tabs.TabInView(last, true);
}

QRect TZELKTabScroller::ButtonRect(TZELKTabScrollerBtn button) const
{
  // Each half is size div 2 + 1 pixels, sharing the middle line.
  if (FOrientation == orHorizontal)
  {
    // With a width of 33, half is 17 and the buttons cover columns 0 to 16 and 16 to 32, so their
    // frames share column 16.
    const int half = width() / 2 + 1;
    return button == sbDownLeft ? QRect(0, 0, half, height()) : QRect(width() - half, 0, half, height());
  }
  const int half = height() / 2 + 1;
  return button == sbUpRight ? QRect(0, 0, width(), half) : QRect(0, height() - half, width(), half);
}

TZELKTabScrollerBtn TZELKTabScroller::ButtonAt(QPoint p) const
{
  if (FOrientation == orHorizontal)
    return p.x() >= width() / 2 ? sbUpRight : sbDownLeft;
  // The shared middle line belongs to the lower button here, while in the horizontal case it
  // belongs to the right one.
  return p.y() < height() / 2 ? sbUpRight : sbDownLeft;
}

void TZELKTabScroller::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.fillRect(rect(), ColorToQColor(FTabControl.BackgroundColor()));
  DrawButton(painter, sbDownLeft);
  DrawButton(painter, sbUpRight);
}

namespace
{
// A solid triangle of single pixels, rows (or columns) of 1, 3, 5 and 7 pixels.
void DrawSpinArrow(QPainter& painter, const QRect& r, bool horizontal, bool forward, const QColor& color)
{
  const int cx = r.left() + r.width() / 2;
  const int cy = r.top() + r.height() / 2;
  for (int step = 0; step < 4; ++step)
  {
    // Used for the horizontal arrows only: forward gives 3, 2, 1, 0 and so columns of 7, 5, 3 and
    // 1 pixels.
    const int half = forward ? 3 - step : step;
    if (!horizontal)
    {
      // Up (forward) widens downward; moved one pixel lower.
      const int y = cy - 2 + step + 1;
      const int h = forward ? step : 3 - step;
      painter.fillRect(QRect(cx - h, y, 2 * h + 1, 1), color);
    }
    else
    {
      // Right (forward) narrows to the right; moved two pixels to the left.
      const int x = cx - 2 + step - 2;
      painter.fillRect(QRect(x, cy - half, 1, 2 * half + 1), color);
    }
  }
}
}  // namespace

void TZELKTabScroller::DrawButton(QPainter& painter, TZELKTabScrollerBtn button)
{
  const bool enabled = ButtonEnabled(button);
  const bool hot = FMouseOverButton && FOver == button;
  const bool pressed = FDown && FCurrent == button;
  QRect r = ButtonRect(button);
  // Growing the rectangle by one pushes the outer frame lines beyond the widget, where they are
  // clipped.
  if (FTabControl.NewLook())
    r.adjust(-1, -1, 1, 1);
  const QColor frame = ColorToQColor(LightenColor(FFrameColor, 30));
  bool handled = false;
  if (FTabControl.OnPaintScrollerButton)
  {
    // The state travels in the handler's tabIndex argument: an enabled, hot, unpressed sbUpRight
    // gives 1 + 2 + 4 = 7.
    const int state = (button == sbUpRight ? 1 : 0) | (enabled ? 2 : 0) | (hot ? 4 : 0) | (pressed ? 8 : 0);
    FTabControl.OnPaintScrollerButton(FTabControl, painter, state, r, handled);
  }
  if (handled)
    return;
  TColor fill = LightenColor(clBtnShadow, 30);
  const int shade = pressed ? -30 : hot ? 30 : 0;
  if (enabled && FTabControl.UseGradients())
  {
    const QRect inner = r.adjusted(1, 1, -1, -1);
    QLinearGradient gradient(inner.topLeft(), inner.bottomLeft());
    const TColor base = FTabControl.ButtonColor();
    gradient.setColorAt(0, ColorToQColor(AdjustColor(LightenColor(base, -20), shade)));
    gradient.setColorAt(1, ColorToQColor(AdjustColor(LightenColor(base, 20), shade)));
    painter.fillRect(inner, gradient);
    // The gradient is already painted; this value only serves the arrow's contrast test below.
    fill = LightenColor(base, 20);
  }
  else
  {
    if (enabled)
      fill = AdjustColor(FTabControl.ButtonColor(), shade);
    painter.fillRect(r, ColorToQColor(fill));
  }
  painter.setPen(frame);
  painter.setBrush(Qt::NoBrush);
  // A one-pixel pen draws a QRect's outline one pixel past its width and height, hence the
  // shrinking.
  painter.drawRect(r.adjusted(0, 0, -1, -1));
  QColor arrow = Qt::black;
  if (!enabled)
    arrow = ColorToQColor(clBtnShadow);
  else if (ColorsTooClose(fill, 0))
    arrow = ColorToQColor(cl3DDkShadow);
  DrawSpinArrow(painter, r, FOrientation == orHorizontal, button == sbUpRight, arrow);
}

void TZELKTabScroller::mousePressEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton)
    return;
  FCurrent = ButtonAt(event->position().toPoint());
  FPressed = true;
  FDown = true;
  // The grab keeps moves and the release coming here even when the pointer leaves the widget.
  grabMouse();
  if (!FRepeatTimer)
  {
    FRepeatTimer = FTimers();
    FRepeatTimer->OnTimer = [this] { RepeatTimerExpired(); };
  }
  // No click is sent on the press itself; the first comes from this delay or from an earlier
  // release.
  FRepeatTimer->Start(FInitialDelay);
  update();
}

void TZELKTabScroller::mouseMoveEvent(QMouseEvent* event)
{
  const QPoint p = event->position().toPoint();
  if (FPressed)
  {
    // The button rectangles overlap in the middle, so ButtonAt must also agree before the pointer
    // counts as on the pressed button.
    const bool down = ButtonRect(FCurrent).contains(p) && rect().contains(p) && ButtonAt(p) == FCurrent;
    if (down != FDown)
    {
      FDown = down;
      update();
    }
    return;
  }
  if (!FMouseOverButton)
  {
    FMouseOverButton = rect().contains(p);
    update();
  }
  const int over = ButtonAt(p);
  if (over != FOver)
  {
    FOver = over;
    update();
  }
}

void TZELKTabScroller::mouseReleaseEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton || !FPressed)
    return;
  if (FRepeatTimer)
    FRepeatTimer->Stop();
  releaseMouse();
  FPressed = false;
  // FDown is saved and cleared before Click, so a handler already finds the button released.
  // Releasing after repeats sends one more click: a hold of 650 ms gives repeats at about 400, 500
  // and 600 ms, then the release.
  const bool click = FDown;
  FDown = false;
  if (click)
    Click(FCurrent);
  update();
}

void TZELKTabScroller::Click(TZELKTabScrollerBtn button)
{
  const auto& handler = button == sbUpRight ? OnUpRightClick : OnDownLeftClick;
  if (handler)
    handler();
}

void TZELKTabScroller::RepeatTimerExpired()
{
  // Restarting replaces the longer first delay with FDelay. It comes before the check below, so
  // the timer keeps running while the pointer is off the button and clicks resume when it returns.
  FRepeatTimer->Start(FDelay);
  if (!FDown || !FPressed)
    return;
  try
  {
    Click(FCurrent);
  }
  catch (...)
  {
    // Without this stop, a handler that throws would be called again at the next expiry.
    FRepeatTimer->Stop();
    throw;
  }
  update();
}

void TZELKTabScroller::enterEvent(QEnterEvent*)
{
  FMouseOverButton = true;
  repaint();
}

void TZELKTabScroller::leaveEvent(QEvent*)
{
  FMouseOverButton = false;
  // No button has the value -1, so the next move over either one counts as a change.
  FOver = -1;
  repaint();
}
