// A receive rule that forwards: mail an IMAP account takes in from dovecot is sent on, without a
// window, through the account's SMTP server (postfix), and arrives at the rule's recipient.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTest>
#include <memory>

#include "ComposeDesktop.h"
#include "ComposeVault.h"
#include "DovecotInbox.h"
#include "MailDelivery.h"
#include "ModelTestVault.h"
#include "TestSupport.h"
#include "foundation/settings/Params.h"
#include "mail/runs/MailRuns.h"
#include "mail/spam/SpamFilter.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThread.h"
#include "mail/threads/MailThreadList.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/MessageEditForm.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailRule.h"

using namespace ZelkTest;

namespace
{
TEST(RuleForwardFromServer, AForwardingRuleSendsTheNewMessageOnToItsRecipients)
{
  std::unique_ptr<TMailServers> Servers;
  try
  {
    Servers = std::make_unique<TMailServers>(QStringList{"bob@example.test"});
  }
  catch (const std::exception& Error)
  {
    ZELK_SKIP_OR_FAIL_IN_CI(Error.what());
  }
  AppendToDovecotInbox(
    Servers->Dovecot,
    {"From: Shop <shop@x.test>\r\nTo: ann@example.test\r\nSubject: Invoice 7\r\nMessage-ID: <inv-7@x.test>\r\n\r\n"
     "Please pay.\r\n",
     "From: Cy <cy@x.test>\r\nTo: ann@example.test\r\nSubject: Lunch\r\nMessage-ID: <lunch@x.test>\r\n\r\nNoon?\r\n"});

  TModelTestVault Vault;
  const Params::TModuleFlags Modules = Params::Options.EnabledModules;
  Params::Options.EnabledModules[Params::mMail] = true;
  TMessageEditForm::ComposeInPlainText = true;
  TMessageEditForm::SendImmediately = true;
  InstallMailRuns();
  InstallComposeWindows([&Vault] { return &Vault.DB(); });
  const auto Restore = qScopeGuard([&] {
    DoneMessageThreads();
    // The account's check opened the process's spam filter on this vault: it goes with the
    // vault, as the program's closing of a vault ends it. Left open, the next test asking for
    // the filter was refused (another vault's filter) and storing it wrote through this
    // vault's freed connection.
    DoneSpamFilter();
    SetIMAPThreadManagerFactory({});
    TMailThread::SetRunBody(mtmRetrieve, {});
    TMailThread::SetRunBody(mtmSend, {});
    TMailThread::SetSilentForward({});
    while (!MessageEditWindows().isEmpty())
      delete MessageEditWindows().last();
    TMessageEditForm::ComposeInPlainText = false;
    Params::Options.EnabledModules = Modules;
  });

  const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Dovecot", {{"Ann", "ann@example.test"}}, true);
  SendThroughPostfix(Vault.DB(), Account.idAccount, *Servers);
  TMailRuleList Rules(Vault.DB());
  TMailRule* Rule = Rules.AddNew();
  Rule->SetName("The shop's mail to Bob");
  // By sender: the forward, from the account's own address, does not match again where the
  // tests' postfix delivers it back into the same mailbox.
  TMailRuleCondition* Condition = Rule->AddNewCondition();
  Condition->Field = mrfFrom;
  Condition->Check = 0;
  Condition->Text = QStringLiteral("shop@x.test");
  TMailRuleAction* Forward = Rule->AddNewAction();
  Forward->Action = mraForward;
  Forward->Text = QStringLiteral("bob@example.test");
  Rules.Store(false);
  Rules.StoreCondActions(false);
  {
    TMailAccountList Accounts(Vault.DB());
    Accounts.Load(Account.idAccount, true);
    TMailAccount* Imap = Accounts.FindAccount(Account.idAccount);
    ASSERT_NE(Imap, nullptr);
    Imap->SetInServer("127.0.0.1");
    Imap->SetInPort(uint16_t(Servers->Dovecot.Port()));
    Imap->SetInSSL(0);
    Imap->SetInLogin(TDovecotServer::User);
    Imap->SetInPass(TDovecotServer::Password);
    Imap->Store(false);
    MessageCheck(*Imap, false);
  }

  QStringList Copies;
  EXPECT_TRUE(QTest::qWaitFor(
    [&] {
      Copies = Servers->Delivered("bob@example.test", "Fw: Invoice 7", 0);
      return !Copies.isEmpty();
    },
    90000))
    << Servers->Postfix.Log().toStdString();
  ASSERT_EQ(Copies.size(), 1);
  EXPECT_TRUE(Copies[0].contains("From: Ann <ann@example.test>")) << Copies[0].toStdString();
  EXPECT_TRUE(Copies[0].contains("Please pay.")) << Copies[0].toStdString();
  EXPECT_TRUE(Copies[0].contains("X-ZELK-SILENT-FORWARD: 1")) << Copies[0].toStdString();
  EXPECT_TRUE(MessageEditWindows().isEmpty()) << "the forward opened a window";
  // Only the matching message went on.
  EXPECT_TRUE(Servers->Delivered("bob@example.test", "Fw: Lunch", 0).isEmpty());
}
}  // namespace
