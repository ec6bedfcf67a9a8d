#include "VaultDesktop.h"

// The notes view as a user meets it: switched on in the settings, reached with Ctrl+3, a note
// typed without the mouse, and the note and its page there again after the next start.
namespace
{
class NotesOnDesktop : public TVaultDesktop
{
protected:
  int Shown(int module) const { return VaultLog().count(QStringLiteral("SetViewMode %1").arg(module)); }
  bool ShownAgain(int module, int before) const
  {
    return WaitUntil([&] { return Shown(module) > before; }, 10000);
  }
  // The page's text as another program reads it after Ctrl+A and Ctrl+C in the page, which a
  // click in the window's right half reaches.
  QString PageText()
  {
    const QRect client = Client(MainWindow());
    Click(QPoint(client.left() + client.width() * 2 / 3, client.top() + client.height() / 2));
    Pause(300);
    Keys("ctrl+a ctrl+c");
    Pause(500);
    return Clipboard();
  }
  double Scale() const
  {
    return qEnvironmentVariableIsSet("ZELK_DESKTOP_SCALE") ? qEnvironmentVariable("ZELK_DESKTOP_SCALE").toDouble()
                                                           : 1.0;
  }
};
}

TEST_F(NotesOnDesktop, ANoteTypedWithTheKeyboardIsThereAfterASwitchAndTheNextStart)
{
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(EndVault());
  SetSetting("Options", "EnabledModules", "36");
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ShownAgain(6, 0)) << VaultLog().toStdString();

  Keys("ctrl+3");
  ASSERT_TRUE(ShownAgain(3, 0)) << VaultLog().toStdString();
  Pause(800);
  Shot("notes-empty");
  Keys("Insert");
  Pause(800);
  Type("Shopping");
  Shot("title-typed");
  Keys("Return");
  Pause(500);
  Type("Milk");
  Keys("Return");
  Type("Eggs");
  Pause(500);
  Shot("page-typed");

  const int passwords = Shown(6);
  Keys("ctrl+6");
  ASSERT_TRUE(ShownAgain(6, passwords));
  Pause(500);
  const int notes = Shown(3);
  Keys("ctrl+3");
  ASSERT_TRUE(ShownAgain(3, notes));
  Pause(800);
  Shot("notes-again");
  // The View menu lists both modules and the page's wrapping.
  Keys("alt+v");
  Pause(500);
  Shot("view-menu");
  Keys("Escape");
  Pause(300);
  EXPECT_EQ(PageText(), "Milk\nEggs");

  // The page follows the window's size once the resize has paused for two seconds.
  Xdotool({"windowsize", MainWindow(), "800", "600"});
  Pause(3000);
  Shot("800x600");
  // + twice on the zoom panel, the last button of the page's bottom row.
  const QRect client = Client(MainWindow());
  const QPoint plus(client.right() - int(18 * Scale()), client.bottom() - int(41 * Scale()));
  Click(plus);
  Pause(300);
  Click(plus);
  Pause(800);
  Shot("zoom-120");
  // The rulers from the View menu, above the page and beside it.
  Keys("alt+v");
  Pause(500);
  Keys("r");
  Pause(800);
  Shot("rulers");
  Xdotool({"windowsize", MainWindow(), "100%", "100%"});
  Pause(3000);
  Shot("large");
  Keys("alt+v");
  Pause(500);
  Keys("r");
  Pause(800);

  // File > Exit stores the page.
  Keys("alt+f");
  Pause(500);
  Keys("x");
  ASSERT_TRUE(WaitUntil([&] { return VaultWindows().isEmpty(); }, 15000)) << VaultState().toStdString();
  ASSERT_TRUE(EndVault());

  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ShownAgain(3, 0)) << "the vault did not open on the notes; " << VaultLog().toStdString();
  Pause(1000);
  Shot("reopened");
  EXPECT_EQ(PageText(), "Milk\nEggs");
  ASSERT_TRUE(EndVault());
}
