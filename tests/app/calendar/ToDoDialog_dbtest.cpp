/*
 * Exercises the to-do editor in its window: tests store a to-do, open it, act on its widgets and
 * compare what the pickers, rows and boxes show with fixed expectations. Messages are answered
 * from a queue filled beforehand and then counted, while modal windows are answered by callbacks
 * registered before the call that shows them. Settle runs between an action and the check of what
 * follows from it, such as a window that has gone. Dates that depend on the current moment are
 * expected on 4 March 2026, so the cases place their dates before or after that day.
 */
#include "ToDoDialogFixture.h"

#include "model/items/Attachment.h"
#include "app/calendar/TaskDialog.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeForm.h"
#include "model/views/ToDoView.h"
#include "model/types/Category.h"
#include "model/types/ContactList.h"
#include "model/types/TaskList.h"
#include "model/types/TreeInfo.h"
#include "relations/dialogs/SelContDialog.h"

#include <QBuffer>
#include <QListWidget>

#include <QElapsedTimer>

// How the to-do editor opens (the dates it shows, a new to-do's place and completion), how its
// dates and properties move one another, its reminder rows and repeat panel, the question
// before changes are dropped, deleting and restoring, and a row another connection holds.

TEST_F(ToDoDialogTest, TheDatesShownOnOpeningComeFromTheCallerOrTheToDo)
{
  // One opening of the editor: the dates in the database, the dates the caller passes, and what
  // the window should then show. A default TDateTime means that no date is given.
  struct Case
  {
    const char* what;
    TDateTime storedStart, storedDue;  // of a stored to-do; both none: a new one
    TDateTime callerStart, callerEnd;
    bool startChecked, dueChecked, schedule;
    QDateTime start, due;  // as the pickers show them
    bool dueTimeNone;
  };
  const Case cases[] = {
    {"caller's start and due",
     {},
     {},
     At(3, 6, 9, 0),
     At(3, 6, 17, 0),
     true,
     true,
     true,
     QDateTime(QDate(2026, 3, 6), QTime(9, 0)),
     QDateTime(QDate(2026, 3, 6), QTime(17, 0)),
     false},
    {"whole-day due stored as the next midnight",
     {},
     EncodeDate(2026, 5, 10),
     {},
     {},
     false,
     true,
     false,
     QDateTime(QDate(2026, 3, 4), QTime(10, 10)),
     QDateTime(QDate(2026, 5, 10), QTime(0, 0)),
     true},
    {"no dates at 10:03",
     {},
     {},
     {},
     {},
     false,
     false,
     false,
     QDateTime(QDate(2026, 3, 4), QTime(10, 10)),
     QDateTime(QDate(2026, 3, 4), QTime(10, 10)),
     false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // The id is 0 when the case stores nothing, and the editor then opens with a new to-do.
    const bool stored = !c.storedDue.IsNone() || !c.storedStart.IsNone();
    const int64_t id = stored ? StoreToDo(c.storedStart, c.storedDue) : 0;
    if (stored)
    {
      // The expected value is fixed because only one case stores a to-do, with its due on 10 May
      // as a whole day. Another stored case would need an expected end of its own.
      EXPECT_EQ(DB().ReadFieldAsDateTime("select EndTime from ToDos where idToDo=:P0", id).ToQDateTime(),
                QDateTime(QDate(2026, 5, 11), QTime(0, 0)));
    }
    QPointer<TToDoDialog> dialog = Open(id, c.callerStart, c.callerEnd);
    EXPECT_EQ(dialog->DateDTP->Checked(), c.startChecked);
    EXPECT_EQ(dialog->EndDateDTP->Checked(), c.dueChecked);
    EXPECT_EQ(dialog->ShowInSchCB->isChecked(), c.schedule);
    EXPECT_EQ(Shown(dialog->DateDTP, dialog->TimeDTP), c.start);
    EXPECT_EQ(Shown(dialog->EndDateDTP, dialog->EndTimeDTP), c.due);
    // Shown gives midnight for a whole-day due, the same as for a real 0:00. Only IsNone tells the
    // two apart.
    EXPECT_EQ(dialog->EndTimeDTP->IsNone(), c.dueTimeNone);
    EXPECT_EQ(dialog->TimeDTP->isEnabled(), c.startChecked);
    EXPECT_FALSE(dialog->Modified()) << "opening changes nothing";
    dialog->close();
    Settle();
    // The QPointer turns null when the window is destroyed, which is why it is read after Settle.
    EXPECT_TRUE(dialog.isNull()) << "an untouched window closes without asking";
  }
  // Checked once after the loop, so it covers the opening and closing of every case.
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
}

TEST_F(ToDoDialogTest, ANewToDosIndexBelowMinusOneTellsItsPlaceAndCompletion)
{
  struct Case
  {
    int newIndex;
    int index;
    int completion;
  };
  // The negative cases fit one pattern: minus the value is three times the place, plus 0 for
  // completion 0, plus 1 for completion 100, or minus 1 for none. So 7 is 3*2+1, place 2 and 100,
  // and 8 is 3*3-1, place 3 without completion. A value of 0 or more, like 4, is the place itself.
  for (const Case& c : {Case{-6, 2, 0}, Case{-7, 2, 100}, Case{-8, 3, -1}, Case{-2, 1, -1}, Case{4, 4, -1}})
  {
    SCOPED_TRACE(c.newIndex);
    TToDoDialogOpen open;
    open.NewIndex = c.newIndex;
    QPointer<TToDoDialog> dialog = OpenNew(open);
    EXPECT_EQ(dialog->ToDo().FIndex, c.index);
    EXPECT_EQ(dialog->ToDo().FCompletion, c.completion);
    EXPECT_EQ(dialog->GetCompletion(), c.completion);
    dialog->close();
    Settle();
  }
}

TEST_F(ToDoDialogTest, TheStartAndDueMoveEachOtherAsTheyChange)
{
  // The start moved by a day moves the due by a day, keeping its time of day.
  TToDoDialog* dialog = Open(StoreToDo(At(3, 5, 9, 0), At(3, 6, 16, 30)));
  // No handler is called here: setting the date alone has to move the due, from 6 to 7 March.
  dialog->DateDTP->setDate(QDate(2026, 3, 6));
  EXPECT_EQ(Shown(dialog->EndDateDTP, dialog->EndTimeDTP), QDateTime(QDate(2026, 3, 7), QTime(16, 30)));
  EXPECT_TRUE(dialog->Modified());

  // A due set before the start becomes the start's date.
  dialog->EndDateDTP->setMinimumDate(QDate(2000, 1, 1));
  dialog->EndDateDTP->setDate(QDate(2026, 3, 1));
  dialog->EndDateDTPChange();
  EXPECT_EQ(dialog->EndDateDTP->date(), QDate(2026, 3, 6));

  // On one day a due at 14:00 after a start at 15:00 moves up to 15:00.
  dialog->TimeDTP->SetTime(At(3, 6, 15, 0));
  dialog->EndTimeDTP->SetTime(At(3, 6, 14, 0));
  dialog->EndTimeDTPChange();
  EXPECT_EQ(Shown(dialog->EndDateDTP, dialog->EndTimeDTP), QDateTime(QDate(2026, 3, 6), QTime(15, 0)));

  // Without any date "show in schedule" cannot be ticked.
  EXPECT_TRUE(dialog->ShowInSchCB->isEnabled());
  // The start is cleared first and the due still allows the schedule box. Only when both are gone
  // is the box disabled.
  dialog->DateClearBtnClick();
  EXPECT_TRUE(dialog->ShowInSchCB->isEnabled());
  dialog->EndDateClearBtnClick();
  EXPECT_FALSE(dialog->ShowInSchCB->isEnabled());
  EXPECT_FALSE(dialog->DateClearBtn->isVisible());
  EXPECT_FALSE(dialog->TimeDTP->isEnabled());
}

TEST_F(ToDoDialogTest, TheCompletionIsAPercentTypedOrChosenAndADoneToDoDoesNotFloat)
{
  TToDoDialog* dialog = Open(StoreToDo({}, At(3, 6, 12, 0)));
  EXPECT_TRUE(dialog->FloatingCB->isEnabled());
  dialog->FloatingCB->setChecked(true);
  // Reaching 100 both unticks the floating box and disables it, so a completed to-do cannot be
  // made floating again.
  dialog->CompletionCB->setCurrentText("100%");
  EXPECT_FALSE(dialog->FloatingCB->isEnabled());
  EXPECT_FALSE(dialog->FloatingCB->isChecked());
  EXPECT_EQ(dialog->GetCompletion(), 100);

  struct Case
  {
    const char* typed;
    const char* left;
    int completion;
  };
  // A plain number gets its percent sign when the field is left, and one that already has it gets
  // no second. Other text stays as typed and counts as -1; "7 0" is not read as 70 or 7.
  const Case cases[] = {{"30", "30%", 30}, {"30%", "30%", 30}, {"abc", "abc", -1}, {"", "", -1}, {"7 0", "7 0", -1}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.typed);
    dialog->CompletionCB->setEditText(c.typed);
    dialog->CompletionCBExit();
    EXPECT_EQ(dialog->CompletionCB->currentText().toStdString(), c.left);
    EXPECT_EQ(dialog->GetCompletion(), c.completion);
  }
  // The last case leaves the completion at -1, so the box is free again.
  EXPECT_TRUE(dialog->FloatingCB->isEnabled()) << "no longer done";
}

TEST_F(ToDoDialogTest, ClearingTheLastDateUnticksRepeat)
{
  // The due is this to-do's only date, so clearing it leaves nothing for a repeat to start from.
  TToDoDialog* dialog = Open(StoreToDo({}, At(3, 6, 12, 0)));
  dialog->RepeatCB->setChecked(true);
  dialog->RepeatCBClick();
  ASSERT_TRUE(dialog->RepeatCB->isChecked());
  dialog->EndDateClearBtnClick();
  EXPECT_FALSE(dialog->RepeatCB->isChecked());
  // isVisibleTo asks whether the panel would show if the dialog did, so the answer does not depend
  // on the window being on screen.
  EXPECT_FALSE(dialog->CustomizedPnl->isVisibleTo(dialog));
}

TEST_F(ToDoDialogTest, AParentInAnotherListThanTheChosenOneIsDropped)
{
  TToDoListInfoList lists(DB());
  lists.Load();
  const int32_t first = GetDefaultToDoList(DB(), 0, false);
  TTreeInfo* other = lists.AddNew();
  other->SetName("Other");
  lists.Store(false);
  // The new list's id is read after Store and later finds its entry in the box by data, whatever
  // its position.
  const int32_t second = static_cast<int32_t>(other->GetidItem());
  const int64_t parent = StoreToDo({}, {}, {}, first);
  // The child starts in the same list as its parent, so the parent is accepted on opening and only
  // the change of list can drop it.
  TToDoDialog* dialog = Open(StoreToDo({}, {}, {}, first, parent));
  EXPECT_EQ(dialog->ParentBtn->text(), "Plan");
  EXPECT_EQ(dialog->ParentId(), parent);

  dialog->ListCB->setCurrentIndex(dialog->ListCB->findData(second));
  dialog->ListCBSelect();
  EXPECT_EQ(dialog->ParentId(), 0);
  // Without a parent the button goes back to its neutral text.
  EXPECT_EQ(dialog->ParentBtn->text(), GetLangStr(896));
  EXPECT_TRUE(dialog->Modified());
}

TEST_F(ToDoDialogTest, ReminderRowsFollowTheStartOnScreenAndTheReminderKeepsItsTime)
{
  TToDoDialog* dialog = Open(StoreToDo(At(3, 5, 9, 0), {}, At(3, 5, 8, 45)));
  ASSERT_TRUE(dialog->ReminderCB->isChecked());
  ASSERT_EQ(dialog->ReminderRows().size(), 1u);
  // This refers into the dialog's own rows. Adding rows may move them, so after the additions
  // below the first row is fetched again.
  const TToDoDialog::TReminderRow& row = dialog->ReminderRows()[0];
  dialog->TimeDTP->SetTime(At(3, 5, 11, 0));
  dialog->TimeDTPChange();
  // The start went from 9:00 to 11:00, so the row follows by two hours, from 8:45 to 10:45.
  EXPECT_EQ(QDateTime(row.Date->date(), row.Time->Time().ToQDateTime().time()),
            QDateTime(QDate(2026, 3, 5), QTime(10, 45)));
  EXPECT_EQ(row.Reminder->GetTime().ToQDateTime(), QDateTime(QDate(2026, 3, 5), QTime(8, 45)))
    << "moved on screen only until saved";
  EXPECT_EQ(row.DelBtn, nullptr) << "a single reminder has no delete button";

  // The add button goes with the fifth row and comes back after a delete.
  for (int i = 1; i < TToDoDialog::MaxReminders; ++i)
  {
    EXPECT_FALSE(dialog->ReminderAddBtn->isHidden()) << i;
    dialog->ReminderAddClick();
  }
  EXPECT_EQ(dialog->ReminderRows().size(), 5u);
  EXPECT_TRUE(dialog->ReminderAddBtn->isHidden());
  EXPECT_NE(dialog->ReminderRows()[0].DelBtn, nullptr);
  // Rows are counted from 0, so 4 is the fifth and last.
  dialog->ReminderDelClick(4);
  EXPECT_EQ(dialog->ReminderRows().size(), 4u);
  EXPECT_FALSE(dialog->ReminderAddBtn->isHidden());
}

TEST_F(ToDoDialogTest, WithRemindersOffTheRowProposesTheNextMomentAhead)
{
  struct Case
  {
    const char* what;
    TDateTime start, due;
    QDateTime proposed;
  };
  // Seen from 4 March, the start is proposed if it is still ahead, otherwise the due, and when
  // both have passed the coming 10:10 of that day.
  const Case cases[] = {
    {"start ahead", At(3, 9, 9, 0), At(3, 10, 9, 0), QDateTime(QDate(2026, 3, 9), QTime(9, 0))},
    {"start past, due ahead", At(3, 1, 9, 0), At(3, 6, 14, 0), QDateTime(QDate(2026, 3, 6), QTime(14, 0))},
    {"both past", At(3, 1, 9, 0), At(3, 2, 14, 0), QDateTime(QDate(2026, 3, 4), QTime(10, 10))},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    QPointer<TToDoDialog> dialog = Open(StoreToDo(c.start, c.due));
    // The proposal is for a row not in use yet. With reminders on, a row follows its own reminder
    // instead.
    ASSERT_FALSE(dialog->ReminderCB->isChecked());
    // The handler makes the editor work out the proposed row again from the dates now on screen.
    dialog->EndTimeDTPChange();
    const TToDoDialog::TReminderRow& row = dialog->ReminderRows()[0];
    EXPECT_EQ(QDateTime(row.Date->date(), row.Time->Time().ToQDateTime().time()), c.proposed);
    dialog->close();
    Settle();
  }
}

TEST_F(ToDoDialogTest, ARuleThePanelCannotShowIsReadOnlyThereAndAnEndAfterACountStartsAtTen)
{
  const int64_t id = StoreToDo(At(3, 2, 9, 0), At(3, 2, 10, 0));
  {
    TToDoList toDos(DB());
    toDos.Load(QString::number(id));
    TToDoRepeatInfo& rule = toDos.Items(0)->GetRepeatInfo();
    rule.SetStartDate(At(3, 2, 0, 0));
    rule.SetRepeatType(rtWeekly);
    // A weekly rule on two days is more than the panel's fields can express. They are disabled so
    // that they cannot overwrite it, while the advanced button and the repeat box stay usable.
    rule.SetWeekMask(1 | 4);  // Monday and Wednesday
    rule.SetRepeatEndType(retNoEnd);
    toDos.Items(0)->Store(false);
  }
  TToDoDialog* dialog = Open(id);
  ASSERT_TRUE(dialog->RepeatCB->isChecked());
  EXPECT_FALSE(dialog->RepeatTypeCB->isEnabled());
  EXPECT_FALSE(dialog->RepeatEd->isEnabled());
  EXPECT_FALSE(dialog->NeverOnAfterCB->isEnabled());
  EXPECT_TRUE(dialog->RepeatAdvBtn->isEnabled());
  EXPECT_TRUE(dialog->RepeatCB->isEnabled());
  EXPECT_TRUE(dialog->CustomizedPnl->isVisibleTo(dialog));
  // Opening such a rule must not rewrite it to something the panel can show.
  EXPECT_FALSE(dialog->Modified());

  // A rule without end counts the dates it makes, far more than the field takes: "after"
  // starts from ten.
  TRepeatInfo& rule = dialog->ToDo().GetRepeatInfo();
  ASSERT_EQ(rule.GetRepeatEndType(), retNoEnd);
  // This is the starting point the next step needs: taken over as it is, the count would be over
  // 250 instead of 10.
  ASSERT_GT(rule.GetOccurCount(), 250);
  dialog->NeverOnAfterCB->setCurrentIndex(2);
  dialog->NeverOnAfterCBChange(true);
  EXPECT_EQ(rule.GetRepeatEndType(), retOccurrence);
  EXPECT_EQ(rule.GetOccurCount(), 10);
  EXPECT_EQ(dialog->OccurEd->value(), 10);
  EXPECT_TRUE(dialog->RepeatModified());
}

TEST_F(ToDoDialogTest, ChangingOnlyADateAndPressingEscAsksWhetherToSave)
{
  // Yes is left to the next test. Cancel has to keep the window with its change, and No has to
  // close it.
  for (const int answer : {IDCANCEL, IDNO})
  {
    SCOPED_TRACE(answer);
    FPrompt.Messages.clear();
    QPointer<TToDoDialog> dialog = Open(StoreToDo(At(3, 5, 9, 0), At(3, 6, 12, 0)));
    // Only the picker is set and no handler is called, so the change has to be noticed from the
    // date alone.
    dialog->EndDateDTP->setDate(QDate(2026, 3, 9));
    // The answer is queued before the key is sent, since the question comes up while the key is
    // being handled.
    FPrompt.MessageAnswers.push_back(answer);
    QTest::keyClick(dialog, Qt::Key_Escape);
    Settle();
    ASSERT_EQ(FPrompt.Messages.size(), 1);
    EXPECT_EQ(FPrompt.Messages[0], GetLangStr(ToDoSaveChangesText));
    // After IDNO the window is gone; after IDCANCEL it is still open.
    EXPECT_EQ(dialog.isNull(), answer == IDNO);
    if (dialog)
    {
      EXPECT_EQ(dialog->EndDateDTP->date(), QDate(2026, 3, 9)) << "Cancel keeps the change";
      dialog->CancelBtn->click();
      Settle();
    }
  }
}

TEST_F(ToDoDialogTest, YesInTheQuestionStoresTheToDoAsTheWindowHoldsIt)
{
  const int64_t id = StoreToDo(At(3, 5, 9, 0), At(3, 6, 12, 0));
  QPointer<TToDoDialog> dialog = Open(id);
  dialog->EndDateDTP->setDate(QDate(2026, 3, 9));
  // The text has no percent sign and the field's exit handler is not called, so the save has to
  // read the number from the raw text.
  dialog->CompletionCB->setEditText("40");
  FPrompt.MessageAnswers.push_back(IDYES);
  dialog->close();
  Settle();
  EXPECT_TRUE(dialog.isNull());
  // Only the day changed, so the time of day stays 12:00.
  EXPECT_EQ(DB().ReadFieldAsDateTime("select EndTime from ToDos where idToDo=:P0", id).ToQDateTime(),
            QDateTime(QDate(2026, 3, 9), QTime(12, 0)));
  EXPECT_EQ(DB().ReadFieldAsInteger("select Completion from ToDos where idToDo=:P0", id), 40);
}

TEST_F(ToDoDialogTest, DeleteAsksFirstAndATrashedToDoIsRestored)
{
  const int64_t id = StoreToDo();
  // No keeps the to-do and the window; Yes takes the row away and closes it.
  QPointer<TToDoDialog> dialog = Open(id);
  FPrompt.MessageAnswers.push_back(IDNO);
  dialog->DeleteBtn->click();
  Settle();
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  // The title takes the place of the %s in the message, which lets the user see which to-do would
  // go.
  EXPECT_EQ(FPrompt.Messages[0], GetLangStr(ToDoDeleteForGoodText).replace("%s", "Plan"));
  EXPECT_FALSE(dialog.isNull());
  EXPECT_EQ(StoredCount(id), 1);
  FPrompt.MessageAnswers.push_back(IDYES);
  dialog->DeleteBtn->click();
  Settle();
  EXPECT_TRUE(dialog.isNull());
  // Both counts are added, so the sum is 0 only if the row is found neither way. Moving it to the
  // trash would not pass.
  EXPECT_EQ(StoredCount(id) + StoredCount(id, true), 0);

  // A to-do in the trash opens with Restore, which puts it back; a modal caller's window
  // closes with the button's result.
  const int64_t trashed = StoreToDo();
  // Status 1 puts the row in the trash directly, without going through the editor.
  DB().ExecWriteSQL(1, QStringLiteral("update ToDos set Status=1 where idToDo=%1").arg(trashed), false);
  FPrompt.Messages.clear();
  TToDoDialogOpen open;
  open.idToDo = trashed;
  open.Deleted = true;
  // EditToDoModal returns only when its window has closed, so the click on Restore is arranged
  // before the call.
  WhenShown<TToDoDialog>([](TToDoDialog* editor) {
    EXPECT_EQ(editor->DeleteBtn->text(), GetLangStr(180));
    editor->DeleteBtn->click();
  });
  // The result is true when the to-do was restored, so a caller can tell that something changed.
  EXPECT_TRUE(EditToDoModal(*FForm, open));
  EXPECT_EQ(StoredCount(trashed), 1);
  EXPECT_TRUE(FPrompt.Messages.isEmpty()) << "restoring asks nothing";
}

TEST_F(ToDoDialogTest, ARowAnotherConnectionHoldsIsReportedWithinTheTimeOutAndTheWindowStaysUsable)
{
  // The limit is static and applies to every editor, so it is shortened for this test only and set
  // to 3 again at the end.
  TToDoDialog::LockTimeout = 1;
  const int64_t id = StoreToDo(At(3, 5, 9, 0), At(3, 6, 12, 0));
  TToDoDialog* dialog = Open(id);
  dialog->CompletionCB->setEditText("50");
  // The main connection holds the row in a transaction that stays open.
  DB().StartTransaction(1);
  // The update is not committed, so the row stays locked for the connection the editor saves with.
  DB().ExecWriteSQL(1, QStringLiteral("update ToDos set Completion=10 where idToDo=%1").arg(id), true);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(dialog->OKBtnClick());
  // The bound is far above the limit set. It shows that the save gives up instead of waiting for
  // the other transaction, without depending on exact timing.
  EXPECT_LT(clock.elapsed(), 10000);
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_EQ(FPrompt.Messages[0], GetLangStr(ToDoRowInUseText));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->Modified()) << "the change waits in the window";
  // Once the row is free, the same window stores it.
  DB().RollbackTransaction(1);
  EXPECT_TRUE(dialog->OKBtnClick());
  EXPECT_EQ(DB().ReadFieldAsInteger("select Completion from ToDos where idToDo=:P0", id), 50);
  TToDoDialog::LockTimeout = 3;
}

TEST_F(ToDoDialogTest, TheToDoModuleOpensToDosOnlyWhileTheSettingsOfferThem)
{
  const int64_t id = StoreToDo();
  // This goes through the main window's general way of opening an item, which is where the module
  // setting is looked at.
  FForm->EditItem(itToDo, false, nullptr, QString(), id);
  Settle();
  EXPECT_NE(qobject_cast<TToDoDialog*>(FForm->FindItemWindow(id)), nullptr);
  // Opening it again brings the same window.
  TToDoDialog* first = qobject_cast<TToDoDialog*>(FForm->FindItemWindow(id));
  // A to-do has one window at a time. Two would hold separate copies of the same row, and the
  // later save would overwrite the earlier one.
  EXPECT_EQ(Open(id), first);
  first->close();
  Settle();
  // The module is switched off after the window has closed, so a window found below could only be
  // a new one.
  Params::Options.EnabledModules[Params::mToDo] = false;
  EXPECT_FALSE(Params::IsItemEnabled(itToDo));
  FForm->EditItem(itToDo, false, nullptr, QString(), id);
  Settle();
  EXPECT_EQ(FForm->FindItemWindow(id), nullptr);
}

TEST_F(ToDoDialogTest, TheAssignButtonChoosesTheFirstAssigneeAndTheChipsShowUnderTheNotes)
{
  TContactList contacts(DB());
  TContact* ann = contacts.AddNew();
  ann->SetFullName("Ann Lee");
  ann->Store(false);
  TToDoDialog* dialog = Open(StoreToDo());
  EXPECT_TRUE(dialog->AssigneeFrame2->isHidden());
  // The picker is answered while the button's click is still running. It takes all contacts, and
  // Ann Lee is the one the test stored.
  WhenShown<TSelContDialog>([](TSelContDialog* picker) {
    picker->AllContactsLB->selectAll();
    picker->SelectBtnClick();
    picker->OKBtn->click();
  });
  dialog->AssignBtn->click();
  Settle();
  EXPECT_FALSE(dialog->AssigneeFrame2->isHidden());
  // Assignees are kept as contact ids in text form, one to a line.
  EXPECT_EQ(dialog->ToDo().GetAssignees().Lines(), QStringList{QString::number(ann->GetidItem())});
  EXPECT_TRUE(dialog->Modified());
  // Read-only: nothing to assign, no chip to remove.
  dialog->ReadOnlyCB->click();
  EXPECT_FALSE(dialog->AssignBtn->isEnabled());
  EXPECT_TRUE(dialog->AssigneeFrame2->ReadOnly());
  // The chip stays to show who is assigned and loses only its remove button.
  EXPECT_EQ(dialog->AssigneeFrame2->Chips()[0].RemoveBtn, nullptr);
}

TEST_F(ToDoDialogTest, AToDoMadeSilentlyFromAnEventIsStoredWithItsTextsDatesAndFilesAndNoWindow)
{
  TTaskList events(DB());
  TTask* event = events.AddNew();
  event->SetTitle("Dentist");
  event->SetStartTime(At(3, 9, 14, 0));
  event->SetEndTime(At(3, 9, 15, 0));
  event->SetLocation("Main Street 4");
  event->Store(false);
  TAttachmentList files(DB(), event->GetidItem());
  TAttachment* file = files.AddNew();
  file->SetFileName("referral.txt");
  QByteArray bytes("letter");
  // QBuffer reads from this array without copying it, so the array has to outlive both buffers.
  QBuffer data(&bytes);
  data.open(QIODevice::ReadOnly);
  file->LoadDataFromStream(data);
  // A picture inside a message's body stays with the body.
  TAttachment* inlinePicture = files.AddNew();
  inlinePicture->SetFileName("logo.png");
  // The content id is what tells the embedded picture from the ordinary file beside it.
  inlinePicture->FCID = "cid:logo";
  QBuffer picture(&bytes);
  picture.open(QIODevice::ReadOnly);
  inlinePicture->LoadDataFromStream(picture);
  TAttachmentList source(DB(), event->GetidItem());
  source.AddNew()->Assign(*file, false);
  source.AddNew()->Assign(*inlinePicture, false);

  // The title and notes are passed in, while the dates and the location have to come from the
  // event.
  ASSERT_TRUE(ToDoFromOther(*FForm, "Call the dentist", "Ask for Tuesday", &source, true, event));
  Settle();
  // The whole application is searched, as a window opened by mistake would not be reachable
  // through the main form's item lookup alone.
  const QWidgetList windows = QApplication::topLevelWidgets();
  EXPECT_FALSE(std::any_of(windows.begin(), windows.end(),
                           [](QWidget* window) { return qobject_cast<TToDoDialog*>(window) != nullptr; }))
    << "a silent to-do shows no window";
  ASSERT_EQ(DB().ReadFieldAsInteger("select count(*) from ToDos"), 1);
  TToDoList toDos(DB());
  toDos.Load(QString::number(DB().ReadFieldAsInt64("select idToDo from ToDos")));
  ASSERT_EQ(toDos.Count(), 1);
  TToDo* made = toDos.Items(0);
  EXPECT_EQ(made->GetTitle(), "Call the dentist");
  EXPECT_EQ(made->FLocation, "Main Street 4");
  EXPECT_EQ(made->FStartTime.ToQDateTime(), QDateTime(QDate(2026, 3, 9), QTime(14, 0)));
  EXPECT_EQ(made->GetDueDate().ToQDateTime(), QDateTime(QDate(2026, 3, 9), QTime(15, 0)));
  // The SQL function list joins the names with commas, so an exact match also proves that logo.png
  // was not copied.
  EXPECT_EQ(DB().ReadFieldAsUTF8String("select list(FileName) from Attachments where idParent=:P0", made->GetidItem()),
            "referral.txt");
}

TEST_F(ToDoDialogTest, TheClickThatClosesTheParentPickerDoesNotOpenItAgain)
{
  const int64_t parent = StoreToDo();
  TToDoDialog* dialog = Open(StoreToDo());
  // The first click opens the picker, which the close below then takes away as a loss of focus
  // would.
  dialog->ParentBtnClick();
  ASSERT_NE(dialog->ParentPicker(), nullptr);
  // The picker closes as it loses the focus to the button; the button's click follows at once.
  dialog->ParentPicker()->close();
  Settle();
  ASSERT_EQ(dialog->ParentPicker(), nullptr);
  // No time has passed on the test clock since the close, so this click belongs to the closing and
  // must not open anything.
  dialog->ParentBtnClick();
  EXPECT_EQ(dialog->ParentPicker(), nullptr);
  // One millisecond past the guard time the next click counts as a new one.
  FClock.Advance(TToDoDialog::ParentReopenGuardMs + 1);
  dialog->ParentBtnClick();
  ASSERT_NE(dialog->ParentPicker(), nullptr);
  // OK on the focused row takes it as the parent.
  TTreeForm* picker = dialog->ParentPicker();
  // Both to-dos have the same title, so the check of ParentId below tells which of them was taken.
  picker->SetSearchText("Plan");
  picker->OKButton().click();
  Settle();
  EXPECT_EQ(dialog->ParentId(), parent);
  EXPECT_EQ(dialog->ParentBtn->text(), "Plan");
}

TEST_F(ToDoDialogTest, TheParentPickerLeavesOutCompletedToDosWhileTheirListHidesThem)
{
  const int64_t done = StoreToDo();
  {
    TToDoList toDos(DB());
    toDos.Load(QString::number(done));
    // Completion 100 is what makes a to-do count as completed for the picker.
    toDos.Items(0)->SetCompletion(100);
    toDos.Items(0)->Store(false);
  }
  const int64_t open = StoreToDo();
  TToDoDialog* dialog = Open(StoreToDo());
  const int32_t idList = dialog->ListCB->currentData().toInt();
  // The view is changed and stored while the editor is open, so the picker has to read the setting
  // each time it opens and not once with the window.
  for (const bool hide : {false, true})
  {
    SCOPED_TRACE(hide ? "hidden" : "shown");
    TToDoView view(DB(), TToDoView::ModuleViewID);
    view.Load(idList);
    view.SetHideCompleted(hide);
    view.Store();
    // The picker was closed in the previous pass. Without moving the clock the second pass would
    // fall within the guard time and find no picker.
    FClock.Advance(TToDoDialog::ParentReopenGuardMs + 1);
    dialog->ParentBtnClick();
    TTreeForm* picker = dialog->ParentPicker();
    ASSERT_NE(picker, nullptr);
    // The open to-do is expected in both passes, so a missing completed one cannot be explained by
    // an empty tree.
    EXPECT_NE(picker->Tree().Model().FindNode(open), nullptr);
    EXPECT_EQ(picker->Tree().Model().FindNode(done) != nullptr, !hide);
    picker->close();
    Settle();
  }
}

TEST_F(ToDoDialogTest, ANewToDoSwitchedToAnEventAndBackCarriesItsTextsDatesFilesAndTags)
{
  // Id 0 makes a new to-do. Its two dates come from the caller and lie an hour and a half apart.
  QPointer<TToDoDialog> dialog = Open(0, At(3, 9, 14, 0), At(3, 9, 15, 30));
  ASSERT_TRUE(dialog->NewItemCB->isVisibleTo(dialog));
  dialog->TitleEd->SetText("Dentist");
  dialog->TextMem->SetText("Ask for Tuesday");
  TAttachment* file = dialog->ToDo().GetAttachments().AddNew();
  file->SetFileName("referral.txt");
  QByteArray bytes("letter");
  QBuffer data(&bytes);
  data.open(QIODevice::ReadOnly);
  file->LoadDataFromStream(data);
  dialog->ToDo().SetTags("health");

  // Entry 0 turns the to-do into an event and entry 1 turns it back. The event editor exists only
  // between the two, so SecondForm is null again afterwards.
  dialog->NewItemCBChange(0);
  Settle();
  TTaskDialog* event = dialog->SecondForm();
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(dialog->SecondPan->isVisible());
  EXPECT_FALSE(dialog->MainPan->isVisible());
  EXPECT_EQ(event->window(), dialog.data()) << "shown inside the to-do's window";
  EXPECT_FALSE(event->NewItemCB->isVisibleTo(dialog)) << "one kind box serves both";
  EXPECT_EQ(event->TitleEd->RichViewEdit->toPlainText(), "Dentist");
  EXPECT_EQ(event->TextMem->RichViewEdit->toPlainText(), "Ask for Tuesday");
  EXPECT_FALSE(event->AllDayCB->isChecked());
  EXPECT_EQ(event->Times().GetStartTime().ToQDateTime(), QDateTime(QDate(2026, 3, 9), QTime(14, 0)));
  EXPECT_EQ(event->Times().GetEndTime().ToQDateTime(), QDateTime(QDate(2026, 3, 9), QTime(15, 30)));
  ASSERT_EQ(event->Task().GetAttachments().Count(), 1);
  EXPECT_EQ(event->Task().GetAttachments().Get(0)->GetFileName(), "referral.txt");
  EXPECT_EQ(event->Task().GetTags(), "health");

  // Changed as an event, back to the to-do.
  event->TitleEd->SetText("Dentist, Dr Lee");
  // Only the start is moved, from 14:00 to 16:00. The event keeps its length of 90 minutes, so its
  // end goes from 15:30 to 17:30 and comes back as the due.
  event->TimeDTP->SetTime(At(3, 9, 16, 0));
  Settle();
  dialog->NewItemCBChange(1);
  Settle();
  EXPECT_EQ(dialog->SecondForm(), nullptr);
  EXPECT_TRUE(dialog->MainPan->isVisible());
  EXPECT_EQ(dialog->TitleEd->RichViewEdit->toPlainText(), "Dentist, Dr Lee");
  EXPECT_EQ(Shown(dialog->DateDTP, dialog->TimeDTP), QDateTime(QDate(2026, 3, 9), QTime(16, 0)));
  EXPECT_EQ(Shown(dialog->EndDateDTP, dialog->EndTimeDTP), QDateTime(QDate(2026, 3, 9), QTime(17, 30)));
  EXPECT_EQ(dialog->ToDo().GetAttachments().Count(), 1);
  EXPECT_EQ(dialog->ToDo().GetTags(), "health");

  // Dates without a time of day make an all-day event. Esc in it asks, as what was typed would
  // be lost, and No closes the whole window.
  dialog->TimeClearBtnClick();
  dialog->EndTimeClearBtnClick();
  dialog->NewItemCBChange(0);
  Settle();
  ASSERT_NE(dialog->SecondForm(), nullptr);
  EXPECT_TRUE(dialog->SecondForm()->AllDayCB->isChecked());
  FPrompt.MessageAnswers.push_back(IDNO);
  // The key goes to the embedded editor and not to its host, so the question and the closing have
  // to pass from the inner form to the outer window.
  QTest::keyClick(dialog->SecondForm(), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_TRUE(dialog.isNull()) << "the host closes with its event editor";
  // Neither table has a row, so switching back and forth stored nothing on the way.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from Tasks"), 0);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from ToDos"), 0);
}

TEST_F(ToDoDialogTest, TheSharingBoxOffersChosenUsersOnlyWithOthersToShareWithAndAccessRightsOnAServer)
{
  TScopedAccessState access;
  // The text with bars gives the first three entries, public, private and shared. The entry for
  // access rights appears as T3464.
  TTestLanguage language{{3464}, {{239, "public|private|shared"}}};
  const struct
  {
    const char* name;
    bool networked;
    bool multiUser;
    int64_t defaultReadAccess;
    QStringList entries;
  } cases[] = {
    {"a local vault", false, false, -1, {"public", "private"}},
    {"a server with one user", true, false, 6, {"public", "private", "T3464"}},
    {"a server, no default users", true, true, -1, {"public", "private", "T3464"}},
    {"a server with a default set of users", true, true, 6, {"public", "private", "shared", "T3464"}},
  };
  const int64_t id = StoreToDo();
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    Access::IsNetworked = c.networked;
    Access::MultiUser = c.multiUser;
    Access::DefReadAccess = c.defaultReadAccess;
    QPointer<TToDoDialog> dialog = Open(id);
    QStringList entries;
    for (int i = 0; i < dialog->StatusCB->count(); ++i)
      entries << dialog->StatusCB->itemText(i);
    EXPECT_EQ(entries, c.entries);
    // The access rights entry is no sharing of its own: the choice stays.
    if (c.networked)
    {
      // The access rights entry is last on a server, wherever the others put it.
      dialog->StatusCB->setCurrentIndex(dialog->StatusCB->count() - 1);
      dialog->StatusCBChange();
      // The box returns to public, the choice it had before, and the to-do does not count as
      // changed.
      EXPECT_EQ(dialog->StatusCB->currentIndex(), 0);
      EXPECT_FALSE(dialog->Modified());
    }
    delete dialog.data();
  }
}

TEST_F(ToDoDialogTest, TheChosenSharingIsStoredAndOnAServerBecomesTheDefaultOfNewItems)
{
  TScopedAccessState access;
  Access::IsNetworked = true;
  Access::MultiUser = true;
  // The default is set once before the loop and each save replaces it, so the cases depend on
  // their order.
  Access::DefReadAccess = 6;
  const int64_t id = StoreToDo();
  // Shared with the default users; then private, which becomes the default, so that sharing
  // is no longer offered to a private to-do; then public.
  const struct
  {
    int entry;
    int64_t readAccess;
    // Public is stored as -1, private as 0 and the chosen users as the value 6. Sharing has to
    // come first: after the private case the default is 0, and entry 2 would be the access rights.
    int64_t defaultAfter;
  } cases[] = {{2, 6, 6}, {1, 0, 0}, {0, -1, -1}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.entry);
    QPointer<TToDoDialog> dialog = Open(id);
    dialog->StatusCB->setCurrentIndex(c.entry);
    dialog->StatusCBChange();
    ASSERT_TRUE(dialog->OKBtnClick());
    // The window is deleted before the next case opens the same to-do, which would otherwise bring
    // up this one again.
    delete dialog.data();
    EXPECT_EQ(DB().ReadFieldAsInt64("select ReadAccess from ToDos where idToDo=:P0", id), c.readAccess);
    EXPECT_EQ(Access::DefReadAccess, c.defaultAfter);
  }
}

TEST_F(ToDoDialogTest, ThePriorityAndCategoryEntriesShowTheirMarkAndColour)
{
  {
    TCategoryList categories(DB());
    TCategory* work = categories.AddNew();
    work->SetName("Work");
    work->SetColor(0x0000FF);  // red, as $BBGGRR
    categories.Store(false);
  }
  QPointer<TToDoDialog> dialog = Open(StoreToDo());
  // The middle pixel stands for the whole colour patch, so borders or rounded corners do not
  // matter.
  const auto centre = [](const QIcon& icon, int size) {
    const QImage image = icon.pixmap(size, size).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
  };
  const int size = dialog->CategoryCB->iconSize().width();
  const int work = dialog->CategoryCB->findText("Work");
  // Entry 0 is "no category", so a real category has to be found after it.
  ASSERT_GT(work, 0);
  EXPECT_EQ(centre(dialog->CategoryCB->itemIcon(work), size), QColor(Qt::red));
  EXPECT_EQ(centre(dialog->CategoryCB->itemIcon(0), size).alpha(), 0) << "no category: no colour";
  // Entries 0 to 2 are priorities 3 to 1, marked; the last, no priority, keeps only the place.
  const auto marked = [&](int entry) {
    const QImage image = dialog->PriorityCB->itemIcon(entry).pixmap(size, size).toImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).alpha() == 255)
          return true;
    return false;
  };
  for (int entry = 0; entry < 3; ++entry)
    EXPECT_TRUE(marked(entry)) << entry;
  EXPECT_FALSE(marked(3));
  // The icon exists but is transparent. A null icon would take no room and shift this text to the
  // left of the others.
  EXPECT_FALSE(dialog->PriorityCB->itemIcon(3).isNull()) << "the texts stay in line";
}

TEST_F(ToDoDialogTest, QuickPrintIsOfferedForAStoredToDoAndAsksTheMainWindowToPrintIt)
{
  QPointer<TToDoDialog> fresh = OpenNew(TToDoDialogOpen());
  EXPECT_FALSE(fresh->QuickPrintTBI->isEnabled()) << "a new to-do has nothing stored to print";
  fresh->close();
  Settle();

  const int64_t id = StoreToDo();
  QPointer<TToDoDialog> stored = Open(id);
  ASSERT_TRUE(stored->QuickPrintTBI->isEnabled());
  // A mouse click, unlike a direct call of the handler, does nothing on a disabled button, so it
  // also confirms that printing is on offer.
  QTest::mouseClick(stored->QuickPrintTBI, Qt::LeftButton);
  // The main window records one request with the module, the to-do's id, an empty text in quotes
  // and the item type. Comparing the whole list also shows that it was asked once.
  EXPECT_EQ(FForm->Printed, QStringList{QStringLiteral("%1 %2 '' %3").arg(Params::mToDo).arg(id).arg(itToDo)});
  EXPECT_FALSE(stored->Modified());
}
