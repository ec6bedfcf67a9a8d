#include "sync/ui/SyncWizardDialog.h"

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "XInput.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/InputTextDialog.h"
#include "foundation/ui/WidgetPrompt.h"
#include "mobile/iphone/iPhoneServer.h"
#include "sync/threads/SyncThreadList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The iPhone's pairing page under a window manager, driven as a user drives it: Enter leads to
// the page, Tab reaches the pairing text's link and Enter follows it, the port question takes
// a port out of range (refused with its message, answered with Enter) and then the port the
// user wants, and the server waits there.
namespace
{
constexpr uint16_t NewPort = iPhoneFirstPort + 32;

class SyncWizardPortOnDesktop : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
    ASSERT_TRUE(InitLang());
    SetPrompt(&FPrompt);
  }
  void TearDown() override
  {
    SetPrompt(nullptr);
    ThreadsDone();
    MainThreadCall::CloseCalls(false);
  }

  static void Keys(const QString& Chord) { RunTool("xdotool", {"key", "--delay", "30", Chord}); }
  static void Type(const QString& Text) { RunTool("xdotool", {"type", "--delay", "20", Text}); }

  SettingsSandbox Sandbox;
  TScopedAccessState Access;
  TTestClock Clock;
  TModelTestVault Vault;
  TWidgetPrompt FPrompt;
};
}  // namespace

TEST_F(SyncWizardPortOnDesktop, TheLinkAsksForThePortRefusesOneOutOfRangeAndMovesTheServer)
{
  // The scenario's steps, one after the other as each one's window is there; every dialog runs
  // its own loop, so a timer drives them.
  int Step = 0;
  QString Refusal, PairingText;
  uint16_t Port = 0;
  bool Listens = false;
  QElapsedTimer Clock;
  int Tabs = 0;
  Clock.start();
  QTimer Driver;
  QObject::connect(&Driver, &QTimer::timeout, [&] {
    QWidget* Modal = QApplication::activeModalWidget();
    auto* Wizard = qobject_cast<TSyncWizardDialog*>(Modal);
    auto* Question = qobject_cast<TInputTextDialog*>(Modal);
    if (Clock.elapsed() > 60000)
    {
      ADD_FAILURE() << "stuck at step " << Step << " with " << (Modal ? Modal->metaObject()->className() : "no window")
                    << " as the modal window, " << (Modal && Modal->isActiveWindow() ? "active" : "not active");
      Driver.stop();
      while (QWidget* Left = QApplication::activeModalWidget())
        Left->close();
      return;
    }
    if (!Modal || !Modal->isActiveWindow())
      return;
    switch (Step)
    {
    case 0:  // the kinds: Enter is Next
      if (!Wizard)
        return;
      QTest::qWait(300);
      Keys("Return");
      ++Step;
      return;
    case 1:  // the pairing page: Tab reaches the text's link, Enter follows it
      if (!Wizard || Wizard->PageIndex() != 1)
        return;
      // At least one Tab: a label that has the focus without having been tabbed into has no
      // link in focus yet.
      if (Tabs == 0 || !Wizard->TagText2->hasFocus())
      {
        if (++Tabs > 20)
        {
          ADD_FAILURE() << "Tab never reaches the pairing text's link";
          Step = 5;
          return;
        }
        Keys("Tab");
        QTest::qWait(100);
        return;
      }
      ShootWidget(Wizard, "sync-wizard-iphone-pairing");
      Keys("Return");
      ++Step;
      return;
    case 2:  // the question: a port out of range
      if (!Question)
        return;
      QTest::qWait(300);
      ShootWidget(Question, "sync-wizard-port-question");
      Keys("ctrl+a");
      Type("70000");
      Keys("Return");
      ++Step;
      return;
    case 3:  // its refusal, answered with Enter
      if (Wizard || Question)
        return;
      QTest::qWait(300);
      ShootWidget(Modal, "sync-wizard-port-refused");
      for (const QLabel* Label : Modal->findChildren<QLabel*>())
        Refusal += Label->text();
      Keys("Return");
      ++Step;
      return;
    case 4:  // asked again: the port wanted
      if (!Question)
        return;
      Keys("ctrl+a");
      Type(QString::number(NewPort));
      Keys("Return");
      ++Step;
      return;
    case 5:  // back on the page: the server waits on the new port; Escape leaves
      if (!Wizard)
        return;
      QTest::qWait(300);
      ShootWidget(Wizard, "sync-wizard-port-changed");
      Port = Wizard->iPhoneServer() ? Wizard->iPhoneServer()->Port() : 0;
      PairingText = Wizard->TagText2->text();
      {
        QTcpSocket Phone;
        Phone.connectToHost(QHostAddress::LocalHost, NewPort);
        Listens = Phone.waitForConnected(3000);
      }
      Keys("Escape");
      ++Step;
      Driver.stop();
      return;
    }
  });
  Driver.start(50);
  EXPECT_FALSE(SynchrWizard(Vault.DB(), stiPhone)) << "Escape is no OK";
  EXPECT_EQ(Step, 6);
  EXPECT_TRUE(Refusal.contains(GetLangStr(4257))) << Refusal.toStdString();
  EXPECT_EQ(Port, NewPort);
  EXPECT_TRUE(PairingText.contains(QString::number(NewPort))) << PairingText.toStdString();
  EXPECT_TRUE(Listens) << "nothing waits on the new port";
}
