/*
 * Works the message window's body in process, through its actions, signals and synthetic mouse
 * events, with no outside tools. The fixture opens a message from raw bytes or stores one in the
 * test vault and opens it by id, and both ways end in Shown, which waits until the window's body
 * timer has run. After that the tests read the text view, the context menu, the status bar and the
 * clipboard. The window's bounds, zoom and offline setting are statics shared by the whole
 * process, so the fixture sets them again before every test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include "ComposeVault.h"
#include "LoopbackHttpServer.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPictures.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "controls/FindDialog.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/Params.h"
#include "mail/ui/MessageForm.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// Working with the body the message window shows: its menu for links and pictures, copy, find,
// the character set it is decoded in, and the text view's pictures.
namespace
{
class MessageFormBodyTest : public ::testing::Test
{
protected:
  // A size, zoom or offline flag left by an earlier test would change the picture widths and
  // fetches checked here, so each starts from a known value.
  void SetUp() override
  {
    TMessageForm::MailWindowBounds = {};
    TMessageForm::MailWindowMaximized = false;
    TMessageForm::ZoomPercent = 100;
    Params::Mail.Offline = false;
    // The ids of this account and its inbox are what Store files messages under.
    const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Home", {});
    FidFolder = Account.Inbox;
    FidAccount = Account.idAccount;
  }
  void TearDown() override
  {
    // Runs before the fixture's members are destroyed, so the windows close while the vault they
    // were opened on still exists.
    CloseMessages();
    Params::Mail.Offline = false;
  }

  // The window of a message read from bytes (an attached file) or of a stored message, its
  // body shown.
  TMessageForm* Shown(TMessageForm* Form)
  {
    // Null is passed through, so a message that opened no window fails at the caller's ASSERT_TRUE
    // and not with a crash here.
    if (!Form)
      return nullptr;
    // A fixed size: the picture test expects fitted widths below these 600 pixels.
    Form->resize(600, 500);
    Form->show();
    // Started by hand so that the wait below has a running timer to wait for; one that was not
    // running would count as finished at once. A timeout after 5 seconds is recorded as a failure,
    // but the form is still returned.
    Form->ShowBodyTimer.start();
    EXPECT_TRUE(QTest::qWaitFor([Form] { return !Form->ShowBodyTimer.isActive(); }, 5000));
    return Form;
  }
  TMessageForm* Open(const QByteArray& Bytes)
  {
    QBuffer Buffer;
    Buffer.setData(Bytes);
    Buffer.open(QIODevice::ReadOnly);
    ShowMailMessage(Vault.DB(), Buffer);
    QApplication::processEvents();
    // The newest window is taken to be the one just opened.
    return Shown(MessageWindows().isEmpty() ? nullptr : MessageWindows().last());
  }
  // Hands back the id alone, because the list that created the message ends with this call.
  int64_t Store(const QByteArray& Bytes)
  {
    TMessageList List(Vault.DB());
    TMessage* Message = List.AddNew();
    Message->SetSourceText(Bytes);
    Message->SetidFolder(FidFolder);
    Message->SetidAccount(FidAccount);
    Message->Store(false, true, true);
    return Message->GetidItem();
  }
  QPoint At(TMessageForm& Form, const QString& Word)
  {
    QTextCursor Cursor(Form.TextMem->document());
    Cursor.setPosition(int(Form.TextMem->toPlainText().indexOf(Word)) + 2);
    return Form.TextMem->cursorRect(Cursor).center();
  }
  // Names in menu order, with " (disabled)" added where an item is greyed. Unnamed actions are
  // skipped, and so are CopyA and SelectAllA, so the expected lists hold just what depends on the
  // link or picture.
  static QStringList VisibleItems(const QMenu& Menu)
  {
    QStringList Names;
    for (const QAction* Action : Menu.actions())
      if (Action->isVisible() && !Action->objectName().isEmpty() && Action->objectName() != "CopyA" &&
          Action->objectName() != "SelectAllA")
        Names << Action->objectName() + (Action->isEnabled() ? "" : " (disabled)");
    return Names;
  }

  TTestLanguage Language;
  TModelTestVault Vault;
  TTestPrompt Prompt;
  int32_t FidFolder = 0;
  int32_t FidAccount = 0;
};

// Text cases send the view's own context menu signal at a word; the picture case calls EditPMPopup
// with an address, since this message has no picture to point at.
TEST_F(MessageFormBodyTest, TheMenuOffersWhatFitsTheLinkOrPictureUnderThePointer)
{
  TMessageForm* Form = Open("From: a@x.test\r\nSubject: Links\r\n\r\nSee https://x.test/a?b=1 or write to ann@x.test.\r\n");
  ASSERT_TRUE(Form);
  ASSERT_TRUE(Form->TextMem->isVisible());
  // Any path is answered with a 4 by 4 picture, the size looked for on the clipboard at the end.
  LoopbackHttpServer Server([](const QByteArray&, int Connection, const std::atomic<bool>&) {
    LoopbackHttpServer::Send(Connection, LoopbackHttpServer::Response("200 OK", PngBytes(4, 4), "Content-Type: image/png\r\n"));
  });
  const struct
  {
    const char* Name;
    const char* Word;     // the text view's word the menu opens on, or none
    const char* Picture;  // a picture's address, or none
    // The expected result of VisibleItems, in the same order and with the same " (disabled)"
    // ending.
    QStringList Items;
    const char* Copied;   // what the first item puts on the clipboard, null: nothing
    bool Offline;
  } Cases[] = {
    {"a mail address", "ann@", "", {"AddAdrMI (disabled)", "ComposeMailMI", "CopyEmailMI"}, "ann@x.test", false},
    {"a web link", "https://", "", {"CopyLinkMI"}, "https://x.test/a?b=1", false},
    {"plain text", "See", "", {}, nullptr, false},
    {"a web picture while offline", "", "/p.png", {"CopyImageMI", "SavePictMI"}, nullptr, true},
  };
  for (const auto& Case : Cases)
  {
    Params::Mail.Offline = Case.Offline;
    // A marker put back for each case: if the items copy nothing, "before" must still be there.
    QGuiApplication::clipboard()->setText("before");
    const QString Picture = *Case.Picture ? Server.Url(Case.Picture) : QString();
    if (*Case.Word)
      emit Form->TextMem->customContextMenuRequested(At(*Form, Case.Word));
    else
      Form->EditPMPopup(QString(), Picture, Form->mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(VisibleItems(*Form->EditPM), Case.Items) << Case.Name;
    Form->EditPM->hide();
    // Triggers the expected items that are enabled, apart from ComposeMailMI and SavePictMI, as
    // the check that follows looks at the clipboard alone. While offline CopyImageMI is triggered
    // too, and must neither change the clipboard nor reach the server.
    for (QAction* Action : Form->EditPM->actions())
      if (Action->isVisible() && Action->isEnabled() && Case.Items.contains(Action->objectName()) &&
          Action->objectName() != "ComposeMailMI" && Action->objectName() != "SavePictMI")
        Action->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Case.Copied ? Case.Copied : "before") << Case.Name;
  }
  EXPECT_EQ(Server.Requests(), 0) << "nothing is fetched while offline";

  // Online the picture is fetched and copied.
  Params::Mail.Offline = false;
  Form->EditPMPopup(QString(), Server.Url("/p.png"), Form->mapToGlobal(QPoint(10, 10)));
  Form->EditPM->hide();
  // The menu is already hidden, so the form has to remember the picture's address from the popup.
  // Nothing is waited for afterwards: the fetch and the copy must be done when trigger returns.
  Form->CopyImageMI->trigger();
  EXPECT_EQ(Server.Requests(), 1);
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(4, 4));
}

TEST_F(MessageFormBodyTest, FindSelectsTheTextAndSelectAllThenCopyTakesTheWholeBody)
{
  TMessageForm* Form = Open("From: a@x.test\r\nSubject: Find\r\n\r\nA haystack with a needle in it.\r\n");
  ASSERT_TRUE(Form);
  bool Typed = false;
  // FindA's trigger does not return until the dialog closes, so the typing is queued beforehand
  // and runs inside the dialog's event loop; reject then lets trigger return. A failed ASSERT_TRUE
  // in here leaves just the lambda, which is why Typed is checked outside.
  QTimer::singleShot(0, [&] {
    auto* Dialog = Form->findChild<TFindDialog*>("MessageFindDialog");
    ASSERT_TRUE(Dialog);
    QTest::keyClicks(Dialog->FindCB, "needle");
    Dialog->FindBtn->click();
    Typed = true;
    Dialog->reject();
  });
  Form->FindA->trigger();
  EXPECT_TRUE(Typed);
  EXPECT_EQ(Form->TextMem->textCursor().selectedText(), "needle");

  Form->SelectAllA->trigger();
  Form->CopyA->trigger();
  // The line end that closes the message source is not part of the copied text.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "A haystack with a needle in it.");
}

TEST_F(MessageFormBodyTest, AChosenCharacterSetDecodesTheMessageAgainAndAStoredMessageKeepsIt)
{
  // "Привет" in windows-1251, labelled Latin-1.
  const QByteArray Bytes = "From: a@x.test\r\nSubject: Cyrillic\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                           "\xcf\xf0\xe8\xe2\xe5\xf2\r\n";
  // The same six letters in UTF-8, two bytes each, where the message has one byte each: 0xCF in
  // windows-1251 is the first letter here, 0xD0 0x9F.
  const QString Cyrillic = QString::fromUtf8("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
  const int64_t ID = Store(Bytes);
  TMessageForm* Stored = Shown(ShowMailMessage(Vault.DB(), ID));
  ASSERT_TRUE(Stored);
  // Read by its label the body comes out as Latin-1 letters; without this check the later match
  // would not prove that the choice did anything.
  EXPECT_NE(Stored->TextMem->toPlainText(), Cyrillic);
  // Stands in for opening the submenu, so its entries are looked up after the form has had its
  // chance to prepare them.
  emit Stored->EncodingSMI->aboutToShow();
  QAction* Choice = nullptr;
  for (QAction* Action : Stored->EncodingSMI->actions())
    if (Action->data().toString().compare("windows-1251", Qt::CaseInsensitive) == 0)
      Choice = Action;
  ASSERT_TRUE(Choice);
  Choice->trigger();
  // Runs the body timer again, so the text is compared after the message has been decoded anew.
  Shown(Stored);
  EXPECT_EQ(Stored->TextMem->toPlainText(), Cyrillic);
  // A list of its own, so the character set comes from the vault and not from the window's copy of
  // the message.
  TMessageList Reread(Vault.DB());
  Reread.Load(QString::number(ID));
  ASSERT_EQ(Reread.Count(), 1);
  EXPECT_EQ(Reread.Get(0)->GetCharset().toLower(), "windows-1251");
  CloseMessages();

  // A message from a file is only decoded again: nothing is stored.
  const int64_t Messages = Vault.DB().ReadFieldAsInt64("select count(*) from MessageView");
  TMessageForm* File = Open(Bytes);
  ASSERT_TRUE(File);
  File->EncodingMIClick("windows-1251");
  Shown(File);
  EXPECT_EQ(File->TextMem->toPlainText(), Cyrillic);
  EXPECT_EQ(Vault.DB().ReadFieldAsInt64("select count(*) from MessageView"), Messages);
}

// A picture wider than the view is fitted; a click shows it at its natural size, another fits
// it again, and a resize refits only the fitted ones.
TEST_F(MessageFormBodyTest, AClickTogglesAWidePictureBetweenFittedAndNaturalSize)
{
  // One base64 part, opened by its own "--b" line; the closing "--b--" is added once, after the
  // last part.
  const auto Part = [](const char* Name, const QByteArray& Png) {
    return "--b\r\nContent-Type: image/png\r\nContent-Disposition: attachment; filename=" + QByteArray(Name) +
           "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Png.toBase64() + "\r\n";
  };
  TMessageForm* Form = Open("From: a@x.test\r\nSubject: Photos\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                            "--b\r\nContent-Type: text/plain\r\n\r\nThe photos.\r\n" +
                            Part("one.png", PngBytes(3000, 1000)) + Part("two.png", PngBytes(2000, 1000)) + "--b--\r\n");
  ASSERT_TRUE(Form);
  // The width each picture is laid out at, in document order; the pictures' own pixel sizes are
  // not looked at.
  const auto Widths = [Form] {
    QList<int> Result;
    for (QTextBlock Block = Form->TextMem->document()->begin(); Block.isValid(); Block = Block.next())
      for (auto Fragment = Block.begin(); !Fragment.atEnd(); ++Fragment)
        if (Fragment.fragment().charFormat().isImageFormat())
          Result << int(Fragment.fragment().charFormat().toImageFormat().width());
    return Result;
  };
  // The width a fitted picture should get: the viewport less both document margins and 5 pixels
  // more. A viewport of 580 with a margin of 4 would give 580 - 8 - 5 = 567.
  const auto Room = [Form] {
    return Form->TextMem->viewport()->width() - 2 * int(Form->TextMem->document()->documentMargin()) - 5;
  };
  // A point to click on the picture with this zero-based index, or a null point if there are
  // fewer. It lies near the lower left corner: the caret stands just before the picture, and the
  // point is 10 pixels right of it and 10 above its bottom. Call it afresh for each click, since a
  // toggle moves the layout and this scrolls the view.
  const auto PictureCentre = [Form](int Index) {
    int Seen = 0;
    for (QTextBlock Block = Form->TextMem->document()->begin(); Block.isValid(); Block = Block.next())
      for (auto Fragment = Block.begin(); !Fragment.atEnd(); ++Fragment)
        if (Fragment.fragment().charFormat().isImageFormat() && Seen++ == Index)
        {
          QTextCursor Cursor(Form->TextMem->document());
          Cursor.setPosition(Fragment.fragment().position());
          Form->TextMem->setTextCursor(Cursor);
          // Scrolls to the view's own cursor, hence the setTextCursor before it; the caret is
          // measured after the scroll because its rectangle is relative to the viewport.
          Form->TextMem->ensureCursorVisible();
          const QRect Caret = Form->TextMem->cursorRect(Cursor);
          return QPoint(Caret.right() + 10, Caret.bottom() - 10);
        }
    return QPoint();
  };
  ASSERT_EQ(Widths().size(), 2);
  // Sources 3000 and 2000 pixels wide come out equal, so the view sets the width.
  EXPECT_EQ(Widths()[0], Widths()[1]);
  EXPECT_LT(Widths()[0], 600) << "fitted to the view";
  // The pictures' scroll bar took room: the window's next resize fits them to what is left.
  Form->resize(601, 500);
  const int Fitted = Room();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Widths() == QList<int>{Fitted, Fitted}; }, 2000));
  QTest::mouseClick(Form->TextMem->viewport(), Qt::LeftButton, {}, PictureCentre(1));
  // The second picture takes its natural 2000 pixels and the first is left as it was.
  EXPECT_EQ(Widths(), (QList<int>{Fitted, 2000}));
  QTest::mouseClick(Form->TextMem->viewport(), Qt::LeftButton, {}, PictureCentre(1));
  EXPECT_EQ(Widths(), (QList<int>{Fitted, Fitted}));
  // Leaves the second picture at its natural size for the resize that follows.
  QTest::mouseClick(Form->TextMem->viewport(), Qt::LeftButton, {}, PictureCentre(1));

  Form->resize(800, 500);
  QApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Widths().first() == Room(); }, 2000));
  // Without a real gain in room, an unchanged first picture would pass the check above.
  EXPECT_GT(Room(), Fitted);
  EXPECT_EQ(Widths(), (QList<int>{Room(), 2000})) << "the picture shown at its size stays so";
}
}

namespace
{
TEST_F(MessageFormBodyTest, TheHoveredLinkShowsInTheStatusBarAndAddingAnAddressFollowsTheContacts)
{
  TMessageForm* Form = Open("From: a@x.test\r\nSubject: Links\r\n\r\nSee https://x.test/a?b=1 or write to ann@x.test.\r\n");
  ASSERT_TRUE(Form);
  // "See" comes last on purpose: moving off a link has to clear the address shown for the one
  // before. The mail address is shown with "mailto:", which the text itself does not have.
  const struct
  {
    const char* Word;
    const char* Status;
  } Cases[] = {{"https://", "https://x.test/a?b=1"}, {"ann@", "mailto:ann@x.test"}, {"See", ""}};
  for (const auto& Case : Cases)
  {
    QTest::mouseMove(Form->TextMem->viewport(), At(*Form, Case.Word));
    QApplication::processEvents();
    EXPECT_EQ(Form->StatusBar1->currentMessage(), Case.Status) << Case.Word;
  }

  // In force until the test ends; without it the same menu item is shown but disabled.
  Params::TScopedAllItemsEnabled Contacts;
  emit Form->TextMem->customContextMenuRequested(At(*Form, "ann@"));
  Form->EditPM->hide();
  // An action's visible and enabled flags do not depend on its menu being open, so they can be
  // read after hide.
  EXPECT_TRUE(Form->AddAdrMI->isVisible());
  EXPECT_TRUE(Form->AddAdrMI->isEnabled()) << "contacts are offered";
}
}
