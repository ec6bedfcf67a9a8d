/*
 * Runs the contact editor against a vault and checks that its two views of a contact, the main
 * page's frames and the all-fields grid, stay in step. A typical test stores field definitions and
 * a contact, opens the dialog, acts through its widgets, compares both pages, then saves and reads
 * the vault back. Changes to the definitions stay in the dialog until the contact is saved, so
 * several tests look at the vault before as well as after. Dialogs opened by a command are
 * answered by a WhenShown handler that has to be set up before the command is triggered, and
 * message boxes by answers queued in FPrompt. Rows are looked up by field id again after a change,
 * because adding, moving or deleting a field shifts them.
 */
#include "ContEditFixture.h"
#include "ContactFieldSupport.h"

#include "FirebirdTools.h"
#include "TestClock.h"
#include "controls/DateFieldFrame.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"
#include "foundation/core/Clock.h"
#include "foundation/core/Shell.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/types/ContactDate.h"
#include "relations/dialogs/ContFieldDialog.h"
#include "relations/dialogs/ContFieldsDialog.h"
#include "relations/dialogs/FieldFrame.h"
#include "relations/dialogs/FieldsGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

// The contact editor's all-fields page and its commands on the field definitions: both pages
// in step, fields added, edited, reordered and deleted in the window and stored with the contact.
namespace
{
class ContEditAllFieldsTest : public ContEditFixture
{
protected:
  // A stored contact field definition; its id.
  int32_t NewField(const QString& Name, TFieldType Kind, const QStringList& Values = {})
  {
    return AddContactField(DB(), Name, Kind, Values);
  }
  // Opens the contact with the grid's page in front. The dialog is made the active window because
  // several tests send keys and compare QApplication::focusWidget(), which is null without an
  // active window.
  TContEditDialog* OpenAll(int64_t idContact)
  {
    TContEditDialog* Dialog = Open(idContact);
    Dialog->PageControl1->SetActivePage(Dialog->AllFieldsTS);
    Dialog->activateWindow();
    QApplication::setActiveWindow(Dialog);
    Settle();
    return Dialog;
  }
  // Gives the grid row the field has at this moment, negative when it has none. A number kept from
  // before a move, an insertion or a deletion may belong to another field.
  static int Row(TContEditDialog& Dialog, int32_t idField) { return Dialog.PersonalSG->RowOfField(idField); }
  // Types into a text row's editor as a user would, replacing its text.
  static void TypeIntoTextRow(TContEditDialog& Dialog, int32_t idField, const QString& Text)
  {
    TFieldsGrid& Grid = *Dialog.PersonalSG;
    // The row has to be current before its editor is asked for: a text row gets one when it is
    // entered and loses it again some rows later. The ASSERT below ends only this helper, not the
    // calling test.
    Grid.setCurrentCell(Row(Dialog, idField), 1);
    TTagEditFrame* Editor = Grid.Overlay(Row(Dialog, idField));
    ASSERT_NE(Editor, nullptr);
    Editor->RichViewEdit->selectAll();
    Editor->RichViewEdit->insertPlainText(Text);
  }
  static bool ShownInMain(TContEditDialog& Dialog, int32_t idField)
  {
    // False both for a field the main page has no entry for and for one whose entry is hidden.
    const TFFField* Row = Dialog.FindFrameField(idField);
    return Row && Row->FVisible;
  }
  // Takes a snapshot of the definitions and their order as plain rows. It goes by the vault's name
  // and not through DB(), so the caller closes the form's database first and opens it again
  // afterwards. Sorting by id makes two snapshots comparable line by line.
  QStringList FieldDefinitions()
  {
    return IsqlRows(FVault, "select idField,Enabled,Name,FieldType,TaskCategory,FieldValues from ContactFields "
                            "order by idField;") +
           IsqlRows(FVault, "select idField,FieldIndex from ContactFieldUserData order by idField;");
  }
  void SetUp() override
  {
    // The base class has to set up first, since DB() is asked for its name right after.
    ContEditFixture::SetUp();
    FVault = DB().DatabaseName();
  }

  // Kept as a copy because it is also needed while the database is closed, to read it and to open
  // it again.
  QString FVault;
  // Lets a test move time forward, so that two change stamps can be told apart without waiting.
  TTestClock FClock;
};
}

TEST_F(ContEditAllFieldsTest, TheGridListsEveryFieldInDefinitionOrderWithTheGroupsRowLast)
{
  const int32_t Colour = NewField("Colour", ftComboBox, {"red", "green"});
  const int64_t ID = NewContact("Ada", {{3, "555 1234"}, {7, "Main Street 1"}});
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  const TContactFieldList& Fields = Dialog->Contact().GetFieldDefs();
  // Starting at -1 lets the first field sit in row 0 and makes a missing row, also -1, fail the
  // comparison below.
  int Previous = -1;
  for (int i = 0; i < Fields.EnabledCount(); ++i)
  {
    const TContactField& Field = *Fields.Items(i);
    const int32_t id = Field.GetidField();
    const int At = Row(*Dialog, id);
    // These fields have no row of their own: ids 90 to 99, and the parts of an address, which are
    // address fields whose parent is another field. A part appears inside its parent's block.
    if ((id >= 90 && id <= 99) || (Field.GetType() == ftAddress && Field.GetidParent() != id))
    {
      EXPECT_EQ(At, -1) << id;
      continue;
    }
    EXPECT_GT(At, Previous) << id;
    Previous = At;
  }
  // The groups row belongs to no field definition, so the loop above has not covered it.
  EXPECT_EQ(Grid.GroupsRow(), Grid.rowCount() - 1);
  EXPECT_EQ(Grid.item(Grid.GroupsRow(), 0)->text(), GetLangStr(220));
  // Each kind its control: a dial button for a phone with a number, the parts of an address in
  // a grid of their own with its map button, a choice list.
  EXPECT_NE(Grid.DialButton(Row(*Dialog, 3)), nullptr);
  ASSERT_NE(Grid.Parts(Row(*Dialog, 6)), nullptr);
  EXPECT_EQ(Grid.PartValue(7), "Main Street 1");
  // A block is as high as its parts with one pixel of grid line between them. With five parts of
  // 20 pixels it is 104 high, and 104 + 1 equals 5 * (20 + 1).
  EXPECT_EQ(Grid.rowHeight(Row(*Dialog, 6)) + 1, Grid.Parts(Row(*Dialog, 6))->rowCount() * (Grid.rowHeight(0) + 1));
  EXPECT_TRUE(Grid.MapButton(Row(*Dialog, 6))->isVisible());
  ASSERT_NE(Grid.Combo(Row(*Dialog, Colour)), nullptr);
  EXPECT_EQ(Grid.Combo(Row(*Dialog, Colour))->count(), 2);
  // The row buttons: never on the groups row, down not into it, delete not on the names.
  Grid.setCurrentCell(Grid.GroupsRow() - 1, 1);
  EXPECT_FALSE(Grid.MoveDownBtn->isEnabled());
  EXPECT_TRUE(Grid.MoveUpBtn->isEnabled());
  Grid.setCurrentCell(Row(*Dialog, 1), 1);
  EXPECT_FALSE(Grid.DelFieldBtn->isEnabled());
  Grid.setCurrentCell(0, 1);
  EXPECT_FALSE(Grid.MoveUpBtn->isEnabled());
  Grid.setCurrentCell(Grid.GroupsRow(), 1);
  EXPECT_FALSE(Grid.FieldsBtnPan->isVisible());
  EXPECT_TRUE(Grid.MembershAllBtn->isVisible());
  // The first part's editor ends before the map button and the row buttons.
  Grid.setFocus();
  Grid.setCurrentCell(Row(*Dialog, 6), 1);
  Settle();
  QTableWidget* Parts = Grid.Parts(Row(*Dialog, 6));
  // Coming from below, the block starts on its last part.
  EXPECT_EQ(Parts->currentRow(), Parts->rowCount() - 1);
  Parts->setCurrentCell(0, 0);
  Settle();
  auto* PartEditor = Parts->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(PartEditor, nullptr);
  // The part's editor sits in the nested table, so its right edge is mapped to the grid's viewport
  // before it is compared with the buttons placed there.
  const int EditorRight = PartEditor->mapTo(Grid.viewport(), QPoint(PartEditor->width(), 0)).x();
  EXPECT_LE(EditorRight, Grid.MapButton(Row(*Dialog, 6))->geometry().left());
  EXPECT_LE(EditorRight, Grid.FieldsBtnPan->geometry().left());
}

TEST_F(ContEditAllFieldsTest, AValueTypedInTheGridShowsItsRowOnTheMainPage)
{
  const int32_t Shoe = NewField("Shoe size", ftText);
  const struct
  {
    const char* Name;
    int32_t Field;  // the field typed into
    int32_t MainRow;  // the main page's row that shows
  } cases[] = {
    {"a text field without a value", Shoe, Shoe},
    {"a part of the second address", 29, 27},
  };
  for (const auto& Case : cases)
  {
    SCOPED_TRACE(Case.Name);
    // A new contact for each case, since the case before has already stored a value in its own.
    const int64_t ID = NewContact("Ada");
    QPointer<TContEditDialog> Dialog = OpenAll(ID);
    // The row has to be hidden at first, or its being visible after the typing would prove
    // nothing.
    ASSERT_FALSE(ShownInMain(*Dialog, Case.MainRow));
    if (Case.Field == Shoe)
      TypeIntoTextRow(*Dialog, Shoe, "42");
    else
    {
      // A part has no grid row, so RowOfPart finds the block around it: part 29 lies in the block
      // of address 27. Inside the block the part is found by the field id kept in its item's user
      // data, not by its position.
      QTableWidget* Parts = Dialog->PersonalSG->Parts(Dialog->PersonalSG->RowOfPart(Case.Field));
      for (int Part = 0; Part < Parts->rowCount(); ++Part)
        if (Parts->item(Part, 0)->data(Qt::UserRole).toInt() == Case.Field)
          Parts->item(Part, 0)->setText("42");
    }
    EXPECT_TRUE(ShownInMain(*Dialog, Case.MainRow));
    // The main page's editor for the same field has to hold the text before anything is saved.
    EXPECT_EQ(Edit(*Dialog, Case.Field)->text(), "42");
    EXPECT_TRUE(Dialog->Modified());
    Dialog->OKBtn->click();
    Settle();
    EXPECT_EQ(Stored(ID, Case.Field), "42");
  }
}

TEST_F(ContEditAllFieldsTest, AnEditOnTheMainPageShowsInTheGrid)
{
  const int32_t Colour = NewField("Colour", ftComboBox, {"red", "green"});
  const int32_t Member = NewField("Member", ftCheckBox);
  const int64_t ID = NewContact("Ada");
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  // From here on the main page is edited while the grid's page is in front, so the grid has to
  // follow without a page change.
  Edit(*Dialog, 3)->setText("555 1234");
  EXPECT_EQ(Grid.Value(Row(*Dialog, 3)), "555 1234");
  Edit(*Dialog, 7)->setText("Main Street 1");
  EXPECT_EQ(Grid.PartValue(7), "Main Street 1");
  // Index 1 of red and green is "green", which the grid's own list has to take over.
  qobject_cast<QComboBox*>(Dialog->FieldEditor(Colour))->setCurrentIndex(1);
  EXPECT_EQ(Grid.Combo(Row(*Dialog, Colour))->currentText(), "green");
  qobject_cast<QCheckBox*>(Dialog->FieldEditor(Member))->setChecked(true);
  EXPECT_TRUE(Grid.CheckBox(Row(*Dialog, Member))->isChecked());
  // And back: the grid's choice and box reach the main page.
  Grid.Combo(Row(*Dialog, Colour))->setCurrentIndex(0);
  EXPECT_EQ(qobject_cast<QComboBox*>(Dialog->FieldEditor(Colour))->currentText(), "red");
  Grid.CheckBox(Row(*Dialog, Member))->setChecked(false);
  EXPECT_FALSE(qobject_cast<QCheckBox*>(Dialog->FieldEditor(Member))->isChecked());
  // A cleared number takes its dial button away.
  Edit(*Dialog, 3)->clear();
  // Brings the grid's controls up to date at once, before the check. The dial button is still
  // there as an object and is only expected to be hidden.
  Grid.PlaceControls();
  EXPECT_FALSE(Grid.DialButton(Row(*Dialog, 3))->isVisible());
}

TEST_F(ContEditAllFieldsTest, AReminderChangedInOneDateFrameShowsInTheOther)
{
  // Field values are handed over as text, so the date is first put into the form contact fields
  // use.
  const QString May10 = FormatContactDate(TDateTime::FromQDate(QDate(1990, 5, 10)));
  const int64_t ID = NewContact("Ada", {{15, May10}});
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  TDateFieldFrame* Main = Dialog->DateFrame(15);
  TDateFieldFrame* Grid = Dialog->PersonalSG->DateFrame(Row(*Dialog, 15));
  ASSERT_NE(Main, nullptr);
  ASSERT_NE(Grid, nullptr);
  // The changes go both ways: the tick travels from the grid to the main page, the 12 days and the
  // removed tick from the main page to the grid.
  Grid->ReminderCB->setChecked(true);
  EXPECT_TRUE(Main->ReminderCB->isChecked());
  Main->DaysUD->setValue(12);
  EXPECT_EQ(Grid->Days(), 12);
  Main->ReminderCB->setChecked(false);
  EXPECT_FALSE(Grid->ReminderCB->isChecked());
}

TEST_F(ContEditAllFieldsTest, AFieldAddedInTheEditorIsStoredWithTheContactOnlyWhenSaved)
{
  // The unsaved run comes first: it has to leave no trace, so the saved run can add a field of the
  // same name to unchanged definitions.
  for (const bool Save : {false, true})
  {
    SCOPED_TRACE(Save);
    // The snapshot is taken with the form's database closed, which is then opened again for the
    // test itself.
    FForm->DBClose(true);
    const QStringList Before = FieldDefinitions();
    ASSERT_TRUE(FForm->DBOpen(FVault));
    const int64_t ID = NewContact("Ada");
    QPointer<TContEditDialog> Dialog = OpenAll(ID);
    // Set up before the trigger, because the field dialog is opened and finished within it; the
    // new definition is looked up straight afterwards.
    WhenShown<TContFieldDialog>([](TContFieldDialog* Field) {
      Field->NameCB->setEditText("Shoe size");
      Field->SelectTypeEntry(TContFieldDialog::teText);
      Field->OKBtn->click();
    });
    Dialog->AddField->trigger();
    const TContactField* Added = Dialog->Contact().GetFieldDefs().FindField(
      Dialog->Contact().GetFieldDefs().Items(Dialog->Contact().GetFieldDefs().IndexOfFieldByName("Shoe size"))->GetidField());
    ASSERT_NE(Added, nullptr);
    const int32_t id = Added->GetidField();
    // The field has its id before it is stored, and the rows and editors below are addressed by
    // it.
    EXPECT_GT(id, 9999);
    EXPECT_EQ(Dialog->PersonalSG->currentRow(), Row(*Dialog, id));
    // A new field goes to the end of the list, directly above the groups row.
    EXPECT_EQ(Row(*Dialog, id), Dialog->PersonalSG->GroupsRow() - 1);
    TypeIntoTextRow(*Dialog, id, "42");
    if (Save)
      Dialog->OKBtn->click();
    else
    {
      // Answers the question that closing with unsaved changes brings up, so the edits are
      // dropped.
      FPrompt.MessageAnswers = {IDNO};
      Dialog->close();
    }
    Settle();
    // The guarded pointer turns null when the dialog is destroyed, which shows that it did close
    // in both runs.
    ASSERT_TRUE(Dialog.isNull());
    if (Save)
    {
      EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from ContactFields where idField=:P0", id), 1);
      EXPECT_EQ(Stored(ID, id), "42");
      // Only the run without saving has to compare the definitions with the snapshot.
      continue;
    }
    // After the refused save the definitions have to match the snapshot row for row, order
    // included. The database is opened again for the next run.
    FForm->DBClose(true);
    EXPECT_EQ(FieldDefinitions(), Before);
    ASSERT_TRUE(FForm->DBOpen(FVault));
  }
}

TEST_F(ContEditAllFieldsTest, ADateFieldSwitchedToShowAsEventsGivesEveryContactWithADateItsEvent)
{
  const int32_t Met = NewField("Met", ftDate);
  {
    // The field starts out with task category -1 and is stored that way before any contact gets a
    // date. Ticking ShowAsTaskCB further down is the switch under test.
    TContactFieldList Definitions(DB(), false);
    Definitions.FindField(Met)->SetTaskCategory(-1);
    Definitions.Store(false);
  }
  const QString May10 = FormatContactDate(TDateTime::FromQDate(QDate(1990, 5, 10)));
  const int64_t Ada = NewContact("Ada", {{Met, May10}});
  const int64_t Bo = NewContact("Bo", {{Met, May10}});
  const int64_t Cy = NewContact("Cy");
  // The contact opened and saved is the one without a date, so the events of Ada and Bo can only
  // come from the changed definition and not from saving their own records.
  QPointer<TContEditDialog> Dialog = OpenAll(Cy);
  Dialog->PersonalSG->setCurrentCell(Row(*Dialog, Met), 1);
  ASSERT_TRUE(Dialog->EditFields->isEnabled());
  WhenShown<TContFieldDialog>([](TContFieldDialog* Field) {
    Field->ShowAsTaskCB->setChecked(true);
    Field->OKBtn->click();
  });
  Dialog->EditFields->trigger();
  Dialog->OKBtn->click();
  Settle();
  const auto Series = [this](int64_t ID) {
    // Counts only tasks that are their own parent, so a series adds one however many tasks hang
    // below it.
    return DB().ReadFieldAsInteger("select count(*) from TaskEditView where idContact=:P0 and idParent=idTask", ID);
  };
  EXPECT_EQ(Series(Ada), 1);
  EXPECT_EQ(Series(Bo), 1);
  EXPECT_EQ(Series(Cy), 0);
}

TEST_F(ContEditAllFieldsTest, DeletingAFieldAsksOnlyWhenAContactUsesItAndIsStoredWithTheContact)
{
  const struct
  {
    const char* Name;
    bool Used;
    int Answer;
    bool Asked;
    bool Deleted;
  } cases[] = {
    {"unused", false, IDYES, false, true},
    {"used, Yes", true, IDYES, true, true},
    {"used, No", true, IDNO, true, false},
  };
  for (const auto& Case : cases)
  {
    SCOPED_TRACE(Case.Name);
    // The case's name goes into the field's name because the refused deletion leaves its field in
    // the vault, where the names have to stay distinct.
    const int32_t Shoe = NewField(QStringLiteral("Shoe %1").arg(Case.Name), ftText);
    const int64_t ID = NewContact("Ada", {{Shoe, Case.Used ? "42" : ""}});
    const TDateTime Changed = DB().ReadFieldAsDateTime("select LastChanged from Contacts where idContact=:P0", ID);
    // A minute passes on the test clock, so a stamp written by the save is later than the one just
    // read.
    FClock.Advance(60 * 1000);
    QPointer<TContEditDialog> Dialog = OpenAll(ID);
    Dialog->PersonalSG->setCurrentCell(Row(*Dialog, Shoe), 1);
    // Emptied first, so that the list afterwards holds only what this deletion asked.
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {Case.Answer};
    Dialog->PersonalSG->DelFieldBtn->click();
    EXPECT_EQ(FPrompt.Messages, Case.Asked ? QStringList{GetLangStr(615)} : QStringList{});
    // Both pages have to agree: a deleted field has neither a grid row nor an entry on the main
    // page, and after a No it still has both.
    EXPECT_EQ(Row(*Dialog, Shoe) < 0, Case.Deleted);
    EXPECT_EQ(Dialog->FindFrameField(Shoe) == nullptr, Case.Deleted);
    // Nothing reaches the vault before the save.
    EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from ContactFields where idField=:P0", Shoe), 1);
    Dialog->OKBtn->click();
    Settle();
    EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from ContactFields where idField=:P0", Shoe),
              Case.Deleted ? 0 : 1);
    const TDateTime Now = DB().ReadFieldAsDateTime("select LastChanged from Contacts where idContact=:P0", ID);
    // The contact counts as changed only when it lost a value. Deleting an unused field, or
    // answering No, leaves its stamp alone.
    EXPECT_EQ(Now.Value() > Changed.Value(), Case.Used && Case.Deleted);
  }
}

TEST_F(ContEditAllFieldsTest, ReorderingInTheListDialogKeepsEachValueWithItsField)
{
  const int32_t A = NewField("A", ftText);
  const int32_t B = NewField("B", ftText);
  const int32_t C = NewField("C", ftText);
  const struct
  {
    const char* Name;
    int32_t Moved;
    bool Up;
    QList<int32_t> Order;  // of A, B and C afterwards
  } cases[] = {
    {"B up", B, true, {B, A, C}},
    {"B down", B, false, {A, C, B}},
    {"A down", A, false, {B, A, C}},
  };
  for (const auto& Case : cases)
  {
    SCOPED_TRACE(Case.Name);
    const int64_t ID = NewContact("Ada", {{A, "a"}, {B, "b"}, {C, "c"}, {3, "555"}});
    QPointer<TContEditDialog> Dialog = Open(ID);
    WhenShown<TContFieldsDialog>([&Case](TContFieldsDialog* List) {
      // The moved field is found by the id behind its tree node and made current, since the two
      // buttons act on the current node.
      for (QTreeWidgetItemIterator Node(List->FieldsVT); *Node; ++Node)
        if (TContFieldsDialog::NodeField(*Node) == Case.Moved)
          List->FieldsVT->setCurrentItem(*Node);
      (Case.Up ? List->MoveUpBtn : List->MoveDownBtn)->click();
      List->OKBtn->click();
    });
    Dialog->EditFields->trigger();
    // The three fields are of the text kind and show up in the main page's section for other
    // fields, whose order is checked beside the grid's.
    TFieldFrame* Other = Dialog->Section(TContEditDialog::fsOther);
    // Comparing neighbours is enough to fix the whole order: for "B up" the row of B has to be
    // above that of A, and A's above C's.
    for (int i = 0; i + 1 < Case.Order.size(); ++i)
    {
      EXPECT_LT(Row(*Dialog, Case.Order[i]), Row(*Dialog, Case.Order[i + 1]));
      EXPECT_LT(Other->IndexFieldWithID(Case.Order[i]), Other->IndexFieldWithID(Case.Order[i + 1]));
    }
    // Field 3 was not moved and sits in another section; its value is checked too, in case moving
    // rows shifts values between fields.
    for (const auto& [id, Value] : std::vector<std::pair<int32_t, QString>>{{A, "a"}, {B, "b"}, {C, "c"}, {3, "555"}})
    {
      EXPECT_EQ(Dialog->PersonalSG->Value(Row(*Dialog, id)), Value) << id;
      EXPECT_EQ(Edit(*Dialog, id)->text(), Value) << id;
    }
    Dialog->OKBtn->click();
    Settle();
    EXPECT_EQ(Stored(ID, A), "a");
    EXPECT_EQ(Stored(ID, B), "b");
    EXPECT_EQ(Stored(ID, C), "c");
    // Back to A, B, C for the next case.
    TContactFieldList Fields(DB(), false);
    // Sending each field to the end in turn restores the order from any start: B, A, C becomes B,
    // C, A, then C, A, B, then A, B, C.
    for (int32_t id : {A, B, C})
      Fields.Move(Fields.IndexOfField(id), Fields.EnabledCount() - 1);
    // The stored order is taken from the index numbers, so they are set to the new positions
    // before storing.
    for (int i = 0; i < Fields.Count(); ++i)
      Fields.Items(i)->SetIndex(i);
    Fields.Store(false);
  }
}

TEST_F(ContEditAllFieldsTest, AnEditedFieldIsRetitledOnBothPagesAndACheckListDropsAValueItLost)
{
  const int32_t Colours = NewField("Colours", ftCheckList, {"red", "green", "blue"});
  const int64_t ID = NewContact("Ada", {{Colours, "red,blue"}});
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  Dialog->PersonalSG->setCurrentCell(Row(*Dialog, Colours), 1);
  WhenShown<TContFieldDialog>([](TContFieldDialog* Field) {
    Field->NameEd->setText("Paints");
    // Deleting a list item also takes it out of its list in Qt. When nothing is found, value(0)
    // gives a null pointer, which delete ignores.
    delete Field->ValuesLB->findItems("red", Qt::MatchExactly).value(0);
    Field->OKBtn->click();
  });
  Dialog->EditFields->trigger();
  EXPECT_EQ(Dialog->PersonalSG->item(Row(*Dialog, Colours), 0)->text(), "Paints");
  EXPECT_EQ(Dialog->FindFrameField(Colours)->FTitle, "Paints");
  // The contact held "red,blue". With "red" gone from the choices only "blue" may remain, on the
  // main page's label as well as in the grid.
  EXPECT_EQ(Dialog->CheckListLabel(Colours)->text(), "blue");
  EXPECT_EQ(Dialog->PersonalSG->Value(Row(*Dialog, Colours)), "blue");
}

TEST_F(ContEditAllFieldsTest, GridKeys)
{
  const int32_t Member = NewField("Member", ftYesNo, {"no", "yes"});
  const int32_t Signed = NewField("Signed", ftCheckBox);
  const int64_t ID = NewContact("Ada", {{Member, "no"}, {3, "555 1234"}});
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  Grid.setFocus();

  // Enter: the next row, never past the last.
  Grid.setCurrentCell(Row(*Dialog, Member), 1);
  // Member has a row below it, as Signed was added after it, so Enter has somewhere to go.
  QTest::keyClick(&Grid, Qt::Key_Return);
  EXPECT_EQ(Grid.currentRow(), Row(*Dialog, Member) + 1);
  Grid.setCurrentCell(Grid.GroupsRow(), 1);
  QTest::keyClick(&Grid, Qt::Key_Return);
  EXPECT_EQ(Grid.currentRow(), Grid.GroupsRow());

  // Space switches a yes/no row and a check box, and the main page follows.
  Grid.setFocus();
  Grid.setCurrentCell(Row(*Dialog, Member), 1);
  // The values are "no" and "yes" and the contact starts with "no", so one press has to give
  // "yes".
  QTest::keyClick(&Grid, Qt::Key_Space);
  EXPECT_EQ(Grid.Value(Row(*Dialog, Member)), "yes");
  EXPECT_EQ(qobject_cast<QPushButton*>(Dialog->FieldEditor(Member))->text(), "yes");
  Grid.setCurrentCell(Row(*Dialog, Signed), 1);
  QTest::keyClick(&Grid, Qt::Key_Space);
  EXPECT_TRUE(Grid.CheckBox(Row(*Dialog, Signed))->isChecked());
  EXPECT_TRUE(qobject_cast<QCheckBox*>(Dialog->FieldEditor(Signed))->isChecked());

  // Tab on the last row reaches the membership button, Shift+Tab on the first the read-only box.
  Grid.setFocus();
  Grid.setCurrentCell(Grid.GroupsRow(), 1);
  QTest::keyClick(&Grid, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Grid.MembershAllBtn);
  Grid.setFocus();
  Grid.setCurrentCell(0, 1);
  // Focus goes back to the grid itself once the row is chosen, so that Shift+Tab is judged from
  // the grid and not from an editor in the row.
  Grid.setFocus();
  QTest::keyClick(&Grid, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), Dialog->ReadOnlyCB);

  // A phone row is typed into at once; Right with the whole text selected only drops the
  // selection; End starts the editor again with the text selected.
  Grid.setFocus();
  Grid.setCurrentCell(Row(*Dialog, 3), 1);
  Settle();
  QLineEdit* Editor = Grid.InplaceEditor();
  ASSERT_NE(Editor, nullptr);
  // The whole number has to be selected as soon as the editor opens, so that typing replaces it.
  EXPECT_EQ(Editor->selectedText(), "555 1234");
  QTest::keyClick(Editor, Qt::Key_Right);
  EXPECT_FALSE(Editor->hasSelectedText());
  EXPECT_EQ(Grid.currentRow(), Row(*Dialog, 3));
  QTest::keyClick(Editor, Qt::Key_End);
  Settle();
  // End starts the editor anew, so it is fetched again; the earlier pointer may no longer be
  // valid.
  ASSERT_NE(Grid.InplaceEditor(), nullptr);
  EXPECT_EQ(Grid.InplaceEditor()->selectedText(), "555 1234");

  // A control character pasted into a cell becomes a blank.
  QApplication::clipboard()->setText("55\t5");
  // The whole text is still selected, so the paste replaces "555 1234", and the tab in "55\t5"
  // arrives as a blank. The contact has the new value without the cell being left.
  QTest::keyClick(Grid.InplaceEditor(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Dialog->Contact().GetFieldByID(3), "55 5");
}

TEST_F(ContEditAllFieldsTest, ADayAndMonthTypedIntoADateRowAreADateWithoutYear)
{
  // In the German order the day comes first, which makes "1005" the 10th of May and not the 5th of
  // October.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const int64_t ID = NewContact("Ada");
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  Grid.setFocus();
  Grid.setCurrentCell(Row(*Dialog, 15), 1);
  Settle();
  ASSERT_NE(Grid.InplaceEditor(), nullptr);
  // Puts the cursor at the start without selecting, so the four digits are typed from the first
  // position on.
  Grid.InplaceEditor()->home(false);
  QTest::keyClicks(Grid.InplaceEditor(), "1005");
  Dialog->OKBtn->click();
  Settle();
  // The default locale holds for the whole process, so it is set back to C before the result is
  // read.
  QLocale::setDefault(QLocale::c());
  // Reads the contact back from the vault with a new list, as the dialog has been saved by then.
  TContactList Contacts(DB());
  Contacts.Load(QString::number(ID));
  const QDate Date = StrToContactDate(Contacts.Items(0)->GetFieldByID(15)).ToQDate();
  // A date without a year is kept with the year 1900, so day and month alone come back as 10 May
  // 1900.
  EXPECT_EQ(Date, QDate(1900, 5, 10));
}

TEST_F(ContEditAllFieldsTest, AnAddressRowIsLeftByItsPartsKeysAndTheWheel)
{
  const int64_t ID = NewContact("Ada");
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  const int Block = Row(*Dialog, 6);
  QTableWidget* Parts = Grid.Parts(Block);
  ASSERT_NE(Parts, nullptr);
  const int Last = Parts->rowCount() - 1;
  const struct
  {
    const char* Name;
    int Part;
    int Key;
    int Row;  // the main grid's row afterwards
    // The part expected to be current afterwards; -1 where the key leaves the block and the part
    // is not checked.
    int PartAfter;
  } cases[] = {
    {"Enter inside the block", 0, Qt::Key_Return, Block, 1},
    {"Enter on the last part", Last, Qt::Key_Return, Block + 1, -1},
    {"Down on the last part", Last, Qt::Key_Down, Block + 1, -1},
    {"Up on the first part", 0, Qt::Key_Up, Block - 1, -1},
    {"Tab inside the block", 0, Qt::Key_Tab, Block, 1},
    {"Tab on the last part", Last, Qt::Key_Tab, Block + 1, -1},
    {"Shift+Tab on the first part", 0, Qt::Key_Backtab, Block - 1, -1},
    {"Page Up", 2, Qt::Key_PageUp, 0, -1},
    {"Page Down", 2, Qt::Key_PageDown, Grid.rowCount() - 1, -1},
  };
  for (const auto& Case : cases)
  {
    SCOPED_TRACE(Case.Name);
    // The previous case may have left the block, so row and part are both set again before the key
    // is sent.
    Grid.setCurrentCell(Block, 1);
    Parts->setCurrentCell(Case.Part, 0);
    QTest::keyClick(Parts, Qt::Key(Case.Key));
    EXPECT_EQ(Grid.currentRow(), Case.Row);
    if (Case.PartAfter >= 0)
    {
      EXPECT_EQ(Parts->currentRow(), Case.PartAfter);
    }
  }
  // A click into another block's part makes that block the current row, ready for typing.
  const int Second = Row(*Dialog, 27);
  QTableWidget* SecondParts = Grid.Parts(Second);
  Grid.setCurrentCell(0, 1);
  // Brings the second address into view and puts its nested table in place, so that the click
  // meets the part it is aimed at.
  Grid.scrollToItem(Grid.item(Second, 1));
  Grid.PlaceControls();
  QTest::mouseClick(SecondParts->viewport(), Qt::LeftButton, Qt::NoModifier,
                    SecondParts->visualRect(SecondParts->model()->index(2, 0)).center());
  EXPECT_EQ(Grid.currentRow(), Second);
  EXPECT_EQ(SecondParts->currentRow(), 2);
  // A block that has become current has to accept editing, which its edit triggers show.
  EXPECT_NE(SecondParts->editTriggers(), QAbstractItemView::NoEditTriggers);
  // The wheel past the last part goes on to the next row; inside the block it stays.
  for (const auto& [Part, Expected] : {std::pair{0, Block}, std::pair{Last, Block + 1}})
  {
    Grid.setCurrentCell(Block, 1);
    Parts->setCurrentCell(Part, 0);
    // An angle of -120 is one notch downwards. From the first part the notch is used up inside the
    // block, from the last it has to move the grid on.
    QWheelEvent Wheel(QPointF(5, 5), Parts->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Parts->viewport(), &Wheel);
    EXPECT_EQ(Grid.currentRow(), Expected) << Part;
  }
}

TEST_F(ContEditAllFieldsTest, MouseOnTheGrid)
{
  const int32_t Member = NewField("Member", ftYesNo, {"no", "yes"});
  const int64_t ID = NewContact("Ada", {{14, "www.example.org"}, {Member, "no"}});
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  QStringList Opened;
  // Collects the addresses to be opened in a local list, so the clicks can be checked by name.
  SetShellOpenHook([&Opened](const QString& Name) {
    Opened << Name;
    return true;
  });
  // Gives a point in a field's cell, Dx pixels from its left edge and half way down. At 16 it lies
  // on the text, at 300 or 400 to the right of the short texts used here.
  const auto CellPoint = [&](int32_t idField, int Column, int Dx = 16) {
    const QRect Cell = Grid.visualRect(Grid.model()->index(Row(*Dialog, idField), Column));
    return QPoint(Cell.left() + Dx, Cell.center().y());
  };
  // A web address is a link over its text and opens on a click; beside the text it is none.
  Grid.scrollToItem(Grid.item(Row(*Dialog, 14), 1));
  EXPECT_EQ(Grid.GetLinkURL(1, Row(*Dialog, 14), CellPoint(14, 1)), "https://www.example.org");
  EXPECT_EQ(Grid.GetLinkURL(1, Row(*Dialog, 14), CellPoint(14, 1, 400)), "");
  EXPECT_EQ(Grid.GetLinkURL(0, Row(*Dialog, 14), CellPoint(14, 0)), "");
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(14, 1));
  EXPECT_EQ(Opened, QStringList{"https://www.example.org"});
  // A click on the current yes/no row switches it; with the read-only box ticked it does not.
  Grid.scrollToItem(Grid.item(Row(*Dialog, Member), 1));
  // The row is made current first, because only a click on the row that is already current
  // switches the value.
  Grid.setCurrentCell(Row(*Dialog, Member), 1);
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(Member, 1, 300));
  EXPECT_EQ(Grid.Value(Row(*Dialog, Member)), "yes");
  Dialog->ReadOnlyCB->setChecked(true);
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(Member, 1, 300));
  // The value was "yes" before the click, so a switch would show up here as "no".
  EXPECT_EQ(Grid.Value(Row(*Dialog, Member)), "yes");
  Dialog->ReadOnlyCB->setChecked(false);
  // A double click on a name copies the row's value.
  QTest::mouseDClick(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(14, 0));
  EXPECT_EQ(QApplication::clipboard()->text(), "www.example.org");
  // The hook refers to the local list, so it has to be taken off before the test ends.
  SetShellOpenHook(nullptr);
}

TEST_F(ContEditAllFieldsTest, ALinkToAFileThatIsGoneIsTakenOutOfItsCellOnlyWhenTheUserSaysSo)
{
  const int32_t Docs = NewField("Docs", ftText);
  const QString Gone = QStringLiteral("file:///nonexistent/zelk/plan.pdf");
  const QString Linked = QStringLiteral("See <a href=\"%1\">the plan</a> first").arg(Gone);
  TContactList Contacts(DB());
  // Built by hand because the field needs its HTML form with the link in it. The variable's name
  // hides the fixture's Stored() here, so the test reads back through a second list.
  TContact* Stored = Contacts.AddNew();
  Stored->SetFieldByID(1, "Ada");
  Stored->SetFieldByIDHTML(Docs, Linked);
  Stored->Store(false);
  QPointer<TContEditDialog> Dialog = OpenAll(Stored->GetidItem());
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  Grid.scrollToItem(Grid.item(Row(*Dialog, Docs), 1));
  Settle();
  // Where the link is drawn in its cell.
  const QRect Cell = Grid.visualRect(Grid.model()->index(Row(*Dialog, Docs), 1));
  QPoint OnLink;
  // The link starts behind the word "See", at a place that depends on the font. The scan goes
  // along the middle of the cell in steps of two pixels and stops at the first point that gives
  // the link.
  for (int X = Cell.left(); X < Cell.right() && OnLink.isNull(); X += 2)
    if (Grid.GetLinkURL(1, Row(*Dialog, Docs), QPoint(X, Cell.center().y())) == Gone)
      OnLink = QPoint(X, Cell.center().y());
  ASSERT_FALSE(OnLink.isNull()) << "no link drawn in the cell";
  const struct
  {
    // No comes before Yes, because after a Yes there is no link left to click.
    int Answer;
    bool Removed;
  } cases[] = {{IDNO, false}, {IDYES, true}};
  for (const auto& c : cases)
  {
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {c.Answer};
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, OnLink);
    Settle();
    // One question, naming the file; nothing asked about opening a link that cannot open.
    ASSERT_EQ(FPrompt.Messages.size(), 1) << FPrompt.Messages.join("|").toStdString();
    // The link has to be gone from the contact and from the grid alike, or still be in both after
    // a No, and only its removal marks the dialog as modified.
    EXPECT_EQ(Dialog->Contact().GetFieldByIDHTML(Docs).contains(Gone), !c.Removed) << c.Answer;
    EXPECT_EQ(Grid.Value(Row(*Dialog, Docs)).contains(Gone), !c.Removed);
    EXPECT_EQ(Dialog->Modified(), c.Removed);
  }
  // The link's text stays as plain text, and so it is stored.
  EXPECT_EQ(Dialog->Contact().GetFieldByID(Docs), "See the plan first");
  // Saved without closing the dialog; the new list below then shows what reached the vault.
  ASSERT_TRUE(Dialog->Save());
  TContactList Again(DB());
  Again.Load(QString::number(Stored->GetidItem()));
  ASSERT_EQ(Again.Count(), 1);
  EXPECT_FALSE(Again.Items(0)->GetFieldByIDHTML(Docs).contains(Gone));
  EXPECT_EQ(Again.Items(0)->GetFieldByID(Docs), "See the plan first");
}

TEST_F(ContEditAllFieldsTest, TheRowButtonsMoveAFieldForEveryContact)
{
  const int32_t A = NewField("A", ftText);
  const int32_t B = NewField("B", ftText);
  const int64_t ID = NewContact("Ada", {{A, "a"}, {B, "b"}});
  const int64_t Other = NewContact("Bo", {{A, "a2"}, {B, "b2"}});
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  ASSERT_LT(Row(*Dialog, A), Row(*Dialog, B));
  Grid.setCurrentCell(Row(*Dialog, B), 1);
  Grid.MoveUpBtn->click();
  // The selection moves with the field, so a second click on the button would move the same field
  // again.
  EXPECT_EQ(Grid.currentRow(), Row(*Dialog, B));
  EXPECT_LT(Row(*Dialog, B), Row(*Dialog, A));
  EXPECT_EQ(Grid.Value(Row(*Dialog, A)), "a");
  EXPECT_EQ(Grid.Value(Row(*Dialog, B)), "b");
  Dialog->OKBtn->click();
  Settle();
  // A list read anew from the vault shows the order that was stored, not the one the dialog still
  // holds.
  TContactFieldList Fields(DB(), false);
  EXPECT_LT(Fields.IndexOfField(B), Fields.IndexOfField(A));
  EXPECT_EQ(Stored(ID, A), "a");
  EXPECT_EQ(Stored(ID, B), "b");
  // Bo was not opened, so this shows that a move changes only the order and leaves other contacts'
  // values with their fields.
  EXPECT_EQ(Stored(Other, A), "a2");
  EXPECT_EQ(Stored(Other, B), "b2");
}

TEST_F(ContEditAllFieldsTest, ARowDraggedByItsNameMovesAFieldForEveryContact)
{
  const int32_t A = NewField("A", ftText);
  const int32_t B = NewField("B", ftText);
  const int32_t C = NewField("C", ftText);
  const int64_t ID = NewContact("Ada", {{A, "a"}, {B, "b"}, {C, "c"}});
  const int64_t Other = NewContact("Bo", {{A, "a2"}, {C, "c2"}});
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  // Tall enough for the rows to be in view together, so the points of a drag lie inside the
  // viewport without scrolling.
  Grid.resize(Grid.width(), 2000);
  Settle();
  const auto NamePoint = [&](int Row) {
    return Grid.visualRect(Grid.model()->index(Row, 0)).center();
  };
  // Presses at From, moves in three steps and lets go at To: first three pixels down, then half
  // way, then the target.
  const auto Drag = [&](QPoint From, QPoint To) {
    QTest::mousePress(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, From);
    const QPoint Steps[] = {From + QPoint(0, 3), (From + To) / 2, To};
    for (const QPoint& At : Steps)
    {
      // The move is built by hand so that it reports the left button as held, which is what makes
      // it a drag.
      QMouseEvent Move(QEvent::MouseMove, At, Grid.viewport()->mapToGlobal(At), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(Grid.viewport(), &Move);
    }
    QTest::mouseRelease(Grid.viewport(), Qt::LeftButton, Qt::NoModifier, To);
    Settle();
  };
  ASSERT_LT(Row(*Dialog, A), Row(*Dialog, B));
  ASSERT_LT(Row(*Dialog, B), Row(*Dialog, C));
  // A onto C's row: A comes after C, each value with its field.
  const int FromA = Row(*Dialog, A);
  Drag(NamePoint(FromA), NamePoint(Row(*Dialog, C)));
  // The three fields stood one below the other. With A at row r, dropping it on C at r + 2 moves B
  // to r and C to r + 1, and A takes r + 2.
  EXPECT_EQ(Row(*Dialog, B), FromA);
  EXPECT_EQ(Row(*Dialog, C), FromA + 1);
  EXPECT_EQ(Row(*Dialog, A), FromA + 2);
  EXPECT_EQ(Grid.Value(Row(*Dialog, A)), "a");
  EXPECT_EQ(Grid.Value(Row(*Dialog, C)), "c");
  // Dropped on the groups row, a field goes no further than the last field row.
  Drag(NamePoint(Row(*Dialog, B)), NamePoint(Grid.GroupsRow()));
  // The order is now C, A, B, and the groups row is still the last one.
  EXPECT_EQ(Row(*Dialog, B), Grid.FieldRowCount() - 1);
  EXPECT_EQ(Grid.GroupsRow(), Grid.rowCount() - 1);
  // With the read-only box ticked, a drag moves nothing; nor does one from a value.
  Dialog->ReadOnlyCB->setChecked(true);
  const int Before = Row(*Dialog, C);
  Drag(NamePoint(Before), NamePoint(0));
  EXPECT_EQ(Row(*Dialog, C), Before);
  Dialog->ReadOnlyCB->setChecked(false);
  // The same way to the top row, with the box unticked again but starting in the value column.
  Drag(Grid.visualRect(Grid.model()->index(Before, 1)).center(), NamePoint(0));
  EXPECT_EQ(Row(*Dialog, C), Before);
  Dialog->OKBtn->click();
  Settle();
  TContactFieldList Fields(DB(), false);
  // Checks C, A, B in a list read from the vault, as the two successful drags left it.
  EXPECT_LT(Fields.IndexOfField(C), Fields.IndexOfField(A));
  EXPECT_LT(Fields.IndexOfField(A), Fields.IndexOfField(B));
  EXPECT_EQ(Stored(ID, A), "a");
  EXPECT_EQ(Stored(ID, B), "b");
  EXPECT_EQ(Stored(ID, C), "c");
  EXPECT_EQ(Stored(Other, A), "a2");
  EXPECT_EQ(Stored(Other, C), "c2");
}

TEST_F(ContEditAllFieldsTest, ASectionsAddFieldBarAddsAFieldOfItsKindToBothPages)
{
  const int64_t ID = NewContact("Ada");
  QPointer<TContEditDialog> Dialog = Open(ID);
  // Only the name is filled in. The kind has to come from the section the field is added from,
  // which the check for ftInternet confirms.
  WhenShown<TContFieldDialog>([](TContFieldDialog* Field) {
    Field->NameCB->setEditText("Mastodon");
    Field->OKBtn->click();
  });
  // The last entry of a row's title list asks for a new field of the section's kind.
  TFieldFrame* Internet = Dialog->Section(TContEditDialog::fsInternet);
  TFFField* EMail = Internet->FindFieldWithID(5);
  // The row's widget is needed to find its title list, so an e-mail field that has none ends the
  // test here.
  ASSERT_TRUE(EMail && EMail->FOwner);
  Internet->OnFieldSelect(EMail, EMail->FOwner->findChild<QComboBox*>(TFieldFrame::TitleComboName)->count() - 1);
  const TContactFieldList& Fields = Dialog->Contact().GetFieldDefs();
  const int Index = Fields.IndexOfFieldByName("Mastodon");
  ASSERT_GE(Index, 0);
  const int32_t id = Fields.Items(Index)->GetidField();
  EXPECT_EQ(Fields.Items(Index)->GetType(), ftInternet);
  EXPECT_TRUE(ShownInMain(*Dialog, id));
  // The section is asked for again and has to give the same entry as the lookup across the whole
  // dialog.
  EXPECT_EQ(Dialog->Section(TContEditDialog::fsInternet)->FindFieldWithID(id), Dialog->FindFrameField(id));
  EXPECT_EQ(Row(*Dialog, id), Dialog->PersonalSG->GroupsRow() - 1);
  Edit(*Dialog, id)->setText("@ada@example.org");
  Dialog->OKBtn->click();
  Settle();
  EXPECT_EQ(Stored(ID, id), "@ada@example.org");
}

TEST_F(ContEditAllFieldsTest, ANewYesNoFieldShowsItsSecondTextOnBothPagesAndIsStoredSo)
{
  const int64_t ID = NewContact("Ada");
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  WhenShown<TContFieldDialog>([](TContFieldDialog* Field) {
    Field->NameCB->setEditText("Member");
    Field->SelectTypeEntry(TContFieldDialog::teYesNo);
    Field->OKBtn->click();
  });
  Dialog->AddField->trigger();
  const TContactFieldList& Fields = Dialog->Contact().GetFieldDefs();
  const TContactField& Member = *Fields.Items(Fields.IndexOfFieldByName("Member"));
  // The second text is read from the new definition and not spelled out here, so there have to be
  // at least two.
  ASSERT_GT(Member.GetValues().Count(), 1);
  const QString Yes = Member.GetValues().Get(1);
  EXPECT_EQ(Dialog->PersonalSG->Value(Row(*Dialog, Member.GetidField())), Yes);
  EXPECT_EQ(qobject_cast<QPushButton*>(Dialog->FieldEditor(Member.GetidField()))->text(), Yes);
  // Copied because Member refers into the dialog's contact, which goes away with the dialog after
  // OK.
  const int32_t id = Member.GetidField();
  Dialog->OKBtn->click();
  Settle();
  EXPECT_EQ(Stored(ID, id), Yes);
}

TEST_F(ContEditAllFieldsTest, TheTextEditorOfARowPassesTheKeysThatMoveOn)
{
  const int64_t ID = NewContact("Ada", {{21, "Engines"}});
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  const int Company = Row(*Dialog, 21);
  // Row 0 would leave no row above for Up and Shift+Tab to move to.
  ASSERT_GT(Company, 0);
  const struct
  {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Modifiers;
    int Row;  // afterwards
  } cases[] = {
    {"Enter", Qt::Key_Return, Qt::NoModifier, Company + 1},
    {"Down", Qt::Key_Down, Qt::NoModifier, Company + 1},
    {"Tab", Qt::Key_Tab, Qt::NoModifier, Company + 1},
    {"Up", Qt::Key_Up, Qt::NoModifier, Company - 1},
    {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, Company - 1},
    {"Page Up", Qt::Key_PageUp, Qt::NoModifier, 0},
    {"Page Down", Qt::Key_PageDown, Qt::NoModifier, Grid.rowCount() - 1},
    {"Left stays", Qt::Key_Left, Qt::NoModifier, Company},
  };
  for (const auto& Case : cases)
  {
    SCOPED_TRACE(Case.Name);
    Grid.setFocus();
    // Back to the company row for each key, since the case before has usually moved on from it.
    Grid.setCurrentCell(Company, 1);
    TTagEditFrame* Editor = Grid.Overlay(Company);
    ASSERT_NE(Editor, nullptr);
    // Sent to the text widget inside the row's editor, not to the grid, so the editor itself has
    // to hand the key on.
    QTest::keyClick(Editor->RichViewEdit, Qt::Key(Case.Key), Case.Modifiers);
    Settle();
    EXPECT_EQ(Grid.currentRow(), Case.Row);
    // The text stays as it was: Tab is no character of it.
    EXPECT_EQ(Dialog->Contact().GetFieldByID(21), "Engines");
  }
}

TEST_F(ContEditAllFieldsTest, ARowLeftPutsItsTextEditorAsideAndTheNextRowLeftFreesIt)
{
  const int32_t Hobby = NewField("Hobby", ftText);
  const int64_t ID = NewContact("Ada", {{21, "Engines"}, {Hobby, "chess"}});
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  const int Company = Row(*Dialog, 21);
  const int HobbyRow = Row(*Dialog, Hobby);
  const int Name = Row(*Dialog, 1);
  Grid.setFocus();
  Grid.setCurrentCell(Company, 1);
  // A guarded pointer, because the test has to see the moment the editor is destroyed.
  QPointer<TTagEditFrame> First = Grid.Overlay(Company);
  ASSERT_FALSE(First.isNull());
  // Another text row: the first editor is hidden and let go of, yet kept.
  Grid.setCurrentCell(HobbyRow, 1);
  Settle();
  ASSERT_FALSE(First.isNull());
  EXPECT_EQ(First->parent(), nullptr);
  // An editor put aside is without a parent but still belongs to its row, so asking for the row's
  // editor finds it.
  EXPECT_EQ(Grid.Overlay(Company), First.data());
  QPointer<TTagEditFrame> Second = Grid.Overlay(HobbyRow);
  ASSERT_FALSE(Second.isNull());
  // A third: what was put aside goes, what was shown is put aside.
  Grid.setCurrentCell(Name, 1);
  Settle();
  EXPECT_TRUE(First.isNull());
  // With the editor freed the row has none until it is entered again, so the lookup gives null and
  // no dangling pointer.
  EXPECT_EQ(Grid.Overlay(Company), nullptr);
  ASSERT_FALSE(Second.isNull());
  EXPECT_EQ(Second->parent(), nullptr);
  // Back on the row, its editor returns with the text.
  Grid.setCurrentCell(HobbyRow, 1);
  Settle();
  ASSERT_NE(Grid.Overlay(HobbyRow), nullptr);
  EXPECT_TRUE(Grid.Overlay(HobbyRow)->isVisible());
  EXPECT_TRUE(Grid.Overlay(HobbyRow)->GetText().contains("chess"));
}

TEST_F(ContEditAllFieldsTest, TheReadOnlyBoxLocksTheGridsEditorsButLeavesTextsReadable)
{
  const int32_t Colour = NewField("Colour", ftComboBox, {"red", "green"});
  const int32_t Member = NewField("Member", ftYesNo, {"no", "yes"});
  const int32_t Signed = NewField("Signed", ftCheckBox);
  const int32_t Colours = NewField("Colours", ftCheckList, {"red", "blue"});
  const int64_t ID = NewContact("Ada", {{21, "Engines"}, {Member, "no"}});
  QPointer<TContEditDialog> Dialog = OpenAll(ID);
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  // Locked first, then unlocked in the same dialog, which also shows that removing the tick gives
  // everything back.
  for (const bool Locked : {true, false})
  {
    SCOPED_TRACE(Locked);
    Dialog->ReadOnlyCB->setChecked(Locked);
    EXPECT_EQ(Grid.Combo(Row(*Dialog, Colour))->isEnabled(), !Locked);
    EXPECT_EQ(Grid.CheckBox(Row(*Dialog, Signed))->isEnabled(), !Locked);
    EXPECT_EQ(Grid.DateFrame(Row(*Dialog, 15))->isEnabled(), !Locked);
    EXPECT_EQ(Grid.CheckListButton(Row(*Dialog, Colours))->isEnabled(), !Locked);
    Grid.setFocus();
    Grid.setCurrentCell(Row(*Dialog, 21), 1);
    ASSERT_NE(Grid.Overlay(Row(*Dialog, 21)), nullptr);
    // The text editor is made read-only and not disabled like the controls above, so its text can
    // still be selected and read.
    EXPECT_EQ(Grid.Overlay(Row(*Dialog, 21))->RichViewEdit->isReadOnly(), Locked);
    EXPECT_EQ(Grid.FieldsBtnPan->isVisible(), !Locked);
    Grid.setCurrentCell(Row(*Dialog, Member), 1);
    const QString Before = Grid.Value(Row(*Dialog, Member));
    QTest::keyClick(&Grid, Qt::Key_Space);
    // Space may change the value only when unlocked, so "unchanged" has to equal Locked.
    EXPECT_EQ(Grid.Value(Row(*Dialog, Member)) == Before, Locked);
    EXPECT_EQ(Dialog->AddField->isEnabled(), !Locked);
  }
}
