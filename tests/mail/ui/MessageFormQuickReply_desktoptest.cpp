// The quick reply on the desktop: under a received message the panel takes typed text, and Send
// with the message's identity sends the answer at once, without a compose window, through the
// tests' postfix; the answer arrives threaded under the message it answers.
#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <memory>

#include "ComposeDesktop.h"
#include "ComposeVault.h"
#include "MailDelivery.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "XInput.h"
#include "controls/TagEditFrame.h"
#include "mail/runs/MailRuns.h"
#include "mail/threads/MailThread.h"
#include "mail/threads/MailThreadList.h"
#include "mail/ui/MessageEditForm.h"
#include "mail/ui/MessageForm.h"

using namespace ZelkTest;

namespace
{
class QuickReplyOnDesktop : public TComposeDesktopTest
{
};

TEST_F(QuickReplyOnDesktop, TypedTextIsSentAtOnceFromThePanelAndArrivesAsAnAnswer)
{
  // The pointer is declared outside the try block so that the servers it holds last until the test
  // ends.
  std::unique_ptr<TMailServers> Servers;
  try
  {
    Servers = std::make_unique<TMailServers>(QStringList{"bob@example.test"});
  }
  catch (const std::exception& Error)
  {
    ZELK_SKIP_OR_FAIL_IN_CI(Error.what());
  }
  const TTestLanguage Captions{{6036, 6019, 6020, 6039, 6263}};
  InstallMailRuns();
  TMessageForm::QuickReplyShown = true;
  TMessageEditForm::SendImmediately = true;
  // A failed ASSERT returns from the test at once, so the cleanup hangs on leaving the scope. As
  // the guard is declared after Servers, it runs while they still exist. Windows are closed before
  // the threads are ended, and the run bodies go last.
  const auto Restore = qScopeGuard([] {
    CloseMessages();
    DoneMessageThreads();
    TMailThread::SetRunBody(mtmSend, {});
    TMailThread::SetRunBody(mtmRetrieve, {});
    TMessageForm::QuickReplyShown = false;
  });
  const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Out", {{"Ann Out", "ann@example.test"}});
  SendThroughPostfix(Vault.DB(), Account.idAccount, *Servers);
  const int64_t id = StoreComposeMessage(Vault.DB(), Account.idAccount, Account.Inbox,
                                         "From: Bob <bob@example.test>\r\nTo: ann@example.test\r\nSubject: Plans\r\n"
                                         "Message-ID: <plans-1@example.test>\r\n\r\nShall we meet?\r\n");
  TMessageForm* Form = ShowMailMessage(Vault.DB(), id);
  ASSERT_NE(Form, nullptr);
  ASSERT_TRUE(ShowActive(Form));
  ASSERT_TRUE(SpinUntil([&] { return Form->QuickReplyPnl->isVisible(); }, 10000));
  ClickWidget(Form->QREditEd->RichViewEdit, QPoint(40, 20));
  // xdotool types into whatever holds the keyboard focus, so typing before the editor has it would
  // send the first letters elsewhere.
  ASSERT_TRUE(SpinUntil([&] { return Form->QREditEd->RichViewEdit->hasFocus(); }));
  RunTool("xdotool", {"type", "--delay", "40", "Yes, at noon."});
  // Send becomes enabled through the typed text, so this wait also shows that the keystrokes have
  // arrived.
  ASSERT_TRUE(SpinUntil([&] { return Form->QRSendBtn->isEnabled(); }));
  ShootWidget(Form, QStringLiteral("quick-reply"));
  ClickWidget(Form->QRSendBtn, QPoint(Form->QRSendBtn->width() / 2, Form->QRSendBtn->height() / 2));
  EXPECT_TRUE(SpinUntil([] { return MessageEditWindows().isEmpty(); }, 20000)) << "a compose window stays";

  QStringList Copies;
  // Each poll overwrites Copies, and polling stops at the first non-empty answer or after 60
  // seconds. The checks below therefore read the last poll's result, and the Postfix log is
  // printed only on failure.
  EXPECT_TRUE(SpinUntil(
    [&] {
      Copies = Servers->Delivered("bob@example.test", "Plans", 0);
      return !Copies.isEmpty();
    },
    60000))
    << Servers->Postfix.Log().toStdString();
  ASSERT_EQ(Copies.size(), 1);
  EXPECT_TRUE(Copies[0].contains("Yes, at noon.")) << Copies[0].toStdString();
  // The id is the Message-ID of the message stored above, which is what makes the answer part of
  // its thread.
  EXPECT_TRUE(Copies[0].contains("In-Reply-To: <plans-1@example.test>")) << Copies[0].toStdString();
  EXPECT_TRUE(Form->QREditEd->RichViewEdit->toPlainText().isEmpty()) << "the panel is emptied";
}
}  // namespace
