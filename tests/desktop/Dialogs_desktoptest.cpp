#include "VaultDesktop.h"

#include <QFont>
#include <QFontMetrics>

// Every dialog of the File and Tools menus, opened from the keyboard on a 1366×768 screen:
// each opens whole on the screen, with room for its title.
namespace
{
struct TMenuPath
{
  const char* Name;
  const char* Keys;  // from the main window to the command
};

// The commands that open a window (File > New > Database and the recent files open none).
const TMenuPath MenuPaths[] = {
  {"new-entry", "alt+f n p"},
  {"cloud-sign-in", "alt+f Down Return"},
  {"open", "alt+f o"},
  {"save-as", "alt+f a"},
  {"master-password", "alt+f p"},
  {"import-csv", "alt+f i Return"},
  {"import-html", "alt+f i Down Return"},
  {"import-xml", "alt+f i Down Down Return"},
  {"import-vault", "alt+f i Down Down Down Return"},
  {"export-csv", "alt+f e Return"},
  {"export-new-vault", "alt+f e Down Right Return"},
  {"export-existing-vault", "alt+f e Down Right Down Return"},
  {"password-generator", "alt+t Return"},
  {"options", "alt+t o"},
};

class DialogsOnDesktop : public TVaultDesktop
{
protected:
  // What the window manager's title bar needs for the title: its text in a bold font
  // somewhat larger than the usual, with room for the icon and the three buttons.
  static int TitleRoom(const QString& title)
  {
    QFont font("DejaVu Sans", 9);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + 90;
  }
};
}

TEST_F(DialogsOnDesktop, EveryDialogOfTheFileAndToolsMenusOpensWholeOnTheScreen)
{
  ASSERT_EQ(Screen().size(), QSize(1366, 768));
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  // The menus themselves, as the user reads them.
  for (const char* menu : {"f", "t"})
  {
    Keys(QString("alt+") + menu);
    Pause(300);
    Shot(QString("menu-") + menu);
    Keys("Escape Escape");
  }
  for (const TMenuPath& path : MenuPaths)
  {
    SCOPED_TRACE(path.Name);
    Keys(path.Keys);
    const TWindow dialog = WaitForActiveWindowOtherThan(MainWindow());
    EXPECT_FALSE(dialog.isEmpty()) << "nothing opened";
    if (dialog.isEmpty())
    {
      Shot(QString(path.Name) + "-nothing");
      Keys("Escape Escape Escape");
      continue;
    }
    Pause(700);  // the dialog settles at its place and size
    Shot(path.Name);
    const QRect frame = Frame(dialog);
    const QString title = WindowName(dialog);
    EXPECT_TRUE(Screen().contains(frame)) << title.toStdString() << " at " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << "x" << frame.height();
    EXPECT_GE(frame.width(), TitleRoom(title)) << "the title is cut: " << title.toStdString();
    // Closed again with Esc (a file dialog's or a wizard's first Esc may only leave a field).
    for (int i = 0; i < 4 && ActiveWindow() != MainWindow(); ++i)
      Keys("Escape");
    ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the dialog stays open";
  }
}
