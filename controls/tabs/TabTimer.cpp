/*
 * Wraps a repeating QTimer, which keeps firing until it is stopped.
 */
#include "controls/tabs/TabTimer.h"

#include <QTimer>

TQtTabTimer::TQtTabTimer() : FTimer(std::make_unique<QTimer>())
{
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
    // OnTimer is read at each timeout, so it can be set or replaced after construction.
    if (OnTimer)
      OnTimer();
  });
}

TQtTabTimer::~TQtTabTimer() = default;

void TQtTabTimer::Start(int interval)
{
  FTimer->start(interval);
}

void TQtTabTimer::Stop()
{
  FTimer->stop();
}

bool TQtTabTimer::Active() const
{
  return FTimer->isActive();
}

int TQtTabTimer::Interval() const
{
  return FTimer->interval();
}

TTabTimerFactory QtTabTimers()
{
  return [] { return std::make_unique<TQtTabTimer>(); };
}
