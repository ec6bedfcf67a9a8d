/*
 * Exercises the contacts form's preview pane against a database: a test stores contacts, opens the
 * view, focuses one and then types, ticks or clicks in the grid, the notes or the card. What the
 * pane shows is read from the form, while what was kept is read through a new contact list, so a
 * value that only lives in the widgets does not count as stored. Contacts and field definitions
 * have to be stored before the view is opened, and a contact focused before its grid rows are
 * looked up. Some changes are written at once, others when the keyboard leaves the editor, and the
 * checks placed before and after a focus change tell the two apart.
 */
#include "ContactFieldSupport.h"
#include "ContactsFormFixture.h"

#include "DialogDriver.h"
#include "ShellOpenRecorder.h"
#include "TestPrompt.h"
#include "controls/CheckListDialog.h"
#include "controls/DateFieldFrame.h"
#include "controls/SearchEdit.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/DateTime.h"
#include "foundation/db/Database.h"
#include "foundation/db/StatementCloser.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactField.h"
#include "relations/dialogs/FieldsGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

// The preview pane's grid of the focused contact: what it shows, when it may be typed in, and
// where its edits go.
namespace
{
class ContactsFormPreviewTest : public ContactsFormTest
{
protected:
  // Row numbers depend on which fields the focused contact has filled, so they are looked up again
  // after a change of focus or content. A field without a row gives -1.
  int GridRow(int32_t idField) const { return Form->AllSG->RowOfField(idField); }
  // Types Text into the emptied in-place editor of the row, from its start.
  void TypeIntoRow(int Row, const char* Text)
  {
    Form->AllSG->setFocus();
    // Entering the row anew opens its editor.
    Form->AllSG->setCurrentCell(GridRow(ContactField::FirstName), 1);
    // The detour over the first name row makes this a real change of row even if Row was current
    // already, as when a loop types into the same row again. It needs a contact with a first name,
    // and a Row other than that one.
    Form->AllSG->setCurrentCell(Row, 1);
    QTest::qWait(20);
    QLineEdit* Editor = Form->AllSG->InplaceEditor();
    // A failed assertion here returns from this helper only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_NE(Editor, nullptr);
    Editor->selectAll();
    QTest::keyClick(Editor, Qt::Key_Delete);
    // Under an input mask, deleting leaves the separators in place, so the cursor is put at
    // position 0 for the first typed character to land in the first slot.
    Editor->home(false);
    QTest::keyClicks(Editor, Text);
  }
  // Reads from the database into a list of its own, never from the form's list. A deleted contact
  // leaves the list empty, so check Count() before taking Items(0).
  std::unique_ptr<TContactList> Reloaded(int64_t ID, bool Group = false)
  {
    auto Contacts = Group ? std::make_unique<TContactList>(DB(), 0, false, true) : std::make_unique<TContactList>(DB());
    Contacts->Load(QString::number(ID));
    return Contacts;
  }
  QString Stored(int64_t ID, int32_t idField, bool Group = false)
  {
    const auto List = Reloaded(ID, Group);
    // The marker keeps a deleted contact apart from one whose field is merely empty, which gives
    // "".
    return List->Count() > 0 ? List->Items(0)->GetFieldByID(idField) : QStringLiteral("<gone>");
  }
  // A contact no one may change.
  int64_t AddReadOnly(const QString& Name)
  {
    TContactList Contacts(DB());
    TContact* Locked = Contacts.AddNew();
    Locked->SetFieldByID(ContactField::FirstName, Name);
    Locked->Store(false);
    // The contact is created with its name by the first store and gets its read-only status in a
    // second one.
    Locked->SetStatusReadOnly(true);
    Locked->Store(false);
    return Locked->GetidItem();
  }
};

TEST_F(ContactsFormPreviewTest, TheGridShowsTheFocusedContactsFilledFieldsAndFollowsTheFocus)
{
  AddContact("Ann", 1, "Oslo");
  AddContact("Bo");
  OpenActive();
  FocusContact(IDs["Ann"]);
  EXPECT_GE(GridRow(ContactField::FirstName), 0);
  EXPECT_GE(GridRow(CityField), 0);
  EXPECT_EQ(Form->AllSG->Value(GridRow(ContactField::FirstName)), "Ann");
  FocusContact(IDs["Bo"]);
  EXPECT_EQ(Form->AllSG->Value(GridRow(ContactField::FirstName)), "Bo");
  // An empty value takes no row.
  EXPECT_EQ(GridRow(CityField), -1);
}

// A text row's editor left for another row is only hidden, as the key or click that moved on
// may still be on its way to it; the next flush frees it, and the row kept keeps its own.
TEST_F(ContactsFormPreviewTest, AnEditorLeftIsHiddenAtTheFirstFlushAndFreedAtTheSecond)
{
  const int64_t Ann = AddWith({{ContactField::FirstName, "Ann"}, {ContactField::LastName, "Lee"}});
  OpenActive();
  FocusContact(Ann);
  TFieldsGrid& Grid = *Form->AllSG;
  const int First = GridRow(ContactField::FirstName), Last = GridRow(ContactField::LastName);
  Grid.setFocus();
  Grid.setCurrentCell(First, 1);
  // A QPointer turns null when its widget is destroyed, so the test can tell hidden from freed
  // without touching a dead editor.
  QPointer<TTagEditFrame> Left = Grid.Overlay(First);
  ASSERT_FALSE(Left.isNull());
  Grid.setCurrentCell(Last, 1);
  ASSERT_FALSE(Left.isNull());
  // Without a parent no other widget would delete the editor; the grid still hands it out through
  // Overlay until the flush below frees it.
  EXPECT_EQ(Left->parent(), nullptr);
  EXPECT_FALSE(Left->isVisible());
  EXPECT_EQ(Grid.Overlay(First), Left.data());
  Grid.FlushTEFs(Last);
  EXPECT_TRUE(Left.isNull());
  EXPECT_EQ(Grid.Overlay(First), nullptr);
  ASSERT_NE(Grid.Overlay(Last), nullptr);
  EXPECT_TRUE(Grid.Overlay(Last)->isVisible());
}

TEST_F(ContactsFormPreviewTest, TheAvatarStandsBesideTheGridWhileAContactIsShownAndPhotosAreNotHidden)
{
  AddContact("Ann");
  OpenActive();
  // The last case types a find text that matches nobody, which empties the list and leaves no
  // contact to show.
  const struct
  {
    const char* Name;
    bool Contact;
    bool Hide;
    bool Shown;
  } Cases[] = {
    {"a contact", true, false, true},
    {"photos hidden", true, true, false},
    {"no contact", false, false, false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TContactsForm::HidePhoto = Case.Hide;
    Form->FindCB->setText(Case.Contact ? "" : "nobody by that name");
    QTest::qWait(10);
    WaitForFill();
    if (Case.Contact)
      FocusContact(IDs["Ann"]);
    // The second case differs from the first in the static flag alone: find text and contact stay
    // the same, so the pane is told explicitly to update.
    Form->UpdateContVertTable(true);
    EXPECT_EQ(Form->ContPhotoPan->isVisible(), Case.Shown);
  }
  // The flag is static and outlives this form; left set, it would hide the photo in tests that run
  // later.
  TContactsForm::HidePhoto = false;
}

TEST_F(ContactsFormPreviewTest, TheGridIsOnlyReadWhileAFindTextIsSetOrTheContactIsReadOnly)
{
  AddContact("Ann", 1, "Oslo");
  const int64_t Lou = AddReadOnly("Lou");
  OpenActive();
  // "Oslo" is Ann's city, so she stays listed and can be focused while the find text is set. The
  // last case clears the text again, which leaves Lou's own status as the only reason for a
  // read-only grid.
  const struct
  {
    const char* Find;
    int64_t Contact;
    bool ReadOnly;
  } Cases[] = {
    {"", IDs["Ann"], false},
    {"Oslo", IDs["Ann"], true},
    {"", Lou, true},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Find);
    Form->FindCB->setText(Case.Find);
    QTest::qWait(10);
    WaitForFill();
    FocusContact(Case.Contact);
    Form->UpdateContVertTable(true);
    EXPECT_EQ(Form->AllSG->ReadOnly(), Case.ReadOnly);
  }
}

TEST_F(ContactsFormPreviewTest, SpaceOnAYesNoRowTogglesTheShownContactEvenWhileAGroupIsSelected)
{
  const int32_t Member = AddContactField(DB(), "Member", ftYesNo, {"sure", "nope"});
  const int64_t Ann = AddWith({{ContactField::FirstName, "Ann"}, {Member, "nope"}});
  IDs["Ann"] = Ann;
  const int64_t G = AddGroup("G", 1, 0, {"Ann"});
  OpenActive();
  // The pane still shows Ann, and Ann is what its edits change.
  ASSERT_NO_FATAL_FAILURE(ShowWhileGroupSelected(Ann, "G"));
  // Ann starts at "nope", so the first Space stores "sure" and the second brings "nope" back. The
  // group must keep its name and gain no Member value in either pass.
  for (const char* Expected : {"sure", "nope"})
  {
    SCOPED_TRACE(Expected);
    const int Row = GridRow(Member);
    ASSERT_GE(Row, 0);
    Form->AllSG->setCurrentCell(Row, 1);
    QTest::keyClick(Form->AllSG, Qt::Key_Space);
    QTest::qWait(20);
    EXPECT_EQ(Stored(Ann, Member), Expected);
    EXPECT_EQ(Stored(G, ContactField::GroupName, true), "G");
    EXPECT_EQ(Stored(G, Member, true), "");
  }
}

TEST_F(ContactsFormPreviewTest, ClearingTheLastValueDeletesTheContactOnlyWhenTheUserAgrees)
{
  const int32_t Paid = AddContactField(DB(), "Paid", ftCheckBox);
  const struct
  {
    const char* Name;
    int Answer;
    QString Left;  // the stored value afterwards
    bool Listed;
  } Cases[] = {
    {"No puts the value back", IDNO, "T27", true},
    {"Yes deletes", IDYES, "<gone>", false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Nothing but the box is filled: unticking it leaves the contact empty.
    const int64_t Only = AddWith({{Paid, "T27"}});
    // Opened after the contact is stored, so that the fill already lists it.
    OpenActive();
    FocusContact(Only);
    TTestPrompt Prompt;
    // The answer has to be in place before the click, because unticking the box is what raises the
    // question.
    Prompt.MessageAnswers = {Case.Answer};
    // A local named Row would hide the fixture's Row(), which is called below to find the contact
    // in the list.
    const int At = GridRow(Paid);
    ASSERT_GE(At, 0);
    ASSERT_NE(Form->AllSG->CheckBox(At), nullptr);
    Form->AllSG->CheckBox(At)->click();
    QTest::qWait(20);
    WaitForFill();
    EXPECT_EQ(Prompt.Messages.size(), 1);
    EXPECT_EQ(Stored(Only, Paid), Case.Left);
    EXPECT_EQ(Row(Only) != nullptr, Case.Listed);
    if (Case.Listed)
    {
      // The row is looked up again, as putting the value back may have rebuilt the grid since At
      // was taken.
      ASSERT_GE(GridRow(Paid), 0);
      EXPECT_TRUE(Form->AllSG->CheckBox(GridRow(Paid))->isChecked());
    }
  }
}

TEST_F(ContactsFormPreviewTest, ADateTypedAsDayAndMonthIsStoredWithoutYearWhenItsRowIsLeft)
{
  // The date editor's mask follows the locale's short date: day first, dots between.
  const QLocale Before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // A shared_ptr runs its deleter even for a null pointer, so the process-wide locale is restored
  // on leaving the scope, also when an assertion returns early.
  const std::shared_ptr<void> Restore(nullptr, [&](void*) { QLocale::setDefault(Before); });
  const int64_t Ann = AddWith({{ContactField::FirstName, "Ann"}, {ContactField::Birthday, FormatContactDate(StrToContactDate("1.2.1990"))}});
  OpenActive();
  FocusContact(Ann);
  const int Row = GridRow(ContactField::Birthday);
  ASSERT_GE(Row, 0);
  ASSERT_NO_FATAL_FAILURE(TypeIntoRow(Row, "10.05."));
  QTest::qWait(20);
  // Nothing is written while the row is being typed in.
  EXPECT_EQ(Stored(Ann, ContactField::Birthday), FormatContactDate(StrToContactDate("1.2.1990")));
  // Moving the keyboard to the list is what leaves the row and triggers the store.
  Form->ContactsVT->setFocus();
  QTest::qWait(20);
  const QString Kept = Stored(Ann, ContactField::Birthday);
  EXPECT_EQ(Kept, FormatContactDate(StrToContactDate("10.05.")));
  int Year = 0, Month = 0, Day = 0;
  DecodeDate(StrToContactDate(Kept), Year, Month, Day);
  // A date without a year decodes with the year 1900, so "10.05." gives 1900 and month 5. A result
  // of 1990 would mean the old year had survived the typing.
  EXPECT_EQ(Year, 1900);
  EXPECT_EQ(Month, 5);
}

TEST_F(ContactsFormPreviewTest, TwoDigitDaysAndMonthsCanBeTypedUnderAShortDateOfSingleLetters)
{
  // M/d/yy: one letter per day and month, yet December 25 has two digits each.
  const QLocale Before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const std::shared_ptr<void> Restore(nullptr, [&](void*) { QLocale::setDefault(Before); });
  // The typed texts below fit this pattern only, so differing locale data stops the test here
  // instead of failing in a confusing way later.
  ASSERT_EQ(QLocale().dateFormat(QLocale::ShortFormat), "M/d/yy");
  // The cases cover two digits for both parts, one digit for both, and a mix. The two-digit years
  // fall in different centuries: 26 is read as 2026 and 99 as 1999.
  const struct
  {
    const char* Typed;
    QDate Expected;
  } Cases[] = {
    {"12/25/26", QDate(2026, 12, 25)},
    {"5/3/26", QDate(2026, 5, 3)},
    {"11/7/99", QDate(1999, 11, 7)},
  };
  const int64_t Ann = AddWith({{ContactField::FirstName, "Ann"}, {ContactField::Birthday, "1/2/90"}});
  OpenActive();
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Typed);
    FocusContact(Ann);
    const int Row = GridRow(ContactField::Birthday);
    ASSERT_GE(Row, 0);
    ASSERT_NO_FATAL_FAILURE(TypeIntoRow(Row, Case.Typed));
    Form->ContactsVT->setFocus();
    QTest::qWait(20);
    // Compared as dates, so the way the stored text pads its digits does not matter.
    EXPECT_EQ(StrToContactDate(Stored(Ann, ContactField::Birthday)).ToQDate(), Case.Expected);
  }
}

TEST_F(ContactsFormPreviewTest, NotesTypedInThePaneAreStoredWhenTheKeyboardLeavesThem)
{
  AddContact("Ann");
  const int64_t Lou = AddReadOnly("Lou");
  OpenActive();
  FocusContact(Lou);
  EXPECT_TRUE(Form->NotesMem->RichViewEdit->isReadOnly());
  FocusContact(IDs["Ann"]);
  ASSERT_FALSE(Form->NotesMem->RichViewEdit->isReadOnly());
  Form->NotesMem->RichViewEdit->setFocus();
  QTest::qWait(20);
  QTest::keyClicks(Form->NotesMem->RichViewEdit, "met in Oslo");
  QTest::qWait(20);
  // Unlike a tag, plain text in the notes is not written while the keyboard is still in them.
  EXPECT_EQ(Stored(IDs["Ann"], ContactField::Notes), "");
  Form->ContactsVT->setFocus();
  QTest::qWait(20);
  EXPECT_EQ(Stored(IDs["Ann"], ContactField::Notes).trimmed(), "met in Oslo");
  // Shown again, the pane reads them back.
  FocusContact(Lou);
  FocusContact(IDs["Ann"]);
  EXPECT_TRUE(Form->NotesMem->GetText().contains("met in Oslo"));
}

TEST_F(ContactsFormPreviewTest, TheRowsButtonsActOnTheShownContact)
{
  int32_t Sports = 0;
  {
    TContactFieldList Definitions(DB(), false);
    TContactField* Field = Definitions.Items(Definitions.AddField("Sports", ftCheckList));
    // The last value contains a comma on purpose: the stored list is separated by commas, so this
    // value must come back quoted.
    for (const char* Value : {"Chess", "Golf", "Run, swim"})
      Field->GetValues().Add(Value);
    Sports = Field->GetidField();
    Field->Stamp();
    Definitions.Store(false);
  }
  constexpr int32_t Phone = 3, Town = 8;
  const int64_t Ann = AddWith({{ContactField::FirstName, "Ann"}, {Sports, "Chess"}, {Phone, "555 123"}, {Town, "Oslo"}});
  OpenActive();
  FocusContact(Ann);
  TShellOpenRecorder Opened;
  // The dial button calls the row's number, the map button searches the block's address.
  const struct
  {
    const char* Name;
    QPushButton* Button;
    const char* Opened;
  } Cases[] = {
    {"dial", Form->AllSG->DialButton(GridRow(Phone)), "tel:555 123"},
    {"map", Form->AllSG->MapButton(Form->AllSG->RowOfPart(Town)), "Oslo"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    ASSERT_NE(Case.Button, nullptr);
    Opened.Names.clear();
    Case.Button->click();
    ASSERT_EQ(Opened.Names.size(), 1);
    EXPECT_TRUE(Opened.Names[0].contains(Case.Opened)) << Opened.Names[0].toStdString();
  }
  // The check list's button opens the dialog, and what is ticked there is stored.
  QStringList Shown;
  // Registered before the click below, since the dialog is handled while that click is still
  // running. Item 2 is the third value, "Run, swim"; with "Chess" already ticked, the stored text
  // becomes Chess, "Run, swim".
  WhenShown<TCheckListDialog>([&Shown](TCheckListDialog* List) {
    Shown = List->Ticked();
    List->ListCLB->item(2)->setCheckState(Qt::Checked);
    List->OKBtn->click();
  });
  ASSERT_NE(Form->AllSG->CheckListButton(GridRow(Sports)), nullptr);
  Form->AllSG->CheckListButton(GridRow(Sports))->click();
  EXPECT_EQ(Shown, QStringList{"Chess"});
  EXPECT_EQ(Stored(Ann, Sports), "Chess, \"Run, swim\"");
}

TEST_F(ContactsFormPreviewTest, TagsTypedIntoARowOrTheNotesJoinTheShownContactNotTheSelectedGroup)
{
  const int32_t Hobby = AddContactField(DB(), "Hobby", ftText);
  const int64_t Ann = AddWith({{ContactField::FirstName, "Ann"}, {Hobby, "chess"}});
  IDs["Ann"] = Ann;
  const int64_t G = AddGroup("G", 1, 0, {"Ann"});
  OpenActive();
  ASSERT_NO_FATAL_FAILURE(ShowWhileGroupSelected(Ann, "G"));
  const auto Tags = [this](int64_t ID, bool Group) {
    const auto List = Reloaded(ID, Group);
    return List->Count() > 0 ? List->Items(0)->GetTags() : QString();
  };
  // Into the text row's editor.
  Form->AllSG->setFocus();
  Form->AllSG->setCurrentCell(GridRow(Hobby), 1);
  QTest::qWait(20);
  TTagEditFrame* Row = Form->AllSG->Overlay(GridRow(Hobby));
  ASSERT_NE(Row, nullptr);
  Row->RichViewEdit->moveCursor(QTextCursor::End);
  // The leading space separates the tag from "chess" and the trailing one ends it. The check
  // follows without moving the keyboard away, so the tag has to be stored while the row is still
  // being edited.
  QTest::keyClicks(Row->RichViewEdit, " #golf ");
  QTest::qWait(20);
  EXPECT_TRUE(Tags(Ann, false).contains("golf"));
  // Into the notes.
  Form->NotesMem->RichViewEdit->setFocus();
  QTest::keyClicks(Form->NotesMem->RichViewEdit, "#work ");
  QTest::qWait(20);
  EXPECT_TRUE(Tags(Ann, false).contains("work"));
  EXPECT_EQ(Tags(G, true), "");
}
}

// A date's reminder set beside it in the grid or in the card is kept at once for the contact
// shown, and taken back when it is unticked; a read-only contact keeps none.
TEST_F(ContactsFormPreviewTest, AReminderSetBesideADateInTheGridOrTheCardIsKeptForTheShownContact)
{
  const QString May10 = FormatContactDate(StrToContactDate("10.5.1990"));
  const int64_t Ann = AddWith({{ContactField::FirstName, "Ann"}, {ContactField::Birthday, May10}});
  const int64_t Locked = AddReadOnly("Bo");
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(Locked));
    // The locked contact needs a birthday as well: an empty value takes no grid row, and without a
    // row there would be no reminder box to tick.
    Contacts.Items(0)->SetFieldByID(ContactField::Birthday, May10);
    Contacts.Items(0)->Store(false);
  }
  const auto Reminders = [this](int64_t idContact) {
    TSQL& SQL = DB().PrepareReadSQL("select count(*) from ReminderEditView where idTask=:P0 and idField=:P1");
    // Closes the statement when the lambda returns, after the count has been read from it.
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(idContact);
    SQL.Params(1).SetAsInteger(ContactField::Birthday);
    SQL.ExecQuery();
    return SQL.Fields(0).AsInteger();
  };
  for (const int Mode : {TContactsForm::ModeBelow, TContactsForm::ModeCards})
  {
    SCOPED_TRACE(Mode);
    Params::Contacts.SplitMode = Mode;
    OpenActive();
    // Looked up on each call, because focusing another contact may replace the frame. In card mode
    // it is searched for beside the birthday's editor, and the result is null if there is no such
    // editor.
    const auto Frame = [&]() -> TDateFieldFrame* {
      if (Mode != TContactsForm::ModeCards)
        return Form->AllSG->DateFrame(GridRow(ContactField::Birthday));
      QWidget* Edit = Form->CardEditor(ContactField::Birthday);
      return Edit ? Edit->parentWidget()->findChild<TDateFieldFrame*>() : nullptr;
    };
    FocusContact(Ann);
    ASSERT_NE(Frame(), nullptr);
    ASSERT_TRUE(Frame()->ReminderCB->isEnabled());
    Frame()->ReminderCB->setChecked(true);
    EXPECT_GT(Reminders(Ann), 0);
    // Unticking also brings the count back to 0, so the second mode starts without a reminder left
    // by the first.
    Frame()->ReminderCB->setChecked(false);
    EXPECT_EQ(Reminders(Ann), 0);

    FocusContact(Locked);
    ASSERT_NE(Frame(), nullptr);
    // setChecked changes the box even when it is disabled, which a click would not, so the attempt
    // to set a reminder is made either way.
    Frame()->ReminderCB->setChecked(true);
    // Another contact focused: what the card holds is kept, for a contact that may change.
    FocusContact(Ann);
    EXPECT_EQ(Reminders(Locked), 0);
  }
}
