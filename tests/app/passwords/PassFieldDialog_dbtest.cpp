/*
 * Opens the field dialog on an in-memory list of field definitions, fills in name and kind, clicks
 * OK and looks at the list afterwards. An index of -1 asks for a new field, any other index edits
 * the field at that place. After OK, Index() tells which field in the list was chosen, added or
 * changed, and stays at -1 when there is none. The dialog is not run modally: its controls are set
 * directly.
 */
#include "app/passwords/PassFieldDialog.h"

#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/Edit.h"
#include "model/types/PassEntryField.h"

using namespace ZelkTest;

// The field dialog works on the editor's copy of the field definitions: a new field is one taken
// out of use before (picked or typed by its name) or a new one by name; an existing field takes
// a new name and kind in place.
namespace
{
// The list is built from the vault's database, so FVault has to be declared before FFields. The
// access state comes first and is therefore the last to be destroyed.
class PassFieldDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The URL field is out of use: the dialog offers it again.
    FFields.DeleteField(PassField::URL, false, false);
  }

  TScopedAccessState FAccessState;
  TTestClock FClock;
  // The kind box gets its two captions from one string split at the bar: index 0 is plain, index 1
  // is masked.
  TTestLanguage FLanguage{{650, 651, 652, 654, 6851, 6852, 6853, 6855}, {{6814, "Plain|Masked"}}};
  TModelTestVault FVault;
  TPassEntryFieldList FFields{FVault.DB()};
};

TEST_F(PassFieldDialogTest, ANewFieldIsAFieldTakenOutOfUseOrANewOneByName)
{
  // The built-in field names are language strings at 6050 plus the field's number.
  const QString urlName = GetLangStr(6050 + PassField::URL);
  struct TCase
  {
    const char* Name;
    QString Typed;  // empty: the listed field is picked
    int Type;
    int32_t ExpectedField;  // 0: a new field
    bool ExpectedMasked;
  };
  const TCase cases[] = {
    {"the field picked from the list", "", 0, PassField::URL, false},
    {"the name of the field typed", urlName, 1, PassField::URL, true},
    {"a new name", "PIN", 1, 0, true},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Name);
    // Each case works on its own list, so the URL field brought back by one case is out of use
    // again for the next.
    TPassEntryFieldList fields(FVault.DB());
    fields.DeleteField(PassField::URL, false, false);
    const int count = fields.Count();
    TPassFieldDialog dialog(nullptr, fields, -1);
    EXPECT_EQ(dialog.windowTitle(), GetLangStr(650));
    ASSERT_FALSE(dialog.NameCB->isHidden());
    // URL is the only field out of use, hence the one item; nothing is picked yet, which keeps OK
    // disabled.
    ASSERT_EQ(dialog.NameCB->count(), 1);
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    if (c.Typed.isEmpty())
      dialog.NameCB->setCurrentIndex(0);
    else
      dialog.NameCB->setEditText(c.Typed);
    // The kind is set after the name, because picking a listed field sets the kind box to that
    // field's own kind and would overwrite an earlier choice.
    dialog.TypeCB->setCurrentIndex(c.Type);
    ASSERT_TRUE(dialog.OKBtn->isEnabled());
    dialog.OKBtn->click();
    ASSERT_GE(dialog.Index(), 0);
    const TPassEntryField* chosen = fields.Items(dialog.Index());
    EXPECT_TRUE(chosen->GetEnabled());
    // Fields in use stand before the others in the list, so a field brought back must have an
    // index below the enabled count.
    EXPECT_LT(dialog.Index(), fields.EnabledCount());
    EXPECT_EQ(chosen->GetMasked(), c.ExpectedMasked);
    // Taking URL back into use leaves the number of fields alone; "PIN" matches no unused field
    // and adds one.
    if (c.ExpectedField != 0)
    {
      EXPECT_EQ(chosen->GetidField(), c.ExpectedField);
      EXPECT_EQ(fields.Count(), count);
    }
    else
    {
      EXPECT_EQ(chosen->GetName(), c.Typed);
      EXPECT_EQ(fields.Count(), count + 1);
    }
  }
}

TEST_F(PassFieldDialogTest, PickingAListedFieldShowsItsKind)
{
  // Masked is set before the dialog is created and differs from the box's plain entry, so index 1
  // can only come from the field.
  FFields.FindField(PassField::URL)->SetMasked(true);
  TPassFieldDialog dialog(nullptr, FFields, -1);
  dialog.NameCB->setCurrentIndex(0);
  EXPECT_EQ(dialog.TypeCB->currentIndex(), 1);
}

TEST_F(PassFieldDialogTest, AnExistingFieldTakesItsNewNameAndKindTogether)
{
  const int index = FFields.IndexOfField(PassField::UserName);
  TPassFieldDialog dialog(nullptr, FFields, index);
  EXPECT_EQ(dialog.windowTitle(), GetLangStr(651));
  EXPECT_TRUE(dialog.NameCB->isHidden());
  EXPECT_EQ(dialog.NameEd->text(), GetLangStr(6050 + PassField::UserName));
  EXPECT_EQ(dialog.TypeCB->currentIndex(), 0);
  dialog.NameEd->setText("Login");
  dialog.TypeCB->setCurrentIndex(1);
  dialog.OKBtn->click();
  // The field keeps its place and its number; only name and kind change, so values stored under
  // that number still belong to it.
  EXPECT_EQ(dialog.Index(), index);
  const TPassEntryField* field = FFields.Items(index);
  EXPECT_EQ(field->GetidField(), PassField::UserName);
  EXPECT_EQ(field->GetName(), "Login");
  EXPECT_TRUE(field->GetMasked());
}

TEST_F(PassFieldDialogTest, AnEmptyNameKeepsOKDisabled)
{
  TPassFieldDialog dialog(nullptr, FFields, FFields.IndexOfField(PassField::Title));
  dialog.NameEd->clear();
  EXPECT_FALSE(dialog.OKBtn->isEnabled());
}

TEST_F(PassFieldDialogTest, WithoutTheRightToEditFieldsNothingIsAdded)
{
  // The right is taken away in global state. The name and click are the same kind that add a field
  // elsewhere, so only the missing right can stop it.
  Access::NoEditContField = true;
  const int count = FFields.Count();
  TPassFieldDialog dialog(nullptr, FFields, -1);
  dialog.NameCB->setEditText("PIN");
  dialog.OKBtn->click();
  EXPECT_EQ(dialog.Index(), -1);
  EXPECT_EQ(dialog.result(), IDCANCEL);
  EXPECT_EQ(FFields.Count(), count);
}
}
