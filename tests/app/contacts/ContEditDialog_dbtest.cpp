/*
 * Drives the contact editor's widgets and compares what they show with what the vault then holds.
 * Most tests open a dialog through the fixture's Open, type into rows found by field id, finish
 * with a button, a key or close, and read the result back through Stored, Rows or a query.
 * Questions are answered from FPrompt.MessageAnswers, which has to be filled before the action
 * that asks, and FPrompt.Messages records what was asked. Layouts, field definitions and the
 * Access and Params globals are likewise set before the dialog that depends on them opens.
 */
#include "app/contacts/ContEditDialog.h"

#include "ContEditFixture.h"
#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/contacts/ContactsModule.h"
#include "app/shell/MainForm.h"
#include "TestClock.h"
#include "controls/CheckListDialog.h"
#include "controls/DateFieldFrame.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/db/Database.h"
#include "foundation/net/NetServices.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/items/ItemAccess.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactList.h"
#include "relations/dialogs/FieldFrame.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The contact editor on the main window of a new vault: what a save writes (the contact, its
// membership, nothing on a failed or refused save), the close question, delete and restore,
// one window per contact, and the rows its sections show.
namespace
{
// Numbers of language strings. Prompts are compared with GetLangStr of these, so the tests do not
// depend on the wording.
constexpr int SaveChangesText = 16834;
constexpr int DeleteForGoodText = 203;
constexpr int LongNotesText = 628;

// Adds nothing to the fixture; the derived class gives these tests a suite name of their own.
class ContEditDialogTest : public ContEditFixture
{
};
}

TEST_F(ContEditDialogTest, ANewContactFromAGroupIsStoredWithItsMembershipOnlyWhenSaved)
{
  const int64_t Group = NewGroup("G");
  // Closed with No: neither the contact nor its membership.
  {
    // QPointer becomes null once the dialog is destroyed, which is how the tests tell a closed
    // window from one that stayed open.
    QPointer<TContEditDialog> Dialog = Open(0, Group);
    // A new contact has its id before anything is stored. It is read here because the dialog is
    // gone by the time the rows are counted.
    const int64_t ID = Dialog->ContactId();
    ASSERT_NE(ID, 0);
    Edit(*Dialog, 1)->setText("Ada");
    FPrompt.MessageAnswers = {IDNO};
    Dialog->close();
    Settle();
    EXPECT_TRUE(Dialog.isNull());
    // Comparing the whole list checks the text and also that the question came exactly once.
    EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(SaveChangesText)});
    EXPECT_EQ(Rows("ContactEditView", ID), 0);
    EXPECT_EQ(Rows("Assignees", ID), 0);
  }
  // OK: the contact with its value and one membership row.
  QPointer<TContEditDialog> Dialog = Open(0, Group);
  const int64_t ID = Dialog->ContactId();
  Edit(*Dialog, 1)->setText("Ada");
  Dialog->OKBtn->click();
  Settle();
  EXPECT_TRUE(Dialog.isNull());
  EXPECT_EQ(Rows("ContactEditView", ID), 1);
  EXPECT_EQ(Stored(ID, 1), "Ada");
  EXPECT_EQ(Rows("Assignees", ID), 1);
  // For a membership row, idTask holds the id of the group and idContact that of the member.
  EXPECT_EQ(DB().ReadFieldAsInt64("select idTask from Assignees where idContact=:P0", ID), Group);
}

TEST_F(ContEditDialogTest, AnIdTheVaultDoesNotHoldIsKeptWhenSaved)
{
  // An id 1000 above the one just handed out, so no contact has it. The editor must treat it as a
  // new contact under that id and not assign another.
  const int64_t Free = NewContact("Taken") + 1000;
  QPointer<TContEditDialog> Dialog = Open(Free);
  EXPECT_EQ(Dialog->ContactId(), Free);
  Edit(*Dialog, 1)->setText("Bo");
  Dialog->OKBtn->click();
  Settle();
  EXPECT_EQ(Stored(Free, 1), "Bo");
}

TEST_F(ContEditDialogTest, OpeningAnOpenContactAgainBringsItsWindowBack)
{
  const int64_t ID = NewContact("Ada");
  TContEditDialog* First = Open(ID);
  // The window count catches a second editor being created even when Open returns the first one.
  const int Windows = QApplication::topLevelWidgets().size();
  EXPECT_EQ(Open(ID), First);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), Windows);
}

TEST_F(ContEditDialogTest, TheCloseQuestionFollowsTheWayTheWindowIsClosed)
{
  // The changed contact closed by the Cancel button expects no question but still has IDYES
  // waiting: if it did ask, Eve would be stored and the value check would fail as well.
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
    {"untouched, Esc", false, Qt::Key_Escape, IDYES, false, true, "Ada"},
    {"changed, Cancel button", true, 0, IDYES, false, true, "Ada"},
    {"changed, Esc, Cancel", true, Qt::Key_Escape, IDCANCEL, true, false, "Ada"},
    {"changed, Esc, No", true, Qt::Key_Escape, IDNO, true, true, "Ada"},
    {"changed, Esc, Yes", true, Qt::Key_Escape, IDYES, true, true, "Eve"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    const int64_t ID = NewContact("Ada");
    QPointer<TContEditDialog> Dialog = Open(ID);
    if (c.Change)
      Edit(*Dialog, 1)->setText("Eve");
    // FPrompt lives through the whole loop, so the messages of the case before are dropped first.
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {c.Answer};
    if (c.Key)
      QTest::keyClick(Dialog.data(), Qt::Key(c.Key));
    else
      Dialog->CancelBtn->click();
    Settle();
    EXPECT_EQ(!FPrompt.Messages.isEmpty(), c.Asked);
    EXPECT_EQ(Dialog.isNull(), c.Closed);
    EXPECT_EQ(Stored(ID, 1), c.Value);
    // Only the case answered with IDCANCEL leaves the window open, and it is removed here before
    // the next one. For the others the pointer is null and delete does nothing.
    delete Dialog.data();
  }
}

TEST_F(ContEditDialogTest, CtrlEnterSaves)
{
  const int64_t ID = NewContact("Ada");
  QPointer<TContEditDialog> Dialog = Open(ID);
  Edit(*Dialog, 2)->setText("Lovelace");
  QTest::keyClick(Dialog.data(), Qt::Key_Return, Qt::ControlModifier);
  Settle();
  EXPECT_TRUE(Dialog.isNull());
  EXPECT_EQ(Stored(ID, 2), "Lovelace");
}

TEST_F(ContEditDialogTest, NotesUpTo65535BytesSaveAtOnceLongerOnesAsk)
{
  const struct
  {
    int Bytes;
    int Answer;
    bool Asked;
    bool Saved;
  } cases[] = {{65535, IDYES, false, true}, {65536, IDNO, true, false}, {65536, IDYES, true, true}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Bytes);
    const int64_t ID = NewContact("Ada");
    QPointer<TContEditDialog> Dialog = Open(ID);
    // Two bytes a character in UTF-8, and an "a" for an odd count.
    const QString Notes = QString(c.Bytes / 2, QChar(0xE9)) + (c.Bytes % 2 ? "a" : "");
    // For 65535 there are 32767 two-byte characters, 65534 bytes, and the "a" adds the last one;
    // 65536 is 32768 such characters. The text has about half as many characters as bytes, so a
    // limit counted in characters would not ask at either length.
    ASSERT_EQ(Notes.toUtf8().size(), c.Bytes);
    Dialog->NotesMem->SetText(Notes);
    // Field 2 starts empty and serves as the witness of the save: it still reads empty when the
    // question is answered with No.
    Edit(*Dialog, 2)->setText("Lovelace");
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {c.Answer};
    Dialog->OKBtn->click();
    Settle();
    EXPECT_EQ(FPrompt.Messages == QStringList{GetLangStr(LongNotesText)}, c.Asked);
    EXPECT_EQ(Stored(ID, 2), c.Saved ? "Lovelace" : "");
    delete Dialog.data();
  }
}

TEST_F(ContEditDialogTest, DeleteAsksAndIsFinalOnlyOnYes)
{
  for (const int Answer : {IDNO, IDYES})
  {
    const int64_t ID = NewContact("Doomed");
    QPointer<TContEditDialog> Dialog = Open(ID);
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {Answer};
    Dialog->DeleteBtn->click();
    Settle();
    EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(DeleteForGoodText)});
    EXPECT_EQ(Rows("ContactEditView", ID), Answer == IDYES ? 0 : 1) << Answer;
    EXPECT_EQ(Dialog.isNull(), Answer == IDYES) << Answer;
    // After No the editor is still open and has to be removed here; after Yes the pointer is
    // already null.
    delete Dialog.data();
  }
  // A new contact has nothing to delete.
  QPointer<TContEditDialog> Dialog = Open(0);
  EXPECT_FALSE(Dialog->DeleteBtn->isEnabled());
}

TEST_F(ContEditDialogTest, TheSectionsShowTheFirstPhoneEMailAndAddressAndAPhoneItsDialButton)
{
  const int64_t ID = NewContact("Ada");
  QPointer<TContEditDialog> Dialog = Open(ID);
  // Only field 1 has a value, so the rows of fields 2, 3, 5 and 6 show by default and not because
  // they are filled.
  const struct
  {
    TContEditDialog::TSection Section;
    int32_t Field;
  } shown[] = {
    {TContEditDialog::fsNames, 1},       {TContEditDialog::fsNames, 2},       {TContEditDialog::fsPhones, 3},
    {TContEditDialog::fsInternet, 5}, {TContEditDialog::fsAddresses, 6},
  };
  for (const auto& s : shown)
  {
    TFFField* Row = Dialog->Section(s.Section)->FindFieldWithID(s.Field);
    ASSERT_TRUE(Row) << s.Field;
    EXPECT_TRUE(Row->FVisible) << s.Field;
  }
  TFieldFrame* Other = Dialog->Section(TContEditDialog::fsOther);
  ASSERT_GT(Other->FieldsCount(), 0);
  EXPECT_TRUE(Other->GetFields(0)->FVisible);

  // The dial button shows while the phone holds a number and dials it as typed.
  QLineEdit* Phone = Edit(*Dialog, 3);
  ASSERT_TRUE(Phone);
  // Without a number the button may be missing or hidden, and both pass. isVisibleTo asks whether
  // it would show if Phone did, so the answer does not depend on the window being on screen.
  EXPECT_FALSE(Dialog->DialButton(3) && Dialog->DialButton(3)->isVisibleTo(Phone));
  Phone->setText("+49 (30) 123-45");
  ASSERT_TRUE(Dialog->DialButton(3));
  EXPECT_TRUE(Dialog->DialButton(3)->isVisibleTo(Phone));
  QStringList Opened;
  SetShellOpenHook([&Opened](const QString& Name) {
    Opened << Name;
    return true;
  });
  Dialog->DialButton(3)->click();
  // The hook holds a reference to the local Opened, so it is removed before that list goes out of
  // scope.
  SetShellOpenHook({});
  // The number goes out with its spaces, brackets and hyphen, behind the tel: prefix.
  EXPECT_EQ(Opened, QStringList{"tel:+49 (30) 123-45"});
  Phone->clear();
  EXPECT_FALSE(Dialog->DialButton(3)->isVisibleTo(Phone));
}

TEST_F(ContEditDialogTest, TheNewContactCommandOpensTheEditorOnlyWhileTheSettingsOfferContacts)
{
  QAction* Command = FForm->findChild<QAction*>("InsertContact");
  ASSERT_TRUE(Command);
  // The switched-off pass comes first because nothing closes the editor opened by the other one,
  // and it would be counted in any pass that followed.
  for (const bool Offered : {false, true})
  {
    Params::Options.EnabledModules[Params::mContacts] = Offered;
    // The passwords edition shows no contact command in the menu, tool bar or tray.
    FForm->UpdateActions();
    EXPECT_EQ(Command->isVisible(), Offered) << Offered;
    Command->trigger();
    Settle();
    // The command hands back no pointer to its editor, so the open ones are counted among the
    // application's top-level windows.
    int Editors = 0;
    for (QWidget* Window : QApplication::topLevelWidgets())
      Editors += qobject_cast<TContEditDialog*>(Window) != nullptr;
    EXPECT_EQ(Editors, Offered ? 1 : 0) << Offered;
  }
}

TEST_F(ContEditDialogTest, TheModalEditorAnswersWhetherTheUserSaved)
{
  for (const bool Save : {false, true})
  {
    const int64_t ID = NewContact("Ada");
    // EditItemModal returns only after the editor has closed, so the steps to take inside it are
    // registered beforehand.
    WhenShown<TContEditDialog>([Save](TContEditDialog* Dialog) {
      Edit(*Dialog, 2)->setText("Lovelace");
      (Save ? Dialog->OKBtn : Dialog->CancelBtn)->click();
    });
    EXPECT_EQ(FForm->EditItemModal(itContact, false, QString(), ID), Save);
    EXPECT_EQ(Stored(ID, 2), Save ? "Lovelace" : "");
  }
}

namespace
{
// The yearly reminder rows of a contact's birthday, by id and time.
std::vector<std::pair<int64_t, QDate>> BirthdayReminders(TDB& DB, int64_t idContact)
{
  // The id is kept beside the date so that a caller can tell rows left alone from rows deleted and
  // written again with the same dates. Sorting by time lets the caller index the result by year.
  std::vector<std::pair<int64_t, QDate>> Result;
  TSQL& SQL = DB.PrepareReadSQL(
    "select idReminder,ShowTime from ReminderEditView where idTask=:P0 and idField=15 order by ShowTime");
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(idContact);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
    Result.emplace_back(SQL.Fields(0).AsInt64(), AsDateTime(SQL.Fields(1)).ToQDate());
  return Result;
}
}

TEST_F(ContEditDialogTest, ABirthdayWithItsReminderIsStoredAsTwentyYearlyRowsRewrittenOnlyWhenChanged)
{
  // The date matters: on 1 June 2021 that year's reminder day, 7 May, has already passed, so the
  // first row expected is the one for 2022.
  ZelkTest::TTestClock Clock(QDateTime(QDate(2021, 6, 1), QTime(9, 0)));
  const int64_t ID = NewContact("Ada");
  {
    QPointer<TContEditDialog> Dialog = Open(ID);
    QLineEdit* Date = Dialog->DateEdit(15);
    TDateFieldFrame* Frame = Dialog->DateFrame(15);
    ASSERT_TRUE(Date && Frame);
    EXPECT_FALSE(Frame->ReminderCB->isEnabled()) << "no date, nothing to remind of";
    Date->setText(FormatContactDate(TDateTime::FromQDate(QDate(1990, 5, 10))));
    EXPECT_TRUE(Frame->ReminderCB->isEnabled());
    Frame->ReminderCB->setChecked(true);
    Frame->DaysUD->setValue(3);
    Dialog->OKBtn->click();
    Settle();
  }
  // The stored text is parsed back to a date, so the check does not depend on how the date is
  // written.
  EXPECT_EQ(StrToContactDate(Stored(ID, 15)).ToQDate(), QDate(1990, 5, 10));
  // From here on this local hides the fixture's Rows function in the test.
  const auto Rows = BirthdayReminders(DB(), ID);
  ASSERT_EQ(Rows.size(), 20u);
  // Three days before 10 May is 7 May, once a year from 2022 (I = 0) to 2041 (I = 19).
  for (int I = 0; I < 20; ++I)
    EXPECT_EQ(Rows[I].second, QDate(2022 + I, 5, 7)) << I;

  // Opened again the reminder shows as set; saved untouched, the same rows stay.
  {
    QPointer<TContEditDialog> Dialog = Open(ID);
    EXPECT_TRUE(Dialog->DateFrame(15)->ReminderCB->isChecked());
    EXPECT_EQ(Dialog->DateFrame(15)->DaysUD->value(), 3);
    // Another field is changed so that OK has something to store while the reminder itself is not
    // touched.
    Edit(*Dialog, 2)->setText("Lovelace");
    Dialog->OKBtn->click();
    Settle();
  }
  EXPECT_EQ(BirthdayReminders(DB(), ID), Rows);
  // Unticked: none.
  {
    QPointer<TContEditDialog> Dialog = Open(ID);
    Dialog->DateFrame(15)->ReminderCB->setChecked(false);
    Dialog->OKBtn->click();
    Settle();
  }
  EXPECT_TRUE(BirthdayReminders(DB(), ID).empty());
}

TEST_F(ContEditDialogTest, ADatePickedInTheCalendarIsWrittenAsTheFieldsText)
{
  QPointer<TContEditDialog> Dialog = Open(NewContact("Ada"));
  // The calendar's signal is emitted directly, which takes the same path as a click on a day
  // without having to open the calendar.
  emit Dialog->DateFrame(15)->Calendar->clicked(QDate(1985, 3, 2));
  EXPECT_EQ(Dialog->DateEdit(15)->text(), FormatContactDate(TDateTime::FromQDate(QDate(1985, 3, 2))));
  EXPECT_TRUE(Dialog->Modified());
}

TEST_F(ContEditDialogTest, YearlyEventsSwitchedOnForADateFieldReachEveryContactWithThatDate)
{
  {
    // Category -1 switches the yearly events off for field 15. It is stored before the contacts
    // are made, so they start without task rows, which the loop below asserts.
    TContactFieldList Definitions(DB(), false);
    Definitions.FindField(15)->SetTaskCategory(-1);
    Definitions.Store(false);
  }
  const auto WithBirthday = [this](const QString& Name, const QString& Date) { return NewContact(Name, {{15, Date}}); };
  const QString May10 = FormatContactDate(TDateTime::FromQDate(QDate(1990, 5, 10)));
  const int64_t Ada = WithBirthday("Ada", May10);
  const int64_t Bo = WithBirthday("Bo", May10);
  // Cy has no date and is the control: the events must not reach this contact.
  const int64_t Cy = WithBirthday("Cy", QString());
  for (const int64_t ID : {Ada, Bo, Cy})
    ASSERT_EQ(Rows("TaskEditView", ID), 0);

  QPointer<TContEditDialog> Dialog = Open(Ada);
  // The category is changed on the definitions held by the open dialog's contact, not through a
  // widget, so SetFieldsChanged has to tell the dialog that there are definitions to store.
  Dialog->Contact().GetFieldDefs().FindField(15)->SetTaskCategory(8);
  Dialog->SetFieldsChanged();
  Dialog->OKBtn->click();
  Settle();
  // A yearly series each: its master and its occurrences.
  EXPECT_GT(Rows("TaskEditView", Ada), 0);
  // Bo was never opened. The same date must give as many rows as Ada has, so the save has to go
  // through the other contacts too.
  EXPECT_EQ(Rows("TaskEditView", Bo), Rows("TaskEditView", Ada));
  EXPECT_EQ(Rows("TaskEditView", Cy), 0);
  // A list loaded afresh from the vault shows that the category was stored and not merely held by
  // the dialog.
  TContactFieldList Definitions(DB(), false);
  EXPECT_EQ(Definitions.FindField(15)->GetTaskCategory(), 8);
}

namespace
{
// The editor's layout (parent 1) as rows of the connected user; the shared default layout of
// the contact list is emptied, so only these rows decide.
void SetEditorLayout(TDB& DB, const std::vector<std::pair<int32_t, bool>>& Columns)
{
  // The old rows go and the new ones come in one transaction. FieldIndex counts up from 0 in the
  // order of Columns, so {{22, false}, {15, true}} puts field 22 first and hidden, then field 15
  // shown. An empty list leaves no layout at all.
  DB.StartTransaction(1);
  DB.ExecWriteSQL(1, "delete from Fields where idTable=1", true);
  int Index = 0;
  for (const auto& [id, Visible] : Columns)
  {
    TSQL& SQL = DB.PrepareWriteSQL(
      1, "insert into FieldEditView (Visible,Width,FieldIndex,idField,idParent,idTable) values(:P0,120,:P1,:P2,1,1)");
    SQL.Params(0).SetAsInteger(Visible ? 1 : 0);
    SQL.Params(1).SetAsInteger(Index++);
    SQL.Params(2).SetAsInteger(id);
    SQL.ExecQuery();
  }
  DB.CommitTransaction(1);
}
bool RowShown(TContEditDialog& Dialog, TContEditDialog::TSection Section, int32_t idField)
{
  // Null when the section has no row for the field, which counts as not shown.
  const TFFField* Row = Dialog.Section(Section)->FindFieldWithID(idField);
  return Row && Row->FVisible;
}
}

TEST_F(ContEditDialogTest, TheEditorsLayoutDecidesWhichRowsShowAndValuesShowTheRest)
{
  // Fields 1, 4 and 22 are filled in both cases. Without a layout a filled field shows, and an
  // empty one follows its default: 3 shows, 27 does not. A field named in the layout follows its
  // flag whatever it holds, so the filled 4 is hidden and the empty 27 shows.
  const struct
  {
    const char* Name;
    std::vector<std::pair<int32_t, bool>> Layout;
    std::vector<std::tuple<TContEditDialog::TSection, int32_t, bool>> Rows;
  } cases[] = {
    {"a layout naming no field",
     {},
     {{TContEditDialog::fsPhones, 3, true},
      {TContEditDialog::fsInternet, 5, true},
      {TContEditDialog::fsAddresses, 6, true},
      {TContEditDialog::fsAddresses, 27, false},
      // Filled, so shown.
      {TContEditDialog::fsPhones, 4, true},
      {TContEditDialog::fsOther, 22, true}}},
    {"a layout that hides filled fields and shows an empty one",
     {{4, false}, {22, false}, {3, false}, {6, false}, {27, true}, {15, true}},
     {{TContEditDialog::fsPhones, 3, false},
      {TContEditDialog::fsPhones, 4, false},
      {TContEditDialog::fsOther, 22, false},
      {TContEditDialog::fsOther, 15, true},
      {TContEditDialog::fsAddresses, 6, false},
      {TContEditDialog::fsAddresses, 27, true},
      // Not in the layout: the defaults.
      {TContEditDialog::fsInternet, 5, true}}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    SetEditorLayout(DB(), c.Layout);
    QPointer<TContEditDialog> Dialog = Open(NewContact("Ada", {{4, "555 0101"}, {22, "Engines"}}));
    for (const auto& [Section, id, Shown] : c.Rows)
      EXPECT_EQ(RowShown(*Dialog, Section, id), Shown) << id;
    // The other fields show at least their first row.
    EXPECT_GT(Dialog->Section(TContEditDialog::fsOther)->VisibleFieldsCount(), 0);
    delete Dialog.data();
  }
}

TEST_F(ContEditDialogTest, TheOtherFieldsShowTheirFirstRowWhenTheLayoutShowsNone)
{
  SetEditorLayout(DB(), {});
  QPointer<TContEditDialog> Dialog = Open(NewContact("Ada"));
  TFieldFrame* Other = Dialog->Section(TContEditDialog::fsOther);
  ASSERT_GT(Other->FieldsCount(), 1);
  // Neither the layout nor a value gives this section a row to show, as the contact holds only a
  // name; the first row shows so that the section is not left empty.
  EXPECT_EQ(Other->VisibleFieldsCount(), 1);
  EXPECT_TRUE(Other->GetFields(0)->FVisible);
}

TEST_F(ContEditDialogTest, ARowShownInTheEditorStaysShownTheNextTime)
{
  // Field 22 starts hidden and stays empty in this contact, so only a layout written by the save
  // can make it show the second time.
  SetEditorLayout(DB(), {{22, false}, {15, true}});
  const int64_t ID = NewContact("Ada");
  {
    QPointer<TContEditDialog> Dialog = Open(ID);
    ASSERT_FALSE(RowShown(*Dialog, TContEditDialog::fsOther, 22));
    Dialog->Section(TContEditDialog::fsOther)->FindFieldWithID(22)->FVisible = true;
    Edit(*Dialog, 2)->setText("Lovelace");
    Dialog->OKBtn->click();
    Settle();
  }
  QPointer<TContEditDialog> Dialog = Open(ID);
  EXPECT_TRUE(RowShown(*Dialog, TContEditDialog::fsOther, 22));
}

TEST_F(ContEditDialogTest, TheReadOnlyBoxLocksEveryEditorButLeavesTextsSelectable)
{
  const int64_t ID = NewContact("Ada");
  QPointer<TContEditDialog> Dialog = Open(ID);
  // Collects the editors anew on each call, going through the sections from fsNames to fsNotes by
  // number, so it relies on those enum values following one another. Rows without an edit control
  // are skipped.
  const auto Lockable = [&] {
    std::vector<QWidget*> Result;
    for (int Section = TContEditDialog::fsNames; Section <= TContEditDialog::fsNotes; ++Section)
      for (int i = 0; i < Dialog->Section(TContEditDialog::TSection(Section))->FieldsCount(); ++i)
        if (QWidget* Editor = Dialog->Section(TContEditDialog::TSection(Section))->GetFields(i)->FEditControl)
          Result.push_back(Editor);
    return Result;
  };
  // Ticked comes first so that the second pass proves that unticking gives back everything the
  // first one locked.
  for (const bool Ticked : {true, false})
  {
    SCOPED_TRACE(Ticked);
    Dialog->ReadOnlyCB->setChecked(Ticked);
    EXPECT_EQ(Dialog->Locked(), Ticked);
    EXPECT_EQ(Dialog->DeleteBtn->isEnabled(), !Ticked);
    EXPECT_EQ(Dialog->StatusCB->isEnabled(), !Ticked);
    EXPECT_EQ(Dialog->NotesMem->RichViewEdit->isReadOnly(), Ticked);
    int Texts = 0, Others = 0;
    // A line edit turns read-only but stays enabled, since a disabled one would not let its text
    // be selected. The other editors are simply disabled.
    for (QWidget* Editor : Lockable())
      if (auto* Text = qobject_cast<QLineEdit*>(Editor))
      {
        ++Texts;
        EXPECT_EQ(Text->isReadOnly(), Ticked);
        EXPECT_TRUE(Text->isEnabled());
      }
      else
      {
        ++Others;
        EXPECT_EQ(Editor->isEnabled(), !Ticked) << Editor->objectName().toStdString();
      }
    // Both kinds must have been met, otherwise the loop could pass without having checked one of
    // them.
    EXPECT_GT(Texts, 0);
    EXPECT_GT(Others, 0);
  }
  // The box is back where it began, yet the dialog counts as modified: the flag records that
  // something was changed, not that it differs from what is stored.
  EXPECT_TRUE(Dialog->Modified());
}

TEST_F(ContEditDialogTest, TheReadOnlyStateIsStoredAndAContactMadeWritableKeepsWhatWasTypedSince)
{
  const int64_t ID = NewContact("Ada");
  {
    QPointer<TContEditDialog> Dialog = Open(ID);
    Dialog->ReadOnlyCB->setChecked(true);
    Dialog->OKBtn->click();
    Settle();
  }
  {
    QPointer<TContEditDialog> Dialog = Open(ID);
    EXPECT_TRUE(Dialog->ReadOnlyCB->isChecked());
    EXPECT_TRUE(Dialog->Locked());
    // The vault still holds the contact as read-only here, so OK has to write the lifted lock and
    // the typed text in the same save.
    Dialog->ReadOnlyCB->setChecked(false);
    Edit(*Dialog, 2)->setText("Lovelace");
    Dialog->OKBtn->click();
    Settle();
  }
  EXPECT_EQ(Stored(ID, 2), "Lovelace");
  QPointer<TContEditDialog> Dialog = Open(ID);
  EXPECT_FALSE(Dialog->ReadOnlyCB->isChecked());
}

TEST_F(ContEditDialogTest, OnAServerTheReadOnlyBoxLocksNothingForTheEditor)
{
  const int64_t ID = NewContact("Ada");
  Access::IsNetworked = true;
  QPointer<TContEditDialog> Dialog = Open(ID);
  // In a networked vault the tick alone does not lock the rows, so code that needs the lock state
  // has to ask Locked and not the box.
  Dialog->ReadOnlyCB->setChecked(true);
  EXPECT_FALSE(Dialog->Locked());
  EXPECT_FALSE(Edit(*Dialog, 1)->isReadOnly());
}

TEST_F(ContEditDialogTest, TheStatusComboOffersSharingOnlyWithDefaultUsersAndStoresTheChoice)
{
  // Choice is an index in the combo and Stored the status read back, two separate numberings. What
  // the third entry means depends on the case: sharing with the default users in one, access
  // rights in the other. A DefaultReadAccess of -1 means that there are no default users.
  const struct
  {
    const char* Name;
    int64_t DefaultReadAccess;
    bool Networked;
    int Entries;
    int Choice;
    TItemStatus Stored;
  } cases[] = {
    {"no default users: public or private", -1, false, 2, isPrivate, isPrivate},
    {"default users: shared with them", 6, false, 3, 2, isShared},
    {"on a server: the access rights entry too", -1, true, 3, isPublic, isPublic},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    Access::DefReadAccess = c.DefaultReadAccess;
    Access::IsNetworked = c.Networked;
    // Sharing with some users needs a vault of several.
    Access::MultiUser = c.DefaultReadAccess != -1;
    const int64_t ID = NewContact("Ada");
    QPointer<TContEditDialog> Dialog = Open(ID);
    EXPECT_EQ(Dialog->StatusCB->count(), c.Entries);
    EXPECT_EQ(Dialog->StatusCB->currentIndex(), int(isPublic));
    Dialog->StatusCB->setCurrentIndex(c.Choice);
    // Choosing the entry that is already current raises no change signal, so the last case must
    // leave the dialog unmodified.
    EXPECT_EQ(Dialog->Modified(), c.Choice != isPublic);
    Dialog->OKBtn->click();
    Settle();
    EXPECT_EQ(GetItemStatus(DB(), ID), c.Stored);
    if (c.Stored == isShared)
    {
      // A shared contact takes over the default users' access value, the 6 from the table.
      EXPECT_EQ(DB().ReadFieldAsInt64("select ReadAccess from ContactEditView where idContact=:P0", ID), 6);
    }
  }
}

TEST_F(ContEditDialogTest, AnAddressShowsItsMapButtonWhichSearchesTheWholeAddress)
{
  QPointer<TContEditDialog> Dialog = Open(NewContact("Ada", {{6, "Main St 5"}, {8, "Springfield"}}));
  QPushButton* Map = Dialog->MapButton(6);
  ASSERT_TRUE(Map);
  EXPECT_TRUE(Map->isVisibleTo(Dialog->FieldEditor(6)));
  // Fields 6, 8 and 9 belong to one address block. The filled parts are joined with a comma, and
  // an empty one such as 9 adds no comma of its own.
  EXPECT_EQ(Dialog->BlockAddress(6), "Main St 5,Springfield");
  QStringList Opened;
  SetShellOpenHook([&Opened](const QString& Name) {
    Opened << Name;
    return true;
  });
  Map->click();
  SetShellOpenHook({});
  EXPECT_EQ(Opened, QStringList{ShowOnMapURL("Main St 5,Springfield")});
  // Only blanks left in the parts: nothing to search.
  Edit(*Dialog, 6)->setText("  ");
  // Field 6 is down to two blanks, but Springfield in field 8 is still something to search for.
  // Clearing field 8 as well leaves only the blanks, and the button goes.
  EXPECT_TRUE(Map->isVisibleTo(Dialog->FieldEditor(6)));
  Edit(*Dialog, 8)->clear();
  EXPECT_FALSE(Map->isVisibleTo(Dialog->FieldEditor(6)));
  // A part of the block typed into brings it back.
  Edit(*Dialog, 9)->setText("IL");
  EXPECT_TRUE(Map->isVisibleTo(Dialog->FieldEditor(6)));
  // The first row of a block without any value has no button yet.
  EXPECT_EQ(Dialog->MapButton(27), nullptr);
}

TEST_F(ContEditDialogTest, ACheckListRowEditsItsTickedValuesAndStoresThem)
{
  int32_t id = 0;
  {
    // The field has to be stored before the contact is made and the editor opened, because both
    // use its definition. AddField returns the position in the list; the id is read from the field
    // itself.
    TContactFieldList Definitions(DB(), false);
    TContactField* Field = Definitions.Items(Definitions.AddField("Sports", 0));
    Field->SetType(ftCheckList);
    // The last value contains a comma on purpose: it would read as two values if it were stored
    // unquoted.
    for (const char* Value : {"Chess", "Golf", "Run, swim"})
      Field->GetValues().Add(Value);
    id = Field->GetidField();
    Definitions.Store(false);
  }
  const int64_t ID = NewContact("Ada", {{id, "Chess"}});

  QPointer<TContEditDialog> Dialog = Open(ID);
  ASSERT_TRUE(Dialog->CheckListLabel(id));
  EXPECT_EQ(Dialog->CheckListLabel(id)->text(), "Chess");
  QStringList Shown;
  // The list dialog opens inside the click further down, so the steps for it are registered first.
  // Ticked is read before item 2, "Run, swim", is ticked, so Shown holds what the stored text was
  // parsed into.
  WhenShown<TCheckListDialog>([&Shown](TCheckListDialog* List) {
    Shown = List->Ticked();
    List->ListCLB->item(2)->setCheckState(Qt::Checked);
    List->OKBtn->click();
  });
  Dialog->CheckListButton(id)->click();
  EXPECT_EQ(Shown, QStringList{"Chess"});
  // Values are joined with a comma and a blank, and one that contains a comma is put in quotes.
  EXPECT_EQ(Dialog->CheckListLabel(id)->text(), "Chess, \"Run, swim\"");
  EXPECT_TRUE(Dialog->Modified());
  Dialog->OKBtn->click();
  Settle();
  EXPECT_EQ(Stored(ID, id), "Chess, \"Run, swim\"");
}

TEST_F(ContEditDialogTest, TheMembershipRowNamesTheAccountAndTheGroups)
{
  const int64_t Group = NewGroup("Friends");
  {
    // A group is loaded and stored like a contact. Its access is set to 0 before the editor opens,
    // because the new contact takes it over already on opening, as the check of FReadAccess shows.
    TContactList Groups(DB(), 0, false, true);
    Groups.Load(QString::number(Group));
    Groups.Items(0)->SetAccess(0);
    Groups.Items(0)->Store(false);
  }
  // A new contact from the group shows it and is shared as the group is.
  QPointer<TContEditDialog> Dialog = Open(0, Group);
  ASSERT_TRUE(Dialog->MembershipLbl);
  // Only the end of the label is compared, since the text before the colon is not the group's.
  // Without a group it ends right after the colon and the blank.
  EXPECT_TRUE(Dialog->MembershipLbl->text().endsWith(": Friends")) << Dialog->MembershipLbl->text().toStdString();
  EXPECT_EQ(Dialog->Contact().FReadAccess, 0);
  Edit(*Dialog, 1)->setText("Ada");
  const int64_t ID = Dialog->ContactId();
  Dialog->OKBtn->click();
  Settle();
  // Stored, it names its groups.
  QPointer<TContEditDialog> Again = Open(ID);
  EXPECT_TRUE(Again->MembershipLbl->text().endsWith(": Friends")) << Again->MembershipLbl->text().toStdString();
  QPointer<TContEditDialog> Alone = Open(NewContact("Bo"));
  EXPECT_TRUE(Alone->MembershipLbl->text().endsWith(": ")) << Alone->MembershipLbl->text().toStdString();
}

TEST_F(ContEditDialogTest, F7ChecksTheNotesSpellingAndSaysWhenItIsDone)
{
  QPointer<TContEditDialog> Dialog = Open(NewContact("Ada"));
  FPrompt.Messages.clear();
  QTest::keyClick(Dialog.data(), Qt::Key_F7);
  // The key is handled within keyClick and the message must be there when it returns, so Settle is
  // not needed.
  EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(733)});
}

TEST_F(ContEditDialogTest, ALinkInATextRowOpensOnADoubleClickAndALocalFileAsksFirst)
{
  const int64_t ID = NewContact("Ada", {{14, "www.example.org"}, {22, "file:///home/ada/notes.txt"}, {21, "Engines"}});
  QPointer<TContEditDialog> Dialog = Open(ID);
  QStringList Opened;
  SetShellOpenHook([&Opened](const QString& Name) {
    Opened << Name;
    return true;
  });
  const struct
  {
    int32_t Field;
    int Answer;  // 0: not asked
    QStringList Opened;
  } cases[] = {
    {14, 0, {"https://www.example.org"}},
    {22, IDNO, {}},
    {22, IDYES, {"file:///home/ada/notes.txt"}},
    {21, 0, {}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Field);
    Opened.clear();
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {c.Answer};
    QLineEdit* Row = Edit(*Dialog, c.Field);
    ASSERT_TRUE(Row);
    QTest::mouseDClick(Row, Qt::LeftButton);
    EXPECT_EQ(FPrompt.Messages.size(), c.Answer ? 1 : 0);
    EXPECT_EQ(Opened, c.Opened);
  }
  SetShellOpenHook({});
  // A link shows in the link colour, other text in the text colour.
  EXPECT_EQ(Edit(*Dialog, 14)->palette().color(QPalette::Text), Dialog->palette().color(QPalette::Link));
  // Field 21 is the plain-text counterpart: without it, a link colour given to every row would go
  // unnoticed.
  EXPECT_EQ(Edit(*Dialog, 21)->palette().color(QPalette::Text), Dialog->palette().color(QPalette::Text));
}

TEST_F(ContEditDialogTest, TheMiddleNameFollowsTheLastNameWhereverTheLayoutPutsIt)
{
  // The layout puts field 16, the middle name, first. It must still come right after field 2, the
  // last name, while 21, 1 and 2 keep their order, which gives 21, 1, 2, 16.
  SetEditorLayout(DB(), {{16, true}, {21, true}, {1, true}, {2, true}});
  QPointer<TContEditDialog> Dialog = Open(NewContact("Ada"));
  TFieldFrame* Names = Dialog->Section(TContEditDialog::fsNames);
  QList<int32_t> Order;
  // Name rows that the layout does not list may be present but hidden, so only visible ones count
  // towards the order.
  for (int i = 0; i < Names->FieldsCount(); ++i)
    if (Names->GetFields(i)->FVisible)
      Order << Names->GetFields(i)->FID;
  EXPECT_EQ(Order, (QList<int32_t>{21, 1, 2, 16}));
}
