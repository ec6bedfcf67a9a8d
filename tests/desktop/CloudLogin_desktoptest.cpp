#include "VaultDesktop.h"

#include "ApacheDavServer.h"

// Signing in to the cloud service from File > ZELK Cloud, with apache2's mod_dav on loopback
// standing in for the service: the frameless dialog is typed into, dragged by its title strip,
// refuses a wrong password, and the right one starts the cloud profile's first run; the wizard
// of a new account walks its three pages from the keyboard.
namespace
{
class CloudLoginOnDesktop : public TVaultDesktop
{
protected:
  // The program with the test vault, its cloud service on Server.
  void StartWithService(const ZelkTest::TApacheDavServer& Server)
  {
    StartWithTestVault();
    ASSERT_TRUE(EndVault());
    ASSERT_NO_FATAL_FAILURE(SetSetting("Backup", "ZCServer", Server.Url("/")));
    StartWithTestVault();
  }

  // File > ZELK Cloud...: the sign-in.
  TWindow OpenSignIn()
  {
    Keys("alt+f Down Return");
    const TWindow dialog = WaitForActiveWindowOtherThan(MainWindow());
    Pause(700);
    return dialog;
  }

  // The profile's run has reached the cloud folder: the sign-in's check reads only its root.
  static bool CloudRunAsked(const ZelkTest::TApacheDavServer& Server)
  {
    for (const auto& line : Server.AccessLog())
      if (line.Path.endsWith("Templates.csv"))
        return true;
    return false;
  }
};
}

TEST_F(CloudLoginOnDesktop, AWrongPasswordIsRefusedAndTheRightOneStartsTheCloudRun)
{
  ZelkTest::TApacheDavServer Server;
  ASSERT_NO_FATAL_FAILURE(StartWithService(Server));
  const TWindow signIn = OpenSignIn();
  ASSERT_FALSE(signIn.isEmpty()) << "File > ZELK Cloud opened nothing";
  Shot("sign-in");
  const QRect frame = Frame(signIn);
  EXPECT_TRUE(Screen().contains(frame));
  EXPECT_EQ(frame.size(), Client(signIn).size()) << "the window manager framed the frameless dialog";

  // Dragged by its own title strip.
  const QPoint strip(frame.left() + frame.width() / 3, frame.top() + 12);
  Xdotool({"mousemove", "--sync", QString::number(strip.x()), QString::number(strip.y()), "mousedown", "1"});
  Xdotool({"mousemove", "--sync", QString::number(strip.x() - 60), QString::number(strip.y() + 40)});
  Xdotool({"mousemove", "--sync", QString::number(strip.x() - 120), QString::number(strip.y() + 80), "mouseup", "1"});
  EXPECT_TRUE(WaitUntil([&] { return Frame(signIn).topLeft() == frame.topLeft() + QPoint(-120, 80); }, 3000))
    << Frame(signIn).x() << "," << Frame(signIn).y();
  Shot("dragged");

  // Sign in with nothing typed: the notes, and nothing asked of the service.
  Xdotool({"windowactivate", "--sync", signIn});
  Keys("Return");
  Pause(500);
  Shot("empty-fields");
  EXPECT_TRUE(Server.AccessLog().isEmpty());

  Type(ZelkTest::TApacheDavServer::TypistUser());
  Keys("Tab");
  Type("wrong");
  Keys("Return");
  const TWindow refused = WaitForActiveWindowOtherThan(signIn);
  ASSERT_FALSE(refused.isEmpty()) << "no message for a refused login";
  Pause(500);
  Shot("refused");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == signIn; })) << "the sign-in closed";

  Keys("ctrl+a");
  Type(ZelkTest::TApacheDavServer::TypistPassword());
  Keys("Return");
  EXPECT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the sign-in stayed";
  // The profile's first run reaches the service on its own.
  EXPECT_TRUE(WaitUntil([&] { return CloudRunAsked(Server); }, 20000)) << "no cloud run after the sign-in";
  Pause(1000);
  Shot("signed-in");
  // File > ZELK Cloud is now the cloud's menu.
  Keys("alt+f Down Right");
  Pause(500);
  Shot("cloud-menu");
  Keys("Escape Escape Escape");
  // The run on exit still finds the service.
  EXPECT_TRUE(EndVault());
}

TEST_F(CloudLoginOnDesktop, TheWizardOfANewAccountWalksItsPagesFromTheKeyboard)
{
  ZelkTest::TApacheDavServer Server;
  ASSERT_NO_FATAL_FAILURE(StartWithService(Server));
  const TWindow signIn = OpenSignIn();
  ASSERT_FALSE(signIn.isEmpty());
  // User name, password, Sign in, Forgot, Create an account.
  Keys("Tab Tab Tab Tab space");
  const TWindow wizard = WaitForActiveWindowOtherThan(signIn);
  ASSERT_FALSE(wizard.isEmpty()) << "no wizard";
  Pause(700);
  EXPECT_TRUE(Screen().contains(Frame(wizard)));
  Shot("wizard-account");
  Type(ZelkTest::TApacheDavServer::TypistUser());
  Keys("Tab");
  Type(ZelkTest::TApacheDavServer::TypistPassword());
  Keys("Return");
  Pause(500);
  Shot("wizard-options");
  Keys("Return");
  Pause(500);
  Shot("wizard-end");
  Keys("Return");
  EXPECT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the wizard stayed";
  // Its profile's first run reaches the service.
  EXPECT_TRUE(WaitUntil([&] { return CloudRunAsked(Server); }, 20000)) << "no cloud run after the wizard";
  EXPECT_TRUE(EndVault());
}
