/*
 * Takes four messages from a Dovecot server through the account's ordinary mail check and opens a
 * reply to all on each stored copy. The case table supplies both the headers sent in and the
 * identity, To and Cc expected in the compose window. A number in the subject ties a stored
 * message back to its case. The retrieval runs in the background, so the test polls the vault
 * until all messages are in before it opens any window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScopeGuard>
#include <memory>

#include "ComposeDesktop.h"
#include "ComposeVault.h"
#include "DovecotInbox.h"
#include "TestSupport.h"
#include "controls/TagsFrame.h"
#include "mail/runs/MailRuns.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThreadList.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/MessageEditForm.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// Replying to all, on messages as a real IMAP server hands them over: folded address lines,
// encoded names, addresses in another case. The rules on what goes to To and Cc are those of
// a reply to a stored message; here they meet the headers an account actually takes in.
namespace
{
class ReplyAllFromServerOnDesktop : public TComposeDesktopTest
{
};

TEST_F(ReplyAllFromServerOnDesktop, TheRecipientsFollowTheRulesOnMessagesTheAccountTookIn)
{
  std::unique_ptr<TDovecotServer> Dovecot;
  try
  {
    // Built inside the try so that a server that cannot start ends the test with its reason; the
    // pointer keeps a started one alive beyond the block.
    Dovecot = std::make_unique<TDovecotServer>(QList<std::pair<QString, QString>>{{"Sent", "\\Sent"}});
  }
  catch (const std::exception& Error)
  {
    ZELK_SKIP_OR_FAIL_IN_CI(Error.what());
  }
  // In the first case the sender is one of the user's identities, so Björn, the first other To, is
  // answered. Dee from Cc comes next, then Cy, left over from To; the user's address in capitals
  // is dropped. The comma in "Lee, Cy" is quoted and must not split the name.
  const struct
  {
    const char* Name;
    QByteArray Headers;
    QString Identity;
    QStringList To, Cc;
  } Cases[] = {
    {"sent by the user from the other identity: the first other To answers, the rest are copied",
     "From: Ann Work <ann.work@example.test>\r\n"
     "To: =?UTF-8?Q?Bj=C3=B6rn_Berg?= <bjorn@x.test>,\r\n \"Lee, Cy\" <cy@x.test>,\r\n ANN.WORK@example.test\r\n"
     "Cc: Dee <dee@x.test>\r\n",
     "ann.work@example.test", {QString::fromUtf8("Björn Berg <bjorn@x.test>")},
     {"Dee <dee@x.test>", "\"Lee, Cy\" <cy@x.test>"}},
    {"Reply-To the sender's bare address answers the sender in full",
     "From: Bob Boss <bob@x.test>\r\nReply-To: BOB@x.test\r\nTo: ann@example.test\r\n", "ann@example.test",
     {"Bob Boss <bob@x.test>"}, {}},
    {"the new To is not copied again",
     "From: Ann <ann@example.test>\r\nTo: Bob <bob@x.test>\r\nCc: bob@X.test, Cy <cy@x.test>\r\n", "ann@example.test",
     {"Bob <bob@x.test>"}, {"Cy <cy@x.test>"}},
    {"received by the user among others: neither of the user's addresses is copied",
     "From: Dee <dee@x.test>\r\nTo: Ann <ANN@example.test>, Bob <bob@x.test>\r\n"
     "Cc: ann.work@example.test,\r\n\tCy <cy@x.test>\r\n",
     "ann@example.test", {"Dee <dee@x.test>"}, {"Cy <cy@x.test>", "Bob <bob@x.test>"}},
  };
  QList<QByteArray> Messages;
  int Number = 0;
  for (const auto& Case : Cases)
  {
    const QByteArray N = QByteArray::number(++Number);
    // The number makes subject and Message-ID unique. It also fills the last digit of the minute,
    // which suits single-digit case numbers.
    Messages << Case.Headers + "Subject: Case " + N + "\r\nMessage-ID: <case-" + N +
                  "@x.test>\r\nDate: Mon, 14 Dec 2026 09:0" + N + ":00 +0000\r\n\r\nHello.\r\n";
  }
  // The mail is in place before the account is checked, so one check can find all of it.
  AppendToDovecotInbox(*Dovecot, Messages);

  InstallMailRuns();
  // These are process-wide hooks. The threads are ended first, before the factory and the run body
  // they use are taken away.
  const auto Restore = qScopeGuard([] {
    DoneMessageThreads();
    SetIMAPThreadManagerFactory({});
    TMailThread::SetRunBody(mtmRetrieve, {});
  });
  const TComposeAccount Account =
    AddComposeAccount(Vault.DB(), "Dovecot", {{"Ann", "ann@example.test"}, {"Ann Work", "ann.work@example.test"}}, true);
  {
    TMailAccountList Accounts(Vault.DB());
    Accounts.Load(Account.idAccount, true);
    TMailAccount* Imap = Accounts.FindAccount(Account.idAccount);
    ASSERT_NE(Imap, nullptr);
    Imap->SetInServer("127.0.0.1");
    Imap->SetInPort(uint16_t(Dovecot->Port()));
    Imap->SetInSSL(0);
    Imap->SetInLogin(TDovecotServer::User);
    Imap->SetInPass(TDovecotServer::Password);
    // Stored before the check starts, so the vault already holds the connection settings.
    Imap->Store(false);
    MessageCheck(*Imap, false);
  }
  // Loads the account afresh on each call, because the run records the inbox in the vault and a
  // list loaded earlier would not show it.
  const auto Inbox = [&] {
    TMailAccountList Accounts(Vault.DB());
    Accounts.Load(Account.idAccount, true);
    return Accounts.FindAccount(Account.idAccount)->GetSpecialFolders(mftInbox);
  };
  // The test for 0 comes first, so messages are not counted before the inbox folder is known.
  ASSERT_TRUE(SpinUntil([&] { return Inbox() != 0 && StoredInFolder(Vault.DB(), Inbox()) == int(std::size(Cases)); },
                        60000))
    << "the messages never came in\n"
    << Dovecot->Log().toStdString();

  TMessageList Stored(Vault.DB());
  Stored.LoadFromFolder(Inbox(), false);
  Number = 0;
  for (const auto& Case : Cases)
  {
    const QString Subject = QStringLiteral("Case %1").arg(++Number);
    TMessage* Source = nullptr;
    // Searches by subject, so the order in which messages were stored or loaded does not matter.
    for (int I = 0; I < Stored.Count(); ++I)
      if (Stored.Get(I)->GetSubject() == Subject)
        Source = Stored.Get(I);
    ASSERT_NE(Source, nullptr) << Case.Name;
    TMessageEditForm* Form = EditMailMessage(Vault.DB(), Account.idAccount, rtReplyToAll, {}, 0, Source->GetidItem());
    ASSERT_NE(Form, nullptr) << Case.Name;
    // Lets work queued while the window opened finish before its fields are read.
    QApplication::processEvents();
    ASSERT_NE(Form->SelectedIdentity(), nullptr) << Case.Name;
    EXPECT_EQ(Form->SelectedIdentity()->GetEmail(), Case.Identity) << Case.Name;
    EXPECT_EQ(Form->ToTF->Tags(), Case.To) << Case.Name;
    EXPECT_EQ(Form->CcTF->Tags(), Case.Cc) << Case.Name;
    // Closes this case's window before the next reply is opened.
    delete Form;
  }
}
}  // namespace
