#include "app/exchange/ImportCSVDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "foundation/settings/LangStr.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "app/exchange/SelectFieldsDialog.h"
#include "foundation/core/Prompt.h"
#include "model/views/PassEntryView.h"

using namespace ZelkTest;

namespace
{
class ImportCSVDialogTest : public ::testing::Test
{
protected:
  QString File(const QByteArray& Bytes)
  {
    const QString Name = Dir.File("import.csv");
    WriteFile(Name, Bytes);
    return Name;
  }
  static QStringList Headers(const TImportCSVDialog& Dialog)
  {
    QStringList Texts;
    for (int C = 0; C < Dialog.FieldsVT->columnCount(); ++C)
      Texts << (Dialog.FieldsVT->horizontalHeaderItem(C) ? Dialog.FieldsVT->horizontalHeaderItem(C)->text() : "");
    return Texts;
  }

  TTestLanguage Language{{10, 11, 225, 226, 1601, 1602, 1603, 1605, 1607, 6851, 6852, 6853, 6855},
                         {{1604, "T1604 %d"}, {1606, "T1606 %s"}}};
  TModelTestVault Vault;
  // After the vault's own, so that the dialog's questions come here.
  TTestPrompt Prompt;
  TempDir Dir;
};

TEST_F(ImportCSVDialogTest, ColumnsAreMappedOneByOneAndOKWaitsForTheFirstField)
{
  TImportCSVDialog Dialog(nullptr, Vault.DB(), File("Title;User;\r\nMail;bob;\r\nBank;alice;\r\n"));
  EXPECT_EQ(Dialog.DelimiterEd->text(), ";");
  EXPECT_FALSE(Dialog.CaptionsCB->isChecked());
  EXPECT_EQ(Dialog.FieldsVT->columnCount(), 2);
  EXPECT_EQ(Dialog.FieldsVT->rowCount(), 3);
  EXPECT_EQ(Dialog.FocusedColumn(), 0);
  EXPECT_TRUE(Dialog.NoImportRB->isChecked());
  EXPECT_FALSE(Dialog.OKBtn->isEnabled());
  // Every field definition and the tags are offered.
  for (const char* Name : {"T6851", "T6852", "T6853", "T6855", "T226", "T225"})
    EXPECT_GE(Dialog.FieldNameCB->findText(Name), 0) << Name;

  Dialog.FieldNameCB->setCurrentText("T6851");
  EXPECT_TRUE(Dialog.ImportToRB->isChecked());
  EXPECT_TRUE(Dialog.OKBtn->isEnabled());
  EXPECT_EQ(Headers(Dialog), QStringList({"T6851", ""}));
  // A name may be typed freely.
  Dialog.FieldsVT->horizontalHeader()->sectionClicked(1);
  EXPECT_TRUE(Dialog.NoImportRB->isChecked());
  Dialog.FieldNameCB->setCurrentText("Customer");
  EXPECT_EQ(Dialog.Table().Captions(), QStringList({"T6851", "Customer"}));
  Dialog.NoImportRB->click();
  EXPECT_EQ(Dialog.Table().Caption(1), "");
  EXPECT_EQ(Dialog.FieldNameCB->currentText(), "");

  // One column left without a field: the question decides, Cancel keeps the dialog.
  Prompt.MessageAnswers = {IDCANCEL, IDOK};
  EXPECT_FALSE(Dialog.OKBtnClick());
  EXPECT_TRUE(Dialog.OKBtnClick());
  EXPECT_EQ(Prompt.Messages, QStringList({"T1604 1", "T1604 1"}));

  // The caption line names the columns, the usual names finding the vault's fields; rebuilding
  // keeps nothing of the earlier mapping.
  Dialog.CaptionsCB->click();
  EXPECT_EQ(Dialog.FieldsVT->rowCount(), 2);
  EXPECT_EQ(Headers(Dialog), QStringList({"T6851", "T6852"}));
  EXPECT_EQ(Dialog.FieldNameCB->currentText(), "T6851");
  EXPECT_TRUE(Dialog.ImportToRB->isChecked());
  // An empty delimiter keeps the last grid.
  Dialog.DelimiterEd->clear();
  EXPECT_EQ(Dialog.FieldsVT->columnCount(), 2);
  Dialog.DelimiterEd->setText(",");
  EXPECT_EQ(Dialog.FieldsVT->columnCount(), 1);
}

// By the keys alone: the arrows move the table's chosen column, and Tab leaves the table for the
// delimiter box instead of walking its cells.
TEST_F(ImportCSVDialogTest, TheArrowsPickTheColumnAndTabLeavesTheTableForTheDelimiter)
{
  TImportCSVDialog Dialog(nullptr, Vault.DB(), File("Ann;Lee\r\nBob;Ray\r\n"));
  Dialog.show();
  Dialog.activateWindow();
  QApplication::setActiveWindow(&Dialog);
  Dialog.FieldsVT->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Dialog.FieldsVT->hasFocus(); }));
  QTest::keyClick(Dialog.FieldsVT, Qt::Key_Right);
  EXPECT_EQ(Dialog.FocusedColumn(), 1);
  QTest::keyClick(Dialog.FieldsVT, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Dialog.DelimiterEd);
  EXPECT_EQ(Dialog.FocusedColumn(), 1);
}

TEST_F(ImportCSVDialogTest, TheDialogLooksFinishedInEnglish)
{
  // The program's English texts are found through the settings of a program folder.
  SettingsSandbox Sandbox;
  ASSERT_TRUE(InitLang());
  TImportCSVDialog Dialog(nullptr, Vault.DB(), File("Title;User;\r\nMail;bob;\r\nBank;alice;\r\n"));
  Dialog.CaptionsCB->click();
  Dialog.show();
  EXPECT_FALSE(Dialog.OKBtn->text().isEmpty());
  EXPECT_TRUE(Dialog.grab().save(ArtifactPath("import-csv-dialog.png")));
}

TEST_F(ImportCSVDialogTest, AFileThatCannotBeReadOpensNoDialogAndAnEmptyOneOffersNothing)
{
  EXPECT_THROW(TImportCSVDialog(nullptr, Vault.DB(), Dir.File("missing.csv")), Exception);
  TImportCSVDialog Empty(nullptr, Vault.DB(), File("\r\n\r\n"));
  EXPECT_EQ(Empty.FieldsVT->columnCount(), 0);
  EXPECT_FALSE(Empty.OKBtn->isEnabled());
  Empty.FieldNameCB->setCurrentText("T6851");
  EXPECT_FALSE(Empty.OKBtn->isEnabled());
}

TEST_F(ImportCSVDialogTest, TheColumnChooserNeedsOneColumnAndShowsExactlyTheChosenOnes)
{
  TPassEntryView View(Vault.DB());
  View.Load(0);
  TFieldList& Columns = View.GetFields();
  ASSERT_GE(Columns.Count(), 2);
  TSelectFieldsDialog Dialog(nullptr, Columns);
  Dialog.FieldsLB->clearSelection();
  EXPECT_FALSE(Dialog.OKBtn->isEnabled());
  Dialog.FieldsLB->item(1)->setSelected(true);
  EXPECT_TRUE(Dialog.OKBtn->isEnabled());
  Dialog.OKBtnClick();
  for (int I = 0; I < Columns.Count(); ++I)
    EXPECT_EQ(Columns.Get(I)->GetVisible(), I == 1) << I;
}
}
