#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/DateTime.h"

class TDB;
class TMailAccount;
class TMailAccountList;
class TTimerThread;

// The automatic mail check and the send-later timers. Both run their timer events on the main
// thread and exist at most once per process, only while the build offers mail messages; the
// vault's thread stop frees them (DoneAutoMailCheck).

// The last automatic check of an account; 0: never.
struct TMailCheck
{
  int32_t idAccount = 0;
  TDateTime LastCheck;
};

// Checks the account due next (receive or synchronise, and send its outbox) and re-arms for
// the one after it. A timer that fires more than 5 minutes late (the computer slept, or the
// account was due already when armed) checks nothing and re-arms 2 minutes from now, so that
// the accounts due at start are checked one after another.
class TMailCheckManager
{
public:
  // Its own connection is a copy of DB's; the accounts are loaded on it.
  explicit TMailCheckManager(TDB& DB);
  ~TMailCheckManager();
  TMailCheckManager(const TMailCheckManager&) = delete;
  TMailCheckManager& operator=(const TMailCheckManager&) = delete;

  // Loads the accounts again and re-arms.
  void Update();
  void DeleteAccount(int32_t idAccount);
  // The account's entry, made (never checked) when it has none.
  TMailCheck& FindMailCheck(int32_t idAccount);
  // Arms for the account of the earliest due time among those taking part in the checks with
  // CheckEvery above 0 (the earlier in the list between equals); a due time not after now
  // fires at once.
  void SetTimer();
  void OnTimer();

  TTimerThread& Timer() { return *FTimer; }
  TMailAccount* CurAccount() const { return FCurAccount; }

private:
  std::unique_ptr<TDB> FDB;
  std::unique_ptr<TTimerThread> FTimer;
  std::unique_ptr<TMailAccountList> FAccounts;
  TMailAccount* FCurAccount = nullptr;
  std::vector<TMailCheck> FMailCheck;
};

// Starts the send run of every account whose outbox holds a message that has come due, and
// arms itself for the first message still to come; its timer runs the same pass again.
class TSendLaterScheduler
{
public:
  explicit TSendLaterScheduler(TDB& DB);
  ~TSendLaterScheduler();
  TSendLaterScheduler(const TSendLaterScheduler&) = delete;
  TSendLaterScheduler& operator=(const TSendLaterScheduler&) = delete;

  void SetTimer();
  TTimerThread& Timer() { return *FTimer; }

private:
  TDB& FDB;
  std::unique_ptr<TTimerThread> FTimer;
};

// Creates the check manager when there is none and re-arms it, while mail messages are
// offered; otherwise frees both objects.
void UpdateAutoMailCheck(TDB& DB);
// Frees the check manager and the send-later scheduler (each global is cleared first).
void DoneAutoMailCheck();
// Runs the send-later pass of the scheduler, made on first use, while mail messages are offered.
void UpdateSendLater(TDB& DB);
// The objects, for the program's callers and tests; nullptr when there is none.
TMailCheckManager* MailCheckManager();
TSendLaterScheduler* SendLaterScheduler();
