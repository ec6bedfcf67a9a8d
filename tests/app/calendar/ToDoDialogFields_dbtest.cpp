/*
 * Drives the to-do editor's custom fields against a real vault and checks both what the grid shows
 * and what the database holds afterwards. Helpers put field definitions and to-dos straight into
 * the vault; a test then opens the editor, acts on its grid or buttons, and saves, cancels or
 * deletes the window. The results are read back with SQL or freshly loaded lists, so a value that
 * only the window remembers cannot pass for a stored one. Questions to the user are answered from
 * FPrompt, whose answers have to be set before the action that asks.
 */
#include "ToDoDialogFixture.h"

#include "controls/tabs/PageControl.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/LangStr.h"
#include "foundation/db/StatementCloser.h"
#include "app/calendar/ParticipantsBox.h"
#include "model/items/PackedFields.h"
#include "model/mail/MailAccount.h"
#include "model/types/Participant.h"
#include "services/sendmail/MeetingInvites.h"
#include "model/types/TaskField.h"
#include "relations/dialogs/ContFieldDialog.h"
#include "relations/dialogs/FieldsGrid.h"

#include <QListWidget>
#include <optional>

// The to-do editor's custom fields: the row of each kind, the commands on the definitions and
// what saving writes.
namespace
{
class ToDoFieldsTest : public ToDoDialogTest
{
protected:
  // A to-do field definition in the vault; its id.
  int32_t AddDefinition(const QString& name, TFieldType kind, const QStringList& values = {})
  {
    // The list is local, so the id is taken after Store() and before the list goes out of scope;
    // callers keep only the number.
    TTaskFieldList fields(DB(), itToDo);
    TBaseField* field = fields.Items(fields.AddNewField(name));
    field->SetType(kind);
    for (const QString& value : values)
      field->GetValues().Add(value);
    fields.Store(false);
    return field->GetidField();
  }
  // A stored to-do with a value in a field (by its shown text).
  int64_t StoreToDoWith(int32_t idField, const QString& value)
  {
    // Each call adds another to-do titled "Plan", so calling this in a loop leaves several holders
    // of the same field's value behind.
    TToDoList toDos(DB());
    TToDo* toDo = toDos.AddNew();
    toDo->SetTitle("Plan");
    toDo->SetFieldByID(idField, value);
    toDo->Store(false);
    return toDo->GetidItem();
  }
  // The value the to-do's row packs for the field; none when it packs none.
  std::optional<QString> Packed(int64_t id, int32_t idField)
  {
    // None is returned both for a missing row and for a row without a record for this field. A
    // test that has to know whether the to-do itself exists must check that separately.
    TSQL& sql = DB().ExecReadSQL(
      QStringLiteral("select FieldsData,FieldsData2 from ToDos where idToDo=%1").arg(QString::number(id)));
    // Closes the statement on all three ways out, including the return from inside the loop.
    TStatementCloser closer(sql);
    if (sql.Eof())
      return std::nullopt;
    // The two columns are joined before unpacking, because the packed records are read as one run
    // of bytes.
    for (const TPackedField& record : UnpackFields(sql.Fields(0).AsBytes() + sql.Fields(1).AsBytes()))
      if (record.idField == idField)
        return QString::fromUtf8(record.Value);
    return std::nullopt;
  }
  int Definitions(int32_t idField)
  {
    return DB().ReadFieldAsInteger("select count(*) from TaskFields where idField=:P0", idField);
  }
  // Adds a field in the window through the field dialog: its name, kind and choices.
  void AddInWindow(TToDoDialog& dialog, const QString& name, int typeEntry, const QStringList& values = {})
  {
    // Set up before the click, because the field dialog is filled in from this handler once it
    // appears. The arguments are captured by value, so the handler does not depend on when it
    // runs.
    WhenShown<TContFieldDialog>([name, typeEntry, values](TContFieldDialog* field) {
      field->NameCB->setEditText(name);
      field->SelectTypeEntry(typeEntry);
      for (const QString& value : values)
        field->ValuesLB->addItem(value);
      // The name and choices were set from code, so the buttons are brought up to date first;
      // click() on a disabled button does nothing.
      field->UpdateButtons();
      field->OKBtn->click();
    });
    dialog.AddFieldBtn->click();
    Settle();
  }
};
}  // namespace

// Shown text and stored value differ by kind: a switched yes/no shows "Yes" and stores "1", a
// ticked check box shows "1" and stores "Ticked", and a list entry shows and stores the same "M".
// A yes/no on its second word and an unticked box pack no record at all. Each case edits a new
// to-do, so no value carries over from the one before.
TEST_F(ToDoFieldsTest, EachKindShowsItsValueAndStoresWhatItsRowHolds)
{
  // A ticked check box stores piece 0 of this text.
  TTestLanguage texts{{}, {{27, "Ticked|Not ticked"}}};
  const int32_t billable = AddDefinition("Billable", ftYesNo, {"Yes", "No"});
  const int32_t paid = AddDefinition("Paid", ftCheckBox);
  const int32_t size = AddDefinition("Size", ftComboBox, {"S", "M", "L"});
  const struct
  {
    const char* Name;
    int32_t Field;
    std::function<void(TFieldsGrid&, int row)> Act;
    QString Shown;
    // No value means that the row packs no record for the field, which is not the same as an empty
    // stored text.
    std::optional<QString> Stored;
  } cases[] = {
    {"yes/no untouched shows its second word", billable, [](TFieldsGrid&, int) {}, "No", std::nullopt},
    {"Space switches yes/no to its first word", billable,
     [](TFieldsGrid& grid, int) { QTest::keyClick(&grid, Qt::Key_Space); }, "Yes", "1"},
    {"Space twice is back to the second word, nothing stored", billable,
     [](TFieldsGrid& grid, int) {
       QTest::keyClick(&grid, Qt::Key_Space);
       QTest::keyClick(&grid, Qt::Key_Space);
     },
     "No", std::nullopt},
    {"an unticked check box stores nothing", paid, [](TFieldsGrid&, int) {}, "", std::nullopt},
    {"Space ticks the check box: piece 0 of its text", paid,
     [](TFieldsGrid& grid, int) { QTest::keyClick(&grid, Qt::Key_Space); }, "1", "Ticked"},
    {"a chosen entry of a list", size, [](TFieldsGrid& grid, int row) { grid.Combo(row)->setCurrentIndex(1); }, "M",
     "M"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    QPointer<TToDoDialog> dialog = OpenNew({});
    TFieldsGrid& grid = *dialog->UserFieldsSG;
    dialog->ShowPage(dialog->UserFieldsTS);
    const int row = grid.RowOfField(c.Field);
    ASSERT_GE(row, 0);
    // Column 1 holds the values and column 0 the names. The cell is made current so that the Space
    // key sent to the grid acts on this field.
    grid.setCurrentCell(row, 1);
    c.Act(grid, row);
    EXPECT_EQ(grid.Value(row), c.Shown);
    ASSERT_TRUE(dialog->OKBtnClick());
    // The id is asked of the window after saving, so the window has to be still there; it is
    // deleted only after this check.
    EXPECT_EQ(Packed(dialog->ToDoId(), c.Field), c.Stored);
    delete dialog.data();
  }
}

// The order of the cases matters: the unused case runs first, while no to-do holds a value. Each
// window is cancelled, so the definition survives and the next case again starts with one row.
TEST_F(ToDoFieldsTest, DeletingAFieldAsksOnlyWhenAToDoHoldsAValueAndTheLastRowHidesTheGrid)
{
  const int32_t note = AddDefinition("Note", ftText);
  const struct
  {
    const char* Name;
    bool Used;
    int Answer;  // 0: not asked
    bool Deleted;
  } cases[] = {
    {"unused: deleted without a question", false, 0, true},
    {"used, No: the row stays", true, IDNO, false},
    {"used, Yes: deleted", true, IDYES, true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    // The condition itself stores the to-do, and only in the cases marked as used. The value
    // belongs to a different to-do from the one opened below, so the question depends on the vault
    // and not on the open window.
    if (c.Used && Packed(StoreToDoWith(note, "kept"), note) != "kept")
      FAIL() << "the fixture's value was not stored";
    QPointer<TToDoDialog> dialog = OpenNew({});
    TFieldsGrid& grid = *dialog->UserFieldsSG;
    ASSERT_EQ(grid.FieldRowCount(), 1);
    EXPECT_FALSE(grid.isHidden());
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {c.Answer};
    grid.setCurrentCell(0, 1);
    dialog->DelFieldBtnClick();
    // IDNO and IDYES are both nonzero, so any real answer stands for exactly one question and 0
    // for none.
    EXPECT_EQ(FPrompt.Messages.size(), c.Answer ? 1 : 0);
    EXPECT_EQ(grid.FieldRowCount(), c.Deleted ? 0 : 1);
    EXPECT_EQ(grid.isHidden(), c.Deleted);
    EXPECT_EQ(dialog->FieldsChanged(), c.Deleted);
    if (c.Deleted)
    {
      // Adding a field after the last one was deleted must bring the hidden grid back.
      AddInWindow(*dialog, "Again", TContFieldDialog::teText);
      EXPECT_EQ(grid.FieldRowCount(), 1);
      EXPECT_FALSE(grid.isHidden());
    }
    // Nothing reaches the vault without saving.
    dialog->CancelBtn->click();
    // Lets the cancelled window finish going away; the QPointer turns null only once the window is
    // destroyed.
    Settle();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(Definitions(note), 1);
  }
}

// The cancelled pass has to come first. A field stored by an earlier saved pass would already have
// a row in the next window, and the count of one row would fail.
TEST_F(ToDoFieldsTest, AListFieldAddedInTheWindowIsStoredWithTheToDoOnlyWhenSaved)
{
  for (const bool save : {false, true})
  {
    SCOPED_TRACE(save ? "saved" : "cancelled");
    const int before = DB().ReadFieldAsInteger("select count(*) from TaskFields");
    QPointer<TToDoDialog> dialog = OpenNew({});
    TFieldsGrid& grid = *dialog->UserFieldsSG;
    AddInWindow(*dialog, "Size", TContFieldDialog::teList, {"S", "M"});
    ASSERT_EQ(grid.FieldRowCount(), 1);
    ASSERT_NE(grid.Combo(0), nullptr);
    grid.Combo(0)->setCurrentIndex(1);
    // The new field has an id before anything is saved. It and the to-do's id are read now because
    // the window is gone when the vault is checked.
    const int32_t size = grid.RowField(0);
    const int64_t id = dialog->ToDoId();
    if (save)
    {
      ASSERT_TRUE(dialog->OKBtnClick());
    }
    delete dialog.data();
    EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from TaskFields"), before + (save ? 1 : 0));
    EXPECT_EQ(Definitions(size), save ? 1 : 0);
    // Entry 1 of "S", "M" is "M". After the cancelled pass the to-do has no row, so nothing is
    // found for it either.
    EXPECT_EQ(Packed(id, size), save ? std::optional<QString>("M") : std::nullopt);
  }
  // The next window shows the stored field with its choices.
  QPointer<TToDoDialog> dialog = OpenNew({});
  ASSERT_EQ(dialog->UserFieldsSG->FieldRowCount(), 1);
  EXPECT_EQ(dialog->UserFieldsSG->Combo(0)->count(), 2);
}

// "Old" is defined before "Kept", so deleting it moves the remaining field to another place while
// the to-do already holds a value. Changing a reminder in the same session checks that one save
// writes both kinds of edit.
TEST_F(ToDoFieldsTest, ADefinitionDeletedAndAReminderMovedInOneSessionAreBothStored)
{
  const int32_t old = AddDefinition("Old", ftText);
  const int32_t kept = AddDefinition("Kept", ftText);
  const int64_t id = StoreToDo(At(3, 5, 9, 0), {}, At(3, 5, 8, 45));
  {
    TToDoList toDos(DB());
    toDos.Load(QString::number(id));
    toDos.Items(0)->SetFieldByIDHTML(kept, "stays");
    toDos.Items(0)->Store(false);
  }
  TToDoDialog* dialog = Open(id);
  TFieldsGrid& grid = *dialog->UserFieldsSG;
  // The delete command works on the current row, so the row of "Old" is selected first. No to-do
  // holds a value in it, and so no answer is prepared.
  grid.setCurrentCell(grid.RowOfField(old), 1);
  dialog->DelFieldBtnClick();
  ASSERT_EQ(grid.RowOfField(old), -1);
  const TToDoDialog::TReminderRow& row = dialog->ReminderRows()[0];
  row.Time->SetTime(At(3, 5, 7, 30));
  // The handler is called directly, with the reminder's row number, to report the time just set
  // from 8:45 to 7:30.
  dialog->ReminderChange(0);
  ASSERT_TRUE(dialog->OKBtnClick());
  EXPECT_EQ(Definitions(old), 0);
  TToDoList toDos(DB());
  toDos.Load(QString::number(id));
  ASSERT_EQ(toDos.Count(), 1);
  ASSERT_EQ(toDos.Items(0)->GetReminders().Count(), 1);
  EXPECT_EQ(toDos.Items(0)->GetReminders().Items(0)->GetTime().ToQDateTime(),
            QDateTime(QDate(2026, 3, 5), QTime(7, 30)));
  EXPECT_EQ(toDos.Items(0)->GetFieldByIDHTML(kept), "stays") << "the values follow their fields' new places";
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from ToDos where idToDo=:P0", id), 1);
}

// Answering Cancel to the reply question must stop the save before either the new definition or
// the changed title is written. The same window is then saved with No as the answer, which shows
// that the edits were kept and not merely left unreported.
TEST_F(ToDoFieldsTest, CancelAtTheReplyQuestionLeavesTheDefinitionsAndTheRowAsTheyWere)
{
  {
    TMailAccountList accounts(DB());
    TMailAccount* account = accounts.AddNew();
    // The same address as the participant's below, while the organizer has another one: the to-do
    // is someone else's meeting to which this account is invited.
    account->GetDefIdentity()->SetEmail("me@example.com");
    account->Store(false);
    account->GetIdentities().Store(false);
  }
  SetCanSendMail([](TDB&) { return true; });
  int64_t id = 0;
  {
    TToDoList toDos(DB());
    TToDo* toDo = toDos.AddNew();
    toDo->SetTitle("Review");
    toDo->SetOrganizerEMail("chair@example.com");
    TParticipant* me = toDo->GetParticipants().AddNew();
    me->SetEmail("me@example.com");
    toDo->Store(false);
    id = toDo->GetidItem();
  }
  const int definitions = DB().ReadFieldAsInteger("select count(*) from TaskFields");
  QPointer<TToDoDialog> dialog = Open(id);
  AddInWindow(*dialog, "Size", TContFieldDialog::teText);
  QTest::keyClicks(dialog->TitleEd->RichViewEdit, " changed");
  // Accepting as participant 0, the only one, is the change that raises the reply question on
  // saving.
  dialog->ParticBox->ParticStatusChanged(0, tpsAccepted);
  FPrompt.MessageAnswers = {IDCANCEL};
  EXPECT_FALSE(dialog->OKBtnClick());
  EXPECT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from TaskFields"), definitions);
  EXPECT_EQ(DB().ReadFieldAsString("select Title from ToDos where idToDo=:P0", id), "Review");
  // The window keeps every edit, and a save after it writes them.
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->Modified());
  EXPECT_EQ(dialog->UserFieldsSG->FieldRowCount(), 1);
  FPrompt.MessageAnswers = {IDNO};
  EXPECT_TRUE(dialog->OKBtnClick());
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from TaskFields"), definitions + 1);
}

TEST_F(ToDoFieldsTest, ALinkInAValueOpensAtOnceOnlyForTheWebMailPhoneAndItems)
{
  const int32_t where = AddDefinition("Where", ftText);
  const struct
  {
    QString Value;
    int Answer;  // 0: not asked
    bool Opens;
  } cases[] = {
    {"https://example.org/plan", 0, true},
    {"mailto:ann@example.org", 0, true},
    {"file:///home/ann/.ssh/id_rsa", IDNO, false},
  };
  QStringList opened;
  // The hook notes what would be opened and reports success. It holds a reference to the local
  // list, so it has to be removed before the test returns.
  SetShellOpenHook([&opened](const QString& name) {
    opened << name;
    return true;
  });
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Value.toStdString());
    opened.clear();
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {c.Answer};
    TToDoDialog* dialog = Open(StoreToDoWith(where, c.Value));
    dialog->ShowPage(dialog->UserFieldsTS);
    Settle();
    TFieldsGrid& grid = *dialog->UserFieldsSG;
    const QRect cell = grid.visualItemRect(grid.item(grid.RowOfField(where), 1));
    // The double click lands 16 pixels from the cell's left edge, on the start of the text; the
    // middle of a wide cell could lie beyond the end of a short link.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 16, cell.center().y()));
    Settle();
    EXPECT_EQ(FPrompt.Messages.size(), c.Answer ? 1 : 0);
    EXPECT_EQ(opened.size(), c.Opens ? 1 : 0);
    delete dialog;
  }
  SetShellOpenHook({});
}

// The key goes to the editor laid over the cell, not to the grid, so the test covers the key being
// passed on from there: from row 0 to row 2, the last of three.
TEST_F(ToDoFieldsTest, PageDownInATextCellGoesToTheLastRow)
{
  for (const char* name : {"One", "Two", "Three"})
    AddDefinition(name, ftText);
  TToDoDialog* dialog = OpenNew({});
  TFieldsGrid& grid = *dialog->UserFieldsSG;
  dialog->ShowPage(dialog->UserFieldsTS);
  grid.setCurrentCell(0, 1);
  Settle();
  ASSERT_NE(grid.Overlay(0), nullptr);
  QTest::keyClick(grid.Overlay(0)->RichViewEdit, Qt::Key_PageDown);
  Settle();
  EXPECT_EQ(grid.currentRow(), 2);
}

// Each page button works as a switch between its page and the to-do page, and the Home button's
// checked state has to follow. The read-only state is set first and then cleared, so the commands
// are also seen to come back.
TEST_F(ToDoFieldsTest, ThePageButtonsSwitchPagesAndAReadOnlyToDoOffersNoFieldCommands)
{
  AddDefinition("Paid", ftCheckBox);
  TToDoDialog* dialog = OpenNew({});
  EXPECT_TRUE(dialog->HomeBtn->isChecked());
  const std::pair<QToolButton*, TZELKTabSheet*> pages[] = {
    {dialog->CustomBtn, dialog->UserFieldsTS},
    {dialog->AttachmentsBtn, dialog->AttachmTS},
    {dialog->RelatedBtn, dialog->ReferencesTS},
  };
  for (const auto& [button, page] : pages)
  {
    SCOPED_TRACE(button->objectName().toStdString());
    button->click();
    EXPECT_EQ(dialog->PageControl1->ActivePage(), page);
    EXPECT_TRUE(button->isChecked());
    EXPECT_FALSE(dialog->HomeBtn->isChecked());
    // Pressed again, a page's button goes back to the to-do.
    button->click();
    EXPECT_EQ(dialog->PageControl1->ActivePage(), dialog->ToDoTS);
    EXPECT_TRUE(dialog->HomeBtn->isChecked());
  }
  dialog->RelatedBtn->click();
  dialog->HomeBtn->click();
  EXPECT_EQ(dialog->PageControl1->ActivePage(), dialog->ToDoTS);
  for (const bool readOnly : {true, false})
  {
    SCOPED_TRACE(readOnly);
    dialog->ReadOnlyCB->setChecked(readOnly);
    // setChecked() does not emit clicked(), so the click handler is called by hand.
    dialog->ReadOnlyCBClick();
    EXPECT_EQ(dialog->AddFieldBtn->isEnabled(), !readOnly);
    EXPECT_EQ(dialog->EditFieldsBtn->isEnabled(), !readOnly);
    EXPECT_EQ(dialog->UserFieldsSG->ReadOnly(), readOnly);
    EXPECT_EQ(dialog->UserFieldsSG->CheckBox(0)->isEnabled(), !readOnly);
  }
}

TEST_F(ToDoFieldsTest, AnEmptyValueShowsItsPlaceholderUnlessItIsBeingTypedOrHasItsOwnControl)
{
  const int32_t note = AddDefinition("Note", ftText);
  const int32_t when = AddDefinition("When", ftDate);
  const int32_t paid = AddDefinition("Paid", ftCheckBox);
  const int32_t items = AddDefinition("Items", ftCheckList, {"A", "B"});
  const int64_t filled = StoreToDoWith(note, "written");
  TToDoDialog* dialog = OpenNew({});
  TFieldsGrid& grid = *dialog->UserFieldsSG;
  const QString value = GetLangStr(1988);
  // Comparing with an empty text would make the placeholder checks below pass without showing
  // anything.
  ASSERT_FALSE(value.isEmpty());
  EXPECT_EQ(grid.Placeholder(grid.RowOfField(note), 1), value);
  EXPECT_EQ(grid.Placeholder(grid.RowOfField(when), 1), value);
  EXPECT_EQ(grid.Placeholder(grid.RowOfField(paid), 1), "") << "its box shows the value";
  EXPECT_EQ(grid.Placeholder(grid.RowOfField(items), 1), "") << "a check list shows none";
  EXPECT_EQ(grid.Placeholder(grid.RowOfField(note), 0), "") << "a name is never empty here";
  // The focused grid's current cell is being typed into: no placeholder under the caret.
  dialog->ShowPage(dialog->UserFieldsTS);
  // Focus is needed as well as the current cell: the same date cell showed its placeholder above,
  // and must drop it only now.
  ASSERT_TRUE(GiveFocus(&grid));
  grid.setCurrentCell(grid.RowOfField(when), 1);
  EXPECT_EQ(grid.Placeholder(grid.RowOfField(when), 1), "");
  delete dialog;
  // A value shows itself.
  TToDoDialog* other = Open(filled);
  EXPECT_EQ(other->UserFieldsSG->Placeholder(other->UserFieldsSG->RowOfField(note), 1), "");
}
