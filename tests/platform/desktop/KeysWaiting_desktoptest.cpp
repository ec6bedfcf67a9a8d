#include "platform/desktop/KeysWaiting.h"

#include "XInput.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

// The keys a window of the program has not taken yet, heard against a real X server: a key
// pressed in the window waits until the program takes it, a key taken or one pressed in
// another window does not.
namespace
{
// A window that notes the time of the last key it took.
class TKeyWindow : public QWidget
{
public:
  quint64 LastKey = 0;
  QString Typed;

protected:
  void keyPressEvent(QKeyEvent* Event) override
  {
    LastKey = Event->timestamp();
    Typed += Event->text();
  }
};

class KeysWaitingOnX : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  }
  // Asks without letting the program take any event meanwhile, as a search does.
  static bool HeardWithin(TKeysWaiting& Keys, quint64 Since, int Ms)
  {
    QElapsedTimer Timer;
    Timer.start();
    while (!Keys.After(Since) && Timer.elapsed() < Ms)
      QThread::msleep(5);
    return Keys.After(Since);
  }
  static void Show(TKeyWindow& Window, int X)
  {
    Window.setGeometry(X, 100, 200, 150);
    ASSERT_TRUE(ZelkTest::ShowActive(&Window));
  }
  // Window shown and its keys heard from then on.
  void ShowAndHear()
  {
    ASSERT_NO_FATAL_FAILURE(Show(Window, 100));
    Keys = std::make_unique<TKeysWaiting>(Window.winId());
    ASSERT_TRUE(Keys->Hearing());
  }
  // Key pressed in the active window: heard waiting after Since before the program takes it.
  void Press(const QString& Key, quint64 Since)
  {
    ZelkTest::RunTool("xdotool", {"key", Key});
    ASSERT_TRUE(HeardWithin(*Keys, Since, 5000)) << Key.toStdString() << " was not heard waiting";
  }
  // The window has taken the keys typed so far.
  void Took(const QString& Typed)
  {
    ASSERT_TRUE(ZelkTest::SpinUntil([&] { return Window.Typed == Typed; }, 5000))
      << "the window took \"" << Window.Typed.toStdString() << "\", not \"" << Typed.toStdString() << "\"";
  }

  TKeyWindow Window;
  std::unique_ptr<TKeysWaiting> Keys;
};
}

TEST_F(KeysWaitingOnX, AKeyWaitsUntilTheWindowTakesItAndAnotherWindowsKeyNever)
{
  ASSERT_NO_FATAL_FAILURE(ShowAndHear());
  EXPECT_FALSE(Keys->After(0));

  // Pressed, not taken yet: it waits; taken, nothing newer waits.
  ASSERT_NO_FATAL_FAILURE(Press("a", 0));
  ASSERT_NO_FATAL_FAILURE(Took("a"));
  EXPECT_FALSE(Keys->After(Window.LastKey));

  ASSERT_NO_FATAL_FAILURE(Press("b", Window.LastKey));
  ASSERT_NO_FATAL_FAILURE(Took("ab"));
  EXPECT_FALSE(Keys->After(Window.LastKey));

  // A key for another window of the program is not this window's.
  TKeyWindow Other;
  Show(Other, 400);
  ZelkTest::RunTool("xdotool", {"key", "c"});
  EXPECT_FALSE(HeardWithin(*Keys, Window.LastKey, 300));
  EXPECT_TRUE(ZelkTest::SpinUntil([&] { return Other.Typed == "c"; }, 5000));
  EXPECT_EQ(Window.Typed, "ab");
}

// The key taken is alone while no key pressed after it was heard, whether or not it was
// heard itself.
TEST_F(KeysWaitingOnX, AKeyTakenIsAloneUntilAnotherIsPressed)
{
  ASSERT_NO_FATAL_FAILURE(ShowAndHear());
  EXPECT_TRUE(Keys->Alone(0));
  ASSERT_NO_FATAL_FAILURE(Press("a", 0));
  EXPECT_FALSE(Keys->Alone(0));
  ASSERT_NO_FATAL_FAILURE(Took("a"));
  EXPECT_TRUE(Keys->Alone(Window.LastKey));

  const quint64 First = Window.LastKey;
  ASSERT_NO_FATAL_FAILURE(Press("b", First));
  EXPECT_FALSE(Keys->Alone(First));
  ASSERT_NO_FATAL_FAILURE(Took("ab"));
  EXPECT_TRUE(Keys->Alone(Window.LastKey));
}

// No window, nothing heard.
TEST_F(KeysWaitingOnX, WithoutAWindowNoKeyEverWaits)
{
  TKeysWaiting Keys(0);
  EXPECT_FALSE(Keys.Hearing());
  ZelkTest::RunTool("xdotool", {"key", "a"});
  EXPECT_FALSE(HeardWithin(Keys, 0, 200));
  EXPECT_FALSE(Keys.Alone(0));
}
