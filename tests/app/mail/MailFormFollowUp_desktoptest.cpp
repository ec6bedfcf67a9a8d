#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTextEdit>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "XInput.h"
#include "app/mail/MailForm.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeModel.h"
#include "mail/ui/FollowUpControls.h"
#include "mail/ui/MessageForm.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/ToDoList.h"

using namespace ZelkTest;

// The mail view under a window manager, worked by keyboard: the list's menu key opens the
// Message menu, the arrows reach the follow-up submenu, Enter flags the focused message and
// the bar shows above the preview; the same way back clears it.
namespace
{
class MailFollowUpOnDesktop : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
    Params::ResetParams();
    TMailAccountList Accounts(Vault.DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Home");
    Account->SetUseGlobalFolders(false);
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->StoreFolders(false);
    Account->Store(false);
    TMessageList List(Vault.DB());
    TMessage* Message = List.AddNew();
    Message->SetSourceText("From: Anna <anna@x.test>\r\nTo: b@x.test\r\nSubject: Offer\r\n\r\nAbout the offer.\r\n");
    Message->SetidAccount(Account->GetidAccount());
    Message->SetidFolder(Account->GetSpecialFolders(mftInbox));
    Message->Store(false, true, true);
    idMessage = Message->GetidItem();
    Form = std::make_unique<TMailForm>(Vault.DB());
    Form->setGeometry(60, 50, 900, 560);
    ASSERT_TRUE(ShowActive(Form.get()));
    Form->UpdateData();
    Form->ShowFolder(Account->GetSpecialFolders(mftInbox));
  }
  void TearDown() override
  {
    CloseMessages();
    Form.reset();
    TDBEvents::DoEvent(dbeAfterClose);
  }
  static void Key(const char* Name)
  {
    RunTool("xdotool", {"key", "--clearmodifiers", Name});
    QTest::qWait(150);
  }
  // The Message menu from the list's menu key, then Down until the follow-up submenu is the
  // active item and Right into it; false when forty presses did not reach it.
  bool OpenFollowUpMenu()
  {
    Form->MessagesVT->setFocus();
    QTest::qWait(150);
    Key("Menu");
    if (!SpinUntil([this] { return Form->MessageMI->isVisible(); }, 5000))
      return false;
    for (int I = 0; I < 40 && Form->MessageMI->activeAction() != Form->FollowUpSMI->menuAction(); ++I)
      Key("Down");
    if (Form->MessageMI->activeAction() != Form->FollowUpSMI->menuAction())
      return false;
    Key("Right");
    return SpinUntil([this] { return Form->FollowUpSMI->isVisible(); }, 5000);
  }
  int FollowUps()
  {
    TToDoList List(Vault.DB());
    List.LoadFollowUpFor(idMessage);
    return List.Count();
  }

  TTestLanguage Language{{4700, 4702, 4703, 4704, 4705, 4706, 4707, 4708, 4713, 4714, 4715, 4716, 4717, 866},
                         {{4701, "Call|Forward|Follow up|Read"}}};
  TModelTestVault Vault;
  Params::TScopedAllItemsEnabled ToDos;
  std::unique_ptr<TMailForm> Form;
  int64_t idMessage = 0;
};

TEST_F(MailFollowUpOnDesktop, TheFocusedMessageIsFlaggedAndClearedFromTheMessageMenuByKeys)
{
  Form->MessagesVT->setFocus();
  QTest::qWait(200);
  Key("Home");
  ASSERT_TRUE(SpinUntil([this] { return Form->PreviewMem->toPlainText().startsWith("About the offer."); }, 5000));
  EXPECT_FALSE(Form->FollowPan->isVisible());

  ASSERT_TRUE(OpenFollowUpMenu());
  QTest::qWait(300);
  EXPECT_TRUE(ShootWidget(Form->FollowUpSMI, "mail-view-follow-up-menu"));
  // Right opened the submenu on its first item, Today.
  Key("Return");
  ASSERT_TRUE(SpinUntil([this] { return Form->FollowPan->isVisible(); }, 5000));
  EXPECT_EQ(FollowUps(), 1);
  EXPECT_TRUE(Form->FollowPan->FollowLab->text().startsWith("Follow up.  T4713 "))
    << Form->FollowPan->FollowLab->text().toStdString();
  QTest::qWait(300);
  EXPECT_TRUE(ShootWidget(Form.get(), "mail-view-follow-up-bar"));

  // Up from the first item wraps to the last, Clear.
  ASSERT_TRUE(OpenFollowUpMenu());
  Key("Up");
  ASSERT_EQ(Form->FollowUpSMI->activeAction(), Form->FollowUpSMI->findChild<QAction*>("ClearFlagMI"));
  Key("Return");
  ASSERT_TRUE(SpinUntil([this] { return !Form->FollowPan->isVisible(); }, 5000));
  EXPECT_EQ(FollowUps(), 0);
}
}  // namespace
