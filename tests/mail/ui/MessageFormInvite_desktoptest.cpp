// The invitation bar on the desktop: a meeting invitation opens with its bar above the text,
// a real click on Accept answers it, and the bar stays with its text but without buttons.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScopeGuard>
#include <QToolButton>

#include "ComposeDesktop.h"
#include "ComposeVault.h"
#include "TestLanguage.h"
#include "XInput.h"
#include "mail/ui/MessageForm.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

namespace
{
// Adds nothing of its own; the vault used below comes from the base.
class InvitationBarOnDesktop : public TComposeDesktopTest
{
};

TEST_F(InvitationBarOnDesktop, AcceptAnswersTheInvitationAndLeavesTheBarWithoutButtons)
{
  const TTestLanguage Captions{{21, 6122, 6123, 6124, 6126, 6178}};
  QList<int32_t> SentFrom;
  TMessageForm::OnSendAnswer = [&SentFrom](TMailAccount& Account) { SentFrom << Account.GetidAccount(); };
  // The hook is static and writes to the local SentFrom, so it must not outlive this test. The
  // guard also runs when an ASSERT returns early, and it closes the windows before it clears the
  // hook.
  const auto Restore = qScopeGuard([] {
    CloseMessages();
    TMessageForm::OnSendAnswer = nullptr;
  });
  const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Home", {{"Ann", "ann@home.test"}});
  // The attendee's address is that of the Home identity added above, which is what ties the
  // invitation to an account that can answer.
  const QByteArray Ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
                         "ORGANIZER:mailto:org@example.com\r\nATTENDEE;CN=Ann:mailto:ann@home.test\r\n"
                         "DTSTAMP:20261101T090000Z\r\nDTSTART:20261130T090000Z\r\nDTEND:20261130T100000Z\r\n"
                         "SUMMARY:Budget review\r\nUID:budget-9@example.com\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const int64_t id = StoreComposeMessage(
    Vault.DB(), Account.idAccount, Account.Inbox,
    "From: Org <org@example.com>\r\nTo: ann@home.test\r\nSubject: Budget review\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\nPlease come.\r\n"
    "--b1\r\nContent-Type: text/calendar; method=REQUEST; name=\"invite.ics\"\r\nContent-Disposition: attachment; "
    "filename=\"invite.ics\"\r\n\r\n" +
      Ics + "--b1--\r\n");
  TMessageForm* Form = ShowMailMessage(Vault.DB(), id);
  ASSERT_NE(Form, nullptr);
  ASSERT_TRUE(ShowActive(Form));
  ASSERT_TRUE(SpinUntil([&] { return Form->EventPnl->isVisible(); }, 10000));
  ShootWidget(Form, QStringLiteral("invitation-bar"));
  // The point is relative to the button: at 80 by 24 pixels it is 20, 12.
  ClickWidget(Form->AcceptEventBtn, QPoint(Form->AcceptEventBtn->width() / 4, Form->AcceptEventBtn->height() / 2));
  // The click is handled by the event loop, so the answer may be finished only some time after
  // ClickWidget; the checks below wait for the button to vanish.
  ASSERT_TRUE(SpinUntil([&] { return !Form->AcceptEventBtn->isVisible(); }, 10000));
  ShootWidget(Form, QStringLiteral("invitation-answered"));
  // One entry means the hook ran once, and the Outbox holds the one answer.
  EXPECT_EQ(SentFrom, QList<int32_t>{Account.idAccount});
  EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Outbox), 1);
  EXPECT_EQ(Form->EventLab->text(), "T6126");
  EXPECT_FALSE(Form->RejectEventBtn->isVisible());
}
}  // namespace
