/*
 * Checks that the row of tag chips and the to-do's tag text stay in step, whichever side changes
 * first. Tags arrive from the stored to-do, the AddTag command or a word typed into the title, and
 * leave through a chip's cross. The chips are looked up anew after each change, because a button
 * found earlier may no longer be the one shown.
 */
#include "ToDoDialogFixture.h"

// The to-do editor's tag chips and the tags given to the to-do and the to-dos loaded with it.
namespace
{
class ToDoTagsTest : public ToDoDialogTest
{
};

// Finds buttons by object name, TagChip for the tag itself and TagDelBtn for its cross. Hidden
// ones are skipped, so the result counts what the panel offers and not what it still owns.
QList<QToolButton*> Chips(TToDoDialog& dialog, const char* name)
{
  QList<QToolButton*> found;
  for (QToolButton* button : dialog.TagsPnl->findChildren<QToolButton*>(name))
    if (!button->isHidden())
      found << button;
  return found;
}
}  // namespace

TEST_F(ToDoTagsTest, TagChipsShowLongTagsCutTheirCrossTakesATagOffAndReadOnlyHasNoCross)
{
  // The tag has 20 letters. Its chip shows the first 15 and three dots, and the whole tag is left
  // to the tool tip.
  const QString longTag = "abcdefghijklmnopqrst";
  const int64_t id = StoreToDo();
  {
    TToDoList toDos(DB());
    toDos.Load(QString::number(id));
    toDos.Items(0)->SetTags("home," + longTag);
    toDos.Items(0)->Store(false);
  }
  TToDoDialog* dialog = Open(id);
  ASSERT_FALSE(dialog->TagsPnl->isHidden());
  QList<QToolButton*> chips = Chips(*dialog, "TagChip");
  ASSERT_EQ(chips.size(), 2);
  QStringList texts, hints;
  for (QToolButton* chip : chips)
  {
    texts << chip->text();
    hints << chip->toolTip();
  }
  EXPECT_TRUE(texts.contains("abcdefghijklmno...")) << texts.join('|').toStdString();
  EXPECT_TRUE(hints.contains(longTag));
  ASSERT_EQ(Chips(*dialog, "TagDelBtn").size(), 2);

  // The cross of the first chip takes its tag off; the chips follow.
  const QString first = chips[0]->toolTip();
  Chips(*dialog, "TagDelBtn")[0]->click();
  Settle();
  // The removed tag is known by its tool tip, since the chip's text may be cut.
  EXPECT_FALSE(dialog->ToDo().GetTags().contains(first));
  EXPECT_EQ(Chips(*dialog, "TagChip").size(), 1);

  // Read-only: no crosses, and the main window's tag command does nothing.
  dialog->ReadOnlyCB->setChecked(true);
  dialog->ReadOnlyCBClick();
  Settle();
  EXPECT_EQ(Chips(*dialog, "TagDelBtn").size(), 0);
  const QString before = dialog->ToDo().GetTags();
  dialog->AddTag("work");
  EXPECT_EQ(dialog->ToDo().GetTags(), before);
  // Writable again, the command tags the to-do.
  dialog->ReadOnlyCB->setChecked(false);
  dialog->ReadOnlyCBClick();
  dialog->AddTag("work");
  Settle();
  EXPECT_TRUE(dialog->ToDo().GetTags().contains("work"));
  EXPECT_EQ(Chips(*dialog, "TagChip").size(), 2);
}

TEST_F(ToDoTagsTest, ATagTypedIntoTheTitleTagsTheToDoAndItsParentLoadedWithIt)
{
  const int64_t parent = StoreToDo();
  // Only the child is opened and edited, yet the parent is expected to carry the tag after the
  // save.
  const int64_t child = StoreToDo({}, {}, {}, 0, parent);
  QPointer<TToDoDialog> dialog = Open(child);
  ASSERT_TRUE(GiveFocus(dialog->TitleEd->RichViewEdit));
  QTest::keyClick(dialog->TitleEd->RichViewEdit, Qt::Key_End);
  // The tag is typed as key strokes into the focused editor, with a space after it, so it passes
  // through the title's own input handling.
  QTest::keyClicks(dialog->TitleEd->RichViewEdit, " #urgent ");
  Settle();
  EXPECT_TRUE(dialog->ToDo().GetTags().contains("urgent"));
  EXPECT_EQ(Chips(*dialog, "TagChip").size(), 1);
  ASSERT_TRUE(dialog->OKBtnClick());
  for (const int64_t id : {parent, child})
  {
    TToDoList toDos(DB());
    toDos.Load(QString::number(id));
    ASSERT_EQ(toDos.Count(), 1);
    EXPECT_TRUE(toDos.Items(0)->GetTags().contains("urgent")) << id;
  }
}
