/*
 * Drives the X11 auto-typer end to end: widgets are put on the screen, the typer is asked for the
 * window below a given one, and the keys it sends are read back from a recording widget. Sender
 * and receiver live in this one process, so each wait has to run an event loop, or the keys would
 * not be delivered. The target is shown before the vault, which puts the vault above it. A
 * platform other than xcb is turned down in the set-up, before a test body runs.
 */
#include "TestSupport.h"
#include "XDesktop.h"
#include "platform/desktop/AutoType.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

// Auto-typing against a real X server with a window manager: another window receives the keys
// through XTest.
namespace
{
// A window that writes down every key it gets: a character as itself, Tab and Enter by name.
class TKeyRecorder : public QWidget
{
public:
  QString Received;

protected:
  bool event(QEvent* Event) override
  {
    // Key presses are taken here and not in keyPressEvent, because QWidget::event first tries Tab
    // as a move of the focus.
    if (Event->type() == QEvent::KeyPress)
    {
      const auto* Key = static_cast<QKeyEvent*>(Event);
      if (Key->key() == Qt::Key_Tab)
        Received += "<Tab>";
      else if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter)
        Received += "<Enter>";
      else
        Received += Key->text();
      return true;
    }
    return QWidget::event(Event);
  }
};

class AutoTypeOnX : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  }
  static void Spin(qint64 Ms)
  {
    QEventLoop Loop;
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    Loop.exec();
  }
  // Runs the event loop until Done or the time is up.
  template <typename F>
  static void SpinUntil(F Done, qint64 Ms)
  {
    // Done is asked before each slice of 20 ms, so a condition already met costs no wait. Running
    // out of time is not reported; the caller's next check has to notice it.
    QElapsedTimer Clock;
    Clock.start();
    while (!Done() && Clock.elapsed() < Ms)
      Spin(20);
  }
  static void ShowWindow(QWidget& Window, const QString& Caption, QPoint At)
  {
    Window.setWindowTitle(Caption);
    Window.setGeometry(QRect(At, QSize(300, 200)));
    Window.show();
    // isVisible is true as soon as show() returns, while exposure comes later from the window
    // system.
    SpinUntil([&] { return Window.isVisible() && Window.windowHandle() && Window.windowHandle()->isExposed(); }, 3000);
    Spin(100);
  }
};
}

TEST_F(AutoTypeOnX, TheWindowBelowTheVaultReceivesExactlyUserTabPasswordEnter)
{
  TKeyRecorder Target;
  ShowWindow(Target, "Target", {40, 40});
  QWidget Vault;
  ShowWindow(Vault, "Vault", {80, 80});
  IAutoTyper& Typer = X11AutoTyper();
  const uint64_t Window = Typer.FindTargetWindow(Vault.winId());
  ASSERT_EQ(Window, Target.winId());

  Typer.SendKeys(Window, TypedKeys(QStringLiteral("user\tpä$$wörd\r")));
  const QString Expected = QStringLiteral("user<Tab>pä$$wörd<Enter>");
  // The wait ends on the length and not on equality, so wrong or surplus keys end it too and reach
  // the comparison.
  SpinUntil([&] { return Target.Received.size() >= Expected.size(); }, 5000);
  Spin(200);  // nothing more comes
  EXPECT_EQ(Target.Received, Expected);
}

TEST_F(AutoTypeOnX, WithoutAnotherVisibleCaptionedWindowThereIsNoTarget)
{
  // Hidden has a caption but is not shown, Untitled is shown but has a blank for its caption: each
  // lacks one of the two conditions for a target.
  QWidget Hidden;
  Hidden.setWindowTitle("Hidden");
  QWidget Untitled;
  ShowWindow(Untitled, " ", {20, 20});
  QWidget Vault;
  ShowWindow(Vault, "Vault", {80, 80});
  EXPECT_EQ(X11AutoTyper().FindTargetWindow(Vault.winId()), 0u);
}
