/*
 * Works the automatic mail check and the send-later start from two timers. Each SetTimer looks for
 * the earliest due time and arms its timer for it, and the timer event leads back into SetTimer,
 * so one timer per object serves all accounts. The mail work itself goes to MessageCheck and
 * AddMessageThread. Both process-wide objects are made on first use and freed together by
 * DoneAutoMailCheck.
 */
#include "MailCheckManager.h"

#include <mutex>

#include "foundation/core/Clock.h"
#include "foundation/core/TimerThread.h"
#include "foundation/db/DB.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateUtils.h"
#include "mail/threads/MailThreadList.h"
#include "model/mail/MailAccount.h"

namespace
{
// Date-times count in days, so an interval of 15 minutes is added as 15/1440 of a day.
constexpr double MinuteDays = 1.0 / (24 * 60);
// A timer later than this fired after a sleep, or for an account already due when armed.
constexpr double LateDays = 5 * MinuteDays;
constexpr double RetryDays = 2 * MinuteDays;

std::unique_ptr<TMailCheckManager> GCheckManager;
std::unique_ptr<TSendLaterScheduler> GSendLater;

void EnsureRegistered()
{
  static std::once_flag Once;
  // The handler stays registered after the objects are freed, so objects made later need no second
  // registration.
  std::call_once(Once, [] { TDBEvents::RegisterEvent(dbeStopThreads, &DoneAutoMailCheck); });
}
}

// ---- TMailCheckManager

TMailCheckManager::TMailCheckManager(TDB& DB)
  : FDB(CreateDB(DB)), FTimer(std::make_unique<TTimerThread>()), FAccounts(std::make_unique<TMailAccountList>(*FDB))
{
  FTimer->SetOnTimer([this] { OnTimer(); });
  FAccounts->LoadAll();
}

TMailCheckManager::~TMailCheckManager()
{
  // The timer goes first: no event may reach the accounts while they are freed.
  FTimer.reset();
  FCurAccount = nullptr;
  // The accounts were loaded on FDB, so the list goes before the connection.
  FAccounts.reset();
  FDB.reset();
}

void TMailCheckManager::Update()
{
  // The pointer refers into the list about to be reloaded; SetTimer picks a new one. The check
  // times survive, as FMailCheck keeps them by account id.
  FCurAccount = nullptr;
  FAccounts->LoadAll();
  SetTimer();
}

void TMailCheckManager::DeleteAccount(int32_t idAccount)
{
  if (FCurAccount && FCurAccount->GetidAccount() == idAccount)
    FCurAccount = nullptr;
  const int Index = FAccounts->IndexOfAccount(idAccount);
  if (Index >= 0)
    FAccounts->Delete(Index);
  SetTimer();
}

TMailCheck& TMailCheckManager::FindMailCheck(int32_t idAccount)
{
  // The reference returned points into a vector that a later call may grow, so use it at once and
  // don't keep it.
  for (size_t i = FMailCheck.size(); i-- > 0;)
    if (FMailCheck[i].idAccount == idAccount)
      return FMailCheck[i];
  FMailCheck.push_back({idAccount, TDateTime()});
  return FMailCheck.back();
}

void TMailCheckManager::SetTimer()
{
  FTimer->SetEnabled(false);
  TMailAccount* Due = nullptr;
  TDateTime DueTime;
  for (int i = 0; i < FAccounts->Count(); ++i)
  {
    TMailAccount* Account = (*FAccounts)[i];
    if (!Account->GetInReceivingAll() || Account->GetCheckEvery() <= 0)
      continue;
    const TDateTime Time = FindMailCheck(Account->GetidAccount()).LastCheck + Account->GetCheckEvery() * MinuteDays;
    if (!Due || Time < DueTime)
    {
      Due = Account;
      DueTime = Time;
    }
  }
  FCurAccount = Due;
  if (!Due)
    return;
  // Set before the direct call below, because OnTimer measures its lateness against this time.
  FTimer->SetTime(DueTime);
  if (DueTime <= Clock::Now())
    OnTimer();
  else
    FTimer->SetEnabled(true);
}

void TMailCheckManager::OnTimer()
{
  if (!FCurAccount)
    return;
  const TDateTime Now = Clock::Now();
  if (Now - FTimer->GetTime() > LateDays)
  {
    // FCurAccount stays, so the retry checks the same account. With three accounts of equal
    // interval, never checked and armed at 9:00, the checks run at 9:02, 9:04 and 9:06.
    FTimer->SetEnabled(false);
    FTimer->SetTime(Now + RetryDays);
    FTimer->SetEnabled(true);
    return;
  }
  TMailAccount* Account = FCurAccount;
  if (FDB->Connected())
  {
    MessageCheck(*Account, false);
    AddMessageThread(*Account, mtmSend, false);
  }
  // Also when the vault was not reachable: a failing account must not fire in a loop.
  FindMailCheck(Account->GetidAccount()).LastCheck = Now;
  SetTimer();
}

// ---- TSendLaterScheduler

TSendLaterScheduler::TSendLaterScheduler(TDB& DB) : FDB(DB), FTimer(std::make_unique<TTimerThread>())
{
  // What the pass left for later is started by the same pass.
  FTimer->SetOnTimer([this] { SetTimer(); });
}

TSendLaterScheduler::~TSendLaterScheduler() = default;

void TSendLaterScheduler::SetTimer()
{
  if (!FDB.Connected())
    return;
  FTimer->SetEnabled(false);
  const std::unique_ptr<TDB> DB = CreateDB(FDB);
  struct TRow
  {
    int32_t idAccount;
    TDateTime Created;
  };
  std::vector<TRow> Rows;
  {
    // One row comes per outbox message, oldest first, so an account with several messages appears
    // several times.
    TSQL& SQL = DB->ExecReadSQL("select A.idAccount,Created from MailAccountView A left join MessageView M on "
                                "OutboxFolder=idFolder where OutboxFolder in(select idFolder from MessageView) "
                                "order by Created");
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
      Rows.push_back({SQL.Fields(0).AsInteger(), AsDateTime(SQL.Fields(1))});
  }
  std::unique_ptr<TMailAccountList> Accounts;
  const TDateTime Now = Clock::Now();
  for (const TRow& Row : Rows)
  {
    const TDateTime Local = UTCToLocalDateTime(Row.Created);
    if (Local > Now)
    {
      // The rows are sorted, so the rest are later still. At 9:10, rows for 8:50, 9:00 and 9:30
      // start two sends and arm the timer for 9:30.
      FTimer->SetTime(Local);
      FTimer->SetEnabled(true);
      return;
    }
    if (!Accounts)
    {
      Accounts = std::make_unique<TMailAccountList>(*DB);
      Accounts->LoadAll();
    }
    // A run still sending joins nothing new; the registry says so itself.
    if (TMailAccount* Account = Accounts->FindAccount(Row.idAccount))
      AddMessageThread(*Account, mtmSend, false);
  }
}

// ---- the process-wide objects

TMailCheckManager* MailCheckManager()
{
  return GCheckManager.get();
}

TSendLaterScheduler* SendLaterScheduler()
{
  return GSendLater.get();
}

void UpdateAutoMailCheck(TDB& DB)
{
  if (!Params::IsItemEnabled(itMessage))
  {
    DoneAutoMailCheck();
    return;
  }
  EnsureRegistered();
  if (!GCheckManager)
    GCheckManager = std::make_unique<TMailCheckManager>(DB);
  // The constructor only loads the accounts; this call is what arms the timer.
  GCheckManager->Update();
}

void DoneAutoMailCheck()
{
  // Moving to locals empties the globals before the destructors run, so the accessors already give
  // nullptr meanwhile.
  std::unique_ptr<TMailCheckManager> Manager = std::move(GCheckManager);
  std::unique_ptr<TSendLaterScheduler> Scheduler = std::move(GSendLater);
}

void UpdateSendLater(TDB& DB)
{
  if (!Params::IsItemEnabled(itMessage))
    return;
  EnsureRegistered();
  if (!GSendLater)
    GSendLater = std::make_unique<TSendLaterScheduler>(DB);
  GSendLater->SetTimer();
}
