#include "VaultDesktop.h"

#include "ApacheDavServer.h"

// The sync wizard for an own WebDAV server under a window manager, driven by the keyboard
// alone from File > the server type to the stored profile, whose first run reaches apache2's
// mod_dav on loopback.
namespace
{
class SyncWizardOnDesktop : public TVaultDesktop
{
protected:
  static bool RunReachedServer(const ZelkTest::TApacheDavServer& Server)
  {
    for (const auto& line : Server.AccessLog())
      if (line.Path.endsWith("Templates.csv"))
        return true;
    return false;
  }
};
}

TEST_F(SyncWizardOnDesktop, TheKeyboardAloneWalksTheWizardToAProfileThatRuns)
{
  ZelkTest::TApacheDavServer Server;
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  // File > the own server: the item after the cloud sign-in.
  Keys("alt+f");
  Pause(500);
  Shot("file-menu");
  Keys("Down Down Return");
  const TWindow wizard = WaitForActiveWindowOtherThan(MainWindow(), 8000);
  ASSERT_FALSE(wizard.isEmpty()) << "the menu item opened nothing";
  Pause(700);
  EXPECT_TRUE(Screen().contains(Frame(wizard)));
  Shot("wizard-server");
  // Address, login, password; Enter is Next.
  Type(Server.DavUrl());
  Keys("Tab");
  Type(ZelkTest::TApacheDavServer::TypistUser());
  Keys("Tab");
  Type(ZelkTest::TApacheDavServer::TypistPassword());
  // Tab to the first kind box and untick it with Space, then tick it again.
  Keys("Tab space");
  Pause(300);
  Shot("wizard-kinds");
  Keys("space Return");
  Pause(500);
  Shot("wizard-finish");
  Keys("ctrl+a");
  Type("My server");
  Keys("Return");
  EXPECT_TRUE(WaitUntil([&] { return ActiveWindow() == MainWindow(); }, 10000)) << "the wizard stayed";
  EXPECT_TRUE(WaitUntil([&] { return RunReachedServer(Server); }, 20000)) << "no run after the wizard";
  Pause(500);
  Shot("after");
  EXPECT_TRUE(EndVault());
}

TEST_F(SyncWizardOnDesktop, TheiPhoneWizardShowsItsKindsAndWaitsOnItsPairingPage)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  // File > iPhone: the item after the own server.
  Keys("alt+f Down Down Down Return");
  const TWindow wizard = WaitForActiveWindowOtherThan(MainWindow(), 8000);
  ASSERT_FALSE(wizard.isEmpty()) << "the menu item opened nothing";
  Pause(700);
  EXPECT_TRUE(Screen().contains(Frame(wizard)));
  Shot("iphone-kinds");
  // Space on the password box asks first; No leaves it unticked.
  Keys("space");
  const TWindow warning = WaitForActiveWindowOtherThan(wizard, 8000);
  ASSERT_FALSE(warning.isEmpty()) << "no warning for passwords to a phone";
  Pause(500);
  Shot("iphone-password-warning");
  Keys("Escape");
  ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == wizard; }, 5000));
  Keys("space");
  ASSERT_FALSE(WaitForActiveWindowOtherThan(wizard, 8000).isEmpty());
  Keys("Return");
  ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == wizard; }, 5000));
  Keys("Return");
  Pause(700);
  Shot("iphone-pairing");
  Keys("Escape");
  EXPECT_TRUE(WaitUntil([&] { return ActiveWindow() == MainWindow(); }, 10000)) << "Escape kept the wizard";
  EXPECT_TRUE(EndVault());
}
