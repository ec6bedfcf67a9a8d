/*
 * Runs a stored subject rule over an Inbox of five messages and checks both halves of the outcome,
 * the rows in the vault and the actions meant for the mail server. RunRuleOnFolder changes the
 * local messages and returns the server's part in ServerActions; QueueRuleServerActions then
 * passes that on to the account's manager, where Queued reads it back. AddAccount has to come
 * before AddRule, because a move rule takes its target from the fixture's Archive id.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "mail/RuleFolderRun.h"
#include "mail/spam/SpamFilter.h"
#include "mail/threads/IMAPActions.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThreadList.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// A stored rule run over the messages of a folder: the local side at once, the server's side
// collected and queued afterwards.
namespace
{
class RuleFolderRunTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The manager gets zero workers and no worker factory, so nothing takes an action off the
    // queue before a test has looked at it.
    SetIMAPThreadManagerFactory([](TMailAccount& Account) {
      return std::make_unique<TIMAPThreadManager>(Account.GetDB(), Account.GetidAccount(), false, 0, nullptr);
    });
  }
  void TearDown() override
  {
    // TearDown runs before the fixture's members are destroyed, so the vault still exists during
    // these calls. Resetting the factory keeps later tests from inheriting this one.
    DoneMessageThreads();
    SetIMAPThreadManagerFactory({});
    DoneSpamFilter();
  }
  // An account (IMAP or POP3) with its special folders and a folder "Archive"; five messages
  // in its Inbox, three of them invoices.
  void AddAccount(bool Imap)
  {
    TMailAccountList Accounts(Vault.DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName(Imap ? "IMAP" : "POP3");
    Account->SetInProtocol(Imap ? 1 : 0);
    Account->SetUseGlobalFolders(false);
    Account->Store(false);
    Account->CreateDefaultFolders();
    TMailFolder* Folder = Account->GetFolders().AddNew();
    Folder->SetName("Archive");
    Account->StoreFolders(false);
    Account->Store(false);
    // The list is local to this function, so the fixture keeps plain ids and no pointers into it.
    idAccount = Account->GetidAccount();
    Archive = int32_t(Folder->GetidItem());
    Inbox = Account->GetSpecialFolders(mftInbox);
    Trash = Account->GetSpecialFolders(mftDeletedItems);
    // The word appears in three spellings, at the start and at the end of the subject, so a count
    // of 3 also proves that the rule ignores case.
    for (const char* Subject : {"Invoice 1", "Hello", "invoice 2", "Lunch", "Your INVOICE"})
    {
      TMessageList List(Vault.DB());
      TMessage* Message = List.AddNew();
      Message->SetSourceText(QByteArray("From: a@example.test\r\nSubject: ") + Subject + "\r\n\r\nText\r\n");
      Message->SetidAccount(idAccount);
      Message->SetidFolder(Inbox);
      Message->SetUnread(true);
      Message->Store(false, true, true);
      (QString(Subject).contains("invoice", Qt::CaseInsensitive) ? Invoices : Others) << Message->GetidItem();
    }
  }
  // Subject contains Invoice, then the action; stored, switched off unless Enabled.
  int32_t AddRule(int Action, bool Enabled = true)
  {
    TMailRuleList Rules(Vault.DB());
    TMailRule* Rule = Rules.AddNew();
    Rule->SetName("Invoices");
    Rule->SetEnabled(Enabled);
    TMailRuleCondition* Condition = Rule->AddNewCondition();
    Condition->Field = mrfSubject;
    Condition->Check = 0;
    Condition->Text = "Invoice";
    TMailRuleAction* Act = Rule->AddNewAction();
    Act->Action = Action;
    // Only a move names a folder; a delete finds the account's Deleted Items by itself.
    Act->idFolder = Action == mraMove ? Archive : 0;
    Rule->Store(false);
    Rule->StoreCondActions(false);
    return Rule->GetidRule();
  }
  QList<int64_t> InFolder(int32_t idFolder)
  {
    TMessageList List(Vault.DB());
    List.LoadFromFolder(idFolder, false);
    QList<int64_t> IDs;
    for (int I = 0; I < List.Count(); ++I)
      IDs << List.Get(I)->GetidItem();
    // Sorted so that a comparison with the sorted Invoices or Others does not depend on the load
    // order.
    std::sort(IDs.begin(), IDs.end());
    return IDs;
  }
  std::vector<TIMAPActionData> Queued()
  {
    // An account without a manager reads as an empty queue, so the POP3 test needs none to exist.
    TIMAPThreadManager* Manager = FindIMAPThreadManager(idAccount);
    return Manager ? Manager->QueuedActions() : std::vector<TIMAPActionData>{};
  }
  // Sorts by number, not as text: "10,9,2" becomes "2,9,10".
  static QString SortedIDs(const QString& Text)
  {
    QList<int64_t> IDs;
    for (const QString& id : Text.split(u','))
      IDs << id.toLongLong();
    std::sort(IDs.begin(), IDs.end());
    QStringList Texts;
    for (int64_t id : IDs)
      Texts << QString::number(id);
    return Texts.join(u',');
  }
  // Keeps the order of Invoices, so a test must sort that list before comparing this with
  // SortedIDs.
  QString InvoiceIDs() const
  {
    QStringList Texts;
    for (int64_t id : Invoices)
      Texts << QString::number(id);
    return Texts.join(u',');
  }

public:
  TTestLanguage Language{{}, {{6000, "Inbox|Outbox|Sent Items|Deleted Items|Drafts|Templates|Spam|Archive"}}};
  TModelTestVault Vault;
  // These stay 0 until AddAccount fills them.
  int32_t idAccount = 0, Inbox = 0, Trash = 0, Archive = 0;
  QList<int64_t> Invoices, Others;
};

TEST_F(RuleFolderRunTest, TheMatchingMessagesAreChangedHereAndTheServersSideIsQueuedInOneActionPerKind)
{
  AddAccount(true);
  std::sort(Invoices.begin(), Invoices.end());
  std::sort(Others.begin(), Others.end());
  // Expected leaves folder and message ids empty, as they exist only once the account is stored;
  // the loop compares those with the fixture's ids.
  const struct
  {
    const char* Name;
    int Action;
    int32_t Where;
    TIMAPActionData Expected;
  } Cases[] = {
    {"move", mraMove, 0, {acMoveMessages, 0, {}, {}, {}}},
    {"delete", mraDelete, 0, {acSeenAndMoveMessages, 0, {}, {}, {}}},
    {"read", mraSetRead, 0, {acChangeFlags, 0, {}, "\\Seen", "1"}},
  };
  for (const auto& Case : Cases)
  {
    // Leaves the case's own rule as the only one stored.
    Vault.DB().ExecWriteSQL(1, "delete from MailRuleView", false);
    const int32_t idRule = AddRule(Case.Action, false);
    int Reported = 0;
    TRuleFolderRunResult Result = RunRuleOnFolder(
      Vault.DB(), idRule, Inbox, [&Reported](int Done, int Count) { Reported = Done * 100 + Count; }, nullptr);
    EXPECT_TRUE(Result.Ran) << Case.Name << ": a rule switched off runs when asked";
    EXPECT_EQ(Result.Matched, 3) << Case.Name;
    // Each progress call overwrites the value, so this is the last one: 5 done of 5 gives 5 * 100
    // + 5 = 505. It counts the messages looked at, not the three that matched.
    EXPECT_EQ(Reported, 505) << Case.Name;
    // Three matches share one action; the assertion also guards the index below.
    ASSERT_EQ(Result.ServerActions.size(), 1u) << Case.Name;
    EXPECT_EQ(SortedIDs(Result.ServerActions[0].IDs), InvoiceIDs()) << Case.Name;
    QueueRuleServerActions(Vault.DB(), Result);
    std::vector<TIMAPActionData> Actual = Queued();
    ASSERT_EQ(Actual.size(), 1u) << Case.Name;
    EXPECT_EQ(Actual[0].Action, Case.Expected.Action) << Case.Name;
    // The action names the folder the messages came from, though a move or delete has already
    // taken them out of it locally.
    EXPECT_EQ(Actual[0].idFolder, Inbox) << Case.Name;
    EXPECT_EQ(SortedIDs(Actual[0].ID), InvoiceIDs()) << Case.Name;
    if (Case.Action == mraMove)
    {
      EXPECT_EQ(Actual[0].Data1, QString::number(Archive));
      EXPECT_EQ(InFolder(Archive), Invoices);
      EXPECT_EQ(InFolder(Inbox), Others);
    }
    else if (Case.Action == mraDelete)
    {
      // A delete is a move to Deleted Items on both sides, so the rows survive there.
      EXPECT_EQ(Actual[0].Data1, QString::number(Trash));
      EXPECT_EQ(InFolder(Trash), Invoices);
    }
    else
    {
      EXPECT_EQ(Actual[0].Data1, Case.Expected.Data1);
      for (int64_t id : Invoices)
        EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select Unread from MessageView where idMessage=:P0", id), 0);
    }
    // A leftover action would make the next case find two in the queue instead of one.
    FindIMAPThreadManager(idAccount)->CancelAction(Actual[0].Action);
    // The next case starts from the Inbox again.
    Vault.DB().ExecWriteSQL(1, QStringLiteral("update MessageView set idFolder=%1,Unread=1").arg(Inbox), false);
  }
}

TEST_F(RuleFolderRunTest, APOP3AccountsMessagesMoveHereAndNothingIsQueued)
{
  AddAccount(false);
  std::sort(Invoices.begin(), Invoices.end());
  // Progress callback and cancel flag are both optional.
  TRuleFolderRunResult Result = RunRuleOnFolder(Vault.DB(), AddRule(mraMove), Inbox, nullptr, nullptr);
  EXPECT_EQ(Result.Matched, 3);
  QueueRuleServerActions(Vault.DB(), Result);
  EXPECT_EQ(InFolder(Archive), Invoices);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(RuleFolderRunTest, NothingRunsWithoutTheFolderOrItsAccountsDeletedItemsOrAfterCancel)
{
  AddAccount(true);
  const int32_t idRule = AddRule(mraMove);
  // Set before the run starts, so it stops with no message matched.
  std::atomic<bool> Cancelled{true};
  EXPECT_FALSE(RunRuleOnFolder(Vault.DB(), idRule, 999999, nullptr, nullptr).Ran) << "no such folder";
  const TRuleFolderRunResult Stopped = RunRuleOnFolder(Vault.DB(), idRule, Inbox, nullptr, &Cancelled);
  EXPECT_TRUE(Stopped.Cancelled);
  EXPECT_EQ(Stopped.Matched, 0);
  {
    // The change goes through the database, which is where the next run reads the account from.
    TMailAccountList Accounts(Vault.DB());
    Accounts.Load(idAccount, true);
    Accounts.Get(0)->SetSpecialFolders(mftDeletedItems, 0);
    Accounts.Get(0)->Store(false);
  }
  // The rule is a move and does not use Deleted Items, yet the run is refused: the folder is a
  // precondition for any action.
  EXPECT_FALSE(RunRuleOnFolder(Vault.DB(), idRule, Inbox, nullptr, nullptr).Ran) << "no Deleted Items";
  // Covers all three attempts above: none of them moved a message.
  EXPECT_EQ(InFolder(Inbox).size(), 5);
  EXPECT_TRUE(Queued().empty());
}
}  // namespace
