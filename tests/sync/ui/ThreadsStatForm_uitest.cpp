#include <gtest/gtest.h>

#include <atomic>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include "SyncTestProfiles.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Status.h"
#include "foundation/db/DBEvents.h"
#include "model/items/ThreadParam.h"
#include "platform/core/Exception.h"
#include "sync/threads/SynchrThread.h"
#include "sync/ui/ThreadsStatForm.h"

using namespace ZelkTest;

// The threads window over the thread list: rows, errors, stopping and the wait at close.
namespace
{
// A sync thread that shows a status under the profile's name, then does what the test says.
class TShowingThread : public TBaseSynchrThread
{
public:
  TShowingThread(int32_t id, TDB* DB, std::function<void(TShowingThread&)> Body)
    : TBaseSynchrThread(id, DB, true), FBody(std::move(Body))
  {
  }
  ~TShowingThread() override
  {
    if (isRunning())
    {
      Terminate();
      wait();
    }
  }
  TManualResetEvent& Cancel() { return FCancel; }

protected:
  void ExecuteSync() override { FBody(*this); }

private:
  std::function<void(TShowingThread&)> FBody;
};

class ThreadsStatFormTest : public ::testing::Test
{
protected:
  ThreadsStatFormTest()
  {
    TThreadsStatForm::Install();
    SetThreadFactory(stOwnCloud, [this](int32_t id, TDB* DB) {
      const QString name = Names.value(id);
      return std::make_unique<TShowingThread>(id, DB, [this, name](TShowingThread& self) {
        ShowStatus(name, 1, true);
        Bodies.value(name)(self);
      });
    });
    SetAccountErrorDisplay([this](int Item) { AccountErrors.push_back(Item); });
    SetStatusDisplay(&Display);
  }
  ~ThreadsStatFormTest() override
  {
    SetStatusDisplay(nullptr);
    ThreadsDone();
    SetThreadFactory(stOwnCloud, {});
    SetThreadsViewFactory({});
    SetAccountErrorDisplay({});
  }

  int32_t Run(const QString& Name, std::function<void(TShowingThread&)> Body)
  {
    const int32_t id = AddSyncProfile(Vault.DB(), stOwnCloud, Name);
    Names[id] = Name;
    Bodies[Name] = std::move(Body);
    RunThread(Vault.DB(), id);
    return id;
  }

  TBaseSynchrThread* WaitEnded(int32_t id)
  {
    TBaseSynchrThread* thread = SyncThreadList()->Find(id);
    MainThreadCall::WaitServingCalls(thread->Ended(), 20000);
    return thread;
  }

  static void WaitUntil(const std::function<bool()>& Done)
  {
    QElapsedTimer waited;
    waited.start();
    while (!Done() && waited.elapsed() < 20000)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  static void WaitForCancel(TShowingThread& Self) { Self.Cancel().Wait(); }

  TThreadsStatForm& Form() { return *TThreadsStatForm::Instance(); }
  int RowCount() { return Form().ThreadsVT->topLevelItemCount(); }

  TModelTestVault Vault;
  TStatusDisplay Display;
  // The window's own captions read as a user sees them in the screenshot; the prompts stay numbered.
  TTestLanguage Language{{1039, 1040, 1914, 6306, 6307},
                         {{4215, "Name|Status|Progress"}, {6302, "Hide"}, {6303, "Stop all"}, {6304, "Stop"}}};
  QHash<int32_t, QString> Names;
  QHash<QString, std::function<void(TShowingThread&)>> Bodies;
  std::vector<int> AccountErrors;
};

TEST_F(ThreadsStatFormTest, ThreeRowsShowNameStatusAndProgress)
{
  Run("Cloud passwords", [](TShowingThread& self) {
    StatusText("Uploading PassEntries.csv");
    StatusProgress(40, 100);
    WaitForCancel(self);
  });
  Run("Work WebDAV", [](TShowingThread& self) {
    StatusText("Could not reach https://dav.example.invalid/remote.php, retrying");
    WaitForCancel(self);
  });
  const int32_t failed = Run("Backup server", [](TShowingThread&) { throw Exception("boom"); });
  WaitEnded(failed);
  WaitUntil([&] {
    for (TBaseSynchrThread* thread : SyncThreadList()->Rows())
      if (TThreadsStatForm::GetFieldText(*thread, 1).isEmpty())
        return false;
    return true;
  });
  Form().resize(600, 200);
  Form().show();
  Form().Timer1Timer();
  ASSERT_EQ(RowCount(), 3);
  const QImage image = Form().grab().toImage();
  EXPECT_TRUE(image.save(ArtifactPath("ThreadsStatForm.png")));
  Form().hide();

  QStringList names;
  for (TBaseSynchrThread* thread : SyncThreadList()->Rows())
    names << TThreadsStatForm::GetFieldText(*thread, 0);
  EXPECT_EQ(names, (QStringList{"Backup server", "Work WebDAV", "Cloud passwords"}));  // newest on top
  EXPECT_EQ(TThreadsStatForm::GetFieldText(*SyncThreadList()->Rows()[0], 1), "boom");
}

TEST_F(ThreadsStatFormTest, AFailedRunReportsItsErrorAndStopRemovesItsRowAtTheNextTick)
{
  const int32_t id = Run("Cloud", [](TShowingThread&) { throw Exception("boom"); });
  WaitEnded(id);
  Form().Timer1Timer();
  ASSERT_EQ(RowCount(), 1);
  EXPECT_EQ(TThreadsStatForm::GetFieldText(*SyncThreadList()->Find(id), 1), "boom");
  EXPECT_EQ(AccountErrors, (std::vector<int>{-id, -1}));
  EXPECT_TRUE(Form().isVisible());  // no status bar to show the error: the window pops up once
  Form().close();
  Form().Timer1Timer();
  EXPECT_FALSE(Form().isVisible());  // closed by the user: it stays closed

  Form().ThreadsVT->setCurrentItem(Form().ThreadsVT->topLevelItem(0));
  ASSERT_TRUE(Form().StopBtn->isEnabled());
  Form().StopBtn->click();
  EXPECT_EQ(RowCount(), 1);  // still there until the tick
  Form().Timer1Timer();
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(AccountErrors.back(), -3);
}

// A run that finishes well is freed at the next tick, but its last row (a cloud run's counts)
// stays for the user to read: until the profile runs again, or until the user closes the window,
// which stays open for it meanwhile.
TEST_F(ThreadsStatFormTest, AThreadThatFinishesWellLeavesItsLastRowUntilItRunsAgainOrTheUserCloses)
{
  const auto RowTexts = [this] {
    QStringList texts;
    for (int i = 0; i < RowCount(); ++i)
      texts << Form().ThreadsVT->topLevelItem(i)->text(0) + ": " + Form().ThreadsVT->topLevelItem(i)->text(1);
    return texts;
  };
  // Unseen while the window was hidden: the row waits there.
  const int32_t quick = Run("Quick", [](TShowingThread&) {});
  WaitEnded(quick);
  Form().Timer1Timer();
  EXPECT_EQ(SyncThreadList()->Count(), 0);
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(RowTexts(), QStringList{"Quick: T1914"});

  // The window the user opened stays open over a run that ends, the newest row on top.
  Form().show();
  const int32_t other = Run("Other", [](TShowingThread&) {});
  WaitEnded(other);
  for (int tick = 0; tick < 3; ++tick)
    Form().Timer1Timer();
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(RowTexts(), (QStringList{"Other: T1914", "Quick: T1914"}));
  Form().ThreadsVT->setCurrentItem(Form().ThreadsVT->topLevelItem(0));
  EXPECT_FALSE(Form().StopBtn->isEnabled()) << "nothing left to stop";

  // The profile runs again: its old row gives way to the run's own.
  std::atomic<bool> release{false};
  Bodies["Quick"] = [&](TShowingThread&) {
    while (!release)
      QThread::msleep(5);
  };
  RunThread(Vault.DB(), quick);
  Form().Timer1Timer();
  ASSERT_EQ(RowCount(), 2);
  EXPECT_EQ(Form().ThreadsVT->topLevelItem(0)->data(0, Qt::UserRole).value<quintptr>(),
            quintptr(SyncThreadList()->Find(quick)));
  EXPECT_EQ(Form().ThreadsVT->topLevelItem(1)->text(0), "Other");
  release = true;
  WaitEnded(quick);
  Form().Timer1Timer();
  EXPECT_EQ(RowTexts(), (QStringList{"Quick: T1914", "Other: T1914"}));

  // Closed by the user, the window has shown them: gone, and the window stays closed.
  Form().HideBtn->click();
  Form().Timer1Timer();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(RowCount(), 0);
}

// An Android phone's row gives way once an exchange ended well, comes back with the phone's
// next exchange and stays after one that failed.
TEST_F(ThreadsStatFormTest, AnAndroidRowHidesBetweenCleanExchangesAndStaysAfterAFailedOne)
{
  std::atomic<int> go{0};    // the phone's moves the test allowed
  std::atomic<int> made{0};  // the moves it made
  TSynchrThread::SetSyncEntry(stAndroid, [&](TDB&, TThreadParam&, TSynchrThread& Thread) {
    const auto Next = [&](int Move) {
      made = Move;
      while (go < Move && !Thread.Terminated())
        QThread::msleep(5);
    };
    TStatusDisplay Status;
    Status.AddStatus("Phone", "Exchange", 1, true);
    Next(1);
    Status.Hide();
    Next(2);
    Status.AddStatus("Phone", "Exchange", 1, true);
    Next(3);
    Thread.SetError("Connection lost");
    Status.Hide();
    Next(4);
  });
  const int32_t id = AddSyncProfile(Vault.DB(), stAndroid, "Phone");
  RunThread(Vault.DB(), id);
  Form().show();
  const auto RowHiddenAfter = [&](int Move) {
    WaitUntil([&] {
      MainThreadCall::ServeCalls();  // the phone's status reaches the main thread
      return made >= Move;
    });
    Form().Timer1Timer();
    return RowCount() == 1 && Form().ThreadsVT->topLevelItem(0)->isHidden();
  };
  EXPECT_FALSE(RowHiddenAfter(1)) << "an exchange under way shows";
  go = 1;
  EXPECT_TRUE(RowHiddenAfter(2)) << "a clean exchange gives way";
  go = 2;
  EXPECT_FALSE(RowHiddenAfter(3)) << "the next exchange shows again";
  go = 3;
  EXPECT_FALSE(RowHiddenAfter(4)) << "an error stays in sight";
  go = 4;
  WaitEnded(id);
  TSynchrThread::SetSyncEntry(stAndroid, {});
}

TEST_F(ThreadsStatFormTest, TheWaitAtCloseServesAPromptOfARunningThreadAndEndsWhenItIsDone)
{
  std::atomic<bool> answered{false};
  Run("Asking", [&](TShowingThread& self) {
    answered = self.Synchronize([] { PromptMessageBox("Log in again?", "Cloud", MB_OKCANCEL); });
  });
  // The main window's close: stop event, then the modal wait while a thread runs.
  TDBEvents::DoEvent(dbeStopThreads);
  ASSERT_TRUE(IsThreadsRun());
  Form().Terminating = true;
  EXPECT_TRUE(Form().ShowModalWait());
  EXPECT_TRUE(answered);
  EXPECT_FALSE(IsThreadsRun());
}

TEST_F(ThreadsStatFormTest, ClosingTheWaitAsksAndNoKeepsItOpenYesStopsTheThreads)
{
  TTestPrompt prompt;
  prompt.MessageAnswers = {IDNO, IDYES};
  Run("Endless", WaitForCancel);
  Form().Terminating = true;
  QTimer::singleShot(0, &Form(), [&] {
    Form().close();  // No: still open
    EXPECT_TRUE(Form().isVisible());
    Form().close();  // Yes: every thread is stopped
  });
  EXPECT_FALSE(Form().ShowModalWait());
  EXPECT_EQ(prompt.Messages, (QStringList{"T1040", "T1040"}));
  WaitUntil([] { return !IsThreadsRun(); });
  EXPECT_FALSE(IsThreadsRun());
}
}  // namespace
