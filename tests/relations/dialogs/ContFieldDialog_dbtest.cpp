/*
 * Drives TContFieldDialog over the real field lists of a test vault. Show() opens it for a field
 * index, or for a new field when the index is -1; the tests then set the widgets, press OK or
 * Cancel, and look at the list through the dialog's FIndex. The dialog changes the caller's list
 * directly, and the database follows only when the test calls Store() on that list. Dialogs opened
 * from within this one are answered by a WhenShown() callback, which has to be registered before
 * the call that opens them.
 */
#include "relations/dialogs/ContFieldDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/types/ContactField.h"
#include "model/types/TaskField.h"
#include "relations/dialogs/AddrFieldDialog.h"
#include "relations/dialogs/CategoryDialog.h"
#include "relations/dialogs/YesNoValuesDialog.h"

using namespace ZelkTest;

// The field definition dialog over the field lists of a vault: which types it offers, when OK is
// possible, the address block that adding a part makes at once and Cancel takes back, and the
// own yes/no pair.
namespace
{
class ContFieldDialogTest : public ::testing::Test
{
protected:
  // FFields needs an open vault, so it must stay declared after FVault.
  ContFieldDialogTest() : FFields(FVault.DB(), false) {}

  std::unique_ptr<TContFieldDialog> Show(TBaseFieldList& fields, int index, int defaultType)
  {
    auto dialog = std::make_unique<TContFieldDialog>(nullptr, fields, index, defaultType);
    dialog->show();
    QApplication::processEvents();
    return dialog;
  }
  // Collects the entry codes stored with the items. Positions would not do, because the offered
  // types differ from field to field.
  static QList<int> Entries(const TContFieldDialog& dialog)
  {
    QList<int> entries;
    for (int i = 0; i < dialog.TypeCB->count(); ++i)
      entries << dialog.TypeCB->itemData(i).toInt();
    return entries;
  }
  int FirstEnabledOfType(TFieldType type)
  {
    // Looks at the first EnabledCount() items, so it relies on enabled fields standing before
    // disabled ones. Fields with a parent are passed over because they belong to an address block.
    for (int i = 0; i < FFields.EnabledCount(); ++i)
      if (FFields.Items(i)->GetType() == type && FFields.Items(i)->GetidParent() == 0)
        return i;
    return -1;
  }
  // The enabled parts of the block, in list order.
  QStringList Parts(int32_t first)
  {
    QStringList names;
    for (int i = 0; i < FFields.Count(); ++i)
      if (FFields.Items(i)->GetidParent() == first && FFields.Items(i)->GetEnabled())
        names << FFields.Items(i)->GetName();
    return names;
  }

  // The second part holds lists split at "|" and counted from 0: in 658, "Text" is 0 and "Address"
  // is 2.
  TTestLanguage FLanguage{{10, 11, 256, 257, 258, 259, 260, 650, 651, 652, 670, 671},
                          {{658, "Text|Phone|Address|Date|List|Yes/No|Check box|Check list"},
                           {661, "Yes/No|On/Off|True/False"}}};
  TScopedAccessState FAccess;
  TTestClock FClock;
  TModelTestVault FVault;
  TContactFieldList FFields;
};

TEST_F(ContFieldDialogTest, ANewListFieldNeedsAValueBeforeOK)
{
  for (int entry : {TContFieldDialog::teList, TContFieldDialog::teCheckList})
  {
    SCOPED_TRACE(entry);
    auto dialog = Show(FFields, -1, -1);
    // The name comes first, so that the missing value is the one thing left to keep OK disabled.
    dialog->NameCB->setEditText("Colour");
    dialog->SelectTypeEntry(entry);
    EXPECT_FALSE(dialog->OKBtn->isEnabled());
    EXPECT_TRUE(dialog->TypeGB->isVisibleTo(dialog.get()));
    dialog->ValuesLB->addItem("Red");
    // Adding to the list box directly bypasses the dialog's own handlers, so the button state has
    // to be refreshed by hand.
    dialog->UpdateButtons();
    EXPECT_TRUE(dialog->OKBtn->isEnabled());
    dialog->OKBtnClick();
    ASSERT_GE(dialog->FIndex, 0);
    EXPECT_EQ(FFields.Items(dialog->FIndex)->GetValues().Count(), 1);
  }
  auto dialog = Show(FFields, -1, -1);
  dialog->SelectTypeEntry(TContFieldDialog::teText);
  EXPECT_FALSE(dialog->OKBtn->isEnabled()) << "no name";
}

TEST_F(ContFieldDialogTest, AnExistingFieldOffersTheTypesItMayChangeTo)
{
  using E = TContFieldDialog;
  const int phone = FirstEnabledOfType(ftPhone);
  ASSERT_GE(phone, 0);
  // An empty entries list means that the offered types are not compared for that case.
  struct TCase
  {
    const char* name;
    int index;
    QList<int> entries;
    int selected;
    bool enabled;
  };
  const TCase cases[] = {
    {"a phone field: text or phone", phone, {E::teText, E::tePhone}, E::tePhone, true},
    {"first name: fixed text", FFields.IndexOfField(ContactField::FirstName), {}, E::teText, false},
    {"last name: fixed text", FFields.IndexOfField(ContactField::LastName), {}, E::teText, false},
    {"company: fixed text", FFields.IndexOfField(ContactField::Company), {}, E::teText, false},
    {"a date keeps its entry", FFields.IndexOfField(ContactField::Birthday), {}, E::teDate, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // An index of -1 would open the dialog for a new field, and the case would then test something
    // else.
    ASSERT_GE(c.index, 0);
    auto dialog = Show(FFields, c.index, -1);
    if (!c.entries.isEmpty())
    {
      EXPECT_EQ(Entries(*dialog), c.entries);
    }
    EXPECT_EQ(dialog->TypeEntry(), c.selected);
    EXPECT_EQ(dialog->TypeCB->isEnabled(), c.enabled);
    // An existing field is named in the plain edit, a new one in the combo box. isVisibleTo() asks
    // about the widget within the dialog, whatever the state of the window.
    EXPECT_TRUE(dialog->NameEd->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->NameCB->isVisibleTo(dialog.get()));
  }
}

TEST_F(ContFieldDialogTest, ANewTaskFieldIsOfferedNeitherPhoneNorAddress)
{
  TTaskFieldList taskFields(FVault.DB(), itTask);
  auto dialog = Show(taskFields, -1, -1);
  EXPECT_FALSE(Entries(*dialog).contains(TContFieldDialog::tePhone));
  EXPECT_FALSE(Entries(*dialog).contains(TContFieldDialog::teAddress));
  dialog->SelectTypeEntry(TContFieldDialog::teDate);
  EXPECT_FALSE(dialog->TypeGB->isVisibleTo(dialog.get())) << "dates of tasks have no options";
}

TEST_F(ContFieldDialogTest, AddingAPartToANewAddressMakesTheBlockAndCancelTakesItBack)
{
  // Each round uses its own name, so looking up "Cottage" cannot find what the "Cabin" round left
  // behind.
  for (bool confirm : {false, true})
  {
    SCOPED_TRACE(confirm ? "OK" : "Cancel");
    const QString name = confirm ? "Cottage" : "Cabin";
    auto dialog = Show(FFields, -1, -1);
    dialog->NameCB->setEditText(name);
    dialog->SelectTypeEntry(TContFieldDialog::teAddress);
    ASSERT_EQ(dialog->AddrFieldsLB->count(), 5);
    EXPECT_EQ(dialog->AddrFieldsLB->item(0)->text(), "T256");

    WhenShown<TAddrFieldDialog>(
      [](TAddrFieldDialog* parts)
      {
        parts->NameEd->setText("Gate code");
        parts->NameCB->setEditText(QString());
        parts->OKBtn->click();
      });
    dialog->AddrAddBtnClick();
    const int index = FFields.IndexOfField(name, ftAddress, false);
    ASSERT_GE(index, 0) << "the block is made at once";
    // The parts share this parent id, and the first part is its own parent. It is kept now because
    // it still identifies the block after Cancel has removed it.
    const int32_t first = FFields.Items(index)->GetidParent();
    // The five standard parts and the added one.
    EXPECT_EQ(Parts(first).size(), 6);
    EXPECT_TRUE(Parts(first).last().endsWith("Gate code"));
    // Once the block exists, the field can no longer become another type.
    EXPECT_FALSE(dialog->TypeCB->isEnabled());
    EXPECT_EQ(dialog->AddrFieldsLB->count(), 6);

    if (confirm)
    {
      dialog->OKBtn->click();
      EXPECT_EQ(FFields.Items(dialog->FIndex)->GetidField(), first);
    }
    else
      dialog->CancelBtn->click();
    // Stored after Cancel as well, so that the query below shows whether the block was really
    // taken back.
    FFields.Store(false);
    EXPECT_EQ(Parts(first).size(), confirm ? 6 : 0);
    // Parts() sees enabled fields only; this counts rows of the block whether enabled or not, so
    // after Cancel none may be left at all.
    EXPECT_EQ(FVault.DB().ReadFieldAsInteger(
                QString("select count(*) from ContactFields where idParent=%1 or idField=%1").arg(first)),
              confirm ? 6 : 0);
  }
}

TEST_F(ContFieldDialogTest, AnOwnYesNoPairTakesTheFourthFormatEntry)
{
  auto dialog = Show(FFields, -1, -1);
  dialog->NameCB->setEditText("Member");
  dialog->SelectTypeEntry(TContFieldDialog::teYesNo);
  // One entry for each of the three pairs in text 661.
  ASSERT_EQ(dialog->FormatCB->count(), 3);
  // The first round adds entry 3. The second replaces it, so the count stays at 4 and "Si/No" is
  // what remains.
  for (auto [yes, no] : {std::pair{"Ja", "Nein"}, std::pair{"Si", "No"}})
  {
    // Copied by name: clang 14 cannot capture structured bindings.
    WhenShown<TYesNoValuesDialog>([yes = yes, no = no](TYesNoValuesDialog* pair) {
      pair->Value1Ed->setText(yes);
      // Cleared in both rounds, so OK must be disabled here even if the pair dialog opens with
      // values in it.
      pair->Value2Ed->clear();
      EXPECT_FALSE(pair->OKBtn->isEnabled());
      pair->Value2Ed->setText(no);
      pair->OKBtn->click();
    });
    dialog->FormatBtnClick();
    ASSERT_EQ(dialog->FormatCB->count(), 4);
    EXPECT_EQ(dialog->FormatCB->itemText(3), QString(yes) + "/" + no);
    EXPECT_EQ(dialog->FormatCB->currentIndex(), 3);
  }
  dialog->OKBtnClick();
  // The own pair is kept as the field's two values, yes first.
  const TNotifyStringList& values = FFields.Items(dialog->FIndex)->GetValues();
  ASSERT_EQ(values.Count(), 2);
  EXPECT_EQ(values[0], "Si");
  EXPECT_EQ(values[1], "No");
}

TEST_F(ContFieldDialogTest, TheCategoryEditorsTickedCategoryBecomesTheDatesCategory)
{
  auto dialog = Show(FFields, FFields.IndexOfField(ContactField::Birthday), -1);
  ASSERT_EQ(dialog->TypeEntry(), TContFieldDialog::teDate);
  EXPECT_FALSE(dialog->CatEditBtn->isHidden());
  const int before = dialog->CategoryCB->count();
  WhenShown<TCategoryDialog>(
    [](TCategoryDialog* categories)
    {
      categories->AddBtnClick();
      // The new row becomes the current one, which is how the callback gets hold of it.
      QTreeWidgetItem* added = categories->CategoriesVT->currentItem();
      added->setText(2, "Birthdays");
      added->setCheckState(0, Qt::Checked);
      categories->OKBtn->click();
    });
  dialog->CatEditBtnClick();
  // One more entry, so the combo box was filled again after the editor closed, and the new
  // category was selected in it.
  EXPECT_EQ(dialog->CategoryCB->count(), before + 1);
  EXPECT_EQ(dialog->CategoryCB->currentText(), "Birthdays");
}

TEST_F(ContFieldDialogTest, Screenshots)
{
  for (int entry : {TContFieldDialog::teAddress, TContFieldDialog::teList})
  {
    auto dialog = Show(FFields, -1, -1);
    dialog->NameCB->setEditText("Holiday home");
    dialog->SelectTypeEntry(entry);
    QApplication::processEvents();
    const qreal scale = dialog->devicePixelRatioF();
    const QString name = QString("field-dialog-%1").arg(entry);
    EXPECT_TRUE(dialog->grab().save(ArtifactPath(scale == 1 ? name + ".png" : name + QString("@%1x.png").arg(scale))));
  }
  // This dialog needs no field or list and can be shown alone.
  TYesNoValuesDialog pair;
  pair.show();
  QApplication::processEvents();
  const qreal scale = pair.devicePixelRatioF();
  EXPECT_TRUE(pair.grab().save(ArtifactPath(scale == 1 ? QString("yes-no-dialog.png") : QString("yes-no-dialog@%1x.png").arg(scale))));
}
}  // namespace
