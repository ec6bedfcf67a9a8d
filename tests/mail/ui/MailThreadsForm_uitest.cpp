/*
 * Runs the mail threads window over receive runs whose body the fixture supplies and over IMAP
 * managers whose workers do nothing. SetUp installs both substitutes before any run starts, stores
 * four accounts and installs the form. A test then starts a run, waits until it shows up in
 * MailThreads(), and calls Timer1Timer by hand so that the form reads the current state, which
 * Rows turns into lines to compare. The run bodies share Release and the account pointers with the
 * fixture, so TearDown lets them go before it takes the hooks out.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <QApplication>
#include <QPushButton>
#include <QTreeView>
#include <atomic>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/core/ManualResetEvent.h"
#include "foundation/settings/Params.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThreadList.h"
#include "mail/ui/MailThreadsForm.h"
#include "mail/ui/MailThreadsModel.h"
#include "model/mail/MailAccount.h"

using namespace ZelkTest;

// The mail threads window over scripted threads: receive runs whose body the test holds, and a
// manager whose workers stay idle.
namespace
{
// A worker whose commands are all empty: nothing here starts an action, and it reports itself
// finished from the beginning. Only its number and its error text differ between instances, so a
// test decides what the window sees by the error it passes in.
class TIdleWorker : public TIMAPWorker
{
public:
  explicit TIdleWorker(int Number, QString Error = {}) : FNumber(Number), FError(std::move(Error)) {}
  void Cancel(bool) override {}
  bool IsRun() const override { return CurrentAction() != acNone; }
  double GetProgress() const override { return -1; }
  QString GetError() const override { return FError; }
  void ClearError() override {}
  bool IsCancelling() const override { return false; }
  bool IsFinished() const override { return true; }
  void Start() override {}
  void Terminate() override {}
  void BeginWork(bool) override {}
  int32_t ThreadNumber() const override { return FNumber; }

private:
  int FNumber;
  QString FError;
};

class TIdleManager : public TIMAPThreadManager
{
public:
  using TIMAPThreadManager::TIMAPThreadManager;

protected:
  // Gives each manager the same name whatever its account is called, which is why the manager of
  // "Office 2" also appears as "Office" in the rows.
  bool PrepareAccount() override
  {
    SetAccountName(QStringLiteral("Office"));
    return true;
  }
};

class MailThreadsFormTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The body reads the account pointers when a run executes, not when it is installed here, so
    // it may be set before NewAccount has filled them. Task, counts and status are set before the
    // failure is thrown, so a failing run has them too.
    TMailThread::SetRunBody(mtmRetrieve, [this](TMailThread& Thread) {
      Thread.SetTask("T6029: 3 (12 KB)");
      Thread.FWorkCountMax = 100;
      Thread.FWorkCount = 40;
      Thread.SetFStatus("Receiving message 2 (of 3)");
      if (Thread.FidAccount == Failing->GetidAccount())
        throw Exception("The server said no, see https://example.test/help");
      // The wait is cut into short slices so that FCancel is looked at between them. One long wait
      // would leave a stopped run standing until Release is set.
      while (!Release.Wait(20))
        if (Thread.FCancel)
          return;
    });
    // The second account's second worker failed its folder sync.
    SetIMAPThreadManagerFactory([this](TMailAccount& Account) {
      // Worked out once per manager and captured by value, because the inner lambda is handed to
      // the manager and can be called after this one has returned. Of the two workers only index
      // 1, number 101, gets the error.
      const bool Failed = Account.GetidAccount() == Imap2->GetidAccount();
      return std::make_unique<TIdleManager>(
        Account.GetDB(), Account.GetidAccount(), false, 2, [Failed](TIMAPThreadManager&, int Index) {
          return std::make_unique<TIdleWorker>(100 + Index, Failed && Index == 1 ? "INBOX failed (timeout)" : "");
        });
    });
    Pop = NewAccount("Home POP3");
    Failing = NewAccount("Broken");
    Imap = NewAccount("Office");
    Imap2 = NewAccount("Office 2");
    Accounts.Store();
    TMailThreadsForm::Install();
  }
  void TearDown() override
  {
    // Release is set first so that a body still in its loop returns. The bodies use Release and
    // Failing of this fixture, so the runs are ended before the run body and the factory are
    // removed.
    Release.Set();
    DoneMessageThreads();
    SetIMAPThreadManagerFactory({});
    TMailThread::SetRunBody(mtmRetrieve, {});
    // These hooks are not members of the fixture and would outlive the test. Some tests put in a
    // lambda that refers to a local list, which no longer exists by now.
    OnThreadStarted = {};
    OnShowThreads = {};
    OnThreadsDone = {};
    TMailThreadsForm::StatusBarVisible = {};
    TMailThreadsForm::ShowAccountError = {};
  }
  // Adds and names the account only; SetUp stores the whole list once after the fourth.
  TMailAccount* NewAccount(const QString& Name)
  {
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName(Name);
    return Account;
  }
  TMailThreadsForm& Form() { return *TMailThreadsForm::Instance(); }
  // The rows as "account | task | status" lines, workers indented.
  QStringList Rows()
  {
    QStringList Result;
    const TMailThreadsModel& Model = *Form().Model;
    // rowCount() without a parent counts the runs and managers, rowCount(Index) the workers below
    // one of them. An empty status still leaves its separator, so a manager's line can end in " |
    // ".
    for (int I = 0; I < Model.rowCount(); ++I)
    {
      const QModelIndex Index = Model.index(I, 0);
      Result << Model.Row(Index)->Account + " | " + Model.Row(Index)->Task + " | " + Model.Row(Index)->Status;
      for (int J = 0; J < Model.rowCount(Index); ++J)
        Result << "  " + Model.Row(Model.index(J, 0, Index))->Status;
    }
    return Result;
  }
  static bool Running(int32_t idAccount)
  {
    // An account can have entries that have ended but are still listed, so the search goes on past
    // them until one that runs is found.
    for (TMailThread* Thread : MailThreads())
      if (Thread->FidAccount == idAccount && Thread->IsRun())
        return true;
    return false;
  }
  void Grab(const QString& Name)
  {
    // Pending layout and paint events are handled first, so that the picture shows the present
    // rows.
    QApplication::processEvents();
    const qreal Scale = Form().devicePixelRatioF();
    EXPECT_TRUE(
      Form().grab().save(ArtifactPath(Scale == 1 ? Name + ".png" : QString("%1@%2x.png").arg(Name).arg(Scale))));
  }

  TTestLanguage Language{{6300, 6302, 6303, 6304}, {{6301, "Account|Task|Progress|Status"}}};
  TModelTestVault Vault;
  // Built from Vault's database, so Vault has to be declared before it; members are destroyed in
  // reverse order, which lets the list go first.
  TMailAccountList Accounts{Vault.DB()};
  TMailAccount* Pop = nullptr;
  TMailAccount* Failing = nullptr;
  TMailAccount* Imap = nullptr;
  TMailAccount* Imap2 = nullptr;
  TManualResetEvent Release;
};

TEST(MailThreadStatusTest, AParenthesisedTailIsGreyAndLinksAreLinks)
{
  // The tail turns grey only if the text ends in a closing parenthesis that has an opening one:
  // "Done (2 of 2) now" and "Refused )" stay as they are. A selected row takes the lighter grey.
  struct TCase
  {
    const char* Status;
    bool Selected;
    const char* Expected;
  } const Cases[] = {
    {"Receiving message 2 (of 3)", false, "Receiving message 2 <font color=\"#999999\">(of 3)</font>"},
    {"Sent (2 of 2)", true, "Sent <font color=\"#DDDDDD\">(2 of 2)</font>"},
    {"Done (2 of 2) now", false, "Done (2 of 2) now"},
    {"Refused )", false, "Refused )"},
    // A server's text with markup in it shows the markup as text.
    {"Said <b>no</b> (code 5)", false, "Said &lt;b&gt;no&lt;/b&gt; <font color=\"#999999\">(code 5)</font>"},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(MailThreadStatusTagText(Case.Status, Case.Selected), Case.Expected) << Case.Status;
  EXPECT_TRUE(MailThreadStatusTagText("see https://example.test/help", false).contains("<a")) << "a link to open";
}

TEST_F(MailThreadsFormTest, ALargeProgramFontIsCappedAtTwelvePoints)
{
  // The setting is shared by the whole program, so it is put back at the end. The checks are
  // EXPECT ones, which do not leave the test early and skip that.
  const int32_t Saved = Params::MainForm.FontSize;
  for (const auto& [Setting, Shown] : {std::pair{9, 9}, std::pair{12, 12}, std::pair{14, 12}})
  {
    // Set before the form is built, with a new form for each value: 9 and 12 are taken as they
    // are, 14 is shown as 12.
    Params::MainForm.FontSize = Setting;
    TMailThreadsForm Form;
    EXPECT_EQ(Form.font().pointSize(), Shown) << Setting;
    EXPECT_EQ(Form.ThreadsVT->font().pointSize(), Shown) << Setting;
  }
  Params::MainForm.FontSize = Saved;
}

TEST_F(MailThreadsFormTest, TheNextWindowOfTheRunHasTheColumnWidthsAndSizeTheLastOneHad)
{
  {
    // The inner block destroys the first window before the next one is built, so the width and
    // size must have been kept outside the window itself.
    TMailThreadsForm First;
    First.show();
    First.resize(640, 300);
    First.ThreadsVT->setColumnWidth(TMailThreadsModel::colTask, 250);
    QApplication::processEvents();
  }
  TMailThreadsForm Next;
  EXPECT_EQ(Next.ThreadsVT->columnWidth(TMailThreadsModel::colTask), 250);
  EXPECT_EQ(Next.size(), QSize(640, 300));
}

// Run with QT_SCALE_FACTOR=1.5 for the scaled look (its own file).
TEST_F(MailThreadsFormTest, ARunShowsItsAccountTaskProgressAndStatusAndAnIdleManagerIsOneRow)
{
  AddMessageThread(*Pop, mtmRetrieve, true);
  GetIMAPThreadManager(*Imap, false);
  ASSERT_TRUE(WaitUntil([&] { return Running(Pop->GetidAccount()) && Running(Imap->GetidAccount()); }));
  // The body sets its status some time after the run counts as running, so the form is refreshed
  // until the text is there. The size is tested first because Rows()[1] needs two rows.
  ASSERT_TRUE(WaitUntil([&] {
    Form().Timer1Timer();
    return Rows().size() == 2 && Rows()[0].endsWith("(of 3)") && Rows()[1].startsWith("Office | ");
  }));
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(Rows()[0], "Home POP3 | T6029: 3 (12 KB) | Receiving message 2 (of 3)");
  EXPECT_EQ(Rows().size(), 2) << "the idle workers have no rows";
  const QModelIndex First = Form().Model->index(0, TMailThreadsModel::colProgress);
  // The body set 40 of 100, hence 0.4.
  EXPECT_DOUBLE_EQ(First.data(TMailThreadsModel::ProgressRole).toDouble(), 0.4);
  EXPECT_EQ(First.data(TMailThreadsModel::ImageRole).toInt(), 0) << "a receive run's picture";
  Grab("mail-threads");
}

// Asking for a run that is already under way (Get mail pressed again) shows the window, which
// reads the runs; the registry's lock must be free by then, or the program hangs.
TEST_F(MailThreadsFormTest, AskingAgainForARunUnderWayBringsTheWindowUpWithoutHanging)
{
  // Both cases share one fixture, so the receive run is still there when the IMAP check is asked
  // for: one thread is expected after the first case, two after the second.
  const std::pair<const char*, std::function<void()>> Cases[] = {
    {"receive", [this] { AddMessageThread(*Pop, mtmRetrieve, true); }},
    {"IMAP check", [this] { MessageCheck(*Imap, true); }},
  };
  for (const auto& [Name, Ask] : Cases)
  {
    Ask();
    // A hang is reported and ends the program instead of the run of the tests.
    std::atomic<bool> Returned{false};
    // Gives the second request 1000 × 10 ms, about ten seconds. A thread stuck on a lock cannot be
    // failed from within, so the program is aborted. The name is copied into the thread.
    std::thread Watchdog([&Returned, Name = std::string(Name)] {
      for (int I = 0; I < 1000 && !Returned; ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!Returned)
      {
        std::fprintf(stderr, "asking again for the %s run hung\n", Name.c_str());
        std::abort();
      }
    });
    Ask();
    // Must come before join, or the watchdog would use up its time and abort a good run.
    Returned = true;
    Watchdog.join();
    EXPECT_TRUE(Form().isVisible()) << Name;
    EXPECT_EQ(MailThreads().size(), Name == std::string("receive") ? 1u : 2u) << Name << ": a second run started";
  }
}

TEST_F(MailThreadsFormTest, AManagerWithAFailedWorkerShowsItExpandedBelowIt)
{
  GetIMAPThreadManager(*Imap2, true);
  ASSERT_TRUE(WaitUntil([&] {
    Form().Timer1Timer();
    return Rows() == QStringList{"Office | IMAP | ", "  INBOX failed (timeout)"};
  }))
    << Rows().join("\n").toStdString();
  const QModelIndex Manager = Form().Model->index(0, 0);
  EXPECT_TRUE(Form().ThreadsVT->isExpanded(Manager)) << "a manager in error is expanded";
  const QModelIndex Worker = Form().Model->index(0, TMailThreadsModel::colTask, Manager);
  EXPECT_EQ(Worker.data(TMailThreadsModel::ImageRole).toInt(), 4);
  EXPECT_EQ(Form().Model->parent(Worker).row(), 0);
}

TEST_F(MailThreadsFormTest, StopEndsTheSelectedRunAndTheWindowClosesWhenNothingRuns)
{
  AddMessageThread(*Pop, mtmRetrieve, true);
  ASSERT_TRUE(WaitUntil([&] { return Running(Pop->GetidAccount()); }));
  Form().Timer1Timer();
  ASSERT_EQ(Rows().size(), 1);
  Form().ThreadsVT->setCurrentIndex(Form().Model->index(0, 0));
  ASSERT_TRUE(Form().StopBtn->isEnabled());
  Form().StopBtn->click();
  // Release is still unset, so the run can only end by noticing FCancel.
  EXPECT_TRUE(WaitUntil([&] { return !Running(Pop->GetidAccount()); }, 1000)) << "stopped within a second";
  Form().Timer1Timer();
  EXPECT_FALSE(Form().isVisible()) << "nothing runs and nothing failed";
  EXPECT_TRUE(Rows().isEmpty() || !Form().isVisible());
}

TEST_F(MailThreadsFormTest, StopAllEndsEveryRunWithinASecond)
{
  for (TMailAccount* Account : {Pop, Imap, Imap2})
    AddMessageThread(*Account, mtmRetrieve, true);
  ASSERT_TRUE(WaitUntil([&] { return Running(Pop->GetidAccount()) && Running(Imap2->GetidAccount()); }));
  // No row is selected: this button has to reach every run by itself, and with Release unset only
  // cancelling ends them.
  Form().StopAll->click();
  EXPECT_TRUE(WaitUntil(
    [&] { return !Running(Pop->GetidAccount()) && !Running(Imap->GetidAccount()) && !Running(Imap2->GetidAccount()); },
    1000));
}

TEST_F(MailThreadsFormTest, AnErrorComesUpOnceAndAfterTheUserClosedItOnlyANewThreadBringsItBack)
{
  QList<int32_t> Panel;
  TMailThreadsForm::ShowAccountError = [&](int32_t idAccount) { Panel << idAccount; };
  AddMessageThread(*Failing, mtmRetrieve, false);
  // Looks at the runs without calling Timer1Timer, so that the explicit call further down is the
  // one to bring the window up.
  ASSERT_TRUE(WaitUntil([&] {
    for (TMailThread* Thread : MailThreads())
      if (Thread->HasError())
        return true;
    return false;
  }));
  EXPECT_FALSE(Form().isVisible());
  Form().Timer1Timer();
  EXPECT_TRUE(Form().isVisible()) << "the error brings the window up";
  // One refresh reports the failing account and then -1, in this order.
  EXPECT_EQ(Panel, (QList<int32_t>{Failing->GetidAccount(), -1}));
  EXPECT_TRUE(Rows().value(0).contains("https://example.test/help"));
  Grab("mail-threads-error");
  Form().close();
  // The failed run stays listed, so several refreshes check that closing holds for more than the
  // next one.
  for (int I = 0; I < 3; ++I)
    Form().Timer1Timer();
  EXPECT_FALSE(Form().isVisible()) << "closed over the error, it stays away";

  // The main window asks for it (a click on its account-error panel).
  Form().Timer1Timer(true);
  EXPECT_TRUE(Form().isVisible());
  Form().close();

  // The last argument does not ask for the window; it comes up only because the new thread makes
  // the old error count again.
  AddMessageThread(*Pop, mtmRetrieve, false);
  Form().Timer1Timer();
  EXPECT_TRUE(Form().isVisible()) << "a new thread announces the error again";
}

TEST_F(MailThreadsFormTest, WithTheStatusBarShownAnErrorGoesThereInsteadOfTheWindow)
{
  TMailThreadsForm::StatusBarVisible = [] { return true; };
  QList<int32_t> Panel;
  TMailThreadsForm::ShowAccountError = [&](int32_t idAccount) { Panel << idAccount; };
  AddMessageThread(*Failing, mtmRetrieve, false);
  ASSERT_TRUE(WaitUntil([&] {
    // Emptied before each refresh, so the list holds the calls of a single one and its last entry
    // belongs to the same refresh as the account found.
    Panel.clear();
    Form().Timer1Timer();
    return Panel.contains(Failing->GetidAccount());
  }));
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(Panel.last(), -1);
  // Ends the runs while Panel, which the hook refers to, still exists; TearDown runs after it is
  // gone.
  Release.Set();
  DoneMessageThreads();
}
}
