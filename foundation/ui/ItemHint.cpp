/*
 * Runs one shared hint window from one single-shot timer that serves both the opening delay and
 * the hiding delay. SetHint records the request and starts the timer in show mode; HintTimerProc
 * then shows the window and restarts the timer in hide mode. All functions work on the same static
 * state.
 */
#include "foundation/ui/ItemHint.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

#include "foundation/ui/Scaling.h"

namespace
{
constexpr int ShowDelay = 1000;
constexpr int HideDelay = 10000;
constexpr int WrapWidth = 380;
constexpr int MaxWidth = 600;
constexpr int MaxHeight = 166;

// QPointer members turn null when Qt destroys the object, so the timer dying with the application
// or a closed control leaves no dangling pointer.
struct THintState
{
  QPointer<QLabel> Window;
  QPointer<QTimer> Timer;
  bool HideMode = false;
  bool Pending = false;
  QPoint Point;
  QString Text;
  QPointer<QWidget> Control;
};

THintState& State()
{
  static THintState state;
  return state;
}

QLabel& HintWindow()
{
  THintState& S = State();
  if (!S.Window)
  {
    S.Window = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    S.Window->setAttribute(Qt::WA_ShowWithoutActivating);
    S.Window->setWordWrap(true);
    S.Window->setTextFormat(Qt::PlainText);
    S.Window->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    S.Window->setMargin(SPix(3));
    S.Window->setFrameStyle(QFrame::Box | QFrame::Plain);
    S.Window->setAutoFillBackground(true);
    S.Window->setPalette(QToolTip::palette());
  }
  return *S.Window;
}

QTimer& HintTimer()
{
  THintState& S = State();
  if (!S.Timer)
  {
    S.Timer = new QTimer(qApp);
    S.Timer->setSingleShot(true);
    QObject::connect(S.Timer, &QTimer::timeout, [] { HintTimerProc(); });
  }
  return *S.Timer;
}
}

void SetHint(const QPoint& ScreenPoint, const QString& Text, bool Immediate)
{
  THintState& S = State();
  // Repeated mouse moves at one point do not restart the delay. Pending also stays set after the
  // hint has hidden itself, so the same point does not reopen it until CancelHint or a request for
  // another point.
  if (S.Pending && ScreenPoint == S.Point)
    return;
  CancelHint();
  if (Text.isEmpty())
    return;
  S.Pending = true;
  S.Point = ScreenPoint;
  S.Text = Text;
  S.Control = QApplication::widgetAt(QCursor::pos());
  if (S.Control)
    StartHintTimer(Immediate ? 1 : ShowDelay, false);
}

void CancelHint()
{
  THintState& S = State();
  if (!S.Pending)
    return;
  if (S.Window && S.Window->isVisible())
    S.Window->hide();
  S.Pending = false;
  S.Text.clear();
  S.Point = QPoint();
  StopHintTimer();
}

void StartHintTimer(int Milliseconds, bool Hide)
{
  StopHintTimer();
  State().HideMode = Hide;
  HintTimer().start(Milliseconds);
}

void StopHintTimer()
{
  if (State().Timer)
    State().Timer->stop();
}

void HintTimerProc()
{
  THintState& S = State();
  StopHintTimer();
  // Hiding by time leaves Pending and Text alone; only CancelHint forgets the request.
  if (S.HideMode)
  {
    if (S.Window && S.Window->isVisible())
      S.Window->hide();
    return;
  }
  // The request may have outlived its control, or the mouse may have moved to another widget
  // during the delay.
  if (!S.Pending || !S.Control || QApplication::widgetAt(QCursor::pos()) != S.Control)
    return;
  QLabel& Window = HintWindow();
  Window.setText(S.Text);
  const QFontMetrics Metrics(Window.font());
  const int Margin = 2 * (Window.margin() + Window.frameWidth());
  // The tall rectangle leaves room to measure the whole wrapped text. A single word longer than
  // the wrap width can still come out wider, and MaxWidth then cuts it.
  const QRect Text = Metrics.boundingRect(QRect(0, 0, SPix(WrapWidth), 100000), Qt::TextWordWrap, S.Text);
  const QSize Size(std::min(Text.width() + Margin, SPix(MaxWidth)), std::min(Text.height() + Margin, SPix(MaxHeight)));
  Window.setGeometry(QRect(S.Point, Size));
  Window.show();
  StartHintTimer(HideDelay, true);
}

QWidget* VisibleHintWindow()
{
  const THintState& S = State();
  return S.Window && S.Window->isVisible() ? S.Window.data() : nullptr;
}

void FinalizeHints()
{
  CancelHint();
  THintState& S = State();
  // Deleting resets both QPointers, so a later SetHint would build a new window and timer.
  delete S.Window.data();
  delete S.Timer.data();
}
