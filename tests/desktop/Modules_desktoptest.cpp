#include "VaultDesktop.h"

// The modules beside passwords, as the next ones will plug in, met the way a user meets them:
// switched on in the Options' Modules box with the keyboard or in the settings file, reached
// with Ctrl+<module number>, and shown again at the vault's next start. The program of these
// scenarios has a stub module in the contacts module's place (number 4).
namespace
{
class ModulesOnDesktop : public TVaultDesktop
{
protected:
  void SetUp() override
  {
    TVaultDesktop::SetUp();
    UseProgram(ZelkTest::RuntimePath("zelkvault_stubmodule"));
  }

  // How often the running program's log says that the module came on screen.
  int Shown(int module) const { return VaultLog().count(QStringLiteral("SetViewMode %1").arg(module)); }
  bool ShownAgain(int module, int before) const
  {
    return WaitWhileWorking([&] { return Shown(module) > before; });
  }

  // Starts the program on the vault test, which then shows passwords alone: the stub module's
  // key does nothing.
  void StartWithPasswordsAlone(const QString& step)
  {
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ShownAgain(6, 0)) << VaultLog().toStdString();
    Keys("ctrl+4");
    Pause(800);
    EXPECT_EQ(Shown(4), 0) << "the key of a module the settings do not enable switched";
    Shot(step);
  }
};
}

TEST_F(ModulesOnDesktop, AModuleSwitchedOnInTheOptionsIsReachedByItsKeyAndTheVaultShowsItAgain)
{
  // The edition as a user gets it.
  ASSERT_NO_FATAL_FAILURE(StartWithPasswordsAlone("passwords-alone"));

  // Tools > Options opens on the General page, whose Modules box comes first after the list of
  // pages, a box per module in module order: the calendar's first, then the to-dos', the notes'
  // and the stub's.
  Keys("alt+t o");
  const TWindow options = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(options.isEmpty()) << "no options dialog; " << VaultState().toStdString();
  Pause(800);
  Shot("options");
  Keys("Tab Tab Tab Tab space");
  Pause(300);
  Shot("module-ticked");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the options dialog stayed";

  Keys("ctrl+4");
  ASSERT_TRUE(ShownAgain(4, 0)) << VaultLog().toStdString();
  EXPECT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("Stub view shown"); }));
  Pause(500);
  Shot("stub-module");
  // The View menu lists both modules, in their order, with their keys.
  Keys("alt+v");
  Pause(500);
  Shot("view-menu");
  Keys("Escape");
  Xdotool({"windowsize", MainWindow(), "900", "600"});
  Pause(1000);
  Shot("stub-module-900x600");

  const int passwords = Shown(6);
  Keys("ctrl+6");
  ASSERT_TRUE(ShownAgain(6, passwords)) << VaultLog().toStdString();
  Shot("passwords-again");
  Keys("ctrl+4");
  ASSERT_TRUE(ShownAgain(4, 1));
  ASSERT_TRUE(EndVault());

  // The vault remembers the module it showed last.
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(ShownAgain(4, 0)) << VaultLog().toStdString();
  Shot("reopened-on-stub");
  ASSERT_TRUE(EndVault());

  // Taken out of the settings file, the module is gone although the vault showed it last.
  SetSetting("Options", "EnabledModules", "6");
  ASSERT_NO_FATAL_FAILURE(StartWithPasswordsAlone("switched-off"));
}

// The same module switched on in the settings file before the program starts.
TEST_F(ModulesOnDesktop, AModuleSwitchedOnInTheSettingsFileIsReachedByItsKey)
{
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(EndVault());
  SetSetting("Options", "EnabledModules", "46");
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  // A vault that never switched opens in the edition's module.
  ASSERT_TRUE(ShownAgain(6, 0)) << VaultLog().toStdString();
  Keys("ctrl+4");
  EXPECT_TRUE(ShownAgain(4, 0)) << VaultLog().toStdString();
  Shot("stub-module");
}
