#include "platform/desktop/KeysWaiting.h"

#include "XInput.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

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
};
}

TEST_F(KeysWaitingOnX, AKeyWaitsUntilTheWindowTakesItAndAnotherWindowsKeyNever)
{
  TKeyWindow Window;
  Show(Window, 100);
  TKeysWaiting Keys(Window.winId());
  ASSERT_TRUE(Keys.Hearing());
  EXPECT_FALSE(Keys.After(0));

  // Pressed, not taken yet: it waits; taken, nothing newer waits.
  ZelkTest::RunTool("xdotool", {"key", "a"});
  EXPECT_TRUE(HeardWithin(Keys, 0, 5000));
  ASSERT_TRUE(ZelkTest::SpinUntil([&] { return Window.Typed == "a"; }, 5000));
  EXPECT_FALSE(Keys.After(Window.LastKey));

  ZelkTest::RunTool("xdotool", {"key", "b"});
  EXPECT_TRUE(HeardWithin(Keys, Window.LastKey, 5000));
  ASSERT_TRUE(ZelkTest::SpinUntil([&] { return Window.Typed == "ab"; }, 5000));
  EXPECT_FALSE(Keys.After(Window.LastKey));

  // A key for another window of the program is not this window's.
  TKeyWindow Other;
  Show(Other, 400);
  ZelkTest::RunTool("xdotool", {"key", "c"});
  EXPECT_FALSE(HeardWithin(Keys, Window.LastKey, 300));
  EXPECT_TRUE(ZelkTest::SpinUntil([&] { return Other.Typed == "c"; }, 5000));
  EXPECT_EQ(Window.Typed, "ab");
}

// The key taken is alone while no key pressed after it was heard, whether or not it was
// heard itself.
TEST_F(KeysWaitingOnX, AKeyTakenIsAloneUntilAnotherIsPressed)
{
  TKeyWindow Window;
  Show(Window, 100);
  TKeysWaiting Keys(Window.winId());
  ASSERT_TRUE(Keys.Hearing());
  EXPECT_TRUE(Keys.Alone(0));
  ZelkTest::RunTool("xdotool", {"key", "a"});
  ASSERT_TRUE(HeardWithin(Keys, 0, 5000));
  EXPECT_FALSE(Keys.Alone(0));
  ASSERT_TRUE(ZelkTest::SpinUntil([&] { return Window.Typed == "a"; }, 5000));
  EXPECT_TRUE(Keys.Alone(Window.LastKey));

  const quint64 First = Window.LastKey;
  ZelkTest::RunTool("xdotool", {"key", "b"});
  ASSERT_TRUE(HeardWithin(Keys, First, 5000));
  EXPECT_FALSE(Keys.Alone(First));
  ASSERT_TRUE(ZelkTest::SpinUntil([&] { return Window.Typed == "ab"; }, 5000));
  EXPECT_TRUE(Keys.Alone(Window.LastKey));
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
