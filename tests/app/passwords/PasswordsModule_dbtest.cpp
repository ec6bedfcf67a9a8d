#include "app/passwords/PasswordsModule.h"

#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/passwords/PassGenDlg.h"
#include "app/passwords/PasswordsForm.h"
#include "app/shell/MainForm.h"
#include "app/shell/MainStatusBar.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/types/PassEntryList.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

// The passwords view as the main window's module view.
namespace
{
class PasswordsModuleTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
  }

  ZelkTest::SettingsSandbox FSandbox;
  ZelkTest::TTestPrompt FPrompt;
};
}

TEST_F(PasswordsModuleTest, AnOpenedVaultShowsItsEntriesInThePasswordsViewAndTheirCountInTheStatusBar)
{
  const QString Vault = ZelkTest::CopyOfNewVault(FSandbox.Path("data/module.zelk"));
  TMainForm Form(QStringList{"zelkvault"});
  InstallPasswordsModule(Form);
  Form.AppIdle();
  ASSERT_TRUE(Form.DBOpen(Vault));
  {
    TPassEntryList Entries(Form.DB());
    for (const char* Title : {"Bank", "Mail"})
    {
      TPassEntry* Entry = Entries.AddNew();
      Entry->SetFieldByID(801, Title);
      Entry->Store(false);
    }
  }
  QPointer<TPasswordsForm> View = qobject_cast<TPasswordsForm*>(Form.ActiveForm());
  ASSERT_TRUE(View);
  View->UpdateData();
  EXPECT_EQ(View->GetPassCount(), 2);
  EXPECT_EQ(Form.StatusBar1->Caption(1), GetLangStr(244).arg(2));
  Form.resize(1100, 600);
  Form.show();
  for (int I = 0; I < 3; ++I)
    QApplication::processEvents();
  Form.grab().save(ZelkTest::ArtifactPath("main-window-passwords.png"));
  Form.DBClose(false);
  EXPECT_TRUE(View.isNull());
}

TEST_F(PasswordsModuleTest, TheToolsCommandOpensTheStandAloneGenerator)
{
  TMainForm Form(QStringList{"zelkvault"});
  InstallPasswordsModule(Form);
  Form.PassGenAction->trigger();
  QPointer<TPassGenDlg> Window;
  for (QWidget* W : QApplication::topLevelWidgets())
    if (auto* D = qobject_cast<TPassGenDlg*>(W); D && D->isVisible())
      Window = D;
  ASSERT_TRUE(Window);
  EXPECT_FALSE(Window->OKBtn->isVisible());
  Window->close();
}
