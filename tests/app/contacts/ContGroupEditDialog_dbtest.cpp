/*
 * Drives the contact-group editor through its own widgets on a real Firebird vault and judges it
 * by what can then be read from the tables. A test usually stores its groups and fields through
 * the model, opens the editor, types or clicks, lets the event loop settle and compares the window
 * and the database. Answers to questions go into FPrompt, and a handler for a modal window is
 * registered with WhenShown; both must be in place before the click that needs them, because that
 * click blocks. A QPointer to the editor tells a closed window from one that stayed open.
 */
#include "app/contacts/ContGroupEditDialog.h"
#include "app/contacts/ContactEditing.h"

#include "ContEditFixture.h"
#include "ContactFieldSupport.h"
#include "platform/FirebirdTools.h"
#include "app/contacts/GroupMembFrame.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"
#include "foundation/core/ItemType.h"
#include "foundation/db/AccessState.h"
#include "foundation/core/Shell.h"
#include "foundation/net/NetServices.h"
#include "foundation/settings/LangStr.h"
#include "model/types/ContactGroup.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/dialogs/ContFieldDialog.h"
#include "relations/dialogs/ContFieldsDialog.h"
#include "relations/dialogs/FieldsGrid.h"
#include "relations/dialogs/SelContDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QLayout>
#include <QToolBar>
#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTreeWidgetItemIterator>
#include <QToolButton>

using namespace ZelkTest;

// The contact-group editor on the main window of a new vault: what OK writes (the group, its
// parent's expanded state, its members, its tags, its field definitions and their order), what
// Cancel and a failed store leave, the close question, the field commands' questions, delete
// and restore.
namespace
{
// The first three numbers are text numbers: GetLangStr of them is compared with the questions
// FPrompt recorded. Each must also stand in the list given to TTestLanguage in SetUp.
constexpr int SaveGroupChangesText = 16980;
constexpr int DeleteGroupText = 235;
constexpr int DeleteUsedFieldText = 615;
// A field number, unlike the text numbers above. What is typed into this field's row ends up in
// the Subject column of Groups.
constexpr int32_t GroupName = 80;

// Adds to the contact fixture the texts the group editor shows, the vault's path and helpers that
// store, open and read back groups. The helpers that write go through the model, so a test's
// starting state does not depend on the editor it is testing.
class ContGroupEditDialogTest : public ContEditFixture
{
protected:
  void SetUp() override
  {
    ContEditFixture::SetUp();
    // The old language object has to be gone before the new one is built. With the assignment
    // alone, make_unique would construct the new one first and the old one's destructor would run
    // after it.
    FLanguage.reset();
    // Plain numbers get whatever text the test language gives them; 239 and 658 need real lists,
    // split at the bars. The sharing test expects Public, Private and Shared from 239 by name. A
    // test that compares a further text needs its number added here.
    FLanguage = std::make_unique<TTestLanguage>(
      std::initializer_list<int>{10,  11,  13,  27,  48,  82,  180, 235,  243,  611,   613,   614,   615,   628,
                                 640, 651, 720, 733, 2300, 3123, 3456, 3464, 16970, 16971, 16980, 16981},
      std::initializer_list<std::pair<int, const char*>>{{239, "Public|Private|Shared"},
                                                         {658, "Text|Phone|Address|Date|List|Yes/No|Check box|Check list"}});
    // Kept as a string because tests use it after DBClose, when they hand the vault to isql or
    // open it again.
    FVault = DB().DatabaseName();
  }
  void TearDown() override
  {
    // Several tests end with an editor still open. Those windows go first, while the form and the
    // database they work on still exist; the base class takes these down afterwards.
    DeleteWindowsOf<TContGroupEditDialog>();
    ContEditFixture::TearDown();
  }

  // Stores a group without the editor and returns its id. With idParent 0 the group is a top-level
  // one; Values holds further pairs of field number and value, set before the one Store.
  int64_t StoreGroup(const QString& Name, int64_t idParent = 0, int Index = 0,
                     std::initializer_list<std::pair<int32_t, QString>> Values = {})
  {
    TContactList Groups(DB(), 0, false, true);
    TContact* Group = Groups.AddNew();
    Group->SetFieldByID(GroupName, Name);
    for (const auto& [id, Value] : Values)
      Group->SetFieldByID(id, Value);
    Group->SetidParent(idParent);
    Group->SetIndex(Index);
    Group->Store(false);
    return Group->GetidItem();
  }
  // Opens the editor and lets pending events run, so that the caller meets a finished window. An
  // idGroup of 0 makes a new group, which has its id at once although no row is stored yet. The
  // editor is destroyed when it closes, so a caller that closes it should hold it in a QPointer.
  TContGroupEditDialog* OpenGroup(int64_t idGroup, int64_t idParent = 0, bool Deleted = false)
  {
    TContGroupEditDialog* Dialog = EditContactGroup(*FForm, 0, nullptr, Deleted, idGroup, idParent);
    Settle();
    return Dialog;
  }
  // Types into the name row's editor, as a user does once the row is entered.
  static QWidget* NameEditor(TContGroupEditDialog& Dialog)
  {
    // The editor is an overlay the grid lays on the row, so there may be none; the result is null
    // then, and TypeName checks for it.
    TTagEditFrame* Name = Dialog.PersonalSG->Overlay(Dialog.PersonalSG->RowOfField(GroupName));
    return Name ? Name->RichViewEdit : nullptr;
  }
  // Enters the name row and types Text there. Tests pass an empty Text just to enter the row, then
  // press End to append to the old name. The ASSERT leaves this function alone, not the calling
  // test.
  static void TypeName(TContGroupEditDialog& Dialog, const QString& Text)
  {
    TFieldsGrid& Grid = *Dialog.PersonalSG;
    Grid.setFocus();
    // Column 1 holds the value; column 0 holds the field's name. Settle has to follow, since the
    // overlay editor is looked up right after it.
    Grid.setCurrentCell(Grid.RowOfField(GroupName), 1);
    Settle();
    ASSERT_NE(NameEditor(Dialog), nullptr);
    QTest::keyClicks(NameEditor(Dialog), Text);
    Settle();
  }
  QString StoredGroupValue(int64_t idGroup, int32_t idField)
  {
    TContactList Groups(DB(), 0, false, true);
    Groups.Load(QString::number(idGroup));
    return Groups.Count() == 1 ? Groups.Items(0)->GetFieldByID(idField) : QStringLiteral("<none>");
  }
  // The group's id is in the column idTask. The ids come back in numeric order joined by commas,
  // so members 12 and 5 give "5,12", and a group without members gives an empty string.
  QString Members(int64_t idGroup)
  {
    QStringList IDs;
    TSQL& SQL = DB().ExecReadSQL(QStringLiteral("select idContact from Assignees where idTask=%1 order by idContact")
                                   .arg(idGroup));
    for (; !SQL.Eof(); SQL.Next())
      IDs << QString::number(SQL.Fields(0).AsInt64());
    SQL.Close();
    return IDs.join(u',');
  }
  // Prepares the answer to the member picker and returns at once; call it before the click that
  // opens the picker.
  static void PickMembers(const QStringList& Names)
  {
    // Names is captured by value because the handler runs after PickMembers has returned.
    WhenShown<TSelContDialog>([Names](TSelContDialog* Picker) {
      // Everyone already chosen is moved back first, so the result is exactly Names and not Names
      // added to the former members.
      Picker->SelContactsLB->selectAll();
      Picker->UnselBtnClick();
      // A name that is not in the list selects nothing and raises no error here; the test notices
      // it by the count or the stored members.
      for (int i = 0; i < Picker->AllContactsLB->count(); ++i)
        Picker->AllContactsLB->item(i)->setSelected(Names.contains(Picker->AllContactsLB->item(i)->text()));
      Picker->SelectBtnClick();
      Picker->OKBtn->click();
    });
  }
  // Stores a text field's definition directly and returns its id. Tests call it before opening the
  // editor, which then has a row for the field.
  int32_t AddGroupField(const QString& Name)
  {
    TContactFieldList Fields(DB(), true);
    TContactField* Field = Fields.Items(Fields.AddField(Name, ftText));
    Field->Stamp();
    Fields.Store(false);
    return Field->GetidField();
  }
  // Gives -1 for a field without a row, which is how the tests recognise a deleted field. Rows
  // shift when fields are moved or deleted, so ask again rather than keep the number.
  static int Row(TContGroupEditDialog& Dialog, int32_t idField) { return Dialog.PersonalSG->RowOfField(idField); }

  QString FVault;
};
}

// The new group gets index 8, one more than the 7 of "Top". It is itself a subgroup of "Parent",
// yet the 40 of its sibling does not count, nor does the 50 of the trashed group.
TEST_F(ContGroupEditDialogTest, ANewGroupTakesItsParentTheNextTopLevelIndexAndExpandsTheParent)
{
  const int64_t Parent = StoreGroup("Parent", 0, 3);
  StoreGroup("Top", 0, 7);
  // Neither a subgroup nor a trashed top-level group decides the index.
  StoreGroup("Sub", Parent, 40);
  const int64_t Trashed = StoreGroup("Trashed", 0, 50);
  // Status 1 is the trash. The row keeps its index 50, so the expected 8 shows that trashed groups
  // are passed over.
  DB().ExecWriteSQL(1, QStringLiteral("update Groups set Status=1 where idContact=:P0"), Trashed, false);
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(0, Parent);
  // Taken now because the editor no longer exists after OK.
  const int64_t ID = Dialog->GroupId();
  ASSERT_NE(ID, 0);
  EXPECT_EQ(Dialog->PersonalSG->RowField(0), GroupName);
  EXPECT_EQ(Dialog->windowTitle(), GetLangStr(3123));
  TypeName(*Dialog, "Team");
  Dialog->OKBtn->click();
  Settle();
  EXPECT_TRUE(Dialog.isNull());
  // The vault is closed before isql reads it, so the values below come from what was really
  // committed and not from the program's own open connection.
  FForm->DBClose(true);
  EXPECT_EQ(IsqlValue(FVault, QStringLiteral("select idParent from Groups where idContact=%1;").arg(ID)),
            QString::number(Parent));
  EXPECT_EQ(IsqlValue(FVault, QStringLiteral("select GroupIndex from GroupUserDataView where idContact=%1;").arg(ID)),
            "8");
  EXPECT_EQ(IsqlValue(FVault, QStringLiteral("select Expanded from GroupUserDataView where idContact=%1;").arg(Parent)),
            "1");
  EXPECT_EQ(IsqlValue(FVault, QStringLiteral("select Subject from Groups where idContact=%1;").arg(ID)), "Team");
}

// The buttons must follow each keystroke while the row is still being edited; the test never
// leaves the name row.
TEST_F(ContGroupEditDialogTest, OKFollowsTheNameAsItsEditorHoldsIt)
{
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(0);
  EXPECT_FALSE(Dialog->OKBtn->isEnabled());
  EXPECT_FALSE(Dialog->SaveAndNewBtn->isEnabled());
  TypeName(*Dialog, "T");
  EXPECT_TRUE(Dialog->OKBtn->isEnabled());
  EXPECT_TRUE(Dialog->SaveAndNewBtn->isEnabled());
  // Takes away the single "T", which leaves the name empty again.
  QTest::keyClick(NameEditor(*Dialog), Qt::Key_Backspace);
  Settle();
  EXPECT_FALSE(Dialog->OKBtn->isEnabled());
  // Ctrl+Enter stores nothing without a name.
  QTest::keyClick(Dialog.data(), Qt::Key_Return, Qt::ControlModifier);
  Settle();
  EXPECT_FALSE(Dialog.isNull());
  // The editor's id exists from the start, so it can be used to show that no row was written under
  // it.
  EXPECT_EQ(Rows("GroupEditView", Dialog->GroupId()), 0);
}

// Each case works on a group of its own, since the last one really changes the name to "OldNew".
// An unchanged editor closes without a question, whichever way is used; its IDYES is then left
// unused.
TEST_F(ContGroupEditDialogTest, TheCloseQuestionFollowsTheWayTheWindowIsClosed)
{
  const struct
  {
    const char* Name;
    bool Change;
    int Key;  // 0: the Cancel button
    int Answer;
    bool Asked;
    bool Closed;
    QString Value;
  } cases[] = {
    {"untouched, Esc", false, Qt::Key_Escape, IDYES, false, true, "Old"},
    {"untouched, Cancel button", false, 0, IDYES, false, true, "Old"},
    {"changed, Cancel button, Cancel", true, 0, IDCANCEL, true, false, "Old"},
    {"changed, Esc, Cancel", true, Qt::Key_Escape, IDCANCEL, true, false, "Old"},
    {"changed, Esc, No", true, Qt::Key_Escape, IDNO, true, true, "Old"},
    {"changed, Esc, Yes", true, Qt::Key_Escape, IDYES, true, true, "OldNew"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    const int64_t ID = StoreGroup("Old");
    QPointer<TContGroupEditDialog> Dialog = OpenGroup(ID);
    if (c.Change)
    {
      TypeName(*Dialog, "");
      // Without End the typed text would not be sure to follow the old name; the table expects
      // "OldNew".
      QTest::keyClick(NameEditor(*Dialog), Qt::Key_End);
      QTest::keyClicks(NameEditor(*Dialog), "New");
      Settle();
    }
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {c.Answer};
    if (c.Key)
      QTest::keyClick(Dialog.data(), Qt::Key(c.Key));
    else
      Dialog->CancelBtn->click();
    Settle();
    EXPECT_EQ(FPrompt.Messages, c.Asked ? QStringList{GetLangStr(SaveGroupChangesText)} : QStringList{});
    EXPECT_EQ(Dialog.isNull(), c.Closed);
    EXPECT_EQ(StoredGroupValue(ID, GroupName), c.Value);
    // Closes the window in the cases where the user cancelled the closing. In the others the
    // QPointer is null, and deleting null does nothing.
    delete Dialog.data();
  }
}

// The pass with Cancel comes first, because it must leave the members as they were; Before is then
// still right for the check inside the second pass, made before OK is clicked.
TEST_F(ContGroupEditDialogTest, MembersChosenOnTheMembersPageAreStoredOnlyWithOK)
{
  const int64_t Ann = NewContact("Ann");
  const int64_t Bob = NewContact("Bob");
  const int64_t Cid = NewContact("Cid");
  const int64_t ID = StoreGroup("Friends");
  {
    TContactList Groups(DB(), 0, false, true);
    Groups.Load(QString::number(ID));
    static_cast<TContactGroup*>(Groups.Items(0))->SetContacts({QString::number(Ann)});
  }
  const QString Before = Members(ID);
  for (const bool Confirm : {false, true})
  {
    SCOPED_TRACE(Confirm);
    QPointer<TContGroupEditDialog> Dialog = OpenGroup(ID);
    Dialog->SecondTabBtn->click();
    EXPECT_EQ(Dialog->ContactEditPC->ActivePage(), Dialog->GroupMembTS);
    EXPECT_TRUE(Dialog->SecondTabBtn->isChecked());
    PickMembers({"Bob", "Cid"});
    Dialog->GroupMembFrame1->SelectBtnClick();
    Settle();
    EXPECT_EQ(Dialog->GroupMembFrame1->ContactsLB->count(), 2);
    EXPECT_EQ(Members(ID), Before);
    // Answers the close question in the Cancel pass: No, so the picked members are dropped.
    FPrompt.MessageAnswers = {IDNO};
    if (Confirm)
      Dialog->OKBtn->click();
    else
      Dialog->CancelBtn->click();
    Settle();
    EXPECT_TRUE(Dialog.isNull());
    // Members sorts by id, so the expected ids are put in the same order instead of relying on the
    // order in which the contacts were made.
    const QStringList Chosen = {QString::number(std::min(Bob, Cid)), QString::number(std::max(Bob, Cid))};
    EXPECT_EQ(Members(ID), Confirm ? Chosen.join(u',') : Before);
  }
}

// Two ways a typed tag is taken: leaving the row, and a comma behind the tag. Group() is the
// editor's copy in memory, so the tags can be seen there before OK writes them to the Tags column.
TEST_F(ContGroupEditDialogTest, AHashTagTypedIntoTheNameBecomesATagOfTheGroupWhenTheRowIsLeft)
{
  // The extra field gives the test another row to go to, which is what makes the editor leave the
  // name row.
  const int32_t Motto = AddGroupField("Motto");
  const int64_t ID = StoreGroup("Crew");
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(ID);
  TypeName(*Dialog, "");
  QTest::keyClick(NameEditor(*Dialog), Qt::Key_End);
  QTest::keyClicks(NameEditor(*Dialog), " #team");
  Settle();
  EXPECT_FALSE(Dialog->Group().GetTags().contains("team"));
  Dialog->PersonalSG->setCurrentCell(Row(*Dialog, Motto), 1);
  Settle();
  EXPECT_TRUE(Dialog->Group().GetTags().contains("team"));
  // Back in the name, a comma after a tag takes it at once.
  TypeName(*Dialog, "");
  QTest::keyClick(NameEditor(*Dialog), Qt::Key_End);
  QTest::keyClicks(NameEditor(*Dialog), " #crew,");
  Settle();
  EXPECT_TRUE(Dialog->Group().GetTags().contains("crew"));
  Dialog->OKBtn->click();
  Settle();
  EXPECT_TRUE(Dialog.isNull());
  FForm->DBClose(true);
  const QString Tags = IsqlValue(FVault, QStringLiteral("select Tags from Groups where idContact=%1;").arg(ID));
  EXPECT_TRUE(Tags.contains("team")) << Tags.toStdString();
  EXPECT_TRUE(Tags.contains("crew")) << Tags.toStdString();
}

TEST_F(ContGroupEditDialogTest, TheMapButtonSearchesTheFilledAddressParts)
{
  // Field 86 is empty on purpose: the search text must be "Main St 1,Springfield", without a
  // second comma for the empty part.
  const int64_t ID = StoreGroup("Office", 0, 0, {{85, "Main St 1"}, {86, ""}, {87, "Springfield"}});
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(ID);
  QStringList Opened;
  // Stands in for opening a browser and only records the address. It refers to the local list
  // Opened, so it must not stay set after the test.
  SetShellOpenHook([&Opened](const QString& Name) {
    Opened << Name;
    return true;
  });
  // Field 85 leads the address block; its other parts share the block's row and its map button.
  const int Block = Row(*Dialog, 85);
  ASSERT_GE(Block, 0);
  // The row is brought into view before its map button is asked for.
  Dialog->PersonalSG->scrollToItem(Dialog->PersonalSG->item(Block, 1));
  ASSERT_NE(Dialog->PersonalSG->MapButton(Block), nullptr);
  Dialog->PersonalSG->MapButton(Block)->click();
  SetShellOpenHook(nullptr);
  EXPECT_EQ(Opened, QStringList{ShowOnMapURL("Main St 1,Springfield")});
}

// The value sits in another group, "Other", while the editor shows "Mine", which has none. The
// question must therefore come from a look at all groups, trashed ones included.
TEST_F(ContGroupEditDialogTest, DeletingAFieldAsksOnlyWhenAnyGroupRowHoldsAValueInIt)
{
  const struct
  {
    const char* Name;
    int Status;  // -1: no group holds a value
    int Answer;
    bool Asked;
    bool Deleted;
  } cases[] = {
    {"unused", -1, IDYES, false, true},
    {"used by an active group, No", 0, IDNO, true, false},
    {"used by a trashed group, Yes", 1, IDYES, true, true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    // A new field for each case. After the answer No the old "Motto" lives on under the same name,
    // so rows are looked up by id and not by name.
    const int32_t Motto = AddGroupField("Motto");
    if (c.Status >= 0)
    {
      const int64_t Other = StoreGroup("Other", 0, 0, {{Motto, "carpe diem"}});
      DB().ExecWriteSQL(1, QStringLiteral("update Groups set Status=%1 where idContact=:P0").arg(c.Status), Other,
                        false);
    }
    QPointer<TContGroupEditDialog> Dialog = OpenGroup(StoreGroup("Mine"));
    Dialog->PersonalSG->setCurrentCell(Row(*Dialog, Motto), 1);
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {c.Answer};
    Dialog->PersonalSG->DelFieldBtn->click();
    EXPECT_EQ(FPrompt.Messages, c.Asked ? QStringList{GetLangStr(DeleteUsedFieldText)} : QStringList{});
    // Up to here the field is gone from the editor alone; its row in ContactFields goes with OK,
    // which the count below checks.
    EXPECT_EQ(Row(*Dialog, Motto) < 0, c.Deleted);
    EXPECT_EQ(Dialog->FieldsChanged(), c.Deleted);
    Dialog->OKBtn->click();
    Settle();
    EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from ContactFields where idField=:P0", Motto),
              c.Deleted ? 0 : 1);
  }
}

TEST_F(ContGroupEditDialogTest, MovedRowsAreStoredAsDisplayIndexesInRowOrder)
{
  const int32_t A = AddGroupField("A");
  const int32_t B = AddGroupField("B");
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(StoreGroup("Order"));
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  Grid.setCurrentCell(0, 1);
  Settle();
  EXPECT_FALSE(Grid.MoveUpBtn->isEnabled());
  EXPECT_TRUE(Grid.MoveDownBtn->isEnabled());
  // B to the top, A one up.
  Grid.setCurrentCell(Row(*Dialog, B), 1);
  // One click moves the row by one. The cell is not set again inside the loop, so this also relies
  // on the current cell going along with the moved row.
  while (Row(*Dialog, B) > 0)
    Grid.MoveUpBtn->click();
  // A is looked up only now, because moving B to the top has shifted the rows below it.
  Grid.setCurrentCell(Row(*Dialog, A), 1);
  Grid.MoveUpBtn->click();
  EXPECT_TRUE(Dialog->FieldsChanged());
  // The order on screen is noted before OK, since the grid is destroyed with the window.
  QList<int32_t> Order;
  for (int Row = 0; Row < Grid.FieldRowCount(); ++Row)
    Order << Grid.RowField(Row);
  Dialog->OKBtn->click();
  Settle();
  // Every shown field's index is its row, an address block's parts one after another.
  QList<int32_t> Stored;
  // The fields come back sorted by their stored index, so the comparison checks their order and
  // not the index numbers themselves.
  TSQL& SQL = DB().ExecReadSQL(
    QStringLiteral("select U.idField from ContactFieldUserDataView U join ContactFields F on F.idField=U.idField "
                   "where F.GrIndex<0 and F.Enabled=1 and F.idField<>99 order by U.FieldIndex"));
  for (; !SQL.Eof(); SQL.Next())
    Stored << SQL.Fields(0).AsInteger();
  SQL.Close();
  QList<int32_t> Expected;
  for (const int32_t id : Order)
  {
    // The grid shows an address block as one row, while each of its parts has an index of its own.
    // Rows 80, 85 and A thus become the fields 80, 85, 86, 87, 88, 89 and A.
    Expected << id;
    if (id == 85)
      Expected << 86 << 87 << 88 << 89;
  }
  EXPECT_EQ(Stored, Expected);
}

// The first editor closes and a second one takes its place, with another id, an empty name and the
// same parent.
TEST_F(ContGroupEditDialogTest, SaveAndNewStoresAndOpensAnEmptyEditorUnderTheSameParent)
{
  const int64_t Parent = StoreGroup("Parent");
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(0, Parent);
  const int64_t First = Dialog->GroupId();
  TypeName(*Dialog, "First");
  Dialog->SaveAndNewBtn->click();
  Settle();
  EXPECT_TRUE(Dialog.isNull());
  EXPECT_EQ(StoredGroupValue(First, GroupName), "First");
  QList<TContGroupEditDialog*> Open;
  // The new editor is not returned to the caller, so it is looked for among the top-level windows.
  // Finding exactly one also shows that the first is gone.
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (auto* Editor = qobject_cast<TContGroupEditDialog*>(Window))
      Open << Editor;
  ASSERT_EQ(Open.size(), 1);
  EXPECT_NE(Open[0]->GroupId(), First);
  EXPECT_EQ(Open[0]->PersonalSG->Value(Open[0]->PersonalSG->RowOfField(GroupName)), "");
  TypeName(*Open[0], "Second");
  const int64_t Second = Open[0]->GroupId();
  Open[0]->OKBtn->click();
  Settle();
  EXPECT_EQ(DB().ReadFieldAsInt64("select idParent from Groups where idContact=:P0", Second), Parent);
}

// Yes removes the row from Groups altogether instead of marking it as trashed; No leaves both the
// row and the window.
TEST_F(ContGroupEditDialogTest, DeleteAsksAndIsFinalOnlyOnYesAndTheTrashRestores)
{
  for (const int Answer : {IDNO, IDYES})
  {
    const int64_t ID = StoreGroup("Doomed");
    QPointer<TContGroupEditDialog> Dialog = OpenGroup(ID);
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {Answer};
    Dialog->DeleteBtn->click();
    Settle();
    EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(DeleteGroupText)});
    EXPECT_EQ(Dialog.isNull(), Answer == IDYES);
    EXPECT_EQ(Rows("Groups", ID), Answer == IDYES ? 0 : 1) << Answer;
    delete Dialog.data();
  }
  // A trashed group opened in trash mode comes back with the button.
  const int64_t ID = StoreGroup("Trashed");
  DB().ExecWriteSQL(1, QStringLiteral("update Groups set Status=1 where idContact=:P0"), ID, false);
  // In trash mode the same button carries text 180 and restores without asking.
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(ID, 0, true);
  EXPECT_EQ(Dialog->DeleteBtn->text(), GetLangStr(180));
  FPrompt.Messages.clear();
  Dialog->DeleteBtn->click();
  Settle();
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
  // Groups holds the row even while it is in the trash, so the restored group is looked for in
  // GroupEditView.
  EXPECT_EQ(Rows("GroupEditView", ID), 1);
}

// The group, its new field, its member and the parent's expanded state have to be stored together
// or not at all. The second half shows that the failed attempt lost none of the pending changes:
// the same window stores them under the same ids.
TEST_F(ContGroupEditDialogTest, AFailedStoreKeepsNothingAndTheWindowWithWhatWasTyped)
{
  // The vault refuses a group named "Boom".
  FForm->DBClose(true);
  // The trigger's body contains semicolons, so isql's statement terminator is changed to ^ around
  // it and set back before the commit.
  ASSERT_EQ(Isql(FVault, "create exception NoBoom 'no boom';\n"
                         "set term ^;\n"
                         "create trigger GroupsNoBoom for Groups before insert or update as begin "
                         "if (new.Subject = 'Boom') then exception NoBoom; end^\n"
                         "set term ;^\n"
                         "commit;\n")
              .ExitCode,
            0);
  ASSERT_TRUE(FForm->DBOpen(FVault));
  const int64_t Ann = NewContact("Ann");
  const int64_t Parent = StoreGroup("Parent");
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(0, Parent);
  const int64_t ID = Dialog->GroupId();
  TypeName(*Dialog, "Boom");
  // A field definition and a member, both to be written with the group.
  WhenShown<TContFieldDialog>([](TContFieldDialog* Field) {
    Field->NameCB->setEditText("Motto");
    Field->SelectTypeEntry(TContFieldDialog::teText);
    Field->OKBtn->click();
  });
  // The field dialog opens modally from here; the handler registered above fills it in and
  // confirms it.
  Dialog->AddField->trigger();
  Settle();
  ASSERT_TRUE(Dialog->FieldsChanged());
  // A new field gets the last row. Its id is read from the grid because the definition is not in
  // the database yet.
  const int32_t Motto = Dialog->PersonalSG->RowField(Dialog->PersonalSG->FieldRowCount() - 1);
  PickMembers({"Ann"});
  Dialog->GroupMembFrame1->SelectBtnClick();
  Settle();
  Dialog->OKBtn->click();
  Settle();
  // The refused store must leave the window open; the rest of the test works on it, hence the
  // ASSERT.
  ASSERT_FALSE(Dialog.isNull());
  EXPECT_EQ(Dialog->PersonalSG->Value(Row(*Dialog, GroupName)), "Boom");
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from ContactFields where idField=:P0", Motto), 0);
  EXPECT_EQ(Rows("Groups", ID), 0);
  EXPECT_EQ(Members(ID), "");
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from GroupUserDataView where Expanded=1 and idContact=:P0", Parent),
            0);
  // Renamed, the same window stores all of it.
  TypeName(*Dialog, "");
  // A single Backspace is expected to clear the whole of "Boom", which needs the text to be
  // selected when the row is entered. That is also why tests that append press End first.
  QTest::keyClick(NameEditor(*Dialog), Qt::Key_Backspace);
  QTest::keyClicks(NameEditor(*Dialog), "Fine");
  Dialog->OKBtn->click();
  Settle();
  EXPECT_TRUE(Dialog.isNull());
  EXPECT_EQ(StoredGroupValue(ID, GroupName), "Fine");
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from ContactFields where idField=:P0", Motto), 1);
  EXPECT_EQ(Members(ID), QString::number(Ann));
  EXPECT_EQ(DB().ReadFieldAsInteger("select Expanded from GroupUserDataView where idContact=:P0", Parent), 1);
}

TEST_F(ContGroupEditDialogTest, OpeningAnOpenGroupAgainBringsItsWindowBack)
{
  const int64_t ID = StoreGroup("Once");
  TContGroupEditDialog* First = OpenGroup(ID);
  // Counted after the first opening, so a second window of whatever kind would raise the number.
  const int Windows = QApplication::topLevelWidgets().size();
  EXPECT_EQ(OpenGroup(ID), First);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), Windows);
}

// Needs no vault or window, since the decision is a plain function of five numbers. It does not
// simply change once as the first number grows: with 150, 200 and scale 1.0 the answer is no at
// 248, yes at 250, no again at 454 and yes at 456.
TEST(ContGroupEditToolBar, TheFieldCommandsShowTheirTextsWhileTheToolBarHasRoom)
{
  const struct
  {
    int A, T, W, R;
    double Scale;
    bool WithText;
  } cases[] = {
    // Room for the texts beside the boxes.
    {600, 0, 150, 200, 1.0, true},
    {454, 0, 150, 200, 1.0, false},
    {456, 0, 150, 200, 1.0, true},
    // Too narrow beside the boxes, yet the boxes take a line of their own.
    {250, 0, 150, 200, 1.0, true},
    {248, 0, 150, 200, 1.0, false},
    // The margins grow with the screen's scale.
    {456, 0, 150, 200, 1.5, false},
    {510, 0, 150, 200, 1.5, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FieldButtonsWithText(c.A, c.T, c.W, c.R, c.Scale), c.WithText)
      << c.A << " " << c.Scale;
}

TEST_F(ContGroupEditDialogTest, TheModuleOpensGroupsHereAndFileNewMakesOne)
{
  const int64_t ID = StoreGroup("Linked");
  // Asked for a contact, a group's id still opens the group's editor.
  FForm->EditItem(itContact, false, nullptr, QString(), ID);
  Settle();
  auto* Open = qobject_cast<TContGroupEditDialog*>(FForm->FindItemWindow(ID));
  ASSERT_NE(Open, nullptr);
  EXPECT_EQ(StoredGroupValue(ID, GroupName), Open->PersonalSG->Value(Row(*Open, GroupName)));
  // Removes the editor of the stored group, so that the search below is about the one the menu
  // command opens.
  delete Open;
  auto* New = FForm->findChild<QAction*>("InsertContactGroup");
  ASSERT_NE(New, nullptr);
  New->trigger();
  Settle();
  int Editors = 0;
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (auto* Editor = qobject_cast<TContGroupEditDialog*>(Window))
      Editors += Editor->GroupId() != ID && Rows("Groups", Editor->GroupId()) == 0 ? 1 : 0;
  EXPECT_EQ(Editors, 1);
}

// The changes made in the field list reach the database when the group editor is confirmed, not
// when the list is. One field is deleted and one added, so the row count must end where it began.
TEST_F(ContGroupEditDialogTest, TheFieldListAddsARowAtTheEndAndDropsADeletedFieldsRowKeepingTheValues)
{
  const int32_t Old = AddGroupField("Old");
  const int32_t Gone = AddGroupField("Gone");
  const int64_t ID = StoreGroup("Crew", 0, 0, {{Old, "kept"}});
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(ID);
  // This local hides the helper Rows for the rest of the test.
  const int Rows = Dialog->PersonalSG->FieldRowCount();
  // Two handlers are nested: the inner one is registered from within the field list, just before
  // its Add button opens the field dialog.
  WhenShown<TContFieldsDialog>([Gone](TContFieldsDialog* List) {
    for (QTreeWidgetItemIterator Node(List->FieldsVT); *Node; ++Node)
      if (TContFieldsDialog::NodeField(*Node) == Gone)
        List->FieldsVT->setCurrentItem(*Node);
    // Called directly so that the buttons match the newly chosen item before the deletion.
    List->UpdateButtons();
    List->DeleteBtnClick();
    // Adding a field after the deletion lists the fields again: the deleted one stays away.
    WhenShown<TContFieldDialog>([](TContFieldDialog* Field) {
      Field->NameCB->setEditText("New");
      Field->SelectTypeEntry(TContFieldDialog::teText);
      Field->OKBtn->click();
    });
    List->AddBtn->click();
    List->OKBtn->click();
  });
  Dialog->EditField->trigger();
  Settle();
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  EXPECT_TRUE(Dialog->FieldsChanged());
  EXPECT_EQ(Grid.FieldRowCount(), Rows);
  EXPECT_EQ(Row(*Dialog, Gone), -1);
  EXPECT_EQ(Grid.item(Grid.FieldRowCount() - 1, 0)->text(), "New");
  // The rows were rebuilt after the list closed; the values the group already had must have come
  // through that.
  EXPECT_EQ(Grid.Value(Row(*Dialog, Old)), "kept");
  EXPECT_EQ(Grid.Value(Row(*Dialog, GroupName)), "Crew");
  Dialog->OKBtn->click();
  Settle();
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from ContactFields where idField=:P0", Gone), 0);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from ContactFields where Name='New' and GrIndex<0"), 1);
  EXPECT_EQ(StoredGroupValue(ID, Old), "kept");
  EXPECT_EQ(StoredGroupValue(ID, GroupName), "Crew");
}

// The limit counts bytes in UTF-8, not characters: 65536 bytes are reached here with 32768
// characters. On No the window stays open and the notes remain unstored.
TEST_F(ContGroupEditDialogTest, NotesUpTo65535BytesStoreAtOnceLongerOnesAsk)
{
  const struct
  {
    int Bytes;
    int Answer;
    bool Asked;
    bool Stored;
  } cases[] = {{65535, IDYES, false, true}, {65536, IDNO, true, false}, {65536, IDYES, true, true}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Bytes);
    const int64_t ID = StoreGroup("Long");
    QPointer<TContGroupEditDialog> Dialog = OpenGroup(ID);
    // Two bytes a character in UTF-8, and an "a" for an odd count.
    const QString Notes = QString(c.Bytes / 2, QChar(0xE9)) + (c.Bytes % 2 ? "a" : "");
    ASSERT_EQ(Notes.toUtf8().size(), c.Bytes);
    Dialog->NotesMem->SetText(Notes);
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {c.Answer};
    Dialog->OKBtn->click();
    Settle();
    EXPECT_EQ(FPrompt.Messages == QStringList{GetLangStr(628)}, c.Asked);
    EXPECT_EQ(Dialog.isNull(), c.Stored);
    TContactList Groups(DB(), 0, false, true);
    Groups.Load(QString::number(ID));
    ASSERT_EQ(Groups.Count(), 1);
    EXPECT_EQ(!Groups.Items(0)->GetNotesHTML().isEmpty(), c.Stored);
    // Needed for the case answered with No, where the editor is still open.
    delete Dialog.data();
  }
}

// The second pass unticks the box and expects everything to be usable again. Modified stays true
// even then, although the box is back where it started.
TEST_F(ContGroupEditDialogTest, TheReadOnlyBoxLocksTheGroupsEditorsAndCommands)
{
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(StoreGroup("Locked"));
  EXPECT_FALSE(Dialog->Modified());
  for (const bool Ticked : {true, false})
  {
    SCOPED_TRACE(Ticked);
    Dialog->ReadOnlyCB->setChecked(Ticked);
    EXPECT_EQ(Dialog->Locked(), Ticked);
    EXPECT_EQ(Dialog->PersonalSG->ReadOnly(), Ticked);
    EXPECT_EQ(Dialog->NotesMem->RichViewEdit->isReadOnly(), Ticked);
    EXPECT_EQ(Dialog->DeleteBtn->isEnabled(), !Ticked);
    EXPECT_EQ(Dialog->StatusCB->isEnabled(), !Ticked);
    EXPECT_EQ(Dialog->AddField->isEnabled(), !Ticked);
    EXPECT_EQ(Dialog->EditField->isEnabled(), !Ticked);
    EXPECT_EQ(Dialog->GroupMembFrame1->SelectBtn->isEnabled(), !Ticked);
    EXPECT_TRUE(Dialog->Modified());
  }
}

TEST_F(ContGroupEditDialogTest, TheRelatedPageLoadsWhenShownWithTheGroupsAddresses)
{
  QPointer<TContGroupEditDialog> Dialog =
    OpenGroup(StoreGroup("Mail", 0, 0, {{83, "Team@Example.org"}, {84, "www.example.org"}}));
  // The links are loaded on the first visit to their page, not with the window. Going back to the
  // main page must not load them again, so the count is still 1 at the end.
  EXPECT_EQ(Dialog->LinksLoads, 0);
  EXPECT_TRUE(Dialog->SaveAndNewBtn->isVisibleTo(Dialog));
  Dialog->ReferencesTabBtn->click();
  Settle();
  EXPECT_EQ(Dialog->LinksLoads, 1);
  // The address comes back in lower case, and the web address in field 84 is not among the e-mail
  // addresses.
  EXPECT_EQ(Dialog->RelatedEmails(), "team@example.org");
  EXPECT_TRUE(Dialog->ReferencesTabBtn->isChecked());
  EXPECT_FALSE(Dialog->MainTabBtn->isChecked());
  // Save and new makes no sense beside another item's links.
  EXPECT_FALSE(Dialog->SaveAndNewBtn->isVisibleTo(Dialog));
  Dialog->MainTabBtn->click();
  EXPECT_TRUE(Dialog->SaveAndNewBtn->isVisibleTo(Dialog));
  EXPECT_EQ(Dialog->LinksLoads, 1);
}

TEST_F(ContGroupEditDialogTest, TheNextEditorOpensAtTheSizeTheLastOneWasGiven)
{
  QPointer<TContGroupEditDialog> First = OpenGroup(StoreGroup("First"));
  First->resize(710, 530);
  Settle();
  // Closing is what hands the size on; the second editor is opened only after the first has gone.
  First->close();
  Settle();
  ASSERT_TRUE(First.isNull());
  QPointer<TContGroupEditDialog> Second = OpenGroup(StoreGroup("Second"));
  EXPECT_EQ(Second->size(), QSize(710, 530));
}

// The result tells whether the group was stored, not which button was used: Cancel followed by Yes
// also returns true.
TEST_F(ContGroupEditDialogTest, TheModalEditorAnswersWhetherTheUserStoredWithoutSaveAndNew)
{
  const struct
  {
    const char* Name;
    int Answer;  // of the close question Cancel asks after a change
    bool OK;
    bool Stored;
  } cases[] = {{"OK", IDYES, true, true}, {"Cancel, No", IDNO, false, false}, {"Cancel, Yes", IDYES, false, true}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    const int64_t ID = StoreGroup("Old");
    FPrompt.MessageAnswers = {c.Answer};
    // Starts as true so that the check below fails if the handler never ran.
    bool SaveAndNewOffered = true;
    // Registered first, because EditItemModal does not return until the editor closes. For the
    // same reason the handler may refer to locals of this loop.
    WhenShown<TContGroupEditDialog>([&c, &SaveAndNewOffered](TContGroupEditDialog* Dialog) {
      SaveAndNewOffered = Dialog->SaveAndNewBtn->isEnabled();
      TypeName(*Dialog, "");
      QTest::keyClick(NameEditor(*Dialog), Qt::Key_End);
      QTest::keyClicks(NameEditor(*Dialog), "New");
      (c.OK ? Dialog->OKBtn : Dialog->CancelBtn)->click();
    });
    EXPECT_EQ(FForm->EditItemModal(itContGroup, false, QString(), ID), c.Stored);
    EXPECT_FALSE(SaveAndNewOffered);
    EXPECT_EQ(StoredGroupValue(ID, GroupName), c.Stored ? "OldNew" : "Old");
  }
}

// Three settings decide the entries. "Shared" needs both a default read access other than -1 and
// more than one user; the server case adds text 3464 as a fourth entry.
TEST_F(ContGroupEditDialogTest, SharingWithChosenUsersIsOfferedOnlyWithDefaultUsersAndMoreUsersThanOne)
{
  const struct
  {
    const char* Name;
    int64_t DefaultRead;
    bool MultiUser;
    bool Networked;
    QStringList Entries;
  } cases[] = {
    {"one user", -1, false, false, {"Public", "Private"}},
    {"default users, one user", 6, false, false, {"Public", "Private"}},
    {"all users by default", -1, true, false, {"Public", "Private"}},
    {"default users, more users", 6, true, false, {"Public", "Private", "Shared"}},
    {"on a server", 6, true, true, {"Public", "Private", "Shared", GetLangStr(3464)}},
  };
  const int64_t ID = StoreGroup("Shared");
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    // Set before the editor is opened, as the list is read from the new window without further
    // steps.
    Access::DefReadAccess = c.DefaultRead;
    Access::MultiUser = c.MultiUser;
    Access::IsNetworked = c.Networked;
    QPointer<TContGroupEditDialog> Dialog = OpenGroup(ID);
    QStringList Entries;
    for (int i = 0; i < Dialog->StatusCB->count(); ++i)
      Entries << Dialog->StatusCB->itemText(i);
    EXPECT_EQ(Entries, c.Entries);
    // All cases use the same group, and opening an open group returns its existing window. Without
    // this the next case would look at the old list.
    delete Dialog.data();
  }
}

TEST_F(ContGroupEditDialogTest, ShiftTabInTheNotesGoesBackToTheGridsLastRow)
{
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(StoreGroup("Keys"));
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  // Starts at the first row, so that arriving at the last one can come only from the key.
  Grid.setCurrentCell(0, 1);
  Settle();
  // Qt reports Shift+Tab as Key_Backtab, so the test sends that key and not Key_Tab with Shift.
  QTest::keyClick(Dialog->NotesMem->RichViewEdit, Qt::Key_Backtab, Qt::ShiftModifier);
  Settle();
  EXPECT_EQ(Grid.currentRow(), Grid.FieldRowCount() - 1);
}

// Complements the failure above: here the refusal comes late, when the group and its file have
// already been written, so both must be taken back. The file must then still be pending, for the
// second OK has to write it.
TEST_F(ContGroupEditDialogTest, ANewGroupsFilesAreWrittenWithItAlsoByTheOKAfterARefusedStore)
{
  // The vault refuses to expand the parent, which is written after the group and its files.
  ASSERT_NO_FATAL_FAILURE(RefuseWrites("GroupUserData", "new.Expanded = 1"));
  const int64_t Parent = StoreGroup("Parent");
  // Switched on after the parent is stored, so that only the editor's own writes can meet the
  // refusal.
  SetRefusing(true);
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(0, Parent);
  const int64_t ID = Dialog->GroupId();
  TypeName(*Dialog, "Team");
  TAttachmFrame2& Strip = *Dialog->AttachmFilesFrame1;
  EXPECT_EQ(Strip.parentWidget(), Dialog->PersonalTS);
  EXPECT_EQ(Dialog->PersonalTS->layout()->indexOf(&Strip), Dialog->PersonalTS->layout()->count() - 1);
  AddThrough(Strip, FileNamed("plan.txt"));
  ASSERT_EQ(Strip.Chips().size(), 1);
  // The strip shows the file at once, but a group that is not stored yet has no attachment in the
  // database.
  EXPECT_EQ(Attachments(ID), 0);
  Dialog->OKBtn->click();
  Settle();
  ASSERT_FALSE(Dialog.isNull());
  EXPECT_EQ(Rows("Groups", ID), 0);
  EXPECT_EQ(Attachments(ID), 0);
  SetRefusing(false);
  Dialog->OKBtn->click();
  Settle();
  EXPECT_TRUE(Dialog.isNull());
  EXPECT_EQ(StoredGroupValue(ID, GroupName), "Team");
  EXPECT_EQ(Attachments(ID), 1);
  EXPECT_EQ(DB().ReadFieldAsInteger("select Expanded from GroupUserDataView where idContact=:P0", Parent), 1);
}

TEST_F(ContGroupEditDialogTest, CancelOnANewGroupWritesNeitherItNorItsFiles)
{
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(0);
  const int64_t ID = Dialog->GroupId();
  TypeName(*Dialog, "Team");
  AddThrough(*Dialog->AttachmFilesFrame1, FileNamed("plan.txt"));
  // No to the close question: neither the group nor the file waiting with it may be written.
  FPrompt.MessageAnswers = {IDNO};
  Dialog->CancelBtn->click();
  Settle();
  EXPECT_TRUE(Dialog.isNull());
  EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(SaveGroupChangesText)});
  EXPECT_EQ(Rows("Groups", ID), 0);
  EXPECT_EQ(Attachments(ID), 0);
}

TEST_F(ContGroupEditDialogTest, WithTheListChosenTheStripHidesAndTheAttachmentsPageIsOffered)
{
  for (const bool List : {false, true})
  {
    SCOPED_TRACE(List);
    // Set before the editor is opened. True stands for the list, which gets a page of its own in
    // place of the strip.
    Params::MainForm.AttFullMode[Params::mContacts] = List;
    QPointer<TContGroupEditDialog> Dialog = OpenGroup(StoreGroup("Files"));
    // isVisible is true only when the window itself is shown, unlike isVisibleTo, which the tab
    // button is asked below.
    Dialog->show();
    Settle();
    EXPECT_EQ(Dialog->AttachmFilesFrame1->isVisible(), !List);
    EXPECT_EQ(Dialog->AttachmTabBtn->isVisibleTo(Dialog), List);
    delete Dialog.data();
  }
}

// Storing the group a second time leaves a copy of its former values in the history, and that copy
// is what the editor is opened on.
TEST_F(ContGroupEditDialogTest, AHistoryCopyShowsTheOldValuesLockedAndOKWritesNothing)
{
  const int64_t ID = StoreGroup("Before");
  {
    TContactList Groups(DB(), 0, false, true);
    Groups.Load(QString::number(ID));
    Groups.Items(0)->SetFieldByID(GroupName, "After");
    Groups.Items(0)->Store(false);
  }
  // The newest copy. Its own id, not the group's, is handed to the modal editor.
  const int32_t idHistory = DB().ReadFieldAsInteger("select max(idHistory) from HistGroupView where idContact=:P0", ID);
  ASSERT_GT(idHistory, 0);
  // Shows that the handler ran; without it a window that never appeared would let its checks pass
  // unnoticed.
  bool Checked = false;
  WhenShown<TContGroupEditDialog>([&Checked](TContGroupEditDialog* Dialog) {
    EXPECT_EQ(Dialog->PersonalSG->Value(Row(*Dialog, GroupName)), "Before");
    EXPECT_TRUE(Dialog->Locked());
    EXPECT_FALSE(Dialog->ReadOnlyCB->isEnabled());
    EXPECT_FALSE(Dialog->DeleteBtn->isEnabled());
    EXPECT_TRUE(Dialog->PersonalSG->ReadOnly());
    EXPECT_FALSE(Dialog->PersonalSG->FieldsBtnPan->isVisibleTo(Dialog));
    EXPECT_FALSE(Dialog->AddField->isEnabled());
    EXPECT_FALSE(Dialog->EditField->isEnabled());
    EXPECT_TRUE(Dialog->NotesMem->RichViewEdit->isReadOnly());
    EXPECT_FALSE(Dialog->GroupMembFrame1->SelectBtn->isEnabled());
    EXPECT_TRUE(Dialog->AttachmFilesFrame1->ReadOnly());
    Checked = true;
    Dialog->OKBtn->click();
  });
  // OK answers true although nothing is stored. The checks below show that the group keeps "After"
  // and that no second history copy is added.
  EXPECT_TRUE(EditContactGroupModal(*FForm, false, true, idHistory));
  EXPECT_TRUE(Checked);
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
  EXPECT_EQ(StoredGroupValue(ID, GroupName), "After");
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from HistGroupView where idContact=:P0", ID), 1);
}

TEST_F(ContGroupEditDialogTest, TheStatusBoxesItemsAreSevenPixelsLowerThanTheToolBar)
{
  QPointer<TContGroupEditDialog> Dialog = OpenGroup(StoreGroup("Status"));
  // The height is asked of the delegate for the first entry, so the list need not be opened.
  const QModelIndex First = Dialog->StatusCB->model()->index(0, 0);
  EXPECT_EQ(Dialog->StatusCB->itemDelegate()->sizeHint(QStyleOptionViewItem(), First).height(),
            Dialog->TagToolBar->sizeHint().height() - 7);
  delete Dialog.data();
}
