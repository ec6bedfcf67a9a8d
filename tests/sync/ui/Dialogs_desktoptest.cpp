#include "sync/ui/CloudLoginDialog.h"
#include "sync/ui/CloudOptionsDialog.h"
#include "sync/ui/CloudSyncPrompts.h"
#include "sync/ui/CloudWizardDialog.h"
#include "sync/ui/SyncWizardDialog.h"

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "XInput.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/MainForm.h"
#include "sync/threads/SyncThreadList.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The sync wizard of each type, the cloud sign-in, wizard and options and the question for the
// old password under a window manager, each opened over the program's main window: it opens
// whole on the screen and centred on that window, keeps the size it opened with, keeps what its
// layout needs when dragged smaller, and Escape answers it.
namespace
{
class TDialogsVault
{
public:
  TDB& DB() { return FVault.DB(); }

private:
  TScopedAccessState FAccess;
  TTestClock FClock;
  TModelTestVault FVault;
};

struct TDialogCase
{
  const char* Name;
  std::function<bool(QWidget*, TDialogsVault&)> Open;  // opens the dialog over the owner, modally; its answer
};

class SyncDialogsOnDesktop : public ::testing::TestWithParam<TDialogCase>
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
    ASSERT_TRUE(InitLang());
    Owner.setWindowTitle("Owner");
    Owner.setGeometry(60, 50, 720, 420);  // whole on the screen also at 150 %
    ASSERT_TRUE(ShowActive(&Owner));
    SetApplicationMainForm(&Owner);
  }
  void TearDown() override
  {
    SetApplicationMainForm(nullptr);
    ThreadsDone();
    MainThreadCall::CloseCalls(false);
  }

  SettingsSandbox Sandbox;
  TDialogsVault Vault;
  QMainWindow Owner;
};

TEST_P(SyncDialogsOnDesktop, OpensCentredOnItsOwnerAndKeepsItsSize)
{
  ExpectDialogSettlesOverOwner(&Owner, QString("sync-dialog-") + GetParam().Name,
                               [&](QWidget* owner) { return GetParam().Open(owner, Vault); });
}

bool OpenWizard(TDialogsVault& vault, TSyncType type)
{
  return SynchrWizard(vault.DB(), type);
}

const TDialogCase Cases[] = {
  {"wizard-own-server", [](QWidget*, TDialogsVault& vault) { return OpenWizard(vault, stOwnCloud); }},
  {"wizard-iphone", [](QWidget*, TDialogsVault& vault) { return OpenWizard(vault, stiPhone); }},
  {"wizard-android", [](QWidget*, TDialogsVault& vault) { return OpenWizard(vault, stAndroid); }},
  {"cloud-sign-in",
   [](QWidget*, TDialogsVault&)
   {
     QString user, password;
     return CloudLogin(user, password);
   }},
  {"cloud-wizard",
   [](QWidget*, TDialogsVault& vault)
   {
     ShowCloudWizard(vault.DB());
     return false;
   }},
  {"cloud-options",
   [](QWidget* owner, TDialogsVault&)
   {
     TItemTypes types = 0;
     bool localAccount = false;
     return ShowCloudOptions(types, localAccount, owner);
   }},
  {"old-password",
   [](QWidget*, TDialogsVault&)
   {
     QString password;
     return TCloudSyncDialogs().InputOldEncrPass(password);
   }},
};
INSTANTIATE_TEST_SUITE_P(, SyncDialogsOnDesktop, ::testing::ValuesIn(Cases),
                         [](const auto& info)
                         {
                           std::string name = info.param.Name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });
}  // namespace
