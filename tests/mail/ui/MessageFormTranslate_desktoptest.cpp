/*
 * Runs a message window on an X desktop and sends it keystrokes with xdotool, so keyboard focus
 * and the window manager take part in the test. SetUp points the translation client at a server
 * inside the test, whose answers come from DesktopTranslateAnswer. The one test is a chain in
 * which each step needs the one before: detection shows the bar, the bar translates, the menu sets
 * a flag, and the dialog changes it. The waits between steps matter, because xdotool and the
 * window run independently of each other.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "ComposeVault.h"
#include "LoopbackRequestServer.h"
#include "MailBrowser.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "XInput.h"
#include "foundation/settings/Params.h"
#include "mail/translate/TranslateClient.h"
#include "mail/ui/FollowForm.h"
#include "mail/ui/FollowUpControls.h"
#include "mail/ui/MessageForm.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/ToDoList.h"

using namespace ZelkTest;

// A received German message under a window manager, worked by keyboard: the translation bar
// with a translation service on loopback, then a follow-up flag from the follow-up menu, the
// follow-up dialog typed into, and the bar that shows the flag; screenshots of each.
namespace
{
// Whatever is not a detection is answered as a translation. The answer holds one entry per text
// sent, in the same order: a body of [{"Text":"Hallo"}] gives
// [{"translations":[{"text":"EN:Hallo"}]}].
QByteArray DesktopTranslateAnswer(const TLoopbackRequest& Request)
{
  const auto Json = [](const QByteArray& Body) {
    return LoopbackRequestServer::Response("200 OK", Body, "Content-Type: application/json\r\n");
  };
  if (Request.Path.startsWith("/detect"))
    return Json(R"([{"language":"de","isTranslationSupported":true}])");
  nlohmann::ordered_json Answer = nlohmann::ordered_json::array();
  for (const auto& Element : nlohmann::ordered_json::parse(Request.Body.toStdString()))
    Answer.push_back({{"translations", {{{"text", "EN:" + Element["Text"].get<std::string>()}}}}});
  return Json(QByteArray::fromStdString(Answer.dump()));
}

class MessageTranslateOnDesktop : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { PrepareMailBrowser(); }
  void SetUp() override
  {
    // xdotool reaches windows through the X server, so on another Qt platform the test cannot go
    // on.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("no desktop to show the message window on");
    Params::Mail.Offline = false;
    TMessageForm::MailWindowBounds = {};
    // A closing slash is cut from the service's address. The server compares paths from their
    // first character, so a doubled slash before detect would miss that branch.
    SetTranslateService({Service.Url(QString()).chopped(Service.Url(QString()).endsWith('/') ? 1 : 0), "k"});
  }
  void TearDown() override
  {
    // Windows go first, then requests still running are waited for, and only then is the service
    // unset, so no request is under way when its settings disappear.
    CloseMessages();
    WaitForTranslateRequests();
    SetTranslateService({});
  }
  static void Keys(const QString& Keys)
  {
    RunTool("xdotool", {"key", "--clearmodifiers", Keys});
    // xdotool returns without knowing whether the window has handled the key, so the event loop
    // runs a little before the next step.
    QTest::qWait(250);
  }

  TTestLanguage Language{{10, 11, 1663, 1664, 1665, 1666, 1667, 1668, 4700, 4702, 4703, 4704, 4705, 4706, 4707, 4708, 4709,
                          4710, 4711, 4712, 4713, 4714, 4715, 4716, 4717, 866, 6001, 6002},
                         {{4701, "Call|Forward|Follow up|Read"}}};
  TModelTestVault Vault;
  // The follow-up dialog belongs to follow-ups kept as to-dos.
  Params::TScopedAllItemsEnabled ToDos;
  LoopbackRequestServer Service{[](const TLoopbackRequest& Request, int Connection, const std::atomic<bool>&) {
    LoopbackRequestServer::Send(Connection, DesktopTranslateAnswer(Request));
  }};
};

TEST_F(MessageTranslateOnDesktop, AGermanMessageIsTranslatedAndFlaggedByKeyboard)
{
  const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Home", {});
  TMessageList List(Vault.DB());
  TMessage* Stored = List.AddNew();
  Stored->SetSourceText("From: Anna <anna@x.test>\r\nTo: b@x.test\r\nSubject: Angebot\r\n"
                        "Content-Type: text/plain; charset=utf-8\r\n\r\nGuten Tag, hier ist unser Angebot.\r\n");
  Stored->SetidFolder(Account.Inbox);
  Stored->SetidAccount(Account.idAccount);
  Stored->Store(false, true, true);
  TMessageForm* Form = ShowMailMessage(Vault.DB(), Stored->GetidItem());
  ASSERT_TRUE(Form);
  ASSERT_TRUE(ShowActive(Form));
  ASSERT_TRUE(SpinUntil([Form] { return Form->TranslatePan->isVisible(); }, 10000));
  QTest::qWait(300);
  EXPECT_TRUE(ShootWidget(Form, "message-translate-bar"));

  // From the language box, Tab reaches Translate; Space presses it.
  Form->TranslateCB->setFocus();
  QTest::qWait(200);
  Keys("Tab");
  EXPECT_EQ(QApplication::focusWidget(), Form->TranslateBtn);
  Keys("space");
  ASSERT_TRUE(SpinUntil([Form] { return Form->TextMem->toPlainText().startsWith("EN:Guten Tag"); }, 10000))
    << Form->TextMem->toPlainText().toStdString();
  QTest::qWait(300);
  EXPECT_TRUE(ShootWidget(Form, "message-translated"));

  // The follow-up menu: its first item, Today.
  Form->FollowUpSMI->popup(Form->mapToGlobal(QPoint(40, 40)));
  ASSERT_TRUE(SpinUntil([Form] { return Form->FollowUpSMI->isVisible(); }, 5000));
  QTest::qWait(300);
  EXPECT_TRUE(ShootWidget(Form->FollowUpSMI, "message-follow-up-menu"));
  Keys("Down");
  Keys("Return");
  ASSERT_TRUE(SpinUntil([Form] { return Form->FollowPan->isVisible(); }, 5000));
  EXPECT_TRUE(Form->FollowLab->text().startsWith("Follow up.")) << Form->FollowLab->text().toStdString();

  // Custom dates: the sixth item opens the dialog; a flag text typed, Enter accepts.
  Form->FollowUpSMI->popup(Form->mapToGlobal(QPoint(40, 40)));
  ASSERT_TRUE(SpinUntil([Form] { return Form->FollowUpSMI->isVisible(); }, 5000));
  QTest::qWait(300);
  // The menu opens with no item selected, as the single Down for Today above shows, so six presses
  // reach the sixth item.
  for (int I = 0; I < 6; ++I)
    Keys("Down");
  // The dialog runs its own loop: it is worked from a timer inside it.
  bool Typed = false;
  QTimer Poll;
  Poll.setInterval(50);
  // The timer is started before Return is pressed, since that key press may not come back here
  // until the dialog has closed. Until the dialog is the active modal widget, each tick does
  // nothing and the next one tries again.
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* Dialog = qobject_cast<TFollowForm*>(QApplication::activeModalWidget());
    if (!Dialog || Typed)
      return;
    // The waits below run the event loop again, so a timer left running would enter this handler a
    // second time.
    Poll.stop();
    Typed = true;
    SpinUntil([Dialog] { return Dialog->isActiveWindow(); }, 8000);
    QTest::qWait(300);
    Dialog->FlagToCB->setFocus();
    // Selecting everything first makes the typed text replace the flag text already in the box.
    Keys("ctrl+a");
    RunTool("xdotool", {"type", "--delay", "30", "Ring Anna"});
    QTest::qWait(300);
    EXPECT_TRUE(ShootWidget(Dialog, "message-follow-up-dialog"));
    // Sent without the wait in Keys, so the handler returns at once and leaves the dialog's own
    // loop to handle Return and close.
    RunTool("xdotool", {"key", "Return"});
  });
  Poll.start();
  Keys("Return");
  // Both conditions are needed: before the dialog opens there is no modal widget either, and Typed
  // rules that moment out.
  ASSERT_TRUE(SpinUntil([&] { return Typed && QApplication::activeModalWidget() == nullptr; }, 20000));
  ASSERT_TRUE(SpinUntil([Form] { return Form->FollowLab->text().startsWith("Ring Anna."); }, 5000))
    << Form->FollowLab->text().toStdString();
  QTest::qWait(300);
  EXPECT_TRUE(ShootWidget(Form, "message-follow-up-bar"));
  // Narrowed by the window manager, the bars wrap rather than cut their texts.
  const double Scale = Form->devicePixelRatioF();
  // xdotool counts device pixels while Qt sizes are logical, so 420 at a scale of 1.5 is sent as
  // 630.
  RunTool("xdotool", {"windowsize", "--sync", QString::number(Form->winId()), QString::number(int(420 * Scale)),
                      QString::number(int(420 * Scale))});
  QTest::qWait(600);
  EXPECT_TRUE(ShootWidget(Form, "message-follow-up-bar-narrow"));
  TToDoList FollowUps(Vault.DB());
  FollowUps.LoadFollowUpFor(Form->Message()->GetidItem());
  // The message was flagged twice, from the menu and in the dialog. A count of 1 shows that the
  // second flag changed the first instead of adding another.
  EXPECT_EQ(FollowUps.Count(), 1);
}
}
