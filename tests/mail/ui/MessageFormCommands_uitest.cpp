#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "DefaultShortCuts.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/settings/Params.h"
#include "mail/spam/SpamFilter.h"
#include "mail/ui/MailView.h"
#include "mail/ui/MailViewRoutines.h"
#include "mail/ui/MessageEditForm.h"
#include "mail/ui/MessageForm.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// The commands of the message window on stored messages and on a message opened from a file.
namespace
{
// The mail view as the window's previous and next see it: the given messages in a row.
class TListView : public IMailView
{
public:
  TListView(TDB& DB, TMailFolder* Folder, const QList<int64_t>& IDs) : FAccounts(DB), FMessages(DB), FFolder(Folder)
  {
    FMessages.Load(QString::number(IDs[0]) + "," + QString::number(IDs[1]) + "," + QString::number(IDs[2]));
    for (int64_t ID : IDs)
      FRows.push_back(static_cast<TMessage*>(FMessages.FindItem(ID)));
  }
  TMailFolder* FocusedFolder() override { return FFolder; }
  TMailAccount* FocusedAccount(bool& SharedNode) override
  {
    SharedNode = false;
    return nullptr;
  }
  TMailAccountList& ViewAccounts() override { return FAccounts; }
  int RowCount() override { return int(FRows.size()); }
  uint8_t RowKind(int) override { return 0; }
  TMessage* RowMessage(int Row) override { return FRows[size_t(Row)]; }
  int FocusedRow() override { return -1; }
  int SelectedCount() override { return 0; }
  bool IsBusy() override { return false; }
  void RestartPreviewTimer() override {}
  void EnableSelectionTool(bool) override {}
  QAction* MarkAsSpam() override { return &FSpam; }
  QAction* MarkAsNotSpam() override { return &FNotSpam; }
  void BindSpamButton(QAction*, int, const QString&) override {}
  void SelectMessage(int64_t idMessage) override { Selected = idMessage; }
  int64_t Selected = 0;

private:
  TMailAccountList FAccounts;
  TMessageList FMessages;
  TMailFolder* FFolder;
  std::vector<TMessage*> FRows;
  QAction FSpam, FNotSpam;
};

class MessageFormCommandsTest : public ::testing::Test
{
protected:
  // The compose window a reply opens stays in plain text: its HTML editor needs a screen.
  void SetUp() override { TMessageEditForm::ComposeInPlainText = true; }

  void TearDown() override
  {
    TMessageEditForm::ComposeInPlainText = false;
    SetMailView(nullptr);
    CloseMessages();
    while (!MessageEditWindows().isEmpty())
      delete MessageEditWindows().last();
    DoneSpamFilter();
  }
  // The default account with its special folders and a Spam folder.
  void AddAccount()
  {
    TMailAccountList Accounts(Vault.DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Home");
    Account->SetUseGlobalFolders(false);
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->CreateSpamFolder();
    Account->StoreFolders(false);
    Account->Store(false);
    idAccount = Account->GetidAccount();
    Inbox = Account->GetSpecialFolders(mftInbox);
    Trash = Account->GetSpecialFolders(mftDeletedItems);
    Drafts = Account->GetSpecialFolders(mftDrafts);
    Spam = Account->GetSpecialFolders(mftSpam);
  }
  QByteArray Source(const QByteArray& Subject)
  {
    return "From: a@example.test\r\nTo: b@example.test\r\nSubject: " + Subject + "\r\nMessage-ID: <" + Subject +
           "@example.test>\r\n\r\nSome words for the filter to learn.\r\n";
  }
  int64_t Store(const QByteArray& Subject)
  {
    TMessageList List(Vault.DB());
    TMessage* Message = List.AddNew();
    Message->SetSourceText(Source(Subject));
    Message->SetidAccount(idAccount);
    Message->SetidFolder(Inbox);
    Message->SetUnread(false);
    Message->Store(false, true, true);
    return Message->GetidItem();
  }
  TMessage* Stored(int64_t idMessage)
  {
    Loaded = std::make_unique<TMessageList>(Vault.DB());
    Loaded->Load(QString::number(idMessage));
    return Loaded->Count() ? Loaded->Get(0) : nullptr;
  }
  TMessageForm* OpenFile(const QByteArray& Bytes)
  {
    QBuffer Buffer;
    Buffer.setData(Bytes);
    Buffer.open(QIODevice::ReadOnly);
    ShowMailMessage(Vault.DB(), Buffer);
    QApplication::processEvents();
    return MessageWindows().isEmpty() ? nullptr : MessageWindows().last();
  }
  void Key(TMessageForm* Form, int KeyCode, Qt::KeyboardModifiers Modifiers = Qt::ControlModifier)
  {
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
    QTest::keyClick(Form->windowHandle(), Qt::Key(KeyCode), Modifiers);
    QApplication::processEvents();
  }

public:
  // Mail is offered: the default account is asked for only then.
  Params::TScopedAllItemsEnabled MailOffered;
  TDefaultShortCuts ShortCuts;
  TTestLanguage Language{{}, {{6000, "Inbox|Outbox|Sent Items|Deleted Items|Drafts|Templates|Spam|Archive"}}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  std::unique_ptr<TMessageList> Loaded;
  int32_t idAccount = 0, Inbox = 0, Trash = 0, Drafts = 0, Spam = 0;
};

TEST_F(MessageFormCommandsTest, KeysOnAStoredMessageWriteItAndCloseTheWindowWhenTheMessageLeaves)
{
  AddAccount();
  const struct
  {
    const char* Name;
    int KeyCode;
    Qt::KeyboardModifiers Modifiers;
    int32_t MessageFormCommandsTest::*Folder;
    bool Unread;
    bool Flagged;
    bool Closed;
  } Cases[] = {
    {"unread", Qt::Key_U, Qt::ControlModifier, &MessageFormCommandsTest::Inbox, true, false, false},
    {"delete", Qt::Key_Delete, Qt::NoModifier, &MessageFormCommandsTest::Trash, false, false, true},
    {"spam", Qt::Key_J, Qt::ControlModifier, &MessageFormCommandsTest::Spam, false, false, true},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const int64_t id = Store(Case.Name);
    TMessageForm* Form = ShowMailMessage(Vault.DB(), id);
    ASSERT_NE(Form, nullptr);
    QApplication::processEvents();
    Key(Form, Case.KeyCode, Case.Modifiers);
    TMessage* After = Stored(id);
    ASSERT_NE(After, nullptr);
    EXPECT_EQ(After->GetidFolder(), this->*Case.Folder);
    EXPECT_EQ(After->GetUnread(), Case.Unread);
    EXPECT_EQ(After->GetFlagged(), Case.Flagged);
    QApplication::processEvents();
    EXPECT_EQ(MessageWindows().contains(Form), !Case.Closed);
    CloseMessages();
  }
}

TEST_F(MessageFormCommandsTest, TheStarTogglesAndShowsTicked)
{
  AddAccount();
  const int64_t id = Store("star");
  TMessageForm* Form = ShowMailMessage(Vault.DB(), id);
  QApplication::processEvents();
  EXPECT_FALSE(Form->MarkStarA->isChecked());
  Form->MarkStarA->trigger();
  EXPECT_TRUE(Stored(id)->GetFlagged());
  EXPECT_TRUE(Form->MarkStarA->isChecked());
  Form->MarkStarA->trigger();
  EXPECT_FALSE(Stored(id)->GetFlagged());
}

TEST_F(MessageFormCommandsTest, AMessageFromAFileIsAnsweredThroughTheDefaultAccountsDraftsAndWithoutOneCannotBe)
{
  // Without any account there is nowhere to draft: reply and forward are off.
  TMessageForm* Form = OpenFile(Source("file"));
  ASSERT_NE(Form, nullptr);
  for (QAction* Action : {Form->ReplyA, Form->ReplyAllA, Form->ForwardA})
    EXPECT_FALSE(Action->isEnabled()) << Action->objectName().toStdString();
  EXPECT_FALSE(Form->ReplyHMI->isEnabled());
  EXPECT_FALSE(Form->DeleteA->isEnabled());
  Form->ReplyA->trigger();
  EXPECT_TRUE(MessageEditWindows().isEmpty());
  CloseMessages();

  AddAccount();
  Form = OpenFile(Source("file"));
  ASSERT_NE(Form, nullptr);
  EXPECT_TRUE(Form->ReplyHMI->isEnabled());
  // Stored messages alone can be deleted or moved.
  EXPECT_FALSE(Form->DeleteA->isEnabled());
  Key(Form, Qt::Key_R);
  QApplication::processEvents();
  TMessageList InDrafts(Vault.DB());
  InDrafts.LoadFromFolder(Drafts, false);
  ASSERT_EQ(InDrafts.Count(), 1);
  EXPECT_EQ(InDrafts.Get(0)->GetidAccount(), idAccount);
  EXPECT_EQ(InDrafts.Get(0)->GetSubject(), "file");
  ASSERT_EQ(MessageEditWindows().size(), 1);
  EXPECT_EQ(MessageEditWindows().first()->FReplyType, rtReply);
  EXPECT_TRUE(MessageWindows().isEmpty());
}

TEST_F(MessageFormCommandsTest, PreviousAndNextWalkTheMailViewsListAndTheViewFollows)
{
  AddAccount();
  const QList<int64_t> IDs = {Store("one"), Store("two"), Store("three")};
  TMailAccountList Accounts(Vault.DB());
  Accounts.LoadAll();
  Accounts.LoadFolders();
  TListView View(Vault.DB(), Accounts.FindFolder(Inbox), IDs);
  SetMailView(&View);

  TMessageForm* Form = ShowMailMessage(Vault.DB(), IDs[1]);
  QApplication::processEvents();
  EXPECT_TRUE(Form->ViewPrevA->isEnabled());
  Key(Form, Qt::Key_Down);
  EXPECT_EQ(Form->Message()->GetidItem(), IDs[2]);
  EXPECT_EQ(View.Selected, IDs[2]);
  EXPECT_FALSE(Form->ViewNextA->isEnabled());
  // The window now stands for the message it shows.
  EXPECT_EQ(ShowMailMessage(Vault.DB(), IDs[2]), Form);
  Key(Form, Qt::Key_Up);
  Key(Form, Qt::Key_Up);
  EXPECT_EQ(Form->Message()->GetidItem(), IDs[0]);
  EXPECT_FALSE(Form->ViewPrevA->isEnabled());
}
}  // namespace
