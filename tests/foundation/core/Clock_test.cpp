#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "foundation/core/Clock.h"

using namespace ZelkTest;

// The one source of "now": the system's clock until a test installs its own, which answers in
// every form (moment, day count, date, time of day) until it goes.
namespace
{
TEST(ClockTest, WithoutAnInstalledClockTheSystemsAnswers)
{
  const QDateTime Before = QDateTime::currentDateTime();
  const QDateTime Now = Clock::CurrentDateTime();
  const QDateTime After = QDateTime::currentDateTime();
  EXPECT_LE(Before, Now);
  EXPECT_LE(Now, After);
  EXPECT_EQ(Now.timeSpec(), Qt::LocalTime);
}

// Stamps and log lines read the system's local time without a QDateTime; they must still
// follow the zone, also one set while the program runs. Kiritimati and Pago Pago are 25 hours
// apart, so every form differs between them.
TEST(ClockTest, WithoutAnInstalledClockEveryFormFollowsTheZone)
{
  for (const char* ZoneName : {"Pacific/Kiritimati", "Pacific/Pago_Pago"})
  {
    SCOPED_TRACE(ZoneName);
    const ScopedTimeZone Zone(ZoneName);
    const QDateTime Before = QDateTime::currentDateTime();
    const TDateTime Now = Clock::Now();
    const QDate Today = Clock::Today();
    const QTime Time = Clock::CurrentTime();
    const QDateTime After = QDateTime::currentDateTime();
    EXPECT_LE(TDateTime::FromQDateTime(Before), Now);
    EXPECT_LE(Now, TDateTime::FromQDateTime(After));
    const QDateTime Told(Today, Time);
    EXPECT_LE(Before.addMSecs(-1), Told);
    EXPECT_LE(Told, After.addMSecs(1));
  }
}

TEST(ClockTest, AnInstalledClockAnswersInEveryFormUntilItGoes)
{
  const ScopedTimeZone Zone("Europe/Berlin");
  {
    TTestClock Outer(QDateTime(QDate(2021, 12, 31), QTime(23, 59, 59, 500)));
    {
      TTestClock Inner;
      EXPECT_EQ(Clock::CurrentDateTime(), TTestClock::DefaultMoment());
      Inner.Advance(1000);
      EXPECT_EQ(Clock::CurrentTime(), TTestClock::DefaultMoment().time().addMSecs(1000));
    }
    // The clock before answers again, in local time and as the stored day count.
    EXPECT_EQ(Clock::Today(), QDate(2021, 12, 31));
    EXPECT_EQ(Clock::Now(), EncodeDateTime(2021, 12, 31, 23, 59, 59, 500));
    Outer.Advance(500);
    EXPECT_EQ(Clock::Today(), QDate(2022, 1, 1));
    EXPECT_EQ(Clock::Now(), EncodeDate(2022, 1, 1));
    // A moment given in UTC is told in local time.
    Outer.Set(QDateTime(QDate(2022, 7, 1), QTime(22, 30), Qt::UTC));
    EXPECT_EQ(Clock::Today(), QDate(2022, 7, 2));
    EXPECT_EQ(Clock::CurrentTime(), QTime(0, 30));
  }
  const QDateTime Now = Clock::CurrentDateTime();
  EXPECT_LT(qAbs(Now.secsTo(QDateTime::currentDateTime())), 60);  // the system's again
}

TEST(ClockTest, WorkersAskingWhileTheTestMovesTheClockSeeOnlyMomentsItStoodAt)
{
  TTestClock TestClock;
  const QDateTime Start = TestClock.CurrentDateTime();
  std::atomic<bool> Stop{false};
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Workers;
  for (int I = 0; I < 4; ++I)
    Workers.emplace_back([&] {
      QDateTime Last = Start;
      while (!Stop)
      {
        const QDateTime Now = Clock::CurrentDateTime();
        // The clock only moves forward, by whole seconds.
        if (Now < Last || Start.msecsTo(Now) % 1000 != 0)
          ++Wrong;
        Last = Now;
      }
    });
  for (int Step = 0; Step < 2000; ++Step)
    TestClock.Advance(1000);
  Stop = true;
  for (std::thread& Worker : Workers)
    Worker.join();
  EXPECT_EQ(Wrong, 0);
  EXPECT_EQ(Clock::CurrentDateTime(), Start.addSecs(2000));
}
}
