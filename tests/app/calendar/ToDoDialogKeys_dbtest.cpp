/*
 * Sends key presses to the to-do editor and checks where the focus lands, what the completion box
 * shows and whether the to-do is stored. The first test reads each quick key out of a label's text
 * and presses it with Alt from the title. The second types into the notes and tells Enter from
 * Ctrl+Enter by the row in the vault and by whether the window still exists.
 */
#include "ToDoDialogFixture.h"
#include "app/calendar/LocationBox.h"

#include "foundation/settings/LangStr.h"

// The to-do editor's keys: the quick keys of its fields, Enter and Ctrl+Enter.
namespace
{
class ToDoKeysTest : public ToDoDialogTest
{
};

// Takes the letter after the first &: in "Ca&tegory" the & is at 2, so the t at 3 becomes
// Qt::Key_T. Qt's codes for Latin letter keys equal the capital letters, hence toUpper. Without an
// & the index is -1 and the first letter is used.
Qt::Key Accelerator(int text)
{
  const QString caption = GetLangStr(text);
  return Qt::Key(caption.at(caption.indexOf(u'&') + 1).toUpper().unicode());
}
}  // namespace

TEST_F(ToDoKeysTest, AltAndALabelsLetterReachItsFieldAndTheCompletionsSwitchesDone)
{
  TToDoDialog* dialog = OpenNew({});
  ASSERT_TRUE(GiveFocus(dialog->TitleEd->RichViewEdit));
  // A compound control may pass the focus to a widget inside it, so a focused descendant counts
  // too.
  const auto holdsFocus = [dialog](QWidget* control) {
    QWidget* focused = dialog->focusWidget();
    return focused == control || control->isAncestorOf(focused);
  };
  const struct
  {
    const char* Name;
    int Text;
    QWidget* Control;
  } cases[] = {
    {"category", 877, dialog->CategoryCB},
    {"priority", 861, dialog->PriorityCB},
    {"location", 1974, dialog->LocationBox->LocationCB},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    // Back to the title first, so that the focus found afterwards comes from this key and not from
    // the case before.
    dialog->TitleEd->RichViewEdit->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Accelerator(c.Text), Qt::AltModifier);
    Settle();
    EXPECT_TRUE(holdsFocus(c.Control));
  }
  dialog->TitleEd->RichViewEdit->setFocus();
  dialog->CompletionCB->setEditText("40%");
  const Qt::Key done = Accelerator(1927);
  QTest::keyClick(QApplication::focusWidget(), done, Qt::AltModifier);
  EXPECT_EQ(dialog->CompletionCB->currentText(), "100%");
  QTest::keyClick(QApplication::focusWidget(), done, Qt::AltModifier);
  EXPECT_EQ(dialog->CompletionCB->currentText(), "0");
  EXPECT_EQ(dialog->GetCompletion(), 0);
  EXPECT_TRUE(dialog->TitleEd->RichViewEdit->toPlainText().isEmpty()) << "no key reached the text";
}

TEST_F(ToDoKeysTest, EnterInTheNotesTypesALineAndCtrlEnterSaves)
{
  QPointer<TToDoDialog> dialog = OpenNew({});
  // Read now because the window is gone after the save; a new to-do has its id before it has a
  // row.
  const int64_t id = dialog->ToDoId();
  ASSERT_TRUE(GiveFocus(dialog->TextMem->RichViewEdit));
  QTest::keyClicks(dialog->TextMem->RichViewEdit, "milk");
  QTest::keyClick(dialog->TextMem->RichViewEdit, Qt::Key_Return);
  QTest::keyClicks(dialog->TextMem->RichViewEdit, "eggs");
  Settle();
  ASSERT_FALSE(dialog.isNull()) << "Enter in the notes saves nothing";
  EXPECT_EQ(dialog->TextMem->RichViewEdit->toPlainText(), "milk\neggs");
  EXPECT_EQ(StoredCount(id), 0);
  QTest::keyClick(dialog->TextMem->RichViewEdit, Qt::Key_Return, Qt::ControlModifier);
  Settle();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(StoredCount(id), 1);
}
