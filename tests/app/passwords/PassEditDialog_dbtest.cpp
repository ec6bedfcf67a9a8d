/*
 * Drives the password entry editor as a user would, inside a main window on a vault file, and
 * checks both what the window shows and what the vault holds afterwards. Tests put entries, groups
 * and fields into the vault through the model lists, open the editor through the fixture, act on
 * its widgets and then read the result back with a newly loaded list or plain SQL. Questions are
 * answered from the prompt's prepared answers, which have to be set before the action that asks. A
 * closed editor is destroyed by deferred deletion, so Settle has to run before a test can expect
 * its guarded pointer to be null. Settings are shared by the whole program, so a test sets those
 * it depends on before it opens the editor.
 */
#include "app/passwords/PassEditDialog.h"

#include "DialogDriver.h"
#include "foundation/db/ScopedAccessState.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/passwords/PassEntryCard.h"
#include "app/passwords/PasswordsForm.h"
#include "controls/tabs/PageControl.h"
#include "app/passwords/PasswordsModule.h"
#include "app/shell/MainForm.h"
#include "app/shell/StatusNotices.h"
#include "controls/TagEditFrame.h"
#include "app/passwords/StockNoteIcons.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/Shell.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "platform/firebird/FbSQL.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/items/Attachment.h"
#include "model/items/ItemURL.h"
#include "relations/columns/AllItemsTree.h"
#include "relations/links/LinksFrame.h"
#include "model/types/PassEntryList.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "model/types/PassGroupList.h"
#include "richtext/ClipboardCopy.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QTabBar>
#include <QUrl>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace ZelkTest;

namespace
{
// Numbers of the questions in the language file. The tests compare GetLangStr of these with the
// recorded messages, so they check which question came up and not merely that one did.
constexpr int DeleteEntryText = 16832;
constexpr int SaveChangesText = 16831;
constexpr int DeleteFieldNetworkText = 614;
constexpr int DeleteUsedFieldText = 615;

// Runs what the windows posted, their deferred deletion included.
void Settle()
{
  // One pass can post further events or further deletions, hence the repetition. processEvents
  // alone leaves deferred deletions waiting, so they are sent explicitly; without that a closed
  // editor would still exist when a test looks for its end.
  for (int I = 0; I < 3; ++I)
  {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The main window on a new vault with the passwords view, the editor's way in.
class PassEditDialogTest : public ::testing::Test
{
protected:
  // The settings are changed after InitParam, so that it cannot overwrite them. The language is in
  // place before the main window is built, and the vault is opened last, once the passwords module
  // is installed. Each test works on its own copy of the new vault, so nothing stored by one test
  // reaches another.
  void SetUp() override
  {
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Params::Passwords.AutoGenerate = false;
    Params::Passwords.ShowPassword = false;
    Params::Passwords.ClearCBSecondsAfter = 30;
    // The small language covers the questions and the row button hints that the tests compare. A
    // test that needs texts beyond these numbers resets FLanguage and calls InitLang to load the
    // full language instead.
    FLanguage = std::make_unique<TTestLanguage>(
      std::initializer_list<int>{13, 48, 613, 614, 615, 624, 626, 627, 628, 651, 2508, 3279, 3456, 16831, 16832});
    FForm = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    InstallPasswordsModule(*FForm);
    FForm->AppIdle();
    ASSERT_TRUE(FForm->DBOpen(CopyOfNewVault(FSandbox.Path("data/editor.zelk"))));
  }

  // The editors go first, so that no editor a test left open is still working on the vault when it
  // closes. The main window itself is destroyed later, with the fixture's members.
  void TearDown() override
  {
    DeleteWindowsOf<TPassEditDialog>();
    FForm->DBClose(true);
  }

  TDB& DB() { return FForm->DB(); }

  // Stores an entry through the model, without the editor, and returns its ID. Values holds pairs
  // of field ID and plain text; they are applied after the title, so a pair for the title would
  // replace it. The list is gone on return, so callers load the entry again by its ID.
  int64_t NewEntry(const QString& Title, std::initializer_list<std::pair<int32_t, QString>> Values = {})
  {
    TPassEntryList Entries(DB());
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(PassField::Title, Title);
    for (const auto& [ID, Value] : Values)
      Entry->SetFieldByID(ID, Value);
    Entry->Store(false);
    return Entry->FidItem;
  }

  // Stores a group with nothing but a title. The ID is what Open takes as its second argument to
  // start a new entry in this group.
  int64_t NewGroup(const QString& Title)
  {
    TPassGroupList Groups(DB());
    TPassGroup* Group = Groups.AddNew();
    Group->SetTitle(Title);
    Group->Store(false);
    return Group->FidItem;
  }

  // A field definition of the vault, in use.
  int32_t NewField(const QString& Name, bool Masked)
  {
    // AddField answers with a position in the list, not with an ID, so the definition is reached
    // through that position. The mask is set before Store so that it is written together with the
    // new definition.
    TPassEntryFieldList Fields(DB());
    const int Index = Fields.AddField(Name, 0);
    Fields.Items(Index)->SetMasked(Masked);
    Fields.Store(false);
    return Fields.Items(Index)->GetidField();
  }

  // Opens the editor the way the main window does; ID 0 makes a new entry, and Group 0 puts it in
  // no group. If the entry already has an open editor, that same window is returned. Tests that
  // expect the window to close keep the result in a QPointer, since a plain pointer would dangle
  // after Settle.
  TPassEditDialog* Open(int64_t ID, int64_t Group = 0)
  {
    TPassEditDialog* Dialog = EditPassEntry(*FForm, ID, Group, false, nullptr, nullptr);
    QApplication::processEvents();
    return Dialog;
  }

  // Read from the vault on every call, so two calls around a save show whether the save touched
  // the group.
  TDateTime GroupLastChanged(int64_t Group)
  {
    return DB().ReadFieldAsDateTime("select LastChanged from PassGroupEditView where idPassGroup=:P0", Group);
  }

  // In Assignees the entry stands in idContact and its group in idTask, whatever the column names
  // suggest.
  int MembershipCount(int64_t Entry)
  {
    return DB().ReadFieldAsInteger("select count(*) from Assignees where idContact=:P0", Entry);
  }

  // The order of these members matters: they are destroyed from the last to the first, so the main
  // window goes while the language, the access state, the prompt and the sandbox folder still
  // exist.
  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  TScopedAccessState FAccess;
  std::unique_ptr<TTestLanguage> FLanguage;
  std::unique_ptr<TMainForm> FForm;
};
}  // namespace

// A group alone is enough to save a new entry: OK is enabled although no value was typed. Saving
// must write the entry, its membership, and a later change time for the group.
TEST_F(PassEditDialogTest, ANewEntryFromAGroupSavesWithEmptyValuesAndJoinsTheGroup)
{
  TTestClock Clock;  // the group's last change lies in the test clock's past
  const int64_t Group = NewGroup("Bank");
  // Taken before the editor opens, so that the comparison at the end covers everything the editor
  // and its save do to the group.
  const TDateTime Before = GroupLastChanged(Group);
  QPointer<TPassEditDialog> Dialog = Open(0, Group);
  ASSERT_TRUE(Dialog);
  // A new entry has its ID as soon as the editor is open, before anything is saved. The ID is kept
  // here because the window is gone by the time the vault is queried.
  const int64_t ID = Dialog->PassEntryID();
  EXPECT_NE(ID, 0);
  EXPECT_EQ(Dialog->RowValue(Dialog->MembershRow()), "Bank");
  EXPECT_TRUE(Dialog->OKBtn->isEnabled());
  Dialog->OKBtn->click();
  Settle();
  EXPECT_TRUE(Dialog.isNull());
  TPassEntryList Entries(DB());
  Entries.Load(QString::number(ID));
  EXPECT_EQ(Entries.Count(), 1);
  EXPECT_EQ(DB().ReadFieldAsInt64("select idTask from Assignees where idContact=:P0", ID), Group);
  EXPECT_GT(GroupLastChanged(Group), Before);
}

// The counterpart to opening from a group: with neither a group nor a value there is nothing to
// save, and OK stays disabled until the first value arrives.
TEST_F(PassEditDialogTest, ANewEntryWithoutAGroupNeedsAValueBeforeItCanBeSaved)
{
  TPassEditDialog* Dialog = Open(0);
  EXPECT_FALSE(Dialog->OKBtn->isEnabled());
  // The arguments are column, row and text; column 0 is the field's name and column 1 its value.
  // The row is looked up by field ID because rows can be moved.
  Dialog->FieldsSetEditText(1, Dialog->FieldRow(PassField::URL), "example.org");
  EXPECT_TRUE(Dialog->OKBtn->isEnabled());
}

// The membership dialog works on the vault, so the new entry's membership has to be there while
// the dialog is open. Cancel must then take it back, or a membership would remain for an entry
// that was not saved.
TEST_F(PassEditDialogTest, CancellingANewEntryAfterTheMembershipDialogLeavesNoMembership)
{
  const int64_t Group = NewGroup("Mail");
  QPointer<TPassEditDialog> Dialog = Open(0, Group);
  const int64_t ID = Dialog->PassEntryID();
  // Starts at -1 so that a handler that was not called can be told from one that ran and found no
  // membership.
  int SeenInGroup = -1;
  // Takes the place of the membership dialog and answers true, as if the user had confirmed. It
  // counts at the moment the dialog would be open, which is the state the test is about.
  Dialog->OnEditMembership = [&](QWidget*, int64_t Item) {
    SeenInGroup = MembershipCount(Item);
    return true;
  };
  Dialog->MembershBtn->click();
  EXPECT_EQ(SeenInGroup, 1);  // the dialog sees the entry in its group
  Dialog->CancelBtn->click();
  Settle();
  EXPECT_TRUE(Dialog.isNull());
  EXPECT_EQ(MembershipCount(ID), 0);
}

// A field's name belongs to the definition shared by the vault, not to one entry. Renaming it in
// one entry's editor must therefore show in the editor of another, while the values, which hang on
// the field's ID, stay put.
TEST_F(PassEditDialogTest, ARenamedFieldIsRenamedForEveryEntry)
{
  const int32_t Pin = NewField("PIN", false);
  const int64_t First = NewEntry("First", {{Pin, "1234"}});
  // This entry holds no value for the field, so the name its editor shows later can only come from
  // the shared definition.
  const int64_t Second = NewEntry("Second");
  TPassEditDialog* Dialog = Open(First);
  const int Row = Dialog->FieldRow(Pin);
  ASSERT_GE(Row, 0);
  // Column 0 edits the name. The text the user typed in column 1, here 1234, is not touched by it.
  Dialog->FieldsSetEditText(0, Row, "Code");
  Dialog->OKBtn->click();
  Settle();

  TPassEntryFieldList Fields(DB());
  ASSERT_TRUE(Fields.FindField(Pin));
  EXPECT_EQ(Fields.FindField(Pin)->GetName(), "Code");
  TPassEditDialog* Other = Open(Second);
  EXPECT_EQ(Other->RowName(Other->FieldRow(Pin)), "Code");
  // The renamed field kept its value.
  TPassEntryList Entries(DB());
  Entries.Load(QString::number(First));
  EXPECT_EQ(Entries.Items(0)->GetFieldByID(Pin), "1234");
}

// Follows a field added in the editor through the save: its place, its value and its mask must all
// be the same when the entry is opened again.
TEST_F(PassEditDialogTest, AnAddedFieldComesAboveTheMembershipRowAndStaysThere)
{
  const int64_t ID = NewEntry("Bank");
  TPassEditDialog* Dialog = Open(ID);
  int32_t Added = 0;
  // Takes the place of the field dialog. It adds the field to the list it is given, reports the
  // position through Index and answers true for confirmed. The ID is kept outside, as the position
  // may change.
  Dialog->OnEditField = [&](QWidget*, TPassEntryFieldList& Fields, int& Index) {
    Index = Fields.AddField("Branch", 0);
    Fields.Items(Index)->SetMasked(true);
    Added = Fields.Items(Index)->GetidField();
    return true;
  };
  Dialog->AddFieldMIClick();
  // The membership row closes the list of fields, so a new field goes directly above it: with the
  // membership row at 6 after the addition, the new field is at 5.
  EXPECT_EQ(Dialog->FieldRow(Added), Dialog->MembershRow() - 1);
  Dialog->FieldsSetEditText(1, Dialog->FieldRow(Added), "North");
  Dialog->OKBtn->click();
  Settle();
  // The first editor has closed, so this one is built from what was stored and shows whether the
  // place survived the save.
  TPassEditDialog* Again = Open(ID);
  EXPECT_EQ(Again->FieldRow(Added), Again->MembershRow() - 1);
  EXPECT_EQ(Again->RowValue(Again->FieldRow(Added)), "North");
  EXPECT_TRUE(Again->RowField(Again->FieldRow(Added))->GetMasked());
}

// The order of the rows is kept for the vault, not for one entry. Moving a row in one editor must
// show in every entry's editor without mixing up which value belongs to which field.
TEST_F(PassEditDialogTest, MovedRowsKeepTheirOrderInEveryEntrysEditor)
{
  const int64_t First = NewEntry("First", {{PassField::URL, "first.example"}});
  const int64_t Second = NewEntry("Second");
  TPassEditDialog* Dialog = Open(First);
  const int URLRow = Dialog->FieldRow(PassField::URL);
  // The row needs another above it to move up; at row 0, or if the field were missing, the rest of
  // the test would have no meaning. From row 3, for example, the move leads to row 2.
  ASSERT_GT(URLRow, 0);
  Dialog->SelectRow(URLRow);
  Dialog->MoveBtnClick(true);
  EXPECT_EQ(Dialog->FieldRow(PassField::URL), URLRow - 1);
  Dialog->OKBtn->click();
  Settle();
  // The second entry took no part in the move, so finding the row at its new place there shows
  // that the order is shared.
  for (const int64_t ID : {First, Second})
  {
    TPassEditDialog* Again = Open(ID);
    EXPECT_EQ(Again->FieldRow(PassField::URL), URLRow - 1) << ID;
  }
  // The value is read by field ID, so it would differ here if the move had carried the text to
  // another field.
  TPassEntryList Entries(DB());
  Entries.Load(QString::number(First));
  EXPECT_EQ(Entries.Items(0)->GetFieldByID(PassField::URL), "first.example");
}

// The question depends on two things: whether the vault is on a server, and whether any entry uses
// the field. A local vault asks just for a used field, while a server vault asks, with a text of
// its own, even for an unused one.
TEST_F(PassEditDialogTest, DeletingAFieldAsksWhenValuesCouldBeLost)
{
  struct TCase
  {
    const char* Name;
    bool Networked;
    bool Used;
    int Answer;
    int Asked;  // the text of the question, 0 for none
    bool Removed;
  };
  // Tracing the server case answered with No: the network text is the one message recorded, the
  // row stays in the editor, and after OK the definition is still in the vault. In the first case
  // the prepared Yes is not needed, because nothing is asked.
  const TCase Cases[] = {
    {"unused field, local vault", false, false, IDYES, 0, true},
    {"used field, local vault, No", false, true, IDNO, DeleteUsedFieldText, false},
    {"used field, local vault, Yes", false, true, IDYES, DeleteUsedFieldText, true},
    {"unused field, server vault, No", true, false, IDNO, DeleteFieldNetworkText, false},
    {"unused field, server vault, Yes", true, false, IDYES, DeleteFieldNetworkText, true},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Each case gets a field with its own name, so a field removed or kept by an earlier case does
    // not influence this one.
    const int32_t Field = NewField(QString("Extra %1").arg(Case.Name), false);
    // The value belongs to another entry than the one being edited. The question can therefore
    // come up only if the editor looks for uses across the vault and not just in its own entry.
    const int64_t Holder = NewEntry("Holder", {{Field, Case.Used ? "value" : ""}});
    const int64_t Edited = NewEntry("Edited");
    // Set after the field and the entries are stored and before the editor opens, so that the
    // preparation runs as on a local vault and the editing as the case demands.
    Access::IsNetworked = Case.Networked;
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {Case.Answer};
    QPointer<TPassEditDialog> Dialog = Open(Edited);
    Dialog->SelectRow(Dialog->FieldRow(Field));
    Dialog->DelFieldBtnClick();
    EXPECT_EQ(FPrompt.Messages, Case.Asked ? QStringList{GetLangStr(Case.Asked)} : QStringList{});
    // FieldRow answers with a negative number when the field has no row, so this comparison reads
    // as "the row is gone".
    EXPECT_EQ(Dialog->FieldRow(Field) < 0, Case.Removed);
    // The row disappears from the editor at once; the definitions in the vault are checked after
    // OK has stored the change.
    Dialog->OKBtn->click();
    Settle();
    // Put back before the next case prepares its field, which would otherwise be stored with the
    // server setting still on.
    Access::IsNetworked = false;
    TPassEntryFieldList Fields(DB());
    EXPECT_EQ(Fields.FindField(Field) == nullptr, Case.Removed);
    // After a normal close the QPointer is already null and this does nothing. It matters when the
    // window stayed open.
    delete Dialog.data();
    (void)Holder;
  }
}

// An entry must keep its title and password rows, so the delete button follows the selected row.
TEST_F(PassEditDialogTest, TheTitleAndPasswordRowsCannotBeDeleted)
{
  TPassEditDialog* Dialog = Open(NewEntry("Bank"));
  for (int32_t ID : {PassField::Title, PassField::Password})
  {
    Dialog->SelectRow(Dialog->FieldRow(ID));
    EXPECT_FALSE(Dialog->DelFieldBtn->isEnabled()) << ID;
  }
  // An ordinary row enables the button again. Without this check a button that was disabled
  // throughout would pass the test.
  Dialog->SelectRow(Dialog->FieldRow(PassField::UserName));
  EXPECT_TRUE(Dialog->DelFieldBtn->isEnabled());
}

// With No, both the entry and its window must remain; with Yes, both must go. Each answer gets an
// entry of its own.
TEST_F(PassEditDialogTest, DeleteAsksFirstAndOnlyYesRemovesTheEntry)
{
  for (const int Answer : {IDNO, IDYES})
  {
    const int64_t ID = NewEntry("Doomed");
    QPointer<TPassEditDialog> Dialog = Open(ID);
    // Cleared after the editor has opened, so that the comparison below sees just the question
    // Delete asks.
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {Answer};
    Dialog->DeleteBtn->click();
    Settle();
    EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(DeleteEntryText)});
    TPassEntryList Entries(DB());
    Entries.Load(QString::number(ID));
    EXPECT_EQ(Entries.Count(), Answer == IDYES ? 0 : 1) << Answer;
    EXPECT_EQ(Dialog.isNull(), Answer == IDYES) << Answer;
    delete Dialog.data();
  }
}

// The countdown is for secrets. That means every masked field, but the user name counts as one too
// although its value is shown openly; an unmasked field made by the user does not.
TEST_F(PassEditDialogTest, CopyingAnyMaskedValueStartsTheClipboardCountdown)
{
  const int32_t Pin = NewField("PIN", true);
  const int32_t Note = NewField("Branch", false);
  const int64_t ID =
    NewEntry("Bank", {{PassField::UserName, "joe"}, {PassField::Password, "pw"}, {Pin, "4321"}, {Note, "Main St"}});
  struct TCase
  {
    int32_t Field;
    QString Value;
    bool Countdown;
  };
  // PIN is masked and Branch is not, so the pair shows that the mask decides for the user's own
  // fields. Password and user name show the two built-in ones.
  const TCase Cases[] = {
    {Pin, "4321", true},
    {PassField::Password, "pw", true},
    {PassField::UserName, "joe", true},
    {Note, "Main St", false},
  };
  TPassEditDialog* Dialog = Open(ID);
  for (const TCase& Case : Cases)
  {
    // A known text goes onto the clipboard first, so that a copy that did not happen cannot pass
    // on what an earlier case left there.
    CopyToClipboard(QStringLiteral("before"));
    // The countdown of the previous case may still be running; it is ended here so that the check
    // below speaks for this copy alone.
    FForm->Notices().FinishCountdown();
    // A double click in column 0, on the field's name, copies the value from the same row.
    Dialog->FieldsDblClick(0, Dialog->FieldRow(Case.Field));
    EXPECT_EQ(ClipboardAsString(), Case.Value);
    EXPECT_EQ(FForm->Notices().CountdownRunning(), Case.Countdown) << Case.Field;
  }
  // Moved below another row, the user name is still a secret.
  Dialog->SelectRow(Dialog->FieldRow(PassField::UserName));
  // False moves the row down. The check after it guards against recognising the user name by its
  // row number instead of by its field ID.
  Dialog->MoveBtnClick(false);
  FForm->Notices().FinishCountdown();
  Dialog->FieldsDblClick(0, Dialog->FieldRow(PassField::UserName));
  EXPECT_TRUE(FForm->Notices().CountdownRunning());
}

// The number of bullets is fixed, so that the display does not give away how long the secret is.
TEST_F(PassEditDialogTest, AMaskedValuePaintsAsTenBulletsUntilRevealed)
{
  const int64_t ID = NewEntry("Bank", {{PassField::Password, "x"}});
  TPassEditDialog* Dialog = Open(ID);
  const int Row = Dialog->FieldRow(PassField::Password);
  EXPECT_EQ(Dialog->RowDisplayText(Row), QString(10, QChar(0x2022)));
  // Forty characters must look the same as the single one before: ten bullets in both cases.
  Dialog->FieldsSetEditText(1, Row, QString(40, u'y'));
  EXPECT_EQ(Dialog->RowDisplayText(Row), QString(10, QChar(0x2022)));
  Dialog->MaskBtn->click();
  EXPECT_TRUE(Dialog->Revealed(PassField::Password));
  EXPECT_EQ(Dialog->RowDisplayText(Row), QString(40, u'y'));
  // Revealed in this window alone: another editor, and the setting, stay masked.
  EXPECT_FALSE(Params::Passwords.ShowPassword);
  // A second entry, because opening the first one again would return the window that has already
  // been revealed.
  TPassEditDialog* Second = Open(NewEntry("Shop", {{PassField::Password, "z"}}));
  EXPECT_EQ(Second->RowDisplayText(Second->FieldRow(PassField::Password)), QString(10, QChar(0x2022)));
}

// The row buttons are drawn by the style, whatever the font, and say what they do.
TEST_F(PassEditDialogTest, TheRowButtonsShowArrowsAndTheirHints)
{
  TPassEditDialog* Dialog = Open(NewEntry("Bank", {{PassField::URL, "https://bank.example"}}));
  // The last column is the number of the hint in the language file. The delete button is listed
  // with no arrow, so an arrow appearing on it would fail the test as well.
  const struct
  {
    QToolButton* Button;
    Qt::ArrowType Arrow;
    int Hint;
  } Cases[] = {{Dialog->MoveUpBtn, Qt::UpArrow, 624},
               {Dialog->MoveDownBtn, Qt::DownArrow, 626},
               {Dialog->DelFieldBtn, Qt::NoArrow, 627}};
  for (const auto& Case : Cases)
  {
    EXPECT_EQ(Case.Button->arrowType(), Case.Arrow) << Case.Hint;
    EXPECT_EQ(Case.Button->toolTip(), GetLangStr(Case.Hint));
    // Needed beside the comparison above, which would also hold if the language had no text for
    // the hint and both sides were empty.
    EXPECT_FALSE(Case.Button->toolTip().isEmpty()) << Case.Hint;
  }
}

// The buttons beside the rows take the focus on their way through Tab, but a key typed there
// edits no field: it once reached the grid and replaced the password.
TEST_F(PassEditDialogTest, KeysTypedOnAButtonBesideARowEditNoField)
{
  const int64_t ID = NewEntry("Bank", {{PassField::Password, "secret"}, {PassField::URL, "https://bank.example"}});
  TPassEditDialog* Dialog = Open(ID);
  const int Row = Dialog->FieldRow(PassField::Password);
  Dialog->SelectRow(Row);
  // Each button gets ordinary letters and then Return, both of which must stay away from the grid.
  // The password row is the selected one, so it is the value a stray key would hit.
  for (QToolButton* Button : {Dialog->PassGenBtn, Dialog->MaskBtn, Dialog->PickIconBtn, Dialog->MembershBtn})
  {
    Button->setFocus();
    QTest::keyClicks(Button, "typed");
    QTest::keyClick(Button, Qt::Key_Return);
    EXPECT_EQ(Dialog->RowValue(Row), "secret") << Button->objectName().toStdString();
    // -1 says that no row has its own edit field open. A key that merely opened an editor would
    // show up here, even before it changed a value.
    EXPECT_EQ(Dialog->RowEditorRow(), -1);
  }
  // The loop looks at the password alone; this covers every other field, the tags and the notes
  // too.
  EXPECT_FALSE(Dialog->Modified());
}

// Closing by Esc or the title bar asks when there are changes, whereas the Cancel button is itself
// the answer and discards them without a question.
TEST_F(PassEditDialogTest, ClosingAsksOnlyWhenSomethingChangedAndNotForTheCancelButton)
{
  enum TWay
  {
    wyCancelButton,
    wyEscape,
    wyTitleBar
  };
  struct TCase
  {
    const char* Name;
    TWay Way;
    bool Change;
    int Answer;
    bool Asked;
    bool Closed;
    bool Stored;
  };
  // Answer is 0 where no question is expected. Tracing the title bar with Cancel: the question is
  // recorded, the window stays open, and the vault still holds an empty URL. With Yes the window
  // closes and the vault holds example.org.
  const TCase Cases[] = {
    {"Cancel button, changed", wyCancelButton, true, 0, false, true, false},
    {"Esc, unchanged", wyEscape, false, 0, false, true, false},
    {"Esc, changed, No", wyEscape, true, IDNO, true, true, false},
    {"title bar, changed, Cancel", wyTitleBar, true, IDCANCEL, true, false, false},
    {"title bar, changed, Yes", wyTitleBar, true, IDYES, true, true, true},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const int64_t ID = NewEntry("Old");
    QPointer<TPassEditDialog> Dialog = Open(ID);
    if (Case.Change)
      Dialog->FieldsSetEditText(1, Dialog->FieldRow(PassField::URL), "example.org");
    // Done after the edit and directly before closing, so that the recorded messages belong to
    // this way of closing.
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {Case.Answer};
    if (Case.Way == wyCancelButton)
      Dialog->CancelBtn->click();
    else if (Case.Way == wyEscape)
      QTest::keyClick(Dialog, Qt::Key_Escape);
    else
      Dialog->close();
    Settle();
    EXPECT_EQ(!FPrompt.Messages.isEmpty(), Case.Asked);
    if (Case.Asked)
    {
      // value(0) gives an empty string for an empty list, so a missing question shows as a failed
      // comparison and not as an access outside the list.
      EXPECT_EQ(FPrompt.Messages.value(0), GetLangStr(SaveChangesText));
    }
    EXPECT_EQ(Dialog.isNull(), Case.Closed);
    TPassEntryList Entries(DB());
    Entries.Load(QString::number(ID));
    EXPECT_EQ(Entries.Items(0)->GetFieldByID(PassField::URL), Case.Stored ? "example.org" : "");
    // The case answered with Cancel leaves its window open; it is removed here, so that the next
    // case starts without it.
    delete Dialog.data();
  }
}

// A value still in the grid's cell editor is a change like a committed one: closing the window
// (or the session ending, which closes it) must ask, and Yes must store what was typed.
TEST_F(PassEditDialogTest, AValueStillBeingTypedInACellCountsAsAChange)
{
  for (const int Answer : {IDYES, IDNO})
  {
    SCOPED_TRACE(Answer);
    const int64_t ID = NewEntry("Old");
    QPointer<TPassEditDialog> Dialog = Open(ID);
    // The window has to be active, since the cell editor is found further down as the widget that
    // has the keyboard focus.
    Dialog->activateWindow();
    const int Row = Dialog->FieldRow(PassField::URL);
    Dialog->PersonalSG->setCurrentCell(Row, 1);
    // Opens the grid's own in-place editor. What is typed there is not yet part of the cell, which
    // is the state this test needs; nothing before the close commits it.
    Dialog->PersonalSG->editItem(Dialog->PersonalSG->item(Row, 1));
    Settle();
    QWidget* Editor = QApplication::focusWidget();
    ASSERT_NE(Editor, nullptr);
    // The keys go straight to the cell editor, and no Return follows, because Return would commit
    // the text and turn this into the ordinary case.
    QTest::keyClicks(Editor, "typed.example");
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {Answer};
    Dialog->close();
    Settle();
    EXPECT_EQ(FPrompt.Messages.value(0), GetLangStr(SaveChangesText));
    EXPECT_TRUE(Dialog.isNull());
    TPassEntryList Entries(DB());
    Entries.Load(QString::number(ID));
    // Yes has to store the uncommitted text in full, and No has to leave the URL empty.
    EXPECT_EQ(Entries.Items(0)->GetFieldByID(PassField::URL), Answer == IDYES ? "typed.example" : "");
    delete Dialog.data();
  }
}

// Runs the same checks on an editable and on a locked entry, so that each lock is seen both off
// and on. A control that is permanently disabled would fail the first round.
TEST_F(PassEditDialogTest, AReadOnlyEntryLocksItsValuesTagsAndDelete)
{
  for (const bool ReadOnly : {false, true})
  {
    TPassEntryList Entries(DB());
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(PassField::Title, "Bank");
    Entry->SetStatusReadOnly(ReadOnly);
    Entry->Store(false);
    // The list that holds the entry lives until the end of the round, so its ID can be read here
    // and the pointer stays valid.
    TPassEditDialog* Dialog = Open(Entry->FidItem);
    Dialog->SelectRow(Dialog->FieldRow(PassField::URL));
    EXPECT_EQ(Dialog->ReadOnlyCB->isChecked(), ReadOnly);
    EXPECT_EQ(Dialog->PersonalSG->editTriggers() == QAbstractItemView::NoEditTriggers, ReadOnly);
    EXPECT_EQ(Dialog->NotesMem->RichViewEdit->isReadOnly(), ReadOnly);
    EXPECT_EQ(Dialog->DeleteBtn->isEnabled(), !ReadOnly);
    EXPECT_EQ(Dialog->FieldsBtnPan->isVisible(), !ReadOnly);
    // Calls the tag function directly, past whatever the window shows: on a read-only entry it
    // must leave the tags empty by itself.
    Dialog->AddTag("bank");
    EXPECT_EQ(Dialog->Entry().GetTags(), ReadOnly ? "" : "bank");
    delete Dialog;
  }
}

// The main window's modal edit must report the user's decision, because its caller has no other
// word of whether the entry was changed.
TEST_F(PassEditDialogTest, TheMainWindowsModalEditAnswersWhetherTheUserConfirmed)
{
  const int64_t ID = NewEntry("Bank");
  // Both rounds use the same entry, so the order counts: cancelling comes first, while the URL is
  // still empty. After the confirmed round it would read bank.example, and the check for the
  // cancelled one would fail.
  for (const bool Confirm : {false, true})
  {
    // Has to be arranged before the modal call, which does not return until the editor closes. The
    // handler runs while that call is waiting, and its click is what ends it.
    WhenShown<TPassEditDialog>([Confirm](TPassEditDialog* Dialog) {
      Dialog->FieldsSetEditText(1, Dialog->FieldRow(PassField::URL), "bank.example");
      (Confirm ? Dialog->OKBtn : Dialog->CancelBtn)->click();
    });
    EXPECT_EQ(FForm->EditItemModal(itPassEntry, false, QString(), ID), Confirm);
    TPassEntryList Entries(DB());
    Entries.Load(QString::number(ID));
    EXPECT_EQ(Entries.Items(0)->GetFieldByID(PassField::URL), Confirm ? "bank.example" : "");
  }
}

// Opening an entry twice must not give two editors with competing edits. The main window finds the
// editor by the entry's ID and brings back the existing one.
TEST_F(PassEditDialogTest, OneWindowPerEntryAndAMinimisedOneComesBack)
{
  const int64_t ID = NewEntry("Bank");
  TPassEditDialog* Dialog = Open(ID);
  Dialog->showMinimized();
  EXPECT_EQ(Open(ID), Dialog);
  EXPECT_FALSE(Dialog->isMinimized());
  EXPECT_EQ(FForm->FindItemWindow(ID), Dialog);
  delete Dialog;
  // The window takes itself off the main window's register when it is deleted. A pointer left
  // behind there would be handed out at the next opening.
  EXPECT_EQ(FForm->FindItemWindow(ID), nullptr);
}

// Save and New closes this editor and opens another, whose entry must be a different one but start
// in the same group.
TEST_F(PassEditDialogTest, SaveAndNewOpensAFreshEditorForTheSameGroup)
{
  const int64_t Group = NewGroup("Shop");
  QPointer<TPassEditDialog> Dialog = Open(0, Group);
  const int64_t First = Dialog->PassEntryID();
  Dialog->FieldsSetEditText(1, Dialog->FieldRow(PassField::URL), "shop.example");
  Dialog->SaveAndNewBtn->click();
  Settle();
  EXPECT_TRUE(Dialog.isNull());
  TPassEditDialog* Next = nullptr;
  // The test is not handed the new editor, so it looks for it among the top-level windows. The
  // visibility check leaves out editors that are closed but not yet destroyed.
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (auto* Editor = qobject_cast<TPassEditDialog*>(Window); Editor && Editor->isVisible())
      Next = Editor;
  ASSERT_TRUE(Next);
  EXPECT_NE(Next->PassEntryID(), First);
  EXPECT_EQ(Next->RowValue(Next->MembershRow()), "Shop");
}

// Checks the setting both ways: off, the password of a new entry is empty; on, it is filled as
// soon as the editor is open.
TEST_F(PassEditDialogTest, AutoGenerateGivesANewEntryAPassword)
{
  for (const bool Auto : {false, true})
  {
    // Set before the editor opens, since the password is expected without any further action in
    // the window.
    Params::Passwords.AutoGenerate = Auto;
    TPassEditDialog* Dialog = Open(0);
    EXPECT_EQ(Dialog->RowValue(Dialog->FieldRow(PassField::Password)).isEmpty(), !Auto);
    delete Dialog;
  }
}

// Saves a picture of a fully filled editor for looking at, and checks by pixels that the edit
// field over a cell does not let the cell's own drawing show through.
TEST_F(PassEditDialogTest, TheEditorLooksFinished)
{
  // The picture needs real texts, so the small test language is dropped before the full language
  // file is loaded.
  FLanguage.reset();
  ASSERT_TRUE(InitLang());
  const int32_t Pin = NewField("PIN", true);
  const int64_t Group = NewGroup("Bank");
  const int64_t ID = NewEntry(
    "My <b>bank</b>",
    {{PassField::UserName, "joe"}, {PassField::Password, "secret"}, {PassField::URL, "bank.example"}, {Pin, "1234"}});
  {
    // The membership is stored from the group's side, through the group's list of entries. The
    // block ends the lists before the editor opens and reads the entry again.
    TPassGroupList Groups(DB());
    Groups.Load(QString::number(Group));
    Groups.Items(0)->AddPassEntry(QString::number(ID));
    Groups.Items(0)->StorePassEntries(false);
    TPassEntryList Entries(DB());
    Entries.Load(QString::number(ID));
    // NewEntry set the title as plain text, tags included as characters. Here the same string is
    // set as HTML, so that the word is formatted as bold.
    Entries.Items(0)->SetFieldByIDHTML(PassField::Title, "My <b>bank</b>");
    Entries.Items(0)->SetTags("finance, personal");
    Entries.Items(0)->SetNotesHTML("Branch opens at <b>9</b>.");
    Entries.Items(0)->Store(false);
  }
  TPassEditDialog* Dialog = Open(ID);
  Dialog->resize(520, 580);
  Dialog->SelectRow(Dialog->FieldRow(PassField::URL));
  Settle();
  Dialog->grab().save(ArtifactPath("pass-edit-dialog.png"));
  EXPECT_TRUE(Dialog->MembershBtn->isVisible());
  EXPECT_TRUE(Dialog->PassGenBtn->isVisible());
  EXPECT_TRUE(Dialog->ForTagsPan->isVisible());

  // The title and the user name are edited in a field laid over their cell, a little further
  // in: nothing of the cell's own drawing peeks out at its left.
  QTableWidget& Grid = *Dialog->PersonalSG;
  for (const int32_t Field : {PassField::Title, PassField::UserName})
  {
    const int Row = Dialog->FieldRow(Field);
    Dialog->SelectRow(Row);
    Settle();
    // Selecting one of these rows lays its edit field over the cell. If that did not happen there
    // would be no gap to measure, so the test stops here.
    ASSERT_EQ(Dialog->RowEditorRow(), Row) << Field;
    const auto* Editor = Grid.viewport()->findChild<TTagEditFrame*>();
    ASSERT_TRUE(Editor && Editor->isVisible()) << Field;
    const QRect Cell = Grid.visualRect(Grid.model()->index(Row, 1));
    const QImage Shot = Grid.viewport()->grab().toImage();
    // The strip between the cell's left edge and the edit field. With a cell starting at 100 and a
    // field at 104 it begins at 101 and is 3 wide, covering 101 to 103. Two pixels are left off at
    // the top and the bottom to keep the cell's borders out.
    const QRect Beside(Cell.left() + 1, Cell.top() + 2, Editor->geometry().left() - Cell.left() - 1, Cell.height() - 4);
    // With a strip of no width the loops below would visit no pixel and find no ink, so the check
    // would pass without having looked at anything.
    ASSERT_GT(Beside.width(), 0) << Field;
    // The strip's first pixel serves as the background colour, which keeps the test independent of
    // the colour scheme. Every pixel that differs from it counts as ink.
    const QRgb Background = Shot.pixel(Beside.topLeft());
    int Ink = 0;
    for (int X = Beside.left(); X <= Beside.right(); ++X)
      for (int Y = Beside.top(); Y <= Beside.bottom(); ++Y)
        Ink += Shot.pixel(X, Y) != Background;
    EXPECT_EQ(Ink, 0) << Field;
  }
}

// What the clipboard holds, pasted into the notes through the editor, is stored with the entry
// as the tag text it reads as: links copied from a note or the note tree with their captions,
// a browser's page without its script, a word processor's RTF.
TEST_F(PassEditDialogTest, WhatIsPastedIntoTheNotesIsStoredWithTheEntry)
{
  const struct
  {
    const char* Name;
    // A function and not a finished object, because the clipboard takes ownership of the data it
    // is given. Each case makes its data just before pasting.
    std::function<QMimeData*()> Data;
    QString Stored;
  } Cases[] = {
    {"a copied link",
     [] {
       // Offers the link both as a link record and as plain text. The caption Example occurs only
       // in the record, so the stored text shows that the record was preferred.
       auto* Data = new QMimeData;
       Data->setData(CF_ITEMLINK, ItemLinkRecord({{"https://example.org/a", "Example"}}));
       Data->setText("https://example.org/a");
       return Data;
     },
     "<a href=\"https://example.org/a\">Example</a>"},
    {"two notes' links",
     [] {
       // Two links in one record are stored one after the other, separated by a comma and a space.
       auto* Data = new QMimeData;
       Data->setData(CF_ITEMLINK, ItemLinkRecord({{"zelk:///v.zelk/notes/1", "Trip"}, {"zelk:///v.zelk/notes/2", "Costs"}}));
       return Data;
     },
     "<a href=\"zelk:///v.zelk/notes/1\">Trip</a>, <a href=\"zelk:///v.zelk/notes/2\">Costs</a>"},
    {"a browser's page",
     [] {
       // The script must disappear with its content: neither the tag nor alert(1) may reach the
       // notes. The meta tag goes as well, and the formatting stays.
       auto* Data = new QMimeData;
       Data->setHtml("<meta charset='utf-8'><b>bold</b> plain<script>alert(1)</script>");
       Data->setText("bold plain");
       return Data;
     },
     "<b>bold</b> plain"},
    {"a word processor's RTF",
     [] {
       // A word processor offers several formats at once. The closing paragraph mark of the RTF
       // must not leave a line break behind the stored text.
       auto* Data = new QMimeData;
       Data->setData(CF_RTF, "{\\rtf1\\ansi {\\i italic} text\\par}");
       Data->setHtml("<i>italic</i> text");
       Data->setText("italic text");
       return Data;
     },
     "<i>italic</i> text"},
  };
  for (const auto& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    const int64_t ID = NewEntry("Pasted");
    QPointer<TPassEditDialog> Dialog = Open(ID);
    ASSERT_TRUE(Dialog);
    Dialog->NotesMem->RichViewEdit->setFocus();
    QApplication::clipboard()->setMimeData(C.Data());
    Dialog->NotesMem->RichViewEdit->paste();
    Dialog->OKBtn->click();
    Settle();
    // The editor must have closed, or the save did not go through and the notes read below would
    // say nothing about the paste.
    ASSERT_TRUE(Dialog.isNull());
    TPassEntryList Entries(DB());
    Entries.Load(QString::number(ID));
    ASSERT_EQ(Entries.Count(), 1);
    EXPECT_EQ(Entries.Items(0)->GetNotesHTML(), C.Stored);
  }
}

TEST_F(PassEditDialogTest, FilesAddedToANewEntryAreStoredWithItsSaveAndAStoredEntrysAtOnce)
{
  // With the full mode on, the attachments have a page with a list, AttachmFilesFrame2. With it
  // off they are shown as a strip of chips, AttachmFilesFrame1.
  Params::MainForm.AttFullMode[Params::mPasswords] = true;
  TempDir Files;
  WriteFile(Files.File("key.pem"), "private key");
  QPointer<TPassEditDialog> Dialog = Open(0);
  const int64_t ID = Dialog->PassEntryID();
  Dialog->AttachmFilesFrame2->AddFiles({Files.File("key.pem")}, TAttachmentsFrame::amAttach, false);
  EXPECT_TRUE(Dialog->Modified());
  // The file is held in the editor until the entry itself is saved, so the vault has no attachment
  // under this ID yet, although the editor already counts as changed.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from AttachmentNameView where idParent=:P0", ID), 0);
  Dialog->FieldsSetEditText(1, Dialog->FieldRow(PassField::URL), "example.org");
  Dialog->OKBtn->click();
  Settle();
  ASSERT_TRUE(Dialog.isNull());
  TAttachmentList Stored(DB(), ID);
  Stored.Load(true);
  ASSERT_EQ(Stored.Count(), 1);
  // The stream is rewound before reading, as its position after loading need not be the beginning.
  Stored.Get(0)->GetDataStream().seek(0);
  EXPECT_EQ(Stored.Get(0)->GetDataStream().readAll(), "private key");

  // The stored entry's editor shows the file and writes a new one at once, even on Cancel.
  Dialog = Open(ID);
  EXPECT_EQ(Dialog->AttachmFilesFrame2->FilesLV->count(), 1);
  // The caption of the attachments page carries the number of files in brackets, here (1).
  EXPECT_EQ(Dialog->PassEntryEditPC->Pages(1)->Caption(), GetLangStr(2304) + " (1)");
  WriteFile(Files.File("cert.pem"), "certificate");
  Dialog->AttachmFilesFrame2->AddFiles({Files.File("cert.pem")}, TAttachmentsFrame::amAttach, false);
  Dialog->CancelBtn->click();
  Settle();
  // Both files are there, key.pem from the first save and cert.pem from this editor: for a stored
  // entry, Cancel does not undo an added file.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from AttachmentNameView where idParent=:P0", ID), 2);
}

// With the strip, as by default, a new entry's editor shows the strip's add chip before anything
// is stored, and the files added there are stored with the entry; a read-only entry without
// files shows no strip.
TEST_F(PassEditDialogTest, ANewEntrysEditorOffersItsStripAndStoresItsFilesWithTheEntry)
{
  Params::MainForm.AttFullMode[Params::mPasswords] = false;
  TempDir Files;
  WriteFile(Files.File("key.pem"), "private key");
  QPointer<TPassEditDialog> Dialog = Open(0);
  Settle();
  const int64_t ID = Dialog->PassEntryID();
  ASSERT_TRUE(Dialog->AttachmFilesFrame1->isVisible());
  EXPECT_TRUE(Dialog->AttachmFilesFrame1->AddBtn->isVisible());
  EXPECT_TRUE(Dialog->AttachmFilesFrame1->AddBtn->isEnabled());
  Dialog->grab().save(ArtifactPath("pass-edit-dialog-new-entry-strip.png"));
  // The two handlers take the place of the file chooser and of the question how to add the file.
  // Without them the click would wait for a user. Files is captured by reference and outlives the
  // editor's use of it.
  Dialog->AttachmFilesFrame1->OnChooseFiles = [&Files](QWidget*) { return QStringList{Files.File("key.pem")}; };
  Dialog->AttachmFilesFrame1->OnAskAddMode = [](QWidget*, int& Mode) {
    Mode = TAttachmentsFrame::amAttach;
    return true;
  };
  emit Dialog->AttachmFilesFrame1->AddBtn->clicked();
  // One chip appears at once, although the vault receives the file only with the OK below.
  EXPECT_EQ(Dialog->AttachmFilesFrame1->Chips().size(), 1);
  Dialog->FieldsSetEditText(1, Dialog->FieldRow(PassField::URL), "bank.example");
  Dialog->OKBtn->click();
  Settle();
  ASSERT_TRUE(Dialog.isNull());
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from AttachmentNameView where idParent=:P0", ID), 1);

  TPassEntryList Entries(DB());
  TPassEntry* Entry = Entries.AddNew();
  Entry->SetFieldByID(PassField::Title, "Locked");
  Entry->SetStatusReadOnly(true);
  Entry->Store(false);
  // The pointer is used again for the locked entry; the first editor is already destroyed, as the
  // assertion above made sure.
  Dialog = Open(Entry->FidItem);
  Settle();
  EXPECT_FALSE(Dialog->AttachmFilesFrame1->isVisible());
  delete Dialog.data();
}

// Both frames exist in the editor whichever one is shown, so both must be locked. Otherwise a
// switch of the mode would bring up one that still accepts files.
TEST_F(PassEditDialogTest, AReadOnlyEntrysAttachmentsCannotBeChanged)
{
  TPassEntryList Entries(DB());
  TPassEntry* Entry = Entries.AddNew();
  Entry->SetFieldByID(PassField::Title, "Bank");
  Entry->SetStatusReadOnly(true);
  Entry->Store(false);
  TPassEditDialog* Dialog = Open(Entry->FidItem);
  EXPECT_TRUE(Dialog->AttachmFilesFrame2->ReadOnly());
  EXPECT_FALSE(Dialog->AttachmFilesFrame2->AddAttachm->isEnabled());
  EXPECT_TRUE(Dialog->AttachmFilesFrame1->ReadOnly());
  EXPECT_FALSE(Dialog->AttachmFilesFrame1->Add->isEnabled());
  delete Dialog;
}

// The status box offers the language file's choices one by one, not as one item of three lines.
TEST_F(PassEditDialogTest, TheStatusBoxOffersEachChoiceOfTheLanguage)
{
  FLanguage.reset();
  ASSERT_TRUE(InitLang());
  TPassEditDialog* Dialog = Open(NewEntry("Bank", {}));
  // With fewer than two choices the loop could not tell a split text from an unsplit one.
  ASSERT_GE(Dialog->StatusCB->count(), 2);
  for (int n = 0; n < Dialog->StatusCB->count(); ++n)
  {
    // Text 239 holds the choices as lines of one string, and choice n is its line n. A carriage
    // return inside an item would mean that the string was cut in the wrong place or not at all.
    EXPECT_EQ(Dialog->StatusCB->itemText(n), GetLangSubStr(239, n));
    EXPECT_FALSE(Dialog->StatusCB->itemText(n).contains(u'\r'));
  }
  delete Dialog;
}

// A language switch gives every page of the editor its caption in the new language.
TEST_F(PassEditDialogTest, ALanguageSwitchRecaptionsEveryPage)
{
  Params::MainForm.AttFullMode[Params::mPasswords] = true;
  TPassEditDialog* Dialog = Open(NewEntry("Bank", {}));
  Settle();
  ASSERT_EQ(Dialog->PassEntryEditPC->PageCount(), 3);
  // The captions under the small language are kept, so that the test can show each of them changed
  // and not merely that it matches the new text.
  const QString Entry = Dialog->PassEntryEditPC->Pages(0)->Caption();
  const QString Files = Dialog->PassEntryEditPC->Pages(1)->Caption();
  const QString Links = Dialog->PassEntryEditPC->Pages(2)->Caption();
  FLanguage.reset();
  ASSERT_TRUE(InitLang());
  // Loading a language does not reach an open window by itself in this test, so the editor is told
  // directly.
  Dialog->LanguageChanged();
  EXPECT_EQ(Dialog->PassEntryEditPC->Pages(0)->Caption(), GetLangStr(2307));
  EXPECT_EQ(Dialog->PassEntryEditPC->Pages(1)->Caption(), GetLangStr(2304));
  EXPECT_NE(Dialog->PassEntryEditPC->Pages(0)->Caption(), Entry);
  EXPECT_NE(Dialog->PassEntryEditPC->Pages(1)->Caption(), Files);
  EXPECT_EQ(Dialog->PassEntryEditPC->Pages(2)->Caption(), GetLangStr(2306));
  EXPECT_NE(Dialog->PassEntryEditPC->Pages(2)->Caption(), Links);
  // The strip shows what the pages say.
  EXPECT_EQ(Dialog->PassEntryEditPC->TabDataList()[0].Caption, GetLangStr(2307));
  delete Dialog;
}

// The attachments page of an entry with a stored and a linked file, the module showing the list.
TEST_F(PassEditDialogTest, TheAttachmentsPageLooksFinished)
{
  Params::MainForm.AttFullMode[Params::mPasswords] = true;
  FLanguage.reset();
  ASSERT_TRUE(InitLang());
  const int64_t ID = NewEntry("My bank", {{PassField::UserName, "joe"}, {PassField::Password, "secret"}});
  TempDir Files;
  WriteFile(Files.File("statement 2026-03.pdf"), PatternBytes(250000, 3));
  WriteFile(Files.File("contract.odt"), "x");
  TAttachmentList Attachments(DB(), ID);
  // The two attachments differ in kind: this one has its content stored in the vault, while the
  // next is given just a file name and so remains a link.
  Attachments.AddNew()->StoreFromFile(Files.File("statement 2026-03.pdf"));
  TAttachment* Link = Attachments.AddNew();
  Link->SetFileName(Files.File("contract.odt"));
  Link->Store(false);
  TPassEditDialog* Dialog = Open(ID);
  Dialog->resize(520, 580);
  Dialog->PassEntryEditPC->SetActivePage(Dialog->AttachmTS);
  Settle();
  // Stored and linked files are counted together in the caption, which gives (2).
  EXPECT_EQ(Dialog->PassEntryEditPC->Pages(1)->Caption(), GetLangStr(2304) + " (2)");
  EXPECT_TRUE(Dialog->grab().save(ArtifactPath("pass-edit-dialog-attachments.png")));
  Params::Options.AttachmIconView = 2;
  // The view setting is changed while the list is already open, so the frame has to be told to
  // build itself anew before the second picture.
  Dialog->AttachmFilesFrame2->UpdateAttachments();
  Settle();
  EXPECT_TRUE(Dialog->grab().save(ArtifactPath("pass-edit-dialog-attachments-details.png")));
}

// By default the entry's page holds the strip of chips under the notes, and the attachments
// tab is gone (the links tab stays); the list's hide button brings that about in an open editor.
TEST_F(PassEditDialogTest, TheStripStandsUnderTheNotesAndTheAttachmentsTabGoes)
{
  FLanguage.reset();
  ASSERT_TRUE(InitLang());
  const int64_t ID = NewEntry("My bank", {{PassField::UserName, "joe"}, {PassField::Password, "secret"}});
  TempDir Files;
  WriteFile(Files.File("statement of the savings account 2026-03 with all transactions.pdf"), PatternBytes(250000, 3));
  WriteFile(Files.File("pin.txt"), "1234");
  TAttachmentList Attachments(DB(), ID);
  Attachments.AddNew()->StoreFromFile(Files.File("statement of the savings account 2026-03 with all transactions.pdf"));
  Attachments.AddNew()->StoreFromFile(Files.File("pin.txt"));
  TAttachment* Link = Attachments.AddNew();
  // The path leads to a folder that does not exist. A link whose file is missing must still get
  // its chip, which makes three in all.
  Link->SetFileName(Files.Path() + "/gone/contract.odt");
  Link->Store(false);

  TPassEditDialog* Dialog = Open(ID);
  Dialog->resize(520, 580);
  Settle();
  EXPECT_FALSE(Dialog->PassEntryEditPC->Pages(1)->TabVisible());
  EXPECT_TRUE(Dialog->PassEntryEditPC->TabsShown()) << "the links page stays";
  EXPECT_TRUE(Dialog->AttachmFilesFrame1->isVisible());
  EXPECT_EQ(Dialog->AttachmFilesFrame1->Chips().size(), 3);
  // The strip and the notes can have different parents, so both corners are converted to the
  // editor's coordinates before they are compared. A larger y lies further down.
  EXPECT_GT(Dialog->AttachmFilesFrame1->mapTo(Dialog, QPoint()).y(), Dialog->NotesMem->mapTo(Dialog, QPoint()).y());
  // The scale goes into the file name so that runs at different scales keep their own pictures: a
  // factor of 2 gives pass-edit-dialog-strip-x2.png, and no factor leaves the plain name.
  const QString Scale = qEnvironmentVariable("QT_SCALE_FACTOR");
  EXPECT_TRUE(
    Dialog->grab().save(ArtifactPath("pass-edit-dialog-strip" + (Scale.isEmpty() ? "" : "-x" + Scale) + ".png")));

  // Removing a file of the stored entry is written at once: nothing is left to save.
  TTestPrompt Prompt;
  Prompt.MessageAnswers = {IDYES};
  Dialog->AttachmFilesFrame1->Chips()[0]->RemoveBtn->click();
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from AttachmentNameView where idParent=:P0", ID), 2);
  EXPECT_FALSE(Dialog->Modified());
  delete Dialog;

  // The mode is changed and the entry opened in a new editor, which must now show the page and
  // hide the strip. The hide button further down then makes the way back inside an open editor.
  Params::MainForm.AttFullMode[Params::mPasswords] = true;
  Dialog = Open(ID);
  Settle();
  EXPECT_TRUE(Dialog->PassEntryEditPC->Pages(1)->TabVisible());
  EXPECT_TRUE(Dialog->PassEntryEditPC->TabsShown());
  EXPECT_FALSE(Dialog->AttachmFilesFrame1->isVisible());
  Dialog->PassEntryEditPC->SetActivePage(Dialog->AttachmTS);
  Dialog->AttachmFilesFrame2->HideBtn->trigger();
  Settle();
  EXPECT_FALSE(Dialog->PassEntryEditPC->Pages(1)->TabVisible());
  // The page that was active has just disappeared, so the editor must have gone back to the
  // entry's page, where the strip is.
  EXPECT_EQ(Dialog->PassEntryEditPC->ActivePageIndex(), 0);
  EXPECT_TRUE(Dialog->AttachmFilesFrame1->isVisible());
  // One of the three files was removed earlier, so the strip comes back with two chips.
  EXPECT_EQ(Dialog->AttachmFilesFrame1->Chips().size(), 2);
  delete Dialog;
}

// Files dropped on the editor window land in the frame the module shows, the strip even while
// it is empty and hidden; the stored entry takes them at once.
TEST_F(PassEditDialogTest, FilesDroppedOnTheEditorLandInTheFrameInUse)
{
  const int64_t ID = NewEntry("Bank");
  TempDir Files;
  // Counts across both rounds, because they use the same entry: one file after the drop on the
  // strip, two after the drop on the list.
  int Count = 0;
  for (const bool Full : {false, true})
  {
    SCOPED_TRACE(Full);
    Params::MainForm.AttFullMode[Params::mPasswords] = Full;
    TPassEditDialog* Dialog = Open(ID);
    // Both frames get the handler, so the test does not depend on which of them receives the
    // files. Where it went is shown by the checks that follow.
    Dialog->AttachmFilesFrame1->OnAskAddMode = Dialog->AttachmFilesFrame2->OnAskAddMode = [](QWidget*, int& Mode) {
      Mode = TAttachmentsFrame::amAttach;
      return true;
    };
    const QString File = Files.File(Full ? "list.txt" : "strip.txt");
    WriteFile(File, "x");
    // Both events keep a pointer to this object and do not own it, so it has to live until the
    // drop has been handled.
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(File)});
    // A drop is preceded by an entering drag, and the window decides there whether it takes the
    // data. Both events are sent directly and are handled before the next line runs.
    QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Dialog, &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Dialog, &Drop);
    EXPECT_TRUE(Drop.isAccepted());
    ++Count;
    EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from AttachmentNameView where idParent=:P0", ID), Count);
    if (Full)
      EXPECT_EQ(Dialog->AttachmFilesFrame2->FilesLV->count(), Count);
    else
    {
      EXPECT_FALSE(Dialog->AttachmFilesFrame1->isHidden());
      EXPECT_EQ(Dialog->AttachmFilesFrame1->Chips().size(), Count);
    }
    // The stored entry has already taken the file, so there is nothing for OK to save and closing
    // must not ask.
    EXPECT_FALSE(Dialog->Modified());
    delete Dialog;
  }
}

// The editor's links page keeps the links in the entry: a link added or removed there is a
// change of the entry, so closing asks about it; Cancel stores none, OK stores them.
TEST_F(PassEditDialogTest, LinksAddedOnTheLinksPageAreStoredOnlyByOK)
{
  const int64_t A = NewEntry("A");
  const int64_t B = NewEntry("B");
  // Counts straight from the vault on each call and not from the frame, so that links merely held
  // in the editor do not appear in the number.
  const auto StoredLinks = [&] {
    return DB().ReadFieldAsInteger("select count(*) from Links where idItem=:P0 and NonText=1", A);
  };
  // Adds a link to B the way a user would, with the handler in place of the selection dialog. The
  // handler refers to B and so must not be used after this test has ended.
  const auto AddB = [&](TPassEditDialog* Dialog) {
    Dialog->LinksFrame1->OnSelectLinks = [&](QString& Links, int) {
      Links = GetItemLink(DB(), itPassEntry, B, 0);
      return true;
    };
    ASSERT_TRUE(Dialog->LinksFrame1->AddBtn->isEnabled());
    Dialog->LinksFrame1->AddBtn->click();
  };

  QPointer<TPassEditDialog> Dialog = Open(A);
  EXPECT_FALSE(Dialog->Modified());
  AddB(Dialog);
  EXPECT_TRUE(Dialog->Modified()) << "an added link would be dropped without a question";
  EXPECT_EQ(Dialog->LinksFrame1->Count(), 1);
  EXPECT_TRUE(Dialog->ReferencesTS->Caption().endsWith("  (1)")) << Dialog->ReferencesTS->Caption().toStdString();
  // The frame shows one link and the vault still none: the link waits in the editor for OK.
  EXPECT_EQ(StoredLinks(), 0);
  // If a question did come up, it would be answered with No, so the link could not reach the vault
  // by way of an unexpected Yes.
  FPrompt.MessageAnswers = {IDNO, IDNO};
  Dialog->CancelBtn->click();
  Settle();
  ASSERT_TRUE(Dialog.isNull());
  EXPECT_EQ(StoredLinks(), 0);

  Dialog = Open(A);
  // A newly opened editor shows no link, which confirms that the cancelled one was not kept
  // anywhere.
  EXPECT_EQ(Dialog->LinksFrame1->Count(), 0);
  AddB(Dialog);
  Dialog->OKBtn->click();
  Settle();
  ASSERT_TRUE(Dialog.isNull());
  EXPECT_EQ(StoredLinks(), 1);

  // Removing the stored link is a change too: closing asks, and No keeps the stored link.
  Dialog = Open(A);
  EXPECT_FALSE(Dialog->Modified());
  // The row is found by its exact text in the main column, where the linked entry appears under
  // its title. It must be the current item before the deletion, which works on the selection.
  const auto Row = Dialog->LinksFrame1->ItemsVT->findItems("B", Qt::MatchExactly,
                                                          Dialog->LinksFrame1->Tree->MainColumn());
  ASSERT_EQ(Row.size(), 1);
  Dialog->LinksFrame1->ItemsVT->setCurrentItem(Row[0]);
  Dialog->LinksFrame1->DeleteLinkSelected();
  EXPECT_EQ(Dialog->LinksFrame1->Count(), 0);
  EXPECT_TRUE(Dialog->Modified());
  FPrompt.Messages.clear();
  FPrompt.MessageAnswers = {IDNO, IDNO};
  Dialog->close();
  Settle();
  ASSERT_TRUE(Dialog.isNull());
  EXPECT_FALSE(FPrompt.Messages.isEmpty()) << "closing asked before dropping the change";
  // The editor had already dropped the link from its list, but the vault is changed by a save, and
  // No means there was none.
  EXPECT_EQ(StoredLinks(), 1);
}

// An entry made from another entry's Create list and saved, and the other entry's OK pressed at
// once, while the new entry's window has closed but its editor has not returned yet: the other
// entry is stored with its link to the new one.
TEST_F(PassEditDialogTest, AnEntryMadeOnTheLinksPageIsStoredWithTheLinkBySaveAtOnce)
{
  const int64_t A = NewEntry("A");
  QPointer<TPassEditDialog> Dialog = Open(A);
  bool Saved = false;
  QTimer Watch;
  Watch.setInterval(5);
  // NewItemClick does not return before the new entry's editor is done, so the test has to act
  // from a timer that fires while that call is waiting. It looks for a visible editor other than
  // the first.
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    for (QWidget* Window : QApplication::topLevelWidgets())
      if (auto* Made = qobject_cast<TPassEditDialog*>(Window); Made && Made != Dialog && Made->isVisible())
      {
        // Stopped before any click, as the clicks can run further events and the handler must not
        // start a second time.
        Watch.stop();
        Made->FieldsSetEditText(1, Made->FieldRow(PassField::URL), "made.example");
        Made->OKBtn->click();
        // OK works within the click, so a window that is hidden now has saved. If it is still
        // visible the handler cancels it, which lets the waiting call end and the test fail
        // instead of hanging.
        Saved = !Made->isVisible();
        // The first entry's OK, before the new entry's editor has returned.
        if (Saved)
          Dialog->OKBtn->click();
        else
          Made->CancelBtn->click();
        return;
      }
  });
  Watch.start();
  Dialog->LinksFrame1->NewItemClick(itPassEntry);
  Settle();
  ASSERT_TRUE(Saved) << "the new entry was not saved";
  EXPECT_TRUE(Dialog.isNull());
  // Two entries in all: A from the preparation and the one made on the links page. A double save
  // would show as a third.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntries"), 2);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from Links where idItem=:P0 and NonText=1", A), 1);
}

// Where the pointer is on a link in the grid: the title's own links, another value as one link
// when it is an e-mail or web address, a hidden secret never (its hint would show it).
TEST_F(PassEditDialogTest, AValueIsALinkUnderThePointerOnlyWhereItsTextIsAnAddress)
{
  const int32_t Secret = NewField("Recovery", true);
  const int32_t Note = NewField("Note", false);
  const int32_t Other = NewField("Other", false);
  const int64_t ID = NewEntry("Bank", {{PassField::UserName, "anna@example.org"},
                                       {PassField::URL, "bank.example"},
                                       {Secret, "https://secret.example"},
                                       {Note, "HTTPS://Docs.example/a"},
                                       {Other, "call 555 1234"}});
  {
    TPassEntryList Entries(DB());
    Entries.Load(QString::number(ID));
    // The title is the one field given its own link inside formatted text, so its address is read
    // from the markup and not guessed from the visible word.
    Entries.Items(0)->SetFieldByIDHTML(PassField::Title, "Bank <a href=\"https://bank.example/login\">portal</a>");
    Entries.Items(0)->Store(false);
  }
  TPassEditDialog* Dialog = Open(ID);
  ASSERT_TRUE(Dialog);
  // Nothing covered by a field of its own: the membership row is the current one.
  Dialog->SelectRow(Dialog->MembershRow());
  QApplication::processEvents();
  QTableWidget* Grid = Dialog->PersonalSG;
  const auto Cell = [&](int Row) { return Grid->visualRect(Grid->model()->index(Row, 1)); };
  // A point a few pixels into the text of a row, Skip characters of it passed over.
  const auto At = [&](int Row, const QString& Skip = {}) {
    const QRect Rect = Cell(Row);
    // Eight pixels past the cell's edge lands inside the first letter. With "Bank " to skip, the
    // point moves on by the width of those five characters and lands in the word portal.
    return QPoint(Rect.left() + 8 + QFontMetrics(Grid->font()).horizontalAdvance(Skip), Rect.center().y());
  };
  const int Title = Dialog->FieldRow(PassField::Title);
  const struct
  {
    const char* What;
    QPoint Point;
    QString Link;
  } Cases[] = {
    {"the title's link", At(Title, "Bank "), "https://bank.example/login"},
    {"the title's text before it", At(Title), ""},
    {"an e-mail address", At(Dialog->FieldRow(PassField::UserName)), "mailto:anna@example.org"},
    {"a web address without its scheme", At(Dialog->FieldRow(PassField::URL)), "http://bank.example"},
    {"a web address with its scheme in capitals", At(Dialog->FieldRow(Note)), "HTTPS://Docs.example/a"},
    {"right of the address's text", QPoint(Cell(Dialog->FieldRow(Note)).right() - 4, At(Dialog->FieldRow(Note)).y()),
     ""},
    {"text that is no address", At(Dialog->FieldRow(Other)), ""},
    {"a hidden secret", At(Dialog->FieldRow(Secret)), ""},
    {"the membership row", At(Dialog->MembershRow()), ""},
    {"a name",
     QPoint(Grid->visualRect(Grid->model()->index(Dialog->FieldRow(Note), 0)).left() + 20,
            At(Dialog->FieldRow(Note)).y()),
     ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Dialog->GetLinkURL(C.Point), C.Link) << C.What;

  // Revealed, the secret is a link like any other value.
  Dialog->SelectRow(Dialog->FieldRow(Secret));
  Dialog->MaskBtnClick();
  EXPECT_EQ(Dialog->GetLinkURL(At(Dialog->FieldRow(Secret))), "https://secret.example");
}

// Ctrl+click on a link opens it through the desktop; a plain click only selects the cell.
TEST_F(PassEditDialogTest, CtrlClickOnAValuesLinkOpensItAndAPlainClickDoesNot)
{
  const int64_t ID = NewEntry("Bank", {{PassField::URL, "bank.example"}, {PassField::UserName, "anna"}});
  TPassEditDialog* Dialog = Open(ID);
  ASSERT_TRUE(Dialog);
  QStringList Opened;
  // Catches what would be opened and records it, so that no browser starts. Answering true reports
  // the opening as successful.
  SetShellOpenHook([&Opened](const QString& Name) {
    Opened << Name;
    return true;
  });
  // The current row is moved away from the URL, so that the plain click has something to change
  // and its effect can be seen.
  Dialog->SelectRow(Dialog->MembershRow());
  QApplication::processEvents();
  QTableWidget* Grid = Dialog->PersonalSG;
  const int URLRow = Dialog->FieldRow(PassField::URL);
  const QRect Rect = Grid->visualRect(Grid->model()->index(URLRow, 1));
  const QPoint Point(Rect.left() + 8, Rect.center().y());

  QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, Point);
  EXPECT_TRUE(Opened.isEmpty());
  EXPECT_EQ(Grid->currentRow(), URLRow);
  // Moved away once more, because the plain click has made the URL row current. The last check
  // needs this to show that Ctrl+click leaves the current row alone.
  Dialog->SelectRow(Dialog->MembershRow());
  QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::ControlModifier, Point);
  // The hook refers to a local list, so it is removed before the test ends, and before any check
  // could stop it early.
  SetShellOpenHook(nullptr);
  EXPECT_EQ(Opened, QStringList{"http://bank.example"});
  EXPECT_EQ(Grid->currentRow(), Dialog->MembershRow());
}

// The splitter under the grid stops at the rows' height; a field added to a grid that shows
// all its rows makes room for the new row.
TEST_F(PassEditDialogTest, TheGridIsNeverTallerThanItsRowsAndGrowsByAnAddedRow)
{
  const int64_t ID = NewEntry("Bank");
  TPassEditDialog* Dialog = Open(ID);
  ASSERT_TRUE(Dialog);
  Dialog->resize(520, 700);
  QApplication::processEvents();
  QSplitter* Splitter = Dialog->GridSplitter;
  const int Total = Splitter->sizes()[0] + Splitter->sizes()[1];
  // Asks for far more height than the rows need: of a total of 600 the grid would get 470. It must
  // stop at the height of its rows, and the space left over goes to the part below.
  Splitter->setSizes({Total - 130, 130});
  QApplication::processEvents();
  EXPECT_EQ(Dialog->PersonalSG->height(), Dialog->GridRowsHeight());
  const int Rows = Dialog->RowCount();
  // A lower bound for the calculated height: it cannot be less than the rows put together. This
  // keeps the equality above from holding with a height that is too small.
  EXPECT_GE(Dialog->GridRowsHeight(), Rows * Dialog->PersonalSG->rowHeight(0));

  NewField("PIN", false);
  // Adds the field and confirms at once in place of the field dialog, so that the editor gains
  // exactly one row.
  Dialog->OnEditField = [](QWidget*, TPassEntryFieldList& Fields, int& Index) {
    Index = Fields.AddField("PIN", 0);
    return true;
  };
  Dialog->AddFieldMIClick();
  QApplication::processEvents();
  ASSERT_EQ(Dialog->RowCount(), Rows + 1);
  EXPECT_EQ(Dialog->PersonalSG->height(), Dialog->GridRowsHeight());

  // Smaller than the rows, it stays as the user left it.
  Splitter->setSizes({Dialog->PersonalSG->rowHeight(0) * 2, Total});
  QApplication::processEvents();
  EXPECT_LT(Dialog->PersonalSG->height(), Dialog->GridRowsHeight());
}

// A stock icon shows its picture beside the title, as the gallery shows it.
TEST_F(PassEditDialogTest, AnEntryWithAStockIconShowsItsPictureBesideTheTitle)
{
  TPassEntryList Entries(DB());
  TPassEntry* Entry = Entries.AddNew();
  Entry->SetFieldByID(PassField::Title, "Server");
  Entry->SetIconIndex(4);
  Entry->Store(false);
  TPassEditDialog* Dialog = Open(Entry->FidItem);
  ASSERT_TRUE(Dialog);
  // Asks whether the picture would be visible within the editor, which does not depend on the
  // editor itself being on the screen.
  ASSERT_TRUE(Dialog->IconPB->isVisibleTo(Dialog));
  const QImage Shown = Dialog->IconPB->pixmap().toImage();
  // The comparison is pixel by pixel, so the stock icon is drawn at the same logical size and the
  // same device pixel ratio as the one shown. Otherwise the two would differ on a scaled display
  // although the icon is the same.
  const QImage Stock = StockNoteIcon(4)
                         .pixmap(Dialog->IconPB->pixmap().deviceIndependentSize().toSize(), Dialog->devicePixelRatioF())
                         .toImage();
  EXPECT_EQ(Shown, Stock);
}

// A saved editor is gone from the entry's open windows at once, so that opening the entry again
// right away gives a new editor, not the closed one; the closed window itself is destroyed a
// pass of the event loop later.
TEST_F(PassEditDialogTest, ASavedEditorLeavesTheOpenWindowsAtOnceAndIsDestroyedAPassLater)
{
  QPointer<TPassEditDialog> Saved = Open(0);
  Saved->FieldsSetEditText(1, Saved->FieldRow(PassField::URL), "example.org");
  const int64_t ID = Saved->PassEntryID();
  Saved->OKBtn->click();
  // No events are processed between the click and these checks, because the moment straight after
  // the save is what matters: the window object exists, is hidden, and is no longer found by its
  // entry's ID.
  ASSERT_FALSE(Saved.isNull());
  EXPECT_FALSE(Saved->isVisible());
  EXPECT_EQ(FForm->FindItemWindow(ID), nullptr);
  QPointer<TPassEditDialog> Again = Open(ID);
  ASSERT_TRUE(Again);
  EXPECT_NE(Again.data(), Saved.data());
  EXPECT_TRUE(Again->isVisible());
  EXPECT_EQ(FForm->FindItemWindow(ID), Again.data());
  Settle();
  // The late destruction of the first window must not take the second one's registration or the
  // second window with it.
  EXPECT_TRUE(Saved.isNull());
  EXPECT_FALSE(Again.isNull());
  Again->CancelBtn->click();
  Settle();
}

// When the save returns, before the main loop runs again, the list and the card beneath show
// the stored entry: what the editor uncovers is shown with it, not with the old version.
TEST_F(PassEditDialogTest, TheListAndTheCardBeneathShowTheSavedEntryWhenTheSaveReturns)
{
  const int64_t ID = NewEntry("Bank", {{PassField::Password, "old-pw"}});
  auto* View = qobject_cast<TPasswordsForm*>(FForm->ActiveForm());
  ASSERT_TRUE(View);
  View->UpdateData();
  auto* Card = View->findChild<TPassEntryCard*>();
  ASSERT_TRUE(Card);
  View->SelectRecord(QString(), ID);
  // Fetches the control anew on each call, so the card is free to replace it when it shows another
  // version of the entry. Without a control the answer is an empty string, which matches neither
  // password.
  const auto CardShows = [Card] {
    auto* Edit = qobject_cast<QLineEdit*>(Card->FieldControl(PassField::Password));
    return Edit ? Edit->text() : QString();
  };
  // The card may fill itself with a delay, so the test waits up to three seconds for the old
  // password. Seeing it first proves that the new one below arrives through the save.
  ASSERT_TRUE(QTest::qWaitFor([&] { return CardShows() == "old-pw"; }, 3000));
  TPassEditDialog* Dialog = Open(ID);
  ASSERT_TRUE(Dialog);
  Dialog->FieldsSetEditText(1, Dialog->FieldRow(PassField::Password), "new-pw");
  Dialog->OKBtn->click();
  // Read directly after the click, with no events processed between. A refresh that was merely
  // posted would still show old-pw here and fail.
  TPassEntry* Listed = View->GetSelected();
  EXPECT_EQ(Listed ? Listed->GetFieldByID(PassField::Password) : QString(), "new-pw");
  EXPECT_EQ(CardShows(), "new-pw");
  Settle();
}

// A store the vault refuses (a full disk, rights taken away, a lost server; here a trigger that
// refuses while told to) leaves nothing hidden: the editor comes back with what was typed, the
// error goes on to be shown, and once the vault takes writes again OK stores the same edit and
// closes the editor.
TEST_F(PassEditDialogTest, AFailedStoreBringsTheEditorBackWithTheEditForAnotherOK)
{
  // The trigger refuses updates of entries as long as RefuseStores has a row. SET TERM changes the
  // statement's end mark, so that the semicolons inside the trigger do not cut it short. The
  // commit comes before the insert because Firebird needs the new table committed before rows can
  // be written to it.
  DB().ExecSQLStrings(1,
                      "create table RefuseStores (Refused integer);\n"
                      "SET TERM ^ ;\n"
                      "create trigger RefuseStoresBU for PassEntries before update as\n"
                      "begin\n"
                      "  if (exists(select 1 from RefuseStores)) then exception NORIGHTS;\n"
                      "end^\n"
                      "SET TERM ; ^\n"
                      "COMMIT;\n"
                      "insert into RefuseStores (Refused) values (1);\n",
                      false);
  // Works although the refusal is already switched on: the trigger watches updates, and a new
  // entry is an insert.
  const int64_t ID = NewEntry("Bank", {{PassField::Password, "old-pw"}});
  QPointer<TPassEditDialog> Dialog = Open(ID);
  ASSERT_TRUE(Dialog);
  const int Row = Dialog->FieldRow(PassField::Password);
  Dialog->FieldsSetEditText(1, Row, "new-pw");
  // The error leaves through the click itself, so whoever runs the event loop can show it. The
  // editor must be back in order by then.
  EXPECT_ANY_THROW(Dialog->OKBtn->click());
  Settle();
  ASSERT_FALSE(Dialog.isNull());
  EXPECT_TRUE(Dialog->isVisible());
  EXPECT_EQ(FForm->FindItemWindow(ID), Dialog.data());
  EXPECT_EQ(Dialog->RowValue(Row), "new-pw");
  // Loads the entry anew on each call, so it shows what the vault holds and not what the editor
  // displays. If the entry were missing the result would be empty and fail both comparisons.
  const auto StoredPassword = [this, ID] {
    TPassEntryList Entries(DB());
    Entries.Load(QString::number(ID));
    return Entries.Count() == 1 ? Entries.Items(0)->GetFieldByID(PassField::Password) : QString();
  };
  EXPECT_EQ(StoredPassword(), "old-pw");

  // With the table empty the trigger's condition is false and updates go through again; the
  // trigger itself stays in place.
  DB().ExecWriteSQL(1, QStringLiteral("delete from RefuseStores"), false);
  // Nothing is typed again before this click: the editor must still hold the edit from the failed
  // attempt and store it now.
  Dialog->OKBtn->click();
  EXPECT_EQ(StoredPassword(), "new-pw");
  EXPECT_EQ(FForm->FindItemWindow(ID), nullptr);
  Settle();
  EXPECT_TRUE(Dialog.isNull());
}
