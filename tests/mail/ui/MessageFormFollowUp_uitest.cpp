/*
 * Drives the message window's follow-up commands by triggering its menu actions in code, then
 * checks two places: what the bar shows and which to-dos the vault holds for the message. The
 * fixture stores one message, opens it and waits for its body before each test starts. Item states
 * are read after aboutToShow has been emitted, and the answer to a modal dialog has to be queued
 * before the command that opens it. Whether the to-do module is enabled decides where a flag is
 * kept.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QAction>
#include <QToolButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ComposeVault.h"
#include "MailBrowser.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "controls/RemAdvDialog.h"
#include "foundation/settings/Params.h"
#include "mail/ui/FollowForm.h"
#include "mail/ui/FollowUpControls.h"
#include "mail/ui/MessageForm.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Reminder.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"

using namespace ZelkTest;

// The message window's follow-up menu and bar on Wednesday 15 May 2024: a flag set from the
// menu shows in the bar and checks its item, custom dates come from the dialog, a cancelled
// dialog changes nothing, and clearing removes the bar.
namespace
{
class MessageFormFollowUpTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { PrepareMailBrowser(); }
  void SetUp() override
  {
    // MailWindowBounds is static, so bounds left by an earlier test would otherwise carry over
    // into this window.
    TMessageForm::MailWindowBounds = {};
    const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Home", {});
    TMessageList List(Vault.DB());
    TMessage* Message = List.AddNew();
    Message->SetSourceText("From: a@x.test\r\nTo: b@x.test\r\nSubject: Offer\r\n\r\nPlease answer.\r\n");
    Message->SetidFolder(Account.Inbox);
    Message->SetidAccount(Account.idAccount);
    Message->Store(false, true, true);
    FidMessage = Message->GetidItem();
    Form = ShowMailMessage(Vault.DB(), FidMessage);
    ASSERT_TRUE(Form);
    Form->show();
    // Started by hand so that the wait below has something to wait for: a timer that never ran is
    // inactive too, and the wait would end at once.
    Form->ShowBodyTimer.start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->ShowBodyTimer.isActive(); }, 5000));
  }
  // TearDown runs before the fixture's members are destroyed, so the windows are closed while the
  // vault they were opened on still exists.
  void TearDown() override { CloseMessages(); }
  // Goes by the Qt object name. An unknown name gives null, so the strings in the tests have to
  // match the names in the menu.
  QAction* Item(const char* Name) const { return Form->FollowUpSMI->findChild<QAction*>(Name); }
  // Loads a new list on every call, so the count is what is stored and not what the window
  // remembers.
  int FollowUps()
  {
    TToDoList List(Vault.DB());
    List.LoadFollowUpFor(FidMessage);
    return List.Count();
  }
  // Answers the dialog the next command opens with Work.
  static void AnswerDialog(const std::function<void(TFollowForm&)>& Work)
  {
    // A zero timer fires when an event loop next runs, which here is the dialog's own loop, so the
    // answer must be queued before the blocking command. Work is copied in because AnswerDialog
    // has returned by then.
    QTimer::singleShot(0, [Work] {
      if (auto* Dialog = qobject_cast<TFollowForm*>(QApplication::activeModalWidget()))
        Work(*Dialog);
      else
        ADD_FAILURE() << "no follow-up dialog";
    });
  }

  // An id in the first list reads as T and its number in the expected texts, such as T4713. Text
  // 4701 gets real words, and its third part is the "Follow up" that the bar starts with.
  TTestLanguage Language{{4700, 4702, 4703, 4704, 4705, 4706, 4707, 4708, 4713, 4714, 4715, 4716, 4717, 866},
                         {{4701, "Call|Forward|Follow up|Read"}}};
  TTestClock Clock{QDateTime(QDate(2024, 5, 15), QTime(10, 30))};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  TMessageForm* Form = nullptr;
  int64_t FidMessage = 0;
  // Follow-ups are to-dos while the to-do module is offered; reset to see them without it.
  std::optional<Params::TScopedAllItemsEnabled> ToDos{std::in_place};
};

TEST_F(MessageFormFollowUpTest, AFlagFromTheMenuShowsInTheBarAndChecksItsItem)
{
  EXPECT_FALSE(Form->FollowPan->isVisible());
  // The menu is never opened, so the signal that opening it would send is emitted by hand before
  // the items' state is read.
  emit Form->FollowUpSMI->aboutToShow();
  EXPECT_FALSE(Item("ClearFlagMI")->isEnabled()) << "nothing to clear";

  Item("FolThisWMI")->trigger();
  EXPECT_EQ(FollowUps(), 1);
  ASSERT_TRUE(Form->FollowPan->isVisible());
  EXPECT_TRUE(Form->FollowLab->text().startsWith("Follow up.  T4713 ")) << Form->FollowLab->text().toStdString();
  EXPECT_TRUE(Form->FollowLab->text().contains("T4714 ")) << Form->FollowLab->text().toStdString();
  emit Form->FollowUpSMI->aboutToShow();
  EXPECT_TRUE(Item("FolThisWMI")->isChecked());
  EXPECT_FALSE(Item("FolTodayMI")->isChecked());
  EXPECT_TRUE(Item("ClearFlagMI")->isEnabled());

  Item("MarkCompleteMI")->trigger();
  EXPECT_TRUE(Form->FollowLab->text().contains("T4717")) << Form->FollowLab->text().toStdString();

  Item("ClearFlagMI")->trigger();
  EXPECT_EQ(FollowUps(), 0);
  EXPECT_FALSE(Form->FollowPan->isVisible());
}

TEST_F(MessageFormFollowUpTest, WithoutToDosTheMenuFlagsTheMessageItselfAndOffersNoDialog)
{
  ToDos.reset();
  emit Form->FollowUpSMI->aboutToShow();
  for (const char* Name : {"FolCustMI", "FolSetRemMI"})
    EXPECT_FALSE(Item(Name)->isVisible()) << Name;
  EXPECT_TRUE(Item("FolTomorMI")->isVisible());
  EXPECT_FALSE(Item("ClearFlagMI")->isEnabled()) << "nothing to clear";

  Item("FolTomorMI")->trigger();
  // The flag sits on the message itself, so no to-do is made and the bar has the bare text without
  // dates.
  EXPECT_TRUE(Form->Message()->GetFlagged());
  EXPECT_EQ(FollowUps(), 0);
  ASSERT_TRUE(Form->FollowPan->isVisible());
  EXPECT_EQ(Form->FollowLab->text(), "Follow up.");
  emit Form->FollowUpSMI->aboutToShow();
  EXPECT_FALSE(Item("FolTomorMI")->isChecked()) << "no date is kept to check";
  EXPECT_TRUE(Item("ClearFlagMI")->isEnabled());

  Item("ClearFlagMI")->trigger();
  EXPECT_FALSE(Form->Message()->GetFlagged());
  EXPECT_FALSE(Form->FollowPan->isVisible());

  // With the to-do module back the dialog's items return.
  ToDos.emplace();
  emit Form->FollowUpSMI->aboutToShow();
  EXPECT_TRUE(Item("FolCustMI")->isVisible());
}

TEST_F(MessageFormFollowUpTest, ANewFollowUpKeepsTheFormattingOfAnHTMLBody)
{
  TMessageList List(Vault.DB());
  TMessage* Message = List.AddNew();
  Message->SetSourceText("From: a@x.test\r\nTo: b@x.test\r\nSubject: Offer\r\nContent-Type: text/html\r\n\r\n"
                         "<html><body><p>Please <b>answer</b> soon.</p><script>x()</script></body></html>\r\n");
  Message->SetidFolder(Form->Message()->GetidFolder());
  Message->SetidAccount(Form->Message()->GetidAccount());
  Message->Store(false, true, true);
  TMessageForm* Window = ShowMailMessage(Vault.DB(), Message->GetidItem());
  ASSERT_TRUE(Window);
  Window->ShowBodyTimer.start();
  ASSERT_TRUE(QTest::qWaitFor([Window] { return !Window->ShowBodyTimer.isActive(); }, 5000));
  Window->FollowUpSMI->findChild<QAction*>("FolTodayMI")->trigger();

  // The local name hides the fixture's method, which counts for FidMessage only; this second
  // message's to-do is loaded by its own id.
  TToDoList FollowUps(Vault.DB());
  FollowUps.LoadFollowUpFor(Message->GetidItem());
  ASSERT_EQ(FollowUps.Count(), 1);
  const QString Text = FollowUps.Items(0)->GetTextHTML();
  EXPECT_TRUE(Text.contains("<b>answer</b>")) << Text.toStdString();
  EXPECT_FALSE(Text.contains("x()")) << "scripts give no text";
}

TEST_F(MessageFormFollowUpTest, CustomDatesComeFromTheDialogAndCancelChangesNothing)
{
  AnswerDialog([](TFollowForm& Dialog) {
    Dialog.FlagToCB->setEditText("Ring Ann");
    Dialog.DueDTP->setDate(QDate(2024, 5, 31));
    Dialog.OKBtn->click();
  });
  Item("FolCustMI")->trigger();
  ASSERT_EQ(FollowUps(), 1);
  EXPECT_TRUE(Form->FollowLab->text().startsWith("Ring Ann.")) << Form->FollowLab->text().toStdString();
  const QString Shown = Form->FollowLab->text();

  AnswerDialog([](TFollowForm& Dialog) {
    EXPECT_EQ(Dialog.FlagToCB->currentText(), "Ring Ann") << "the dialog starts from the follow-up";
    EXPECT_EQ(Dialog.DueDTP->date(), QDate(2024, 5, 31));
    // The new date gives Cancel something to discard; the bar text kept in Shown has to come out
    // the same.
    Dialog.DueDTP->setDate(QDate(2024, 6, 7));
    Dialog.CancelBtn->click();
  });
  Item("FolSetRemMI")->trigger();
  EXPECT_EQ(Form->FollowLab->text(), Shown);
}

TEST_F(MessageFormFollowUpTest, TheReminderDetailsFromTheDialogAreStoredWithTheFollowUp)
{
  // The details button works only with a reminder, and edits what it does.
  const auto SetDetails = [](TFollowForm& Dialog, const QString& Text) {
    // Switches the box off and on again, so both states of the button are checked whatever the box
    // started as.
    Dialog.ReminderCB->setChecked(false);
    EXPECT_FALSE(Dialog.RemAdvBtn->isEnabled());
    Dialog.ReminderCB->setChecked(true);
    ASSERT_TRUE(Dialog.RemAdvBtn->isEnabled());
    // Queued before the click, which opens a second modal dialog over the first; activeModalWidget
    // then gives the details dialog. Its OK closes it, and after that the outer dialog's OK is
    // clicked.
    QTimer::singleShot(0, [Text] {
      auto* Details = qobject_cast<TRemAdvDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(Details, nullptr) << "no reminder details dialog";
      EXPECT_EQ(Details->MessageTextEd->text(), "Call Anna") << "the details start from the follow-up's";
      Details->MessageCB->setChecked(true);
      Details->MessageTextEd->setText(Text);
      Details->OKBtn->click();
    });
    Dialog.RemAdvBtn->click();
    Dialog.OKBtn->click();
  };
  const auto Reminder = [this] {
    TToDoList List(Vault.DB());
    List.LoadFollowUpFor(FidMessage);
    return std::pair{List.Items(0)->GetReminder().FMessageText, List.Items(0)->GetReminder().GetTime()};
  };
  Item("FolTodayMI")->trigger();
  {
    TToDoList List(Vault.DB());
    List.LoadFollowUpFor(FidMessage);
    // Gives the stored follow-up a reminder directly, so the details dialog has "Call Anna" to
    // start from and "Call Anna back" can only come from the edit.
    List.Items(0)->GetReminder().SetTime(TDateTime::FromQDate(QDate(2024, 5, 15), QTime(9, 0)));
    List.Items(0)->GetReminder().SetMessageType(2);
    List.Items(0)->GetReminder().SetMessageText("Call Anna");
    List.Items(0)->Store(false);
  }
  AnswerDialog([&](TFollowForm& Dialog) { SetDetails(Dialog, "Call Anna back"); });
  Item("FolSetRemMI")->trigger();
  EXPECT_EQ(Reminder().first, "Call Anna back");
  // The reminder box was cleared and set again on the way, and a reminder time has to be there
  // afterwards.
  EXPECT_FALSE(Reminder().second.IsNone());
}
}
