#include "platform/desktop/GlobalHotKeys.h"

#include "XDesktop.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

// Keys of the whole desktop against a real X server: a key pressed with the focus anywhere
// reaches the program, a key another program holds is refused.
namespace
{
class GlobalHotKeysOnX : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  }
  static bool SpinUntil(const std::function<bool()>& Done, int Ms)
  {
    QElapsedTimer Timer;
    Timer.start();
    while (!Done() && Timer.elapsed() < Ms)
    {
      QEventLoop Loop;
      QTimer::singleShot(20, &Loop, &QEventLoop::quit);
      Loop.exec();
    }
    return Done();
  }
};
}

TEST_F(GlobalHotKeysOnX, ARegisteredKeyReachesTheProgramWithLocksOnAndAHeldKeyIsRefused)
{
  TGlobalHotKeys Keys;
  QSignalSpy Activated(&Keys, &TGlobalHotKeys::Activated);
  ASSERT_TRUE(Keys.Register(100, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F12)));
  ZelkTest::RunTool("xdotool", {"key", "ctrl+shift+F12"});
  ASSERT_TRUE(SpinUntil([&] { return Activated.count() == 1; }, 5000));
  EXPECT_EQ(Activated.at(0).at(0).toInt(), 100);

  // With Num Lock on the key still counts.
  ZelkTest::RunTool("xdotool", {"key", "Num_Lock"});
  ZelkTest::RunTool("xdotool", {"key", "ctrl+shift+F12"});
  ZelkTest::RunTool("xdotool", {"key", "Num_Lock"});
  EXPECT_TRUE(SpinUntil([&] { return Activated.count() == 2; }, 5000));

  // Another program (here another connection) cannot take the key while it is held.
  TGlobalHotKeys Other;
  EXPECT_FALSE(Other.Register(106, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F12)));
  EXPECT_FALSE(Other.Registered(106));
  Keys.Unregister(100);
  EXPECT_TRUE(Other.Register(106, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F12)));

  // A key given up is no longer the program's.
  Other.UnregisterAll();
  ZelkTest::RunTool("xdotool", {"key", "ctrl+shift+F12"});
  SpinUntil([] { return false; }, 300);
  EXPECT_EQ(Activated.count(), 2);
}
