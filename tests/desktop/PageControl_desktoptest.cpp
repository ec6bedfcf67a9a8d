// The page controls of the entry editor and of the entry card under a window manager: the
// editor's pages switched with Ctrl+Tab while typing, the window resized, the card's pages.
#include "VaultDesktop.h"

#include <QFile>
#include <QRegularExpression>

namespace
{
class PageControlOnDesktop : public TVaultDesktop
{
};

// The pixels of a window's client area in a screenshot.
QImage ClientOf(const QImage& shot, const QRect& client)
{
  return shot.copy(client);
}

TEST_F(PageControlOnDesktop, TheEditorsPagesAreSwitchedTypedAndResized)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Mail", "anna", "pw-1", "example.org"));
  // The card of the selected entry, without tabs: its pages are chosen by its buttons.
  Shot("card");
  ASSERT_TRUE(EndVault());

  // The attachment list as a page of its own gives the editor a second tab; the window's
  // section is named after the screen the program saw (smaller at 150 %).
  QFile ini(Home() + "/config/ZELK Vault/ZELKVault.ini");
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QRegularExpressionMatch section =
    QRegularExpression(QStringLiteral("\\[(MainForm \\d+x\\d+)\\]")).match(QString::fromUtf8(ini.readAll()));
  ini.close();
  ASSERT_TRUE(section.hasMatch());
  ASSERT_NO_FATAL_FAILURE(SetSetting(section.captured(1), "AttFullMode", "6"));
  ASSERT_NO_FATAL_FAILURE(StartVaultOn("/test.zelk"));
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Pause(800);
  Shot("card-full-mode");

  Keys("Insert");
  const TWindow editor = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(editor.isEmpty()) << "no entry editor";
  Pause(800);
  Type("Bank");
  const QImage entryPage = ClientOf(ShotOnceSettled("editor-entry-page", Client(editor)), Client(editor));

  // Ctrl+Tab from inside the page goes to the attachments page and Ctrl+Shift+Tab back.
  Keys("ctrl+Tab");
  const QImage attachmentsPage = ClientOf(
    ShotOnceShown("editor-attachments-page",
                  [&](const QImage& shot) { return ClientOf(shot, Client(editor)) != entryPage; }),
    Client(editor));
  EXPECT_NE(attachmentsPage, entryPage) << "Ctrl+Tab left the page";
  Keys("ctrl+shift+Tab");
  Pause(500);
  Shot("editor-entry-page-again");

  // Resized smaller and larger, the pages follow the window.
  Xdotool({"windowsize", "--sync", editor, "460", "380"});
  Pause(600);
  Shot("editor-small");
  const QRect small = Client(editor);
  Xdotool({"windowsize", "--sync", editor, "820", "640"});
  Pause(600);
  Shot("editor-large");
  const QRect large = Client(editor);
  EXPECT_GT(large.width(), small.width());
  EXPECT_GT(large.height(), small.height());

  // Saved from the entry page, the editor closes and the new entry's card shows.
  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the editor stays open";
  Pause(500);
  Shot("card-of-new-entry");
}
}  // namespace
