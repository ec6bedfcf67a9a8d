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
#include "TestSupport.h"
#include "foundation/settings/Params.h"
#include "model/types/Category.h"
#include "relations/attachments/AttachmFrame2.h"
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
  // IDs must hold at least three entries, as the first three are loaded by index. Rows follow the
  // caller's order whatever order the list loads in, because each is looked up by id. The row
  // pointers are borrowed from FMessages, and Folder from the caller, whose account list must
  // outlive the view.
  TListView(TDB& DB, TMailFolder* Folder, const QList<int64_t>& IDs) : FAccounts(DB), FMessages(DB), FFolder(Folder)
  {
    FMessages.Load(QString::number(IDs[0]) + "," + QString::number(IDs[1]) + "," + QString::number(IDs[2]));
    for (int64_t ID : IDs)
      FRows.push_back(static_cast<TMessage*>(FMessages.FindItem(ID)));
  }
  TMailFolder* FocusedFolder() override { return FFolder; }
  // No account has the focus: callers get null and must cope with it.
  TMailAccount* FocusedAccount(bool& SharedNode) override
  {
    SharedNode = false;
    return nullptr;
  }
  TMailAccountList& ViewAccounts() override { return FAccounts; }
  int RowCount() override { return int(FRows.size()); }
  uint8_t RowKind(int) override { return 0; }
  // Not range checked; Row must lie between 0 and RowCount() - 1.
  TMessage* RowMessage(int Row) override { return FRows[size_t(Row)]; }
  // No row has the focus, so the window cannot take its place in the list from here and has to go
  // by the message it shows.
  int FocusedRow() override { return -1; }
  int SelectedCount() override { return 0; }
  bool IsBusy() override { return false; }
  void RestartPreviewTimer() override {}
  void EnableSelectionTool(bool) override {}
  QAction* MarkAsSpam() override { return &FSpam; }
  QAction* MarkAsNotSpam() override { return &FNotSpam; }
  void BindSpamButton(QAction*, int, const QString&) override {}
  // Records the id, so a test can tell that the view was asked to follow the window.
  void SelectMessage(int64_t idMessage) override { Selected = idMessage; }
  int64_t Selected = 0;

private:
  TMailAccountList FAccounts;
  TMessageList FMessages;
  TMailFolder* FFolder;
  std::vector<TMessage*> FRows;
  QAction FSpam, FNotSpam;
};

// Each test has its own vault, which starts without an account: tests that need one call
// AddAccount first, and the one about files relies on there being none at first.
class MessageFormCommandsTest : public ::testing::Test
{
protected:
  // The compose window a reply opens stays in plain text: its HTML editor needs a screen.
  void SetUp() override { TMessageEditForm::ComposeInPlainText = true; }

  void TearDown() override
  {
    TMessageEditForm::ComposeInPlainText = false;
    // A view registered by a test was a local of that test and is gone by now, so the pointer is
    // cleared before the windows are closed.
    SetMailView(nullptr);
    CloseMessages();
    // Ends because a deleted window takes itself out of MessageEditWindows().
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
    // The ids are read last, once the account and its folders have been stored; they stay in the
    // fixture after the local list is gone.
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
  int64_t Store(const QByteArray& Subject) { return StoreSource(Source(Subject)); }
  int64_t StoreSource(const QByteArray& Bytes)
  {
    TMessageList List(Vault.DB());
    TMessage* Message = List.AddNew();
    Message->SetSourceText(Bytes);
    Message->SetidAccount(idAccount);
    Message->SetidFolder(Inbox);
    // Stored as read, so that the "unread" key has something to change.
    Message->SetUnread(false);
    Message->Store(false, true, true);
    return Message->GetidItem();
  }
  // Reads the message from the vault again. The result belongs to Loaded and is valid until the
  // next call, which replaces the list, so two results cannot be held at once. Null if the id is
  // no longer there.
  TMessage* Stored(int64_t idMessage)
  {
    Loaded = std::make_unique<TMessageList>(Vault.DB());
    Loaded->Load(QString::number(idMessage));
    return Loaded->Count() ? Loaded->Get(0) : nullptr;
  }
  // Gives the newest window, or null if none opened. It does not wait for the body to be shown, as
  // the commands tested here do not need it.
  TMessageForm* OpenFile(const QByteArray& Bytes)
  {
    QBuffer Buffer;
    Buffer.setData(Bytes);
    Buffer.open(QIODevice::ReadOnly);
    ShowMailMessage(Vault.DB(), Buffer);
    QApplication::processEvents();
    return MessageWindows().isEmpty() ? nullptr : MessageWindows().last();
  }
  // The key goes to the window and not to a chosen widget, so it passes through whatever has the
  // focus, as a typed key would. The window must be active first for its shortcuts to answer. A
  // failed ASSERT_TRUE leaves just this helper and the test goes on.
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
  // Text 6000 is supplied here as eight folder names separated by bars.
  TTestLanguage Language{{}, {{6000, "Inbox|Outbox|Sent Items|Deleted Items|Drafts|Templates|Spam|Archive"}}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  // Declared after Vault and so destroyed before it, as the list works on the vault's database.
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
    // A pointer to one of the fixture's folder ids, read through this->* at the check.
    int32_t MessageFormCommandsTest::*Folder;
    bool Unread;
    bool Flagged;
    // Whether the key closes the window: it does when the message moves to another folder, and
    // marking as unread leaves it in the inbox.
    bool Closed;
  } Cases[] = {
    {"unread", Qt::Key_U, Qt::ControlModifier, &MessageFormCommandsTest::Inbox, true, false, false},
    {"delete", Qt::Key_Delete, Qt::NoModifier, &MessageFormCommandsTest::Trash, false, false, true},
    {"spam", Qt::Key_J, Qt::ControlModifier, &MessageFormCommandsTest::Spam, false, false, true},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // The case's name doubles as subject and Message-ID, which keeps the three messages apart.
    const int64_t id = Store(Case.Name);
    TMessageForm* Form = ShowMailMessage(Vault.DB(), id);
    ASSERT_NE(Form, nullptr);
    QApplication::processEvents();
    Key(Form, Case.KeyCode, Case.Modifiers);
    TMessage* After = Stored(id);
    // Delete moves the message to the trash folder, so the record must still be found.
    ASSERT_NE(After, nullptr);
    EXPECT_EQ(After->GetidFolder(), this->*Case.Folder);
    EXPECT_EQ(After->GetUnread(), Case.Unread);
    EXPECT_EQ(After->GetFlagged(), Case.Flagged);
    QApplication::processEvents();
    // Form may be gone by now, so its address is compared and never followed; the events before
    // this let a queued close take effect.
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
  // Checked in the vault as well as on the action, since a tick alone would not show that the flag
  // was saved.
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
  // Triggering a disabled action does nothing in Qt, so no compose window may appear.
  Form->ReplyA->trigger();
  EXPECT_TRUE(MessageEditWindows().isEmpty());
  CloseMessages();

  AddAccount();
  // Opened again, now that there is an account whose drafts can take the answer.
  Form = OpenFile(Source("file"));
  ASSERT_NE(Form, nullptr);
  EXPECT_TRUE(Form->ReplyHMI->isEnabled());
  // Stored messages alone can be deleted or moved.
  EXPECT_FALSE(Form->DeleteA->isEnabled());
  // Ctrl+R, the default modifier of Key. The answer must be stored as a draft of the default
  // account and open in one compose window, and the message window must be gone.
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
  // Must stay above View, which keeps a folder pointer out of this list: locals are destroyed in
  // reverse order.
  TMailAccountList Accounts(Vault.DB());
  Accounts.LoadAll();
  Accounts.LoadFolders();
  TListView View(Vault.DB(), Accounts.FindFolder(Inbox), IDs);
  SetMailView(&View);

  // Starts on the middle message, so there is a neighbour on both sides.
  TMessageForm* Form = ShowMailMessage(Vault.DB(), IDs[1]);
  QApplication::processEvents();
  EXPECT_TRUE(Form->ViewPrevA->isEnabled());
  Key(Form, Qt::Key_Down);
  EXPECT_EQ(Form->Message()->GetidItem(), IDs[2]);
  EXPECT_EQ(View.Selected, IDs[2]);
  // "three" is the last row, so there is no next.
  EXPECT_FALSE(Form->ViewNextA->isEnabled());
  // The window now stands for the message it shows.
  EXPECT_EQ(ShowMailMessage(Vault.DB(), IDs[2]), Form);
  // Two steps up from the last of three rows: index 2 to 1 to 0, where previous goes off.
  Key(Form, Qt::Key_Up);
  Key(Form, Qt::Key_Up);
  EXPECT_EQ(Form->Message()->GetidItem(), IDs[0]);
  EXPECT_FALSE(Form->ViewPrevA->isEnabled());
}
// A message whose attachments a sender named to get out of the folder, hide, or pass as
// something else.
QByteArray WithAttachments(const QStringList& Names)
{
  QByteArray Bytes = "From: a@example.test\r\nTo: b@example.test\r\nSubject: files\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                     "See the files.\r\n";
  // The names are percent-encoded in filename*, so slashes, control characters and long names
  // arrive unchanged. Each attachment contains its own name, which lets a saved file be traced
  // back to the attachment it came from.
  for (const QString& Name : Names)
    Bytes += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
             "filename*=UTF-8''" +
             Name.toUtf8().toPercentEncoding() + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             Name.toUtf8().toBase64() + "\r\n";
  return Bytes + "--b--\r\n";
}

TEST_F(MessageFormCommandsTest, SavedAttachmentsLandInsideTheChosenFolderUnderSafeNamesAndReplaceNothing)
{
  AddAccount();
  // In order: a path upwards, both kinds of slash, a right-to-left override that makes the ending
  // read differently, a leading dot, a device name on Windows, 300 characters, and a name already
  // taken in the folder.
  const QStringList Names = {"../../.bashrc", "a/b\\c.pdf", QString("x") + QChar(0x202E) + "fdp.exe", ".hidden", "con",
                             QString(296, u'n') + ".pdf", "report.txt"};
  const int64_t id = StoreSource(WithAttachments(Names));
  TMessageForm* Form = ShowMailMessage(Vault.DB(), id);
  ASSERT_NE(Form, nullptr);
  QApplication::processEvents();
  TempDir Home;
  // A folder below Home, so that a name climbing one level would leave its file in Home, where it
  // is looked for at the end.
  const QString Target = Home.File("chosen");
  ASSERT_TRUE(QDir().mkpath(Target));
  WriteFile(Target + "/report.txt", "kept");
  // Answers in place of the folder dialog; true means that a folder was chosen.
  Form->AttachmFilesFrame1->OnChooseFolder = [&](QWidget*, QString& Folder) {
    Folder = Target + "/";
    return true;
  };
  Form->UpdateCommands();
  ASSERT_TRUE(Form->SaveAttachmA->isEnabled());
  Form->SaveAttachmA->trigger();

  // What becomes of each name: the part after the last slash stays, leading dots and the override
  // character go, "con" gets an underscore, and a long name is cut before its extension, 296
  // letters to 150. So "../../.bashrc" is first ".bashrc" and then "bashrc". A name that is taken
  // gets a number, "report-1.txt".
  const struct
  {
    QString File;
    QString From;
  } Expected[] = {
    {"bashrc", Names[0]}, {"c.pdf", Names[1]}, {"xfdp.exe", Names[2]}, {"hidden", Names[3]},
    {"_con", Names[4]},   {QString(150, u'n') + ".pdf", Names[5]},      {"report-1.txt", Names[6]},
  };
  for (const auto& E : Expected)
    EXPECT_EQ(ReadFile(Target + "/" + E.File), E.From.toUtf8()) << E.File.toStdString();
  EXPECT_EQ(ReadFile(Target + "/report.txt"), "kept");
  // Seven saved files and the one that was there make eight; hidden files are counted, so a name
  // that kept its dot would show up.
  EXPECT_EQ(QDir(Target).entryList(QDir::Files | QDir::Hidden).size(), std::size(Expected) + 1);
  EXPECT_EQ(QDir(Home.Path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  // All this has to happen without asking or warning the user.
  EXPECT_TRUE(Prompt.Messages.isEmpty());

  // A message without attachments has nothing to save.
  CloseMessages();
  Form = ShowMailMessage(Vault.DB(), Store("plain"));
  QApplication::processEvents();
  Form->UpdateCommands();
  EXPECT_FALSE(Form->SaveAttachmA->isEnabled());
}

TEST_F(MessageFormCommandsTest, CategoryTagsAndAnEditedSubjectAreStored)
{
  AddAccount();
  TCategoryList Categories(Vault.DB());
  TCategory* Work = Categories.AddNew();
  Work->SetName("Work");
  Categories.Store(false);
  const int64_t id = Store("subject");
  {
    // The list ends with this block, so the tags are in the vault before the window reads the
    // message.
    TMessageList List(Vault.DB());
    List.Load(QString::number(id));
    List.Get(0)->SetTags("alpha,beta");
    List.Get(0)->Store(false);
  }
  TMessageForm* Form = ShowMailMessage(Vault.DB(), id);
  QApplication::processEvents();

  // The category menu lists none and then the categories, the current one ticked.
  const auto Entry = [&](const QString& Caption) -> QAction* {
    emit Form->CategorySMI->aboutToShow();
    for (QAction* Action : Form->CategorySMI->actions())
      if (Action->text() == Caption)
        return Action;
    return nullptr;
  };
  emit Form->CategorySMI->aboutToShow();
  ASSERT_FALSE(Form->CategorySMI->actions().isEmpty());
  // The first entry stands for no category, and a new message has none.
  EXPECT_TRUE(Form->CategorySMI->actions().first()->isChecked());
  ASSERT_NE(Entry("Work"), nullptr);
  EXPECT_FALSE(Entry("Work")->isChecked());
  Entry("Work")->trigger();
  EXPECT_EQ(Stored(id)->GetCategory().FidCategory, Work->FidCategory);
  EXPECT_TRUE(Entry("Work")->isChecked());
  EXPECT_FALSE(Form->CategorySMI->actions().first()->isChecked());
  Form->CategorySMI->actions().first()->trigger();
  // Choosing the first entry stores 0, the id for no category.
  EXPECT_EQ(Stored(id)->GetCategory().FidCategory, 0);

  // A tag's remove button.
  QToolButton* Remove = nullptr;
  // The remove buttons share one object name; the tag they belong to is a property of the parent
  // widget.
  for (QToolButton* Button : Form->TagsPnl->findChildren<QToolButton*>("DelTagBtn"))
    if (Button->parentWidget() && Button->parentWidget()->property("tag") == "alpha")
      Remove = Button;
  ASSERT_NE(Remove, nullptr);
  Remove->click();
  QApplication::processEvents();
  EXPECT_EQ(Stored(id)->GetTagList(), QStringList{"beta"});

  // The subject, where received subjects may be edited: Save is on once it differs.
  TMessageForm::SubjectEditing = true;
  // The window was opened before the setting changed, so it is refreshed to take it up.
  Form->UpdateMessage();
  QApplication::processEvents();
  Form->UpdateCommands();
  EXPECT_FALSE(Form->SaveA->isEnabled());
  Form->SubjectEd->setFocus();
  // With everything selected, the typed text replaces the old subject and is not added to it.
  Form->SubjectEd->selectAll();
  QTest::keyClicks(Form->SubjectEd, "Renamed");
  Key(Form, Qt::Key_S);
  // A static that TearDown does not reset, so it is put back before the last checks.
  TMessageForm::SubjectEditing = false;
  EXPECT_EQ(Stored(id)->GetSubject(), "Renamed");
  Form->UpdateCommands();
  // What is typed now equals what is stored, so there is nothing left to save.
  EXPECT_FALSE(Form->SaveA->isEnabled());
}

TEST_F(MessageFormCommandsTest, SaveAsTemplateAndAsFile)
{
  AddAccount();
  const int64_t id = Store("reusable");
  TMessageForm* Form = ShowMailMessage(Vault.DB(), id);
  QApplication::processEvents();

  // Without the file formats installed the file command is off.
  Form->UpdateCommands();
  EXPECT_FALSE(Form->SaveAsFileA->isEnabled());
  QString SavedSubject;
  // The hook is static and the lambda refers to a local of this test, so it must be cleared before
  // the test returns. UpdateCommands is called after it is set because the command was last worked
  // out without it.
  TMessageForm::SaveMessageAsFile = [&](TMessage& Message) {
    SavedSubject = Message.GetSubject();
    return true;
  };
  Form->UpdateCommands();
  Form->SaveAsFileA->trigger();
  TMessageForm::SaveMessageAsFile = {};
  EXPECT_EQ(SavedSubject, "reusable");

  Form->SaveAsTemplateA->trigger();
  QApplication::processEvents();
  // Saving as a template closes the window.
  EXPECT_FALSE(MessageWindows().contains(Form));
  const int32_t Templates = GetidFolder(Vault.DB(), idAccount, mftTemplates);
  ASSERT_NE(Templates, 0);
  TMessageList InTemplates(Vault.DB());
  InTemplates.LoadFromFolder(Templates, false);
  ASSERT_EQ(InTemplates.Count(), 1);
  EXPECT_EQ(InTemplates.Get(0)->GetSubject(), "reusable");
  // The template is a second message: the original stays in the inbox.
  EXPECT_EQ(Stored(id)->GetidFolder(), Inbox);
}
}  // namespace
