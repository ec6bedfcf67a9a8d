/*
 * Drives the mail compose window from opening to closing and checks the outcome both in its
 * widgets and in what the vault stores. A test makes an account, opens a window through Edit,
 * Reply or one of the program's entry calls, works its widgets or calls its methods, and then
 * reads folders, headers and attachments back from the database. The window's options are static,
 * so the fixture sets them before a test and puts them back after it, and tests that change
 * further globals restore those themselves. Closed windows go by a deferred deletion, so it has to
 * be run before a check that a window is gone. Questions are answered by a TTestPrompt, whose
 * answers have to be queued before the action that asks.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMap>
#include <QClipboard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <QToolBar>
#include <QWheelEvent>
#include <QLineEdit>
#include <QTest>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <functional>
#include <QBuffer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QTcpServer>

#include "ComposeVault.h"
#include "DialogDriver.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "controls/AutoCapitalize.h"
#include "controls/PopListForm.h"
#include "controls/TagsFrame.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Scaling.h"
#include "mail/threads/MailCheckManager.h"
#include "mail/threads/MailThreadList.h"
#include "foundation/settings/IniFile.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/DateTimeInputDialog.h"
#include "mail/ui/ManageSubjectsDialog.h"
#include "mail/html/ShownImages.h"
#include "SpellSandbox.h"
#include "controls/FormatToolbar.h"
#include "controls/LiveSpellDriver.h"
#include "controls/SpellDictMenu.h"
#include "foundation/ui/LiveSpelling.h"
#include "mail/ui/MessageEditForm.h"
#include "mail/ui/MessageForm.h"
#include "foundation/core/Shell.h"
#include "services/sendmail/SendMail.h"
#include "model/items/Attachment.h"
#include "model/items/Template.h"
#include "model/mail/MailText.h"
#include "model/mail/mime/MailAddress.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"

using namespace ZelkTest;

// The compose window in plain-text mode (the HTML editor needs a screen, see the desktop
// tests) over a vault of its own.
namespace
{
// GoogleTest builds a new fixture object for every test, so the vault, the language and the saved
// module flags start afresh. The options in TMessageEditForm, TMessageForm and Params are globals
// that outlive the object, which is why SetUp and TearDown have to handle them one by one. An
// option a new test switches on needs its line in TearDown or a guard in the test.
class MessageEditFormTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Set before a window exists: the tests type into TextEd and compare GetText line by line, and
    // several assert FTextMode outright.
    TMessageEditForm::ComposeInPlainText = true;
    TMessageEditForm::OnAccountWizard = nullptr;
    // No send run starts here: the loopback servers are the end-to-end tests'.
    TMessageEditForm::SendImmediately = false;
    // Showing a copy row lasts for the run, not for one window, as the ShowCc test demonstrates.
    // Left on by one test, it would make the row visible in the next one's windows and break
    // checks that expect it hidden.
    TMessageEditForm::ShowCcField = false;
    TMessageEditForm::ShowBccField = false;
    // Empty bounds stand for no size kept yet. The resize test relies on this when it asserts a
    // width of 0 after a window has opened.
    TMessageForm::MailWindowBounds = {};
    TMessageForm::MailWindowMaximized = false;
    // Assigning an empty value through the returned reference clears both the saved and the
    // remembered subjects. The drop-down test counts the entries and the sending test compares the
    // remembered list whole, so leftovers would fail them.
    SubjectOptions() = {};
    // The compose window is reached while mail is offered.
    FModules = Params::Options.EnabledModules;
    // The copy into FModules has to come first. Taken after this line, it would hold the changed
    // flag, and TearDown would put that back as the original state.
    Params::Options.EnabledModules[Params::mMail] = true;
  }
  void TearDown() override
  {
    // The windows are deleted, not closed, so no question about unsaved changes comes up. The list
    // is asked again on each turn, and the loop ends because a deleted window leaves it. This has
    // to happen here, while Vault, whose database the windows were opened on, still exists;
    // members are destroyed only after TearDown.
    while (!MessageEditWindows().isEmpty())
      delete MessageEditWindows().last();
    TMessageEditForm::ComposeInPlainText = false;
    TMessageEditForm::OnAccountWizard = nullptr;
    TMessageEditForm::SendImmediately = true;
    TMessageEditForm::CheckForgottenAttachments = false;
    TMessageEditForm::WarnEmptySubject = false;
    TMessageEditForm::CollectRecipientAddresses = false;
    SetComposeMail(nullptr);
    // A hook set by a test can hold references to that test's locals, as the link test's does with
    // its list of opened names. Left installed, it would be called with those locals gone.
    SetShellOpenHook({});
    Params::Options.EnabledModules = FModules;
  }
  TComposeAccount Home(const QString& Signature = {})
  {
    return AddComposeAccount(Vault.DB(), "Home", {{"Ann Home", "ann@home.example", Signature}});
  }
  // Opens a window by the program's own call. idEdit 0 means a new message, and the final 0 means
  // no source message, so a reply opened here has nothing to quote; tests with a source call
  // EditMailMessage themselves or use Reply. The event pass lets work posted during opening finish
  // before the test looks. The result is null when no window was opened.
  TMessageEditForm* Edit(const TComposeAccount& Account, const QString& Param, int64_t idEdit = 0,
                         TReplyType Type = rtNone)
  {
    TMessageEditForm* Form = EditMailMessage(Vault.DB(), Account.idAccount, Type, Param, idEdit, 0);
    QApplication::processEvents();
    return Form;
  }

  TModelTestVault Vault;
  // Text 6212 is the line above a quoted message. The reply tests look for its end, "wrote:", so
  // it is fixed here with three places to fill: date, time and sender.
  TTestLanguage Language{{}, {{6212, "On %s at %s, %s wrote:"}}};
  Params::TModuleFlags FModules{};
};

TEST_F(MessageEditFormTest, AMailtoTextFillsTheFieldsAndTheInternalFormsAreNeverTakenFromIt)
{
  const TComposeAccount Account = Home();
  const TempDir Folder;
  // The file really exists and has content. Were it missing, an attachment count of 0 might only
  // mean that loading failed, not that the form text was left alone.
  QFile Secret(Folder.File("secret.txt"));
  ASSERT_TRUE(Secret.open(QIODevice::WriteOnly));
  Secret.write("not for mail");
  Secret.close();
  const struct
  {
    const char* Name;
    QString Param;
    QStringList To;
    QStringList Cc;
    QString Subject;
  } Cases[] = {
    {"address and keys", "a%40b.example?subject=Hello%20there&cc=c@d.example", {"a@b.example"}, {"c@d.example"},
     "Hello there"},
    {"key in capitals", "a@b.example?Subject=Hi", {"a@b.example"}, {}, "Hi"},
    {"UTF-8 subject", "a@b.example?subject=%C3%A9t%C3%A9", {"a@b.example"}, {}, QString::fromUtf8("été")},
    {"quick-reply form with files", "$$$qr$$$=Files=" + Secret.fileName() + ",Ident=-1,Text=Hi", {}, {}, {}},
    {"quick-reply form inside a mailto text", "x@y.example?body=$$$qr$$$=Files=" + Secret.fileName(),
     {"x@y.example"}, {}, {}},
  };
  // Each text is opened as an ordinary message of type rtNone. The percent escapes have to be
  // decoded on the way: %40 gives @, %20 a space, and %C3%A9 the two UTF-8 bytes of é. In the last
  // two cases the internal prefix stands once at the start and once inside a body value, and
  // neither place may attach the file.
  for (const auto& Case : Cases)
  {
    TMessageEditForm* Form = Edit(Account, Case.Param);
    ASSERT_NE(Form, nullptr) << Case.Name;
    EXPECT_EQ(Form->ToTF->Tags(), Case.To) << Case.Name;
    EXPECT_EQ(Form->CcTF->Tags(), Case.Cc) << Case.Name;
    EXPECT_EQ(Form->SubjectCB->currentText(), Case.Subject) << Case.Name;
    EXPECT_EQ(Form->Attachments()->Count(), 0) << Case.Name;
    // The quick-reply text names Ident=-1 and a file. Both members still at their empty values
    // show that the form was not parsed at all, which is more than the attachment list alone could
    // tell.
    EXPECT_EQ(Form->FQRIdentId, 0) << Case.Name;
    EXPECT_TRUE(Form->FQRAttachments.isEmpty()) << Case.Name;
    // A new message is an ordinary one: its caption is its subject or "new message".
    EXPECT_EQ(Form->windowTitle(), Case.Subject.isEmpty() ? GetLangStr(6200) : Case.Subject) << Case.Name;
    delete Form;
  }
}

TEST_F(MessageEditFormTest, AnOpenDraftIsBroughtForwardAndATemplateOpensAnewEachTime)
{
  const TComposeAccount Account = Home();
  const int64_t Draft = StoreComposeMessage(Vault.DB(), Account.idAccount, Account.Drafts,
                                            "From: ann@home.example\r\nTo: bob@x.example\r\nSubject: Draft\r\n\r\nText\r\n");
  TMessageEditForm* First = Edit(Account, {}, Draft);
  ASSERT_NE(First, nullptr);
  // Minimising first gives the second opening something to do: the same pointer has to come back
  // and the window has to be restored, not merely found.
  First->showMinimized();
  QApplication::processEvents();
  EXPECT_EQ(Edit(Account, {}, Draft), First);
  EXPECT_EQ(MessageEditWindows().size(), 1);
  EXPECT_FALSE(First->isMinimized());

  const int64_t Template = StoreComposeMessage(Vault.DB(), Account.idAccount, Account.Templates,
                                               "From: ann@home.example\r\nSubject: Weekly\r\n\r\nText\r\n");
  // The template marker changes what the same id means. A draft's id leads back to its open
  // window, while a template's id gives a new window on each call, so the total is one draft
  // window plus two, that is 3.
  TMessageEditForm* A = Edit(Account, "$$$template$$$", Template);
  TMessageEditForm* B = Edit(Account, "$$$template$$$", Template);
  ASSERT_NE(A, nullptr);
  EXPECT_NE(A, B);
  EXPECT_EQ(MessageEditWindows().size(), 3);
  EXPECT_TRUE(A->FTemplate);
}

TEST_F(MessageEditFormTest, AStoredDraftOpensWithItsFieldsAndAFutureDateAsItsSendTime)
{
  const TComposeAccount Account = Home();
  // Each header here has an effect checked below: Cc opens its row while the absent Bcc leaves its
  // row shut, Disposition-Notification-To ticks the receipt, and X-Priority sets the priority box.
  // The display name in To has to survive into the tag.
  const int64_t Draft = StoreComposeMessage(
    Vault.DB(), Account.idAccount, Account.Drafts,
    "From: ann@home.example\r\nTo: Bob <bob@x.example>\r\nCc: carl@x.example\r\nSubject: Plans\r\n"
    "Disposition-Notification-To: ann@home.example\r\nX-Priority: 1\r\nDate: Mon, 1 Jan 2099 10:00:00 +0000\r\n\r\n"
    "Line one\r\nLine two\r\n");
  TMessageEditForm* Form = Edit(Account, {}, Draft);
  ASSERT_NE(Form, nullptr);
  EXPECT_TRUE(Form->FTextMode);
  // The stored body uses CRLF and ends with one. In the window the lines are joined by a single
  // line feed and the closing break is gone.
  EXPECT_EQ(Form->GetText(), "Line one\nLine two");
  EXPECT_EQ(Form->ToTF->Tags(), QStringList{"Bob <bob@x.example>"});
  EXPECT_TRUE(Form->CcPan->isVisible());
  EXPECT_FALSE(Form->BccPan->isVisible());
  EXPECT_EQ(Form->SubjectCB->currentText(), "Plans");
  EXPECT_TRUE(Form->RequestReceiptMI->isChecked());
  // The box counts from 0 and the header from 1, so X-Priority 1 is index 0; at the other end
  // index 4 is stored as 5.
  EXPECT_EQ(Form->PriorityCB->currentIndex(), 0);
  EXPECT_FALSE(Form->FModified);
  // To and subject are filled: the body has the keyboard.
  EXPECT_EQ(QApplication::focusWidget(), Form->TextEd);
}

TEST_F(MessageEditFormTest, WithoutAnyMailAccountTheWizardIsOfferedAndNoWindowOpens)
{
  // Home is not called, so the vault has no account at all. The wizard used below only counts its
  // runs and adds no account, so the call returns null even after Yes, and every caller has to be
  // ready for that.
  TTestPrompt Prompt;
  int Wizards = 0;
  // Without a wizard the user is told; with one, Yes runs it.
  EXPECT_EQ(EditMailMessage(Vault.DB(), 0, rtNone, "a@b.example", 0, 0), nullptr);
  EXPECT_EQ(Prompt.Messages, QStringList{GetLangStr(17264)});
  TMessageEditForm::OnAccountWizard = [&](QWidget*) { ++Wizards; };
  Prompt.MessageAnswers = {IDYES};
  EXPECT_EQ(EditMailMessage(Vault.DB(), 0, rtNone, "a@b.example", 0, 0), nullptr);
  EXPECT_EQ(Prompt.Messages.last(), GetLangStr(6515));
  EXPECT_EQ(Wizards, 1);
  EXPECT_EQ(NewMailMessage(Vault.DB(), 0, "Subject", "Body", "a@b.example", 0), nullptr);
  EXPECT_TRUE(MessageEditWindows().isEmpty());
}

TEST_F(MessageEditFormTest, AnIMAPAccountWithoutOutboxIsRefusedWithoutAWindow)
{
  // The two trailing flags together make an IMAP account that has no Outbox. A message could not
  // be filed for sending there, so the user is told once and no window is made, although the
  // account itself exists.
  const TComposeAccount Imap = AddComposeAccount(Vault.DB(), "Work", {{"Ann", "ann@work.example"}}, true, true);
  TTestPrompt Prompt;
  EXPECT_EQ(EditMailMessage(Vault.DB(), Imap.idAccount, rtNone, {}, 0, 0), nullptr);
  EXPECT_EQ(Prompt.Messages, QStringList{GetLangStr(6066)});
  EXPECT_TRUE(MessageEditWindows().isEmpty());
}

TEST_F(MessageEditFormTest, TheFromRowListsTheIdentitiesOfAccountsThatCanSend)
{
  const TComposeAccount Account = Home();
  TMessageEditForm* Alone = Edit(Account, {});
  ASSERT_NE(Alone, nullptr);
  // With one identity there is nothing to choose: the box is filled all the same, since the sender
  // is read from it, but its row stays hidden. The second half of the test shows the row with
  // three identities.
  EXPECT_EQ(Alone->FromCB->count(), 1);
  EXPECT_FALSE(Alone->FromPan->isVisible());
  delete Alone;

  // An IMAP account without Outbox gives none; a second identity and another account do.
  AddComposeAccount(Vault.DB(), "Imap", {{"Imap", "i@imap.example"}}, true, true);
  const TComposeAccount Work =
    AddComposeAccount(Vault.DB(), "Work", {{"Ann Work", "ann@work.example"}, {"Desk", "desk@work.example"}});
  TMessageEditForm* Form = Edit(Work, {});
  ASSERT_NE(Form, nullptr);
  QStringList Listed;
  for (int I = 0; I < Form->FromCB->count(); ++I)
    Listed << Form->FromCB->itemText(I);
  // Sorted because the order of the accounts in the box is not what this test is about. The entry
  // selected is checked separately: the first identity of the account the window was opened for.
  Listed.sort();
  EXPECT_EQ(Listed, (QStringList{"Ann Home <ann@home.example>", "Ann Work <ann@work.example>", "Desk <desk@work.example>"}));
  EXPECT_TRUE(Form->FromPan->isVisible());
  EXPECT_EQ(Form->FromCB->currentText(), "Ann Work <ann@work.example>");
}

TEST_F(MessageEditFormTest, ANewMessageTakesTheSignatureAndAnIdentitySwitchExchangesIt)
{
  const TComposeAccount Account = Home("<p>Ann from home</p>");
  const TComposeAccount Work = AddComposeAccount(
    Vault.DB(), "Work", {{"Ann Work", "ann@work.example", "<p>Ann at work</p>", true}, {"Plain", "plain@work.example"}});
  TMessageEditForm* Form = Edit(Account, "bob@x.example?body=Hello");
  ASSERT_NE(Form, nullptr);
  // The signature starts a line of its own.
  EXPECT_EQ(Form->GetText(), "Hello\nAnn from home\n");
  EXPECT_FALSE(Form->RequestReceiptMI->isChecked());
  // Kept to find the stored message later. It stays valid through the identity switches, which
  // move the unsaved message between two accounts' folders but do not make another message.
  const int64_t id = Form->Message0()->GetidItem();

  // Does what a user's choice does in two steps: it selects the entry and then runs the change
  // handler itself. The text has to match an entry exactly, because findText gives -1 otherwise
  // and that would leave the box with no selection.
  const auto Choose = [Form](const QString& From) {
    Form->FromCB->setCurrentIndex(Form->FromCB->findText(From));
    Form->FromCBChange();
  };
  Choose("Ann Work <ann@work.example>");
  EXPECT_EQ(Form->GetText(), "Hello\nAnn at work\n");
  EXPECT_EQ(Form->FidAccount, Work.idAccount);
  // A new draft goes to the other account's Drafts folder; this identity always asks for a
  // receipt.
  EXPECT_EQ(Form->Message0()->GetidFolder(), Work.Drafts);
  EXPECT_TRUE(Form->RequestReceiptMI->isChecked());
  EXPECT_TRUE(Form->FModified);

  Choose("Plain <plain@work.example>");
  // This identity has no signature, so the old one is taken out and nothing comes in its place.
  // The line break before the signature stays, and the comparisons here are exact about such
  // breaks, so a change to how signatures are placed will show up at once.
  EXPECT_EQ(Form->GetText(), "Hello\n");
  EXPECT_FALSE(Form->RequestReceiptMI->isChecked());
  Choose("Ann Home <ann@home.example>");
  EXPECT_EQ(Form->GetText(), "Hello\nAnn from home");
  EXPECT_EQ(Form->Message0()->GetidFolder(), Account.Drafts);

  // Saved, the message is in the account's Drafts folder alone.
  Form->SaveMI->trigger();
  // The message changed accounts three times before this first save, passing through the Drafts
  // folder of each. Only the last choice may leave a row, hence the count of 0 for the other
  // account.
  EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Drafts), 1);
  EXPECT_EQ(StoredInFolder(Vault.DB(), Work.Drafts), 0);
  TMessageList Stored(Vault.DB());
  Stored.Load(QString::number(id));
  ASSERT_EQ(Stored.Count(), 1);
  EXPECT_EQ(Stored.Get(0)->GetRecipientFull(), "bob@x.example");
  EXPECT_EQ(Stored.Get(0)->GetFromFull(), "Ann Home <ann@home.example>");
  EXPECT_FALSE(Form->FModified);
}

TEST_F(MessageEditFormTest, TypedLettersAreCompletedFromTheAccountsCollectedAddressesFirst)
{
  const TComposeAccount Account = Home();
  const TComposeAccount Other = AddComposeAccount(Vault.DB(), "Other", {{"O", "o@other.example"}});
  // The last argument tells a collected address (true) from a contact the user keeps (false). The
  // names are chosen so that the expected order differs from the order of creation and from a
  // plain alphabetical one.
  const int64_t Mine = AddComposeContact(Vault.DB(), "Zed Jones", "zed@x.example", true);
  const int64_t Theirs = AddComposeContact(Vault.DB(), "Joan Other", "joan@x.example", true);
  AddComposeContact(Vault.DB(), "Anna Majo", "anna@x.example", true);
  AddComposeContact(Vault.DB(), "John Contact", "john@x.example", false);
  AddComposeContact(Vault.DB(), "Mojo Contact", "mojo@x.example", false);
  AddCollectedGroup(Vault.DB(), Account.idAccount, {Mine});
  AddCollectedGroup(Vault.DB(), Other.idAccount, {Theirs});
  TMessageEditForm* Form = Edit(Account, {});
  ASSERT_NE(Form, nullptr);
  QStringList Entries;
  // For "jo" the expected order comes in three steps. Zed Jones leads because this account
  // collected it, although only the second word matches. Joan and John follow, whose names begin
  // with the letters, whether collected elsewhere or kept as a contact. Anna Majo and Mojo Contact
  // come last, having the letters only inside a word.
  Form->EdGetStrings("jo", Entries);
  EXPECT_EQ(Entries, (QStringList{"Zed Jones <zed@x.example>", "Joan Other <joan@x.example>",
                                  "John Contact <john@x.example>", "Anna Majo <anna@x.example>",
                                  "Mojo Contact <mojo@x.example>"}));
}

TEST_F(MessageEditFormTest, AContactsAddressIsNeverCollectedAndACollectedOneWithoutNameTakesTheName)
{
  const TComposeAccount Account = Home();
  AddComposeContact(Vault.DB(), "John Contact", "john@x.example", false);
  const int64_t Bare = AddComposeContact(Vault.DB(), QString(), "bare@x.example", true);
  TMessageEditForm* Form = Edit(Account, {});
  ASSERT_NE(Form, nullptr);
  // The address is written in capitals to show that case does not matter in the comparison. Null
  // is the answer for an address that already belongs to a contact, so callers have to test for it
  // before they use the result.
  EXPECT_EQ(Form->GetCollAdr(TMailAddress{"John", "JOHN@x.example"}), nullptr);
  TContact* Known = Form->GetCollAdr(TMailAddress{"Bea Bare", "bare@x.example"});
  ASSERT_NE(Known, nullptr);
  EXPECT_EQ(Known->GetidItem(), Bare);
  EXPECT_EQ(Known->FSubject, "Bea Bare");

  TContact* Group = Form->GetCollAdrGroup();
  // One address belongs to a contact and the other is new, so just the new one may be added. The
  // name given to the bare address above is stored along with it, which makes two collected names,
  // Bea Bare and New One.
  Form->AddToCollAdr(*Group, ParseMailAddresses(QStringLiteral("John <john@x.example>, New One <new@x.example>")));
  Form->StoreCollAdr(*Group);
  TContactList Collected(Vault.DB(), 0, true, false);
  Collected.LoadAll();
  QStringList Names;
  for (int I = 0; I < Collected.Count(); ++I)
    Names << Collected.Items(I)->FSubject;
  Names.sort();
  EXPECT_EQ(Names, (QStringList{"Bea Bare", "New One"}));
  // The group comes back typed as a plain TContact, and the cast relies on it being a
  // TContactGroup. It holds 1 entry: Bea Bare was looked up and named but never added to this
  // group.
  EXPECT_EQ(static_cast<TContactGroup*>(Group)->GetContacts().size(), 1);
}

TEST_F(MessageEditFormTest, TheSubjectDropDownListsSavedThenRememberedThenTheDialogEntry)
{
  const TComposeAccount Account = Home();
  SubjectOptions().SavedSubjects = {"Saved"};
  // Twelve subjects are remembered, more than the list will take, so that the limit is put to the
  // test.
  for (int I = 1; I <= 12; ++I)
    SubjectOptions().RememberedSubjects << QStringLiteral("Sent %1").arg(I);
  TMessageEditForm* Form = Edit(Account, "a@b.example?subject=Sent%203");
  ASSERT_NE(Form, nullptr);
  Form->SubjectCBDropDown();
  QStringList Entries;
  for (int I = 0; I < Form->SubjectCB->count(); ++I)
    Entries << Form->SubjectCB->itemText(I);
  // The 12 places are: Sent 3, the window's current subject, at 0; Saved at 1; nine further
  // entries at 2 to 10; and the dialog's entry at 11. The current subject is among the remembered
  // ones and still has to come first, because filling the list must not change what stands in the
  // edit field.
  ASSERT_EQ(Entries.size(), 1 + 10 + 1);
  EXPECT_EQ(Entries.first(), "Sent 3");
  EXPECT_EQ(Entries[1], "Saved");
  EXPECT_EQ(Entries.last(), GetLangStr(6233) + "...");
  EXPECT_EQ(Form->SubjectCB->currentIndex(), 0);
  EXPECT_EQ(Form->SubjectCB->currentText(), "Sent 3");
}

TEST_F(MessageEditFormTest, AReplyWithoutSubjectIsCaptionedAsAReply)
{
  const TComposeAccount Account = Home();
  // The type says reply but there is no source message, so no subject can be derived and the
  // caption has to come from the type. Once a subject is typed, the caption follows it.
  TMessageEditForm* Form = Edit(Account, {}, 0, rtReply);
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->windowTitle(), GetLangStr(6231));
  Form->SubjectCB->setEditText("Re: Plans");
  EXPECT_EQ(Form->windowTitle(), "Re: Plans");
  EXPECT_TRUE(Form->FModified);
}

TEST_F(MessageEditFormTest, AttachmentsNamedWithAFolderTakeTheFileAndAGoneFileIsLeftOut)
{
  const TComposeAccount Account = Home();
  const TempDir Folder;
  const QString Present = Folder.File("present.txt");
  QFile File(Present);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("file content");
  File.close();
  // Three kinds of attachment are handed over: one with its data loaded and a full path as its
  // name, one that has only the path of a file that does not exist, and one that lives in memory
  // under a bare name.
  TAttachmentList Given(Vault.DB(), 0);
  Given.AddNew()->LoadDataFromFile(Present);
  Given.Get(0)->SetFileName(Present);
  Given.AddNew()->SetFileName(Folder.File("gone.txt"));
  TAttachment* Loose = Given.AddNew();
  // QBuffer works on this array through a pointer, so the array has to outlive the buffer, and the
  // buffer has to be opened before anything can read from it.
  QByteArray Bytes("in memory");
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::ReadOnly);
  Loose->LoadDataFromStream(Buffer);
  Loose->SetFileName("note.txt");
  TMessageEditForm* Form =
    NewMailMessage(Vault.DB(), Account.idAccount, "Files", "See them", false, false, "bob@x.example", &Given);
  ASSERT_NE(Form, nullptr);
  QApplication::processEvents();
  TAttachmentList* Own = Form->Attachments();
  QMap<QString, QByteArray> Files;
  for (int I = 0; I < Own->Count(); ++I)
    Files.insert(Own->Get(I)->GetFileName(), Own->Get(I)->GetDataStream().data());
  // Comparing the whole map checks names, contents and the absence of gone.txt in one step,
  // whatever order the window keeps its attachments in. The path is cut from the first name: only
  // present.txt remains.
  EXPECT_EQ(Files, (QMap<QString, QByteArray>{{"present.txt", "file content"}, {"note.txt", "in memory"}}));
  EXPECT_EQ(Form->GetText(), "See them");
}

TEST_F(MessageEditFormTest, ClosingWithChangesAsksAndCancelKeepsTheWindow)
{
  const TComposeAccount Account = Home();
  TMessageEditForm* Form = Edit(Account, "a@b.example");
  ASSERT_NE(Form, nullptr);
  // A recipient that came with the opening call is no change. Only the text typed next makes the
  // window ask when it closes.
  EXPECT_FALSE(Form->FModified);
  Form->TextEd->insertPlainText("typed");
  TTestPrompt Prompt;
  Prompt.MessageAnswers = {IDCANCEL};
  // close() returns false when the window refuses the close event, which is how Cancel shows here.
  // The window stays in the list and can be closed again below with another answer.
  EXPECT_FALSE(Form->close());
  EXPECT_EQ(Prompt.Messages.size(), 1);
  EXPECT_EQ(MessageEditWindows().size(), 1);
  // Yes stores it as a draft and closes.
  Prompt.MessageAnswers = {IDYES};
  EXPECT_TRUE(Form->close());
  // The closed window is deleted later through a posted event. No event loop runs in a test, so
  // that deletion is carried out by this call.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Drafts), 1);
}

TEST_F(MessageEditFormTest, TheRecipientsPickerIsOffWhileContactsAreNotOffered)
{
  const TComposeAccount Account = Home();
  // The buttons take their state when a window opens, hence a new window for each value. The flag
  // need not be put back here, as TearDown restores the whole set of modules.
  for (const bool Offered : {false, true})
  {
    Params::Options.EnabledModules[Params::mContacts] = Offered;
    TMessageEditForm* Form = Edit(Account, {});
    ASSERT_NE(Form, nullptr);
    for (QToolButton* Button : {Form->RecipTBI, Form->ToBtn, Form->CcBtn, Form->BccBtn})
      EXPECT_EQ(Button->isEnabled(), Offered) << Button->objectName().toStdString();
    delete Form;
  }
}
}

namespace
{
// A message stored whole and one of which only the headers are stored, in the Inbox.
std::pair<int64_t, int64_t> StoreForwardSources(TDB& DB, const TComposeAccount& Account)
{
  // The ids come back with the whole message first. The second message ends at the blank line
  // after its headers, and this missing body is what makes it a stub. The colon in "Report: Q1" is
  // there for the file name check, since the name of the attached file may not contain one.
  return {StoreComposeMessage(DB, Account.idAccount, Account.Inbox,
                              "From: c@x.example\r\nSubject: Report: Q1\r\n\r\nThe whole report text.\r\n"),
          StoreComposeMessage(DB, Account.idAccount, Account.Inbox, "From: c@x.example\r\nSubject: Headers only\r\n\r\n")};
}

TEST_F(MessageEditFormTest, MessagesForwardedAsAttachmentsGoAsFilesAndOnlyWhenStoredWhole)
{
  const TComposeAccount Account = Home();
  const auto [Whole, Stub] = StoreForwardSources(Vault.DB(), Account);
  // Both ids are passed in the text, but the stub has nothing worth attaching and is left out, so
  // one file results. With a list of messages there is no single subject to take over, and the
  // subject is the bare "Fw: ".
  TMessageEditForm* Form =
    Edit(Account, QStringLiteral("?attachmessages=%1,%2").arg(Whole).arg(Stub), 0, rtForwardAsAttachment);
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->SubjectCB->currentText(), "Fw: ");
  ASSERT_EQ(Form->Attachments()->Count(), 1);
  TAttachment* File = Form->Attachments()->Get(0);
  EXPECT_TRUE(File->GetFileName().endsWith(".eml"));
  EXPECT_FALSE(File->GetFileName().contains(':'));
  EXPECT_TRUE(File->GetDataStream().data().contains("The whole report text."));
  EXPECT_TRUE(Form->GetText().isEmpty());

  // From a link the same text forwards nothing: the kind of message is not the link's to choose.
  TMessageEditForm* Linked = Edit(Account, QStringLiteral("?attachmessages=%1").arg(Whole));
  // Same text, but Edit's default type rtNone. The list of ids counts only together with
  // rtForwardAsAttachment, which the program passes as an argument of its own and never reads from
  // the text.
  ASSERT_NE(Linked, nullptr);
  EXPECT_EQ(Linked->Attachments()->Count(), 0);
}

TEST_F(MessageEditFormTest, OneMessageForwardedAsAnAttachmentGoesWholeUnderItsOwnSubject)
{
  const TComposeAccount Account = Home();
  const auto [Whole, Stub] = StoreForwardSources(Vault.DB(), Account);
  TMessageEditForm* Form = EditMailMessage(Vault.DB(), Account.idAccount, rtForwardAsAttachment, {}, 0, Whole);
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->SubjectCB->currentText(), "Fw: Report: Q1");
  ASSERT_EQ(Form->Attachments()->Count(), 1);
  EXPECT_TRUE(Form->Attachments()->Get(0)->GetFileName().endsWith(".eml"));
  EXPECT_TRUE(Form->Attachments()->Get(0)->GetDataStream().data().contains("The whole report text."));
  // The body is a new message's, with nothing of the source quoted.
  EXPECT_FALSE(Form->GetText().contains("report")) << Form->GetText().toStdString();
  EXPECT_TRUE(Form->ToTF->GetTags().isEmpty());

  // A single stub behaves like one in a list: the window opens all the same, just without an
  // attachment. A caller cannot take a non-null window as a sign that something was attached.
  TMessageEditForm* Headers = EditMailMessage(Vault.DB(), Account.idAccount, rtForwardAsAttachment, {}, 0, Stub);
  ASSERT_NE(Headers, nullptr);
  EXPECT_EQ(Headers->Attachments()->Count(), 0);
}

TEST_F(MessageEditFormTest, ADraftSavedTwiceIsOneMessageWithOneMessageIDAndItsSendTimeAsDate)
{
  const TComposeAccount Account = Home();
  TMessageEditForm* Form = Edit(Account, "bob@x.example?subject=Plans");
  ASSERT_NE(Form, nullptr);
  ASSERT_TRUE(Form->SaveMessage());
  const QString Id = Form->Message0()->GetHeaderValue("Message-ID");
  EXPECT_EQ(Id, QStringLiteral("<%1@home.example>").arg(Form->Message0()->GetidItem()));
  const TDateTime Later = TDateTime::FromQDateTime(QDateTime(QDate(2099, 1, 2), QTime(11, 0)));
  Form->FSendLaterTime = Later;
  Form->SubjectCB->setEditText("Plans, again");
  ASSERT_TRUE(Form->SaveMessage());
  EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Drafts), 1);
  TMessageList Stored(Vault.DB());
  Stored.Load(QString::number(Form->Message0()->GetidItem()));
  ASSERT_EQ(Stored.Count(), 1);
  EXPECT_EQ(Stored.Get(0)->GetHeaderValue("Message-ID"), Id);
  EXPECT_EQ(Stored.Get(0)->GetSubject(), "Plans, again");
  // The header keeps whole seconds, and the chosen time falls on a full hour, so the value comes
  // back exactly and can be compared without a tolerance.
  EXPECT_EQ(StrInternetToLocalDateTime(Stored.Get(0)->GetHeaderValue("Date")).Value(), Later.Value());
}

// Save as template files the message under the account's Templates folder (made when the
// account has none) and closes the window. A draft that becomes a template leaves Drafts and
// takes a Message-ID of its own; a template stays the same message under the same Message-ID,
// whether saved as template again or kept with Yes as its window closes.
TEST_F(MessageEditFormTest, SavingAsTemplateFilesTheMessageUnderTemplatesWithAMessageIDOfItsOwn)
{
  enum TStart
  {
    NewMessage,
    StoredDraft,
    Template,
  };
  const struct
  {
    const char* Name;
    // Start says what the window is opened on. CloseWithYes picks the way of saving: the close
    // question in place of the menu item.
    TStart Start;
    bool NoTemplatesFolder;
    bool CloseWithYes;
  } Cases[] = {
    {"a new message", NewMessage, false, false},
    {"a stored draft", StoredDraft, false, false},
    {"an account without Templates", NewMessage, true, false},
    {"a template saved as template", Template, false, false},
    {"a template kept as its window closes", Template, false, true},
  };
  for (const auto& Case : Cases)
  {
    // An address of each case's own: the window finds a template's account by its sender.
    const QString Domain = QStringLiteral("case%1.example").arg(&Case - Cases);
    // &Case - Cases is the case's index in the table, so the domains run from case0.example to
    // case4.example, and each also serves as the account's name. With one shared address a
    // template could be matched to an earlier case's account.
    const QString Address = "ann@" + Domain;
    const TComposeAccount Account = AddComposeAccount(Vault.DB(), Domain, {{"Ann Home", Address}});
    if (Case.NoTemplatesFolder)
    {
      // Setting the special folder to 0 and storing the account removes its link to Templates. The
      // save then has to make a folder, which the check further down recognises by an id different
      // from the account's first one.
      TMailAccountList Accounts(Vault.DB());
      Accounts.LoadAll();
      Accounts.FindAccount(Account.idAccount)->SetSpecialFolders(mftTemplates, 0);
      Accounts.FindAccount(Account.idAccount)->Store(false);
    }
    int64_t idEdit = 0;
    QString OldID;
    // A template exists in the vault before the window opens, with a Message-ID known in advance.
    // The other starts open on a mailto text with idEdit 0.
    if (Case.Start == Template)
    {
      OldID = "<t1@" + Domain + ">";
      idEdit = StoreComposeMessage(Vault.DB(), Account.idAccount, Account.Templates,
                                   "From: " + Address.toUtf8() + "\r\nSubject: Weekly\r\nMessage-ID: " + OldID.toUtf8() +
                                     "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nThe report\r\n");
    }
    TMessageEditForm* Form = Edit(Account, Case.Start == Template ? QStringLiteral("$$$template$$$") : "bob@x.example?subject=Weekly", idEdit);
    ASSERT_NE(Form, nullptr) << Case.Name;
    // The draft is saved through the window first. That gives it a row in Drafts, which has to be
    // gone afterwards, and a Message-ID, which has to be replaced.
    if (Case.Start == StoredDraft)
    {
      ASSERT_TRUE(Form->SaveMessage()) << Case.Name;
      OldID = Form->Message0()->GetHeaderValue("Message-ID");
    }
    // Read while the window lives, for saving as a template closes it. The text set next is also
    // the change that makes the window ask in the case closed with Yes.
    const int64_t Id = Form->Message0()->GetidItem();
    Form->SetText("The report, filled in");
    if (Case.CloseWithYes)
    {
      TTestPrompt Prompt;
      Prompt.MessageAnswers = {IDYES};
      EXPECT_TRUE(Form->close()) << Case.Name;
    }
    else
      Form->SaveTemplateMI->trigger();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(MessageEditWindows().isEmpty()) << Case.Name;

    TMailAccountList Accounts(Vault.DB());
    Accounts.LoadAll();
    const int32_t Templates = Accounts.FindAccount(Account.idAccount)->GetSpecialFolders(mftTemplates);
    ASSERT_NE(Templates, 0) << Case.Name;
    // The two sides are truth values: the folder's id has to differ exactly in the case that
    // started without a Templates folder, and has to be the same in the others.
    EXPECT_EQ(Case.NoTemplatesFolder, Templates != Account.Templates) << Case.Name;
    EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Drafts), 0) << Case.Name;
    TMessageList Stored(Vault.DB());
    Stored.LoadFromFolder(Templates, false);
    ASSERT_EQ(Stored.Count(), 1) << Case.Name;
    TMessage* Saved = Stored.Get(0);
    EXPECT_EQ(Saved->GetidItem(), Id) << Case.Name;
    EXPECT_TRUE(Saved->GetBodyText().contains("filled in")) << Case.Name;
    const QString ID = Saved->GetHeaderValue("Message-ID");
    // The part before the @ may hold hex digits, dots and the letter t. The domain is escaped
    // because a dot in a pattern would otherwise match any character.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[0-9A-F.t]+@") + QRegularExpression::escape(Domain) + ">$")
                  .match(ID)
                  .hasMatch())
      << Case.Name << " " << ID.toStdString();
    // A template keeps the ID it had. For a stored draft the new ID must differ from the saved
    // one; for a new message OldID is empty, so the check then only says that an ID was set.
    if (Case.Start == Template)
      EXPECT_EQ(ID, OldID) << Case.Name;
    else
      EXPECT_NE(ID, OldID) << Case.Name;
  }
}

// Each save checks the message's charset against the body: a charset that holds the text stays,
// one that would lose characters gives way to UTF-8, and the text comes back whole.
TEST_F(MessageEditFormTest, ASaveKeepsACharsetThatHoldsTheTextAndTakesUTF8ForOneThatDoesNot)
{
  // ISO-8859-1 has ü, ß and ö but no Ω, and windows-1251 has Cyrillic letters but no emoji. So the
  // first and third texts keep their charset and the other two end up as UTF-8.
  const struct
  {
    const char* Charset;
    const char* Text;
    const char* Stored;
  } Cases[] = {
    {"ISO-8859-1", "Grüße aus Köln", "ISO-8859-1"},
    {"ISO-8859-1", "Grüße, Ωmega и ñ", "UTF-8"},
    {"windows-1251", "Привет из Москвы", "windows-1251"},
    {"windows-1251", "Привет 😀", "UTF-8"},
  };
  const TComposeAccount Account = Home();
  for (const auto& Case : Cases)
  {
    TMessageEditForm* Form = Edit(Account, "bob@x.example?subject=Charset");
    ASSERT_NE(Form, nullptr) << Case.Text;
    // Put on the message directly, as if chosen earlier, before the text is set. The save is what
    // compares the two, so the result can be read only afterwards, and it is compared in capitals
    // because charset names ignore case.
    Form->Message0()->SetCharset(Case.Charset);
    Form->SetText(QString::fromUtf8(Case.Text));
    ASSERT_TRUE(Form->SaveMessage()) << Case.Text;
    EXPECT_EQ(Form->Message0()->GetCharset().toUpper(), QString(Case.Stored).toUpper()) << Case.Text;
    TMessageList Stored(Vault.DB());
    Stored.Load(QString::number(Form->Message0()->GetidItem()));
    ASSERT_EQ(Stored.Count(), 1) << Case.Text;
    EXPECT_EQ(Stored.Get(0)->GetCharset().toUpper(), QString(Case.Stored).toUpper()) << Case.Text;
    EXPECT_TRUE(Stored.Get(0)->GetBodyText().contains(QString::fromUtf8(Case.Text))) << Case.Text;
    delete Form;
  }
}

TEST_F(MessageEditFormTest, ASavedMessageAsksForAnswersAtTheSendingIdentitysReplyAddressOnly)
{
  const TComposeAccount Account = Home();
  TMessageEditForm* Form = Edit(Account, "bob@x.example");
  ASSERT_NE(Form, nullptr);
  ASSERT_TRUE(Form->SelectedIdentity());
  // The same message is saved twice, first with a reply address and then with none. The second
  // turn matters most: the header written by the first save has to be gone again, not merely left
  // unset for new messages.
  for (const QString& Reply : {QStringLiteral("team@home.example"), QString()})
  {
    Form->SelectedIdentity()->SetReply(Reply);
    ASSERT_TRUE(Form->SaveMessage());
    TMessageList Stored(Vault.DB());
    Stored.Load(QString::number(Form->Message0()->GetidItem()));
    ASSERT_EQ(Stored.Count(), 1);
    EXPECT_EQ(Stored.Get(0)->GetHeaderValue("Reply-To"), Reply);
  }
}

TEST_F(MessageEditFormTest, ShowCcShowsItsRowForTheRunAndGivesItTheKeyboard)
{
  const TComposeAccount Account = Home();
  TMessageEditForm* Form = Edit(Account, "a@b.example");
  ASSERT_NE(Form, nullptr);
  EXPECT_FALSE(Form->CcPan->isVisible());
  // Qt reports a focus widget only for the active window, so the window is activated before the
  // click that should move the keyboard into the row.
  Form->activateWindow();
  Form->ShowCcTBI->click();
  EXPECT_TRUE(Form->CcPan->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), Form->CcTF->TagEd);
  // Opened after the click in the first window: the Cc row shows here without one, because the
  // choice is static. The Bcc row was not chosen and stays hidden.
  TMessageEditForm* Next = Edit(Account, "a@b.example");
  EXPECT_TRUE(Next->CcPan->isVisible());
  EXPECT_FALSE(Next->BccPan->isVisible());
  // While the row always shows, its button is gone from the bar (or its extension menu); the
  // row's own close button hides it again, also for the windows after.
  const auto OnBar = [Next](QToolButton* Button) {
    // The lookup goes through the bar's actions because a button pushed into the extension menu of
    // a narrow bar is not visible itself, although its command is still offered. The action's own
    // visibility tells the two apart.
    auto* Bar = static_cast<QToolBar*>(Next->StdBB);
    for (QAction* Item : Bar->actions())
      if (Bar->widgetForAction(Item) == Button)
        return Item->isVisible();
    return false;
  };
  EXPECT_FALSE(OnBar(Next->ShowCcTBI));
  EXPECT_TRUE(OnBar(Next->ShowBccTBI));
  Next->findChild<QToolButton*>("CloseCcBtn")->click();
  EXPECT_FALSE(Next->CcPan->isVisible());
  EXPECT_TRUE(OnBar(Next->ShowCcTBI));
  EXPECT_FALSE(TMessageEditForm::ShowCcField);
  // The View menu's item switches the row the same way.
  Next->findChild<QAction*>("ShowBcc")->trigger();
  EXPECT_TRUE(Next->BccPan->isVisible());
  EXPECT_FALSE(OnBar(Next->ShowBccTBI));
}
}

namespace
{
TEST_F(MessageEditFormTest, TheSubjectCapitalisesSentencesButNotALetterTypedAfterADeletion)
{
  const TComposeAccount Account = Home();
  // Typing is a function and not a string, so that a case can mix letters with keys such as
  // Backspace. In the first case a capital comes at the very start and after the full stop:
  // "plans. next week" becomes "Plans. Next week".
  const struct
  {
    const char* Name;
    bool On;
    std::function<void(QLineEdit*)> Typing;
    QString Subject;
  } Cases[] = {
    {"sentences", true, [](QLineEdit* Edit) { QTest::keyClicks(Edit, "plans. next week"); }, "Plans. Next week"},
    {"switched off", false, [](QLineEdit* Edit) { QTest::keyClicks(Edit, "plans. next"); }, "plans. next"},
    {"after Backspace",
     true,
     [](QLineEdit* Edit) {
       // After the x is deleted the field is empty again, so the i stands at the start of a
       // sentence and would normally be raised. The deletion just before it has to prevent that,
       // which lets a user correct an unwanted capital.
       QTest::keyClicks(Edit, "x");
       QTest::keyClick(Edit, Qt::Key_Backspace);
       QTest::keyClicks(Edit, "iPhone");
     },
     "iPhone"},
    {"after Delete",
     true,
     [](QLineEdit* Edit) {
       // The same through the Delete key, which needs the caret in front of the letter, hence Home
       // first.
       QTest::keyClicks(Edit, "x");
       QTest::keyClick(Edit, Qt::Key_Home);
       QTest::keyClick(Edit, Qt::Key_Delete);
       QTest::keyClicks(Edit, "eBay");
     },
     "eBay"},
  };
  for (const auto& Case : Cases)
  {
    // A program-wide switch, set before the window of this case opens and turned off after the
    // loop so that other typing tests get their letters as typed.
    AutoCapitalize = Case.On;
    TMessageEditForm* Form = Edit(Account, "a@b.example");
    ASSERT_NE(Form, nullptr);
    QLineEdit* Subject = Form->SubjectCB->lineEdit();
    Subject->setFocus();
    Case.Typing(Subject);
    EXPECT_EQ(Form->SubjectCB->currentText(), Case.Subject) << Case.Name;
    delete Form;
  }
  AutoCapitalize = false;
}
}

namespace
{
TEST_F(MessageEditFormTest, TabGoesFromTheSubjectIntoTheBodyAndShiftTabBack)
{
  const TComposeAccount Account = Home();
  TMessageEditForm* Form = Edit(Account, "a@b.example");
  ASSERT_NE(Form, nullptr);
  Form->activateWindow();
  Form->SubjectCB->setFocus();
  // The key goes to the line edit inside the box, since that child is what holds the keyboard
  // while a subject is typed.
  QTest::keyClick(Form->SubjectCB->lineEdit(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Form->TextEd);
  // Qt reports Shift+Tab as a key of its own, Key_Backtab, with Shift held. The focus may land on
  // the box or on its inner line edit, and the next check accepts either.
  QTest::keyClick(Form->TextEd, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(Form->SubjectCB->hasFocus() || Form->SubjectCB->lineEdit()->hasFocus());
  // A tab typed into the text stays out of it.
  EXPECT_FALSE(Form->GetText().contains('\t'));
}
}

namespace
{
// Installed, the window is the program's mail window: "send by e-mail" and a mailto link open
// it while the vault has a mail account, and leave the desktop's mail program the address
// without one.
TEST_F(MessageEditFormTest, SendByEMailAndMailtoLinksOpenTheWindowOnlyWithAMailAccount)
{
  // The lambda below holds a reference to this pointer, not a copy of its value. Setting it to
  // null later therefore acts like closing the vault for everything that was given CurrentDB.
  TDB* Current = &Vault.DB();
  const std::function<TDB*()> CurrentDB = [&Current] { return Current; };
  // Before any account the link is the desktop's, and so is "send by e-mail".
  EXPECT_FALSE(ComposeMailto(CurrentDB, "mailto:carl@x.example"));
  InstallComposeWindows(CurrentDB);
  const TComposeAccount Account = Home();

  SendMail(&Vault.DB(), "Report", "See the report.", "bob@x.example", 0);
  ASSERT_EQ(MessageEditWindows().size(), 1);
  EXPECT_EQ(MessageEditWindows().last()->SubjectCB->currentText(), "Report");
  EXPECT_EQ(MessageEditWindows().last()->GetText(), "See the report.");

  // The link's window opens once the click is over.
  EXPECT_TRUE(ComposeMailto(CurrentDB, "mailto:carl%40x.example?subject=Hi"));
  // Still 1: ComposeMailto has only accepted the link and posted the opening. Its true result
  // means the program takes the address, not that a window exists already; the window appears with
  // the event pass that follows.
  EXPECT_EQ(MessageEditWindows().size(), 1);
  QApplication::processEvents();
  ASSERT_EQ(MessageEditWindows().size(), 2);
  EXPECT_EQ(MessageEditWindows().last()->ToTF->Tags(), QStringList{"carl@x.example"});
  EXPECT_FALSE(ComposeMailto(CurrentDB, "https://x.example"));

  // Without an open vault the desktop takes the address.
  Current = nullptr;
  EXPECT_FALSE(ComposeMailto(CurrentDB, "mailto:carl@x.example"));
  QApplication::processEvents();
  EXPECT_EQ(MessageEditWindows().size(), 2);
}
}

namespace
{
TEST_F(MessageEditFormTest, EscapeClosesAnOpenCompletionListBeforeTheWindow)
{
  const TComposeAccount Account = Home();
  AddComposeContact(Vault.DB(), "John Example", "john@x.example", true);
  TMessageEditForm* Form = Edit(Account, "a@b.example");
  ASSERT_NE(Form, nullptr);
  Form->activateWindow();
  Form->ToTF->TagEd->setFocus();
  // Typed through key events, because the list opens in answer to typing. The contact added above
  // is what "jo" matches.
  QTest::keyClicks(Form->ToTF->TagEd, "jo");
  ASSERT_TRUE(Form->ToTF->PopListForm() && Form->ToTF->PopListForm()->isVisible());
  QTest::keyClick(Form->ToTF->TagEd, Qt::Key_Escape);
  EXPECT_EQ(MessageEditWindows().size(), 1);
  EXPECT_FALSE(Form->ToTF->PopListForm() && Form->ToTF->PopListForm()->isVisible());
  // The list closed, Escape closes the window (nothing typed is lost: the question comes).
  TTestPrompt Prompt;
  // The letters typed into To count as a change, so the second Escape brings up the question, and
  // No lets the window go without a draft.
  Prompt.MessageAnswers = {IDNO};
  QTest::keyClick(Form->ToTF->TagEd, Qt::Key_Escape);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(MessageEditWindows().isEmpty());
}

// A message opened from a file is stored as a temporary copy (parent -2) to be answered: the
// reply's window deletes it as it closes, and leaves an ordinary source alone.
TEST_F(MessageEditFormTest, TheTemporaryCopyAnsweredGoesWithTheWindowAndAStoredSourceStays)
{
  const TComposeAccount Account = Home();
  for (const bool Temporary : {true, false})
  {
    const int64_t Source =
      StoreComposeMessage(Vault.DB(), Account.idAccount, Temporary ? Account.Drafts : Account.Inbox,
                          "From: Dee <dee@x.example>\r\nTo: ann@home.example\r\nSubject: File\r\n\r\nHi\r\n");
    if (Temporary)
    {
      TMessageList Copy(Vault.DB());
      Copy.Load(QString::number(Source));
      ASSERT_EQ(Copy.Count(), 1);
      // Only the parent marks the copy as temporary. The folder, Drafts, does not, so an ordinary
      // message could not be told from it by its place.
      Copy.Get(0)->SetidParent(TMessageEditForm::TemporaryCopyParent);
      Copy.Get(0)->Store(false, true, true);
    }
    TMessageEditForm* Form = EditMailMessage(Vault.DB(), Account.idAccount, rtReply, {}, 0, Source);
    ASSERT_NE(Form, nullptr) << Temporary;
    QApplication::processEvents();
    // The reply itself is thrown away with No. The source's fate may not depend on whether the
    // reply was kept, only on the parent it was stored with.
    TTestPrompt Prompt;
    Prompt.MessageAnswers = {IDNO};
    EXPECT_TRUE(Form->close()) << Temporary;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(MessageEditWindows().isEmpty());
    // Counted by a query on the view, so the answer comes from the vault and not from an object
    // still in memory: 0 for the temporary copy, 1 for the Inbox message.
    EXPECT_EQ(Vault.DB().ReadFieldAsInt64("select count(*) from MessageView where idMessage=:P0", Source),
              Temporary ? 0 : 1)
      << Temporary;
  }
}

// Files added to a new message are a change the close asks about; a file removed from a stored
// draft is gone from the vault at once, and the draft's row tells its size without it, whether
// it was removed on the chip strip or on the Attachments list page.
TEST_F(MessageEditFormTest, AddedOrRemovedFilesAreAChangeAndAStoredDraftsSizeFollows)
{
  const TComposeAccount Account = Home();
  const TempDir Folder;
  const QString Big = Folder.File("big.txt");
  // 20000 bytes are large enough to stand out from headers and text when the draft's size is
  // compared below.
  WriteFile(Big, QByteArray(20000, 'x'));
  TMessageEditForm* New = Edit(Account, "a@b.example");
  ASSERT_NE(New, nullptr);
  New->AttachmFilesFrame1->AddFiles({Big}, TAttachmentsFrame::amAttach, false);
  EXPECT_EQ(New->Attachments()->Count(), 1);
  EXPECT_TRUE(New->FModified);
  delete New;

  const struct
  {
    const char* Where;
    std::function<void(TMessageEditForm&)> Remove;
  } Cases[] = {
    {"chip strip", [](TMessageEditForm& Form) { Form.AttachmFilesFrame1->DeleteExecute(0); }},
    {"list page",
     [](TMessageEditForm& Form) {
       // The list page deletes what is selected, so the file has to be selected first. The chip
       // strip in the case above takes the index of the file directly.
       Form.AttachmFilesFrame2->Select({Form.Attachments()->Get(0)});
       Form.AttachmFilesFrame2->DeleteBtnClick();
     }},
  };
  for (const auto& Case : Cases)
  {
    // The draft is written out as raw MIME because it has to be in the vault with its file before
    // a window opens. Encoded in base64 the 20000 bytes take 26668 characters, four for every
    // three bytes.
    const int64_t Draft = StoreComposeMessage(
      Vault.DB(), Account.idAccount, Account.Drafts,
      "From: ann@home.example\r\nTo: bob@x.example\r\nSubject: Files\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nSee the file\r\n"
      "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=big.txt\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
        QByteArray(20000, 'x').toBase64() + "\r\n--b--\r\n");
    const auto StoredSize = [&] {
      return Vault.DB().ReadFieldAsInt64("select MsgSize from MessageView where idMessage=:P0", Draft);
    };
    const int64_t Before = StoredSize();
    TMessageEditForm* Form = Edit(Account, {}, Draft);
    ASSERT_NE(Form, nullptr) << Case.Where;
    ASSERT_EQ(Form->Attachments()->Count(), 1) << Case.Where;
    TTestPrompt Prompt;
    // Queued in case the removal is put to the user, since it takes effect in the vault at once
    // and cannot be undone by closing without a save.
    Prompt.MessageAnswers = {IDYES};
    Case.Remove(*Form);
    EXPECT_EQ(Form->Attachments()->Count(), 0) << Case.Where;
    EXPECT_TRUE(Form->FModified) << Case.Where;
    EXPECT_EQ(Vault.DB().ReadFieldAsInt64("select count(*) from AttachmentNameView where idParent=:P0", Draft), 0)
      << Case.Where;
    EXPECT_GT(Before, 20000) << Case.Where;
    EXPECT_GT(StoredSize(), 0) << Case.Where;
    // Nothing has been saved since the removal, yet the row already tells a size smaller by more
    // than the file's 20000 bytes. It stays above 0 because headers and text remain.
    EXPECT_LT(StoredSize(), Before - 20000) << Case.Where;
    delete Form;
  }
}

// The size the user gives a compose window is the next one's, unless it is larger than the
// screen; the size the window opens with is no choice of the user's.
TEST_F(MessageEditFormTest, AResizedWindowKeepsItsBoundsForTheRunUnlessLargerThanTheScreen)
{
  const TComposeAccount Account = Home();
  TMessageEditForm* Form = Edit(Account, "a@b.example");
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(TMessageForm::MailWindowBounds.Width(), 0) << "the opening size was kept";
  const QRect Screen = Form->screen()->geometry();
  const struct
  {
    const char* Name;
    QSize Size;
    // The size expected after this case. The cases build on one another: a size that is refused
    // leaves the previous one in place, so the last two both expect what the second case stored,
    // and changing their order would change the values.
    QSize Kept;
  } Cases[] = {
    {"smaller", {420, 360}, {420, 360}},
    {"the screen's size and the frame's room", Screen.size() + QSize(6, 6), Screen.size() + QSize(6, 6)},
    {"wider than the screen", {Screen.width() + 40, 360}, Screen.size() + QSize(6, 6)},
    {"taller than the screen", {420, Screen.height() + 40}, Screen.size() + QSize(6, 6)},
  };
  for (const auto& Case : Cases)
  {
    // The size is recorded when the window handles its resize event, so events are run before the
    // bounds are read. The two refused sizes exceed the screen by 40 pixels in one direction, well
    // past the 6 allowed for the frame.
    Form->resize(Case.Size);
    QApplication::processEvents();
    EXPECT_EQ(QSize(TMessageForm::MailWindowBounds.Width(), TMessageForm::MailWindowBounds.Height()), Case.Kept)
      << Case.Name;
  }
}

// The Send button is as wide as its caption needs, in a language whose caption is long too.
TEST_F(MessageEditFormTest, TheSendButtonFitsItsCaptionAndOffersSendLaterInItsMenu)
{
  const TComposeAccount Account = Home();
  int Widths[2] = {};
  int Captions[2] = {};
  const char* Texts[2] = {"&Send", "Send this message &now"};
  for (int I = 0; I < 2; ++I)
  {
    // Lives for one turn, so each window sees its own caption for text 17267. LanguageChanged
    // makes the button take it up and work out its width again.
    TTestLanguage Own{{}, {{17267, Texts[I]}}};
    TMessageEditForm* Form = Edit(Account, "a@b.example");
    ASSERT_NE(Form, nullptr);
    Form->LanguageChanged();
    Widths[I] = Form->SendBtn->width();
    // The & only marks the letter for the keyboard and is not drawn, so it is removed before the
    // caption is measured.
    Captions[I] = Form->SendBtn->fontMetrics().horizontalAdvance(QString(Texts[I]).remove(u'&'));
    EXPECT_EQ(Form->SendBtn->font().pixelSize(), SPix(Form, 12));
    EXPECT_GT(Widths[I], Captions[I]) << Texts[I];
    EXPECT_TRUE(Form->Send->isEnabled());
    EXPECT_TRUE(Form->SendLater->isEnabled());
    ASSERT_NE(Form->SendBtn->menu(), nullptr);
    EXPECT_TRUE(Form->SendBtn->menu()->actions().contains(Form->SendLater));
    delete Form;
  }
  // Both buttons have the same room around the caption, so the difference of their widths has to
  // equal that of the captions. This holds for any font or scale, unlike a fixed number of pixels.
  EXPECT_EQ(Widths[1] - Widths[0], Captions[1] - Captions[0]);
}

// Replies over a source message in the Inbox: sent by Dee to the user, Bob and, in copy, the
// user's other address and Cy.
class MessageEditFormReplyTest : public MessageEditFormTest
{
protected:
  // Adds the one option these tests change and then hands on to the base class, which deletes the
  // windows and restores the rest. Without that call, windows would outlive their vault.
  void TearDown() override
  {
    TMessageEditForm::DontQuoteOriginal = false;
    MessageEditFormTest::TearDown();
  }
  TMessageEditForm* Reply(TReplyType Type, const QByteArray& From = "Dee <dee@x.example>")
  {
    // Each call adds an account and a source message of its own, so calls in a loop do not share a
    // source. Both of the user's addresses are identities of this one account, and both are among
    // the recipients, which is what the tests on replying to all need. In the window, message 0 is
    // the answer and message 1 the source.
    Account = AddComposeAccount(Vault.DB(), "Home", {{"Ann Home", "ann@home.example"}, {"Ann Work", "ann@work.example"}});
    const int64_t Source = StoreComposeMessage(
        Vault.DB(), Account.idAccount, Account.Inbox,
        "From: " + From + "\r\nTo: Ann Home <ann@home.example>, Bob <bob@x.example>\r\n"
        "Cc: ann@work.example, Cy <cy@x.example>\r\nSubject: Plans\r\nMessage-ID: <s1@x.example>\r\n"
        "References: <s0@x.example>\r\nDate: Mon, 1 Jun 2026 10:10:00 +0000\r\n\r\nHi\r\n\r\nBye\r\n");
    TMessageEditForm* Form = EditMailMessage(Vault.DB(), Account.idAccount, Type, {}, 0, Source);
    QApplication::processEvents();
    return Form;
  }
  TComposeAccount Account;
};

TEST_F(MessageEditFormReplyTest, APlainReplyQuotesEveryLineUnderTheHeaderAndAnswersTheSender)
{
  TMessageEditForm* Form = Reply(rtReply);
  ASSERT_NE(Form, nullptr);
  EXPECT_TRUE(Form->FTextMode);
  const QStringList Lines = Form->GetText().split('\n');
  // Asserted and not merely expected, because the lines below read entries 0 to 5 and would go
  // past the end of a shorter list.
  ASSERT_GE(Lines.size(), 6) << Form->GetText().toStdString();
  EXPECT_EQ(Lines.mid(0, 2), QStringList({"", ""}));
  // Only the end is compared: the date and time before it depend on the machine's format and time
  // zone. Two empty lines above leave room for the answer, and the empty line of the source is
  // quoted as a bare ">".
  EXPECT_TRUE(Lines[2].endsWith("Dee <dee@x.example> wrote:")) << Form->GetText().toStdString();
  EXPECT_EQ(Lines.mid(3, 3), QStringList({">Hi", ">", ">Bye"}));
  EXPECT_EQ(Form->ToTF->Tags(), QStringList{"Dee <dee@x.example>"});
  EXPECT_TRUE(Form->CcTF->GetTags().isEmpty());
  EXPECT_EQ(Form->SubjectCB->currentText(), "Re: Plans");
  EXPECT_FALSE(Form->FModified);
}

// An answer to a message whose remote pictures the user lets show, shows them too once saved;
// an answer to one whose pictures are held back holds its own back.
TEST_F(MessageEditFormReplyTest, AReplyShowsRemotePicturesOnlyWhereItsSourceDoes)
{
  const auto Reset = qScopeGuard([] { ResetShownImages(); });
  for (const bool Shown : {false, true})
  {
    ResetShownImages();
    TMessageEditForm* Form = Reply(rtReply);
    ASSERT_NE(Form, nullptr);
    // The source is marked after the reply has opened and before it is saved. So it is the state
    // at the time of saving that passes from message 1 to the answer.
    if (Shown)
      ShowImagesAddMsgID(Form->Messages().Get(1)->GetMessageID());
    ASSERT_TRUE(Form->SaveMessage());
    TMessage* Saved = Form->Message0();
    // HideImages returns true when pictures are held back, the opposite of Shown. The guard above
    // clears the list of shown messages at the end, however the test leaves.
    EXPECT_EQ(HideImages(Vault.DB(), Saved->GetMessageID(), "ann@home.example"), !Shown) << Shown;
    delete Form;
  }
}

TEST_F(MessageEditFormReplyTest, AReplyStoresItsThreadingHeaders)
{
  TMessageEditForm* Form = Reply(rtReply);
  ASSERT_NE(Form, nullptr);
  ASSERT_TRUE(Form->SaveMessage());
  TMessageList Stored(Vault.DB());
  Stored.Load(QString::number(Form->Message0()->GetidItem()));
  ASSERT_EQ(Stored.Count(), 1);
  EXPECT_EQ(Stored.Get(0)->GetHeaderValue("In-Reply-To"), "<s1@x.example>");
  // The chain is the source's own References followed by its Message-ID: s0, then s1. In-Reply-To
  // names the source alone.
  EXPECT_EQ(Stored.Get(0)->GetHeaderValue("References"), "<s0@x.example> <s1@x.example>");
}

TEST_F(MessageEditFormReplyTest, OnlyASilentForwardIsMarkedAndItKeepsTheThreadingHeaders)
{
  // An ordinary forward starts a conversation of its own and has neither header, whereas a silent
  // one stays in the source's thread like a reply and adds the mark. An empty string stands for a
  // header that is not there.
  const struct
  {
    TReplyType Type;
    QString Mark, InReplyTo;
  } Cases[] = {
      {rtForwardSilent, "1", "<s1@x.example>"},
      {rtForward, "", ""},
      {rtReply, "", "<s1@x.example>"},
  };
  for (const auto& Case : Cases)
  {
    TMessageEditForm* Form = Reply(Case.Type);
    ASSERT_NE(Form, nullptr) << Case.Type;
    ASSERT_TRUE(Form->SaveMessage()) << Case.Type;
    TMessageList Stored(Vault.DB());
    Stored.Load(QString::number(Form->Message0()->GetidItem()));
    ASSERT_EQ(Stored.Count(), 1) << Case.Type;
    EXPECT_EQ(Stored.Get(0)->GetHeaderValue("X-ZELK-SILENT-FORWARD"), Case.Mark) << Case.Type;
    EXPECT_EQ(Stored.Get(0)->GetHeaderValue("In-Reply-To"), Case.InReplyTo) << Case.Type;
    delete Form;
  }
}

TEST_F(MessageEditFormReplyTest, WithoutQuotingTheReplyHoldsNoHeaderAndNoSourceText)
{
  // Set before Reply, since the body is put together while the window opens. "wrote" is part of
  // the header line given by text 6212, so its absence shows that the header is gone along with
  // the quote.
  TMessageEditForm::DontQuoteOriginal = true;
  TMessageEditForm* Form = Reply(rtReply);
  ASSERT_NE(Form, nullptr);
  EXPECT_FALSE(Form->GetText().contains("wrote")) << Form->GetText().toStdString();
  EXPECT_FALSE(Form->GetText().contains("Hi")) << Form->GetText().toStdString();
}

TEST_F(MessageEditFormReplyTest, ReplyingToAllCopiesTheOthersButNeitherOfTheUsersAddresses)
{
  TMessageEditForm* Form = Reply(rtReplyToAll);
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->ToTF->Tags(), QStringList{"Dee <dee@x.example>"});
  EXPECT_EQ(Form->CcTF->Tags(), QStringList({"Cy <cy@x.example>", "Bob <bob@x.example>"}));
  EXPECT_TRUE(Form->CcPan->isVisible());
}

TEST_F(MessageEditFormReplyTest, ReplyingToAllToTheUsersOwnMessageSwitchesToTheIdentityThatSentIt)
{
  TMessageEditForm* Form = Reply(rtReplyToAll, "Ann Work <ann@work.example>");
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->SelectedIdentity()->GetEmail(), "ann@work.example");
  EXPECT_EQ(Form->ToTF->Tags(), QStringList{"Ann Home <ann@home.example>"}) << "the first other To recipient";
  EXPECT_EQ(Form->CcTF->Tags(), QStringList({"Cy <cy@x.example>", "Bob <bob@x.example>"}));
}

TEST_F(MessageEditFormReplyTest, AForwardKeepsTheRecipientsEmptyAndListsTheSource)
{
  TMessageEditForm* Form = Reply(rtForward);
  ASSERT_NE(Form, nullptr);
  EXPECT_TRUE(Form->ToTF->GetTags().isEmpty());
  EXPECT_EQ(Form->SubjectCB->currentText(), "Fw: Plans");
  EXPECT_TRUE(Form->GetText().contains("Dee <dee@x.example>")) << Form->GetText().toStdString();
  // A forward gives the source's text as it is, without ">" before the lines, and nothing may
  // follow it.
  EXPECT_TRUE(Form->GetText().endsWith("Hi\n\nBye")) << Form->GetText().toStdString();
  EXPECT_TRUE(Form->FInReplyTo.isEmpty());
}

TEST_F(MessageEditFormTest, AForwardCarriesEveryAttachmentAndAReplyOnlyTheInlinePicturesOnce)
{
  const TComposeAccount Account = Home();
  // A PDF, a picture shown in the text, and the same picture again under its content id.
  const QByteArray Picture = "Content-Type: image/png; name=\"dot.png\"\r\nContent-ID: <dot1>\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n";
  const int64_t Source = StoreComposeMessage(
      Vault.DB(), Account.idAccount, Account.Inbox,
      "From: Dee <dee@x.example>\r\nTo: ann@home.example\r\nSubject: Files\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n"
      "<p>See <img src=\"cid:dot1\"></p>\r\n"
      "--b\r\nContent-Type: application/pdf; name=\"plan.pdf\"\r\nContent-Disposition: attachment; "
      "filename=\"plan.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--b\r\n" +
          Picture + "--b\r\n" + Picture + "--b--\r\n");
  // The source has an HTML body, a PDF, and the same picture twice under one content id. A reply
  // needs the picture its text shows but not the PDF; a forward takes both. In either case the two
  // copies of the picture come to one.
  const struct
  {
    TReplyType Type;
    QStringList Names;
  } Cases[] = {
      {rtReply, {"dot.png"}},
      {rtReplyToAll, {"dot.png"}},
      {rtForward, {"dot.png", "plan.pdf"}},
      {rtForwardSilent, {"dot.png", "plan.pdf"}},
  };
  for (const auto& Case : Cases)
  {
    TMessageEditForm* Form = EditMailMessage(Vault.DB(), Account.idAccount, Case.Type, {}, 0, Source);
    ASSERT_NE(Form, nullptr);
    QStringList Names;
    for (int I = 0; I < Form->Attachments()->Count(); ++I)
    {
      Names << Form->Attachments()->Get(I)->GetFileName();
      // A name alone would also be there for an attachment whose data was never loaded, so the
      // size is checked for each.
      EXPECT_GT(Form->Attachments()->Get(I)->GetDataStream().size(), 0) << Case.Type;
    }
    Names.sort();
    EXPECT_EQ(Names, Case.Names) << Case.Type;
    delete Form;
  }
}
}

namespace
{
// The status column of a stored message.
// Runs the posted events, the deletion of closed windows too.
void Flush()
{
  // The order matters: running the events can close a window, and only then is its deletion posted
  // for the second call to carry out.
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int StoredStatus(TDB& DB, int64_t idMessage)
{
  TMessageList Stored(DB);
  Stored.Load(QString::number(idMessage));
  // Anything but exactly one message gives -1, so a comparison with an expected status fails
  // cleanly and does not read an entry that is not there. The list is loaded anew each time, never
  // taken from a window.
  return Stored.Count() == 1 ? int(Stored.Get(0)->GetMessageStatus()) : -1;
}

TEST_F(MessageEditFormTest, SendNeedsARecipientWithValidAddressesAndTakesTypedText)
{
  const TTestLanguage Texts{{}, {{6223, "No recipient"}, {6211, "Invalid: %s"}}};
  const TComposeAccount Account = Home();
  // The fields are filled one by one so that each case differs in one point: no recipient, a
  // domain without a dot, a blind copy alone, and an address still being typed. The last two have
  // to be sent without a question.
  const struct
  {
    const char* Name;
    QString To, Cc, Bcc, Typed;
    QString Shown;  // the start of the text shown; empty: sent
  } Cases[] = {
    {"no recipient", {}, {}, {}, {}, "No recipient"},
    {"an address without domain", "bob@x.example", "x@y", {}, {}, "Invalid: x@y"},
    {"only Bcc", {}, {}, "bob@x.example", {}, {}},
    {"typed but not confirmed", {}, {}, {}, "carl@x.example", {}},
  };
  for (const auto& Case : Cases)
  {
    TTestPrompt Prompt;
    TMessageEditForm* Form = Edit(Account, {});
    ASSERT_NE(Form, nullptr) << Case.Name;
    Form->ToTF->SetTags(Case.To);
    Form->CcTF->SetTags(Case.Cc);
    Form->BccTF->SetTags(Case.Bcc);
    // Text set in the editor itself is not a tag yet. Sending has to take it in as if the user had
    // confirmed it.
    Form->ToTF->TagEd->setPlainText(Case.Typed);
    // Goes null by itself once the window is deleted. After a successful send Form points to
    // nothing, so it may be used only in the branch where this pointer is still set.
    const QPointer<TMessageEditForm> Window(Form);
    Form->SendClick(false);
    Flush();
    if (Case.Shown.isEmpty())
    {
      EXPECT_TRUE(Prompt.Messages.isEmpty()) << Case.Name << Prompt.Messages.join('|').toStdString();
      EXPECT_TRUE(Window.isNull()) << Case.Name;
    }
    else
    {
      ASSERT_EQ(Prompt.Messages.size(), 1) << Case.Name;
      EXPECT_TRUE(Prompt.Messages[0].contains(Case.Shown)) << Case.Name << Prompt.Messages[0].toStdString();
      ASSERT_FALSE(Window.isNull()) << Case.Name;
      EXPECT_FALSE(Form->FSending) << Case.Name;
      delete Form;
    }
  }
  TMessageList Outbox(Vault.DB());
  Outbox.LoadFromFolder(Account.Outbox, false);
  // Two of the four cases are sent. To and Bcc are joined per message because each has only one of
  // the two, and the empty one adds nothing.
  ASSERT_EQ(Outbox.Count(), 2);
  QStringList Recipients;
  for (int I = 0; I < Outbox.Count(); ++I)
    Recipients << Outbox.Get(I)->GetHeaderValue("To") + Outbox.Get(I)->GetHeaderValue("Bcc");
  Recipients.sort();
  EXPECT_EQ(Recipients, (QStringList{"bob@x.example", "carl@x.example"}));
  EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Drafts), 0);
}

TEST_F(MessageEditFormTest, ASentDraftLeavesDraftsForTheOutboxAsTheSameMessage)
{
  const TComposeAccount Account = Home();
  TMessageEditForm* Form = Edit(Account, "bob@x.example?subject=Plans");
  ASSERT_NE(Form, nullptr);
  ASSERT_TRUE(Form->SaveMessage());
  // Read before sending, as the window is gone once the deletions have run. The same number in the
  // Outbox proves that the message was moved there and not copied.
  const int64_t Id = Form->Message0()->GetidItem();
  EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Drafts), 1);
  Form->SendClick(false);
  Flush();
  EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Drafts), 0);
  TMessageList Outbox(Vault.DB());
  Outbox.LoadFromFolder(Account.Outbox, false);
  ASSERT_EQ(Outbox.Count(), 1);
  EXPECT_EQ(Outbox.Get(0)->GetidItem(), Id);
  EXPECT_EQ(Outbox.Get(0)->GetSubject(), "Plans");
  EXPECT_TRUE(MessageEditWindows().isEmpty());
}

// The keyboard sends too: Alt and the caption's marked letter, from wherever the focus is.
TEST_F(MessageEditFormTest, AltAndTheSendButtonsLetterSendTheMessage)
{
  const TTestLanguage Own{{}, {{17267, "&Send"}}};
  const TComposeAccount Account = Home();
  TMessageEditForm* Form = Edit(Account, "bob@x.example?subject=Plans");
  ASSERT_NE(Form, nullptr);
  Form->LanguageChanged();
  Form->activateWindow();
  // Shortcuts are matched only in the active window, so the test cannot go on before the window
  // system has made this one active. The subject then gets the keyboard, to show that the button
  // does not need it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
  Form->SubjectCB->setFocus();
  const QPointer<TMessageEditForm> Window(Form);
  // Through the window, as the system delivers keys: shortcuts are matched on that way.
  QTest::keyClick(Form->windowHandle(), Qt::Key_S, Qt::AltModifier);
  // The button shows itself pressed for a moment before it clicks.
  EXPECT_TRUE(WaitUntil([&] {
    Flush();
    return Window.isNull();
  }))
    << "the window stayed open";
  TMessageList Outbox(Vault.DB());
  Outbox.LoadFromFolder(Account.Outbox, false);
  ASSERT_EQ(Outbox.Count(), 1);
  EXPECT_EQ(Outbox.Get(0)->GetSubject(), "Plans");
}

TEST_F(MessageEditFormTest, AMentionedAttachmentThatIsMissingAsksBeforeSending)
{
  const TComposeAccount Account = Home();
  TMessageEditForm::CheckForgottenAttachments = true;
  // The word "attached" in the user's own lines raises the question, while in a line quoted with
  // ">" it does not. The queued answer of the third case is therefore never used, and Asked is
  // false there.
  const struct
  {
    const char* Name;
    QString Body;
    int Answer;
    bool Asked, Sent;
  } Cases[] = {
    {"mentioned, kept back", "The plan is attached.", IDNO, true, false},
    {"mentioned, sent anyway", "The plan is attached.", IDYES, true, true},
    {"only in a quoted line", "Thanks\n> the plan is attached", IDNO, false, true},
  };
  // A running total, because the Outbox is not emptied between the cases: it reads 0 after the
  // first case, 1 after the second and 2 after the third.
  int Sent = 0;
  for (const auto& Case : Cases)
  {
    TTestPrompt Prompt;
    Prompt.MessageAnswers = {Case.Answer};
    TMessageEditForm* Form = Edit(Account, "bob@x.example?subject=Plans");
    ASSERT_NE(Form, nullptr) << Case.Name;
    Form->SetText(Case.Body);
    const QPointer<TMessageEditForm> Window(Form);
    Form->SendClick(false);
    Flush();
    EXPECT_EQ(Prompt.Messages.size(), Case.Asked ? 1 : 0) << Case.Name;
    Sent += Case.Sent ? 1 : 0;
    EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Outbox), Sent) << Case.Name;
    if (!Case.Sent)
      delete Form;
  }
}

TEST_F(MessageEditFormTest, SendingCollectsTheRecipientsAndRemembersOnlyNewSubjects)
{
  const TComposeAccount Account = Home();
  TMessageEditForm::CollectRecipientAddresses = true;
  // Three messages go to the same person. The address is collected once, and only "Plans" is
  // remembered: subjects with Re: or Fw: come from answering and forwarding and would fill the
  // list with repeats.
  for (const char* Subject : {"Plans", "Re: Plans", "Fw: Minutes"})
  {
    TMessageEditForm* Form = Edit(Account, "Zed <zed@x.example>");
    ASSERT_NE(Form, nullptr);
    Form->SubjectCB->setEditText(Subject);
    Form->SendClick(false);
    Flush();
  }
  EXPECT_EQ(SubjectOptions().RememberedSubjects, QStringList{"Plans"});
  TContactList Collected(Vault.DB(), 0, true, false);
  Collected.LoadAll();
  int Zed = 0;
  for (int I = 0; I < Collected.Count(); ++I)
    Zed += Collected.Items(I)->FSubject == "Zed" ? 1 : 0;
  EXPECT_EQ(Zed, 1);
}

// Works on plain time values and needs neither fixture nor window. 10:10 gives 10:30, while 10:31
// and 10:40 both give 11:00. A message dated 15:20 is later than the 10:30 that would be proposed,
// so its own time stands, unrounded. The times are floating-point values, hence the small
// tolerance.
TEST(ProposedSendTime, TheNextHalfHourUnlessTheMessageIsDatedLater)
{
  const auto At = [](int H, int M) { return TDateTime::FromQDateTime(QDateTime(QDate(2026, 6, 1), QTime(H, M))); };
  const struct
  {
    TDateTime Created, Now, Proposed;
  } Cases[] = {
    {At(9, 0), At(10, 10), At(10, 30)},
    {At(9, 0), At(10, 40), At(11, 0)},
    {At(9, 0), At(10, 31), At(11, 0)},
    {At(15, 20), At(10, 10), At(15, 20)},
  };
  for (const auto& Case : Cases)
    EXPECT_NEAR(ProposedSendTime(Case.Created, Case.Now).Value(), Case.Proposed.Value(), 1e-6)
        << Case.Now.ToQDateTime().toString().toStdString();
}

TEST_F(MessageEditFormReplyTest, ASentReplyMarksItsSourceAnsweredOrForwardedAndFilesUnderIt)
{
  // Both cases open the window as a reply. Status 1 stands for answered and 2 for forwarded, and
  // the second case shows that the subject at the time of sending outweighs the type the window
  // was opened with.
  const struct
  {
    const char* Name;
    TReplyType Type;
    QString Subject;  // empty: the window's own
    int Status;
  } Cases[] = {
    {"reply", rtReply, {}, 1},
    {"reply whose subject became a forward's", rtReply, "Fw: Plans", 2},
  };
  for (const auto& Case : Cases)
  {
    TTestPrompt Prompt;
    TMessageEditForm* Form = Reply(Case.Type);
    ASSERT_NE(Form, nullptr) << Case.Name;
    if (!Case.Subject.isEmpty())
      Form->SubjectCB->setEditText(Case.Subject);
    // Taken while the window is open, since it is gone after Flush. Entry 1 of the window's
    // messages is the source.
    const int64_t Source = Form->Messages().Get(1)->GetidItem();
    Form->SendClick(false);
    Flush();
    EXPECT_TRUE(Prompt.Messages.isEmpty()) << Prompt.Messages.join('|').toStdString();
    EXPECT_EQ(StoredStatus(Vault.DB(), Source), Case.Status) << Case.Name;
    // Each case makes an account of its own with the same address; the reply goes to an Outbox
    // under its source.
    const QString Filed = "select count(*) from MessageView M join MailAccounts A on A.OutboxFolder=M.idFolder "
                          "where M.idParent=:P0";
    EXPECT_EQ(Vault.DB().ReadFieldAsInt64(Filed, Source), 1) << Case.Name;
  }
}

// A template is used again and again: what leaves from it, or is saved, is a message of its own
// with the template's text and files, and the template stays as it was.
TEST_F(MessageEditFormTest, SendingOrSavingFromATemplateLeavesTheTemplateUnchanged)
{
  const TComposeAccount Account = Home();
  const int64_t Template = StoreComposeMessage(
    Vault.DB(), Account.idAccount, Account.Templates,
    "From: ann@home.example\r\nSubject: Weekly\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nThe report\r\n"
    "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=form.txt\r\n\r\nfill me\r\n"
    "--b--\r\n");
  const struct
  {
    const char* Name;
    bool Send;
  } Cases[] = {{"saved", false}, {"sent", true}};
  // Counts the files stored for a message by loading them from the vault. It is used for the
  // template before and after, and for the message made from it, so a file moved instead of copied
  // would show as 0 on one side.
  const auto Files = [&](int64_t idMessage) {
    TAttachmentList List(Vault.DB(), idMessage);
    List.Load(false);
    return List.Count();
  };
  ASSERT_EQ(Files(Template), 1);
  const int Status = StoredStatus(Vault.DB(), Template);
  for (const auto& Case : Cases)
  {
    TMessageEditForm* Form = Edit(Account, "$$$template$$$", Template);
    ASSERT_NE(Form, nullptr) << Case.Name;
    ASSERT_EQ(Form->Attachments()->Count(), 1) << Case.Name;
    Form->ToTF->SetTags("bob@x.example");
    Form->SetText("Filled in");
    if (Case.Send)
      Form->SendClick(false);
    else
      ASSERT_TRUE(Form->SaveMessage()) << Case.Name;
    // Reading from Form is still possible after SendClick, because the window goes only with the
    // deferred deletion, and Flush comes further down. Moving this line behind Flush would read a
    // deleted window.
    const int64_t Made = Form->Message0()->GetidItem();
    EXPECT_NE(Made, Template) << Case.Name;
    TMessageList Stored(Vault.DB());
    Stored.Load(QString::number(Made));
    ASSERT_EQ(Stored.Count(), 1) << Case.Name;
    EXPECT_EQ(Stored.Get(0)->GetidFolder(), Case.Send ? Account.Outbox : Account.Drafts) << Case.Name;
    EXPECT_NE(Stored.Get(0)->GetidParent(), Template) << Case.Name;
    EXPECT_EQ(Files(Made), 1) << Case.Name;
    EXPECT_TRUE(Stored.Get(0)->GetBodyText().contains("Filled in")) << Case.Name;
    EXPECT_EQ(StoredStatus(Vault.DB(), Template), Status) << Case.Name;
    if (!Case.Send)
      delete Form;
    Flush();
    TMessageList Kept(Vault.DB());
    Kept.Load(QString::number(Template));
    ASSERT_EQ(Kept.Count(), 1) << Case.Name;
    EXPECT_EQ(Kept.Get(0)->GetidFolder(), Account.Templates) << Case.Name;
    EXPECT_TRUE(Kept.Get(0)->GetBodyText().contains("The report")) << Case.Name;
    // The window had a recipient set, so an empty To here shows that the headers too were changed
    // only on the new message.
    EXPECT_EQ(Kept.Get(0)->GetHeaderValue("To"), "") << Case.Name;
    EXPECT_EQ(Files(Template), 1) << Case.Name;
  }
}

// Send later proposes the next half hour; the time chosen becomes the message's Date, and the
// message waits in the Outbox for the scheduler. Cancelling sends nothing and keeps the window.
TEST_F(MessageEditFormTest, SendLaterDatesTheMessageAtTheChosenTimeAndLeavesItInTheOutbox)
{
  const TComposeAccount Account = Home();
  // Stops the clock at 10:40, for which the next half hour is 11:00. With the real time the
  // proposal could not be compared with a fixed value.
  const TTestClock Clock(QDateTime(QDate(2026, 6, 1), QTime(10, 40)));
  const auto Scheduler = qScopeGuard([] { DoneAutoMailCheck(); });
  const QDateTime Eleven(QDate(2026, 6, 1), QTime(11, 0));
  for (const bool Accept : {false, true})
  {
    TMessageEditForm* Form = Edit(Account, "bob@x.example?subject=Later");
    ASSERT_NE(Form, nullptr);
    const QPointer<TMessageEditForm> Window(Form);
    QDateTime Proposed;
    // Has to be set up before the trigger: the dialog is modal, so the trigger returns only after
    // the dialog has been closed. The lambda notes the proposed time and then accepts or rejects.
    WhenShown<TDateTimeInputDialog>([&](TDateTimeInputDialog* Dialog) {
      Proposed = Dialog->Value().ToQDateTime();
      if (Accept)
        Dialog->OKBtn->click();
      else
        Dialog->reject();
    });
    Form->SendLater->trigger();
    Flush();
    EXPECT_EQ(Proposed, Eleven) << Accept;
    EXPECT_EQ(Window.isNull(), Accept);
    EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Outbox), Accept ? 1 : 0);
    if (!Accept)
      delete Form;
  }
  TMessageList Outbox(Vault.DB());
  Outbox.LoadFromFolder(Account.Outbox, false);
  ASSERT_EQ(Outbox.Count(), 1);
  EXPECT_EQ(StrInternetToLocalDateTime(Outbox.Get(0)->GetHeaderValue("Date")).ToQDateTime(), Eleven);
  // The message waits for its time, so something has to watch the clock: sending later has started
  // the scheduler. The guard at the top shuts it down when the test ends.
  EXPECT_NE(SendLaterScheduler(), nullptr);
}

// Auto-save keeps a changed message in Drafts once its minute has passed on the clock; closing
// the window unsaved takes back a new message only auto-save stored, while the user's own save
// (Ctrl+S) or a Yes keeps it.
TEST_F(MessageEditFormTest, AMessageOnlyAutoSaveStoredGoesWhenTheWindowClosesUnsaved)
{
  const TComposeAccount Account = Home();
  TTestClock Clock;
  // Set before the windows open and returned to 0, which is off, by the guard. The time is counted
  // on the test clock, so no real minute has to pass.
  TMessageEditForm::AutoSaveMinutes = 1;
  const auto Off = qScopeGuard([] { TMessageEditForm::AutoSaveMinutes = 0; });
  const struct
  {
    const char* Name;
    bool Typed;
    bool SavedByUser;
    int Answer;  // to the close question; 0: none is asked
    int Kept;
  } Cases[] = {
    {"nothing changed", false, false, 0, 0},
    {"auto-saved, closed with No", true, false, IDNO, 0},
    {"auto-saved, closed with Yes", true, false, IDYES, 1},
    {"auto-saved, then saved by the user", true, true, 0, 1},
  };
  for (const auto& Case : Cases)
  {
    TTestPrompt Prompt;
    if (Case.Answer)
      Prompt.MessageAnswers = {Case.Answer};
    TMessageEditForm* Form = Edit(Account, "a@b.example");
    ASSERT_NE(Form, nullptr) << Case.Name;
    if (Case.Typed)
      Form->TextEd->insertPlainText("typed");
    // 59 seconds store nothing, and the one second added below completes the minute. Together the
    // two steps fix the moment from both sides.
    Clock.Advance(59000);
    Flush();
    EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Drafts), 0) << Case.Name;
    Clock.Advance(1000);
    if (Case.Typed)
    {
      // The clock is artificial but the save itself needs real time, so the test polls for up to
      // ten seconds instead of looking once.
      EXPECT_TRUE(WaitUntil([&] { return StoredInFolder(Vault.DB(), Account.Drafts) == 1; }, 10000)) << Case.Name;
      // The next period counts from the save: another minute stores nothing new.
      Form->TextEd->insertPlainText(" more");
      // Again one minute, counted from the last save. The document losing its modified mark shows
      // that this save took place; the count staying at 1 shows that it updated the same message.
      Clock.Advance(60000);
      EXPECT_TRUE(WaitUntil([&] { return !Form->TextEd->document()->isModified(); }, 10000)) << Case.Name;
      EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Drafts), 1) << Case.Name;
    }
    else
    {
      // The timer's turn comes and goes: an unchanged message is not stored.
      Clock.Advance(60000);
      // Waits for nothing in particular: the condition never comes true, so events run for 200 ms
      // and a wrong save would have time to happen.
      WaitUntil([] { return false; }, 200);
      EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Drafts), 0) << Case.Name;
    }
    if (Case.SavedByUser)
    {
      // A further change for the user's own save to store. From then on the message belongs to the
      // user, so closing asks nothing and the draft stays, although auto-save was the first to
      // store it.
      Form->TextEd->insertPlainText(" saved");
      QTest::keyClick(Form->TextEd, Qt::Key_S, Qt::ControlModifier);
      Flush();
      EXPECT_FALSE(Form->TextEd->document()->isModified()) << Case.Name;
    }
    EXPECT_TRUE(Form->close()) << Case.Name;
    Flush();
    EXPECT_EQ(Prompt.Messages.size(), Case.Answer ? 1 : 0) << Case.Name;
    EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Drafts), Case.Kept) << Case.Name;
    TMessageList Drafts(Vault.DB());
    Drafts.LoadFromFolder(Account.Drafts, false);
    // Empties the folder for the next case, whose counts start from 0. It goes from the end so
    // that a removal does not shift the entries still to come.
    for (int I = Drafts.Count() - 1; I >= 0; --I)
      Drafts.DeleteMessage(Drafts.Get(I)->GetidItem());
  }
}

// Large files go into the vault as soon as they are attached, by whatever way, each a row of no
// message, so that a save finds the disk's work done; the window closed unsaved takes them
// along, and a save takes them in with its message.
TEST_F(MessageEditFormTest, LargeFilesAttachedAreWrittenAtOnceAndGoWithTheWindowClosedUnsaved)
{
  const TComposeAccount Account = Home();
  const TempDir Folder;
  const QStringList Large = {Folder.File("big1.bin"), Folder.File("big2.bin")};
  const QString Small = Folder.File("small.txt");
  // The two large files have 300 KiB each and different seeds, so their contents differ. With the
  // small one at 2000 bytes, the limit for writing ahead has to lie somewhere in between.
  for (int I = 0; I < Large.size(); ++I)
    WriteFile(Large[I], RandomBytes(300 * 1024, I + 1));
  WriteFile(Small, QByteArray(2000, 's'));
  const auto RowsOfNoMessage = [&] {
    // Rows written ahead have a parent value of their own in place of a message's id, so they can
    // be counted apart from the attachments of stored messages.
    return Vault.DB().ReadFieldAsInt64("select count(*) from AttachmentNameView where idParent=:P0",
                                       TAttachmentList::WrittenAheadParent);
  };
  const struct
  {
    const char* Way;
    std::function<void(TMessageEditForm&, const QStringList&)> Attach;
    bool Save;
  } Cases[] = {
    {"the strip, closed unsaved",
     [](TMessageEditForm& Form, const QStringList& Files) {
       Form.AttachmFilesFrame1->AddFiles(Files, TAttachmentsFrame::amAttach, false);
     },
     false},
    {"the list page, closed unsaved",
     [](TMessageEditForm& Form, const QStringList& Files) {
       Form.AttachmFilesFrame2->AddFiles(Files, TAttachmentsFrame::amAttach, false);
     },
     false},
    {"dropped on the body, one at a time, closed unsaved",
     [](TMessageEditForm& Form, const QStringList& Files) {
       // One call for each file, as with separate drops. A file written ahead by an earlier call
       // may not be lost or written twice when the next one comes.
       for (const QString& File : Files)
         Form.DropFiles({File}, false);
     },
     false},
    {"the strip, saved",
     [](TMessageEditForm& Form, const QStringList& Files) {
       Form.AttachmFilesFrame1->AddFiles(Files, TAttachmentsFrame::amAttach, false);
     },
     true},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Way);
    TMessageEditForm* Form = Edit(Account, "a@b.example");
    ASSERT_NE(Form, nullptr);
    Case.Attach(*Form, Large + QStringList{Small});
    ASSERT_EQ(Form->Attachments()->Count(), 3);
    // Written without a save: the large files alone.
    EXPECT_TRUE(WaitUntil([&] { return RowsOfNoMessage() == 2; }, 10000));
    TTestPrompt Prompt;
    if (Case.Save)
      EXPECT_TRUE(Form->SaveMessage());
    else
      Prompt.MessageAnswers = {IDNO};
    EXPECT_TRUE(Form->close());
    Flush();
    // No such row may remain in either outcome. Closing unsaved deletes them, and a save gives
    // them the message as their parent.
    EXPECT_EQ(RowsOfNoMessage(), 0);
    EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Drafts), Case.Save ? 1 : 0);
    // Counts the attachments of the whole vault: two large and one small after a save, none
    // otherwise. A file written ahead and then stored once more by the save would push this above
    // 3.
    EXPECT_EQ(Vault.DB().ReadFieldAsInt64("select count(*) from AttachmentNameView"), Case.Save ? 3 : 0);
    TMessageList Drafts(Vault.DB());
    Drafts.LoadFromFolder(Account.Drafts, false);
    for (int I = Drafts.Count() - 1; I >= 0; --I)
      Drafts.DeleteMessage(Drafts.Get(I)->GetidItem());
  }
}

// Send starts the account's send run at once unless the settings say SendImmediately=0; then
// the message waits in the Outbox for the next check.
TEST_F(MessageEditFormTest, SendStartsTheSendRunUnlessTheSettingsSayOtherwise)
{
  const TComposeAccount Account = Home();
  TMessageEditForm::SendImmediately = true;
  const TempDir Folder;
  // The program's settings are moved aside, not copied, and each case puts a file of its own in
  // their place.
  std::unique_ptr<TIniFile> Kept = std::move(Params::SettingsIni);
  // The threads are ended before the settings come back, so no run is still at work while the
  // settings object is exchanged.
  const auto Restore = qScopeGuard([&] {
    DoneMessageThreads();
    Params::SettingsIni = std::move(Kept);
  });
  const struct
  {
    const char* Name;
    const char* Setting;  // none: the settings file has no such key
    bool Started;
  } Cases[] = {{"no key", nullptr, true}, {"SendImmediately=1", "1", true}, {"SendImmediately=0", "0", false}};
  for (const auto& Case : Cases)
  {
    // Ends the runs of the case before. A send thread left over from it would be found below and
    // taken for one this case had started.
    DoneMessageThreads();
    // The same path is used in every case, so the one without a key has to come first, before a
    // value is written to the file.
    Params::SettingsIni = std::make_unique<TIniFile>(Folder.File("settings.ini"));
    if (Case.Setting)
      Params::SettingsIni->WriteString("Mail", "SendImmediately", Case.Setting);
    TMessageEditForm* Form = Edit(Account, "bob@x.example?subject=Now");
    ASSERT_NE(Form, nullptr) << Case.Name;
    Form->SendClick(false);
    Flush();
    bool Started = false;
    // Other kinds of run may be in the list as well, so a thread counts only when both its account
    // and its send mode match.
    for (TMailThread* Thread : MailThreads())
      Started = Started || (Thread->FidAccount == Account.idAccount && Thread->FMailThreadMode == mtmSend);
    EXPECT_EQ(Started, Case.Started) << Case.Name;
  }
  EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Outbox), 3);
}

TEST_F(MessageEditFormTest, AnEmptySubjectIsQuestionedOnlyWhileTheOptionAsks)
{
  const TComposeAccount Account = Home();
  // The first subject consists of two spaces and is treated as empty, which a plain test for an
  // empty string would miss. In the last two cases nothing is asked and the queued No is not used.
  const struct
  {
    const char* Name;
    bool Warn;
    QString Subject;
    int Answer;
    bool Asked, Sent;
  } Cases[] = {
    {"asked, kept back", true, "  ", IDNO, true, false},
    {"asked, sent anyway", true, {}, IDYES, true, true},
    {"a subject", true, "Plans", IDNO, false, true},
    {"option off", false, {}, IDNO, false, true},
  };
  int Sent = 0;
  for (const auto& Case : Cases)
  {
    TMessageEditForm::WarnEmptySubject = Case.Warn;
    TTestPrompt Prompt;
    Prompt.MessageAnswers = {Case.Answer};
    TMessageEditForm* Form = Edit(Account, "bob@x.example");
    ASSERT_NE(Form, nullptr) << Case.Name;
    Form->SubjectCB->setEditText(Case.Subject);
    Form->SendClick(false);
    Flush();
    EXPECT_EQ(Prompt.Messages.size(), Case.Asked ? 1 : 0) << Case.Name;
    Sent += Case.Sent ? 1 : 0;
    EXPECT_EQ(StoredInFolder(Vault.DB(), Account.Outbox), Sent) << Case.Name;
    if (!Case.Sent)
      delete Form;
  }
}
} // namespace

namespace
{
// Ctrl+wheel over the plain body zooms its text a point a notch, with room between the lines
// for the largest size; the reset gives the plain size and single spacing back. Without Ctrl the
// wheel scrolls and the text keeps its size; zooming is no change of the message.
TEST_F(MessageEditFormTest, CtrlWheelZoomsThePlainBodyAndResetGivesTenPointsBack)
{
  TMessageEditForm* Form = Edit(Home(), "bob@x.example?body=Some%20text");
  ASSERT_NE(Form, nullptr);
  ASSERT_TRUE(Form->FTextMode);
  QWidget* Viewport = Form->TextEd->viewport();
  // Builds a wheel turn by hand and sends it to the viewport, the child that receives the mouse in
  // a text edit. In Qt's units 120 is one notch, and a positive value turns away from the user.
  const auto Wheel = [&](int Delta, Qt::KeyboardModifiers Keys) {
    QWheelEvent Event(QPointF(10, 10), Viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, Delta),
                      Qt::NoButton, Keys, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport, &Event);
  };
  const auto Points = [&] { return Form->TextEd->font().pointSize(); };
  const auto Spacing = [&] {
    const QTextBlockFormat Format = Form->TextEd->document()->firstBlock().blockFormat();
    return std::pair{Format.lineHeightType(), Format.lineHeight()};
  };
  ASSERT_EQ(Points(), 10);
  // Both marks are cleared after the opening, so that what is found at the end can come only from
  // the zooming.
  Form->FModified = false;
  Form->TextEd->document()->setModified(false);

  // The size goes 10, 11, stays 11 for the notch without Ctrl, then 10 and 9. The spacing follows
  // it, at least 12 for 11 points and 9 for 9 points.
  Wheel(120, Qt::ControlModifier);
  EXPECT_EQ(Points(), 11);
  EXPECT_GE(Form->TextEdLineSpacing(), 12);
  EXPECT_EQ(Spacing().first, int(QTextBlockFormat::MinimumHeight));
  Wheel(120, Qt::NoModifier);
  EXPECT_EQ(Points(), 11);
  Wheel(-120, Qt::ControlModifier);
  Wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(Points(), 9);
  EXPECT_EQ(Form->TextEdLineSpacing(), 9);
  Form->findChild<QAction*>("ZoomResetMI")->trigger();
  EXPECT_EQ(Points(), 10);
  EXPECT_EQ(Form->TextEdLineSpacing(), 0);
  // 100 percent proportional height is Qt's single spacing. The minimum height used while zoomed
  // has to be replaced by it, not just set to 0.
  EXPECT_EQ(Spacing(), std::pair(int(QTextBlockFormat::ProportionalHeight), 100.0));
  EXPECT_FALSE(Form->FModified);
  EXPECT_FALSE(Form->TextEd->document()->isModified());
}

// In plain text the HTML-only commands are hidden; the date and time goes in as text.
TEST_F(MessageEditFormTest, ThePlainBodyHidesTheHTMLCommandsAndTakesTheDateAsText)
{
  TMessageEditForm* Form = Edit(Home(), "bob@x.example");
  ASSERT_NE(Form, nullptr);
  Form->show();
  Form->UpdateFormatCommands();
  for (const char* Name : {"InsTable", "InsHyperlink", "InsSymbol"})
    EXPECT_FALSE(Form->findChild<QAction*>(Name)->isVisible()) << Name;
  EXPECT_FALSE(Form->InsertImageMI->isVisible());
  EXPECT_FALSE(Form->FormatTB->isVisible());
  EXPECT_TRUE(Form->findChild<QAction*>("PlainText")->isChecked());
  Form->TextEd->setFocus();
  // Stands in for the date command. An empty string for the dialog variant acts as a cancelled
  // dialog and has to insert nothing. The text returned otherwise is in angle brackets, so it
  // would vanish if it were read as markup.
  TMessageEditForm::OnDateTime = [](QWidget*, bool Dialog) { return Dialog ? QString() : QStringLiteral("<15.12.26>"); };
  Form->findChild<QAction*>("InsDateTimeDialog")->trigger();
  EXPECT_EQ(Form->GetText(), "");
  Form->findChild<QAction*>("InsDateTime")->trigger();
  EXPECT_EQ(Form->GetText(), "<15.12.26>");
  TMessageEditForm::OnDateTime = nullptr;
  // Paste as quote puts ">" before every line.
  QApplication::clipboard()->setText("one\ntwo");
  Form->findChild<QAction*>("PasteAsQuote")->trigger();
  // The caret stands right after the date, so the first quoted line continues it: the date's own
  // closing bracket is followed by the quote mark and "one".
  EXPECT_EQ(Form->GetText(), "<15.12.26>>one\n>two");
}

// Addresses pasted into the plain body become links, and Ctrl+click follows one to the desktop;
// a plain click only places the caret.
TEST_F(MessageEditFormTest, AnAddressPastedIntoThePlainBodyIsALinkThatCtrlClickFollows)
{
  TMessageEditForm* Form = Edit(Home(), "bob@x.example");
  ASSERT_NE(Form, nullptr);
  Form->show();
  QStringList Opened;
  // Catches what would be opened and returns true to say it was dealt with, so no browser starts
  // during the test.
  SetShellOpenHook([&](const QString& Name) {
    Opened << Name;
    return true;
  });
  QApplication::clipboard()->setText("see www.example.com now");
  Form->TextEd->setFocus();
  Form->findChild<QAction*>("Paste")->trigger();
  EXPECT_EQ(Form->GetText(), "see www.example.com now");
  QTextCursor In(Form->TextEd->document());
  In.setPosition(8);
  const QPoint At = Form->TextEd->cursorRect(In).center();
  const QString Link = Form->TextEd->anchorAt(At);
  ASSERT_FALSE(Link.isEmpty());
  QTest::mouseClick(Form->TextEd->viewport(), Qt::LeftButton, Qt::NoModifier, At);
  EXPECT_TRUE(Opened.isEmpty());
  QTest::mouseClick(Form->TextEd->viewport(), Qt::LeftButton, Qt::ControlModifier, At);
  EXPECT_EQ(Opened, QStringList{QUrl(Link).toString(QUrl::FullyEncoded)});
  EXPECT_TRUE(Link.contains("www.example.com")) << Link.toStdString();
}
}  // namespace

// The formatting bar narrowed step by step: its items leave in groups, alignment first and bold,
// italic and underline last, and come back in the reverse order as it widens; a submenu shows
// only with two entries or more. Bold hidden by the user stays off the bar and its overflow;
// wrapped, every item shows in rows and no submenu does.
TEST_F(MessageEditFormTest, TheFormatBarFoldsItsItemsInOrderAndWrapsThemIntoRows)
{
  const QStringList HiddenBefore = TMessageEditForm::HiddenFormatItems;
  const auto Restore = qScopeGuard([&] {
    TMessageEditForm::HiddenFormatItems = HiddenBefore;
    TMessageEditForm::WrapFormatBar = false;
  });
  TMessageEditForm* Form = Edit(Home(), "bob@x.example");
  ASSERT_NE(Form, nullptr);
  TFormatToolbar* Bar = Form->FormatTB;
  // The checks use isHidden, which tells whether a button itself was hidden. isVisible would also
  // be false for every button while the window is not on the screen.
  const auto Button = [Bar](const QString& Name) { return Bar->findChild<QToolButton*>(Name); };
  const auto Shown = [Bar](const char* Submenu) {
    QStringList Names;
    for (const QAction* Copy : Bar->findChild<QToolButton*>(Submenu)->menu()->actions())
      if (Copy->isVisible())
        Names << Copy->objectName();
    return Names;
  };
  const QStringList Submenus = {"FontMoreSMI", "AlignSMI", "ParaMoreSMI", "LastMoreSMI"};
  // Sets the width and runs the layout directly, so each step can be checked at once without
  // waiting for a resize event.
  const auto LayOut = [&](int Width) {
    Bar->resize(Width, Bar->height());
    Form->UpdateToolbarItems();
  };
  // The first item of each group to leave, and the alignment submenu itself.
  const QStringList Order = {"JustifyBtn",    "DecIndentBtn", "InsHyperlinkBtn", "InsertImageMIBtn",
                             "StrikeBtn",     "AlignSMI",     "BulletsBtn",      "InsTableBtn",
                             "BackColorBtn",  "FontColorBtn", "BoldBtn"};
  QStringList Left;
  // The alignment submenu is hidden on a wide bar as well, since nothing has been folded into it
  // yet. Its being hidden counts as leaving only after it has been seen once.
  bool AlignShown = false;
  // Items that leave in the same step are noted in the order of the Order list, so the comparison
  // means something only while the steps are small. At 10 pixels each group gets its turn.
  for (int Width = 1600; Width >= 100; Width -= 10)
  {
    LayOut(Width);
    AlignShown = AlignShown || !Button("AlignSMI")->isHidden();
    for (const QString& Name : Order)
      if (Button(Name)->isHidden() && !Left.contains(Name) && (Name != "AlignSMI" || AlignShown))
        Left << Name;
    for (const QString& Submenu : Submenus)
    {
      const QStringList Entries = Shown(Submenu.toLatin1());
      if (!Button(Submenu)->isHidden())
      {
        EXPECT_GE(Entries.size(), 2) << Submenu.toStdString() << " at " << Width;
      }
      else if (Entries.size() == 1)
      {
        // A menu entry is named like its button with Copy in place of Btn, so cutting four
        // characters from BoldCopy and adding Btn gives BoldBtn.
        EXPECT_FALSE(Button(Entries[0].chopped(4) + "Btn")->isHidden())
          << "a lone entry stays on the bar: " << Entries[0].toStdString() << " at " << Width;
      }
    }
    // The date and time and the symbol live in the insert overflow while the bar is one row.
    EXPECT_TRUE(Button("InsDateTimeBtn")->isHidden()) << Width;
  }
  EXPECT_EQ(Left, Order);
  QStringList Back;
  for (int Width = 100; Width <= 1600; Width += 10)
  {
    LayOut(Width);
    for (const QString& Name : Order)
      if (Name != "AlignSMI" && !Button(Name)->isHidden() && !Back.contains(Name))
        Back << Name;
  }
  // The submenu is left out because it moves the other way: it disappears as the bar widens, while
  // the buttons come back.
  QStringList Reverse(Order.rbegin(), Order.rend());
  Reverse.removeAll("AlignSMI");
  EXPECT_EQ(Back, Reverse);
  EXPECT_TRUE(Button("FontMoreSMI")->isHidden());
  EXPECT_FALSE(Button("LastMoreSMI")->isHidden());
  EXPECT_EQ(Shown("LastMoreSMI"), (QStringList{"InsDateTimeCopy", "InsSymbolCopy"}));

  // Bold hidden from the palette: off the bar at every width, never in the font overflow.
  Form->ToolbarMIClick(-450, false);
  // The items have negative tags, and the hidden list stores the number without its sign: tag -450
  // becomes "450".
  EXPECT_EQ(TMessageEditForm::HiddenFormatItems, QStringList{"450"});
  for (int Width = 1600; Width >= 100; Width -= 50)
  {
    LayOut(Width);
    EXPECT_TRUE(Button("BoldBtn")->isHidden()) << Width;
    EXPECT_FALSE(Shown("FontMoreSMI").contains("BoldCopy")) << Width;
  }
  LayOut(100);
  EXPECT_TRUE(Button("ItalicBtn")->isHidden());
  EXPECT_TRUE(Shown("FontMoreSMI").contains("ItalicCopy"));

  // Wrapped: every item but bold in rows inside the bar, no submenu.
  TMessageEditForm::WrapFormatBar = true;
  LayOut(300);
  for (const QString& Submenu : Submenus)
    EXPECT_TRUE(Button(Submenu)->isHidden()) << Submenu.toStdString();
  // Every item has to lie within the bar as it is after the layout, which shows that the bar has
  // grown with its rows. The overflow buttons and separators are skipped, as they have no place of
  // their own in the wrapped form.
  const QRect Inside = Bar->rect();
  for (const TFormatToolbar::TItem& Item : Bar->Items())
  {
    if (Item.Marker == tmOverflow || Item.Marker == tmLastOverflow || Item.Separator)
      continue;
    EXPECT_EQ(Item.Widget->isHidden(), Item.Tag == -450) << Item.Tag;
    if (Item.Tag != -450)
    {
      EXPECT_TRUE(Inside.contains(Item.Widget->geometry())) << Item.Tag;
    }
  }
  // At a width of 300 the items need several rows, so the bar has to be more than two buttons
  // high.
  EXPECT_GT(Bar->height(), 2 * Button("ItalicBtn")->height());
}

// File > Print prints the message as it stands: its header with a Cc line only when there are
// Cc addresses, the plain text's lines as lines; a subject with markup is printed as its
// characters and its remote picture is never asked for.
TEST_F(MessageEditFormTest, PrintingShowsTheHeaderAndTheLinesAndMarkupStaysText)
{
  // Listens on the local machine on a port the system picks, and counts the connections. The
  // subject contains an image tag pointing to it, so printing the subject as HTML would show up as
  // a request.
  QTcpServer Remote;
  ASSERT_TRUE(Remote.listen(QHostAddress::LocalHost));
  int Requests = 0;
  QObject::connect(&Remote, &QTcpServer::newConnection, [&] { ++Requests; });
  const QString Subject = QStringLiteral("<img src=\"http://127.0.0.1:%1/x\">").arg(Remote.serverPort());
  const TempDir Folder;
  for (const bool WithCc : {true, false})
  {
    TMessageEditForm* Form = Edit(Home(), "bob@x.example");
    ASSERT_NE(Form, nullptr);
    if (WithCc)
      Form->CcTF->SetTags("carl@x.example");
    Form->SubjectCB->setEditText(Subject);
    Form->SetText("Line one\nLine two");
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    const QString File = Folder.File(WithCc ? "cc.pdf" : "plain.pdf");
    Printer.setOutputFileName(File);
    ASSERT_TRUE(Form->FilePrintMIClick(&Printer));
    // The PDF is read back with the external program pdftotext, which has to be installed. If it
    // cannot be started, waitForFinished returns false and the test stops there.
    QProcess Reader;
    Reader.start("pdftotext", {"-layout", File, "-"});
    ASSERT_TRUE(Reader.waitForFinished(20000));
    const QString Text = QString::fromUtf8(Reader.readAllStandardOutput());
    for (const QString& Shown : {QStringLiteral("ann@home.example"), QStringLiteral("bob@x.example"), Subject})
      EXPECT_TRUE(Text.contains(Shown)) << Shown.toStdString() << " in " << Text.toStdString();
    EXPECT_EQ(Text.contains("carl@x.example"), WithCc) << Text.toStdString();
    // The layout option pads lines with spaces, so the pattern allows them on both sides of the
    // line break. The break itself is required: the two lines may not run together.
    EXPECT_TRUE(QRegularExpression("Line one *\\n *Line two").match(Text).hasMatch()) << Text.toStdString();
    delete Form;
  }
  // Gives a late request time to arrive. The events have to run meanwhile, or the server would not
  // report a connection.
  QTest::qWait(200);
  EXPECT_EQ(Requests, 0);
}

// The message options as the menus set them and as the stored message keeps them: the lowest
// priority is X-Priority 5; unticking the receipt clears its address also for an identity that
// always asks; a character set chosen in one window is the next new message's.
TEST_F(MessageEditFormTest, PriorityReceiptAndCharacterSetGoIntoTheMessage)
{
  const TComposeAccount Account =
    AddComposeAccount(Vault.DB(), "Work", {{"Ann Work", "ann@work.example", QString(), true}});
  const QString CharsetBefore = TMessageEditForm::DefaultMailCharset;
  const auto Restore = qScopeGuard([&] { TMessageEditForm::DefaultMailCharset = CharsetBefore; });
  TMessageEditForm* Form = Edit(Account, "bob@x.example?subject=Options");
  ASSERT_NE(Form, nullptr);
  const auto Stored = [&](const char* Header) {
    TMessageList List(Vault.DB());
    List.Load(QString::number(Form->Message0()->GetidItem()));
    return List.Count() == 1 ? List.Get(0)->GetHeaderValue(Header) : QStringLiteral("<none>");
  };
  auto* Priority = Form->findChild<QMenu*>("PriorityMI");
  ASSERT_NE(Priority, nullptr);
  // The menu brings its entries up to date as it is about to open. Triggered without this signal,
  // it might not have them yet, so the test sends it by hand.
  emit Priority->aboutToShow();
  ASSERT_EQ(Priority->actions().size(), 5);
  EXPECT_TRUE(Priority->actions()[2]->isChecked()) << "no priority to start with";
  // The entries run from highest to lowest and the middle one, index 2, is the normal priority.
  // Index 4 is stored as X-Priority 5.
  Priority->actions()[4]->trigger();
  EXPECT_EQ(Form->PriorityCB->currentIndex(), 4);
  EXPECT_TRUE(Form->FModified);
  EXPECT_TRUE(Form->RequestReceiptMI->isChecked()) << "the identity always asks";
  ASSERT_TRUE(Form->SaveMessage());
  EXPECT_EQ(Stored("X-Priority"), "5");
  EXPECT_TRUE(Stored("Disposition-Notification-To").contains("ann@work.example"));
  // The message was saved with the receipt a moment ago, so the next save has to remove a header
  // that exists, against the identity's setting.
  Form->RequestReceiptMI->trigger();
  ASSERT_TRUE(Form->SaveMessage());
  EXPECT_EQ(Stored("Disposition-Notification-To"), "");

  auto* Encoding = Form->findChild<QMenu*>("EncodingMI");
  ASSERT_NE(Encoding, nullptr);
  emit Encoding->aboutToShow();
  QAction* Koi = nullptr;
  // The entry is found by the charset in its data, since its visible text depends on the language.
  for (QAction* Item : Encoding->actions())
    if (Item->data().toString().compare("KOI8-R", Qt::CaseInsensitive) == 0)
      Koi = Item;
  ASSERT_NE(Koi, nullptr);
  Koi->trigger();
  EXPECT_EQ(Form->Message0()->GetCharset().toUpper(), "KOI8-R");
  TMessageEditForm* Next = Edit(Account, "carl@x.example");
  ASSERT_NE(Next, nullptr);
  EXPECT_EQ(Next->Message0()->GetCharset().toUpper(), "KOI8-R");
}

namespace
{
// A spell driver that only counts the full checks and answers them as told.
class TCountingSpellDriver : public TSpellDriver
{
public:
  void StartLiveSpelling(QTextEdit&) override {}
  void ClearLiveSpelling(QTextEdit&) override {}
  // The result tells whether the check ran to its end. False acts as a check the user cancelled,
  // and the window then has nothing to report.
  bool Check(QTextEdit&) override
  {
    ++Checks;
    return Finished;
  }
  int Checks = 0;
  bool Finished = true;
};

// The point of the plain editor over the word's second letter.
QPoint ComposeWordPoint(QTextEdit& Editor, const QString& Word)
{
  // One past the start of the word puts the cursor between its first two letters, well inside it.
  // The word has to occur in the text; for a missing one indexOf gives -1 and the point would be
  // that of the start of the text.
  QTextCursor Cursor(Editor.document());
  Cursor.setPosition(static_cast<int>(Editor.toPlainText().indexOf(Word)) + 1);
  return Editor.cursorRect(Cursor).center();
}
}  // namespace

// Live spelling of the plain body with the en_US dictionary, while the settings' mail bit is
// on: a misspelt word is marked and its suggestion replaces it; ignoring keeps the word and
// takes the mark away; a one-letter word is never marked; with the bit off nothing is marked.
TEST_F(MessageEditFormTest, ThePlainBodyMarksMisspeltWordsWhileLiveSpellingIsOn)
{
  TSpellSandbox Dictionaries;
  TLiveSpellDriver Driver;
  SetSpellDriver(&Driver);
  const int32_t Modules = Params::Options.SpellCheckModules;
  // Runs before Driver is destroyed, as it was declared later, so the program never keeps a
  // pointer to a driver that is gone. It puts the settings back too when an assertion ends the
  // test early.
  const auto Restore = qScopeGuard([&] {
    SetSpellDriver(nullptr);
    Params::Options.SpellCheckModules = Modules;
  });
  const struct
  {
    const char* Name;
    bool LiveOn;
    const char* Chosen;  // the menu entry chosen over "teh": a suggestion's text, or "IgnoreAllMI"
    QStringList Marked;
    QString After;
  } Cases[] = {
    {"suggestion", true, "the", {"teh"}, "the q mistake"},
    {"ignored", true, "IgnoreAllMI", {"teh"}, "teh q mistake"},
    {"live spelling off", false, nullptr, {}, "teh q mistake"},
  };
  for (const auto& Case : Cases)
  {
    // 0x80 is the bit for mail. It is set or cleared alone and the other modules' bits stay as the
    // settings had them.
    Params::Options.SpellCheckModules = Case.LiveOn ? (Modules | 0x80) : (Modules & ~0x80);
    TMessageEditForm* Form = Edit(Home(), "bob@x.example");
    ASSERT_NE(Form, nullptr) << Case.Name;
    Form->show();
    Form->SetText("teh q mistake");
    QApplication::processEvents();
    EXPECT_EQ(SpellMarkedWords(Form->TextEd->document()), Case.Marked) << Case.Name;
    if (Case.Chosen)
    {
      QString Word;
      TLiveSpelling* Live = TLiveSpelling::Of(*Form->TextEd);
      // Live spelling is attached to the editor itself and found through it. The menu is built for
      // a point in the text and reports through Word which word lies there, as a right click would
      // need.
      ASSERT_NE(Live, nullptr) << Case.Name;
      std::unique_ptr<QMenu> Menu = Live->CreateMenu(ComposeWordPoint(*Form->TextEd, "teh"), Word);
      ASSERT_NE(Menu, nullptr) << Case.Name;
      EXPECT_EQ(Word, "teh");
      QAction* Chosen = nullptr;
      // A suggestion has the replacement as its text, which is the same in every language. The
      // ignore command is matched by its object name, since its text is translated.
      for (QAction* Item : Menu->actions())
        if (Item->objectName() == Case.Chosen || Item->text() == Case.Chosen)
          Chosen = Item;
      ASSERT_NE(Chosen, nullptr) << Case.Name;
      Chosen->trigger();
      QApplication::processEvents();
      EXPECT_TRUE(SpellMarkedWords(Form->TextEd->document()).isEmpty()) << Case.Name;
    }
    EXPECT_EQ(Form->GetText(), Case.After) << Case.Name;
    delete Form;
  }
}

// F7 checks the plain body from its start with live spelling off too, and tells when the
// check ran to its end; a cancelled check tells nothing.
TEST_F(MessageEditFormTest, F7ChecksThePlainBodyAndTellsWhenItRanThrough)
{
  TCountingSpellDriver Driver;
  SetSpellDriver(&Driver);
  const int32_t Modules = Params::Options.SpellCheckModules;
  const auto Restore = qScopeGuard([&] {
    SetSpellDriver(nullptr);
    Params::Options.SpellCheckModules = Modules;
  });
  // With the bit off nothing is marked while typing, so a check that runs now can only come from
  // the command.
  Params::Options.SpellCheckModules = Modules & ~0x80;
  TTestPrompt Prompt;
  TMessageEditForm* Form = Edit(Home(), "bob@x.example");
  ASSERT_NE(Form, nullptr);
  Form->show();
  QAction* Check = Form->findChild<QAction*>("CheckSpelling");
  ASSERT_NE(Check, nullptr);
  EXPECT_EQ(Check->shortcut(), QKeySequence(Qt::Key_F7));
  Check->trigger();
  EXPECT_EQ(Driver.Checks, 1);
  EXPECT_EQ(Prompt.Messages, QStringList{GetLangStr(733)});
  // Makes the next check end as cancelled. The driver has then been called twice, but there is
  // still just the one message from the first run.
  Driver.Finished = false;
  EXPECT_FALSE(Form->CheckSpellingExecute());
  EXPECT_EQ(Driver.Checks, 2);
  EXPECT_EQ(Prompt.Messages.size(), 1);
  // The dictionaries submenu shows only while live spelling is on (and with a choice).
  auto* Tools = Form->findChild<QMenu*>("ToolsMI");
  ASSERT_NE(Tools, nullptr);
  // The visibility of the submenu is worked out when the Tools menu opens, so the signal is sent
  // first. Live spelling is off here, which hides it.
  emit Tools->aboutToShow();
  EXPECT_FALSE(Form->SpellCheckSMI->menuAction()->isVisible());
}

// The tag bar: a button per tag; ten long tags on a narrow window shrink alike so that the last
// ends at the bar's right edge, one long tag keeps its width (its cropped text, the padding and
// the delete button). Adding and deleting a tag is a change of the message.
TEST_F(MessageEditFormTest, TheTagBarShrinksManyTagsToItsWidthAndKeepsOneWhole)
{
  // The arguments are the widths, the room there is and the room they would need. With 300 there
  // and 330 needed, the missing 30 is a fifth of the 150 the tags take together, so each loses a
  // fifth: 100 becomes 80 and 50 becomes 40. Without tags the result is empty even when room is
  // short, as there is nothing to share the loss.
  EXPECT_EQ(FitComposeTagWidths({100, 50}, 400, 300), (std::vector<int>{100, 50})) << "fits";
  EXPECT_EQ(FitComposeTagWidths({100, 50}, 300, 330), (std::vector<int>{80, 40})) << "30 of 150 taken";
  EXPECT_EQ(FitComposeTagWidths({}, 10, 50), std::vector<int>{});
  for (const int Count : {10, 1})
  {
    TMessageEditForm* Form = Edit(Home(), "bob@x.example");
    ASSERT_NE(Form, nullptr);
    Form->resize(420, 500);
    Form->show();
    QApplication::processEvents();
    EXPECT_FALSE(Form->TagsPnl->isVisible());
    for (int I = 0; I < Count; ++I)
      Form->AddTag(QStringLiteral("a-rather-long-tag-%1").arg(I));
    EXPECT_TRUE(Form->FModified);
    QApplication::processEvents();
    ASSERT_TRUE(Form->TagsPnl->isVisible());
    const QList<QToolButton*> Buttons = Form->TagsPnl->findChildren<QToolButton*>("TagBtn");
    ASSERT_EQ(Buttons.size(), Count);
    int Right = 0;
    // In Qt right() is the last pixel that belongs to the rectangle, so one is added to get the
    // edge that can be compared with a width.
    for (const QToolButton* Button : Buttons)
      Right = std::max(Right, Button->geometry().right() + 1);
    if (Count == 10)
    {
      EXPECT_LE(Right, Form->TagsPnl->width());
      // Each tag's width is a whole number, so rounding may cost up to a pixel for each of them.
      // The gap at the edge may therefore be as large as the number of tags.
      EXPECT_GE(Right, Form->TagsPnl->width() - Count) << "the last tag ends at the edge";
      EXPECT_NEAR(Buttons[0]->width(), Buttons[9]->width(), 1);
      EXPECT_TRUE(Form->grab().save(ArtifactPath("compose-tags-narrow.png")));
    }
    else
    {
      const QFontMetrics Metrics(Buttons[0]->font());
      const QString Shown = Buttons[0]->findChild<QLabel*>("TagLbl")->text();
      EXPECT_EQ(Shown, "a-rather-long-t...");
      // The text is cut to 15 characters and three dots, while the tooltip keeps the tag whole.
      // The two added values, 12 and 15, are scaled for the screen in the same way the window
      // scales them.
      EXPECT_EQ(Buttons[0]->width(), Metrics.horizontalAdvance(Shown) + SPix(Form, 12) + SPix(Form, 15));
      EXPECT_EQ(Buttons[0]->toolTip(), "a-rather-long-tag-0");
      // The delete button takes the tag away.
      Form->FModified = false;
      QToolButton* Delete = Buttons[0]->findChild<QToolButton*>("DelTagBtn");
      ASSERT_NE(Delete, nullptr);
      Delete->click();
      EXPECT_TRUE(Form->Message0()->GetTags().isEmpty());
      EXPECT_TRUE(Form->FModified);
      QApplication::processEvents();
      EXPECT_FALSE(Form->TagsPnl->isVisible());
    }
    delete Form;
  }
}

// A canned response from Insert > Canned responses in plain text stands on lines of its own:
// inserted mid-line it gets a break before and after, at the start of an empty line none
// before; a response deleted meanwhile inserts nothing.
TEST_F(MessageEditFormTest, ACannedResponseInPlainTextStandsOnLinesOfItsOwn)
{
  // The response is stored as HTML, but the window is in plain text, so the expected results
  // contain its words without the tags.
  const int32_t id = AddCannedResponse(Vault.DB(), "Thanks", "<div>Thank you for <b>your</b> note.</div>");
  // With the caret at 5 in "Hello there" the response goes between the word and the space, so the
  // rest of the line starts with that space. At the end of the text a break comes before but none
  // after, as nothing follows that would need a line of its own.
  const struct
  {
    const char* Name;
    QString Text;
    int Caret;
    QString After;
  } Cases[] = {
    {"mid-line", "Hello there", 5, "Hello\nThank you for your note.\n there"},
    {"empty line", "", 0, "Thank you for your note."},
    {"line end", "Hello", 5, "Hello\nThank you for your note."},
  };
  for (const auto& Case : Cases)
  {
    TMessageEditForm* Form = Edit(Home(), "bob@x.example");
    ASSERT_NE(Form, nullptr);
    Form->SetText(Case.Text);
    QTextCursor Cursor = Form->TextEd->textCursor();
    Cursor.setPosition(Case.Caret);
    Form->TextEd->setTextCursor(Cursor);
    auto* Menu = Form->findChild<QMenu*>("CannedRespSMI");
    ASSERT_NE(Menu, nullptr);
    emit Menu->aboutToShow();
    // The response, then a separator and the commands to save and manage responses.
    ASSERT_EQ(Menu->actions().size(), 4) << Case.Name;
    EXPECT_EQ(Menu->actions()[0]->text(), "Thanks");
    // Triggered through the menu, whose entries are made as it opens, and not by calling the
    // method behind it. The last part of the test does call that method.
    Menu->actions()[0]->trigger();
    EXPECT_EQ(Form->GetText(), Case.After) << Case.Name;
    // One undo takes it back whole.
    Form->TextEd->undo();
    EXPECT_EQ(Form->GetText(), Case.Text) << Case.Name;
    delete Form;
  }
  TMessageEditForm* Form = Edit(Home(), "bob@x.example");
  ASSERT_NE(Form, nullptr);
  TTemplateList Responses(Vault.DB());
  Responses.Load(ttCannedResponse);
  // Deleted behind the window's back. A menu opened earlier could still offer the response, so the
  // click is made by its old id and has to cope with finding nothing.
  Responses.DeleteTemplate(id, false);
  Form->OnCRClick(id);
  EXPECT_EQ(Form->GetText(), "");
}
