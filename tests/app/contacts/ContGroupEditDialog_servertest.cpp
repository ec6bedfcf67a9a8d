/*
 * Checks the group dialog's locks and field deletion on one vault that is reopened under different
 * logins. The fixture creates a fresh vault with a second user and a main form for each test, and
 * leaves connecting to OpenAs, which closes the current connection before it opens the vault for
 * the given login. The helpers that write groups and fields go through the form's database, so a
 * test has to call OpenAs before them. Each test then opens the dialog on a stored group and
 * follows it with a QPointer, which turns null once the dialog is destroyed.
 */
#include "app/contacts/ContGroupEditDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "FirebirdServer.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "app/contacts/ContactsModule.h"
#include "app/contacts/GroupMembFrame.h"
#include "app/shell/MainForm.h"
#include "controls/TagEditFrame.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/types/ContactList.h"
#include "relations/dialogs/FieldsGrid.h"

using namespace ZelkTest;

// The contact-group editor on a vault the Firebird server serves to two users: a group another
// user may not change opens locked, a user without the right to edit field definitions cannot
// add or edit fields, and deleting a group field always asks, once.
namespace
{
constexpr int32_t GroupName = 80;

class ContGroupEditServerTest : public TFirebirdServerSuite
{
protected:
  void SetUp() override
  {
    TFirebirdServerSuite::SetUp();
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    // Set before the form is built and the module installed, so that both start with contacts
    // switched on.
    Params::Options.EnabledModules[Params::mContacts] = true;
    // USER2 is the vault's second user, with the rights its grants give it.
    FVault = ServedNewVault(FDir, "create or alter user USER2 password 'second';\n"
                                  "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,FullAccess,UserActive) "
                                  "values ('USER2',2,2,2,0,1);\n"
                                  "grant all on SyncInfoView to USER2; grant all on Param2View to USER2;\n"
                                  "grant all on ThreadView to USER2; grant all on TemplateView to USER2;\n"
                                  "commit;\n");
    FForm = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    InstallContactsModule(*FForm);
    FForm->AppIdle();
  }
  void TearDown() override
  {
    // Dialogs that a failed assertion left open go first, while the database they were opened on
    // is still connected.
    DeleteWindowsOf<TContGroupEditDialog>();
    FForm->DBClose(true);
  }
  // Reopens the same vault as another user, so groups stored under the first login are there for
  // the second. A failed ASSERT in here returns only from this helper; the calling test runs on.
  void OpenAs(const QString& User, const QString& Password)
  {
    FForm->DBClose(true);
    Params::Logins.ServerUser = User;
    Params::Logins.ServerPassword = Password;
    ASSERT_TRUE(FForm->DBOpen(FVault)) << FPrompt.Messages.join(" / ").toStdString();
  }
  TDB& DB() { return FForm->DB(); }
  // A group only the first user may change.
  int64_t NewGroup(const QString& Name)
  {
    // The last argument makes this a list of groups instead of contacts.
    TContactList Groups(DB(), 0, false, true);
    TContact* Group = Groups.AddNew();
    Group->SetFieldByID(GroupName, Name);
    Group->Store(false);
    // The access mask is written by SQL after Store has created the row. USER2's WriteAccessMask
    // is 2, which shares no bit with 1, so the group is closed to that user.
    DB().ExecWriteSQL(1, QStringLiteral("update Groups set WriteAccess=1 where idContact=:P0"), Group->GetidItem(),
                      false);
    return Group->GetidItem();
  }
  int32_t NewGroupField(const QString& Name)
  {
    TContactFieldList Fields(DB(), true);
    // AddField returns an index into the list, not the field's id; the id is read from the field
    // after Store.
    TContactField* Field = Fields.Items(Fields.AddField(Name, ftText));
    Fields.Store(false);
    return Field->GetidField();
  }

  // Members are destroyed in reverse order: the form goes first, while the prompt, language and
  // settings it may use still exist, and the directory holding the vault goes last.
  TempDir FDir;
  QString FVault;
  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  TScopedAccessState FAccess;
  TTestLanguage FLanguage{{10, 11, 13, 27, 48, 82, 180, 235, 243, 611, 613, 614, 615, 628, 640, 2300, 3123, 3456, 3464,
                           16970, 16971, 16980, 16981},
                          {{239, "Public|Private|Shared"}, {658, "Text|Phone|Address|Date|List|Yes/No|Check box|Check list"}}};
  std::unique_ptr<TMainForm> FForm;
};
}

TEST_F(ContGroupEditServerTest, AGroupTheUserMayNotChangeOpensLocked)
{
  OpenAs("SYSDBA", TFirebirdServer::SYSDBAPassword);
  // USER2 may use the vault but not edit field definitions.
  FForm->DB().Grant("USER2", false, false, false, false);
  const int64_t ID = NewGroup("Board");
  // The owner may change it.
  {
    QPointer<TContGroupEditDialog> Own = EditContactGroup(*FForm, 0, nullptr, false, ID, 0);
    QApplication::processEvents();
    EXPECT_TRUE(Own->ReadOnlyCB->isEnabled());
    EXPECT_TRUE(Own->DeleteBtn->isEnabled());
    EXPECT_FALSE(Own->PersonalSG->ReadOnly());
    // Deleted before the login changes, because OpenAs closes the connection this dialog works on.
    delete Own.data();
  }
  OpenAs("USER2", "second");
  QPointer<TContGroupEditDialog> Dialog = EditContactGroup(*FForm, 0, nullptr, false, ID, 0);
  QApplication::processEvents();
  ASSERT_EQ(Dialog->PersonalSG->Value(Dialog->PersonalSG->RowOfField(GroupName)), "Board");
  EXPECT_TRUE(Dialog->Locked());
  EXPECT_FALSE(Dialog->ReadOnlyCB->isEnabled());
  EXPECT_FALSE(Dialog->DeleteBtn->isEnabled());
  EXPECT_FALSE(Dialog->StatusCB->isEnabled());
  EXPECT_TRUE(Dialog->PersonalSG->ReadOnly());
  EXPECT_TRUE(Dialog->NotesMem->RichViewEdit->isReadOnly());
  EXPECT_FALSE(Dialog->GroupMembFrame1->SelectBtn->isEnabled());
  // The field-editing lock of the restricted user.
  EXPECT_FALSE(Dialog->AddField->isEnabled());
  EXPECT_FALSE(Dialog->EditField->isEnabled());
  // The name row's editor takes no typing and the row buttons are away.
  Dialog->PersonalSG->setFocus();
  Dialog->PersonalSG->setCurrentCell(Dialog->PersonalSG->RowOfField(GroupName), 1);
  QApplication::processEvents();
  EXPECT_FALSE(Dialog->PersonalSG->FieldsBtnPan->isVisible());
  if (TTagEditFrame* Name = Dialog->PersonalSG->Overlay(Dialog->PersonalSG->RowOfField(GroupName)))
  {
    EXPECT_TRUE(Name->RichViewEdit->isReadOnly());
  }
  // OK writes nothing the server would refuse, and closes.
  FPrompt.Messages.clear();
  // The messages were cleared just before, so what is found below can only come from this click.
  Dialog->OKBtn->click();
  QApplication::processEvents();
  // Null means the dialog was destroyed, not merely hidden.
  EXPECT_TRUE(Dialog.isNull());
  EXPECT_TRUE(FPrompt.Messages.isEmpty()) << FPrompt.Messages.join(" / ").toStdString();
}

TEST_F(ContGroupEditServerTest, DeletingAGroupFieldAlwaysAsksOnce)
{
  OpenAs("SYSDBA", TFirebirdServer::SYSDBAPassword);
  const int32_t Unused = NewGroupField("Unused");
  const int64_t ID = NewGroup("Board");
  // Sets the mask to -1, which has every bit set, so that no write lock stands in the way of the
  // deletion.
  DB().ExecWriteSQL(1, QStringLiteral("update Groups set WriteAccess=-1 where idContact=:P0"), ID, false);
  QPointer<TContGroupEditDialog> Dialog = EditContactGroup(*FForm, 0, nullptr, false, ID, 0);
  QApplication::processEvents();
  Dialog->PersonalSG->setCurrentCell(Dialog->PersonalSG->RowOfField(Unused), 1);
  // Queued before the click, since the question is asked and answered while the click is being
  // handled.
  FPrompt.MessageAnswers = {IDYES};
  Dialog->PersonalSG->DelFieldBtn->click();
  // Comparing the whole list checks both the text and the count: a second question would add an
  // entry and fail.
  EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(614)});
  // RowOfField gives -1 for a field that has no row, so the row went at once, before OK.
  EXPECT_EQ(Dialog->PersonalSG->RowOfField(Unused), -1);
  Dialog->OKBtn->click();
  QApplication::processEvents();
  EXPECT_TRUE(Dialog.isNull());
  // Counts the definition itself in the table, so the field must be gone from the vault and not
  // only from this group's grid.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from ContactFields where idField=:P0", Unused), 0);
}
