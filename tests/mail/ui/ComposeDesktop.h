#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "ComposeVault.h"
#include "MailBrowser.h"
#include "MailDelivery.h"
#include "TestSupport.h"
#include "XDesktop.h"
#include "XInput.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "foundation/settings/Params.h"
#include "mail/ui/MessageEditForm.h"
#include "mail/ui/MessageForm.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailSMTPServer.h"

// What the compose window's tests on the desktop share: the browser editor prepared, a vault
// with mail offered, no window left behind, and an account sending through the tests' postfix.
namespace ZelkTest
{
class TComposeDesktopTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { PrepareMailBrowser(); }
  void SetUp() override
  {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("no desktop for the HTML editor");
    TMessageEditForm::ComposeInPlainText = false;
    TMessageForm::MailWindowBounds = {};
    TMessageForm::MailWindowMaximized = false;
    FModules = Params::Options.EnabledModules;
    Params::Options.EnabledModules[Params::mMail] = true;
  }
  void TearDown() override
  {
    while (!MessageEditWindows().isEmpty())
      delete MessageEditWindows().last();
    Params::Options.EnabledModules = FModules;
    TMessageEditForm::ComposeInPlainText = false;
  }

  TModelTestVault Vault;
  Params::TModuleFlags FModules{};
};

// What a script in the compose editor's own world answers (waits up to ten seconds).
inline QVariant RunInComposeEditor(TMessageEditForm& Form, const QString& Script)
{
  auto Answer = std::make_shared<std::optional<QVariant>>();
  Form.GetHTMLEd()->RunScript(Script, [Answer](const QVariant& Value) { *Answer = Value; });
  SpinUntil([&] { return Answer->has_value(); }, 10000);
  return Answer->value_or(QVariant());
}

// The account sends through the servers' postfix, signed in as their user.
inline void SendThroughPostfix(TDB& DB, int32_t idAccount, const TMailServers& Servers)
{
  TMailSMTPServerList List(DB);
  TMailSMTPServer* Postfix = List.AddNew();
  Postfix->SetServer("127.0.0.1");
  Postfix->SetPort(uint16_t(Servers.Postfix.Port()));
  Postfix->SetSSL(1);
  Postfix->SetLogin(TDovecotServer::User);
  Postfix->SetPass(TDovecotServer::Password);
  List.Store(false);
  TMailAccountList Accounts(DB);
  Accounts.LoadAll();
  TMailAccount* Out = Accounts.FindAccount(idAccount);
  ASSERT_NE(Out, nullptr);
  Out->SetidOutServer(Postfix->GetidServer());
  Out->Store(false);
}
}  // namespace ZelkTest
