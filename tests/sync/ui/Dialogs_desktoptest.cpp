#include "sync/ui/CloudLoginDialog.h"
#include "sync/ui/CloudOptionsDialog.h"
#include "sync/ui/CloudSyncPrompts.h"
#include "sync/ui/CloudWizardDialog.h"
#include "sync/ui/SyncWizardDialog.h"

#include "DialogsOnDesktop.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/settings/Params.h"
#include "sync/threads/SyncThreadList.h"

using namespace ZelkTest;

// The sync wizard of each type, the cloud sign-in, wizard and options and the question for the
// old password under a window manager, each opened over the program's main window: it opens
// whole on the screen and centred on that window, keeps the size it opened with, keeps what its
// layout needs when dragged smaller, and Escape answers it.
namespace
{
class SyncDialogsOnDesktop : public TDialogsOnDesktop<TDialogsVault>
{
protected:
  void TearDown() override
  {
    TDialogsOnDesktop::TearDown();
    ThreadsDone();
    MainThreadCall::CloseCalls(false);
  }
};

TEST_P(SyncDialogsOnDesktop, OpensCentredOnItsOwnerAndKeepsItsSize)
{
  ExpectTheDialogSettles("sync-dialog-");
}

bool OpenWizard(TDialogsVault& vault, TSyncType type)
{
  return SynchrWizard(vault.DB(), type);
}

const TDialogCase<TDialogsVault> Cases[] = {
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
  // Every kind offered: the cloud's own boxes, Calendar among them.
  {"cloud-options-calendar",
   [](QWidget* owner, TDialogsVault&)
   {
     const Params::TScopedAllItemsEnabled All;
     TItemTypes types = ItemTypeBit(itTask) | ItemTypeBit(itPassEntry);
     bool localAccount = true;
     return ShowCloudOptions(types, localAccount, owner);
   }},
  {"wizard-own-server-calendar",
   [](QWidget*, TDialogsVault& vault)
   {
     const Params::TScopedAllItemsEnabled All;
     return OpenWizard(vault, stOwnCloud);
   }},
  {"old-password",
   [](QWidget*, TDialogsVault&)
   {
     QString password;
     return TCloudSyncDialogs().InputOldEncrPass(password);
   }},
};
INSTANTIATE_TEST_SUITE_P(, SyncDialogsOnDesktop, ::testing::ValuesIn(Cases), SyncDialogsOnDesktop::CaseName);
}  // namespace
