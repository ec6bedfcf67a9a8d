#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWebEngineView>
#include <functional>
#include <mutex>

#include "LoopbackHttpServer.h"
#include "MailBrowser.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPictures.h"
#include "TestSupport.h"
#include "XInput.h"
#include "controls/FindDialog.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/Params.h"
#include "mail/html/ShownImages.h"
#include "mail/ui/MailBodyView.h"
#include "mail/ui/MessageForm.h"
#include "mail/ui/MessageSourceForm.h"

using namespace ZelkTest;

// The shown body worked by keyboard under a window manager: the find dialog typed into in both
// views, the body's menu with its mail address copied for another program, select all and
// copy, a held-back picture shown from the menu, the source window and the print dialog;
// screenshots of each.
namespace
{
class MessageBodyOnDesktop : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { PrepareMailBrowser(); }
  void SetUp() override
  {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("no desktop to show the message window on");
    ResetShownImages();
    Params::Mail.Offline = false;
    TMessageSourceForm::SourceBounds = {};
    TMessageSourceForm::SourceMaximized = false;
  }
  void TearDown() override { CloseMessages(); }

  TMessageForm* Open(const QByteArray& Source)
  {
    QBuffer Buffer;
    Buffer.setData(Source);
    Buffer.open(QIODevice::ReadOnly);
    ShowMailMessage(Vault.DB(), Buffer);
    if (MessageWindows().isEmpty())
      return nullptr;
    TMessageForm* Form = MessageWindows().last();
    EXPECT_TRUE(ShowActive(Form));
    QTest::qWait(300);
    return Form;
  }

  // Types Keys and, once the modal window they open is up, runs Look from within its loop;
  // false when none opened.
  static bool WithModal(const QString& Keys, const std::function<void(QWidget*)>& Look)
  {
    bool Looked = false;
    QTimer Poll;
    Poll.setInterval(50);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      if (QWidget* Modal = QApplication::activeModalWidget(); Modal && !Looked)
      {
        Poll.stop();
        SpinUntil([Modal] { return Modal->isActiveWindow(); }, 8000);
        QTest::qWait(300);
        Look(Modal);
        Looked = true;
      }
    });
    Poll.start();
    RunTool("xdotool", {"key", "--clearmodifiers", Keys});
    SpinUntil([&] { return Looked && !QApplication::activeModalWidget(); }, 30000);
    return Looked;
  }

  // Finds Word through the find dialog, typed.
  static bool TypedFind(const QString& Word)
  {
    return WithModal("ctrl+f", [&](QWidget* Modal) {
      EXPECT_TRUE(qobject_cast<TFindDialog*>(Modal)) << Modal->metaObject()->className();
      RunTool("xdotool", {"type", "--delay", "30", Word});
      RunTool("xdotool", {"key", "Return"});
      QTest::qWait(800);
      ShootWidget(Modal, "message-find-dialog");
      RunTool("xdotool", {"key", "Escape"});
      SpinUntil([Modal] { return !Modal->isVisible(); }, 5000);
    });
  }

  // What another program reads from the clipboard; this program answers it meanwhile.
  static QString Clipboard()
  {
    QProcess Read;
    Read.start("xclip", {"-o", "-selection", "clipboard"});
    SpinUntil([&] { return Read.state() == QProcess::NotRunning; }, 5000);
    return QString::fromUtf8(Read.readAllStandardOutput());
  }

  TTestLanguage Language{{11, 111, 113, 114, 115, 116, 117, 200, 501, 502, 503, 504, 505, 506, 509, 513, 514, 522, 523, 6001, 6002, 6063, 6106, 6107, 6108, 6109, 6110, 6112, 6114, 6115, 17247}};
  TModelTestVault Vault;
};

TEST_F(MessageBodyOnDesktop, ATextBodyIsSearchedCopiedAndItsAddressTakenFromItsMenu)
{
  TMessageForm* Form = Open("From: a@x.test\r\nTo: b@x.test\r\nSubject: Plain body\r\n\r\n"
                            "A haystack with a needle in it.\r\nWrite to ann@x.test or see https://x.test/.\r\n");
  ASSERT_TRUE(Form);
  ASSERT_TRUE(SpinUntil([Form] { return Form->TextMem->isVisible() && !Form->TextMem->document()->isEmpty(); }));
  Form->TextMem->setFocus();

  ASSERT_TRUE(TypedFind("needle"));
  EXPECT_EQ(Form->TextMem->textCursor().selectedText(), "needle");

  // The body's menu on the address, by the keyboard's menu key: copy the address.
  QTextCursor Cursor(Form->TextMem->document());
  Cursor.setPosition(int(Form->TextMem->toPlainText().indexOf("ann@")) + 2);
  Form->TextMem->setTextCursor(Cursor);
  RunTool("xdotool", {"key", "Menu"});
  ASSERT_TRUE(SpinUntil([Form] { return Form->EditPM->isVisible(); }, 5000));
  QTest::qWait(300);
  EXPECT_TRUE(Form->CopyEmailMI->isVisible());
  EXPECT_FALSE(Form->CopyLinkMI->isVisible());
  EXPECT_FALSE(Form->AddAdrMI->isEnabled()) << "contacts are not offered";
  EXPECT_TRUE(ShootWidget(Form->EditPM, "message-body-menu"));
  Form->CopyEmailMI->trigger();
  Form->EditPM->hide();
  EXPECT_TRUE(SpinUntil([] { return Clipboard() == "ann@x.test"; }, 5000)) << Clipboard().toStdString();

  // Select all, then copy.
  RunTool("xdotool", {"key", "--clearmodifiers", "ctrl+a"});
  QTest::qWait(200);
  RunTool("xdotool", {"key", "--clearmodifiers", "ctrl+c"});
  EXPECT_TRUE(SpinUntil([] { return Clipboard().startsWith("A haystack with a needle in it."); }, 5000))
    << Clipboard().toStdString();
  EXPECT_TRUE(ShootWidget(Form, "message-text-body"));
}

TEST_F(MessageBodyOnDesktop, AnHTMLBodyIsSearchedAndTheSourceAndPrintDialogOpenByKeys)
{
  TMessageForm* Form = Open("From: a@x.test\r\nTo: b@x.test\r\nSubject: HTML body\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: text/html; charset=utf-8\r\n\r\n"
                            "<html><body><p><a href=\"mailto:ann@x.test\">Ann at her address</a></p>"
                            "<p>A haystack with a <b>needle</b> in it.</p></body></html>\r\n");
  ASSERT_TRUE(Form);
  ASSERT_TRUE(SpinUntil([Form] { return Form->HTML2 && Form->HTML2->isVisible(); }, 10000));
  bool Loaded = false;
  QObject::connect(EngineOf(Form->HTML2), &QWebEngineView::loadFinished, [&](bool) { Loaded = true; });
  SpinUntil([&] { return Loaded; }, 20000);
  QTest::qWait(1000);

  int Matches = -1;
  QObject::connect(EngineOf(Form->HTML2)->page(), &QWebEnginePage::findTextFinished,
                   [&](const QWebEngineFindTextResult& Result) { Matches = Result.numberOfMatches(); });
  ASSERT_TRUE(TypedFind("needle"));
  EXPECT_TRUE(SpinUntil([&] { return Matches >= 0; }, 5000));
  EXPECT_EQ(Matches, 1);
  EXPECT_TRUE(ShootWidget(Form, "message-html-found"));

  // The body's menu on the mail link, by the pointer: write a message or copy the address.
  QStringList RightClick = MoveTo(Form->HTML2, QPoint(40, 18));
  RightClick << "click" << "3";
  RunTool("xdotool", RightClick);
  ASSERT_TRUE(SpinUntil([Form] { return Form->EditPM->isVisible(); }, 5000));
  QTest::qWait(300);
  EXPECT_TRUE(Form->ComposeMailMI->isVisible());
  EXPECT_TRUE(Form->CopyEmailMI->isVisible());
  EXPECT_FALSE(Form->CopyLinkMI->isVisible());
  EXPECT_TRUE(ShootWidget(Form->EditPM, "message-html-menu"));
  RunTool("xdotool", {"key", "Escape"});
  EXPECT_TRUE(SpinUntil([Form] { return !Form->EditPM->isVisible(); }, 5000));

  // The source, typed open, resized by the window manager and closed with Escape.
  EXPECT_TRUE(WithModal("ctrl+alt+u", [](QWidget* Modal) {
    auto* Source = qobject_cast<TMessageSourceForm*>(Modal);
    ASSERT_TRUE(Source);
    EXPECT_TRUE(Source->Memo1->toPlainText().contains("Subject: HTML body\n"));
    EXPECT_TRUE(ShootWidget(Source, "message-source"));
    const double Scale = Source->devicePixelRatioF();
    RunTool("xdotool", {"windowsize", "--sync", QString::number(Source->winId()), QString::number(int(420 * Scale)),
                        QString::number(int(260 * Scale))});
    QTest::qWait(500);
    EXPECT_TRUE(ShootWidget(Source, "message-source-small"));
    RunTool("xdotool", {"key", "Escape"});
    SpinUntil([Source] { return !Source->isVisible(); }, 5000);
  }));

  // The print dialog, typed open and left with Escape: nothing is printed.
  EXPECT_TRUE(WithModal("ctrl+p", [](QWidget* Modal) {
    EXPECT_TRUE(qobject_cast<QPrintDialog*>(Modal)) << Modal->metaObject()->className();
    EXPECT_TRUE(ShootWidget(Modal, "message-print-dialog"));
    RunTool("xdotool", {"key", "Escape"});
    SpinUntil([Modal] { return !Modal->isVisible(); }, 5000);
  }));
  EXPECT_TRUE(MessageWindows().contains(Form));
}

TEST_F(MessageBodyOnDesktop, ShowThisPictureFromTheHTMLBodysMenuLoadsThatPictureAlone)
{
  // The server answers on a thread of its own.
  std::mutex PathsLock;
  QStringList Paths;
  const auto Requested = [&] {
    const std::lock_guard<std::mutex> Hold(PathsLock);
    return Paths;
  };
  LoopbackHttpServer Server([&](const QByteArray& Path, int Connection, const std::atomic<bool>&) {
    {
      const std::lock_guard<std::mutex> Hold(PathsLock);
      Paths << QString::fromLatin1(Path);
    }
    LoopbackHttpServer::Send(Connection,
                             LoopbackHttpServer::Response("200 OK", PngBytes(60, 40, Qt::blue), "Content-Type: image/png\r\n"));
  });
  // Two remote pictures, held back as every sender's are by default, each in a row of its own.
  const QByteArray Html = "<html><body style=\"margin:0\"><div style=\"height:60px\"><img src=\"" + Server.Url("/first.png").toUtf8() +
                          "\" width=60 height=40></div><div style=\"height:60px\"><img src=\"" +
                          Server.Url("/second.png").toUtf8() + "\" width=60 height=40></div><p>Two pictures.</p></body></html>";
  TMessageForm* Form = Open("From: news@x.test\r\nTo: b@x.test\r\nSubject: Pictures\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: text/html; charset=utf-8\r\n\r\n" +
                            Html + "\r\n");
  ASSERT_TRUE(Form);
  ASSERT_TRUE(SpinUntil([Form] { return Form->HTML2 && Form->HTML2->isVisible(); }, 10000));
  ASSERT_TRUE(SpinUntil([Form] { return Form->ShowImagesPan->isVisible(); }, 20000));
  QTest::qWait(500);
  EXPECT_EQ(Server.Requests(), 0);

  // The menu on a picture, by the pointer; its item clicked with the pointer too.
  const auto ShowPictureAt = [Form](QPoint At) {
    QStringList RightClick = MoveTo(Form->HTML2, At);
    RightClick << "click" << "3";
    RunTool("xdotool", RightClick);
    if (!SpinUntil([Form] { return Form->EditPM->isVisible(); }, 5000))
      return false;
    QTest::qWait(300);
    EXPECT_TRUE(Form->ShowImageMI->isVisible());
    ShootWidget(Form->EditPM, "message-picture-menu");
    ClickWidget(Form->EditPM, Form->EditPM->actionGeometry(Form->ShowImageMI).center());
    return SpinUntil([Form] { return !Form->EditPM->isVisible(); }, 5000);
  };
  ASSERT_TRUE(ShowPictureAt(QPoint(30, 20)));
  EXPECT_TRUE(SpinUntil([&] { return Server.Requests() == 1; }, 10000));
  QTest::qWait(500);
  EXPECT_EQ(Requested(), QStringList{"/first.png"}) << "only the picture under the pointer loads";
  EXPECT_TRUE(Form->ShowImagesPan->isVisible()) << "the other picture is still held back";

  ASSERT_TRUE(ShowPictureAt(QPoint(30, 80)));
  // The page is shown again with both addresses back; the first may be fetched once more.
  EXPECT_TRUE(SpinUntil([&] { return Requested().contains("/second.png"); }, 10000));
  QStringList Distinct = Requested();
  Distinct.removeDuplicates();
  Distinct.sort();
  EXPECT_EQ(Distinct, (QStringList{"/first.png", "/second.png"}));
  EXPECT_TRUE(SpinUntil([Form] { return !Form->ShowImagesPan->isVisible(); }, 5000)) << "nothing is held back any more";
  EXPECT_TRUE(ShootWidget(Form, "message-pictures-shown"));

  // A picture that is shown offers no such item.
  QStringList RightClick = MoveTo(Form->HTML2, QPoint(30, 20));
  RightClick << "click" << "3";
  RunTool("xdotool", RightClick);
  ASSERT_TRUE(SpinUntil([Form] { return Form->EditPM->isVisible(); }, 5000));
  QTest::qWait(300);
  EXPECT_FALSE(Form->ShowImageMI->isVisible());
  RunTool("xdotool", {"key", "Escape"});
  EXPECT_TRUE(SpinUntil([Form] { return !Form->EditPM->isVisible(); }, 5000));
}
}
