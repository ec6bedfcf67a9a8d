#include "foundation/core/Status.h"

#include "TestClock.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// The status display without a window, collecting the status-bar texts of workers.
class StatusFixture : public ::testing::Test
{
protected:
  StatusFixture()
  {
    Display.OnStatusbarText = [this](const QString& Text, uint32_t ThreadID) {
      const std::lock_guard lock(FLock);
      Statusbar.append({Text, ThreadID});
    };
  }
  ~StatusFixture() override { StatusListClear(); }

  // Runs the report on a worker thread and returns the worker's id.
  template <class F>
  uint32_t OnWorker(F&& Report)
  {
    uint32_t id = 0;
    std::thread worker([&] {
      id = CurrentStatusThreadID();
      Report();
    });
    worker.join();
    return id;
  }

  TStatusDisplay Display;
  QList<std::pair<QString, uint32_t>> Statusbar;

private:
  std::mutex FLock;
};
}

TEST(StatusEntry, Progress)
{
  struct TCase
  {
    int Count, Step, Pos, Max;
    bool Finished;
    double Expected;
  };
  const TCase cases[] = {
    {3, 2, 50, 100, false, 0.5},    // half of step 2 of 3
    {3, 1, 0, 1, false, 0.0},       // right after the first step began
    {-1, 1, 50, 100, false, -1.0},  // text only
    {0, 1, 50, 100, false, -1.0},   // no steps
    {3, 2, 50, 0, false, -1.0},     // step without an end
    {3, 2, 50, 0, true, 1.0},       // a finished worker is complete whatever it reached
  };
  for (const TCase& c : cases)
  {
    TStatus entry;
    entry.ProgressCount = c.Count;
    entry.ProgressStep = c.Step;
    entry.Pos = c.Pos;
    entry.Max = c.Max;
    entry.Finished = c.Finished;
    EXPECT_DOUBLE_EQ(c.Expected, entry.Progress()) << c.Count << " " << c.Step << " " << c.Pos << "/" << c.Max;
  }
}

TEST(StatusEntry, RunningTextEndsInItsOnlyEllipsis)
{
  const std::pair<const char*, bool> cases[] = {
    {"Checking the database...", true},
    {"...", true},
    {"Checking the database", false},
    {"Wait... checking...", false},
    {"Checking...", true},
    {"Checking\u2026", false},
    {"", false},
    {"..", false},
  };
  for (const auto& [text, running] : cases)
    EXPECT_EQ(running, IsRunningStatusText(QString::fromUtf8(text))) << text;
}

TEST_F(StatusFixture, WorkerTextsGoToTheStatusBarWithTheTitle)
{
  TStatus* entry = nullptr;
  const uint32_t worker = OnWorker([&] {
    Display.ShowSteps("Sync", 3, true);
    Display.Text("Reading the calendar");
    entry = GetStatus(CurrentStatusThreadID());
  });
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(1, entry->ProgressStep);
  EXPECT_EQ("Reading the calendar", entry->Text());
  EXPECT_EQ((QList<std::pair<QString, uint32_t>>{{"Sync: Reading the calendar", worker}}), Statusbar);
}

TEST_F(StatusFixture, WorkerTextWithoutTitleOrEntryGoesAlone)
{
  OnWorker([&] {
    Display.ShowText(QString(), "Starting", false);
    Display.Text("Sending");
  });
  OnWorker([&] { Display.Text("No entry"); });
  ASSERT_EQ(2, Statusbar.size());
  EXPECT_EQ("Sending", Statusbar[0].first);
  EXPECT_EQ("No entry", Statusbar[1].first);
}

TEST_F(StatusFixture, WorkerTextWhileTheStatusWindowIsOpenStaysOffTheStatusBar)
{
  Display.ShowText("Backup", "Copying", true);  // the main thread's window
  ASSERT_TRUE(Display.WindowOpen());
  OnWorker([&] {
    Display.ShowSteps("Sync", 1, false);
    Display.Text("Reading");
  });
  EXPECT_TRUE(Statusbar.isEmpty());

  Display.Hide();
  EXPECT_FALSE(Display.WindowOpen());
  OnWorker([&] { Display.Text("Reading"); });
  EXPECT_EQ(1, Statusbar.size());
}

// A worker's entry outlives its report for the threads window, finished; the main thread's
// entry ends with its window.
TEST_F(StatusFixture, HideFinishesWorkerEntriesAndFreesTheMainThreads)
{
  const uint32_t worker = OnWorker([&] {
    Display.ShowSteps("Sync", 2, true);
    Display.NextStep();
    Display.Progress(1, 4);
    Display.Hide();
  });
  TStatus* entry = GetStatus(worker);
  ASSERT_NE(nullptr, entry);
  EXPECT_TRUE(entry->Finished);
  EXPECT_DOUBLE_EQ(1, entry->Progress());
  StatusFree(entry);
  EXPECT_EQ(nullptr, entry);
  EXPECT_EQ(nullptr, GetStatus(worker));

  Display.ShowText("Backup", "Copying", false);
  ASSERT_NE(nullptr, GetStatus(CurrentStatusThreadID()));
  Display.Hide();
  EXPECT_EQ(nullptr, GetStatus(CurrentStatusThreadID()));
}

TEST_F(StatusFixture, StepsOfAWorkerEntry)
{
  TStatus* entry = nullptr;
  OnWorker([&] {
    Display.ShowSteps("Import", 4, true);
    entry = GetStatus(CurrentStatusThreadID());
    Display.NextStep();
    Display.NextStep();
    Display.Progress(25, 100);
  });
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(2, entry->ProgressStep);
  EXPECT_DOUBLE_EQ((0.25 + 1) / 4, entry->Progress());

  OnWorker([&] {
    Display.ShowSteps("Import", 4, true);
    Display.ProgressCount(2);
    entry = GetStatus(CurrentStatusThreadID());
  });
  EXPECT_EQ(0, entry->ProgressStep);
  EXPECT_EQ(2, entry->ProgressCount);
}

// A list's store inside a worker's run reports too: the run's entry keeps its title, steps and
// Cancel, gets its text back and stays open after the inner report ended.
TEST_F(StatusFixture, AReportInsideAWorkersRunLeavesTheRunsEntryOpen)
{
  TStatus* entry = nullptr;
  OnWorker([&] {
    Display.ShowSteps("Phone", 4, true);
    entry = GetStatus(CurrentStatusThreadID());
    Display.Text("Passwords");
    Display.NextStep();
    entry->Cancel = true;
    Display.ShowText(QString(), "Storing...", false);
    EXPECT_EQ("Storing...", entry->Text());
    Display.Hide();
    EXPECT_EQ("Passwords", entry->Text());
    EXPECT_EQ("Phone", entry->Title());
    EXPECT_EQ(4, entry->ProgressCount);
    EXPECT_TRUE(Display.Cancelled());
    EXPECT_FALSE(entry->Finished);
    Display.Hide();
  });
  ASSERT_NE(nullptr, entry);
  EXPECT_TRUE(entry->Finished);

  // Once ended, a new report starts afresh.
  OnWorker([&] {
    Display.ShowText("Phone", "again", true);
    EXPECT_FALSE(Display.Cancelled());
  });
}

TEST_F(StatusFixture, CallsWithoutAnEntryAreIgnored)
{
  OnWorker([&] {
    Display.NextStep();
    Display.Progress(1, 2);
    Display.ProgressCount(3);
    Display.Hide();
    EXPECT_FALSE(Display.Cancelled());
    EXPECT_EQ(nullptr, GetStatus(CurrentStatusThreadID()));
  });
}

TEST_F(StatusFixture, ANewReportClearsTheCancelOfTheLast)
{
  Display.ShowText("Backup", "Copying", true);
  GetStatus(CurrentStatusThreadID())->Cancel = true;
  EXPECT_TRUE(Display.Cancelled());
  Display.ShowText("Backup", "Copying again", true);
  EXPECT_FALSE(Display.Cancelled());
  Display.Hide();
}

// A delayed report opens its window only once the operation has run the delay, at its next
// report or pulse; one that ends sooner never opens it, and a worker's pulse opens nothing.
TEST_F(StatusFixture, ADelayedReportOpensItsWindowOnlyOnceItsOperationRanTheDelay)
{
  ZelkTest::TTestClock Clock;
  const struct
  {
    const char* Name;
    qint64 Waited;
    std::function<void(TStatusDisplay&)> Report;
    bool Opens;
  } Cases[] = {
    {"a pulse before the delay", 199, [](TStatusDisplay& D) { D.Pulse(); }, false},
    {"a pulse at the delay", 200, [](TStatusDisplay& D) { D.Pulse(); }, true},
    {"a text after the delay", 500, [](TStatusDisplay& D) { D.Text("Reading"); }, true},
    {"progress after the delay", 500, [](TStatusDisplay& D) { D.Progress(1, 2); }, true},
    {"no report after the delay", 500, [](TStatusDisplay&) {}, false},
  };
  for (const auto& Case : Cases)
  {
    Display.ShowTextAfter(200, "Opening", "Please wait...", false);
    EXPECT_FALSE(Display.WindowOpen()) << Case.Name;
    ASSERT_NE(nullptr, GetStatus(CurrentStatusThreadID())) << Case.Name;
    Clock.Advance(Case.Waited);
    Case.Report(Display);
    EXPECT_EQ(Display.WindowOpen(), Case.Opens) << Case.Name;
    Display.Hide();
    EXPECT_FALSE(Display.WindowOpen()) << Case.Name;
    EXPECT_EQ(nullptr, GetStatus(CurrentStatusThreadID())) << Case.Name;
    // Ended: a later pulse opens nothing.
    Clock.Advance(1000);
    Display.Pulse();
    EXPECT_FALSE(Display.WindowOpen()) << Case.Name;
  }
  Display.ShowTextAfter(200, "Opening", "Please wait...", false);
  Clock.Advance(500);
  OnWorker([&] { Display.Pulse(); });
  EXPECT_FALSE(Display.WindowOpen());
  // A report of the usual kind meanwhile opens at once.
  Display.ShowText("Backup", "Copying", true);
  EXPECT_TRUE(Display.WindowOpen());
  Display.Hide();
}
