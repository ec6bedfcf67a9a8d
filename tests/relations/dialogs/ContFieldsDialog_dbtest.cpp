/*
 * Drives TContFieldsDialog, the tree of a field list's definitions, over contact, group and to-do
 * fields of a test vault. The dialog works on its own copy, reached through Fields(), and the
 * caller's list changes on OK alone. Tests store the fields they need first, then load the list,
 * show the dialog and pick rows by field id with Node() and Focus(). After OK or Cancel they
 * compare the caller's list with what it held before. Which sections are collapsed is static state
 * that passes from one dialog to the next.
 */
#include "relations/dialogs/ContFieldsDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/LangStr.h"
#include "model/types/ContactList.h"
#include "model/types/TaskField.h"
#include "relations/dialogs/ContFieldDialog.h"

using namespace ZelkTest;

// The list of a field list's definitions: its sections and rows, which buttons it offers, the
// questions before deleting, and what reaches the caller's list on OK and on Cancel.
namespace
{
class ContFieldsDialogTest : public ::testing::Test
{
protected:
  TDB& DB() { return FVault.DB(); }
  std::unique_ptr<TContFieldsDialog> Show(TBaseFieldList& Fields)
  {
    auto Dialog = std::make_unique<TContFieldsDialog>(nullptr, Fields);
    Dialog->show();
    QApplication::processEvents();
    return Dialog;
  }
  // Walks the whole tree, sections and rows alike. Null means that the field has no row of its
  // own, as for the later parts of an address block.
  static QTreeWidgetItem* Node(TContFieldsDialog& Dialog, int32_t idField)
  {
    for (QTreeWidgetItemIterator Node(Dialog.FieldsVT); *Node; ++Node)
      if (TContFieldsDialog::NodeField(*Node) == idField)
        return *Node;
    return nullptr;
  }
  // Selects the given fields together and leaves the last one current. Each id must have a row,
  // since the result of Node() is used unchecked.
  static void Focus(TContFieldsDialog& Dialog, std::initializer_list<int32_t> Selected)
  {
    Dialog.FieldsVT->clearSelection();
    for (int32_t id : Selected)
    {
      // NoUpdate keeps the selection as it is; otherwise making a row current would drop the rows
      // selected before it.
      Dialog.FieldsVT->setCurrentItem(Node(Dialog, id), 0, QItemSelectionModel::NoUpdate);
      Node(Dialog, id)->setSelected(true);
    }
  }
  // The rows under each section (or at the root), as "section: row, row".
  static QStringList Rows(const TContFieldsDialog& Dialog)
  {
    QStringList Rows;
    for (int i = 0; i < Dialog.FieldsVT->topLevelItemCount(); ++i)
    {
      const QTreeWidgetItem* Top = Dialog.FieldsVT->topLevelItem(i);
      QStringList Children;
      for (int c = 0; c < Top->childCount(); ++c)
        Children << Top->child(c)->text(0);
      // A row without children, such as a field in a flat list, gives its text alone.
      Rows << (Children.isEmpty() ? Top->text(0) : Top->text(0) + ": " + Children.join(", "));
    }
    return Rows;
  }
  // Every definition with its flags, as the list holds it.
  static QStringList State(const TBaseFieldList& Fields)
  {
    // Covers order, enabled flag, name, type and display index, so two equal results mean that
    // none of these changed.
    QStringList State;
    for (int i = 0; i < Fields.Count(); ++i)
    {
      const TBaseField& Field = *Fields.Items(i);
      State << QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(Field.GetidField())
                 .arg(Field.FEnabled)
                 .arg(Field.GetName())
                 .arg(Field.GetType())
                 .arg(Field.FIndex);
    }
    State << QString::number(Fields.EnabledCount());
    return State;
  }
  // A contact user field of the kind, stored; its id.
  int32_t NewField(const QString& Name, TFieldType Type)
  {
    // Works through a list of its own, so a test must call this before it loads the list it hands
    // to the dialog.
    TContactFieldList Fields(DB(), false);
    const int32_t id = Fields.Items(Fields.AddField(Name, Type))->GetidField();
    Fields.Store(false);
    return id;
  }
  // Stores a contact that holds a value in the field, which makes the field count as used when it
  // is to be deleted.
  void StoreValue(int32_t idField, const QString& Value)
  {
    TContactList Contacts(DB());
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(1, "Ada");
    Contact->SetFieldByID(idField, Value);
    Contact->Store(false);
  }

  // Text 658 supplies the kinds shown behind the names, counted from 0: 0 is "Text", 3 is "Date"
  // and 6 is "Check box".
  TTestLanguage FLanguage{{10, 11, 12, 13, 43, 44, 82, 226, 228, 256, 257, 258, 259, 260, 614, 615, 620, 621, 622, 623,
                           650, 651, 652, 1404, 16971},
                          {{658, "Text|Phone|Address|Date|List|Yes/No|Check box|Check list"}}};
  TScopedAccessState FAccess;
  TTestClock FClock;
  TModelTestVault FVault;
  // After the vault's own, so that the questions come here.
  TTestPrompt FPrompt;
};
}

TEST_F(ContFieldsDialogTest, ContactFieldsShowInFiveSectionsWithTheirKinds)
{
  const int32_t Shoe = NewField("Shoe size", ftText);
  const int32_t Met = NewField("Met", ftDate);
  TContactFieldList Fields(DB(), false);
  auto Dialog = Show(Fields);
  // The local variable hides the helper of the same name, hence the qualified call.
  const QStringList Rows = ContFieldsDialogTest::Rows(*Dialog);
  // The checks below index the five entries, so a wrong count must end the test here.
  ASSERT_EQ(Rows.size(), 5);
  const QStringList Sections{GetLangStr(1404), GetLangStr(620), GetLangStr(621), GetLangStr(622), GetLangStr(623)};
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(Rows[i].startsWith(Sections[i])) << Rows[i].toStdString();
  const QString Date = GetLangSubStr(658, 3);
  const QString Text = GetLangSubStr(658, 0);
  // Section 1: the names, no kind; phones and internet addresses without kind; one row per
  // address block, named by its block.
  EXPECT_FALSE(Rows[0].contains("(")) << Rows[0].toStdString();
  EXPECT_FALSE(Rows[1].contains("(")) << Rows[1].toStdString();
  EXPECT_FALSE(Rows[2].contains("(")) << Rows[2].toStdString();
  // Field 6 begins an address block: its row shows the block's name, and field 7 of the same block
  // gets no row.
  EXPECT_EQ(Node(*Dialog, 6)->text(0), Fields.Items(Fields.IndexOfField(6))->GetAddressName());
  EXPECT_EQ(Node(*Dialog, 7), nullptr);
  EXPECT_EQ(Node(*Dialog, 6)->parent()->text(0), Sections[3]);
  // The others, each with its kind after two blanks.
  EXPECT_EQ(Node(*Dialog, Shoe)->text(0), "Shoe size  (" + Text + ")");
  EXPECT_EQ(Node(*Dialog, Met)->text(0), "Met  (" + Date + ")");
  EXPECT_EQ(Node(*Dialog, Met)->parent()->text(0), Sections[4]);
  // Field 99 is in the list, as the delete test shows, but the dialog does not display it.
  EXPECT_EQ(Node(*Dialog, 99), nullptr);
  EXPECT_TRUE(Dialog->FieldsVT->rootIsDecorated());
}

TEST_F(ContFieldsDialogTest, ToDoFieldsAreOneFlatListEachWithItsKind)
{
  TTaskFieldList Fields(DB(), itToDo);
  // AddNewField() returns an index. The id is kept instead, because it stays the same when
  // positions change.
  const int32_t Effort = Fields.Items(Fields.AddNewField("Effort"))->GetidField();
  const int32_t Done = Fields.Items(Fields.AddNewField("Signed off"))->GetidField();
  Fields.Items(Fields.IndexOfField(Done))->SetType(ftCheckBox);
  auto Dialog = Show(Fields);
  EXPECT_FALSE(Dialog->FieldsVT->rootIsDecorated());
  EXPECT_EQ(Rows(*Dialog), (QStringList{"Effort  (" + GetLangSubStr(658, 0) + ")",
                                        "Signed off  (" + GetLangSubStr(658, 6) + ")"}));
  // The first of two rows can move down but not up.
  Focus(*Dialog, {Effort});
  EXPECT_FALSE(Dialog->MoveUpBtn->isEnabled());
  EXPECT_TRUE(Dialog->MoveDownBtn->isEnabled());
}

TEST_F(ContFieldsDialogTest, ButtonsFollowTheFocusedRow)
{
  TContactFieldList Fields(DB(), false);
  auto Dialog = Show(Fields);
  QTreeWidgetItem* Phones = Dialog->FieldsVT->topLevelItem(1);
  QTreeWidgetItem* Other = Dialog->FieldsVT->topLevelItem(4);
  const int32_t LastOther = TContFieldsDialog::NodeField(Other->child(Other->childCount() - 1));
  const int32_t FirstPhone = TContFieldsDialog::NodeField(Phones->child(0));
  const int32_t LastPhone = TContFieldsDialog::NodeField(Phones->child(Phones->childCount() - 1));
  // The flags are the expected states of the Delete, Up and Down buttons while the row with this
  // id is focused.
  const struct
  {
    int32_t id;
    bool Delete, Up, Down;
  } cases[] = {
    {1, false, false, true}, {2, false, true, true},         {21, false, true, false},
    {FirstPhone, true, false, true}, {LastPhone, true, true, false}, {LastOther, true, true, false},
  };
  // Moves stop at the ends of a section: the first phone cannot go up although the names stand
  // above it. Fields 1, 2 and 21 can be moved but not deleted.
  for (const auto& Case : cases)
  {
    SCOPED_TRACE(Case.id);
    Focus(*Dialog, {Case.id});
    EXPECT_TRUE(Dialog->EditBtn->isEnabled());
    EXPECT_EQ(Dialog->DeleteBtn->isEnabled(), Case.Delete);
    EXPECT_EQ(Dialog->MoveUpBtn->isEnabled(), Case.Up);
    EXPECT_EQ(Dialog->MoveDownBtn->isEnabled(), Case.Down);
  }
  // A section heading is no field.
  Dialog->FieldsVT->setCurrentItem(Phones);
  EXPECT_FALSE(Dialog->EditBtn->isEnabled());
  EXPECT_FALSE(Dialog->DeleteBtn->isEnabled());
}

TEST_F(ContFieldsDialogTest, DeletingAsksOnceWhenAnyChosenFieldIsUsed)
{
  // Asked is the number of questions expected. With three fields chosen and one in use it is 1,
  // not 3.
  const struct
  {
    const char* Name;
    bool Used;
    int Answer;
    int Asked;
    bool Deleted;
  } cases[] = {
    {"three empty fields", false, IDYES, 0, true},
    {"one of three in use, Yes", true, IDYES, 1, true},
    {"one of three in use, No", true, IDNO, 1, false},
  };
  for (const auto& Case : cases)
  {
    SCOPED_TRACE(Case.Name);
    // The names repeat in each round, so the checks go by the new ids.
    const int32_t A = NewField("A", ftText), B = NewField("B", ftText), C = NewField("C", ftText);
    if (Case.Used)
      StoreValue(B, "x");
    // Loaded after the fields and the value are stored, so that the list contains them.
    TContactFieldList Fields(DB(), false);
    auto Dialog = Show(Fields);
    // The prompt is shared by the rounds, and an old question would spoil the count.
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {Case.Answer};
    Focus(*Dialog, {A, B, C});
    Dialog->DeleteBtn->click();
    EXPECT_EQ(FPrompt.Messages.size(), Case.Asked);
    if (Case.Asked)
    {
      EXPECT_EQ(FPrompt.Messages[0], GetLangStr(615));
    }
    // After No the row stays, and so do the two chosen fields that hold no value.
    EXPECT_EQ(Node(*Dialog, B) == nullptr, Case.Deleted);
    // Nothing leaves the list before OK.
    EXPECT_GE(Fields.IndexOfField(B, true), 0);
    Dialog->OKBtn->click();
    EXPECT_EQ(Fields.IndexOfField(A, true) < 0, Case.Deleted);
    EXPECT_EQ(Fields.IndexOfField(B, true) < 0, Case.Deleted);
    // A field without a row must survive OK: not being shown is not the same as being deleted.
    EXPECT_GE(Fields.IndexOfField(99, true), 0);
  }
}

TEST_F(ContFieldsDialogTest, AnAddressBlockRowDeletesTheBlock)
{
  TContactFieldList Fields(DB(), false);
  // Focus() would use a null row if the block were absent.
  ASSERT_GE(Fields.IndexOfField(27, true), 0);
  auto Dialog = Show(Fields);
  Focus(*Dialog, {27});
  Dialog->DeleteBtn->click();
  Dialog->OKBtn->click();
  // The one row of field 27 stands for the five fields 27 to 31. The block that begins with field
  // 6 is left alone.
  for (int32_t id = 27; id <= 31; ++id)
    EXPECT_LT(Fields.IndexOfField(id, true), 0) << id;
  EXPECT_GE(Fields.IndexOfField(6, true), 0);
}

TEST_F(ContFieldsDialogTest, MovesReorderTheListAndOKNumbersTheDisplayIndexes)
{
  TContactFieldList Fields(DB(), false);
  auto Dialog = Show(Fields);
  QTreeWidgetItem* Phones = Dialog->FieldsVT->topLevelItem(1);
  const int32_t First = TContFieldsDialog::NodeField(Phones->child(0));
  const int32_t Second = TContFieldsDialog::NodeField(Phones->child(1));
  Focus(*Dialog, {Second});
  Dialog->MoveUpBtn->click();
  // The section item is still used after the move, so the test relies on the row moving within it
  // rather than the tree being rebuilt.
  EXPECT_EQ(TContFieldsDialog::NodeField(Phones->child(0)), Second);
  Dialog->OKBtn->click();
  EXPECT_LT(Fields.IndexOfField(Second), Fields.IndexOfField(First));
  // OK numbers the whole list, not just the two rows that changed places.
  for (int i = 0; i < Fields.Count(); ++i)
    EXPECT_EQ(Fields.Items(i)->FIndex, i);
}

TEST_F(ContFieldsDialogTest, CancelLeavesTheCallersListAsItWas)
{
  const int32_t Shoe = NewField("Shoe size", ftText);
  const int32_t Hat = NewField("Hat size", ftText);
  TContactFieldList Fields(DB(), false);
  // Taken after both new fields are stored and loaded, so they are part of what Cancel must leave
  // as it was.
  const QStringList Before = State(Fields);
  auto Dialog = Show(Fields);
  // Add a field, rename one, move one and delete one, then cancel.
  WhenShown<TContFieldDialog>([](TContFieldDialog* Field) {
    // A new field is named in NameCB, while the edit further down uses NameEd.
    Field->NameCB->setEditText("Glove size");
    Field->SelectTypeEntry(TContFieldDialog::teText);
    Field->OKBtn->click();
  });
  Focus(*Dialog, {Shoe});
  Dialog->AddBtnClick();
  // The change shows in the dialog's copy at once, which proves that there is something for Cancel
  // to discard.
  EXPECT_NE(Dialog->Fields().IndexOfFieldByName("Glove size"), -1);
  WhenShown<TContFieldDialog>([](TContFieldDialog* Field) {
    Field->NameEd->setText("Boot size");
    Field->OKBtn->click();
  });
  Focus(*Dialog, {Shoe});
  Dialog->EditBtnClick();
  EXPECT_EQ(Dialog->Fields().FindField(Shoe)->GetName(), "Boot size");
  Dialog->MoveUpBtn->click();
  Focus(*Dialog, {Hat});
  // "Hat size" holds no value, so no question comes up and no answer has to be prepared.
  Dialog->DeleteBtn->click();
  Dialog->CancelBtn->click();
  EXPECT_EQ(State(Fields), Before);
}

TEST_F(ContFieldsDialogTest, CollapsedSectionsStayCollapsedForTheRun)
{
  TContactFieldList Fields(DB(), false);
  {
    // The inner block destroys the first dialog, so the second can know of the collapsed section
    // only through the static state.
    auto Dialog = Show(Fields);
    Dialog->FieldsVT->topLevelItem(1)->setExpanded(false);
  }
  auto Dialog = Show(Fields);
  EXPECT_FALSE(Dialog->FieldsVT->topLevelItem(1)->isExpanded());
  EXPECT_TRUE(Dialog->FieldsVT->topLevelItem(0)->isExpanded());
  // Opening the section again brings FCollapsed back to 0. Without this, later tests in the same
  // run would start with it collapsed.
  Dialog->FieldsVT->topLevelItem(1)->setExpanded(true);
  EXPECT_EQ(TContFieldsDialog::FCollapsed, 0);
}

TEST_F(ContFieldsDialogTest, GroupFieldsAreFlatWithTheirKindsAndTheGroupNameStays)
{
  // True selects the fields of groups, where the other tests pass false for those of contacts.
  TContactFieldList Fields(DB(), true);
  auto Dialog = Show(Fields);
  EXPECT_FALSE(Dialog->FieldsVT->rootIsDecorated());
  ASSERT_NE(Node(*Dialog, 80), nullptr);
  // No parent means that the row stands at the root, as there are no sections here.
  EXPECT_EQ(Node(*Dialog, 80)->parent(), nullptr);
  EXPECT_TRUE(Node(*Dialog, 80)->text(0).endsWith("  (" + GetLangSubStr(658, 0) + ")"));
  // An address block shows once, by its first field.
  EXPECT_NE(Node(*Dialog, 85), nullptr);
  EXPECT_EQ(Node(*Dialog, 86), nullptr);
  // Field 80 may be edited but not deleted.
  Focus(*Dialog, {80});
  EXPECT_TRUE(Dialog->EditBtn->isEnabled());
  EXPECT_FALSE(Dialog->DeleteBtn->isEnabled());
}
