// The links page of the entry editor and the item picker under a window manager, driven by the
// keyboard: a link added through the picker, the panel narrowed, the link stored with the entry.
#include "VaultDesktop.h"

namespace
{
class LinksOnDesktop : public TVaultDesktop
{
};

TEST_F(LinksOnDesktop, ALinkIsPickedOnTheEditorsLinksPageAndStoredWithTheEntry)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Bank", "bob", "pw-2"));

  Keys("Insert");
  const TWindow editor = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(editor.isEmpty()) << "no entry editor";
  Pause(800);
  Type("Mail");
  Xdotool({"windowsize", "--sync", editor, "760", "560"});
  Pause(400);
  // Ctrl+Tab goes to the links page, Alt+L (Add link) opens the picker.
  Keys("ctrl+Tab");
  Pause(500);
  Shot("editor-links-page");
  Keys("alt+l");
  const TWindow picker = WaitForActiveWindowOtherThan(editor);
  ASSERT_FALSE(picker.isEmpty()) << "no item picker";
  Pause(800);
  Shot("picker");
  EXPECT_TRUE(Screen().contains(Frame(picker)));

  // Alt+S goes to the search box; the list narrows to what is typed.
  Keys("alt+s");
  Type("ban");
  Pause(600);
  Shot("picker-search");
  Xdotool({"windowsize", "--sync", picker, "560", "360"});
  Pause(500);
  Shot("picker-small");
  // Tab to the list, Home takes its first row, Return answers OK.
  Keys("Tab Home");
  Pause(300);
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == editor; })) << "the picker stays open";
  Pause(600);
  Shot("editor-link-added");

  // Narrow, the module tabs show icons only.
  Xdotool({"windowsize", "--sync", editor, "470", "480"});
  Pause(600);
  Shot("editor-links-narrow");

  // Saved, the link is stored: the linked entry's card offers its links page with the count.
  Keys("ctrl+Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the editor stays open";
  Pause(500);
  Keys("ctrl+q");
  Type("bank");
  Pause(800);
  Shot("card-with-link");
}
}  // namespace
