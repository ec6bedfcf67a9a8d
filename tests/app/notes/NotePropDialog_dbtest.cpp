/*
 * Drives the note properties dialog over a test vault and mostly reads the outcome back from the
 * database by SQL, not from the note in memory. A test adds its rows, loads the note, builds the
 * dialog on it and calls Prepare before it looks at a control. Title, tree, parent and tabs reach
 * the vault when the dialog is applied, while the favourite goes there as soon as it is switched.
 */
#include "app/notes/NotePropDialog.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "controls/TagEditFrame.h"
#include "foundation/db/DB.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ZelkTest;

// A note's properties: the title that must not be empty, a parent that stays in its tree, the
// favourite stored at once, the lock of a read-only note, and note and tabs stored together or
// not at all.
namespace
{
class NotePropDialogTest : public ::testing::Test
{
protected:
  TDB& DB() { return FVault.DB(); }
  // The id must name a stored note, as item 0 is taken straight after the load. The note is
  // reached through FNotes, which the next call clears, so an earlier pointer must not be used
  // after it.
  TNote* Load(int64_t id)
  {
    FNotes.Clear();
    FNotes.Load(QString::number(id));
    TNote* note = FNotes.Items(0);
    note->LoadTabs(false);
    return note;
  }
  // Only the id is bound as a parameter. A column name can't be, so it is put into the SQL text
  // and has to be a plain name such as "Title".
  QString Stored(const char* column, int64_t id)
  {
    return DB().ReadFieldAsString(QStringLiteral("select %1 from Notes where idNote=:P0").arg(column), id);
  }
  int RowOf(QComboBox& combo, int32_t idTree) { return combo.findData(idTree); }
  // The title as typed: the field reads its text only once it was edited.
  static void Retitle(TNotePropDialog& dialog, const QString& title)
  {
    // setPlainText leaves the document marked as unmodified, so the flag has to be set after it;
    // the other way round the new title would be ignored.
    dialog.TitleEd->RichViewEdit->setPlainText(title);
    dialog.TitleEd->RichViewEdit->document()->setModified(true);
  }

  TTestLanguage FLanguage{{10, 11, 21, 239, 897, 898, 2500, 2508, 2509, 3456, 3464, 5109, 16166}};
  TTestPrompt FPrompt;
  TScopedAccessState FAccess;
  TModelTestVault FVault;
  TNoteList FNotes{FVault.DB()};
};

TEST_F(NotePropDialogTest, AnEmptiedTitleTurnsOKOffAndEnterThenStoresNothing)
{
  const int32_t tree = AddNoteTree(DB());
  const int64_t id = AddNote(DB(), tree, "Plan");
  TNote* note = Load(id);
  TNotePropDialog dialog(nullptr, *note, nullptr, nullptr);
  dialog.Prepare();
  EXPECT_TRUE(dialog.OKBtn->isEnabled());
  dialog.TitleEd->RichViewEdit->clear();
  EXPECT_FALSE(dialog.OKBtn->isEnabled());
  // The key goes straight to the dialog, not through the title field. sendEvent doesn't take
  // ownership, so the same stack object serves for the second press below.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &enter);
  EXPECT_NE(dialog.result(), int(QDialog::Accepted));
  EXPECT_EQ(Stored("Title", id), "Plan");

  Retitle(dialog, "Plan B");
  EXPECT_TRUE(dialog.OKBtn->isEnabled());
  QApplication::sendEvent(&dialog, &enter);
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
  EXPECT_EQ(Stored("Title", id), "Plan B");
}

// The whole title is selected as the dialog opens: Tab there must move on, not type a tab over
// the title.
TEST_F(NotePropDialogTest, TabInTheTitleMovesOnToTheIconButtonAndKeepsTheTitle)
{
  const int32_t tree = AddNoteTree(DB());
  const int64_t id = AddNote(DB(), tree, "Plan");
  TNote* note = Load(id);
  TNotePropDialog dialog(nullptr, *note, nullptr, nullptr);
  dialog.Prepare();
  dialog.show();
  dialog.activateWindow();
  // Keyboard focus follows the active window: without this wait focusWidget could still be null
  // when it is compared.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  dialog.TitleEd->RichViewEdit->setFocus();
  dialog.TitleEd->RichViewEdit->selectAll();
  QTest::keyClick(dialog.TitleEd->RichViewEdit, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dialog.SelectBtn);
  EXPECT_EQ(dialog.TitleEd->RichViewEdit->toPlainText(), "Plan");
  EXPECT_TRUE(dialog.OKBtn->isEnabled());
}

TEST_F(NotePropDialogTest, AParentOutsideTheChosenTreeIsDroppedAndTheNoteStoredAtItsTopLevel)
{
  const int32_t home = AddNoteTree(DB());
  const int32_t work = AddNoteTree(DB());
  const int64_t parent = AddNote(DB(), home, "Garden");
  const int64_t id = AddNote(DB(), home, "Seeds", QString(), 0, parent);
  TNote* note = Load(id);
  TNotePropDialog dialog(nullptr, *note, nullptr, nullptr);
  dialog.Prepare();
  EXPECT_EQ(dialog.ParentBtn->text(), "Garden");
  ASSERT_GE(RowOf(*dialog.ListCB, work), 0);
  dialog.ListCB->setCurrentIndex(RowOf(*dialog.ListCB, work));
  // QComboBox reports activated only for a pick by the user, so after each index set in code the
  // test runs the handler itself.
  dialog.ListCBSelect();
  EXPECT_EQ(dialog.ParentBtn->text(), "T898");
  EXPECT_EQ(dialog.ParentChosen(), 0);
  // Back in the first tree the parent stays dropped: the choice was cleared.
  dialog.ListCB->setCurrentIndex(RowOf(*dialog.ListCB, home));
  dialog.ListCBSelect();
  EXPECT_EQ(dialog.ParentBtn->text(), "T898");
  // The parent is chosen again so that the last switch has one to drop right before Apply.
  dialog.SetParent(parent);
  EXPECT_EQ(dialog.ParentBtn->text(), "Garden");
  dialog.ListCB->setCurrentIndex(RowOf(*dialog.ListCB, work));
  dialog.ListCBSelect();
  ASSERT_TRUE(dialog.Apply());
  EXPECT_EQ(Stored("idNoteTree", id), QString::number(work));
  EXPECT_EQ(Stored("idParent", id).toLongLong(), 0);
}

TEST_F(NotePropDialogTest, TheFavouriteChangesAtOnceEvenWhenTheDialogIsCancelled)
{
  const int64_t id = AddNote(DB(), AddNoteTree(DB()), "Recipes");
  TNote* note = Load(id);
  {
    TNotePropDialog dialog(nullptr, *note, nullptr, nullptr);
    dialog.Prepare();
    EXPECT_FALSE(dialog.FavTI->isChecked());
    dialog.FavTI->trigger();
    EXPECT_TRUE(dialog.FavTI->isChecked());
    // Gives the cancel something to throw away; otherwise the stored title would read the same
    // whether or not Cancel kept the edits.
    Retitle(dialog, "Not kept");
    dialog.CancelBtn->click();
  }
  EXPECT_EQ(DB().ReadFieldAsInteger("select Favorite from NoteUserData where idNote=:P0", id), 1);
  EXPECT_EQ(Stored("Title", id), "Recipes");
}

TEST_F(NotePropDialogTest, ALockedNoteDisablesThePanelButLeavesTheLockItself)
{
  const int64_t id = AddNote(DB(), AddNoteTree(DB()), "Locked");
  TNote* note = Load(id);
  TNotePropDialog dialog(nullptr, *note, nullptr, nullptr);
  dialog.Prepare();
  // The lock box is left out, as it has to stay usable for unlocking. The first loop shows these
  // controls enabled beforehand, so their later state comes from the box.
  QWidget* const panel[] = {dialog.TitleEd, dialog.SelectBtn, dialog.StatusCB, dialog.ListCB, dialog.ParentBtn};
  for (QWidget* control : panel)
    EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  dialog.ReadOnlyCB->setChecked(true);
  for (QWidget* control : panel)
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  EXPECT_TRUE(dialog.ReadOnlyCB->isEnabled());
  dialog.ReadOnlyCB->setChecked(false);
  for (QWidget* control : panel)
    EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
}

TEST_F(NotePropDialogTest, OKStoresTheNoteAndItsTabsTogetherOrNeither)
{
  const int64_t id = AddNote(DB(), AddNoteTree(DB()), "Trip");
  AddNoteTab(DB(), id, "Plan");
  TNote* note = Load(id);
  {
    // The inner block ends this dialog before the note is loaded again, as it was built on the
    // note that Load then clears from the list.
    TNotePropDialog dialog(nullptr, *note, nullptr, nullptr);
    dialog.Prepare();
    Retitle(dialog, "Journey");
    note->GetTabs().Items(0)->SetSubject("Route");
    ASSERT_TRUE(dialog.Apply());
  }
  EXPECT_EQ(Stored("Title", id), "Journey");
  EXPECT_EQ(DB().ReadFieldAsString("select Name from NoteTabs where idNote=:P0", id), "Route");

  // A tab the vault refuses (a name longer than its column) takes the title's change back too.
  note = Load(id);
  TNotePropDialog dialog(nullptr, *note, nullptr, nullptr);
  dialog.Prepare();
  Retitle(dialog, "Voyage");
  note->GetTabs().Items(0)->SetSubject(QString(300, u'x'));
  // If the title were stored by itself and only the tab failed, the title would now read "Voyage";
  // "Journey" shows that the failed Apply left nothing behind.
  EXPECT_FALSE(dialog.Apply());
  EXPECT_EQ(Stored("Title", id), "Journey");
  EXPECT_EQ(DB().ReadFieldAsString("select Name from NoteTabs where idNote=:P0", id), "Route");
}

TEST_F(NotePropDialogTest, ApplyingWithoutShowingStoresTheNoteAsItIs)
{
  const int32_t tree = AddNoteTree(DB());
  const int64_t id = AddNote(DB(), tree, "Same", "home,garden");
  TNote* note = Load(id);
  EXPECT_TRUE(EditNoteProp(*note, nullptr, nullptr, true));
  EXPECT_EQ(Stored("Title", id), "Same");
  EXPECT_EQ(Stored("Tags", id), "home,garden");
  EXPECT_EQ(Stored("idNoteTree", id), QString::number(tree));
}

// A note moves only into a tree it can be written to, and a private tree shows only while the
// notes show private items; the note's own tree is always offered, so OK never moves it. With no
// tree to offer, the default one is made.
TEST_F(NotePropDialogTest, TheTreeListOffersOnlyTreesTheNoteCanMoveInto)
{
  const int32_t home = AddNoteTree(DB());
  const int32_t locked = AddNoteTree(DB());
  const int32_t diary = AddNoteTree(DB());
  // Takes one right away from a tree by setting its column to 0: a tree without WriteAccess takes
  // no notes from elsewhere, one without ReadAccess counts as private.
  const auto setAccess = [&](int32_t tree, const char* column) {
    WriteRow(DB(), QStringLiteral("update NoteTrees set %1=0 where idNoteTree=:P0").arg(column),
             [&](TSQL& SQL) { SQL.Params(0).SetAsInteger(tree); });
  };
  setAccess(locked, "WriteAccess");
  setAccess(diary, "ReadAccess");
  // The options are shared state that outlives the test, so the flags are copied here and put back
  // by the last statement.
  const Params::TModuleFlags saved = Params::Options.HidePrivate;
  struct Case
  {
    const char* what;
    bool hidePrivate;
    int32_t noteTree;
    QList<int32_t> offered;
  };
  // The third case, traced: home can be written to, locked is offered only because the note lies
  // in it, and diary is private and hidden, which leaves home and locked.
  const Case cases[] = {
    {"private items shown", false, home, {home, diary}},
    {"private items hidden", true, home, {home}},
    {"a note of the read-only tree", true, locked, {home, locked}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Params::Options.HidePrivate[Params::mNotes] = c.hidePrivate;
    TNote* note = Load(AddNote(DB(), c.noteTree, "Seeds"));
    TNotePropDialog dialog(nullptr, *note, nullptr, nullptr);
    dialog.Prepare();
    QList<int32_t> offered;
    for (int i = 0; i < dialog.ListCB->count(); ++i)
      if (dialog.ListCB->itemData(i).isValid())
        offered << dialog.ListCB->itemData(i).toInt();
    // Sorted lists are compared, not sets: the order in the box does not matter, but a tree
    // offered twice would fail.
    std::sort(offered.begin(), offered.end());
    QList<int32_t> expected = c.offered;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(dialog.ListCB->currentData().toInt(), c.noteTree);
  }

  // Now no tree is left to offer: home and locked can't be written to, diary is hidden, and the
  // fresh note has no tree of its own to add.
  setAccess(home, "WriteAccess");
  Params::Options.HidePrivate[Params::mNotes] = true;
  FNotes.Clear();
  TNote* fresh = FNotes.AddNew();
  TNotePropDialog dialog(nullptr, *fresh, nullptr, nullptr);
  dialog.Prepare();
  ASSERT_EQ(dialog.ListCB->count(), 1);
  const int32_t made = dialog.ListCB->itemData(0).toInt();
  EXPECT_FALSE(QList<int32_t>({home, locked, diary}).contains(made));
  EXPECT_NE(DB().ReadFieldAsInt64(QStringLiteral("select WriteAccess from NoteTrees where idNoteTree=:P0"), made), 0);
  Params::Options.HidePrivate = saved;
}
}  // namespace
