#pragma once

#include <QDateTime>
#include <atomic>

#include "foundation/core/Clock.h"

namespace ZelkTest
{
// A clock that stands at a moment the test chooses and moves only when the test moves it,
// installed for its lifetime (the clock before it answers again afterwards). Workers may ask it
// while the test moves it; every move wakes those who sleep until a moment of the clock.
class TTestClock : public IClock
{
public:
  // A Tuesday morning in 2021, with milliseconds, unless another moment is given.
  static QDateTime DefaultMoment();

  explicit TTestClock(const QDateTime& Moment = DefaultMoment());
  ~TTestClock() override;
  TTestClock(const TTestClock&) = delete;
  TTestClock& operator=(const TTestClock&) = delete;

  QDateTime CurrentDateTime() const override;
  // The moment as the stored day count.
  TDateTime Now() const;

  void Set(const QDateTime& Moment);
  void Advance(qint64 Milliseconds);

private:
  std::atomic<qint64> FMSecsSinceEpoch;
  IClock* FPrevious;
};
}
