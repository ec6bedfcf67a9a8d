/*
 * Checks which actions the IMAP calls put in an account's queue, and when they put in none. The
 * fixture installs a factory for managers without workers, so a queued action stays where Queued
 * can read it; Queued then empties the queue for the next case. The calls first ask whether the
 * folder is synchronised, which depends on the account's protocol, the offline setting and the
 * folder's sync type. The last test follows outgoing mail, which takes either the queue or a send
 * thread, depending on where the outbox is kept.
 */
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <functional>

#include "ModelTestVault.h"
#include "TestSupport.h"
#include "foundation/settings/Params.h"
#include "mail/threads/IMAPActions.h"
#include "mail/threads/MailThreadList.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

namespace
{
// An IMAP account with a synchronised folder pair (Work, Archive) and one kept local only
// (Local); its manager has no workers, so that what is queued stays in the queue.
class IMAPActionsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Set before any IMAP call, since a manager is made by this factory when one is first needed.
    SetIMAPThreadManagerFactory([](TMailAccount& Account) {
      return std::make_unique<TIMAPThreadManager>(Account.GetDB(), Account.GetidAccount(), false, 0, nullptr);
    });
    Account = Accounts.AddNew();
    Account->SetName("IMAP");
    Account->SetInProtocol(1);
    Account->SetInPass("secret");  // no sign-in prompt on the manager's thread
    Account->Store(false);
    Work = AddFolder("Work", 4);
    Archive = AddFolder("Archive", 1);
    Local = AddFolder("Local", -1);
  }
  void TearDown() override
  {
    // Threads and managers go first, while the vault they use is still open. The factory and the
    // offline setting are global, so both are put back for the next test.
    DoneMessageThreads();
    SetIMAPThreadManagerFactory({});
    Params::Mail.Offline = false;
  }
  int32_t AddFolder(const QString& Name, int32_t SyncType)
  {
    TMailFolder* Folder = Account->GetFolders().AddNew();
    Folder->SetName(Name);
    Folder->SetSyncType(SyncType);
    // Stored at once, because the sync check can also ask the vault and would not find a folder
    // that exists in memory alone.
    Folder->Store(false);
    return int32_t(Folder->GetidItem());
  }
  // What the call queued, the queue emptied afterwards.
  std::vector<TIMAPActionData> Queued(const std::function<void()>& Call)
  {
    Call();
    // There is no manager until a call has needed one, so a missing manager means that nothing was
    // queued.
    TIMAPThreadManager* Manager = FindIMAPThreadManager(Account->GetidAccount());
    if (!Manager)
      return {};
    std::vector<TIMAPActionData> Result = Manager->QueuedActions();
    // Cancels by kind, over the whole range of the enumeration from acSyncFolders to
    // acLoadMessageSync. A kind outside that range would stay queued and turn up in the next case.
    for (int Action = acSyncFolders; Action <= acLoadMessageSync; ++Action)
      Manager->CancelAction(TIMAPAction(Action));
    return Result;
  }

  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TMailAccount* Account = nullptr;
  int32_t Work = 0, Archive = 0, Local = 0;
};

TEST_F(IMAPActionsTest, EachEntryPointQueuesItsActionOnlyForSynchronisedFolders)
{
  struct TCase
  {
    const char* Name;
    std::function<void()> Call;
    std::vector<TIMAPActionData> Expected;
  };
  const QString Archived = QString::number(Archive);
  // An action holds its kind, the folder and three texts. For flags the last text is "1" to set,
  // "0" to clear and "-1" to replace, and replacing wins over setting. A move needs both folders
  // on the server; with only one there, that folder is synchronised instead, and the source is
  // also expunged. An append puts the message id before the other number, and 4200000000000 would
  // not fit in 32 bits.
  const std::vector<TCase> Cases = {
    {"flags set", [&] { IMAPChangeFlags(Account, Work, "1,2", "\\Seen", true, false); },
     {{acChangeFlags, Work, "1,2", "\\Seen", "1"}}},
    {"flags cleared", [&] { IMAPChangeFlags(Account, Work, "1", "\\Flagged", false, false); },
     {{acChangeFlags, Work, "1", "\\Flagged", "0"}}},
    {"flags replaced", [&] { IMAPChangeFlags(Account, Work, "1", "\\Seen \\Flagged", true, true); },
     {{acChangeFlags, Work, "1", "\\Seen \\Flagged", "-1"}}},
    {"flags in a local folder", [&] { IMAPChangeFlags(Account, Local, "1", "\\Seen", true, false); }, {}},
    {"flags without a folder", [&] { IMAPChangeFlags(Account, 0, "1", "\\Seen", true, false); }, {}},
    {"move between synchronised folders", [&] { IMAPMoveMessages(Account, Work, Archive, "5,6"); },
     {{acMoveMessages, Work, "5,6", Archived, {}}}},
    {"seen and move", [&] { IMAPSeenAndMoveMessages(Account, Work, Archive, "5"); },
     {{acSeenAndMoveMessages, Work, "5", Archived, {}}}},
    {"unseen and move", [&] { IMAPUnseenAndMoveMessages(Account, Work, Archive, "5"); },
     {{acUnseenAndMoveMessages, Work, "5", Archived, {}}}},
    {"move out to a local folder", [&] { IMAPMoveMessages(Account, Work, Local, "5"); },
     {{acSyncFolder, Work, {}, {}, {}}, {acExpunge, Work, {}, {}, {}}}},
    {"move in from a local folder", [&] { IMAPMoveMessages(Account, Local, Archive, "5"); },
     {{acSyncFolder, Archive, {}, {}, {}}}},
    {"move between local folders", [&] { IMAPMoveMessages(Account, Local, Local, "5"); }, {}},
    {"append", [&] { IMAPAppendMessage(Account, Work, 3, 4200000000000LL); },
     {{acAppendMessage, Work, "4200000000000", "3", {}}}},
    {"body", [&] { IMAPLoadMessageBody(Account, Work, 42); }, {{acLoadMessageBody, Work, "42", {}, {}}}},
    {"folder sync", [&] { IMAPSyncFolder(Account, Archive); }, {{acSyncFolder, Archive, {}, {}, {}}}},
    {"expunge", [&] { IMAPExpunge(Account, Work); }, {{acExpunge, Work, {}, {}, {}}}},
    {"expunge of a local folder", [&] { IMAPExpunge(Account, Local); }, {}},
    {"message sync, whatever the folder", [&] { IMAPLoadMessageSync(Account, Local, "abc", 7); },
     {{acLoadMessageSync, Local, "7", "abc", {}}}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Queued(Case.Call), Case.Expected);
  }
}

TEST_F(IMAPActionsTest, SyncIsEnabledOnlyOnlineForIMAPAndAskedOfTheVaultWhenFoldersAreNotLoaded)
{
  EXPECT_TRUE(IsIMAPSyncEnabled(Account, Work));
  EXPECT_FALSE(IsIMAPSyncEnabled(Account, Local));
  EXPECT_FALSE(IsIMAPSyncEnabled(nullptr, Work));

  // LoadAll brings the accounts without their folders, as the null FindFolder confirms, so the
  // answers below must come from the vault. An unknown folder counts as not synchronised.
  TMailAccountList Unloaded(Vault.DB());
  Unloaded.LoadAll();
  TMailAccount* Fresh = Unloaded.FindAccount(Account->GetidAccount());
  ASSERT_NE(Fresh, nullptr);
  ASSERT_EQ(Fresh->FindFolder(Work), nullptr);
  EXPECT_TRUE(IsIMAPSyncEnabled(Fresh, Work));
  EXPECT_TRUE(IsIMAPSyncEnabled(Fresh, Archive));
  EXPECT_FALSE(IsIMAPSyncEnabled(Fresh, Local));
  EXPECT_FALSE(IsIMAPSyncEnabled(Fresh, 999999));

  // Offline wins over the folder's own setting, and the call queues nothing.
  Params::Mail.Offline = true;
  EXPECT_FALSE(IsIMAPSyncEnabled(Account, Work));
  EXPECT_TRUE(Queued([&] { IMAPSyncFolder(Account, Work); }).empty());
  Params::Mail.Offline = false;

  Account->SetInProtocol(0);  // POP3: no server folders, and no manager is made
  EXPECT_FALSE(IsIMAPSyncEnabled(Account, Work));
  IMAPSyncFolder(Account, Work);
  // Also shows that the offline call above made no manager.
  EXPECT_EQ(FindIMAPThreadManager(Account->GetidAccount()), nullptr);
}
}  // namespace

// Send: an outbox the server keeps is synchronised, which sends what it finds there; an outbox
// kept in the vault alone goes to the send run at once, or the mail would never leave.
TEST_F(IMAPActionsTest, SendSynchronisesAnOutboxTheServerKeepsAndRunsTheSendRunForALocalOne)
{
  // Looks only at send threads; threads of other kinds may still be running.
  const auto AllFinished = [] {
    for (TMailThread* Thread : MailThreads())
      if (Thread->FMailThreadMode == mtmSend && Thread->IsRun())
        return false;
    return true;
  };
  // Atomic, because the send threads count it up while the test reads it.
  std::atomic<int> Sent{0};
  TMailThread::SetRunBody(mtmSend, [&](TMailThread&) { ++Sent; });
  // The run body is shared by all tests, so it is put back even if an ASSERT leaves early. The
  // guard is declared after Sent and therefore runs before the counter goes out of scope.
  const auto Restore = qScopeGuard([] { TMailThread::SetRunBody(mtmSend, {}); });
  // Only mail from the account's own identities counts as its outgoing mail.
  Account->GetDefIdentity()->SetEmail("a@x.example");
  Account->GetIdentities().Store(false);
  // Sync type 3 stands for a folder the server has but which is not synchronised: its outbox is
  // treated like one in the vault.
  const struct
  {
    const char* Name;
    int32_t SyncType;
    bool Synchronised;
  } Cases[] = {{"outbox on the server", 4, true}, {"outbox in the vault", -1, false}, {"not synchronised", 3, false}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Old threads end before the counter is set to 0, so a late run of the previous case cannot be
    // counted in this one.
    DoneMessageThreads();
    Sent = 0;
    const int32_t Outbox = AddFolder(QStringLiteral("Outbox %1").arg(Case.SyncType), Case.SyncType);
    Account->SetSpecialFolders(mftOutbox, Outbox);
    Account->Store(false);
    TMessageList Messages(Vault.DB());
    TMessage* Waiting = Messages.AddNew();
    Waiting->SetSourceText("From: a@x.example\r\nTo: b@x.example\r\nSubject: Out\r\n\r\nText\r\n");
    Waiting->SetidAccount(Account->GetidAccount());
    Waiting->SetidFolder(Outbox);
    Waiting->Store(false, true, true);
    // The account's manager exists already, as after the first check.
    ASSERT_NE(GetIMAPThreadManager(*Account, false), nullptr);
    // The last text is "1" here, while a plain IMAPSyncFolder leaves it empty.
    const std::vector<TIMAPActionData> Expected =
      Case.Synchronised ? std::vector<TIMAPActionData>{{acSyncFolder, Outbox, {}, {}, "1"}} : std::vector<TIMAPActionData>{};
    EXPECT_EQ(Queued([&] { AddMessageThread(*Account, mtmSend, false); }), Expected);
    // The manager has no workers, so a queued synchronisation does not run and starts no send: 0
    // runs for the synchronised outbox, 1 for the others.
    const int Direct = Case.Synchronised ? 0 : 1;
    EXPECT_TRUE(WaitUntil([&] { return Sent == Direct; }));
    // Waiting for 0 succeeds at once, so this pause gives a wrongly started run time to show up.
    QThread::msleep(50);
    EXPECT_EQ(Sent, Direct);
    // What the outbox's synchronisation starts is the send run itself, never the outbox's
    // synchronisation again.
    EXPECT_TRUE(WaitUntil(AllFinished));
    // AddSendThread goes straight to the send run whatever the outbox is. If it queued the
    // synchronisation instead, the two would start each other without end. The count therefore
    // rises by one in each case, to 1 or 2.
    EXPECT_TRUE(Queued([&] { AddSendThread(*Account, false); }).empty());
    EXPECT_TRUE(WaitUntil([&] { return Sent == Direct + 1; }));
  }
}
