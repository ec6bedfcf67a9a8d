#include "app/notes/NotePropDialog.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "controls/TagEditFrame.h"
#include "foundation/db/DB.h"
#include "foundation/db/ScopedAccessState.h"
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
  TNote* Load(int64_t id)
  {
    FNotes.Clear();
    FNotes.Load(QString::number(id));
    TNote* note = FNotes.Items(0);
    note->LoadTabs(false);
    return note;
  }
  QString Stored(const char* column, int64_t id)
  {
    return DB().ReadFieldAsString(QStringLiteral("select %1 from Notes where idNote=:P0").arg(column), id);
  }
  int RowOf(QComboBox& combo, int32_t idTree) { return combo.findData(idTree); }
  // The title as typed: the field reads its text only once it was edited.
  static void Retitle(TNotePropDialog& dialog, const QString& title)
  {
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
  dialog.ListCBSelect();
  EXPECT_EQ(dialog.ParentBtn->text(), "T898");
  EXPECT_EQ(dialog.ParentChosen(), 0);
  // Back in the first tree the parent stays dropped: the choice was cleared.
  dialog.ListCB->setCurrentIndex(RowOf(*dialog.ListCB, home));
  dialog.ListCBSelect();
  EXPECT_EQ(dialog.ParentBtn->text(), "T898");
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
}  // namespace
