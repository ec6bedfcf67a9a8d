/*
 * Files raw downloads through a receive store and reads the results back from the vault with plain
 * counts. A download passes the stored rules, ends in the Inbox or in the rule's folder, and is
 * told to a callback carrying a flag for whether to announce it. Each test has two accounts, so
 * every effect on one can be checked for leaks into the other. Rules and folders have to be stored
 * before the store files anything, because they are referred to by stored ids.
 */
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "foundation/core/Clock.h"
#include "mail/runs/VaultReceiveStore.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"

// The vault's side of a POP3 receive run on a real vault: where a download is filed, which
// download is a first one, and the account's records of messages left on the server.
namespace
{
// The subject doubles as the Message-ID, so different subjects give different messages.
QByteArray Mail(const QByteArray& Subject)
{
  return "From: a@example.org\r\nTo: me@example.org\r\nSubject: " + Subject + "\r\nMessage-ID: <" + Subject +
         "@x>\r\n\r\nBody of the message\r\nand more\r\n";
}

class VaultReceiveStoreTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Goes over the addresses of the two members, so the loop fills in the fixture's own pointers.
    // The spam filter is off so that only rules and the default decide the folder.
    for (TMailAccount** Each : {&Account, &Other})
    {
      *Each = Accounts.AddNew();
      (*Each)->CreateDefaultFolders();
      (*Each)->SetSpamFilter(false);
      (*Each)->Store(false);
      (*Each)->StoreFolders(false);
    }
  }
  // Where is a table or view name, optionally followed by a condition, and Param is the value for
  // its :P0.
  int64_t Count(const QString& Where, int64_t Param)
  {
    return Vault.DB().ReadFieldAsInt64("select count(*) from " + Where, Param);
  }

  ZelkTest::TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TMailAccount* Account = nullptr;
  TMailAccount* Other = nullptr;
};

TEST_F(VaultReceiveStoreTest, DownloadsGoThroughTheStoredRulesIntoTheInboxAndAreToldUnlessFirst)
{
  // A stored, enabled rule of the vault: "subject contains Invoice → move to Y".
  TMailFolder* Y = Account->GetFolders().AddNew();
  Y->SetName("Y");
  // Gives the folder the id that the rule's action needs below.
  Y->Store(false);
  {
    TMailRuleList Stored(Vault.DB());
    TMailRule* Rule = Stored.AddNew();
    Rule->SetName("Invoices");
    TMailRuleCondition* Condition = Rule->AddNewCondition();
    Condition->Field = mrfSubject;
    Condition->Text = "Invoice";
    TMailRuleAction* Action = Rule->AddNewAction();
    Action->Action = mraMove;
    Action->idFolder = int32_t(Y->GetidItem());
    Stored.Store(false);
    Stored.StoreCondActions(false);
  }
  TVaultReceiveStore Store(*Account, nullptr, {});
  QList<std::pair<int64_t, bool>> Told;
  // Takes the folder and the flag at the moment of telling, since the message is gone from the
  // working list once filing ends.
  Store.Messages().OnNewMessage = [&](TMessage& M) { Told.append({M.GetidFolder(), M.FDoNotNotify}); };

  EXPECT_TRUE(Store.IsFirstDownload());
  // The second argument marks a first download; it comes back as FDoNotNotify in the callback. The
  // call is also what ends the first-download state, as the next check shows.
  Store.FileMessage(Mail("Hello"), true);
  EXPECT_FALSE(Store.IsFirstDownload());
  Store.FileMessage(Mail("Invoice 7"), false);
  EXPECT_TRUE(Store.LastFiling().RuleHandled);

  const int32_t Inbox = Account->GetSpecialFolders(mftInbox);
  EXPECT_EQ(Count("MessageView where idFolder=:P0 and Unread=1", Inbox), 1);
  EXPECT_EQ(Count("MessageView where idFolder=:P0", Y->GetidItem()), 1);
  EXPECT_EQ(Count("MessageView where idAccount=:P0", Other->GetidAccount()), 0);
  ASSERT_EQ(Told.size(), 2);
  EXPECT_EQ(Told[0], std::make_pair(int64_t(Inbox), true)) << "a first download is marked not to announce";
  EXPECT_EQ(Told[1], std::make_pair(Y->GetidItem(), false));
  EXPECT_EQ(Store.Messages().Count(), 0) << "a filed message leaves the working list";
}

TEST_F(VaultReceiveStoreTest, RecordsAreTheAccountsOwn)
{
  TVaultReceiveStore Store(*Account, nullptr, {});
  TVaultReceiveStore OtherStore(*Other, nullptr, {});
  const TDateTime When = Clock::Now();
  // uid-1 is recorded for both accounts, because ids are unique only within one mailbox. Deleting
  // it for one must leave the other's record alone.
  Store.StoreRecord("uid-1", When);
  Store.StoreRecord("uid-2", When);
  OtherStore.StoreRecord("uid-1", When);
  Store.DeleteRecord("uid-1");
  const TRetrievedMessageInfoList Left = Store.LoadRecords();
  ASSERT_EQ(Left.size(), 1u);
  EXPECT_EQ(Left[0]->ID, "uid-2");
  EXPECT_EQ(OtherStore.LoadRecords().size(), 1u) << "the same id on another account's server stays";

  // Drops the remaining uid-2 of this account and again spares the other account.
  Store.DeleteAllRecords();
  EXPECT_EQ(Count("ReceivedMessageView where idAccount=:P0", Account->GetidAccount()), 0);
  EXPECT_EQ(Count("ReceivedMessageView where idAccount=:P0", Other->GetidAccount()), 1);
}
}

namespace
{
// What a server sends is filed whatever its shape: nothing it sends is lost, and a
// damaged message keeps none that follows from being filed.
TEST_F(VaultReceiveStoreTest, DamagedDownloadsAreStillFiled)
{
  const QByteArray Whole = Mail("Whole");
  QByteArray Flipped = Whole;
  // Overwrites the o of Body with 0xFF, a byte that never occurs in UTF-8, so decoding the text as
  // UTF-8 cannot succeed cleanly.
  Flipped[Flipped.indexOf("Body") + 1] = char(0xFF);
  // Source is a byte array and not a C string, so the case with a NUL can give its length and keep
  // the bytes behind it. Cutting the whole message at 20 bytes keeps the 19 of the From line and
  // its CR, so it ends in the middle of a line break.
  struct TCase
  {
    const char* Name;
    QByteArray Source;
  } const Cases[] = {
    {"empty", ""},
    {"cut in a header", Whole.left(20)},
    {"headers only, no blank line", "Subject: only\r\nFrom: a@example.org"},
    {"a byte flipped into no UTF-8", Flipped},
    {"a NUL and bare LF lines", QByteArray("Subject: nul\n\nbody\0more\n", 25)},
    {"a header line of 100,000 bytes", "Subject: " + QByteArray(100000, 'x') + "\r\n\r\nbody\r\n"},
  };
  // One store takes all the cases in turn, so trouble left by one damaged message would show in
  // the next.
  TVaultReceiveStore Store(*Account, nullptr, {});
  const int32_t Inbox = Account->GetSpecialFolders(mftInbox);
  int64_t Filed = 0;
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    EXPECT_NO_THROW(Store.FileMessage(Case.Source, false));
    // The expected count rises by one per case: a message that is dropped or filed twice fails
    // under its own name.
    EXPECT_EQ(Count("MessageView where idFolder=:P0", Inbox), ++Filed);
  }
  Store.FileMessage(Whole, false);
  EXPECT_EQ(Count("MessageView where idFolder=:P0", Inbox), Filed + 1) << "the next message after them";
}
}
