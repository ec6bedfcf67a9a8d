/*
 * Opens message windows on messages stored in a test vault and works the quick reply panel through
 * its own widgets. The fixture puts a recorder in place of the hook that Send calls, so the tests
 * that press Send end at the values handed over. The compose side is tested separately, by calling
 * QuickReplyMailMessage directly or by triggering the reply command, and is read from the compose
 * windows and the outbox. Panel switches, panel height and the hook are static members shared by
 * all windows, so SetUp gives them known values before each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include "ComposeVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "controls/TagEditFrame.h"
#include "controls/TagsFrame.h"
#include "foundation/settings/Params.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/MessageEditForm.h"
#include "mail/ui/MessageForm.h"
#include "model/items/Attachment.h"
#include "relations/attachments/AttachmFrame2.h"

using namespace ZelkTest;

// The message window's quick reply: what Send hands the compose window, the text and files kept
// for the run, where files may be dropped, the panel's limits, and the compose window's own
// entry that takes it.
namespace
{
// Several tests store this same source, some of them twice, so stored messages differ by item id
// and not by Message-ID. The reply test expects that Message-ID again in In-Reply-To.
const QByteArray Received = "From: Bob <bob@x.test>\r\nTo: ann@home.test\r\nSubject: Plans\r\n"
                            "Message-ID: <plans-1@x.test>\r\n\r\nShall we meet?\r\n";

class MessageFormQuickReplyTest : public ::testing::Test
{
protected:
  // The static switches and the height would otherwise carry over from an earlier test.
  // SendImmediately is off here, so a compose window that sends without being shown does so
  // because of the identity it was given.
  void SetUp() override
  {
    TMessageForm::MailWindowBounds = {};
    TMessageForm::QuickReplyShown = true;
    TMessageForm::QuickReplyHeight = 0;
    TMessageEditForm::ComposeInPlainText = true;
    TMessageEditForm::SendImmediately = false;
    // The recorder copies the file names during the call, because Reply.Files is only a pointer
    // and the panel's own list is empty once Send is through. The loop condition also covers a
    // null list, which leaves Handed.Files empty.
    TMessageForm::OnQuickReply = [this](int32_t idAccount, int Mode, const TQuickReply& Reply, int64_t idMessage) {
      Handed = {idAccount, Mode, Reply.idIdentity, Reply.Text, {}, idMessage};
      for (int I = 0; Reply.Files && I < Reply.Files->Count(); ++I)
        Handed.Files << Reply.Files->Get(I)->GetFileName();
    };
    Home = AddComposeAccount(Vault.DB(), "Home", {{"Ann", "ann@home.test"}});
    QFile File(Dir.File("notes.txt"));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("the notes");
  }
  void TearDown() override
  {
    CloseMessages();
    // The list is asked again in each round, since deleting a window changes it. The loop ends
    // only because a deleted window leaves the list.
    while (!MessageEditWindows().isEmpty())
      delete MessageEditWindows().last();
    TMessageForm::QuickReplyShown = false;
    // The recorder captures this fixture, so it must not stay in the static hook after the fixture
    // is destroyed.
    TMessageForm::OnQuickReply = nullptr;
    TMessageEditForm::ComposeInPlainText = false;
    TMessageEditForm::SendImmediately = true;
  }
  // Returns once the body timer has run out, so that tests see the window with its message shown.
  // A window that fails to open is recorded as a failure and returned as null, which callers must
  // check before using it.
  TMessageForm* Open(int64_t idMessage)
  {
    TMessageForm* Form = ShowMailMessage(Vault.DB(), idMessage);
    EXPECT_TRUE(Form);
    if (Form)
    {
      EXPECT_TRUE(QTest::qWaitFor([Form] { return !Form->ShowBodyTimer.isActive(); }, 5000));
    }
    QApplication::processEvents();
    return Form;
  }
  // The keys go straight to the editor widget, so no window manager is needed. The file is added
  // as a link and keeps its full path as its name, which is what the Send test compares with.
  void TypeAndAttach(TMessageForm* Form, const QString& Text)
  {
    Form->QREditEd->RichViewEdit->setFocus();
    QTest::keyClicks(Form->QREditEd->RichViewEdit, Text);
    Form->QRAttachmFrame->AddFiles({Dir.File("notes.txt")}, TAttachmFrame2::amLink, false);
  }
  // A panel without a list gives -1, so a check for 0 passes only when the list exists and is
  // empty.
  static int Files(TMessageForm* Form)
  {
    return Form->QRAttachmFrame->GetAttachments() ? Form->QRAttachmFrame->GetAttachments()->Count() : -1;
  }

  // The defaults match no expected hand-over: the modes tested are 1 to 3, so a Send that never
  // reaches the hook leaves Mode at 0 and fails the comparison.
  struct THanded
  {
    int32_t idAccount = 0;
    int Mode = 0;
    int32_t idIdentity = 0;
    QString Text;
    QStringList Files;
    int64_t idMessage = 0;
  } Handed;
  TTestLanguage Language{{6036, 6019, 6020, 6039, 6263}, {}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  TempDir Dir;
  TComposeAccount Home;
};

TEST_F(MessageFormQuickReplyTest, ThePanelShowsUnderReceivedMessagesOnlyAndWhileSwitchedOn)
{
  TMailAccountList Accounts(Vault.DB());
  Accounts.Load(Home.idAccount, true);
  // The first two rows differ only in the switch, the first and the last two only in the folder. A
  // failure thus tells which of the two conditions went wrong.
  const struct
  {
    const char* Name;
    int32_t Folder;
    bool Shown;
    bool Panel;
  } Cases[] = {
    {"Inbox", Home.Inbox, true, true},
    {"Inbox, switched off", Home.Inbox, false, false},
    {"Sent", Accounts.Get(0)->GetSpecialFolders(mftSentItems), true, false},
    {"Drafts", Home.Drafts, true, false},
  };
  for (const auto& Case : Cases)
  {
    TMessageForm::QuickReplyShown = Case.Shown;
    TMessageForm* Form = Open(StoreComposeMessage(Vault.DB(), Home.idAccount, Case.Folder, Received));
    ASSERT_TRUE(Form) << Case.Name;
    // isVisibleTo asks whether the panel would show if the window did, so the result does not
    // depend on the window itself being on screen.
    EXPECT_EQ(Form->QuickReplyPnl->isVisibleTo(Form), Case.Panel) << Case.Name;
    if (Case.Panel)
    {
      EXPECT_EQ(Form->QRSenderCB->currentText(), "Ann <ann@home.test>") << Case.Name;
      EXPECT_EQ(Form->QRReplyCB->count(), 3) << Case.Name;
      EXPECT_FALSE(Form->QRSendBtn->isEnabled()) << Case.Name << ": nothing typed yet";
    }
    CloseMessages();
  }
}

TEST_F(MessageFormQuickReplyTest, SendHandsTheTextTheFilesAndTheIdentityOnAndEmptiesThePanel)
{
  const int64_t id = StoreComposeMessage(Vault.DB(), Home.idAccount, Home.Inbox, Received);
  // The mode handed over is the combo box index plus one: forward is entry 2 and arrives as mode
  // 3.
  const struct
  {
    const char* Name;
    int ReplyIndex;
    int Mode;
  } Cases[] = {{"reply", 0, 1}, {"reply to all", 1, 2}, {"forward", 2, 3}};
  for (const auto& Case : Cases)
  {
    TMessageForm* Form = Open(id);
    ASSERT_TRUE(Form);
    TypeAndAttach(Form, "Yes, at noon");
    EXPECT_TRUE(Form->QRSendBtn->isEnabled());
    Form->QRReplyCB->setCurrentIndex(Case.ReplyIndex);
    // Without this reset, the record of the round before could satisfy the checks when Send does
    // nothing.
    Handed = {};
    Form->QRSendBtn->click();
    EXPECT_EQ(Handed.idAccount, Home.idAccount) << Case.Name;
    EXPECT_EQ(Handed.Mode, Case.Mode) << Case.Name;
    EXPECT_EQ(Handed.idIdentity, Home.Identities[0]) << Case.Name;
    EXPECT_TRUE(Handed.Text.contains("Yes, at noon")) << Handed.Text.toStdString();
    EXPECT_EQ(Handed.Files, QStringList{Dir.File("notes.txt")}) << Case.Name;
    EXPECT_EQ(Handed.idMessage, id);
    EXPECT_TRUE(Form->QREditEd->RichViewEdit->toPlainText().isEmpty()) << Case.Name;
    EXPECT_EQ(Files(Form), 0) << Case.Name;
    // Closing the window is when unsent text is put aside for the message, so the kept text is
    // looked up only after it.
    CloseMessages();
    EXPECT_TRUE(TMessageForm::KeptQuickReplyText(id).isEmpty()) << Case.Name << ": a sent reply is not kept";
  }
}

TEST_F(MessageFormQuickReplyTest, UnsentTextAndFilesComeBackWhenTheMessageIsOpenedAgain)
{
  const int64_t id = StoreComposeMessage(Vault.DB(), Home.idAccount, Home.Inbox, Received);
  // Both messages have the same source and the same Message-ID. Text that came back in the second
  // one would show that replies are not kept by item id.
  const int64_t Other = StoreComposeMessage(Vault.DB(), Home.idAccount, Home.Inbox, Received);
  TMessageForm* Form = Open(id);
  ASSERT_TRUE(Form);
  TypeAndAttach(Form, "Draft words");
  Form->close();
  QApplication::processEvents();
  EXPECT_EQ(TMessageForm::KeptQuickReplyFiles(id), 1);

  TMessageForm* Again = Open(id);
  ASSERT_TRUE(Again);
  EXPECT_EQ(Again->QREditEd->RichViewEdit->toPlainText(), "Draft words");
  EXPECT_EQ(Files(Again), 1);
  EXPECT_TRUE(Again->QRSendBtn->isEnabled());
  TMessageForm* Second = Open(Other);
  ASSERT_TRUE(Second);
  EXPECT_TRUE(Second->QREditEd->RichViewEdit->toPlainText().isEmpty()) << "kept per message";
  EXPECT_EQ(Files(Second), 0);
}

TEST_F(MessageFormQuickReplyTest, FilesAreTakenOnThePanelAndRefusedElsewhereInTheWindow)
{
  TMessageForm* Form = Open(StoreComposeMessage(Vault.DB(), Home.idAccount, Home.Inbox, Received));
  ASSERT_TRUE(Form);
  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(Dir.File("notes.txt"))});
  // Enter, move and, when the move was taken, the drop, as the desktop sends them.
  const auto DropOn = [&Data](QWidget* Target) {
    const Qt::DropActions Offered = Qt::CopyAction | Qt::LinkAction;
    QDragEnterEvent Enter(QPoint(4, 4), Offered, &Data, Qt::LeftButton, Qt::NoModifier);
    // Acceptance is cleared first, so a true value afterwards can only come from a widget that
    // took the event.
    Enter.setAccepted(false);
    QApplication::sendEvent(Target, &Enter);
    if (!Enter.isAccepted())
      return false;
    QDragMoveEvent Move(QPoint(6, 6), Offered, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Move);
    if (!Move.isAccepted())
      return false;
    QDropEvent Drop(QPointF(6, 6), Offered, &Data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Drop);
    // True means that enter and move were accepted. Whether the drop really added the file is read
    // from the panel's attachment count.
    return true;
  };
  EXPECT_FALSE(Form->acceptDrops()) << "the window takes no files of its own";
  EXPECT_FALSE(DropOn(Form)) << "the window";
  EXPECT_FALSE(DropOn(Form->TextMem->viewport())) << "the body";
  EXPECT_EQ(Files(Form), 0);
  EXPECT_TRUE(DropOn(Form->QuickReplyPnl)) << "the panel";
  EXPECT_EQ(Files(Form), 1);
}

TEST_F(MessageFormQuickReplyTest, ThePanelClosesBelowItsLeastHeightAndStopsAtItsLargest)
{
  TMessageForm* Form = Open(StoreComposeMessage(Vault.DB(), Home.idAccount, Home.Inbox, Received));
  ASSERT_TRUE(Form);
  Form->resize(700, 600);
  QApplication::processEvents();
  // Both panes together are the space the splitter shares out. The cases split this sum, so the
  // sizes asked for always fit the splitter.
  const int Total = Form->QuickReplySpl->sizes()[0] + Form->QuickReplySpl->sizes()[1];
  // One pixel under the least height closes the panel to 0 rather than holding it at the least.
  // Asking for the whole splitter height leaves the panel at QRMaxHeight.
  const struct
  {
    const char* Name;
    int Wanted;
    int Expected;
  } Cases[] = {
    {"within its limits", Form->QRMinHeight() + 10, Form->QRMinHeight() + 10},
    {"below its least height", Form->QRMinHeight() - 1, 0},
    {"above its largest", Total, Form->QRMaxHeight()},
  };
  for (const auto& Case : Cases)
  {
    Form->QuickReplySpl->setSizes({Total - Case.Wanted, Case.Wanted});
    // QSplitter emits splitterMoved for a dragged handle but not for setSizes, so the signal is
    // sent by hand to let the window apply its limits and store the height.
    emit Form->QuickReplySpl->splitterMoved(Total - Case.Wanted, 1);
    EXPECT_EQ(Form->QuickReplySpl->sizes()[1], Case.Expected) << Case.Name;
    EXPECT_EQ(TMessageForm::QuickReplyHeight, Case.Expected) << Case.Name;
  }
}

TEST_F(MessageFormQuickReplyTest, TheComposeWindowSendsAQuickReplyWithAnIdentityWithoutShowingItself)
{
  const int64_t id = StoreComposeMessage(Vault.DB(), Home.idAccount, Home.Inbox, Received);
  Params::TScopedAllItemsEnabled Enabled;
  TAttachmentList Files(Vault.DB(), 0);
  Files.AddNew()->SetFileName(Dir.File("notes.txt"));
  // The order matters: the first row leaves one reply in the outbox, and the second expects that
  // count to be still 1.
  const struct
  {
    const char* Name;
    int32_t idIdentity;
    bool Sent;
  } Cases[] = {{"an identity: sent at once", Home.Identities[0], true}, {"-1: opened for editing", -1, false}};
  for (const auto& Case : Cases)
  {
    TMessageEditForm* Window =
      QuickReplyMailMessage(Vault.DB(), Home.idAccount, rtReply, {Case.idIdentity, "See you", &Files, {}}, id);
    ASSERT_NE(Window, nullptr) << Case.Name;
    // Visibility must be read before the deferred deletions run below, because a window that has
    // sent its reply is gone after them.
    EXPECT_EQ(Window->isVisible(), !Case.Sent) << Case.Name;
    QApplication::processEvents();
    // processEvents does not carry out deleteLater requests made at this level, so they are sent
    // explicitly. Otherwise a window that is finished could still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TMessageList Outbox(Vault.DB());
    Outbox.LoadFromFolder(Home.Outbox, false);
    if (Case.Sent)
    {
      EXPECT_TRUE(MessageEditWindows().isEmpty()) << Case.Name << ": no window stays";
      ASSERT_EQ(Outbox.Count(), 1) << Case.Name;
      TMessage& Reply = *Outbox.Get(0);
      EXPECT_EQ(Reply.GetHeaderValue("In-Reply-To").trimmed(), "<plans-1@x.test>");
      EXPECT_TRUE(Reply.GetBodyText().startsWith("See you")) << Reply.GetBodyText().toStdString();
      // The file was given by its full path, yet the stored reply names it without the folder and
      // holds its content, so the message no longer depends on the file on disk.
      Reply.GetAttachments().Load(true);
      ASSERT_EQ(Reply.GetAttachments().Count(), 1);
      EXPECT_EQ(Reply.GetAttachments().Get(0)->GetFileName(), "notes.txt");
      EXPECT_EQ(Reply.GetAttachments().Get(0)->GetDataStream().data(), "the notes");
    }
    else
    {
      EXPECT_EQ(MessageEditWindows().size(), 1) << Case.Name;
      EXPECT_TRUE(Window->TextEd->toPlainText().startsWith("See you")) << Case.Name;
      EXPECT_EQ(Window->Attachments()->Count(), 1) << Case.Name;
      EXPECT_EQ(Outbox.Count(), 1) << Case.Name << ": nothing more was sent";
    }
  }
}

// A receive rule's forward: the text handed over is the recipients. With an identity it goes to
// the outbox at once, marked silent; without one the window opens with the recipients filled in.
TEST_F(MessageFormQuickReplyTest, ARulesSilentForwardGoesToItsRecipientsWithoutAWindowWhenItHasAnIdentity)
{
  const int64_t id = StoreComposeMessage(Vault.DB(), Home.idAccount, Home.Inbox, Received);
  Params::TScopedAllItemsEnabled Enabled;
  // The space after the comma is deliberate: both the To header and the recipient field are
  // expected to hold the addresses without it.
  const QString Recipients = QStringLiteral("boss@x.test, deputy@x.test");
  // Here 0 stands for no identity, where the reply test above uses -1. Both open the window
  // instead of sending.
  const struct
  {
    const char* Name;
    int32_t idIdentity;
    bool Sent;
  } Cases[] = {{"an identity: sent at once", Home.Identities[0], true}, {"none: opened for the user", 0, false}};
  for (const auto& Case : Cases)
  {
    TMessageEditForm* Window = QuickReplyMailMessage(Vault.DB(), Home.idAccount, rtForwardSilent,
                                                     {Case.idIdentity, Recipients, nullptr, {}}, id);
    ASSERT_NE(Window, nullptr) << Case.Name;
    EXPECT_EQ(Window->isVisible(), !Case.Sent) << Case.Name;
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TMessageList Outbox(Vault.DB());
    Outbox.LoadFromFolder(Home.Outbox, false);
    // One message is right in both rounds: the first round puts it there and the second must add
    // none. It is an ASSERT because Get(0) needs an entry.
    ASSERT_EQ(Outbox.Count(), 1) << Case.Name;
    if (Case.Sent)
    {
      EXPECT_TRUE(MessageEditWindows().isEmpty()) << Case.Name << ": no window stays";
      TMessage& Forward = *Outbox.Get(0);
      EXPECT_EQ(Forward.GetHeaderValue("To").trimmed(), "boss@x.test,deputy@x.test");
      EXPECT_EQ(Forward.GetSubject(), "Fw: Plans");
      EXPECT_EQ(Forward.GetHeaderValue("X-ZELK-SILENT-FORWARD").trimmed(), "1");
      EXPECT_FALSE(Forward.GetBodyText().isEmpty());
    }
    else
    {
      ASSERT_EQ(MessageEditWindows().size(), 1) << Case.Name;
      EXPECT_EQ(Window->ToTF->GetTags(), "boss@x.test,deputy@x.test") << Case.Name;
      delete Window;
    }
  }
}
}  // namespace

namespace
{
TEST_F(MessageFormQuickReplyTest, TheReplyCommandTakesWhatThePanelHoldsIntoTheWindowForEditing)
{
  Params::TScopedAllItemsEnabled Enabled;
  const int64_t id = StoreComposeMessage(Vault.DB(), Home.idAccount, Home.Inbox, Received);
  TMessageForm* Form = Open(id);
  ASSERT_TRUE(Form);
  TypeAndAttach(Form, "Typed first");
  // This does not go through the recorder in the Send hook: a real compose window opens and takes
  // over the text and the file. The kept text and files must then be empty, or the same words
  // would come back in the panel later.
  Form->ReplyA->trigger();
  QApplication::processEvents();
  ASSERT_EQ(MessageEditWindows().size(), 1);
  TMessageEditForm* Compose = MessageEditWindows().first();
  EXPECT_EQ(Compose->FQRIdentId, -1) << "opened for editing, not sent";
  EXPECT_TRUE(Compose->TextEd->toPlainText().startsWith("Typed first"));
  EXPECT_EQ(Compose->Attachments()->Count(), 1);
  EXPECT_TRUE(TMessageForm::KeptQuickReplyText(id).isEmpty());
  EXPECT_EQ(TMessageForm::KeptQuickReplyFiles(id), 0);
}
}  // namespace
