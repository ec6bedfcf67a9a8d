/*
 * Checks the message window inside the test process, from header buttons, zoom and pictures to
 * attachments and damaged sources. The fixture offers two ways in: Open hands raw bytes to a
 * window that has no stored item, while Store saves a message in the vault so that a window can be
 * opened by its id. Window size, zoom and several options are static or global and outlive a
 * window, so the fixture resets some of them and individual tests put back the others they change.
 * Bodies and change notices reach a window through the event loop, which is why many checks first
 * process events or wait.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QImage>
#include <QWheelEvent>
#include <tuple>
#include <QTextEdit>
#include <QToolButton>
#include <thread>

#include "MenuKeys.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPictures.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "foundation/ShellOpenRecorder.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "mail/html/ShownImages.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThreadList.h"
#include "mail/threads/MessageChanged.h"
#include "mail/ui/MessageForm.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailContacts.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "relations/attachments/AttachmentCommands.h"
#include "relations/attachments/FileLauncher.h"
#include "relations/attachments/FileRunThread.h"

using namespace ZelkTest;

// The message window over a vault of its own: messages read from sources (as an attached file
// opens) and messages stored in the vault.
namespace
{
// Headers must end with their own line break; the one added here is the blank line that ends the
// header block.
QByteArray Source(const QByteArray& Headers, const QByteArray& Body = "Hello.\r\n")
{
  return Headers + "\r\n" + Body;
}

class MessageFormTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // These statics are shared by all windows of the process, so a size, zoom or option left by an
    // earlier test would otherwise carry over into this one.
    TMessageForm::MailWindowBounds = {};
    TMessageForm::MailWindowMaximized = false;
    TMessageForm::SubjectEditing = false;
    TMessageForm::ZoomPercent = 100;
    Params::Tags.Sort = false;
    TMailAccountList Accounts(Vault.DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Home");
    Account->CreateDefaultFolders();
    Accounts.Store();
    Accounts.StoreFolders();
    // Taken once the folders are stored; Store files its messages under this id.
    FidFolder = Account->GetSpecialFolders(0);
  }
  void TearDown() override
  {
    // TearDown runs before the fixture's members are destroyed, so the windows are gone before the
    // vault they read from.
    CloseMessages();
    Params::Tags.Sort = false;
    TMessageForm::SubjectEditing = false;
    TMessageForm::ZoomPercent = 100;
  }

  // Relies on the newest window being last in MessageWindows, and gives null when there is none,
  // so callers assert the result. The buffer ends with this call, so the window has to have taken
  // what it needs from it by then.
  TMessageForm* Open(const QByteArray& Bytes)
  {
    QBuffer Buffer;
    Buffer.setData(Bytes);
    Buffer.open(QIODevice::ReadOnly);
    ShowMailMessage(Vault.DB(), Buffer);
    QApplication::processEvents();
    return MessageWindows().isEmpty() ? nullptr : MessageWindows().last();
  }
  // The list and its message object end here and the caller keeps just the id, so whatever opens
  // the message later has to load it from the vault.
  int64_t Store(const QByteArray& Bytes, const QString& Tags = {})
  {
    TMessageList List(Vault.DB());
    TMessage* Message = List.AddNew();
    Message->SetSourceText(Bytes);
    Message->SetidFolder(FidFolder);
    if (!Tags.isEmpty())
      Message->SetTags(Tags);
    Message->Store(false, true, true);
    return Message->GetidItem();
  }
  // Loads through a new list, so the answer is what the vault holds and not what a window shows. A
  // deleted message gives "<gone>", which differs from an empty subject.
  QString StoredSubject(int64_t id)
  {
    TMessageList List(Vault.DB());
    List.Load(QString::number(id));
    return List.Count() ? List.Get(0)->GetSubject() : QString("<gone>");
  }
  // isVisibleTo asks whether a button would show if its container did, so buttons scrolled out of
  // view still count and hidden ones do not.
  static QStringList Captions(const TMessageForm& Form, int Row)
  {
    QStringList Result;
    for (const QToolButton* Button : Form.Row(Row).Items)
      if (Button->isVisibleTo(Form.Row(Row).Buttons))
        Result << Button->text();
    return Result;
  }
  // findChildren follows the order of the child list, which need not be the order on screen, so
  // the buttons are sorted by their left edge. Just the tag panel's direct children named TagBtn
  // are taken.
  static QList<QToolButton*> TagButtons(TMessageForm& Form)
  {
    QList<QToolButton*> Result;
    for (QToolButton* Button :
         Form.TagsPnl->findChildren<QToolButton*>(QStringLiteral("TagBtn"), Qt::FindDirectChildrenOnly))
      Result << Button;
    std::sort(Result.begin(), Result.end(), [](QToolButton* A, QToolButton* B) { return A->x() < B->x(); });
    return Result;
  }

  // Under this language text 6185 reads "T6185", so an expectation can name a text by its number
  // and does not depend on a translation.
  TTestLanguage Language{{1915, 3209, 3279, 6001, 6002, 6006, 6007, 6019, 6020, 6036, 6103, 6120, 6185, 13229, 16952,
                          16953, 16954, 16955, 16956, 16957},
                         {{865, "Highest|High|Above normal|Normal|Below normal|Low|Lowest"}}};
  TModelTestVault Vault;
  // Answers message boxes from MessageAnswers and records their texts in Messages, so a test sets
  // the answer before the step that asks.
  TTestPrompt Prompt;
  int32_t FidFolder = 0;
};
}

TEST(MessageFormSplit, ACommaEndsAnAddressOnlyOutsideQuotesAndAfterItsAt)
{
  const struct
  {
    const char* Value;
    QStringList Pieces;
  } Cases[] = {
    {"\"Lee, Ann\" <a@x.test>", {"\"Lee, Ann\" <a@x.test>"}},
    {"a@x.test, Bob <b@x.test>", {"a@x.test", "Bob <b@x.test>"}},
    {"Lee, Ann <a@x.test>", {"Lee, Ann <a@x.test>"}},
    {"\"x@y, z\" <c@x.test>,d@x.test", {"\"x@y, z\" <c@x.test>", "d@x.test"}},
    {"", {""}},
    {"  a@x.test ,  ", {"a@x.test", ""}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TMessageForm::SplitAddresses(QString::fromUtf8(Case.Value)), Case.Pieces) << Case.Value;
}

TEST_F(MessageFormTest, TheHeaderShowsEachAddressAsAButtonWithTheDateAndThePriority)
{
  QByteArray Cc;
  for (int I = 1; I <= 30; ++I)
    Cc += (I > 1 ? ", " : "") + QByteArray("Person Number ") + QByteArray::number(I) + " <p" + QByteArray::number(I) +
          "@x.test>";
  TMessageForm* Form = Open(Source("From: \"Lee, Ann\" <a@x.test>\r\nTo: b@x.test, Carl <c@x.test>\r\nCc: " + Cc +
                                   "\r\nSubject: Plans\r\nDate: Tue, 1 Dec 2026 10:00:00 +0000\r\nX-Priority: 1\r\n"));
  ASSERT_TRUE(Form);
  Form->resize(700, 500);
  QApplication::processEvents();
  EXPECT_EQ(Form->windowTitle(), "Plans");
  EXPECT_EQ(Form->SubjectEd->text(), "Plans");
  EXPECT_EQ(Captions(*Form, 0), QStringList{"\"Lee, Ann\" <a@x.test>"});
  // Each address but the row's last carries its comma on the button, so the row reads like the
  // header it came from.
  EXPECT_EQ(Captions(*Form, 1), (QStringList{"b@x.test,", "Carl <c@x.test>"}));
  EXPECT_EQ(Captions(*Form, 2).size(), 30);
  EXPECT_FALSE(Form->Row(3).Panel->isVisibleTo(Form)) << "no Bcc";
  EXPECT_EQ(Form->Row(0).Label->text(), "T6001:");

  // The Cc list wraps to two lines and scrolls the rest.
  const TMessageForm::TAddressRow& CcRow = Form->Row(2);
  // A line of buttons is the font's height plus 6. With a font 15 high a line is 21, so the panel
  // stops at 42 while the buttons inside it grow taller and are reached by scrolling. A change to
  // the form's button spacing has to be made here too.
  const int Line = CcRow.Items.front()->fontMetrics().height() + 6;
  EXPECT_EQ(CcRow.Panel->height(), 2 * Line);
  EXPECT_EQ(CcRow.Scrl->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_GT(CcRow.Buttons->height(), 2 * Line);
  EXPECT_FALSE(Form->DateLbl->text().isEmpty());
  EXPECT_TRUE(Form->DateLbl->isVisibleTo(Form));
  ASSERT_TRUE(Form->PriorPan);
  EXPECT_EQ(Form->PriorPan->findChild<QLabel*>()->text(), "T1915:");

  // Wide enough, the same Cc fits fewer lines and no longer needs its scroll bar.
  Form->resize(4000, 500);
  QApplication::processEvents();
  EXPECT_EQ(CcRow.Scrl->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(MessageFormTest, ABlankToShowsOneButtonAndNormalPriorityNoRow)
{
  TMessageForm* Form = Open(Source("From: a@x.test\r\nSubject: x\r\n"));
  ASSERT_TRUE(Form);
  EXPECT_EQ(Captions(*Form, 1), QStringList{"T6185"});
  // There is no address behind this button, so it gets no menu of address commands.
  EXPECT_EQ(Form->Row(1).Items.front()->menu(), nullptr);
  EXPECT_FALSE(Form->PriorPan);
}

TEST_F(MessageFormTest, HeaderTextIsShownAsTypedNeverAsMarkup)
{
  TMessageForm* Form =
    Open(Source("From: \"<b>Eve</b>\" <e@x.test>\r\nTo: \"A & B\" <ab@x.test>\r\nSubject: <i>urgent</i> &amp;\r\n"));
  ASSERT_TRUE(Form);
  const QToolButton* From = Form->Row(0).Items.front();
  EXPECT_EQ(From->text(), "\"<b>Eve</b>\" <e@x.test>");
  // A tool button's text is never rich text; "&" is doubled so that it shows and is no mnemonic.
  EXPECT_EQ(Form->Row(1).Items.front()->text(), "\"A && B\" <ab@x.test>");
  // The subject box and the title take the text as it stands, so the ampersand is not doubled as
  // on a button and "&amp;" remains five characters.
  EXPECT_EQ(Form->SubjectEd->text(), "<i>urgent</i> &amp;");
  EXPECT_EQ(Form->windowTitle(), "<i>urgent</i> &amp;");
}

TEST_F(MessageFormTest, TagsAreCroppedWithTheirWholeTextAsHintAndSortedWhenAsked)
{
  // The middle tag has twenty letters and is cut to its first fifteen plus "...", while zeta and
  // Mid fit whole.
  const int64_t id =
    Store(Source("From: a@x.test\r\nTo: b@x.test\r\nSubject: Tagged\r\n"), "zeta, abcdefghijklmnopqrst, Mid");
  for (const bool Sort : {false, true})
  {
    Params::Tags.Sort = Sort;
    TMessageForm* Form = ShowMailMessage(Vault.DB(), id);
    ASSERT_TRUE(Form);
    QApplication::processEvents();
    QStringList Texts, Hints;
    for (QToolButton* Button : TagButtons(*Form))
    {
      Texts << Button->text();
      Hints << Button->toolTip();
    }
    // Sorting ignores case: by character code the capital M would put Mid first. Without sorting
    // the order is left open and just the cropped text is looked for.
    if (Sort)
      EXPECT_EQ(Texts, (QStringList{"abcdefghijklmno...", "Mid", "zeta"}));
    else
      EXPECT_TRUE(Texts.contains("abcdefghijklmno..."));
    EXPECT_TRUE(Hints.contains("abcdefghijklmnopqrst"));
    // A stored message has a single window, so one left open would be brought forward in the
    // second pass instead of a new one being built with the new sort setting.
    CloseMessages();
  }
}

TEST_F(MessageFormTest, WindowsOfFilesHaveNoKeyWhileAStoredMessageHasOneWindowThatReloads)
{
  TMessageForm* File1 = Open(Source("From: a@x.test\r\nSubject: one\r\n"));
  TMessageForm* File2 = Open(Source("From: a@x.test\r\nSubject: one\r\n"));
  ASSERT_TRUE(File1 && File2);
  // Equal bytes still give two windows, because an empty key offers nothing to recognise an open
  // window by.
  EXPECT_NE(File1, File2);
  EXPECT_TRUE(File1->Key().isEmpty());
  EXPECT_TRUE(File2->Key().isEmpty());

  const int64_t id = Store(Source("From: a@x.test\r\nSubject: Before\r\n"));
  TMessageForm* Stored = ShowMailMessage(Vault.DB(), id);
  ASSERT_TRUE(Stored);
  EXPECT_EQ(ShowMailMessage(Vault.DB(), id), Stored) << "opened twice, the first window comes forward";
  EXPECT_EQ(MessageWindows().size(), 3);
  QApplication::processEvents();
  const TMessage* FileMessage = File1->Message();

  // Another connection changes the stored message; a worker thread reports it.
  {
    TMessageList List(Vault.DB());
    List.Load(QString::number(id));
    List.Get(0)->SetSubject("After");
    List.Get(0)->Store(false, true, false);
  }
  // The notice comes from outside the GUI thread, so the window can reload only once its own
  // thread runs events. Joining the worker is therefore not enough, and the wait after it lets the
  // reload happen.
  std::thread Worker([id] {
    MailMessageChanged(id);
    // Id 0 stands for no stored message here; the windows of files, which have no key either, must
    // not react to it.
    MailMessageChanged(0);
  });
  Worker.join();
  QTest::qWait(50);
  EXPECT_EQ(Stored->SubjectEd->text(), "After");
  EXPECT_EQ(File1->Message(), FileMessage) << "a file's window is never reached by a change";

  // Deleted elsewhere: the window closes without a question.
  {
    TMessageList List(Vault.DB());
    List.Load(QString::number(id));
    ASSERT_EQ(List.Count(), 1);
    List.DeleteMessage(id);
  }
  // The notice carries just the id, the same for a change and a deletion; that the item is gone
  // from the vault is what makes the window close.
  MailMessageChanged(id);
  QTest::qWait(50);
  EXPECT_EQ(MessageWindows().size(), 2);
  // An id that is no longer stored gives null and no window, whereas a source that cannot be read
  // as a message throws.
  EXPECT_EQ(ShowMailMessage(Vault.DB(), id), nullptr);
}

TEST_F(MessageFormTest, TheVaultsCloseFreesEveryWindowFirst)
{
  Open(Source("From: a@x.test\r\nSubject: one\r\n"));
  ShowMailMessage(Vault.DB(), Store(Source("From: a@x.test\r\nSubject: two\r\n")));
  ASSERT_EQ(MessageWindows().size(), 2);
  // No events are processed between this call and the check, so the windows have to be gone when
  // DoEvent returns. That includes the window of a file, which has no item in the vault.
  TDBEvents::DoEvent(dbeBeforeClose);
  EXPECT_TRUE(MessageWindows().isEmpty());
}

TEST_F(MessageFormTest, AnEditedSubjectIsStoredOnYesDroppedOnNoAndCancelKeepsTheWindow)
{
  TMessageForm::SubjectEditing = true;
  const struct
  {
    int Answer;
    bool Open;
    const char* Stored;
  } Cases[] = {{IDYES, false, "Edited"}, {IDNO, false, "Original"}, {IDCANCEL, true, "Original"}};
  for (const auto& Case : Cases)
  {
    // A new message for each case keeps the subject stored by the Yes case from deciding the
    // outcome of the next.
    const int64_t id =
      Store(Source("From: a@x.test\r\nSubject: Original\r\nTo: b@x.test\r\n", "Body long enough here\r\n\r\n"));
    TMessageForm* Form = ShowMailMessage(Vault.DB(), id);
    ASSERT_TRUE(Form);
    QApplication::processEvents();
    ASSERT_FALSE(Form->SubjectEd->isReadOnly());
    Form->SubjectEd->setText("Edited");
    EXPECT_EQ(Form->windowTitle(), "Edited");
    // The question comes up while the window closes, so its answer has to be in place beforehand.
    Prompt.MessageAnswers = {Case.Answer};
    Form->close();
    QApplication::processEvents();
    // The form may already be destroyed here; contains compares the pointer and does not follow
    // it.
    EXPECT_EQ(MessageWindows().contains(Form), Case.Open) << Case.Answer;
    EXPECT_EQ(StoredSubject(id), Case.Stored) << Case.Answer;
    // Cancel leaves its window open with the edit still in it, so it is removed here.
    CloseMessages();
  }
}

TEST_F(MessageFormTest, ZoomKeysZoomEveryMessageWindowInQuarterStepsAndCtrlEnterDoesNothing)
{
  TMessageForm* A = Open(Source("From: a@x.test\r\nSubject: A\r\n", "Line one\r\nLine two\r\n"));
  TMessageForm* B = Open(Source("From: a@x.test\r\nSubject: B\r\n", "Other\r\n"));
  ASSERT_TRUE(A && B);
  // The body is shown from a timer, so the wait comes before the font size at 100 percent is read
  // as the base for the later comparisons.
  QTest::qWait(150);
  const qreal Base = A->TextMem->document()->defaultFont().pointSizeF();
  // Sends whichever key it is given, minus as well as plus, as Ctrl with a key of the numeric
  // keypad.
  const auto Plus = [](TMessageForm* Form, Qt::Key Key) {
    QTest::keyClick(Form->TextMem, Key, Qt::ControlModifier | Qt::KeypadModifier);
  };
  // Typed in either window, the zoom is the run's: both follow.
  const struct
  {
    TMessageForm* Form;
    Qt::Key Key;
    int Percent;
  } Steps[] = {{A, Qt::Key_Plus, 125}, {B, Qt::Key_Plus, 156}, {A, Qt::Key_Minus, 125}, {B, Qt::Key_Minus, 100}};
  // Each step starts from the percentage the step before left, whichever window it was typed in.
  // From 100 it goes to 125, then 156.25 rounds to 156; back down, 156 × 0.8 = 124.8 rounds to
  // 125, and the last step returns to 100.
  for (const auto& Step : Steps)
  {
    Plus(Step.Form, Step.Key);
    EXPECT_EQ(TMessageForm::ZoomPercent, Step.Percent);
  }
  Plus(A, Qt::Key_Plus);
  EXPECT_GT(A->TextMem->document()->defaultFont().pointSizeF(), Base);
  EXPECT_EQ(B->TextMem->document()->defaultFont().pointSizeF(), A->TextMem->document()->defaultFont().pointSizeF());

  QTest::keyClick(B->TextMem, Qt::Key_0, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(TMessageForm::ZoomPercent, 100);
  EXPECT_EQ(A->TextMem->document()->defaultFont().pointSizeF(), Base) << "reset in the other window";

  const QString Text = A->TextMem->toPlainText();
  QTest::keyClick(A->TextMem, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(A->TextMem->toPlainText(), Text);
  EXPECT_TRUE(MessageWindows().contains(A));

  QTest::keyClick(A->TextMem, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(MessageWindows().contains(A));
}

TEST_F(MessageFormTest, AHeaderOnlyMessageAsksItsAccountForTheBodyOnceAndShowsItWhenItArrives)
{
  // An IMAP account whose manager has no workers: what the window asks for stays queued, and
  // the test plays the worker that stores the body.
  SetIMAPThreadManagerFactory([](TMailAccount& Account) {
    return std::make_unique<TIMAPThreadManager>(Account.GetDB(), Account.GetidAccount(), false, 0, nullptr);
  });
  TMailAccountList Accounts(Vault.DB());
  TMailAccount* Account = Accounts.AddNew();
  Account->SetName("IMAP");
  Account->SetInProtocol(1);
  Account->SetInPass("secret");
  Account->Store(false);
  TMailFolder* Folder = Account->GetFolders().AddNew();
  Folder->SetName("Work");
  Folder->SetSyncType(4);
  Folder->Store(false);
  const QByteArray Headers = "From: a@x.test\r\nSubject: Later\r\nMessage-ID: <later@x.test>\r\n";
  TMessageList List(Vault.DB());
  TMessage* Stored = List.AddNew();
  // The source ends right after the blank line that closes the headers. That missing body is what
  // makes the window ask the account for it.
  Stored->SetSourceText(Headers + "\r\n");
  Stored->SetidAccount(Account->GetidAccount());
  Stored->SetidFolder(int32_t(Folder->GetidItem()));
  Stored->Store(false, true, true);
  const int64_t id = Stored->GetidItem();

  TMessageForm* Form = ShowMailMessage(Vault.DB(), id);
  ASSERT_TRUE(Form);
  QTest::qWait(250);
  TIMAPThreadManager* Manager = FindIMAPThreadManager(Account->GetidAccount());
  ASSERT_TRUE(Manager);
  // Matches the action, the folder and the message id together, so other work queued for the
  // account does not disturb the count.
  const auto LoadsQueued = [&] {
    int Count = 0;
    for (const TIMAPActionData& Action : Manager->QueuedActions())
      Count += Action.Action == acLoadMessageBody && Action.idFolder == Folder->GetidItem() &&
               Action.ID == QString::number(id);
    return Count;
  };
  EXPECT_EQ(LoadsQueued(), 1);
  // Shown again (the language changed) before the body came: not asked twice.
  Form->LanguageChanged();
  // The same wait as after opening, so a second request would have had as much time to show up as
  // the first.
  QTest::qWait(250);
  EXPECT_EQ(LoadsQueued(), 1);

  // The worker's part: the same item is stored again with a body, and the notice below is what
  // tells the open window to look.
  Stored->SetSourceText(Headers + "Content-Type: text/plain\r\n\r\nThe body the worker fetched.\r\n");
  Stored->Store(false, true, false);
  MailMessageChanged(id);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form->TextMem->toPlainText().contains("The body the worker fetched."); }, 5000))
    << "shown without opening the message again";
  EXPECT_EQ(MessageWindows().size(), 1);
  EXPECT_EQ(LoadsQueued(), 1);
  // With no workers the queue never empties by itself, so the actions in this range are cancelled
  // before the threads are shut down.
  for (int Action = acSyncFolders; Action <= acLoadMessageSync; ++Action)
    Manager->CancelAction(TIMAPAction(Action));
  CloseMessages();
  DoneMessageThreads();
  // The factory is global; left in place it would give later tests a manager without workers.
  SetIMAPThreadManagerFactory({});
}

TEST_F(MessageFormTest, AddressesOfAPlainBodyAreLinksThatGoToTheDesktopAndCtrlWheelZooms)
{
  // Collects in Names what would be opened on the desktop, so no browser or mail program starts.
  TShellOpenRecorder Recorder;
  TMessageForm* Form =
    Open(Source("From: a@x.test\r\nSubject: Links\r\n", "See https://x.test/a?b=1 or write to ann@x.test <b>now</b>.\r\n"));
  ASSERT_TRUE(Form);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->TextMem->toPlainText().isEmpty(); }, 5000));
  EXPECT_EQ(Form->TextMem->toPlainText(), "See https://x.test/a?b=1 or write to ann@x.test <b>now</b>.")
    << "shown as typed";
  Form->resize(600, 400);
  QApplication::processEvents();
  const auto At = [&](const QString& Word) {
    QTextCursor Cursor(Form->TextMem->document());
    // Two characters into the word, so the click lands inside a link and not on its edge.
    // cursorRect answers in viewport coordinates, which is what the click on the viewport expects.
    Cursor.setPosition(int(Form->TextMem->toPlainText().indexOf(Word)) + 2);
    return Form->TextMem->cursorRect(Cursor).center();
  };
  const struct
  {
    const char* Word;
    const char* Opened;  // null: no link
  } Cases[] = {{"https://", "https://x.test/a?b=1"}, {"ann@", "mailto:ann@x.test"}, {"See", nullptr}, {"now", nullptr}};
  for (const auto& Case : Cases)
  {
    // Emptied before each click so that a word without a link is seen to open nothing. The bare
    // address gains "mailto:", while the web address keeps its query.
    Recorder.Names.clear();
    QTest::mouseClick(Form->TextMem->viewport(), Qt::LeftButton, {}, At(Case.Word));
    EXPECT_EQ(Recorder.Names, Case.Opened ? QStringList{Case.Opened} : QStringList()) << Case.Word;
  }
  EXPECT_TRUE(MessageWindows().contains(Form)) << "the message stays";

  // One wheel notch is 120. With Ctrl a notch up takes 100 to 125 and a notch down gives 125 × 0.8
  // = 100; the last notch, without Ctrl, must leave the percentage alone.
  for (const auto& [Modifiers, Delta, Percent] : {std::tuple{Qt::ControlModifier, 120, 125}, {Qt::ControlModifier, -120, 100},
                                                  {Qt::NoModifier, 120, 100}})
  {
    const QPointF Centre = QPointF(Form->TextMem->viewport()->rect().center());
    QWheelEvent Wheel(Centre, Form->TextMem->viewport()->mapToGlobal(Centre), {}, {0, Delta}, Qt::NoButton,
                      Modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Form->TextMem->viewport(), &Wheel);
    EXPECT_EQ(TMessageForm::ZoomPercent, Percent) << Delta;
  }
}

// A plain message's picture attachments show under its text, each under its name; one too wide
// fits the view; other files and a picture that does not load are left out.
TEST_F(MessageFormTest, PictureAttachmentsOfAPlainMessageShowUnderTheTextFittedToTheView)
{
  const auto Png = [](int Width, int Height) { return PngBytes(Width, Height, Qt::blue).toBase64(); };
  // Headers must end with a line break, as the transfer encoding line is joined directly to them.
  // The closing boundary is added once, after the last part.
  const auto Part = [](const QByteArray& Headers, const QByteArray& Base64) {
    return "--b\r\n" + Headers + "Content-Transfer-Encoding: base64\r\n\r\n" + Base64 + "\r\n";
  };
  const QByteArray Bytes = Source(
    "From: a@x.test\r\nSubject: Photos\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n",
    "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe photos.\r\n" +
      Part("Content-Type: image/png\r\nContent-Disposition: attachment; filename=A.PNG\r\n", Png(40, 30)) +
      Part("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=plan.pdf\r\n",
           QByteArray("%PDF-1.4").toBase64()) +
      Part("Content-Type: image/png\r\nContent-Disposition: attachment; filename=broken.png\r\n",
           QByteArray("not a picture").toBase64()) +
      Part("Content-Type: image/png\r\nContent-Disposition: attachment; filename=wide.png\r\n", Png(3000, 1000)) +
      "--b--\r\n");
  TMessageForm* Form = Open(Bytes);
  ASSERT_TRUE(Form);
  Form->resize(600, 500);
  // Restarts the timer that shows the body and waits until it has fired. This is needed after a
  // resize, since the width given to a large picture depends on the viewport at the time the body
  // is built.
  const auto ShowBody = [Form] {
    Form->ShowBodyTimer.start();
    return QTest::qWaitFor([Form] { return !Form->ShowBodyTimer.isActive(); }, 5000);
  };
  ASSERT_TRUE(ShowBody());
  ASSERT_TRUE(Form->TextMem->isVisible());
  QStringList Names;
  QList<QTextImageFormat> Images;
  // Qt puts an object replacement character where a picture sits, so blocks holding one are left
  // out of Names. The pictures themselves are found by the format of the fragments.
  for (QTextBlock Block = Form->TextMem->document()->begin(); Block.isValid(); Block = Block.next())
  {
    if (!Block.text().trimmed().isEmpty() && !Block.text().contains(QChar::ObjectReplacementCharacter))
      Names << Block.text();
    for (auto Fragment = Block.begin(); !Fragment.atEnd(); ++Fragment)
      if (Fragment.fragment().charFormat().isImageFormat())
        Images << Fragment.fragment().charFormat().toImageFormat();
  }
  EXPECT_EQ(Names, QStringList({"The photos.", "A.PNG", "wide.png"}));
  ASSERT_EQ(Images.size(), 2);
  // A width of 0 means the format sets none, so the 40 by 30 picture is drawn at its own size.
  EXPECT_EQ(Images[0].width(), 0) << "a picture that fits keeps its size";
  // The room is the viewport less the document margin on both sides and 5 more. With a viewport of
  // 580 and a margin of 4 it is 567, and the 3000 by 1000 picture becomes 567 by 189.
  const int Room = Form->TextMem->viewport()->width() - 2 * int(Form->TextMem->document()->documentMargin()) - 5;
  EXPECT_EQ(int(Images[1].width()), Room);
  EXPECT_EQ(int(Images[1].height()), qRound(Room / 3.0));
  // The format holds just a name and a size; without a resource under that name there would be
  // nothing to draw.
  EXPECT_FALSE(Form->TextMem->document()->resource(QTextDocument::ImageResource, QUrl(Images[1].name())).isNull());
  EXPECT_TRUE(Form->grab().save(ArtifactPath("message-text-pictures.png")));

  // While pictures are not shown under the body, none is.
  TMessageForm::ShowImageAttachments = false;
  EXPECT_TRUE(ShowBody());
  // The fixture does not reset this static, so it is switched back on here as soon as the body has
  // been built.
  TMessageForm::ShowImageAttachments = true;
  EXPECT_EQ(Form->TextMem->toPlainText(), "The photos.");
}

TEST_F(MessageFormTest, PicturesOfTheSenderAreShownOnceTheUserAgreesToCollectAddressesAndAlwaysStopsBlocking)
{
  const struct
  {
    const char* Name;
    bool Collecting;
    int Answer;
    bool Asked;
    bool Trusted;  // the sender's pictures show from now on
  } Cases[] = {
    {"not collecting, cancelled", false, IDCANCEL, true, false},
    {"not collecting, agreed", false, IDOK, true, true},
    {"collecting already", true, IDCANCEL, false, true},
  };
  for (const auto& Case : Cases)
  {
    ResetShownImages();
    TMessageForm::CollectRecipientAddresses = Case.Collecting;
    // A separate address per case, so that a contact added by one cannot make another pass. The 10
    // for collecting keeps the two cases that share IDCANCEL apart.
    const QString Sender = QStringLiteral("%1@sender.test").arg(Case.Answer + Case.Collecting * 10);
    TMessageForm* Form = Open(Source(("From: Ann <" + Sender + ">\r\nSubject: Pictures\r\n").toUtf8(), "Text\r\n"));
    ASSERT_TRUE(Form) << Case.Name;
    Prompt.Messages.clear();
    // When collecting is already on no question is expected. IDCANCEL is laid ready even so,
    // because a question asked by mistake would then be refused.
    Prompt.MessageAnswers = {Case.Answer};
    Form->ShowImThisMIClick();
    EXPECT_EQ(Prompt.Messages.contains("T6120"), Case.Asked) << Case.Name;
    EXPECT_EQ(ShowImagesOfContacts, Case.Trusted) << Case.Name;
    EXPECT_EQ(TMessageForm::CollectRecipientAddresses, Case.Trusted) << Case.Name;
    EXPECT_EQ(MailContacts::EmailIsInContacts(Vault.DB(), Sender), Case.Trusted) << Case.Name;
    // HideImages is true while pictures stay hidden, hence the negation.
    EXPECT_EQ(HideImages(Vault.DB(), "<other@x.test>", Sender), !Case.Trusted) << Case.Name;
    CloseMessages();
  }
  TMessageForm* Form = Open(Source("From: eve@evil.test\r\nSubject: Pictures\r\n", "Text\r\n"));
  ASSERT_TRUE(Form);
  // Always switches the blocking itself off and leaves ShowImagesOfContacts false, so the pictures
  // show although this sender was not added to the contacts.
  Form->ShowImAlwaysMIClick();
  EXPECT_FALSE(BlockRemoteImages);
  EXPECT_FALSE(ShowImagesOfContacts);
  EXPECT_FALSE(HideImages(Vault.DB(), "<any@x.test>", "eve@evil.test"));
  // The blocking options and the collecting option are global and the fixture leaves them alone,
  // so both are put back here.
  ResetShownImages();
  TMessageForm::CollectRecipientAddresses = false;
}

TEST(MessageFormZoomTest, ZoomStepsByAQuarterRoundedHalfToEvenWithinTenAndAThousand)
{
  const struct
  {
    int From, In, Out;
  } Cases[] = {
    {100, 125, 80}, {125, 156, 100}, {156, 195, 125}, {11, 14, 10}, {1000, 1000, 800}, {900, 1000, 720},
    // Halves go to the even neighbour: 10 × 1.25 = 12.5, 18 × 1.25 = 22.5, 22 × 1.25 = 27.5.
    {10, 12, 10}, {18, 22, 14}, {22, 28, 18},
  };
  // Zooming in multiplies by 1.25 and zooming out by 0.8, and the result is then held between 10
  // and 1000: 900 gives 1125 and is cut to 1000, 11 gives 8.8 and is raised to 10. Rounding halves
  // up would turn 12.5 into 13 and 22.5 into 23, where 12 and 22 are expected; 27.5 becomes 28
  // either way.
  for (const auto& Case : Cases)
  {
    EXPECT_EQ(TMessageForm::ZoomedIn(Case.From), Case.In) << Case.From;
    EXPECT_EQ(TMessageForm::ZoomedOut(Case.From), Case.Out) << Case.From;
  }
}

TEST_F(MessageFormTest, TheFirstWindowHasTheDesignedSizeAndOnlyAScreenSizedOneIsKept)
{
  TMessageForm* Form = Open(Source("From: a@x.test\r\nSubject: A\r\n"));
  ASSERT_TRUE(Form);
  // SetUp emptied MailWindowBounds, so this is the size a window has when no place has been kept.
  EXPECT_EQ(Form->size(), QSize(649, 526) * 1);
  Form->resize(600, 400);
  QApplication::processEvents();
  // The bounds follow the resize itself, not the closing of the window, so processing events is
  // enough for them to be recorded.
  EXPECT_EQ(TMessageForm::MailWindowBounds.Width(), 600);
  EXPECT_EQ(TMessageForm::MailWindowBounds.Height(), 400);
  const QSize Screen = Form->screen()->geometry().size();
  // Fifty pixels more than the screen in both directions: such a size is not recorded, and the
  // bounds keep the last one that was.
  Form->resize(Screen.width() + 50, Screen.height() + 50);
  QApplication::processEvents();
  EXPECT_EQ(TMessageForm::MailWindowBounds.Width(), 600);
  EXPECT_EQ(TMessageForm::MailWindowBounds.Height(), 400);

  // The next window of the run takes the kept place.
  TMessageForm* Next = Open(Source("From: a@x.test\r\nSubject: B\r\n"));
  // The first window is still open at its oversized measure, so this shows that the kept bounds
  // count and not the size of the window already there.
  EXPECT_EQ(Next->size(), QSize(600, 400));
}

TEST_F(MessageFormTest, DamagedSourcesOpenAsFarAsTheyReadAndNoMessageIsAClearError)
{
  QByteArray Nested = "From: a@x.test\r\nSubject: bomb\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
  // Each part announces the boundary of the part inside it, from b0 up to b200, and none is ever
  // closed. A reader that follows the nesting has two hundred levels to go down.
  for (int I = 0; I < 200; ++I)
    Nested += "--b" + QByteArray::number(I) + "\r\nContent-Type: multipart/mixed; boundary=\"b" +
              QByteArray::number(I + 1) + "\"\r\n\r\n";
  // The cut at 20 bytes falls inside the word Subject, since the From line takes 16. The body is
  // nine bytes in UTF-8, so dropping the last four removes the line break, the e and half of the
  // ß, leaving an incomplete character.
  const QByteArray Whole =
    Source("From: a@x.test\r\nSubject: whole\r\nContent-Type: text/plain; charset=utf-8\r\n", "Grüße\r\n");
  const struct
  {
    const char* Name;
    QByteArray Bytes;
  } Readable[] = {
    {"cut in the headers", Whole.left(20)},
    {"cut in the body", Whole.left(Whole.size() - 4)},
    {"unknown charset",
     Source("From: a@x.test\r\nSubject: =?x-nonsense?Q?abc?=\r\nContent-Type: text/plain; charset=x-nonsense\r\n",
            "\xff\xfe text\r\n")},
    {"huge header", Source("From: a@x.test\r\nSubject: " + QByteArray(3 * 1024 * 1024, 'h') + "\r\n")},
    {"nested bomb", Nested},
    {"one byte flipped",
     [&] {
       // Works on a copy, as the other cases use Whole too. The third byte is "o", 0x6F; with 0x40
       // flipped it becomes 0x2F, a slash, and the first header reads "Fr/m:".
       QByteArray B = Whole;
       B[2] = char(B[2] ^ 0x40);
       return B;
     }()},
  };
  for (const auto& Case : Readable)
  {
    TMessageForm* Form = Open(Case.Bytes);
    ASSERT_TRUE(Form) << Case.Name;
    // Opening reads the source, but the body is shown later from a timer; the wait lets that part
    // meet the damage as well.
    QTest::qWait(120);
    CloseMessages();
  }
  const struct
  {
    const char* Name;
    QByteArray Bytes;
  } Refused[] = {
    {"empty", ""}, {"blank lines", "\r\n\r\n"}, {"a picture", "\x89PNG\r\n\x1a\n..."}, {"text", "Hello world\r\n"}};
  for (const auto& Case : Refused)
  {
    QBuffer Buffer;
    Buffer.setData(Case.Bytes);
    Buffer.open(QIODevice::ReadOnly);
    // The refusal is an exception, and no half-built window may be left in the list after it.
    EXPECT_THROW(ShowMailMessage(Vault.DB(), Buffer), EMessageSourceError) << Case.Name;
    EXPECT_TRUE(MessageWindows().isEmpty()) << Case.Name;
  }
  const int32_t Max = Params::Mail.MaxMessageMB;
  Params::Mail.MaxMessageMB = 1;
  QBuffer Large;
  // With the limit at 1 MB, 1024 × 1024 bytes, the body alone is ten bytes over. The limit is a
  // global parameter, so the earlier value is put back afterwards.
  Large.setData(Source("From: a@x.test\r\n", QByteArray(1024 * 1024 + 10, 'x')));
  Large.open(QIODevice::ReadOnly);
  EXPECT_THROW(ShowMailMessage(Vault.DB(), Large), EMessageSourceError);
  Params::Mail.MaxMessageMB = Max;
}

// What would have been handed to the desktop's program for a file.
struct TRecordingLauncher : IFileLauncher
{
  // Reports success without starting a program, so a test can count launches through Launched.
  bool Launch(const QString& fileName) override
  {
    Launched << fileName;
    return true;
  }
  QStringList Launched;
};

TEST_F(MessageFormTest, AnAttachedMessageOpensInAMessageWindowNotOnTheDesktop)
{
  TRecordingLauncher Launcher;
  SetFileLauncher(&Launcher);
  InstallMessageWindows();
  TAttachmentList List(Vault.DB(), 0);
  TAttachment* Attachment = List.AddNew();
  QBuffer Data;
  Data.setData(Source("From: a@x.test\r\nSubject: Attached\r\n"));
  Data.open(QIODevice::ReadOnly);
  Attachment->LoadDataFromStream(Data);
  // The capitals check that the extension is recognised whatever its case.
  Attachment->SetFileName("mail.EML");
  {
    Params::TScopedAllItemsEnabled Enabled;
    OpenAttachment(*Attachment, true);
  }
  ASSERT_EQ(MessageWindows().size(), 1);
  EXPECT_EQ(MessageWindows().first()->windowTitle(), "Attached");
  EXPECT_TRUE(Launcher.Launched.isEmpty());
  SetMessageFileOpener({});
  // The launcher is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  SetFileLauncher(nullptr);
}

// A calendar file attached to a message is imported into the vault, the answer saying whether
// anything was kept; the same file attached to any other item opens on the desktop.
TEST_F(MessageFormTest, AMessagesCalendarFileIsImportedAndAnyOtherItemsOpensOnTheDesktop)
{
  TRecordingLauncher Launcher;
  SetFileLauncher(&Launcher);
  InstallMessageWindows();
  // A file that opens on the desktop goes there as a private copy.
  TempDir Temp;
  const QString SavedTemp = Params::TempFolder;
  // The folder's path is given with its closing slash. The earlier value is restored at the end,
  // before Temp goes out of scope.
  Params::TempFolder = Temp.Path() + "/";
  const QByteArray Event = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                           "UID:budget-1\r\nDTSTAMP:20261101T090000Z\r\nDTSTART:20261130T090000Z\r\n"
                           "DTEND:20261130T100000Z\r\nSUMMARY:Budget\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  // The attachment comes from the list's AddNew, so the pointer is used only while that list is
  // alive.
  const auto Attached = [&](TAttachmentList& List, const char* Name, const QByteArray& Bytes) {
    TAttachment* Attachment = List.AddNew();
    QBuffer Data;
    Data.setData(Bytes);
    Data.open(QIODevice::ReadOnly);
    Attachment->LoadDataFromStream(Data);
    Attachment->SetFileName(Name);
    return Attachment;
  };
  const auto Events = [&] { return Vault.DB().ReadFieldAsInteger("select count(*) from Tasks"); };
  struct TCase
  {
    const char* What;
    TItemType Parent;
    const char* Name;
    QByteArray Bytes;
    bool Answer;
    int Events;
    int Launched;
  };
  // Events and Launched are running totals, because the cases share one vault and one launcher.
  // The first case adds the event; the second adds none and answers false, so the total stays 1;
  // the third adds none either but brings the launches to 1.
  const TCase Cases[] = {
    {"a message's invitation", itMessage, "invite.ICS", Event, true, 1, 0},
    {"a message's calendar without events", itMessage, "empty.vcs", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", false,
     1, 0},
    {"an entry's calendar file", itPassEntry, "invite.ics", Event, true, 1, 1},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    Prompt.MessageAnswers = {IDOK};
    // The parent is just an id made for the given type, with no item stored for it; the type is
    // what separates a message's file from an entry's.
    TAttachmentList List(Vault.DB(), CreateID(Case.Parent));
    EXPECT_EQ(OpenAttachment(*Attached(List, Case.Name, Case.Bytes), true), Case.Answer);
    EXPECT_EQ(Events(), Case.Events);
    // The launch may come after OpenAttachment has returned, so the count is awaited.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Launcher.Launched.size() == Case.Launched; }));
  }
  // Work on attachments is brought to an end while the launcher and the temporary folder still
  // exist, as both are local to this test.
  TFileRunThread::PauseAttachments();
  TFileRunThread::DoneAttachments();
  Params::TempFolder = SavedTemp;
  SetCalendarFileOpener({});
  SetMessageFileOpener({});
  SetFileLauncher(nullptr);
}

TEST_F(MessageFormTest, TheAddressMenuAddsToContactsOnlyWhileContactsAreOffered)
{
  TMessageForm* Form = Open(Source("From: Eve <e@x.test>\r\nTo: b@x.test\r\nSubject: x\r\n"));
  ASSERT_TRUE(Form);
  QMenu* Menu = Form->Row(0).Items.front()->menu();
  ASSERT_TRUE(Menu);
  QAction* Add = Menu->findChild<QAction*>("AddrAddToContactsMI");
  ASSERT_TRUE(Add);
  // The menu brings its items up to date as it is about to show, so raising the signal by hand is
  // enough and no popup has to open.
  emit Menu->aboutToShow();
  EXPECT_FALSE(Add->isEnabled());
  // Stays in force until the end of the test, so the second signal finds contacts on offer.
  Params::TScopedAllItemsEnabled Enabled;
  emit Menu->aboutToShow();
  EXPECT_TRUE(Add->isEnabled());
}

// In English the window's menu of commands opens Save as by a letter of its own.
TEST_F(MessageFormTest, TheCommandsMenusSaveAsOpensByItsOwnLetterInEnglish)
{
  // The fixture's numbered texts have no letters worth checking, so the real English texts take
  // their place before the window is built.
  ClearLanguages();
  SetLanguage(AddLanguageFile(SourcePath("resources/Languages/English.lng")));
  const int64_t id = Store(Source("From: a@x.test\r\nSubject: Kept\r\n"));
  TMessageForm* Form = ShowMailMessage(Vault.DB(), id);
  ASSERT_TRUE(Form);
  // Lets the menu prepare its items first, so the letter is looked up among the commands as they
  // would be shown.
  emit Form->CommandsPM->aboutToShow();
  EXPECT_TRUE(OpensByItsLetter(*Form->CommandsPM, *Form->SaveAsSMI));
}
