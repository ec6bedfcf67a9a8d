/*
 * Runs mail rules against a test vault and checks what they do to a message, which events they
 * raise and what they write. A test builds a rule and a raw message, then hands the message to one
 * rule, or to the whole list by one of its passes. The callbacks set on the rule list append to
 * one shared string list, so a test reads there what happened and in which order, also when it
 * calls a single rule directly. Loops clear the rule list before each case, because a leftover
 * rule could match first in a pass. The last tests turn to the stored rows and the byte stream,
 * where rules must come back equal or not at all.
 */
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "MailTestSupport.h"

#include "FirebirdTools.h"
#include "ModelTestVault.h"
#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "model/items/StreamValue.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"

// Mail rules on a vault with one account: matching, the actions and the events they raise,
// the passes, the stored and streamed forms.
namespace
{
// Ann's address is in capitals while the rules search for small letters, so a plain "ann" also
// tests the comparison. ExtraHeaders must end each of its lines with CRLF, because the blank line
// that closes the header block follows it directly.
QByteArray Mail(const QByteArray& ExtraHeaders = {}, const QByteArray& Body = "Hello there.")
{
  return "From: Ann Lee <ANN@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: Report\r\n"
         "Message-ID: <m1@example.org>\r\n" +
         ExtraHeaders + "\r\n" + Body + "\r\n";
}

// A message with one attachment of Size bytes.
QByteArray MailWithAttachment(int Size, const QByteArray& FileName = "data.bin")
{
  // The size asked for is that of the decoded file. 102400 bytes become 136536 characters of
  // base64, so a rule that measured the encoded text would fail the size test.
  const QByteArray Data = QByteArray(Size, 'x').toBase64();
  QByteArray Encoded;
  // MIME allows at most 76 characters in a base64 line. Each piece brings its own CRLF, which the
  // closing boundary needs in front of it to be recognised.
  for (qsizetype I = 0; I < Data.size(); I += 76)
    Encoded += Data.mid(I, 76) + "\r\n";
  // The boundary here must be the same as the one in the lines of the body. FileName is put inside
  // a quoted string, where a backslash escapes the next character.
  return Mail(
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n",
    "--B\r\nContent-Type: text/plain\r\n\r\nSee attached.\r\n--B\r\nContent-Type: application/octet-stream\r\n"
    "Content-Disposition: attachment; filename=\"" +
      FileName + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Encoded + "--B--");
}

// Holds one account with its default folders and three more, a list for messages and a list for
// rules. The fixture is built anew for each test, so no rule, event or row carries over.
class MailRuleTest : public ::testing::Test
{
protected:
  // The folders are stored right away because the rules refer to them by id and the vault is asked
  // for their contents later.
  void SetUp() override
  {
    Account = MailTest::AddAccountWithFolders(Accounts);
    Archive = Account->GetFolders().AddNew();
    Archive->SetName("Archive 2026");
    Archive->Store(false);
    Later = Account->GetFolders().AddNew();
    Later->SetName("Later");
    Later->Store(false);
    InTrash = Account->GetFolders().AddNew();
    InTrash->SetName("Old");
    // This puts the folder below Deleted Items, which makes it a target that a move rule must
    // refuse.
    InTrash->SetidParent(Folder(mftDeletedItems));
    InTrash->Store(false);
    // The handlers only record; what a test finds changed in the message was done by the rule
    // itself. Forwarding and invitation checks have no handler here, the tests that need them set
    // their own.
    Rules.OnMoveMessage = [this](TMessage&, int32_t From, int32_t To) {
      Events << QString("move %1>%2").arg(From).arg(To);
    };
    Rules.OnCopyMessage = [this](TMessage&, int32_t From, int32_t To) {
      Events << QString("copy %1>%2").arg(From).arg(To);
    };
    Rules.OnDeleteMessage = [this](TMessage&) { Events << "delete"; };
    Rules.OnTagMessage = [this](TMessage&) { Events << "tag"; };
    Rules.OnMarkRead = [this](TMessage&) { Events << "read"; };
    Rules.OnChangedMessage = [this](TMessage&) { Events << "changed"; };
  }
  TDB& DB() { return Vault.DB(); }
  int32_t Folder(TMailFolderType Type) { return Account->GetSpecialFolders(Type); }
  // Gives the message an account and the inbox as its folder, since account conditions and the
  // "from" part of move and copy events read them. It is not stored here.
  TMessage* Message(const QByteArray& Source)
  {
    TMessage* Result = Messages.AddNew();
    Result->SetSourceText(Source);
    Result->SetidAccount(Account->GetidAccount());
    Result->SetidFolder(Folder(mftInbox));
    return Result;
  }
  // A rule with one condition and one action.
  TMailRule* Rule(int32_t Field, int32_t Check, const QString& Text, int32_t Action = mraSetRead, int32_t idFolder = 0)
  {
    // The name follows the count after adding, so the first rule of an empty list is "R1". The
    // stream test counts on that length when it works out a byte offset.
    TMailRule* Result = Rules.AddNew();
    Result->SetName("R" + QString::number(Rules.Count()));
    TMailRuleCondition* Condition = Result->AddNewCondition();
    Condition->Field = Field;
    Condition->Check = Check;
    Condition->Text = Text;
    // The action's text stays empty; tests whose action needs one set it afterwards through
    // GetAction(0).
    TMailRuleAction* Act = Result->AddNewAction();
    Act->Action = Action;
    Act->idFolder = idFolder;
    return Result;
  }
  // Gives a rule's whole streamed form, so two rules can be compared at once, conditions and
  // actions included.
  static QByteArray Streamed(const TMailRule& Rule)
  {
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    Rule.StoreToStream(Buffer);
    return Buffer.data();
  }

  // The vault must stay the first member: the lists below take its database when they are
  // constructed, and members are destroyed in reverse order, so the lists go before it.
  ZelkTest::TModelTestVault Vault;
  TMailAccountList Accounts{DB()};
  TMailAccount* Account = nullptr;
  TMailFolder* Archive = nullptr;
  TMailFolder* Later = nullptr;
  TMailFolder* InTrash = nullptr;
  TMessageList Messages{DB()};
  TMailRuleList Rules{DB()};
  QStringList Events;
};

// Covers five ways for a rule to be without effect: no condition, switched off, no action, a move
// to a folder below Deleted Items, and a copy with folder id 0.
TEST_F(MailRuleTest, RulesThatCannotMatchLeaveTheMessageAlone)
{
  TMailRule* NoConditions = Rules.AddNew();
  // Flagging is used because a new message is unflagged, so a rule that ran by mistake would show.
  NoConditions->AddNewAction()->Action = mraFlag;
  TMailRule* Disabled = Rule(mrfFrom, 0, "ann", mraFlag);
  Disabled->SetEnabled(false);
  TMailRule* NoActions = Rule(mrfFrom, 0, "ann");
  NoActions->ActionsClear();
  TMailRule* IntoTrashFolder = Rule(mrfFrom, 0, "ann", mraMove, int32_t(InTrash->GetidItem()));
  TMailRule* NoFolder = Rule(mrfFrom, 0, "ann", mraCopy, 0);
  for (TMailRule* Each : {NoConditions, Disabled, NoActions, IntoTrashFolder, NoFolder})
  {
    TMessage* M = Message(Mail());
    // The return value says whether the rule applied. Flag and folder are checked as well, since a
    // rule could report false and still have changed the message.
    EXPECT_FALSE(Each->ProcessMessage(*M, false)) << Each->GetName().toStdString();
    EXPECT_FALSE(M->GetFlagged());
    EXPECT_EQ(M->GetidFolder(), Folder(mftInbox));
  }
  EXPECT_TRUE(Events.isEmpty());
  // The same five rules are still in the list, so the pass over all of them must find none that
  // applies either.
  EXPECT_FALSE(Rules.ProcessInOutMessage(*Message(Mail())));
  // A folder below an ordinary folder is a valid target.
  EXPECT_TRUE(Rule(mrfFrom, 0, "ann", mraMove, int32_t(Archive->GetidItem()))->IsValid());
}

TEST_F(MailRuleTest, ConditionsCompareTheMessageFieldsWithoutLetterCase)
{
  // In the rows, check 0 looks for the text within the field and 1 is its opposite; 2 and 3 are a
  // second such pair, shown on the subject.
  struct TCase
  {
    int32_t Field;
    int32_t Check;
    QString Text;
    QByteArray Headers;
    bool Matches;
  };
  // The local name hides the fixture's account, which is why the member is reached through this.
  const QString Account = QString::number(this->Account->GetidAccount());
  // An empty text is found in nothing, so check 0 fails and check 1 holds. A custom header
  // condition packs header name and text into one string with "&!&!&" between them:
  // "X-Priority&!&!&1" finds "1 (Highest)" but not "3". A missing attachment satisfies "does not
  // contain pdf", and an unknown field such as 99 matches nothing.
  const TCase Cases[] = {
    {mrfFrom, 0, "ann", {}, true},
    {mrfFrom, 0, "carl", {}, false},
    {mrfFrom, 0, "", {}, false},
    {mrfFrom, 1, "", {}, true},
    {mrfFrom, 1, "ann", {}, false},
    {mrfTo, 0, "BOB@", {}, true},
    {mrfSubject, 2, "report", {}, true},
    {mrfSubject, 3, "report", {}, false},
    {mrfBody, 0, "THERE", {}, true},
    {mrfCc, 0, "dan", "Cc: Dan <dan@example.org>\r\n", true},
    {mrfCc, 0, "dan", {}, false},
    {mrfCustomHeader, 0, "X-Priority&!&!&1", "X-Priority: 1 (Highest)\r\n", true},
    {mrfCustomHeader, 0, "X-Priority&!&!&1", "X-Priority: 3\r\n", false},
    {mrfCustomHeader, 0, "x-mailer&!&!&bulk", "X-Mailer: BulkSender\r\n", true},
    {mrfAccount, 0, Account, {}, true},
    {mrfAccount, 1, Account, {}, false},
    {mrfAccount, 1, "0", {}, true},
    {mrfAttachments, 1, "pdf", {}, true},
    {99, 0, "ann", {}, false},
  };
  for (const TCase& Case : Cases)
  {
    Rules.Clear();
    TMailRule* R = Rule(Case.Field, Case.Check, Case.Text);
    TMessage* M = Message(Mail(Case.Headers));
    // The rule's action is to set the message read, so it has to start unread for a match to be
    // visible.
    M->SetUnread(true);
    EXPECT_EQ(R->ProcessMessage(*M, false), Case.Matches)
      << Case.Field << "/" << Case.Check << " " << Case.Text.toStdString();
    EXPECT_EQ(M->GetUnread(), !Case.Matches);
  }
}

// The subject condition holds and the sender condition does not. With ApplyAll one hit out of two
// is too few and the rule returns false; without it the same hit is enough.
TEST_F(MailRuleTest, ApplyAllNeedsEveryConditionAndAnyNeedsOne)
{
  for (const bool ApplyAll : {true, false})
  {
    Rules.Clear();
    TMailRule* R = Rule(mrfSubject, 0, "report");
    TMailRuleCondition* Second = R->AddNewCondition();
    Second->Field = mrfFrom;
    Second->Text = "carl";
    R->SetApplyAll(ApplyAll);
    EXPECT_EQ(R->ProcessMessage(*Message(Mail()), false), !ApplyAll);
  }
}

// A forward goes on, except one this vault sent coming back: a forward to an address that
// delivers into one of the vault's inboxes would otherwise go round for ever.
TEST_F(MailRuleTest, AForwardThisVaultSentIsNotForwardedAgain)
{
  // Two accounts of the vault get an address each, so that "sent by this vault" is tried with the
  // receiving account and with another one.
  TMailIdentity* Own = Account->GetDefIdentity();
  Own->SetEmail("me@example.org");
  Account->Store(false);
  Account->GetIdentities().Store(false);
  TMailAccount* Other = Accounts.AddNew();
  Other->GetDefIdentity()->SetEmail("desk@example.net");
  Other->Store(false);
  Other->GetIdentities().Store(false);

  QStringList Forwarded;
  // The handler refers to a local list, so it may only be raised while this test runs.
  Rules.OnForwardMessage = [&](TMessage&, const QString& To) { Forwarded << To; };
  struct TCase
  {
    const char* Name;
    QByteArray From;
    bool Marked;
    bool OutRule;
    bool Goes;
  };
  const TCase Cases[] = {
    {"another's forward", "Ann Lee <ann@example.org>", true, false, true},
    {"own forward back in the inbox", "Me <ME@example.org>", true, false, false},
    {"own forward of the vault's other account", "desk@example.net", true, false, false},
    {"own message, no forward", "me@example.org", false, false, true},
    {"a forward on its way out", "Ann Lee <ann@example.org>", true, true, false},
    {"a message on its way out", "Ann Lee <ann@example.org>", false, true, true},
  };
  for (const TCase& Case : Cases)
  {
    Rules.Clear();
    Forwarded.clear();
    TMailRule* R = Rule(mrfSubject, 0, "report", mraForward);
    R->GetAction(0)->Text = "carol@example.org";
    R->SetApplyToOut(Case.OutRule);
    // The source is written out here because Mail() has a fixed sender. The mark is one more
    // header line, so it must stand before the blank line.
    TMessage* M = Message("From: " + Case.From + "\r\nTo: x@example.org\r\nSubject: Fw: Report\r\n" +
                          (Case.Marked ? "X-ZELK-SILENT-FORWARD: 1\r\n" : "") + "\r\nText\r\n");
    // Incoming messages take the pass with true as its first argument, because a new rule belongs
    // to that one unless SetApplySpamFilter(false) moves it.
    if (Case.OutRule)
      Rules.ProcessOutMessage(*M);
    else
      Rules.ProcessMessage(*M, true, false);
    EXPECT_EQ(Forwarded, Case.Goes ? QStringList{"carol@example.org"} : QStringList{}) << Case.Name;
  }
}

// Check 4 asks whether the field's address belongs to a stored contact, 5 asks the opposite. Ann
// is a contact and Bob is not, so each check gives opposite answers for From and To.
TEST_F(MailRuleTest, ContactConditionsLookAtEveryAddressOfTheField)
{
  TContactList Contacts(DB());
  TContact* Contact = Contacts.AddNew();
  Contact->SetFieldByID(ContactField::FirstName, "Ann");
  Contact->SetFieldByID(5, "Ann@Example.org");
  Contact->Store(false);
  const struct
  {
    int32_t Field;
    int32_t Check;
    bool Matches;
  } Cases[] = {{mrfFrom, 4, true}, {mrfFrom, 5, false}, {mrfTo, 4, false}, {mrfTo, 5, true}};
  for (const auto& Case : Cases)
  {
    Rules.Clear();
    EXPECT_EQ(Rule(Case.Field, Case.Check, {})->ProcessMessage(*Message(Mail()), false), Case.Matches)
      << Case.Field << "/" << Case.Check;
  }
}

TEST_F(MailRuleTest, AttachmentSizeIsStrictlyAboveTheKilobytes)
{
  struct TCase
  {
    int Size;
    QString Text;
    int32_t Check;
    bool Matches;
  };
  // The text is a number of kilobytes: "100" means 100 * 1024 = 102400 bytes. Check 2 needs more
  // than that and check 3 less, so a file of exactly 102400 bytes satisfies neither. A text that
  // is no number fails both. The last two rows take a number that would no longer fit 64 bits once
  // multiplied by 1024; it must still count as a huge limit, not wrap around. Checks 0 and 1 look
  // at the file name instead.
  const TCase Cases[] = {
    {102401, "100", 2, true},
    {102400, "100", 2, false},
    {102401, "x", 2, false},
    {102399, "100", 3, true},
    {102400, "100", 3, false},
    {10, "x", 3, false},
    {10, "DATA", 0, true},
    {10, "pdf", 0, false},
    {10, "data", 1, false},
    {10, "99999999999999999", 2, false},
    {10, "99999999999999999", 3, true},
  };
  for (const TCase& Case : Cases)
  {
    Rules.Clear();
    TMailRule* R = Rule(mrfAttachments, Case.Check, Case.Text);
    EXPECT_EQ(R->ProcessMessage(*Message(MailWithAttachment(Case.Size)), false), Case.Matches)
      << Case.Size << " " << Case.Check << " " << Case.Text.toStdString();
  }
}

// One rule holds two moves and a delete. Only the move to Later may be carried out, with a single
// event, since a message can end up in one folder only.
TEST_F(MailRuleTest, TheLastMoveWinsAndAMoveBeatsADelete)
{
  TMailRule* R = Rule(mrfFrom, 0, "ann", mraMove, int32_t(Archive->GetidItem()));
  TMailRuleAction* Second = R->AddNewAction();
  Second->Action = mraMove;
  Second->idFolder = int32_t(Later->GetidItem());
  R->AddNewAction()->Action = mraDelete;
  TMessage* M = Message(Mail());
  ASSERT_TRUE(R->ProcessMessage(*M, false));
  EXPECT_EQ(M->GetidFolder(), Later->GetidItem());
  EXPECT_EQ(Events, QStringList({QString("move %1>%2").arg(Folder(mftInbox)).arg(Later->GetidItem())}));
  // Reads the folder from the vault, because the message in memory could show the new folder
  // without the row having been written.
  EXPECT_EQ(DB().ReadFieldAsInteger("select idFolder from MessageView where idMessage=:P0", M->GetidItem()),
            Later->GetidItem());

  Events.clear();
  Rules.Clear();
  TMessage* Deleted = Message(Mail());
  // Set unread first, so that the check below proves that deleting marks the message as read.
  Deleted->SetUnread(true);
  ASSERT_TRUE(Rule(mrfFrom, 0, "ann", mraDelete)->ProcessMessage(*Deleted, false));
  EXPECT_EQ(Events, QStringList({"delete"}));
  EXPECT_FALSE(Deleted->GetUnread());
  // The rule raises the event but leaves the folder as it is.
  EXPECT_EQ(Deleted->GetidFolder(), Folder(mftInbox));
}

TEST_F(MailRuleTest, ACopyIsStoredUnderItsOwnMessageIdAndLeavesTheList)
{
  TMessage* M = Message(Mail());
  // The original gets its row before the rule runs, so that message and copy both exist in the
  // vault.
  M->Store(false, true, true);
  // The copy must not stay in the list that holds the original, or a caller walking that list
  // would meet it as one more message.
  const int Before = Messages.Count();
  ASSERT_TRUE(Rule(mrfFrom, 0, "ann", mraCopy, int32_t(Archive->GetidItem()))->ProcessMessage(*M, false));
  EXPECT_EQ(Messages.Count(), Before);
  EXPECT_EQ(M->GetidFolder(), Folder(mftInbox));
  EXPECT_EQ(Events.first(), QString("copy %1>%2").arg(Folder(mftInbox)).arg(Archive->GetidItem()));
  // A separate list reads the folder from the vault, which shows that the copy was stored and not
  // just announced.
  TMessageList Copies(DB());
  Copies.LoadFromFolder(int32_t(Archive->GetidItem()), false);
  ASSERT_EQ(Copies.Count(), 1);
  EXPECT_EQ(Copies.Get(0)->GetMessageID(), "__1@example.org");
  EXPECT_EQ(Copies.Get(0)->GetSubject(), "Report");
}

TEST_F(MailRuleTest, TagsAreAddedAfterTheMessagesOwnOnce)
{
  TMessage* M = Message(Mail());
  M->SetTags("b");
  TMailRule* R = Rule(mrfFrom, 0, "ann", mraAddTags);
  // The text is split at ";" and each part trimmed. The message already has "b", so only "a" is
  // new and the count comes to two, not three.
  R->GetAction(0)->Text = " a; b ";
  ASSERT_TRUE(R->ProcessMessage(*M, false));
  EXPECT_EQ(Events, QStringList({"tag"}));
  EXPECT_EQ(M->GetTagList().size(), 2);
  EXPECT_TRUE(M->HasTag("a") && M->HasTag("b"));
  Events.clear();
  // The rule still reports a match, because its condition holds, even though its action has
  // nothing left to add.
  ASSERT_TRUE(R->ProcessMessage(*M, false));
  EXPECT_TRUE(Events.isEmpty()) << "nothing new, no event";

  TMessage* Two = Message(Mail());
  // Without a semicolon the blank separates the tags, so this gives two tags and not one called
  // "red green".
  R->GetAction(0)->Text = "red green";
  ASSERT_TRUE(R->ProcessMessage(*Two, false));
  EXPECT_TRUE(Two->HasTag("red") && Two->HasTag("green"));
}

TEST_F(MailRuleTest, PriorityIsLimitedAndTheSubjectPrefixRaisesAChange)
{
  struct TCase
  {
    QString Text;
    QString XPriority;
  };
  // The result is held between 1 and 5: "9" becomes 5, "-3" and "0" become 1. A text that is no
  // number gives the middle value 3.
  const TCase Cases[] = {{"9", "5"}, {"-3", "1"}, {"x", "3"}, {"0", "1"}};
  for (const TCase& Case : Cases)
  {
    Rules.Clear();
    TMailRule* R = Rule(mrfFrom, 0, "ann", mraPriority);
    R->GetAction(0)->Text = Case.Text;
    // The message brings both priority headers, so the test sees the one replaced and the other
    // removed, which keeps them from contradicting each other.
    TMessage* M = Message(Mail("Priority: urgent\r\nX-Priority: 2\r\n"));
    ASSERT_TRUE(R->ProcessMessage(*M, false));
    EXPECT_EQ(M->HeaderValue("X-Priority"), Case.XPriority) << Case.Text.toStdString();
    EXPECT_EQ(M->HeaderValue("Priority"), "") << "the other priority header goes";
  }

  Rules.Clear();
  Events.clear();
  TMailRule* R = Rule(mrfFrom, 0, "ann", mraSubjectPrefix);
  // The prefix is put in front as it stands, including its trailing blank. The umlaut checks that
  // the changed subject header still reads back as the same text.
  R->GetAction(0)->Text = QString::fromUtf8("[Käse] ");
  TMessage* M = Message(Mail());
  ASSERT_TRUE(R->ProcessMessage(*M, false));
  EXPECT_EQ(M->GetSubject(), QString::fromUtf8("[Käse] Report"));
  EXPECT_EQ(Events, QStringList({"changed"}));
}

// All four rules match the sender and differ only in their pass, so the tag a message receives
// tells which rule ran. Getting one tag, not several, shows that the pass ended there.
TEST_F(MailRuleTest, TheFirstMatchingRuleEndsAPassAndThePassesKeepTheirRules)
{
  TMailRule* Before = Rule(mrfFrom, 0, "ann", mraAddTags);
  Before->GetAction(0)->Text = "before";
  // Without the spam filter flag a rule belongs to the pass that runs before the filter.
  Before->SetApplySpamFilter(false);
  TMailRule* First = Rule(mrfFrom, 0, "ann", mraAddTags);
  First->GetAction(0)->Text = "first";
  TMailRule* Second = Rule(mrfFrom, 0, "ann", mraAddTags);
  Second->GetAction(0)->Text = "second";
  TMailRule* Out = Rule(mrfFrom, 0, "ann", mraAddTags);
  Out->GetAction(0)->Text = "out";
  Out->SetApplyToOut(true);
  int Checks = 0;
  Rules.OnCheckInvite = [&](TMessage&) { ++Checks; };

  TMessage* M = Message(Mail());
  // The first argument selects the pass: false for the one before the spam filter, true for the
  // one after it. The second one limits the pass to rules that save attachments.
  EXPECT_TRUE(Rules.ProcessMessage(*M, false, false));
  EXPECT_EQ(M->GetTagList(), QStringList({"before"}));
  // The invitation check is raised once for the pass, not once for each rule.
  EXPECT_EQ(Checks, 1);
  TMessage* After = Message(Mail());
  EXPECT_TRUE(Rules.ProcessMessage(*After, true, false));
  EXPECT_EQ(After->GetTagList(), QStringList({"first"}));
  EXPECT_EQ(Checks, 1) << "meeting replies are looked at in the pass before the spam filter only";
  TMessage* Sent = Message(Mail());
  EXPECT_TRUE(Rules.ProcessOutMessage(*Sent));
  EXPECT_EQ(Sent->GetTagList(), QStringList({"out"}));
  TMessage* Any = Message(Mail());
  // This pass takes incoming and outgoing rules together, so the first rule in list order wins.
  EXPECT_TRUE(Rules.ProcessInOutMessage(*Any));
  EXPECT_EQ(Any->GetTagList(), QStringList({"before"}));
  EXPECT_FALSE(Rules.ProcessMessage(*Message(Mail()), true, true)) << "no rule saves attachments";
}

TEST_F(MailRuleTest, SavedAttachmentsStayInsideTheTargetFolder)
{
  ZelkTest::TempDir Dir;
  const QString Target = Dir.Path() + "/saved/";
  ASSERT_TRUE(QDir().mkpath(Target));
  // The same name comes twice to force a clash; the others carry directories of which only the
  // last part may remain. The literal of the last one holds two backslashes, which the quoted file
  // name reads as one.
  for (const QByteArray& Name : {QByteArray("report.txt"), QByteArray("report.txt"), QByteArray("../../evil"),
                                 QByteArray("/etc/x"), QByteArray("..\\\\y")})
  {
    Rules.Clear();
    TMailRule* R = Rule(mrfFrom, 0, "ann", mraSaveAttachments);
    R->GetAction(0)->Text = Target;
    // The second argument is true here, unlike in the other tests, because the attachment action
    // belongs to the run that saves attachments.
    ASSERT_TRUE(R->ProcessMessage(*Message(MailWithAttachment(20, Name)), true)) << Name.toStdString();
  }
  QStringList Saved = QDir(Target).entryList(QDir::Files);
  // Sorting makes the comparison independent of the directory order; "report-1.txt" comes before
  // "report.txt" because "-" sorts before ".".
  Saved.sort();
  EXPECT_EQ(Saved, QStringList({"evil", "report-1.txt", "report.txt", "x", "y"}));
  EXPECT_EQ(QDir(Dir.Path()).entryList(QDir::Files), QStringList());
  EXPECT_EQ(ZelkTest::ReadFile(Target + "x"), QByteArray(20, 'x'));

  // A target that does not exist skips the action.
  Rules.Clear();
  TMailRule* Missing = Rule(mrfFrom, 0, "ann", mraSaveAttachments);
  Missing->GetAction(0)->Text = Dir.Path() + "/none/";
  // The rule counts as matched although nothing was saved, and the missing folder is not created.
  EXPECT_TRUE(Missing->ProcessMessage(*Message(MailWithAttachment(20)), true));
  EXPECT_FALSE(QFileInfo::exists(Dir.Path() + "/none"));
}

TEST_F(MailRuleTest, RulesStoreReloadAndStreamEqual)
{
  // This rule differs from a new one in each flag set below, and has two actions and text outside
  // ASCII, so that a value lost on the way would show in the comparison.
  TMailRule* R = Rule(mrfCustomHeader, 0, QString::fromUtf8("X-Tag&!&!&größe"), mraMove, int32_t(Archive->GetidItem()));
  R->SetName(QString::fromUtf8("Größe ✉"));
  R->SetApplyAll(true);
  R->SetApplyToOut(true);
  R->SetApplySpamFilter(false);
  TMailRuleAction* Tags = R->AddNewAction();
  Tags->Action = mraAddTags;
  Tags->Text = "a;b";
  TMailRule* Plain = Rule(mrfFrom, 1, "x");
  Rules.Store(false);
  // Conditions and actions are stored by a call of their own after the rules, and are loaded the
  // same way below.
  Rules.StoreCondActions(false);

  TMailRuleList Back(DB());
  Back.LoadAll();
  Back.LoadCondActions();
  ASSERT_EQ(Back.Count(), 2);
  EXPECT_EQ(Streamed(*Back.Get(0)), Streamed(*R));
  EXPECT_EQ(Streamed(*Back.Get(1)), Streamed(*Plain));

  QBuffer Buffer;
  Buffer.open(QIODevice::ReadWrite);
  Rules.StoreToStream(Buffer);
  Buffer.seek(0);
  TMailRuleList Copied(DB());
  // With true the rules come in as new ones: texts stay the same, while rules and conditions get
  // other ids. They are marked as modified, so the Store below writes them.
  Copied.LoadFromStream(Buffer, true);
  ASSERT_EQ(Copied.Count(), 2);
  EXPECT_NE(Copied.Get(0)->GetidRule(), R->GetidRule());
  EXPECT_EQ(Copied.Get(0)->GetName(), R->GetName());
  EXPECT_EQ(Copied.Get(0)->GetCondition(0)->Text, R->GetCondition(0)->Text);
  EXPECT_NE(Copied.Get(0)->GetCondition(0)->idCondition, R->GetCondition(0)->idCondition);
  EXPECT_TRUE(Copied.Get(0)->GetModified());
  Copied.Store(false);

  TMailRuleList Some(DB());
  // Blanks around the ids and the comma are accepted.
  Some.Load(QString(" %1 ,%2").arg(R->GetidRule()).arg(Copied.Get(1)->GetidRule()));
  EXPECT_EQ(Some.Count(), 2);
  // The id list becomes part of a query, so an entry that is not a plain number raises and the
  // rules loaded before stay in place.
  EXPECT_THROW(Some.Load(QString("%1) or (1=1").arg(R->GetidRule())), Exception);
  EXPECT_EQ(Some.Count(), 2) << "a bad id list changes nothing";

  // File name and id are fetched while the vault is open; it is closed before isql reads the file
  // itself.
  const QString File = Vault.FileName();
  const int32_t id = R->GetidRule();
  DB().Close();
  // Two flags live in the stored name: "^^^^^" stands for a rule on outgoing messages and "~~~~~"
  // for one that runs without the spam filter. The two numbers are Enabled and ApplyAll.
  EXPECT_EQ(ZelkTest::IsqlRows(File, QString("select Name, Enabled, ApplyAll from MAILRULES where idRule=%1;").arg(id)),
            QStringList({QString::fromUtf8("^^^^^~~~~~Größe ✉ 1 1")}));
  EXPECT_EQ(ZelkTest::IsqlRows(File, QString("select NAction, Text from MAILRULEACTIONS where idRule=%1 order by "
                                             "NAction;")
                                       .arg(id)),
            QStringList({"0", "4 a;b"}));
  // Two rules with one condition each, stored once as the originals and once as the copies: 2 + 2
  // = 4.
  EXPECT_EQ(ZelkTest::IsqlValue(File, "select count(*) from MAILRULECONDITIONS;"), "4");
}

TEST_F(MailRuleTest, TheStoredNamePrefixesAreReadInTheirOrderOnly)
{
  struct TCase
  {
    QString Stored;
    QString Name;
    bool ApplyToOut;
    bool ApplySpamFilter;
  };
  // "^^^^^" is looked for first and "~~~~~" after it, both only at the start. In the second row
  // "~~~~~" is taken off, and the "^^^^^" behind it stays part of the name. A missing "~~~~~"
  // means that the spam filter flag is on.
  const TCase Cases[] = {
    {"^^^^^~~~~~News", "News", true, false},
    {"~~~~~^^^^^News", "^^^^^News", false, false},
    {"^^^^^News", "News", true, true},
    {"News~~~~~", "News~~~~~", false, true},
  };
  for (const TCase& Case : Cases)
  {
    Rules.Clear();
    // Each case inserts the same id 500, so the row of the case before has to go first.
    DB().ExecWriteSQL(1, "delete from MailRuleView", false);
    DB().StartTransaction(1);
    // The row is written by SQL, not by a rule, so that reading is tested without relying on how
    // names are stored.
    TSQL& SQL = DB().PrepareWriteSQL(
      1, "insert into MailRuleView (idRule,Name,Enabled,ApplyAll,RuleIndex) values(500,:P0,1,0,0)");
    SQL.Params(0).SetAsUTF8String(Case.Stored);
    SQL.ExecQuery();
    DB().CommitTransaction(1);
    Rules.LoadAll();
    ASSERT_EQ(Rules.Count(), 1);
    EXPECT_EQ(Rules.Get(0)->GetName(), Case.Name);
    EXPECT_EQ(Rules.Get(0)->GetApplyToOutMessages(), Case.ApplyToOut);
    EXPECT_EQ(Rules.Get(0)->GetApplySpamFilter(), Case.ApplySpamFilter);
    // Putting the prefixes back must give the stored text exactly, otherwise a rule would change
    // merely by being loaded and stored.
    EXPECT_EQ(Rules.Get(0)->StoredName(), Case.Stored);
  }
}

TEST_F(MailRuleTest, AShortOrLyingStreamRaisesAndAddsNoRule)
{
  QBuffer Full;
  Full.open(QIODevice::WriteOnly);
  Rule(mrfFrom, 0, "ann")->StoreToStream(Full);
  const QByteArray One = Full.data();
  // A list stream starts with the number of rules in four bytes, lowest byte first, so these bytes
  // announce one rule.
  QByteArray Count(4, '\0');
  Count[0] = 1;
  // The byte changed is number 4 + 4 + 8 + 1 + 1 + 4 + 1 + 1 + 3 = 27, the highest of the
  // condition count. The count of 1 turns into 0x7f000001, over two thousand million conditions in
  // a stream that holds one.
  QByteArray Lying = Count + One;
  // id, the name "R1" (count and two characters), two flags, index, two flags: the condition count.
  Lying[Count.size() + 4 + 8 + 1 + 1 + 4 + 1 + 1 + 3] = char(0x7f);
  // The three streams are one that lacks its last byte, one whose condition count is far too high,
  // and one whose rule count has all bits set with nothing behind it.
  for (const QByteArray& Bytes : {Count + One.left(One.size() - 1), Lying, QByteArray("\xff\xff\xff\xff")})
  {
    QBuffer Buffer;
    Buffer.setData(Bytes);
    Buffer.open(QIODevice::ReadOnly);
    TMailRuleList Read(DB());
    EXPECT_THROW(Read.LoadFromStream(Buffer, false), EReadError);
    // A rule that was read in part must not stay in the list, or a later store would write it.
    EXPECT_EQ(Read.Count(), 0);
  }
}
}
