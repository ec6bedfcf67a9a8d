#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <functional>

#include "foundation/core/DateTime.h"

// The one source of "now" for code without windows: whatever stamps, schedules or compares
// with the current moment asks here and never the system directly, so that a test can fix
// the moment or move it on instead of sleeping. The system's clock answers until another one
// is installed.
class IClock
{
public:
  virtual ~IClock() = default;
  // The current moment. Called from any thread.
  virtual QDateTime CurrentDateTime() const = 0;
};

// Installs a clock (not owned; nullptr puts the system's back) and returns the one installed
// before, or nullptr for the system's. Threads may ask while another installs; whoever
// installs a clock keeps it alive until no work that may ask it is left.
IClock* SetClock(IClock* clock);

// The current moment as the installed clock tells it, in local time.
namespace Clock
{
QDateTime CurrentDateTime();
TDateTime Now();
QDate Today();
QTime CurrentTime();

// Whoever sleeps until a moment of the clock (a timer thread) listens here, so that a clock
// that jumps wakes it to look again instead of sleeping through the new moment. Installing a
// clock counts as a jump; a clock that can be set calls NotifyMoved after each move. Listeners
// run on the thread that moved the clock and must only wake their sleeper, quickly.
int AddMovedListener(std::function<void()> listener);
// After it returns the listener is not running and is never called again.
void RemoveMovedListener(int id);
void NotifyMoved();
}
