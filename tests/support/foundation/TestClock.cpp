/*
 * Replaces the program's clock with a moment held as atomic milliseconds, which worker threads can
 * read while a test moves it. SetClock hands back the clock it replaced, and the destructor
 * reinstalls that one.
 */
#include "TestClock.h"

namespace ZelkTest
{
QDateTime TTestClock::DefaultMoment()
{
  return QDateTime(QDate(2021, 6, 15), QTime(9, 41, 27, 125));
}

TTestClock::TTestClock(const QDateTime& Moment)
  : FMSecsSinceEpoch(Moment.toMSecsSinceEpoch()), FPrevious(SetClock(this))
{
}

TTestClock::~TTestClock()
{
  SetClock(FPrevious);
}

QDateTime TTestClock::CurrentDateTime() const
{
  return QDateTime::fromMSecsSinceEpoch(FMSecsSinceEpoch.load());
}

TDateTime TTestClock::Now() const
{
  return TDateTime::FromQDateTime(CurrentDateTime());
}

void TTestClock::Set(const QDateTime& Moment)
{
  // Stored before the notice, so that a woken sleeper reads the new time.
  FMSecsSinceEpoch = Moment.toMSecsSinceEpoch();
  Clock::NotifyMoved();
}

void TTestClock::Advance(qint64 Milliseconds)
{
  FMSecsSinceEpoch += Milliseconds;
  Clock::NotifyMoved();
}
}
