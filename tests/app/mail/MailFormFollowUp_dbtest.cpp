/*
 * Checks that a follow-up flag set or cleared in the mail view or in a message's own window is
 * stored and shows in both. Setup stores two messages in one inbox and opens the mail view on that
 * folder; Focus() then picks one as a user would. Menu items are triggered directly, without
 * opening the menu. Stored flags are counted straight from the vault, and bars that change through
 * events are waited for.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTextEdit>

#include "ModelTestVault.h"
#include "TestLanguage.h"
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

// The mail view's follow-up menu and bar act on the focused message, as the message window's do,
// and the two windows follow each other's changes.
namespace
{
class MailFormFollowUpTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::ResetParams();
    TMailAccountList Accounts(Vault.DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Home");
    Account->SetUseGlobalFolders(false);
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->StoreFolders(false);
    Account->Store(false);
    Inbox = Account->GetSpecialFolders(mftInbox);
    // IDs keeps this order, so IDs[0] is Offer and IDs[1] is Lunch. The body repeats the subject,
    // which lets Focus() recognise the message in the preview.
    for (const char* Subject : {"Offer", "Lunch"})
    {
      TMessageList List(Vault.DB());
      TMessage* Message = List.AddNew();
      Message->SetSourceText(QByteArray("From: a@x.test\r\nTo: b@x.test\r\nSubject: ") + Subject + "\r\n\r\nAbout " + Subject +
                             ".\r\n");
      Message->SetidAccount(Account->GetidAccount());
      Message->SetidFolder(Inbox);
      Message->Store(false, true, true);
      IDs.push_back(Message->GetidItem());
    }
    Form = std::make_unique<TMailForm>(Vault.DB());
    Form->resize(900, 600);
    Form->show();
    Form->UpdateData();
    Form->ShowFolder(Inbox);
    QApplication::processEvents();
  }
  void TearDown() override
  {
    // The message windows and the view go first, while the vault they use still exists; it is a
    // member and is destroyed only after TearDown.
    CloseMessages();
    Form.reset();
    TDBEvents::DoEvent(dbeAfterClose);
  }
  void Focus(int64_t idMessage)
  {
    TTreeNode* Node = Form->MessagesVT->Model().FindNode(idMessage);
    ASSERT_NE(Node, nullptr);
    // Current row and selection are separate in Qt, so both are set.
    Form->MessagesVT->setCurrentIndex(Form->MessagesVT->Model().IndexOf(Node));
    Form->MessagesVT->selectionModel()->select(Form->MessagesVT->currentIndex(),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QString Subject = SubjectOf(idMessage);
    // The preview may be filled later through events; waiting for its text keeps a test from
    // acting on the message focused before.
    QTRY_COMPARE(Form->PreviewMem->toPlainText().trimmed(), "About " + Subject + ".");
  }
  QString SubjectOf(int64_t idMessage)
  {
    TMessageList List(Vault.DB());
    List.Load(QString::number(idMessage));
    return List.Get(0)->GetSubject();
  }
  QAction* Item(const char* Name) const { return Form->FollowUpSMI->findChild<QAction*>(Name); }
  int FollowUps(int64_t idMessage)
  {
    TToDoList List(Vault.DB());
    List.LoadFollowUpFor(idMessage);
    return List.Count();
  }

  // Text 4701 lists names separated by bars; the third, Follow up, must open the bar's label.
  TTestLanguage Language{{}, {{4701, "Call|Read|Follow up"}}};
  TModelTestVault Vault;
  Params::TScopedAllItemsEnabled AllItems;
  std::unique_ptr<TMailForm> Form;
  int32_t Inbox = 0;
  std::vector<int64_t> IDs;
};

TEST_F(MailFormFollowUpTest, TheFocusedMessageIsFlaggedFromTheMessageMenuAndItsBarFollowsTheFocus)
{
  EXPECT_TRUE(Form->MessageMI->actions().contains(Form->FollowUpSMI->menuAction()));
  Focus(IDs[0]);
  EXPECT_FALSE(Form->FollowPan->isVisible());
  // The items' enabled and checked states are brought up to date on this signal, so it has to be
  // emitted before they are read.
  emit Form->FollowUpSMI->aboutToShow();
  EXPECT_TRUE(Item("FolTomorMI")->isEnabled());
  EXPECT_FALSE(Item("ClearFlagMI")->isEnabled()) << "nothing to clear yet";

  Item("FolTomorMI")->trigger();
  EXPECT_EQ(FollowUps(IDs[0]), 1);
  EXPECT_EQ(FollowUps(IDs[1]), 0);
  QTRY_VERIFY(Form->FollowPan->isVisible());
  EXPECT_TRUE(Form->FollowPan->FollowLab->text().startsWith("Follow up."));

  Focus(IDs[1]);
  EXPECT_FALSE(Form->FollowPan->isVisible());
  Focus(IDs[0]);
  EXPECT_TRUE(Form->FollowPan->isVisible());

  emit Form->FollowUpSMI->aboutToShow();
  EXPECT_TRUE(Item("FolTomorMI")->isChecked());
  Item("ClearFlagMI")->trigger();
  EXPECT_EQ(FollowUps(IDs[0]), 0);
  QTRY_VERIFY(!Form->FollowPan->isVisible());
}

TEST_F(MailFormFollowUpTest, AnOpenWindowOfTheMessageShowsAFlagSetInTheViewAndTheViewOneSetInTheWindow)
{
  Focus(IDs[0]);
  TMessageForm* Window = ShowMailMessage(Vault.DB(), IDs[0]);
  ASSERT_NE(Window, nullptr);
  // Starting the timer and waiting until it has run out lets the window show its body before the
  // bar is checked.
  Window->ShowBodyTimer.start();
  QTRY_VERIFY(!Window->ShowBodyTimer.isActive());
  // isVisibleTo ignores whether the window itself is on screen and asks only about the bar within
  // it.
  ASSERT_FALSE(Window->FollowPan->isVisibleTo(Window));

  Item("FolTodayMI")->trigger();
  QTRY_VERIFY(Window->FollowPan->isVisibleTo(Window));

  emit Window->FollowUpSMI->aboutToShow();
  Window->FollowUpSMI->findChild<QAction*>("ClearFlagMI")->trigger();
  EXPECT_FALSE(Window->FollowPan->isVisibleTo(Window));
  QTRY_VERIFY(!Form->FollowPan->isVisible());
}
}  // namespace
