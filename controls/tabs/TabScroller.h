#pragma once

#include "controls/tabs/TabTimer.h"
#include "controls/tabs/TabTypes.h"

#include <QWidget>

class TZELKCustomTabControl;

// The pair of arrow buttons of a single-row strip whose tabs do not fit. Holding a button
// repeats its click: first after FInitialDelay, then every FDelay.
class TZELKTabScroller : public QWidget
{
public:
  TZELKTabScroller(TZELKCustomTabControl& tabControl, QWidget* parent, TTabTimerFactory timers);
  ~TZELKTabScroller() override;

  TColor FrameColor() const { return FFrameColor; }
  void SetFrameColor(TColor value);
  TOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TOrientation value);
  // Whether there is anything to scroll toward the button.
  bool ButtonEnabled(TZELKTabScrollerBtn button) const;
  bool ShownPressed() const { return FDown; }

  std::function<void()> OnUpRightClick;
  std::function<void()> OnDownLeftClick;

  static constexpr int FInitialDelay = 400;
  static constexpr int FDelay = 100;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  TZELKTabScrollerBtn ButtonAt(QPoint p) const;
  QRect ButtonRect(TZELKTabScrollerBtn button) const;
  void Click(TZELKTabScrollerBtn button);
  void RepeatTimerExpired();
  void DrawButton(QPainter& painter, TZELKTabScrollerBtn button);

  TZELKCustomTabControl& FTabControl;
  TTabTimerFactory FTimers;
  TColor FFrameColor = clBtnShadow;
  TOrientation FOrientation = orHorizontal;
  bool FPressed = false;
  bool FDown = false;
  bool FMouseOverButton = false;
  int FOver = -1;
  TZELKTabScrollerBtn FCurrent = sbDownLeft;
  std::unique_ptr<ITabTimer> FRepeatTimer;
};
