/*
 * Drives real note windows over a main window and a fresh copy of a vault, and checks both what
 * the controls show and what the database holds afterwards. A test stores its notes through the
 * fixture's helpers, opens a window, acts on its controls, and reads the rows back through a new
 * TNoteList, so the check sees stored data and not the window's own objects. Messages go to a test
 * prompt that records them and gives the prepared answers. Windows may be destroyed only when
 * events are handled, so Settle has to run before a test expects one to be gone.
 */
#include "app/notes/NoteEditForm.h"

#include "DialogDriver.h"
#include "ModelTestRows.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/notes/NoteFind.h"
#include "app/notes/NotePropDialog.h"
#include "app/notes/NotesForm.h"
#include "controls/FindDialog.h"
#include "app/notes/NotesModule.h"
#include "app/notes/LineNumberGutter.h"
#include "app/notes/RichEditFrame.h"
#include "app/shell/MainForm.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "model/items/Attachment.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace ZelkTest;

// A note's own window over the main window of a new vault: which note it shows, what it
// stores and when, its tag buttons, its status bar, and the notes it refuses to make up.
namespace
{
// Runs the event loop until closed windows are really destroyed. Handling one event can post
// another, so there are three rounds rather than one.
void Settle()
{
  for (int i = 0; i < 3; ++i)
  {
    QApplication::processEvents();
    // processEvents alone does not deliver the deletions asked for by deleteLater, so they are
    // sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

class NoteEditFormTest : public ::testing::Test
{
protected:
  // A failed ASSERT in here skips the test's body, but TearDown still runs.
  void SetUp() override
  {
    // The parameters are shared by the whole process, so they are filled anew for each test before
    // the ones that matter here are set.
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Params::Options.EnabledModules[Params::mNotes] = true;
    // A text listed only by its id reads as "T" and the id, so a button with text 180 shows
    // "T180". The pairs give real patterns where a test checks the filled-in value: "Words %1"
    // becomes "Words 3" for three words.
    FLanguage = std::make_unique<TTestLanguage>(
      std::initializer_list<int>{10, 11, 13, 82, 83, 180, 186, 243, 410, 417, 449, 520, 524, 526, 2300, 3279, 13229,
                                 17240, 17241, 17242, 17243, 17244, 226, 1764},
      std::initializer_list<std::pair<int, const char*>>{
        {518, "Words %1"}, {519, "Words %1 of %2"}, {512, "%d replaced"}, {411, "not found"}});
    FForm = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    InstallNotesModule(*FForm);
    FForm->AppIdle();
    ASSERT_TRUE(FForm->DBOpen(CopyOfNewVault(FSandbox.Path("data/notes.zelk"))));
    FTree = AddNoteTree(DB());
    // The status bar mode and the kept window place are static and outlive a window. Without this
    // reset a test would start with what the one before it left behind.
    TNoteEditForm::SetStatusMode(0);
    TNoteEditForm::KeptRect() = QRect();
    TNoteEditForm::KeptMaximized() = false;
  }
  void TearDown() override
  {
    // The hook is global, and one test gives it a lambda that refers to a local variable, so it
    // must be gone before another test can call it.
    OnNewNoteProperties = nullptr;
    // The windows go first and the vault is closed last, because an open window still works with
    // notes of that database.
    DeleteWindowsOf<TNoteEditForm>();
    Settle();
    FForm->DBClose(true);
  }
  TDB& DB() { return FForm->DB(); }

  // A stored note of the test tree with a tab per text.
  int64_t NewNote(const QString& title, const QStringList& texts, int64_t idParent = 0)
  {
    // The list is local and holds the note, so callers get the id and never a pointer. They load
    // the note again through a list of their own.
    TNoteList notes(DB());
    TNote* note = notes.AddNew();
    note->SetidTree(FTree);
    note->SetTitle(title);
    note->SetidParent(idParent);
    // The note is stored before its tabs are made, so that it has a row for them to belong to.
    note->Store(false);
    for (const QString& text : texts)
    {
      TNoteTab* tab = note->GetTabs().AddNew();
      tab->SetText(text);
      tab->Store(false);
    }
    return note->GetidItem();
  }
  // The index counts from 0 in the loaded order of the tabs: for a note made with two texts, 1 is
  // the tab of the second. The note and the tab must exist, as nothing is checked here.
  int64_t TabOf(int64_t idNote, int index)
  {
    TNoteList notes(DB());
    notes.Load(QString::number(idNote));
    notes.Items(0)->LoadTabs(false);
    return notes.Items(0)->GetTabs().Items(index)->GetidItem();
  }
  QString Stored(const char* column, int64_t idNote)
  {
    // A column name cannot be a bound parameter, so it is put into the text of the query, while
    // the id is bound as P0.
    return DB().ReadFieldAsString(QStringLiteral("select %1 from Notes where idNote=:P0").arg(column), idNote);
  }
  int Rows(const char* table, const char* column, int64_t id)
  {
    // A table, or a table with the start of a condition ("Notes where Status=1 and").
    const QString from = QString(table).contains(" where ") ? QString(table) + " " : QString(table) + " where ";
    // With "Notes" and "idNote" the condition becomes "Notes where idNote=:P0"; with "Notes where
    // Status=1 and" it becomes "Notes where Status=1 and idNote=:P0". The added space keeps "and"
    // apart from the column.
    return DB().ReadFieldAsInteger(QStringLiteral("select count(*) from %1%2=:P0").arg(from, column), id);
  }

  // Members are destroyed in reverse order, so the main window goes first and the sandbox with the
  // vault's file goes last. Keep the sandbox above whatever uses its files.
  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  TScopedAccessState FAccess;
  std::unique_ptr<TTestLanguage> FLanguage;
  std::unique_ptr<TMainForm> FForm;
  int32_t FTree = 0;
};

TEST_F(NoteEditFormTest, ANoteOfATreeShowsItselfNotTheTreesFirstAndIsFoundByItsId)
{
  // The second of two notes in one tree is opened, since a window that just took the tree's first
  // note would pass with a single one.
  NewNote("First", {"first page"});
  const int64_t second = NewNote("Second", {"second page"});
  TNoteEditForm* form = EditNote(*FForm, second);
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->Note(), nullptr);
  EXPECT_EQ(form->Note()->GetidItem(), second);
  EXPECT_EQ(form->windowTitle(), "Second");
  EXPECT_EQ(form->RichEditFrame1->Editor->toPlainText(), "second page");
  EXPECT_EQ(FForm->FindItemWindow(second), form);
  // Asked again, the open window comes forward rather than a second one.
  EXPECT_EQ(EditNote(*FForm, second), form);
  // Deleted directly, with no Settle after it: the window must stop being found as soon as its
  // destructor has run.
  delete form;
  EXPECT_EQ(FForm->FindItemWindow(second), nullptr);
}

TEST_F(NoteEditFormTest, ANoteInTheTrashOrPurgedOpensNothingAndSaysWhy)
{
  const int64_t trashed = NewNote("Old", {"old page"});
  const int64_t purged = NewNote("Gone", {"gone page"});
  {
    TNoteList notes(DB());
    notes.Load(QString::number(trashed) + "," + QString::number(purged));
    // The two ways of deleting differ in what stays: the trashed note keeps its row with Status 1,
    // the purged one loses its row. The counts at the end rely on this.
    notes.MoveToTrash(notes.FindItem(trashed), false);
    notes.DeleteItem(notes.FindItem(purged), false, nullptr, false);
  }
  const struct
  {
    int64_t id;
    const char* text;
  } cases[] = {{trashed, "T17242"}, {purged, "T17241"}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.text);
    // The list of messages grows through the test, so it is emptied for each case. Comparing the
    // whole list then proves that exactly one message came.
    FPrompt.Messages.clear();
    EXPECT_EQ(EditNote(*FForm, c.id), nullptr);
    EXPECT_EQ(FPrompt.Messages, QStringList{c.text});
    EXPECT_EQ(FForm->FindItemWindow(c.id), nullptr);
  }
  // Anything the refused opening might have posted gets its turn before the rows are counted.
  Settle();
  // Nothing came back under the old ids: no live note, and the trashed one still in the trash.
  EXPECT_EQ(Rows("Notes where Status=0 and", "idNote", trashed), 0);
  EXPECT_EQ(Rows("Notes where Status=1 and", "idNote", trashed), 1);
  EXPECT_EQ(Rows("Notes", "idNote", purged), 0);
}

TEST_F(NoteEditFormTest, ADeletedTabOpenedAloneShowsOnlyItAndDeleteRestoresIt)
{
  const int64_t note = NewNote("Trip", {"kept page", "trashed page"});
  const int64_t tab = TabOf(note, 1);
  {
    TNoteList notes(DB());
    notes.Load(QString::number(note));
    notes.Items(0)->LoadTabs(false);
    notes.Items(0)->GetTabs().MoveToTrash(notes.Items(0)->GetTabs().Items(1), false);
  }
  // The note id is 0 here, so the window has to find the note from the tab's id. The last argument
  // lets it open a tab that is in the trash.
  TNoteEditForm* form = EditNote(*FForm, 0, tab, true);
  ASSERT_NE(form, nullptr);
  // The note has two tabs, but the window's own note holds just the trashed one.
  ASSERT_EQ(form->Note()->GetTabs().Count(), 1);
  EXPECT_EQ(form->RichEditFrame1->Editor->toPlainText(), "trashed page");
  EXPECT_EQ(form->DeleteBtn->text(), "T180");
  EXPECT_TRUE(form->DeleteBtn->isEnabled());
  // For a trashed tab the same button restores. The window closes, and a fresh load then finds two
  // tabs again, the kept one and the restored one.
  form->DeleteBtnClick();
  Settle();
  EXPECT_EQ(FForm->FindItemWindow(note), nullptr);
  TNoteList notes(DB());
  notes.Load(QString::number(note));
  notes.Items(0)->LoadTabs(false);
  EXPECT_EQ(notes.Items(0)->GetTabs().Count(), 2);
}

TEST_F(NoteEditFormTest, OKStoresTitleAndPageAndClosesAndDeleteSendsTheNoteToTheTrash)
{
  const int64_t id = NewNote("Shopping", {"eggs"});
  // A QPointer becomes null when its window is destroyed, which is how the test sees that OK and
  // Delete really closed it.
  QPointer<TNoteEditForm> form = EditNote(*FForm, id);
  ASSERT_TRUE(form);
  form->HeaderTEF->RichViewEdit->setPlainText("Groceries");
  // Setting the text from code does not mark the document as changed the way typing does, so the
  // flag is raised by hand; otherwise the title could pass for untouched.
  form->HeaderTEF->RichViewEdit->document()->setModified(true);
  // An edit through a cursor marks the page's document as changed by itself, so no flag is needed
  // for the page.
  QTextCursor cursor(form->RichEditFrame1->Editor->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(" and milk");
  form->OKBtnClick();
  Settle();
  EXPECT_FALSE(form);
  EXPECT_EQ(Stored("Title", id), "Groceries");
  TNoteList notes(DB());
  notes.Load(QString::number(id));
  notes.Items(0)->LoadTabs(false);
  EXPECT_EQ(notes.Items(0)->GetTabs().Items(0)->GetText(), "eggs and milk");

  // The window from before is gone, so this opens a new one on the stored note. Delete keeps the
  // row and moves it from Status 0 to Status 1.
  form = EditNote(*FForm, id);
  ASSERT_TRUE(form);
  form->DeleteBtnClick();
  Settle();
  EXPECT_FALSE(form);
  EXPECT_EQ(Rows("Notes where Status=0 and", "idNote", id), 0);
  EXPECT_EQ(Rows("Notes where Status=1 and", "idNote", id), 1);
}

TEST_F(NoteEditFormTest, LeavingTheWindowStoresWhatWasTypedWithoutAButton)
{
  const int64_t id = NewNote("Diary", {"day one"});
  TNoteEditForm* form = EditNote(*FForm, id);
  ASSERT_NE(form, nullptr);
  form->HeaderTEF->RichViewEdit->setPlainText("Journal");
  form->HeaderTEF->RichViewEdit->document()->setModified(true);
  QTextCursor cursor(form->RichEditFrame1->Editor->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(", day two");
  // The event is sent directly, so the window has handled it when sendEvent returns, and the test
  // does not depend on a desktop that moves the focus.
  QEvent deactivated(QEvent::ActivationChange);
  QApplication::sendEvent(form, &deactivated);
  EXPECT_EQ(Stored("Title", id), "Journal");
  // The window stays open after this kind of storing, so its caption has to follow the new title.
  EXPECT_EQ(form->windowTitle(), "Journal");
  TNoteList notes(DB());
  notes.Load(QString::number(id));
  notes.Items(0)->LoadTabs(false);
  EXPECT_EQ(notes.Items(0)->GetTabs().Items(0)->GetText(), "day one, day two");
}

TEST_F(NoteEditFormTest, AModalWindowWithChangesAsksBeforeClosing)
{
  const int64_t id = NewNote("Plan", {"step"});
  // The cases share one note, so their order matters: Cancel and No leave "step" stored, and Yes
  // comes last because its "step two" would be the starting text of a case after it.
  const struct
  {
    int answer;
    bool closes;
    const char* stored;
  } cases[] = {{IDCANCEL, false, "step"}, {IDNO, true, "step"}, {IDYES, true, "step two"}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.answer);
    TNoteEditForm::TOpen open;
    open.idNote = id;
    open.Modal = true;
    // The window is built by hand because the options carry the Modal flag. Load has to succeed
    // before it is shown.
    QPointer<TNoteEditForm> form = new TNoteEditForm(*FForm, open);
    ASSERT_TRUE(form->Load());
    form->show();
    QTextCursor cursor(form->RichEditFrame1->Editor->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(" two");
    FPrompt.Messages.clear();
    // The answer must be in place before close, which asks its question while it runs.
    FPrompt.MessageAnswers = {c.answer};
    form->close();
    Settle();
    EXPECT_EQ(FPrompt.Messages, QStringList{"T17240"});
    // The pointer is null only if the window was destroyed, so "not form" means closed. After
    // Cancel the window must still be there.
    EXPECT_EQ(!form, c.closes);
    // Removes the window that Cancel left open; in the other cases the pointer is null and
    // deleting it does nothing. The text read below also shows that destroying a changed window
    // stores nothing after Cancel.
    delete form.data();
    Settle();
    TNoteList notes(DB());
    notes.Load(QString::number(id));
    notes.Items(0)->LoadTabs(false);
    EXPECT_EQ(notes.Items(0)->GetTabs().Items(0)->GetText(), c.stored);
    if (QString(c.stored) == "step two")
      break;
  }
}

TEST_F(NoteEditFormTest, TagsShowAsButtonsThatRemoveTheirTagAndAReadOnlyNoteOffersNeither)
{
  const int64_t id = NewNote("Errands", {"bread"});
  TNoteEditForm* form = EditNote(*FForm, id);
  ASSERT_NE(form, nullptr);
  // Wide enough that the buttons need not shrink, so the only shortening seen below is the one by
  // length.
  form->resize(900, 500);
  form->AddTag("errand");
  form->AddTag("a-tag-that-is-longer-than-eighteen");
  Settle();
  QList<QToolButton*> tags = form->TagsPnl->findChildren<QToolButton*>("TagBtn");
  ASSERT_EQ(tags.size(), 2);
  EXPECT_EQ(tags[0]->text(), "errand");
  // Eighteen characters in all: the first fifteen of the tag and three dots. The tooltip keeps the
  // full tag, so nothing is lost to the user.
  EXPECT_EQ(tags[1]->text(), "a-tag-that-is-l...");
  EXPECT_EQ(tags[1]->toolTip(), "a-tag-that-is-longer-than-eighteen");
  EXPECT_NE(form->TagsPnl->findChild<QToolButton*>("SelectTagsBtn"), nullptr);
  // The remove button is a child of its tag's button and has its own name, so the searches for
  // "TagBtn" do not count it.
  tags[0]->findChild<QToolButton*>("RemoveTagBtn")->click();
  Settle();
  // The buttons are searched again, because the old pointers may belong to buttons destroyed when
  // the tag was removed.
  tags = form->TagsPnl->findChildren<QToolButton*>("TagBtn");
  ASSERT_EQ(tags.size(), 1);
  EXPECT_EQ(tags[0]->toolTip(), "a-tag-that-is-longer-than-eighteen");
  ASSERT_TRUE(form->StoreAll());
  EXPECT_EQ(Stored("Tags", id), "a-tag-that-is-longer-than-eighteen");
  // An open window would be brought forward instead of opened anew, so it has to go before the
  // note is made read-only. The next EditNote then loads the note with its new state.
  delete form;

  {
    TNoteList notes(DB());
    notes.Load(QString::number(id));
    notes.Items(0)->SetStatusReadOnly(true);
    notes.Items(0)->Store(false);
  }
  form = EditNote(*FForm, id);
  ASSERT_NE(form, nullptr);
  Settle();
  tags = form->TagsPnl->findChildren<QToolButton*>("TagBtn");
  // The tag itself stays visible on a read-only note; what disappears is the way to remove it and
  // the picker for more.
  ASSERT_EQ(tags.size(), 1);
  EXPECT_EQ(tags[0]->findChild<QToolButton*>("RemoveTagBtn"), nullptr);
  EXPECT_EQ(form->TagsPnl->findChild<QToolButton*>("SelectTagsBtn"), nullptr);
  EXPECT_TRUE(form->HeaderTEF->RichViewEdit->isReadOnly());
}

TEST_F(NoteEditFormTest, TwentyLongTagsInANarrowWindowShrinkAlikeAndThePickerKeepsItsWidth)
{
  const int64_t id = NewNote("Many", {""});
  TNoteEditForm* form = EditNote(*FForm, id);
  ASSERT_NE(form, nullptr);
  // Measured before there is any tag, as the width the picker has to keep when the tags are
  // squeezed.
  const int picker = form->TagsPnl->findChild<QToolButton*>("SelectTagsBtn")->width();
  // The names run from "tag00-" to "tag19-" and are filled up to 30 characters, so they are all
  // different but equally long. One common factor must then give them equal widths.
  for (int i = 0; i < 20; ++i)
    form->AddTag(QStringLiteral("tag%1-").arg(i, 2, 10, QChar('0')).leftJustified(30, u'x'));
  form->resize(400, 400);
  // Called directly, so that the widths are worked out for the new size without waiting for
  // events.
  form->UpdateTags();
  const QList<QToolButton*> tags = form->TagsPnl->findChildren<QToolButton*>("TagBtn");
  ASSERT_EQ(tags.size(), 20);
  for (QToolButton* tag : tags)
    EXPECT_EQ(tag->width(), tags[0]->width());
  // The bound is 1200 pixels, which leaves less than 60 on average for a tag.
  EXPECT_LT(form->TagsPnl->width(), 20 * 60);
  EXPECT_EQ(form->TagsPnl->findChild<QToolButton*>("SelectTagsBtn")->width(), picker);
}

TEST(FitTagWidthsTest, FittingTagsKeepTheirWidthsAndOthersShrinkByOneFactor)
{
  // The panel is the width everything takes unshrunk, and what it has beyond the texts cannot
  // shrink. For texts 90 and 30 in a panel of 200, that is 80; a room of 120 leaves 40 for 120 of
  // text, so they become 30 and 10, and the pad of 12 makes 42 and 22. Rounding goes down, so the
  // tags never take more than the room while there is some left for text.
  const struct
  {
    std::vector<int> texts;
    int panel, room;
    std::vector<int> widths;
  } cases[] = {
    {{50, 30}, 120, 200, {62, 42}},          // fits: text + pad
    {{50, 30}, 120, 120, {62, 42}},          // exactly fits
    {{100, 100}, 240, 140, {62, 62}},        // texts get 140 - 40 = 100 of 200: half
    {{90, 30}, 200, 120, {42, 22}},          // 40 of 120: a third
    {{90, 31}, 201, 120, {41, 22}},          // 40 of 121, floored
    {{100}, 300, 50, {12}},                  // no room left for the text at all
    {{}, 30, 10, {}},                        // no tags
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitTagWidths(c.texts, c.panel, c.room, 12), c.widths) << c.panel << " in " << c.room;
}

TEST_F(NoteEditFormTest, TheDatesPanelCyclesThroughCreatedBothAndLastChanged)
{
  const int64_t id = NewNote("Dates", {"one two three"});
  TNoteEditForm* form = EditNote(*FForm, id);
  ASSERT_NE(form, nullptr);
  // Kept to compare with after three steps, when the panel must be back where it began.
  const QString first = form->DatesPnl->text();
  EXPECT_TRUE(first.contains("T186"));
  EXPECT_FALSE(first.contains("T17243"));
  EXPECT_EQ(form->WordsPnl->text(), "Words 3");
  // A real click: the panel reaches the window's handler once.
  QTest::mouseClick(form->DatesPnl, Qt::LeftButton);
  EXPECT_TRUE(form->DatesPnl->text().contains("T17243"));
  EXPECT_FALSE(form->DatesPnl->text().contains("T186"));
  form->DatesClick();
  EXPECT_TRUE(form->DatesPnl->text().contains("T17243"));
  EXPECT_TRUE(form->DatesPnl->text().contains("T186"));
  form->DatesClick();
  EXPECT_EQ(form->DatesPnl->text(), first);
}

TEST_F(NoteEditFormTest, ThePageButtonsSwitchPagesAndShowWhichIsActive)
{
  const int64_t id = NewNote("Pages", {"x"});
  TNoteEditForm* form = EditNote(*FForm, id);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->MainTabBtn->isChecked());
  // The buttons are clicked rather than the page set, so the test covers the way from the button
  // to the page and back to the checked state of the buttons.
  form->AttachmTabBtn->click();
  EXPECT_EQ(form->PageControl1->ActivePage(), form->AttachmTS);
  EXPECT_TRUE(form->AttachmTabBtn->isChecked());
  EXPECT_FALSE(form->MainTabBtn->isChecked());
  form->ReferencesTabBtn->click();
  EXPECT_EQ(form->PageControl1->ActivePage(), form->ReferencesTS);
  form->MainTabBtn->click();
  EXPECT_EQ(form->PageControl1->ActivePage(), form->TextTS);
}

TEST_F(NoteEditFormTest, TheModuleOpensANoteOrATabInTheWindowAndTheTabIsSelected)
{
  const int64_t id = NewNote("Tabs", {"first", "second"});
  const int64_t tab = TabOf(id, 1);
  TNotesModule module(*FForm);
  // Only the tab's id is given, so the module has to find the note it belongs to. The window is
  // then looked up by the note's id.
  ASSERT_TRUE(module.EditItem(itNoteTab, false, tab, nullptr, false));
  auto* form = qobject_cast<TNoteEditForm*>(FForm->FindItemWindow(id));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->RichEditFrame1->Editor->toPlainText(), "second");
}

// The properties dialog's preview of an earlier version: the note as it was, read-only, with
// nothing to delete; closing it stores nothing.
TEST_F(NoteEditFormTest, AnEarlierVersionShowsReadOnlyAsItWas)
{
  const int64_t id = NewNote("Before", {"old page"});
  {
    TNoteList notes(DB());
    notes.Load(QString::number(id));
    // Storing the changed title leaves the earlier state as a row in HistNotes, and the highest
    // idHistory is the newest such row.
    notes.Items(0)->SetTitle("After");
    notes.Items(0)->Store(false);
  }
  const int32_t version = DB().ReadFieldAsInteger("select max(idHistory) from HistNotes where idNote=:P0", id);
  ASSERT_GT(version, 0);
  TNoteEditForm::TOpen open;
  // With History set, this field carries the id of the HistNotes row and not the id of the note.
  open.idNote = version;
  open.History = true;
  open.Modal = true;
  QPointer<TNoteEditForm> form = new TNoteEditForm(*FForm, open);
  ASSERT_TRUE(form->Load());
  EXPECT_EQ(form->HeaderTEF->RichViewEdit->toPlainText(), "Before");
  EXPECT_TRUE(form->HeaderTEF->RichViewEdit->isReadOnly());
  EXPECT_FALSE(form->DeleteBtn->isEnabled());
  EXPECT_EQ(FForm->FindItemWindow(id), nullptr) << "the live note's window is another";
  // OK closes the preview without storing, so the live title must still be "After" and not the
  // "Before" that the window showed.
  form->OKBtnClick();
  Settle();
  EXPECT_FALSE(form);
  EXPECT_EQ(Stored("Title", id), "After");
}

// A click on the counts tells the words and characters of the page, or of the selection.
TEST_F(NoteEditFormTest, TheCountsPanelTellsWordsAndCharacters)
{
  const int64_t id = NewNote("Count", {"two words"});
  TNoteEditForm* form = EditNote(*FForm, id);
  ASSERT_NE(form, nullptr);
  form->CountsClick();
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_EQ(FPrompt.MessageCaptions.value(0), "T449");
  EXPECT_EQ(form->RichEditFrame1->WordsCount(), 2);
  // "two words" has 3 letters, a space and 5 letters: 9 characters, or 8 without the space.
  EXPECT_EQ(form->RichEditFrame1->CharsCount(), 9);
  EXPECT_EQ(form->RichEditFrame1->CharsNoSpaces(), 8);
}

// Ctrl with plus or minus zooms the page from wherever the keys are typed in the window, and
// Ctrl+Shift+0 (the window's own key, no desktop-wide one) goes back to 100 %.
TEST_F(NoteEditFormTest, ZoomKeysStepThePageAndTheResetKeyGoesBackToAHundred)
{
  const int64_t id = NewNote("Zoom", {"text"});
  TNoteEditForm* form = EditNote(*FForm, id);
  ASSERT_NE(form, nullptr);
  // The zoom is static and shared by the pages, so the test sets its own start. Each key then
  // moves it by 10: 110, 120 and back to 110.
  form->RichEditFrame1->SetZoom(100);
  QTest::keyClick(form->RichEditFrame1->Editor, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(TRichEditFrame::Zoom(), 110);
  // Typed in the title field and with the keypad flag: the page must zoom although it does not
  // have the key, and the keypad's plus must count like the other one.
  QTest::keyClick(form->HeaderTEF->RichViewEdit, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(TRichEditFrame::Zoom(), 120);
  QTest::keyClick(form->RichEditFrame1->Editor, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(TRichEditFrame::Zoom(), 110);
  QTest::keyClick(form->RichEditFrame1->Editor, Qt::Key_Plus, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(TRichEditFrame::Zoom(), 110) << "not with Alt";
  auto* reset = form->findChild<QShortcut*>("ResetZoom");
  ASSERT_NE(reset, nullptr);
  // The context limits the key to its own window. The signal is then emitted by hand, so the test
  // checks the effect without relying on how a keyboard layout delivers Shift with 0.
  EXPECT_EQ(reset->context(), Qt::WindowShortcut);
  emit reset->activated();
  EXPECT_EQ(TRichEditFrame::Zoom(), 100);
}

TEST_F(NoteEditFormTest, TheLineNumbersKeyShowsTheGutterOnTheWindowsPage)
{
  const int64_t id = NewNote("Lines", {"one\ntwo"});
  TNoteEditForm* form = EditNote(*FForm, id);
  ASSERT_NE(form, nullptr);
  auto* key = form->findChild<QShortcut*>("LineNumbersShortcut");
  ASSERT_NE(key, nullptr);
  // The setting is static and may start either way, so the test compares with the value it found.
  // The second activation puts that value back for later tests.
  const bool before = TRichEditFrame::LineNumbers();
  emit key->activated();
  QApplication::processEvents();
  EXPECT_NE(TRichEditFrame::LineNumbers(), before);
  EXPECT_EQ(form->RichEditFrame1->RVLinesPB->isVisible(), !before);
  emit key->activated();
  EXPECT_EQ(TRichEditFrame::LineNumbers(), before);
}

TEST_F(NoteEditFormTest, TheWindowOpensOnTheScreenAtTheFormsSizeThenWhereTheLastOneWas)
{
  const int64_t id = NewNote("Size", {"x"});
  TNoteEditForm* form = EditNote(*FForm, id);
  ASSERT_NE(form, nullptr);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(form->geometry())) << form->geometry().x() << "," << form->geometry().y();
  delete form;
  // From this corner a window of 500 by 400 would stick out 399 pixels to the right and 299 below.
  // It must keep its size and be moved until it fits the screen.
  TNoteEditForm::KeptRect() = QRect(screen.right() - 100, screen.bottom() - 100, 500, 400);
  form = EditNote(*FForm, id);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->size(), QSize(500, 400));
  EXPECT_TRUE(screen.contains(QRect(form->pos(), form->size())));
}
// The page's find commands reach the find dialog in the window and in the notes view: F3 goes
// on from the caret and round once, Replace all tells its count and the page stores the result,
// a read-only page replaces nothing.
TEST_F(NoteEditFormTest, FindNextGoesRoundOnceAndReplaceAllCountsAndIsStored)
{
  const int64_t id = NewNote("Shopping", {"milk bread milk"});
  TNoteEditForm* form = EditNote(*FForm, id);
  ASSERT_NE(form, nullptr);
  QTextEdit* page = form->RichEditFrame1->Editor;
  TFindDialog& dialog = form->Finder->Dialog();
  dialog.FindCB->setEditText("milk");
  // A new cursor on a document stands at position 0, so the first search starts at the beginning
  // of the page.
  page->setTextCursor(QTextCursor(page->document()));
  QList<int> starts;
  for (int i = 0; i < 3; ++i)
  {
    form->RichEditFrame1->FindNext->trigger();
    starts << page->textCursor().selectionStart();
  }
  // "milk" stands at 0 and at 11 (4 + 1 + 5 + 1). A match right at the caret counts, and the third
  // search goes round to 0 without a message.
  EXPECT_EQ(starts, (QList<int>{0, 11, 0}));
  EXPECT_TRUE(FPrompt.Messages.isEmpty());

  // The new text contains the word searched for. Replace all must not search its own output again,
  // so it counts 2 and stops.
  dialog.ReplaceCB->setEditText("oat milk");
  dialog.ReplaceAllBtn->click();
  EXPECT_EQ(FPrompt.Messages, QStringList{"2 replaced"});
  ASSERT_TRUE(form->StoreAll());
  TNoteList notes(DB());
  notes.Load(QString::number(id));
  notes.Items(0)->LoadTabs(false);
  EXPECT_EQ(notes.Items(0)->GetTabs().Items(0)->GetText(), "oat milk bread oat milk");

  // A word that is nowhere on the page must end the search with a message instead of going round
  // for good.
  dialog.FindCB->setEditText("honey");
  form->RichEditFrame1->FindNext->trigger();
  EXPECT_EQ(FPrompt.Messages.last(), "not found");
}

TEST_F(NoteEditFormTest, AReadOnlyTabIsSearchedButNothingReplaced)
{
  const int64_t id = NewNote("Locked", {"milk bread milk"});
  {
    TNoteList notes(DB());
    notes.Load(QString::number(id));
    notes.Items(0)->LoadTabs(false);
    // Only the tab is made read-only and not the note, so the page has to look at the state of its
    // own tab.
    notes.Items(0)->GetTabs().Items(0)->SetStatusReadOnly(true);
    notes.Items(0)->GetTabs().Items(0)->Store(false);
  }
  TNoteEditForm* form = EditNote(*FForm, id);
  ASSERT_NE(form, nullptr);
  TFindDialog& dialog = form->Finder->Dialog();
  dialog.FindCB->setEditText("milk");
  dialog.ReplaceCB->setEditText("tea");
  dialog.ReplaceAllBtn->click();
  // Clicked twice, so that the second click can meet a match that is already selected. The text
  // must stay as it was, while the selected "milk" shows that searching still works.
  dialog.ReplaceBtn->click();
  dialog.ReplaceBtn->click();
  EXPECT_EQ(form->RichEditFrame1->Editor->toPlainText(), "milk bread milk");
  EXPECT_EQ(FPrompt.Messages.value(0), "not found");
  EXPECT_EQ(form->RichEditFrame1->Editor->textCursor().selectedText(), "milk");
}

TEST_F(NoteEditFormTest, TheNotesViewFindsOnItsPageToo)
{
  NewNote("Market", {"eggs and milk"});
  TNotesForm view(DB());
  view.UpdateData();
  // The page has to hold the note before the search runs, so the selected note is loaded at once.
  view.LoadSelectedNow();
  auto* finder = view.findChild<TNoteFind*>();
  ASSERT_NE(finder, nullptr);
  finder->Dialog().FindCB->setEditText("milk");
  view.RichEdFrame->FindNext->trigger();
  EXPECT_EQ(view.RichEdFrame->Editor->textCursor().selectedText(), "milk");
  // The page is finished while the view and its database still exist, because the view is a local
  // that ends with the test.
  view.RichEdFrame->Done();
}
// A note made from another item: the properties step first, then the body in the first tab and,
// with an additional text, a tab for notes and one with that text; Cancel makes nothing, and
// Delete in its window leaves nothing either.
TEST_F(NoteEditFormTest, ANoteFromAMessageWithAnAdditionalTextGetsThreeTabsAndIsStoredSilently)
{
  const int64_t source = NewNote("Message", {""});
  TNoteList sources(DB());
  sources.Load(QString::number(source));
  sources.Items(0)->SetTags("work");
  // The item's file comes along; the picture inside its text does not.
  TempDir folder;
  const QString ticket = folder.File("ticket.txt");
  {
    // The file is closed at the end of this block, so its 8 bytes are on the disk before they are
    // stored as an attachment. The size checked at the end is the same 8.
    QFile file(ticket);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("seat 12A");
  }
  {
    TAttachmentList stored(DB(), source);
    stored.AddNew()->StoreFromFile(ticket);
    TAttachment* picture = stored.AddNew();
    // Both attachments come from the same file, so the content id is the only thing that marks
    // this one as a picture inside the text. It is set before storing, so that it is there when
    // the list is loaded again.
    picture->FCID = "cid:logo";
    picture->StoreFromFile(ticket);
  }
  TAttachmentList files(DB(), source);
  files.Load(true);
  ASSERT_EQ(files.Count(), 2);
  bool applied = false;
  // Stands in for the step that asks for the properties: it gives the note a tree, which it needs
  // to be stored, and returns whether to go on. The lambda refers to the local variable, so it
  // must not outlive this test.
  OnNewNoteProperties = [&applied](TNote& note, bool apply) {
    applied = apply;
    note.SetidTree(AddNoteTree(note.GetDB()));
    return EditNoteProp(note, nullptr, nullptr, true);
  };
  const int64_t id = NoteFromMessage(*FForm, "Lunch", "Meet at noon", &files, true, sources.Items(0), "Call Anna", true);
  ASSERT_NE(id, 0);
  EXPECT_TRUE(applied) << "silent: the properties as they come";
  Settle();
  EXPECT_EQ(FForm->FindItemWindow(id), nullptr) << "nothing was shown";
  EXPECT_EQ(Stored("Title", id), "Lunch");
  EXPECT_EQ(Stored("Tags", id), "work");
  TNoteList notes(DB());
  notes.Load(QString::number(id));
  notes.Items(0)->LoadTabs(false);
  TNoteTabList& tabs = notes.Items(0)->GetTabs();
  ASSERT_EQ(tabs.Count(), 3);
  EXPECT_EQ(tabs.Items(0)->GetText(), "Meet at noon");
  // The middle tab is named for notes and the last one holds the additional text, so their order
  // is part of the check.
  EXPECT_EQ(tabs.Items(1)->FSubject, "T226");
  EXPECT_EQ(tabs.Items(2)->FSubject, "T1764");
  EXPECT_EQ(tabs.Items(2)->GetText(), "Call Anna");
  TAttachmentList copied(DB(), id);
  copied.Load(true);
  // Two attachments went in and one came out: the picture with the content id was left behind.
  ASSERT_EQ(copied.Count(), 1);
  EXPECT_EQ(copied[0]->GetFileName(), "ticket.txt");
  EXPECT_EQ(copied[0]->GetSize(), 8);
}

TEST_F(NoteEditFormTest, ANoteFromAMessageIsNotMadeWhenItsPropertiesAreCancelledOrItIsDeleted)
{
  // A cancelled note has no id to look for, so the number of all notes is compared before and
  // after.
  const int before = DB().ReadFieldAsInteger("select count(*) from Notes");
  // Returning false is how the properties step says Cancel. The result is then the id 0, and no
  // row has been added.
  OnNewNoteProperties = [](TNote&, bool) { return false; };
  EXPECT_EQ(NoteFromMessage(*FForm, "Lunch", "Meet at noon", nullptr, false, nullptr, QString(), true), 0);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from Notes"), before);

  OnNewNoteProperties = [](TNote& note, bool) {
    note.SetidTree(AddNoteTree(note.GetDB()));
    return EditNoteProp(note, nullptr, nullptr, true);
  };
  // The body is marked up and the call is not silent, so a window opens; it must show "At eight"
  // without the tags. With no additional text there is only one tab.
  const int64_t id = NoteFromMessage(*FForm, "Dinner", "<b>At eight</b>", nullptr, false, nullptr, QString(), false);
  ASSERT_NE(id, 0);
  auto* form = qobject_cast<TNoteEditForm*>(FForm->FindItemWindow(id));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->RichEditFrame1->Editor->toPlainText(), "At eight");
  EXPECT_EQ(form->Note()->GetTabs().Count(), 1);
  form->DeleteBtnClick();
  Settle();
  // The count has no condition on Status, so a row in the trash would fail it too. Delete on an
  // ordinary note leaves such a row; on a note just made this way it leaves none.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from Notes where idNote=:P0", id), 0);
}
}  // namespace
