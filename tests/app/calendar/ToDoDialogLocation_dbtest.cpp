/*
 * Checks the editor's location box against the Location column of the to-do and against the
 * history kept in the "Locations" parameter, one entry per CR LF separated line. The history is
 * written before a window opens, so that the box can offer it. Edits are saved by closing the
 * window and answering Yes, not with the OK button, and the results are read back from the vault.
 */
#include "ToDoDialogFixture.h"
#include "app/calendar/LocationBox.h"
#include "controls/GPComboBox.h"
#include "model/items/ParamStore.h"

#include <QAbstractItemView>

namespace
{
// The to-do editor's location field with the user's location history.
class ToDoLocationTest : public ToDoDialogTest
{
protected:
  QString StoredLocation(int64_t id)
  {
    return DB().ReadFieldAsString(QStringLiteral("select Location from ToDos where idToDo=:P0"), id);
  }
  void SaveAndClose(TToDoDialog* dialog)
  {
    // Watches the window, which deletes itself on closing. The Yes is queued first because the
    // question comes up during close(). The to-do must have been changed: without a change nothing
    // is asked and the answer would stay queued.
    QPointer<TToDoDialog> window = dialog;
    FPrompt.MessageAnswers.push_back(IDYES);
    window->close();
    Settle();
    ASSERT_TRUE(window.isNull());
  }
};
}  // namespace

TEST_F(ToDoLocationTest, ATypedLocationIsStoredWithTheToDoAndANewOneGoesFirstInTheHistory)
{
  StoreParam(DB(), "Locations", "Office\r\nHome");
  const int64_t first = StoreToDo(At(3, 5, 9, 0));
  const int64_t second = StoreToDo(At(3, 6, 9, 0));
  TToDoDialog* dialog = Open(first);
  ASSERT_EQ(dialog->LocationBox->LocationCB->count(), 2);
  // The button follows the text: disabled while the location is empty, enabled once something is
  // typed.
  EXPECT_FALSE(dialog->LocationBox->LocationBtn->isEnabled());
  // The trailing space is deliberate: both the stored location and the history entry must come out
  // as "Cafe".
  dialog->LocationBox->LocationCB->setEditText("Cafe ");
  EXPECT_TRUE(dialog->LocationBox->LocationBtn->isEnabled());
  SaveAndClose(dialog);
  EXPECT_EQ(StoredLocation(first), "Cafe");
  EXPECT_EQ(LoadParam(DB(), "Locations").split("\r\n"), QStringList({"Cafe", "Office", "Home"}));

  // A known location leaves the history's order as it is.
  TToDoDialog* other = Open(second);
  other->LocationBox->LocationCB->setEditText("Home");
  SaveAndClose(other);
  EXPECT_EQ(StoredLocation(second), "Home");
  EXPECT_EQ(LoadParam(DB(), "Locations").split("\r\n"), QStringList({"Cafe", "Office", "Home"}));

  // Opened again, the field shows the stored location and the window holds no change.
  FPrompt.Messages.clear();
  QPointer<TToDoDialog> again = Open(first);
  EXPECT_EQ(again->LocationBox->LocationCB->currentText(), "Cafe");
  again->close();
  Settle();
  EXPECT_TRUE(again.isNull());
  EXPECT_TRUE(FPrompt.Messages.empty());
}

TEST_F(ToDoLocationTest, EscWithTheLocationListOpenClosesOnlyTheList)
{
  StoreParam(DB(), "Locations", "Office\r\nHome");
  QPointer<TToDoDialog> dialog = Open(StoreToDo(At(3, 5, 9, 0)));
  QComboBox* location = dialog->LocationBox->LocationCB;
  ASSERT_TRUE(GiveFocus(location));
  location->showPopup();
  Settle();
  // Without an open list the first Esc below would prove nothing.
  ASSERT_TRUE(dialog->LocationBox->DroppedDown());
  // While the list is open, Esc goes to its view and ends there. The second Esc goes to the box
  // itself and closes the window.
  QTest::keyClick(location->view(), Qt::Key_Escape);
  Settle();
  ASSERT_FALSE(dialog.isNull());
  EXPECT_FALSE(dialog->LocationBox->DroppedDown());
  QTest::keyClick(location, Qt::Key_Escape);
  Settle();
  EXPECT_TRUE(dialog.isNull());
}
