/*
 * Works the participants box as a user would, by typing, Esc, Tab and the read-only switch, and
 * compares its chips with the participants of the to-do behind the window. TypeAndEnter enters a
 * text and ParticipantTexts turns the resulting list into strings. The to-dos are stored first and
 * opened by id, so one can be opened a second time to see what was kept.
 */
#include "ToDoDialogFixture.h"
#include "app/calendar/ParticipantsBox.h"
#include "controls/ACEdit.h"
#include "model/types/Participant.h"

namespace
{
// The to-do editor's participant field and chips.
class ToDoParticipantsTest : public ToDoDialogTest
{
};

QStringList ParticipantTexts(const TToDo& toDo)
{
  QStringList texts;
  TParticipantList& participants = const_cast<TToDo&>(toDo).GetParticipants();
  for (int i = 0; i < participants.Count(); ++i)
    texts << participants.Items(i)->FName + " <" + participants.Items(i)->FEmail + ">";
  return texts;
}

void TypeAndEnter(TToDoDialog& dialog, const QString& text)
{
  dialog.ParticBox->ParticEd->setFocus();
  QTest::keyClicks(dialog.ParticBox->ParticEd, text);
  QTest::keyClick(dialog.ParticBox->ParticEd, Qt::Key_Return);
  Settle();
}
}

TEST_F(ToDoParticipantsTest, AddressesTypedIntoTheToDoBecomeParticipantsOnceAndAreStoredWithIt)
{
  const int64_t id = StoreToDo(At(3, 5, 9, 0));
  QPointer<TToDoDialog> dialog = Open(id);
  TypeAndEnter(*dialog, "Ann Lee <ann@y.org>");
  TypeAndEnter(*dialog, "bob@y.org");
  // The same address in other letters, and a text that is no address, add nothing.
  TypeAndEnter(*dialog, "ANN@Y.ORG");
  TypeAndEnter(*dialog, "not an address");
  // The newest participant stands first, so Bob comes before Ann although he was typed after her.
  EXPECT_EQ(ParticipantTexts(dialog->ToDo()), (QStringList{"bob@y.org <bob@y.org>", "Ann Lee <ann@y.org>"}));
  EXPECT_EQ(dialog->ParticBox->Chips().size(), 2u);
  // Texts that were taken, and the repeated address as well, are cleared from the field; the one
  // that is no address stays there.
  EXPECT_EQ(dialog->ParticBox->ParticEd->toPlainText(), "not an address");
  FPrompt.MessageAnswers.push_back(IDYES);
  dialog->close();
  Settle();
  ASSERT_TRUE(dialog.isNull());

  TToDoDialog* again = Open(id);
  EXPECT_EQ(ParticipantTexts(again->ToDo()), (QStringList{"bob@y.org <bob@y.org>", "Ann Lee <ann@y.org>"}));
  EXPECT_EQ(again->ParticBox->Chips().size(), 2u);
}

TEST_F(ToDoParticipantsTest, EscInTheParticipantFieldClearsItsTextAndWhenEmptyClosesTheWindow)
{
  QPointer<TToDoDialog> dialog = Open(StoreToDo(At(3, 5, 9, 0)));
  TACEdit* field = dialog->ParticBox->ParticEd;
  field->setFocus();
  QTest::keyClicks(field, "an");
  QTest::keyClick(field, Qt::Key_Escape);
  Settle();
  ASSERT_FALSE(dialog.isNull());
  // The first Esc is used up by clearing the text and must not reach the window.
  EXPECT_TRUE(field->toPlainText().isEmpty());
  QTest::keyClick(field, Qt::Key_Escape);
  Settle();
  EXPECT_TRUE(dialog.isNull());
}

TEST_F(ToDoParticipantsTest, TabRunsFromTheRemindersThroughTheParticipantsToTheMoreOptions)
{
  TToDoDialog* dialog = Open(StoreToDo(At(3, 5, 9, 0), TDateTime(), At(3, 5, 8, 0)));
  TypeAndEnter(*dialog, "ann@y.org");
  ASSERT_EQ(dialog->ParticBox->Chips().size(), 1u);
  const TParticipantsBox::TChip& chip = dialog->ParticBox->Chips()[0];
  dialog->ReminderAddBtn->setFocus();
  // One chip adds three stops of its own between the participant button and the more options,
  // which makes six Tabs in all.
  const QList<QWidget*> expected{dialog->ParticBox->ParticEd, dialog->ParticBox->ParticBtn, chip.StatusBtn,
                                 chip.ReqBtn, chip.RemoveBtn, dialog->MoreOptBtn};
  for (QWidget* next : expected)
  {
    // The key goes to whatever has the focus now, so each step starts where the last one ended and
    // a wrong stop shows in those after it as well.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
}

TEST_F(ToDoParticipantsTest, AReadOnlyToDosParticipantsCannotBeChanged)
{
  TToDoDialog* dialog = Open(StoreToDo(At(3, 5, 9, 0)));
  for (const bool readOnly : {true, false})
  {
    dialog->ReadOnlyCB->setChecked(readOnly);
    // setChecked does not send the clicked signal, so the handler is called by hand. Going from
    // true to false shows that the box is unlocked again.
    dialog->ReadOnlyCBClick();
    EXPECT_EQ(dialog->ParticBox->isEnabled(), !readOnly) << readOnly;
  }
}
