#include "VaultDesktop.h"

#include <QFileInfo>

// A vault made and filled as a user does it, with the keyboard alone.
namespace
{
class VaultOnDesktop : public TVaultDesktop
{
};
}

TEST_F(VaultOnDesktop, ANewVaultGetsAMasterPasswordAndIsSavedUnderANewName)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  // File > New > Database, yes to closing the open one: a new vault in a temporary file.
  Keys("alt+f n d");
  ASSERT_FALSE(WaitForActiveWindowOtherThan(MainWindow()).isEmpty()) << "no question";
  Shot("close-the-open-vault");
  Keys("Return");
  ASSERT_TRUE(WaitUntil([&] { return !WindowName(MainWindow()).contains("/test.zelk"); }, 10000));
  Pause(500);
  Shot("new-vault");

  // File > Set a master password (its letter P): the password twice.
  Keys("alt+f p");
  const TWindow dialog = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(dialog.isEmpty()) << "no master password dialog";
  Pause(500);
  Shot("master-password");
  EXPECT_TRUE(Screen().contains(Frame(dialog)));
  Type("s3cret-Pass");
  Keys("Tab");
  Type("s3cret-Pass");
  Keys("Return");
  // The vault is encrypted anew meanwhile, under a progress window; then the main window is back.
  ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == MainWindow(); }, 10000)) << "the dialog stays open";
  Pause(1000);
  ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == MainWindow(); }, 30000)) << "the encryption does not end";
  Shot("encrypted");

  // File > Save as: a name of the user's choice.
  const QString target = Home() + "/mine.zelk";
  Keys("alt+f a");
  const TWindow saveAs = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(saveAs.isEmpty()) << "no save dialog";
  Pause(800);
  Shot("save-as");
  EXPECT_TRUE(Screen().contains(Frame(saveAs)));
  Keys("ctrl+a");
  Type(target);
  Keys("Return");
  ASSERT_TRUE(WaitUntil([&] { return WindowName(MainWindow()).contains("mine"); }, 10000))
    << WindowName(MainWindow()).toStdString();
  Shot("saved");
  EXPECT_TRUE(QFileInfo::exists(target));

  // Opened again, the vault asks for its password first.
  ASSERT_TRUE(EndVault());
  ASSERT_NO_FATAL_FAILURE(StartVault({target}));
  TWindow prompt;
  ASSERT_TRUE(WaitWhileWorking([&] { return !(prompt = ActiveWindow()).isEmpty() && prompt != MainWindow(); }))
    << "no password prompt; " << VaultState().toStdString();
  Pause(500);
  Shot("password-prompt");
  Type("s3cret-Pass");
  Keys("Return");
  EXPECT_TRUE(WaitUntil([&] { return WindowName(MainWindow()).contains("mine"); }, 15000));
  Shot("reopened");
}

TEST_F(VaultOnDesktop, ANewEntryIsTypedWithoutTheMouse)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Mail", "anna", "pw-1"));
  Shot("list");
  // The entry is the list's selected one: its user name and password copy by their keys.
  Keys("ctrl+shift+u");
  EXPECT_TRUE(WaitUntil([&] { return Clipboard() == "anna"; }, 5000)) << Clipboard().toStdString();
  Keys("ctrl+shift+w");
  EXPECT_TRUE(WaitUntil([&] { return Clipboard() == "pw-1"; }, 5000)) << Clipboard().toStdString();
}

TEST_F(VaultOnDesktop, FindingByTypingNarrowsTheList)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Bank", "bob", "pw-2"));
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Mail", "anna", "pw-1"));
  // Ctrl+Q goes to the find box.
  Keys("ctrl+q");
  Type("ban");
  Pause(800);
  Shot("found");
  // The one entry left is the selected one: its user name is the one copied.
  Keys("ctrl+shift+u");
  EXPECT_TRUE(WaitUntil([&] { return Clipboard() == "bob"; }, 5000)) << Clipboard().toStdString();
}
