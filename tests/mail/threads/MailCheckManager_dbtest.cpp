/*
 * Checks when the timers for automatic mail checks and for messages to be sent later start a run.
 * The run bodies are replaced by a recorder, so no mail is fetched or sent; a run leaves just its
 * account, mode and start time. A test moves the clock, waits until the timer shows its next time,
 * and compares the recorded runs. As timers and runs work on other threads, results are waited for
 * and the records are kept under a lock.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <mutex>
#include <optional>
#include <set>

#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "foundation/core/TimerThread.h"
#include "foundation/settings/Params.h"
#include "mail/threads/MailCheckManager.h"
#include "mail/threads/MailThreadList.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailIdentity.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

namespace
{
// The runs the timers start, as account, mode and the clock's time when they started.
struct TStartedRun
{
  int32_t idAccount;
  TMailThreadMode Mode;
  QDateTime At;
};

class MailTimersTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The run bodies are static, one per mode, so they apply to threads the managers start
    // themselves.
    for (TMailThreadMode Mode : {mtmRetrieve, mtmSend})
      TMailThread::SetRunBody(Mode, [this, Mode](TMailThread& Thread) {
        std::lock_guard lock(FLock);
        // The time is read when the body runs, not when the timer fires; the tests therefore leave
        // the clock alone until the expected runs are recorded.
        FRuns.push_back({Thread.FidAccount, Mode, Clock::CurrentDateTime()});
      });
  }
  // The order matters: first the check timer goes, so that it starts nothing new, then the threads
  // end, and last the bodies are taken away, which use this fixture's members.
  void TearDown() override
  {
    DoneAutoMailCheck();
    DoneMessageThreads();
    TMailThread::SetRunBody(mtmRetrieve, {});
    TMailThread::SetRunBody(mtmSend, {});
  }
  // A local time in January 2026, so what it means in UTC depends on the time zone set at the
  // moment of the call.
  static QDateTime At(int Hour, int Minute, int Day = 12)
  {
    return QDateTime(QDate(2026, 1, Day), QTime(Hour, Minute));
  }
  static TDateTime AtT(int Hour, int Minute) { return TDateTime::FromQDateTime(At(Hour, Minute)); }
  // CheckEvery is in minutes, 0 for no automatic check. The account gets into the database only
  // with the caller's Accounts.Store().
  TMailAccount* NewAccount(int CheckEvery, bool InReceivingAll = true)
  {
    TMailAccount* Account = Accounts.AddNew();
    Account->SetCheckEvery(CheckEvery);
    Account->SetInReceivingAll(InReceivingAll);
    return Account;
  }
  static bool AllThreadsFinished()
  {
    for (TMailThread* Thread : MailThreads())
      if (Thread->IsRun())
        return false;
    return true;
  }
  std::vector<TStartedRun> Runs()
  {
    std::lock_guard lock(FLock);
    return FRuns;
  }
  // Waits for at least Count runs and then demands exactly that many, so a surplus run already
  // recorded fails as well.
  bool RunCount(size_t Count)
  {
    return WaitUntil([&] { return Runs().size() >= Count; }, 10000) && Runs().size() == Count;
  }

  // Declared first, so the test time is in force before the vault and accounts are created and
  // until they are gone.
  TTestClock Clock{At(12, 0)};
  // Optional, so that a test can end the scope early and enter it again.
  std::optional<Params::TScopedAllItemsEnabled> MailOffered{std::in_place};
  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  std::mutex FLock;
  std::vector<TStartedRun> FRuns;
};

// A check is due at LastCheck plus the account's interval, and the timer stands at the earliest of
// these. If it fires too late, nothing is checked and it is set two minutes ahead.
TEST_F(MailTimersTest, AccountsAreCheckedWhenDueAndALateTimerWaitsTwoMinutes)
{
  TMailAccount* Ten = NewAccount(10);
  TMailAccount* Fifteen = NewAccount(15);
  TMailAccount* Never = NewAccount(0);
  TMailAccount* NotWithAll = NewAccount(5, false);
  Accounts.Store();
  UpdateAutoMailCheck(Vault.DB());
  TMailCheckManager* Manager = MailCheckManager();
  ASSERT_NE(Manager, nullptr);
  // Never checked: due long ago, so the first check waits two minutes.
  EXPECT_EQ(Manager->Timer().GetTime(), AtT(12, 2));
  // The two accounts that must be left out get the same last check. If NotWithAll counted, it
  // would be due at 12:05 and the timer would not stand at 12:10.
  for (TMailAccount* Account : {Ten, Fifteen, Never, NotWithAll})
    Manager->FindMailCheck(Account->GetidAccount()).LastCheck = AtT(12, 0);
  Manager->SetTimer();
  EXPECT_EQ(Manager->Timer().GetTime(), AtT(12, 10));
  EXPECT_TRUE(Manager->Timer().GetEnabled());

  struct TStep
  {
    QDateTime Now;
    std::vector<TMailAccount*> Checked;
    QDateTime NextTimer;
  };
  // Traced: Ten, checked at 12:10, is next due at 12:20, and Fifteen, checked at 12:15, at 12:30.
  // The timer of 12:20 seen at 12:26 is six minutes late and moves to 12:28. Seen at 12:32 that is
  // four minutes late, so both accounts are checked, and Ten is due first again at 12:42.
  const TStep Steps[] = {
    {At(12, 10), {Ten}, At(12, 15)},
    {At(12, 15), {Fifteen}, At(12, 20)},
    // Six minutes late: nothing, again two minutes from now.
    {At(12, 26), {}, At(12, 28)},
    // Four minutes late: checked; the other account, due at 12:30 meanwhile, right after it.
    {At(12, 32), {Ten, Fifteen}, At(12, 42)},
  };
  size_t Expected = 0;
  for (const TStep& Step : Steps)
  {
    Clock.Set(Step.Now);
    const TDateTime Next = TDateTime::FromQDateTime(Step.NextTimer);
    // The timer's new time is the sign that its firing has been dealt with; the clock alone says
    // nothing about that.
    ASSERT_TRUE(WaitUntil([&] { return Manager->Timer().GetTime() == Next; }, 10000))
      << Step.Now.toString().toStdString() << ": timer at " << Manager->Timer().GetTime().Value();
    Expected += Step.Checked.size();
    ASSERT_TRUE(RunCount(Expected)) << Step.Now.toString().toStdString();
    // Threads of one step start side by side: their order is not the checks' order.
    const std::vector<TStartedRun> Started = Runs();
    // Multisets ignore the order but still notice an account that was checked twice.
    std::multiset<int32_t> Seen, Wanted;
    // Looks at the runs of this step alone, the last ones recorded.
    for (size_t i = Expected - Step.Checked.size(); i < Expected; ++i)
    {
      Seen.insert(Started[i].idAccount);
      EXPECT_EQ(Started[i].Mode, mtmRetrieve);  // the outboxes are empty: no send
      EXPECT_EQ(Started[i].At, Step.Now);
    }
    for (TMailAccount* Account : Step.Checked)
      Wanted.insert(Account->GetidAccount());
    EXPECT_EQ(Seen, Wanted) << Step.Now.toString().toStdString();
    // A check of an account whose last run still closes its connection would join that run.
    ASSERT_TRUE(WaitUntil(AllThreadsFinished));
  }
  for (const TStartedRun& Run : Runs())
    EXPECT_TRUE(Run.idAccount == Ten->GetidAccount() || Run.idAccount == Fifteen->GetidAccount());
}

// While mail is not offered, both update calls must leave their objects uncreated; the same call
// creates the check manager once it is offered.
TEST_F(MailTimersTest, NothingRunsWhileMailIsNotOffered)
{
  NewAccount(10);
  Accounts.Store();
  // The edition as shipped: passwords alone.
  MailOffered.reset();
  UpdateAutoMailCheck(Vault.DB());
  UpdateSendLater(Vault.DB());
  EXPECT_EQ(MailCheckManager(), nullptr);
  EXPECT_EQ(SendLaterScheduler(), nullptr);
  MailOffered.emplace();
  UpdateAutoMailCheck(Vault.DB());
  EXPECT_NE(MailCheckManager(), nullptr);
  DoneAutoMailCheck();
  EXPECT_EQ(MailCheckManager(), nullptr);
}

TEST_F(MailTimersTest, ALaterMessageArmsTheSchedulerAtItsLocalTimeAndItsFiringSendsIt)
{
  // Comes before the clock is set, because At builds its times in the current zone: 12:00 is then
  // 11:00 UTC, an hour after the first message's time and two and a half before the second's.
  ScopedTimeZone Berlin("Europe/Berlin");
  Clock.Set(At(12, 0, 10));
  TMailAccount* Account = Accounts.AddNew();
  Account->CreateDefaultFolders();
  TMailIdentity* Identity = Account->GetDefIdentity();
  Identity->SetUserName("Me");
  Identity->SetEmail("me@example.org");
  Account->Store(false);
  Account->StoreFolders(false);
  Account->GetIdentities().Store(false);
  // Asked for after storing the folders, as the id must be a real one for the messages to be put
  // there.
  const int32_t Outbox = Account->GetSpecialFolders(mftOutbox);
  ASSERT_NE(Outbox, 0);

  // Two outbox messages: one due (10:00 UTC), one for 13:30 UTC, that is 14:30 in Berlin's winter.
  TMessageList Messages(Vault.DB());
  auto Queue = [&](const char* CreatedUTC) {
    TMessage* Message = Messages.AddNew();
    Message->SetSourceText("From: Me <me@example.org>\r\nTo: you@example.org\r\nSubject: later\r\n\r\nbody\r\n");
    Message->SetidAccount(Account->GetidAccount());
    Message->SetidFolder(Outbox);
    Message->Store(false, true, false);
    // Written straight into the database after the store, since the row and its id have to exist
    // first. Created holds UTC, while the scheduler's timer shows local time.
    Vault.DB().ExecWriteSQL(1, QStringLiteral("update MessageView set Created='%1' where idMessage=%2")
                                 .arg(CreatedUTC)
                                 .arg(Message->GetidItem()),
                            false);
  };
  Queue("2026-01-10 10:00:00");
  Queue("2026-01-10 13:30:00");

  UpdateSendLater(Vault.DB());
  TSendLaterScheduler* Scheduler = SendLaterScheduler();
  ASSERT_NE(Scheduler, nullptr);
  EXPECT_EQ(Scheduler->Timer().GetTime(), TDateTime::FromQDateTime(At(14, 30, 10)));
  EXPECT_TRUE(Scheduler->Timer().GetEnabled());
  // The message already due is sent by the update itself, without waiting for the timer.
  ASSERT_TRUE(RunCount(1));
  EXPECT_EQ(Runs()[0].Mode, mtmSend);
  EXPECT_EQ(Runs()[0].idAccount, Account->GetidAccount());

  // Its time comes: the pass runs again and sends; nothing is left for later.
  ASSERT_TRUE(WaitUntil(AllThreadsFinished));
  Clock.Set(At(14, 30, 10));
  ASSERT_TRUE(WaitUntil([&] { return Runs().size() >= 2; }, 10000));
  EXPECT_EQ(Runs()[1].Mode, mtmSend);
  EXPECT_EQ(Runs()[1].At, At(14, 30, 10));
  // With no later message left the timer is switched off instead of set to a new time.
  ASSERT_TRUE(WaitUntil([&] { return !Scheduler->Timer().GetEnabled(); }, 10000));
}
}
