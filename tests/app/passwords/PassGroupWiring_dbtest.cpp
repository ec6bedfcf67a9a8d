/*
 * Checks that the main window and the membership dialog both reach the password group dialog once
 * the passwords module is installed. The test opens a new vault in a real main window, queues an
 * answer for the next group dialog and then makes the modal call that shows it. The return value
 * and the stored titles tell whether OK stored the group and Cancel did not.
 */
#include "app/passwords/PassGroupDialog.h"
#include "app/passwords/PasswordsModule.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/shell/MainForm.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Edit.h"
#include "model/types/PassGroupList.h"
#include "relations/dialogs/MembershDialog.h"

// The main window opens password groups in the group dialog, also for the membership dialog,
// which asks for a group by an id not stored yet.
namespace
{
class PassGroupWiringTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
  }

  QStringList Titles(TDB& db)
  {
    // Loads the groups afresh from the database and sorts the titles, so the comparison does not
    // depend on the load order.
    TPassGroupList groups(db);
    groups.LoadAll();
    QStringList titles;
    for (int i = 0; i < groups.Count(); ++i)
      titles << groups.Items(i)->FSubject;
    titles.sort();
    return titles;
  }

  ZelkTest::SettingsSandbox FSandbox;
  ZelkTest::TTestPrompt FPrompt;
};
}

TEST_F(PassGroupWiringTest, TheMainWindowEditsGroupsInTheGroupDialog)
{
  const QString vault = ZelkTest::CopyOfNewVault(FSandbox.Path("data/groups.zelk"));
  TMainForm form(QStringList{"zelkvault"});
  InstallPasswordsModule(form);
  form.AppIdle();
  ASSERT_TRUE(form.DBOpen(vault));
  // Has to be called before the modal call: that call returns only after the dialog is closed, so
  // the answer must already be waiting. The title is kept as a bare pointer, which is fine for
  // string literals.
  const auto answer = [](const char* title, bool ok) {
    ZelkTest::WhenShown<TPassGroupDialog>([title, ok](TPassGroupDialog* dialog) {
      dialog->TitleEd->setText(title);
      (ok ? dialog->OKBtn : dialog->CancelBtn)->click();
    });
  };

  answer("Kept", true);
  EXPECT_TRUE(form.EditItemModal(itPassGroup, false, QString(), 0));
  answer("Dropped", false);
  EXPECT_FALSE(form.EditItemModal(itPassGroup, false, QString(), 0));
  EXPECT_EQ(Titles(form.DB()), QStringList{"Kept"});

  // The membership dialog's new group: an id of its own, stored only by the dialog's OK.
  const int64_t id = CreateID(itPassGroup);
  answer("From membership", true);
  ASSERT_TRUE(TMembershDialog::EditItemModal);
  EXPECT_TRUE(TMembershDialog::EditItemModal(id));
  TPassGroupList stored(form.DB());
  // Loading by the id passed in shows that the dialog stored the group under that very id and did
  // not make another.
  stored.Load(QString::number(id));
  ASSERT_EQ(stored.Count(), 1);
  EXPECT_EQ(stored.Items(0)->FSubject, "From membership");
  form.DBClose(false);
}
