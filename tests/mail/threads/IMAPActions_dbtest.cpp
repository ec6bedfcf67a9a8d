#include <gtest/gtest.h>

#include <functional>

#include "ModelTestVault.h"
#include "foundation/settings/Params.h"
#include "mail/threads/IMAPActions.h"
#include "mail/threads/MailThreadList.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"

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
    DoneMessageThreads();
    SetIMAPThreadManagerFactory({});
    Params::Mail.Offline = false;
  }
  int32_t AddFolder(const QString& Name, int32_t SyncType)
  {
    TMailFolder* Folder = Account->GetFolders().AddNew();
    Folder->SetName(Name);
    Folder->SetSyncType(SyncType);
    Folder->Store(false);
    return int32_t(Folder->GetidItem());
  }
  // What the call queued, the queue emptied afterwards.
  std::vector<TIMAPActionData> Queued(const std::function<void()>& Call)
  {
    Call();
    TIMAPThreadManager* Manager = FindIMAPThreadManager(Account->GetidAccount());
    if (!Manager)
      return {};
    std::vector<TIMAPActionData> Result = Manager->QueuedActions();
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

  TMailAccountList Unloaded(Vault.DB());
  Unloaded.LoadAll();
  TMailAccount* Fresh = Unloaded.FindAccount(Account->GetidAccount());
  ASSERT_NE(Fresh, nullptr);
  ASSERT_EQ(Fresh->FindFolder(Work), nullptr);
  EXPECT_TRUE(IsIMAPSyncEnabled(Fresh, Work));
  EXPECT_TRUE(IsIMAPSyncEnabled(Fresh, Archive));
  EXPECT_FALSE(IsIMAPSyncEnabled(Fresh, Local));
  EXPECT_FALSE(IsIMAPSyncEnabled(Fresh, 999999));

  Params::Mail.Offline = true;
  EXPECT_FALSE(IsIMAPSyncEnabled(Account, Work));
  EXPECT_TRUE(Queued([&] { IMAPSyncFolder(Account, Work); }).empty());
  Params::Mail.Offline = false;

  Account->SetInProtocol(0);  // POP3: no server folders, and no manager is made
  EXPECT_FALSE(IsIMAPSyncEnabled(Account, Work));
  IMAPSyncFolder(Account, Work);
  EXPECT_EQ(FindIMAPThreadManager(Account->GetidAccount()), nullptr);
}
}  // namespace
