/*
 * Opens the to-do editor on a new served vault and compares what its window shows with what the
 * TaskFields table holds. SetUp builds the main form, puts the to-do module on it and logs in as
 * SYSDBA; the tests then create the dialog directly and call its click handlers. FPrompt supplies
 * answers set beforehand and keeps the texts shown, so a test can tell whether a question came up.
 * Deleting a field changes the grid at once but the table not before OK, so both are checked at
 * both moments.
 */
#include "app/calendar/ToDoDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "FirebirdServer.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "app/calendar/ToDoModule.h"
#include "app/shell/MainForm.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/types/TaskField.h"
#include "relations/dialogs/FieldsGrid.h"

using namespace ZelkTest;

// The to-do editor on a vault the Firebird server serves: deleting a custom field asks first
// even when no to-do holds a value in it (other users' rows are not all to be seen), and the
// sharing box offers the access rights.
namespace
{
constexpr int DeleteFieldOnServerText = 614;
constexpr int AccessRightsText = 3464;

class ToDoFieldsServerTest : public TFirebirdServerSuite
{
protected:
  void SetUp() override
  {
    TFirebirdServerSuite::SetUp();
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Params::Options.EnabledModules[Params::mToDo] = true;
    FVault = ServedNewVault(FDir);
    FForm = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    InstallToDoModule(*FForm);
    FForm->AppIdle();
    // DBOpen is given no login, so user and password have to stand in Params before the call.
    Params::Logins.ServerUser = "SYSDBA";
    Params::Logins.ServerPassword = TFirebirdServer::SYSDBAPassword;
    ASSERT_TRUE(FForm->DBOpen(FVault)) << FPrompt.Messages.join(" / ").toStdString();
  }
  void TearDown() override
  {
    // The dialogs were built on *FForm, so they go before its vault closes. This also catches a
    // window left over when an ASSERT ends a test before its own delete.
    DeleteWindowsOf<TToDoDialog>();
    FForm->DBClose(true);
  }
  TDB& DB() { return FForm->DB(); }
  int Definitions(int32_t idField)
  {
    return DB().ReadFieldAsInteger("select count(*) from TaskFields where idField=:P0", idField);
  }

  TempDir FDir;
  QString FVault;
  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  TScopedAccessState FAccess;
  TTestLanguage FLanguage{{DeleteFieldOnServerText, AccessRightsText}};
  // Declared last and so destroyed first, while the folder, settings, prompt and texts above still
  // exist.
  std::unique_ptr<TMainForm> FForm;
};
}  // namespace

TEST_F(ToDoFieldsServerTest, DeletingAnUnusedFieldAsksFirstAndNoKeepsIt)
{
  int32_t idField = 0;
  {
    // The field is stored through a list that ends with this block, and the dialogs get to know it
    // from the vault. No to-do is given a value in it.
    TTaskFieldList fields(DB(), itToDo);
    idField = fields.Items(fields.AddNewField("Room"))->GetidField();
    fields.Store(false);
  }
  // Both cases work on the same field, so their order matters: No has to leave its row in place
  // for Yes to delete.
  const struct
  {
    const char* name;
    int answer;
    bool deleted;
  } cases[] = {{"No", IDNO, false}, {"Yes", IDYES, true}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    FPrompt.Messages.clear();
    TToDoDialogOpen open;
    QPointer<TToDoDialog> dialog = new TToDoDialog(*FForm, open);
    dialog->Show();
    QApplication::processEvents();
    TFieldsGrid& grid = *dialog->UserFieldsSG;
    const int row = grid.RowOfField(idField);
    ASSERT_GE(row, 0);
    // DelFieldBtnClick takes no argument; the grid's current cell says which field is meant.
    grid.setCurrentCell(row, 1);
    FPrompt.MessageAnswers = {c.answer};
    dialog->DelFieldBtnClick();
    ASSERT_EQ(FPrompt.Messages.size(), 1);
    EXPECT_EQ(FPrompt.Messages[0], GetLangStr(DeleteFieldOnServerText));
    EXPECT_EQ(grid.RowOfField(idField) < 0, c.deleted);
    // Only the save takes the definition out of the vault.
    EXPECT_EQ(Definitions(idField), 1);
    ASSERT_TRUE(dialog->OKBtnClick());
    EXPECT_EQ(Definitions(idField), c.deleted ? 0 : 1);
    delete dialog.data();
  }
}

TEST_F(ToDoFieldsServerTest, TheSharingBoxOffersTheAccessRights)
{
  TToDoDialogOpen open;
  QPointer<TToDoDialog> dialog = new TToDoDialog(*FForm, open);
  dialog->Show();
  QApplication::processEvents();
  // The entry is looked for in the last place, and an empty box would make that index -1.
  ASSERT_GT(dialog->StatusCB->count(), 0);
  EXPECT_EQ(dialog->StatusCB->itemText(dialog->StatusCB->count() - 1), GetLangStr(AccessRightsText));
  delete dialog.data();
}
