/*
 * Each test starts on a newly made vault on the server, opened in SetUp with the SYSDBA login.
 * NewField writes fields through a short-lived list of its own, so a test builds the list it hands
 * to the dialog afterwards. The same list is asked again once OK was clicked, which shows what the
 * dialog did to it.
 */
#include "relations/dialogs/ContFieldsDialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "FirebirdServer.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/types/ContactField.h"

using namespace ZelkTest;

// The field list over a vault served by the Firebird server: deleting asks once, with the
// server's question, for any number of fields and whether or not an item uses them.
namespace
{
class ContFieldsDialogServerTest : public TFirebirdServerSuite
{
protected:
  void SetUp() override
  {
    TFirebirdServerSuite::SetUp();
    QString Name = ServedNewVault(FDir);
    Params::Logins.ServerUser = "SYSDBA";
    Params::Logins.ServerPassword = TFirebirdServer::SYSDBAPassword;
    ASSERT_TRUE(FDatabase.Open(Name, "")) << FPrompt.Messages.join(" / ").toStdString();
  }
  int32_t NewField(const QString& Name)
  {
    TContactFieldList Fields(FDatabase, false);
    TContactField* Field = Fields.Items(Fields.AddField(Name, ftText));
    Fields.Store(false);
    return Field->GetidField();
  }

  TempDir FDir;
  TTestPrompt FPrompt;
  TTestLanguage FLanguage{{10, 11, 12, 13, 43, 44, 82, 228, 614, 615, 620, 621, 622, 623, 1404, 16971},
                          {{658, "Text|Phone|Address|Date|List|Yes/No|Check box|Check list"}}};
  TDatabase FDatabase;
};
}

TEST_F(ContFieldsDialogServerTest, DeletingSeveralFieldsAsksOnce)
{
  const int32_t A = NewField("A"), B = NewField("B"), C = NewField("C");
  TContactFieldList Fields(FDatabase, false);
  TContFieldsDialog Dialog(nullptr, Fields);
  Dialog.show();
  QApplication::processEvents();
  for (QTreeWidgetItemIterator Node(Dialog.FieldsVT); *Node; ++Node)
    if (const int32_t id = TContFieldsDialog::NodeField(*Node); id == A || id == B || id == C)
    {
      // NoUpdate moves the current item without touching the selection. A plain setCurrentItem
      // could drop the rows picked before, and the click below would then delete fewer than three
      // fields.
      Dialog.FieldsVT->setCurrentItem(*Node, 0, QItemSelectionModel::NoUpdate);
      (*Node)->setSelected(true);
    }
  FPrompt.MessageAnswers = {IDYES};
  Dialog.DeleteBtn->click();
  // Comparing with a list of one text proves both the wording and that three selected fields led
  // to one question.
  EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(614)});
  Dialog.OKBtn->click();
  // A negative index means the list no longer knows the field.
  for (const int32_t id : {A, B, C})
    EXPECT_LT(Fields.IndexOfField(id, true), 0) << id;
}
