/*
 * Deletes a contact field through the contact editor, on a vault opened by OpenServed, and follows
 * the deletion from the grid to the database. The test first stores a field and a contact through
 * the model lists, then opens the editor on that contact. The grid and the messages are checked
 * right after the delete button, the ContactFields table only after OK.
 */
#include "app/contacts/ContEditDialog.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ContactsServerFixture.h"
#include "DialogDriver.h"
#include "TestLanguage.h"
#include "controls/tabs/PageControl.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/types/ContactList.h"
#include "relations/dialogs/FieldsGrid.h"

using namespace ZelkTest;

// Deleting a contact field in the editor of a vault served by the Firebird server: the values of
// every user are at stake there, so the question always comes, once, also for a field no contact
// uses.
namespace
{
class ContEditFieldsServerTest : public TContactsServerSuite
{
protected:
  void SetUp() override
  {
    TContactsServerSuite::SetUp();
    OpenServed();
  }
  void TearDown() override
  {
    // Editors still open go before the base class tears down what they work on.
    DeleteWindowsOf<TContEditDialog>();
    TContactsServerSuite::TearDown();
  }
  int32_t NewField(const QString& Name)
  {
    TContactFieldList Fields(DB(), false);
    TContactField* Field = Fields.Items(Fields.AddField(Name, ftText));
    Fields.Store(false);
    return Field->GetidField();
  }
  int64_t NewContact()
  {
    TContactList Contacts(DB());
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(1, "Ada");
    Contact->Store(false);
    return Contact->GetidItem();
  }

  TTestLanguage FLanguage{{10, 11, 12, 13, 43, 44, 82, 208, 220, 228, 613, 614, 615, 620, 621, 622, 623, 651, 1404,
                           16970, 16971},
                          {{658, "Text|Phone|Address|Date|List|Yes/No|Check box|Check list"}}};
};
}

TEST_F(ContEditFieldsServerTest, TheEditorAsksOnceBeforeDeletingAnUnusedField)
{
  const int32_t Shoe = NewField("Shoe size");
  const int64_t ID = NewContact();
  // QPointer turns null if the editor is deleted, so it never dangles.
  QPointer<TContEditDialog> Dialog = EditContact(*FForm, ID, 0, false, 0, nullptr);
  Dialog->PageControl1->SetActivePage(Dialog->AllFieldsTS);
  QApplication::processEvents();
  Dialog->PersonalSG->setCurrentCell(Dialog->PersonalSG->RowOfField(Shoe), 1);
  // Queued before the click, because the question is asked while click() runs. Comparing the whole
  // message list below makes a second question fail the test just as a missing one would.
  FPrompt.MessageAnswers = {IDYES};
  Dialog->PersonalSG->DelFieldBtn->click();
  EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(614)});
  EXPECT_EQ(Dialog->PersonalSG->RowOfField(Shoe), -1);
  Dialog->OKBtn->click();
  QApplication::processEvents();
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from ContactFields where idField=:P0", Shoe), 0);
}
