#include "foundation/ui/WidgetPrompt.h"

#include "DialogDriver.h"
#include "TestLanguage.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/PasswordDialog.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using ZelkTest::WhenShown;

namespace
{
class WidgetPrompt : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FPrevious = GetPrompt();
    SetPrompt(&FPrompt);
  }
  void TearDown() override { SetPrompt(FPrevious); }

  ZelkTest::TTestLanguage FLanguage{10, 11, 25, 26, 8912};
  TWidgetPrompt FPrompt;
  IPrompt* FPrevious = nullptr;
};

// Core code asks from a worker thread; the box appears on the main thread and
// the worker gets the answer.
TEST_F(WidgetPrompt, WorkerThreadsAreAnsweredFromTheMainThread)
{
  std::atomic<int> answer{0};
  std::atomic<bool> onMainThread{false};
  WhenShown<QMessageBox>([&](QMessageBox* box) {
    onMainThread = QThread::currentThread() == box->thread();
    for (QAbstractButton* button : box->buttons())
      if (button->text() == "T25")
        button->click();
  });
  QThread* worker = QThread::create([&] { answer = PromptMessageBox("Repair?", "Caption", MB_YESNO); });
  worker->start();
  ASSERT_TRUE(ZelkTest::WaitUntil([&] { return worker->isFinished(); }));
  delete worker;
  EXPECT_EQ(answer, IDYES);
  EXPECT_TRUE(onMainThread);
}

// At shutdown no window answers: a worker that asks then gets no answer instead of waiting
// for ever for a main thread that is itself waiting for the worker.
TEST_F(WidgetPrompt, AfterShutdownAWorkerIsRefusedInsteadOfWaiting)
{
  MainThreadCall::CloseCalls(true);
  std::atomic<int> answer{-1};
  std::atomic<bool> password{true};
  QThread* worker = QThread::create([&] {
    answer = PromptMessageBox("Repair?", "Caption", MB_YESNO);
    QString text;
    password = FPrompt.InputPassword("Vault", text, "Caption");
  });
  worker->start();
  const bool ended = worker->wait(20000);  // a joining main thread, serving nothing
  MainThreadCall::CloseCalls(false);
  ASSERT_TRUE(ended);
  delete worker;
  EXPECT_NE(answer, IDYES);
  EXPECT_FALSE(password);
}

TEST_F(WidgetPrompt, QuestionsAndPasswordsUseTheWindows)
{
  WhenShown<TMessageDialog>([](TMessageDialog* d) {
    EXPECT_TRUE(d->YesBtn->isVisible());
    EXPECT_TRUE(d->DontShowCB->isVisible());
    d->DontShowCB->setChecked(true);
    d->YesBtn->click();
  });
  bool show = true;
  EXPECT_TRUE(GetPrompt()->ShowMessage("Caption", "Open it once more?", show));
  EXPECT_FALSE(show);

  WhenShown<TPasswordDialog>([](TPasswordDialog* d) {
    d->PasswordEd->setText("secret");
    d->OKBtn->click();
  });
  QString password;
  EXPECT_TRUE(GetPrompt()->InputPassword("/data/test.zelk", password, "Master password"));
  EXPECT_EQ(password, "secret");
}
}  // namespace
