/*
 * Files incoming messages through FileIncomingMessage and compares its result with the folder and
 * unread mark stored in the vault and with what the spam filter has learned. Each test starts with
 * a new account, an extra folder named Y as the target of rules, and an empty filter that Train
 * fills from a generated corpus. Rules are added in memory with Rule, messages with Incoming, and
 * the filing itself writes the message to the vault. The corpus is made once and shared by the
 * tests.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "mail/runs/IncomingFiling.h"
#include "mail/spam/SpamFilter.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

// The filing of a new incoming message on a real vault: the two rule passes around the spam
// test, the Spam folder made on demand, Deleted Items for a rule's deletion, and the training.
namespace
{
// Builds a complete plain text message. The Message-ID matters, because Trained finds a message in
// the filter by it.
QByteArray Mail(const QByteArray& MessageID, const QByteArray& Subject, const QByteArray& Body)
{
  return "From: Someone <someone@example.org>\r\nTo: me@example.org\r\nSubject: " + Subject +
         "\r\nMessage-ID: " + MessageID + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + Body +
         "\r\nand a second line\r\n";
}
const QByteArray SpamBody = "Claim your unclaimed lottery jackpot and casino bonus today, guaranteed millions";
const QByteArray HamBody = "The quarterly budget review meeting agenda and minutes";

class IncomingFilingTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // The training corpus of the spam filter's own tests, written by Python's email package.
    Corpus = new ZelkTest::TempDir();
    // The corpus is written by a script in a separate process, and the suite stops here with the
    // script's error output if that fails.
    QProcess Python;
    Python.start("/usr/bin/python3", {ZelkTest::FixturePath("mail/fixtures/make_corpus.py"), Corpus->Path()});
    ASSERT_TRUE(Python.waitForFinished(60000)) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
    ASSERT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  }
  static void TearDownTestSuite()
  {
    delete Corpus;
    Corpus = nullptr;
  }

  void SetUp() override
  {
    // The default folders include no Spam folder, so GetSpecialFolders(mftSpam) is 0 until the
    // first spam is filed. The tests depend on that.
    Account = Accounts.AddNew();
    Account->CreateDefaultFolders();
    Account->Store(false);
    Account->StoreFolders(false);
    Target = Account->GetFolders().AddNew();
    Target->SetName("Y");
    Target->Store(false);
  }
  // Trains the filter with the corpus, taking a file as spam if its name starts with "spam".
  // Sorting by name keeps the order of training the same in each run.
  void Train()
  {
    TMessageList Training(Vault.DB());
    for (const QString& Name : QDir(Corpus->Path()).entryList({"*.eml"}, QDir::Files, QDir::Name))
    {
      TMessage* Message = Training.AddNew();
      Message->SetSourceText(ZelkTest::ReadFile(Corpus->File(Name)));
      Filter.AddMessage(*Message, *Account, Name.startsWith("spam"));
    }
  }
  // Adds a rule that looks for SubjectPart in the subject. AfterSpamTest picks the pass: false
  // runs it before the spam test, true after it and just for mail not judged spam.
  TMailRule* Rule(const QString& SubjectPart, int32_t Action, bool AfterSpamTest)
  {
    TMailRule* Result = Rules.AddNew();
    Result->SetName(SubjectPart);
    Result->SetApplySpamFilter(AfterSpamTest);
    TMailRuleCondition* Condition = Result->AddNewCondition();
    Condition->Field = mrfSubject;
    Condition->Check = 0;
    Condition->Text = SubjectPart;
    TMailRuleAction* Act = Result->AddNewAction();
    Act->Action = Action;
    // The target folder has a meaning for a move alone; a deletion finds its folder through the
    // account.
    Act->idFolder = Action == mraMove ? int32_t(Target->GetidItem()) : 0;
    return Result;
  }
  // Makes a new, unread message in the given folder, or in the Inbox when idFolder is 0. It is not
  // stored here, so what Stored reads back later was written by the filing.
  TMessage* Incoming(const QByteArray& Source, int32_t idFolder = 0)
  {
    TMessage* Message = Messages.AddNew();
    Message->SetidFolder(idFolder ? idFolder : Account->GetSpecialFolders(mftInbox));
    Message->SetidAccount(Account->GetidAccount());
    Message->SetMessageStatus(msNew);
    Message->SetUnread(true);
    Message->SetSourceText(Source);
    return Message;
  }
  // The stored folder and unread mark of a message, read back from the vault.
  std::pair<int64_t, int64_t> Stored(const TMessage& Message)
  {
    return {Vault.DB().ReadFieldAsInt64("select idFolder from MessageView where idMessage=:P0", Message.GetidItem()),
            Vault.DB().ReadFieldAsInt64("select Unread from MessageView where idMessage=:P0", Message.GetidItem())};
  }
  bool Trained(const QString& MessageID) { return Filter.Messages().FindMessage(MessageID, false) != nullptr; }

  static inline ZelkTest::TempDir* Corpus = nullptr;
  // The special folders' names, which the Spam folder made on demand takes.
  ZelkTest::TTestLanguage Language{{}, {{6000, "In|Out|Sent|Bin|Draft|Tmpl|Junk|Arch"}}};
  ZelkTest::TModelTestVault Vault;
  // Like the lists and the filter below, this is built on Vault's database, so Vault has to come
  // first among the members.
  TMailAccountList Accounts{Vault.DB()};
  TMailAccount* Account = nullptr;
  TMailFolder* Target = nullptr;
  TMessageList Messages{Vault.DB()};
  TMailRuleList Rules{Vault.DB()};
  TSpamFilter Filter{Vault.DB()};
  TIncomingFiling Options;
};

TEST_F(IncomingFilingTest, RulesAndTheSpamTestDecideTheFolder)
{
  Train();
  // Runs after the spam test, so it moves an invoice that was not judged spam.
  Rule("Invoice", mraMove, true);
  Rule("Purge", mraDelete, false);
  // Meant for after the spam test: never reached by spam.
  Rule("Jackpot", mraMove, true);
  // Two of the cases are spam, but the folder is made for the first one alone, so the count has to
  // end at 1.
  int SpamFolderMade = 0;
  Options.OnSpamFolderCreated = [&] { ++SpamFolderMade; };

  struct TCase
  {
    const char* Name;
    QByteArray Subject, Body;
    TMailFolderType Folder;  // mftArchive stands for the rule's folder Y
    // Unread is the mark expected in the vault: a message deleted by a rule is stored as read,
    // while the others stay unread.
    bool Spam, RuleHandled, Deleted, Unread;
  } const Cases[] = {
    {"plain mail", "Lunch", HamBody, mftInbox, false, false, false, true},
    {"moved by a rule after the test", "Invoice 42", HamBody, mftArchive, false, true, false, true},
    {"spam", "Jackpot prize", SpamBody, mftSpam, true, false, false, true},
    {"deleted by a rule before the test", "Purge jackpot", SpamBody, mftDeletedItems, false, true, true, false},
    {"second spam, folder already there", "Jackpot again", SpamBody, mftSpam, true, false, false, true},
  };
  int Number = 0;
  // The cases share one account and run in order: "second spam" relies on the folder made by
  // "spam" two cases earlier. "Purge jackpot" fits two rules and has a spam body, yet the first
  // pass deletes it before the test, so Spam stays false.
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // A new id for each case, since a repeated one would make Trained answer for an earlier
    // message.
    const QByteArray ID = "<case" + QByteArray::number(++Number) + "@x>";
    TMessage* Message = Incoming(Mail(ID, Case.Subject, Case.Body));
    const TIncomingResult Result = FileIncomingMessage(*Message, *Account, Rules, &Filter, Options);
    EXPECT_EQ(Result.Spam, Case.Spam);
    EXPECT_EQ(Result.RuleHandled, Case.RuleHandled);
    EXPECT_EQ(Result.Deleted, Case.Deleted);
    // Looked up after the filing, because for spam the folder may have been made during the call.
    const int64_t Folder = Case.Folder == mftArchive ? Target->GetidItem() : Account->GetSpecialFolders(Case.Folder);
    // 0 means the account has no such folder, and comparing with it would say nothing about the
    // filing.
    ASSERT_NE(Folder, 0);
    EXPECT_EQ(Stored(*Message), std::make_pair(Folder, int64_t(Case.Unread)));
    // The filter learns from what it is handed, and itself leaves out Deleted Items.
    EXPECT_EQ(Trained(QString::fromLatin1(ID)), !Case.Deleted);
  }
  EXPECT_EQ(SpamFolderMade, 1);
  // The folder made for spam is the account's from now on, in the vault too.
  TMailAccountList Reloaded(Vault.DB());
  Reloaded.Load(Account->GetidAccount(), true);
  EXPECT_EQ(Reloaded.FindAccount(Account->GetidAccount())->GetSpecialFolders(mftSpam),
            Account->GetSpecialFolders(mftSpam));
}

TEST_F(IncomingFilingTest, SpamIsJudgedOnlyWhereTheAccountAndTheMessageAllowIt)
{
  Train();
  // This rule shows whether the test was skipped: judged spam, the message would go to Spam; not
  // judged, it reaches the rule and ends in Y.
  Rule("Jackpot", mraMove, true);
  struct TCase
  {
    const char* Name;
    std::function<void(TMessage&)> Prepare;
    bool FilterOn;
    bool Filed;  // in its own folder, else the rule's
  } const Cases[] = {
    {"the account's filter is off", [](TMessage&) {}, false, false},
    {"the message was read", [](TMessage& M) { M.SetUnread(false); }, true, false},
    {"only headers came", [](TMessage& M) { M.SetSourceText(M.GetHeaders().Lines().join("\r\n") + "\r\n\r\n"); }, true,
     false},
  };
  int Number = 0;
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Account->SetSpamFilter(Case.FilterOn);
    TMessage* Message = Incoming(Mail("<no" + QByteArray::number(++Number) + "@x>", "Jackpot", SpamBody));
    // Runs after Incoming, so it can undo the unread mark or replace the source that Incoming has
    // set.
    Case.Prepare(*Message);
    const TIncomingResult Result = FileIncomingMessage(*Message, *Account, Rules, &Filter, Options);
    EXPECT_FALSE(Result.Spam);
    // Not judged spam, so the rules meant for after the test run.
    EXPECT_TRUE(Result.RuleHandled);
    EXPECT_EQ(Stored(*Message).first, Target->GetidItem());
  }
  // None of the three messages was judged spam, so no Spam folder was made.
  EXPECT_EQ(Account->GetSpecialFolders(mftSpam), 0);

  // Outside the Inbox no rule and no test runs: the message stays where it came.
  Account->SetSpamFilter(true);
  // The message has the same subject and body as those above, so the folder is the one thing that
  // keeps the rule and the filter away from it.
  const int32_t Drafts = Account->GetSpecialFolders(mftDrafts);
  TMessage* Elsewhere = Incoming(Mail("<elsewhere@x>", "Jackpot", SpamBody), Drafts);
  const TIncomingResult Result = FileIncomingMessage(*Elsewhere, *Account, Rules, &Filter, Options);
  EXPECT_FALSE(Result.Spam || Result.RuleHandled);
  EXPECT_EQ(Stored(*Elsewhere).first, Drafts);
}

TEST_F(IncomingFilingTest, SpamFiledAsReadAndWithoutAFilterNothingIsTrained)
{
  Train();
  // Spam is then stored with its unread mark cleared, which is the 0 expected below.
  Options.SpamRead = true;
  TMessage* Spam = Incoming(Mail("<read@x>", "Jackpot", SpamBody));
  EXPECT_TRUE(FileIncomingMessage(*Spam, *Account, Rules, &Filter, Options).Spam);
  EXPECT_EQ(Stored(*Spam), std::make_pair(int64_t(Account->GetSpecialFolders(mftSpam)), int64_t(0)));

  TMessage* Unjudged = Incoming(Mail("<nofilter@x>", "Jackpot", SpamBody));
  // Without a filter the same text is not judged. No rules were added in this test, so it stays in
  // the Inbox.
  EXPECT_FALSE(FileIncomingMessage(*Unjudged, *Account, Rules, nullptr, Options).Spam);
  EXPECT_EQ(Stored(*Unjudged).first, Account->GetSpecialFolders(mftInbox));
  EXPECT_FALSE(Trained("<nofilter@x>"));
}
}
