#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QTimer;

// The timers of the tab strips (scroller auto-repeat, drag scrolling, hot tracking). Tests
// hand the control a factory of timers they fire themselves.
class ITabTimer
{
public:
  virtual ~ITabTimer() = default;
  // (Re)starts with the interval in milliseconds.
  virtual void Start(int interval) = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
  virtual int Interval() const = 0;
  std::function<void()> OnTimer;
};

using TTabTimerFactory = std::function<std::unique_ptr<ITabTimer>()>;

// A QTimer on the main thread.
class TQtTabTimer : public ITabTimer
{
public:
  TQtTabTimer();
  ~TQtTabTimer() override;
  void Start(int interval) override;
  void Stop() override;
  bool Active() const override;
  int Interval() const override;

private:
  std::unique_ptr<QTimer> FTimer;
};

TTabTimerFactory QtTabTimers();
