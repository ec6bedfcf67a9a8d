#include "foundation/ui/ZELKSpellForm.h"

#include "SettingsSandbox.h"
#include "XInput.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/MainForm.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The spelling check dialog under a window manager, opened as the check opens it: first centred
// on its owner; dragged elsewhere by the user, it opens there again for the next word; typed
// into from the keyboard, its accelerator changes the word.
namespace
{
TEST(SpellFormOnDesktop, ItOpensCentredThenWhereItWasClosedAndAltCChangesToTheTypedWord)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  SettingsSandbox sandbox;
  ASSERT_TRUE(InitLang());
  QMainWindow owner;
  owner.setWindowTitle("Owner");
  owner.setGeometry(60, 50, 720, 420);
  ASSERT_TRUE(ShowActive(&owner));
  SetApplicationMainForm(&owner);

  QRect first, moved;
  {
    TZELKSpellFrm form(&owner, "wrod", {"word", "ward"});
    QTimer::singleShot(0,
                       [&]
                       {
                         ASSERT_TRUE(SpinUntil([&] { return form.isActiveWindow(); }, 8000));
                         QTest::qWait(300);
                         first = form.frameGeometry();
                         // The window manager moves it, as a drag of its title bar does, to a place
                         // where it fits whole also at 150 % (else it comes back onto the screen).
                         RunTool("xdotool", {"windowmove", QString::number(form.winId()), "420", "120"});
                         SpinUntil([&] { return form.frameGeometry().topLeft() != QPoint(); }, 3000);
                         QTest::qWait(500);
                         moved = form.frameGeometry();
                         RunTool("xdotool", {"key", "Escape"});
                       });
    form.ShowAtLastPlace();
  }
  ASSERT_FALSE(moved.isNull());
  const QPoint offCentre = first.center() - owner.frameGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 4) << "first opened off its owner's centre by " << offCentre.x() << ","
                                            << offCentre.y();

  TZELKSpellFrm form(&owner, "wrod", {"word", "ward"});
  QRect reopened;
  QTimer::singleShot(0,
                     [&]
                     {
                       ASSERT_TRUE(SpinUntil([&] { return form.isActiveWindow(); }, 8000));
                       QTest::qWait(500);
                       reopened = form.frameGeometry();
                       ShootWidget(&form, "spell-form-reopened");
                       RunTool("xdotool", {"key", "--delay", "60", "alt+t", "ctrl+a"});
                       RunTool("xdotool", {"type", "--delay", "40", "wort"});
                       RunTool("xdotool", {"key", "alt+c"});
                       QTest::qWait(300);
                       if (form.isVisible())
                       {
                         ADD_FAILURE() << "Alt+C did not answer";
                         form.reject();
                       }
                     });
  form.ShowAtLastPlace();
  SetApplicationMainForm(nullptr);
  EXPECT_EQ(reopened.topLeft(), moved.topLeft()) << "moved to " << moved.x() << "," << moved.y() << ", reopened at "
                                                 << reopened.x() << "," << reopened.y();
  EXPECT_EQ(form.Action(), sfChange);
  EXPECT_EQ(form.Replacement(), "wort");
}
}  // namespace
