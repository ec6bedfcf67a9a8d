/*
 * Opens the event editor on new, stored, repeating, deleted and past events, works it by keys,
 * clicks and handler calls, and checks the fields, the event object behind them and the stored
 * rows. Expected times rest on the fixture's clock, by which a new event starts at 10:10 on
 * Wednesday 4 March 2026. Answers to dialogs and prompts are set up before the action that raises
 * them, and Settle runs before effects that arrive later are checked. A QPointer shows that an
 * editor is gone, and loops delete their editors so that one pass does not meet the window of
 * another.
 */
#include "TaskDialogFixture.h"
#include "relations/dialogs/SelContEmailDialog.h"

#include <QTreeWidget>

TEST_F(TaskDialogTest, ANewEventStartsAtTheNextTenMinuteMarkForAnHour)
{
  // Both times must go up to 10:10. Rounding to the nearest mark would turn 10:03 into 10:00, a
  // start already past.
  for (const QTime now : {QTime(10, 3), QTime(10, 9)})
  {
    FClock.Set(QDateTime(QDate(2026, 3, 4), now));
    // The pointer turns null when the dialog is destroyed, which is how the test sees that it
    // really closed.
    QPointer<TTaskDialog> dialog = Open(0);
    EXPECT_EQ(dialog->TimeDTP->Time().ToQDateTime(), QDateTime(QDate(2026, 3, 4), QTime(10, 10))) << now.toString().toStdString();
    EXPECT_EQ(dialog->EndTimeDTP->Time().ToQDateTime(), QDateTime(QDate(2026, 3, 4), QTime(11, 10)));
    EXPECT_EQ(dialog->DateDTP->date(), QDate(2026, 3, 4));
    EXPECT_FALSE(dialog->Modified());
    dialog->close();
    Settle();
    EXPECT_TRUE(dialog.isNull()) << "an untouched new event closes without asking";
  }
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
}

TEST_F(TaskDialogTest, AStoredAllDayEventShowsItsLastDayAsTheEndDate)
{
  // An all-day event is stored with an exclusive end: from the 5th at 0:00 to the 7th at 0:00
  // covers the 5th and the 6th, so the end field shows the 6th.
  TTaskDialog* dialog = Open(StoreEvent(At(3, 5, 0, 0), At(3, 7, 0, 0), true));
  EXPECT_TRUE(dialog->AllDayCB->isChecked());
  EXPECT_EQ(dialog->DateDTP->date(), QDate(2026, 3, 5));
  EXPECT_EQ(dialog->EndDateDTP->date(), QDate(2026, 3, 6));
  EXPECT_TRUE(dialog->TimeDTP->IsNone());
  // The length list of an all-day event: its eight day counts, two days chosen.
  EXPECT_EQ(dialog->DurationCB->count(), 8);
  // The entries count days from one, so index 1 stands for two days.
  EXPECT_EQ(dialog->DurationCB->currentIndex(), 1);
}

TEST_F(TaskDialogTest, TheTimeFieldsMoveOneAnotherInTheWindow)
{
  TTaskDialog* dialog = Open(StoreEvent(At(3, 4, 10, 0), At(3, 4, 11, 0)));
  // The one-hour length is kept: moving the start from 10:00 to 14:30 takes the end from 11:00 to
  // 15:30.
  SetTime(dialog->TimeDTP, At(3, 4, 14, 30));
  EXPECT_EQ(dialog->EndTimeDTP->Time().ToQDateTime().time(), QTime(15, 30));
  // The toggle off: the end stays, and meets a start moved past it.
  dialog->KeepDurationBtn->click();
  // 15:00 is still before the end at 15:30, so with the length no longer kept the end does not
  // move.
  SetTime(dialog->TimeDTP, At(3, 4, 15, 0));
  EXPECT_EQ(dialog->EndTimeDTP->Time().ToQDateTime().time(), QTime(15, 30));
  // 16:00 lies past the end at 15:30. The end is pulled up to the start, leaving an event of no
  // length and never a negative one.
  SetTime(dialog->TimeDTP, At(3, 4, 16, 0));
  EXPECT_EQ(dialog->EndTimeDTP->Time().ToQDateTime().time(), QTime(16, 0));
  EXPECT_TRUE(dialog->Modified());
  // All day on an event ending at midnight ends the day before.
  TTaskDialog* late = Open(StoreEvent(At(3, 9, 22, 0), At(3, 10, 0, 0)));
  // The event runs to 0:00 on the 10th and so takes up no part of that day; as an all-day event it
  // must cover the 9th alone.
  late->AllDayCB->click();
  EXPECT_EQ(late->EndDateDTP->date(), QDate(2026, 3, 9));
  EXPECT_TRUE(late->TimeDTP->IsNone());
}

TEST_F(TaskDialogTest, AnOccurrenceOpensForItselfOrForItsSeries)
{
  // The ids come in date order with the master first. The series starts on 4 March, so index 2 is
  // the occurrence of 18 March.
  const std::vector<int64_t> ids = StoreWeeklySeries();
  ASSERT_EQ(ids.size(), 10u);
  const int64_t master = ids[0];
  const int64_t third = ids[2];

  // This occurrence: edited alone, the repeat panel disabled.
  TTaskDialog* own = Open(third, false);
  EXPECT_EQ(own->Task().GetidItem(), third);
  EXPECT_FALSE(own->RepeatEnabled());
  EXPECT_FALSE(own->RepeatCB->isEnabled());
  EXPECT_FALSE(own->RepeatTypeCB->isEnabled());
  EXPECT_FALSE(own->RepeatAdvBtn->isEnabled());
  // Closed before the same occurrence is asked for again, because an editor already open on an
  // event is brought forward instead of a new one being made.
  own->close();
  Settle();

  // The whole series: the master in its place.
  TTaskDialog* series = Open(third, true);
  EXPECT_EQ(series->Task().GetidItem(), master);
  EXPECT_TRUE(series->RepeatCB->isChecked());
  EXPECT_EQ(series->RepeatInfo().GetRepeatType(), rtWeekly);
  EXPECT_EQ(series->DateDTP->date(), QDate(2026, 3, 4));
  series->close();
  Settle();

  // A master changed on its own: the occurrence is edited against the master's rule, on the
  // master's day, and remembers its own times.
  DB().ExecWriteSQL(1, QStringLiteral("update Tasks set Repeating=2 where idTask=:P0"), master, false);
  // Repeating=2 is the mark an event changed on its own carries. With the master marked so, asking
  // for the series no longer puts the master in the occurrence's place.
  TTaskDialog* against = Open(third, true);
  EXPECT_EQ(against->Task().GetidItem(), third);
  EXPECT_EQ(against->RepeatInfo().GetParent()->GetidItem(), master);
  // The occurrence keeps its own 18 March here while the date field shows the master's 4 March, so
  // the two must not be taken for the same value.
  EXPECT_EQ(against->OwnStartTime().ToQDateTime(), QDateTime(QDate(2026, 3, 18), QTime(10, 0)));
  EXPECT_EQ(against->DateDTP->date(), QDate(2026, 3, 4));
  EXPECT_EQ(against->TimeDTP->Time().ToQDateTime().time(), QTime(10, 0));
}

TEST_F(TaskDialogTest, TheSeriesQuestionChoosesTheOccurrenceOrTheSeriesAndCancelOpensNothing)
{
  const std::vector<int64_t> ids = StoreWeeklySeries();
  const struct
  {
    int Answer;  // 0 this occurrence, 1 the series, -1 cancelled
    // Zero means that no editor may open.
    int64_t Edited;
  } cases[] = {{0, ids[2]}, {1, ids[0]}, {-1, 0}};
  for (const auto& c : cases)
  {
    // Set up before EditItem, since the question comes up on the way to opening the editor.
    WhenShown<TRBDialog2>([&c](TRBDialog2* question) {
      if (c.Answer < 0)
        question->CancelBtn->click();
      else
      {
        question->SetChoice(c.Answer);
        question->OKBtn->click();
      }
    });
    // Goes through the main window without naming a choice, so that the question is asked; the
    // tests that call Open with a second argument settle it beforehand.
    FForm->EditItem(itTask, false, nullptr, QString(), ids[2]);
    Settle();
    TTaskDialog* dialog = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<TTaskDialog*>(window))
        dialog = found;
    // A cancelled question must leave no editor at all. This check holds only because the editors
    // of earlier passes were deleted at the end of each pass.
    if (c.Edited == 0)
      EXPECT_EQ(dialog, nullptr);
    else
    {
      ASSERT_NE(dialog, nullptr) << c.Answer;
      EXPECT_EQ(dialog->Task().GetidItem(), c.Edited) << c.Answer;
      EXPECT_EQ(dialog->RepeatEnabled(), c.Answer == 1);
    }
    DeleteWindowsOf<TTaskDialog>();
  }
}

TEST_F(TaskDialogTest, OpeningAnEventWhoseEditorIsOpenBringsThatEditorForward)
{
  const int64_t id = StoreEvent(At(3, 4, 10, 0), At(3, 4, 11, 0));
  TTaskDialog* first = Open(id);
  // Counted after the first opening, so an equal count later means that the second call made no
  // further window.
  const int editors = TopLevelEditors();
  EXPECT_EQ(Open(id), first);
  EXPECT_EQ(TopLevelEditors(), editors);
  EXPECT_EQ(FForm->FindItemWindow(id), first);
}

TEST_F(TaskDialogTest, TheRepeatPanelShapesTheRuleOfANewEvent)
{
  // This choice is static and outlives an editor, so it is set here to keep the end type of a
  // fresh rule independent of what ran before.
  TTaskDialog::LastRepeatEndType = retNoEnd;
  TTaskDialog* dialog = Open(0);
  // The week mask checked further down is that of a Wednesday, so the start's day is made certain
  // first.
  ASSERT_EQ(dialog->DateDTP->date().dayOfWeek(), Qt::Wednesday);
  EXPECT_FALSE(dialog->RepeatTypeCB->isEnabled());
  dialog->RepeatCB->click();
  EXPECT_EQ(dialog->RepeatInfo().GetRepeatType(), rtDaily);
  EXPECT_EQ(dialog->RepeatInfo().GetNumber(), 1);
  EXPECT_EQ(dialog->RepeatInfo().GetRepeatEndType(), retNoEnd);
  EXPECT_EQ(dialog->NeverOnAfterCB->currentIndex(), 0);
  EXPECT_TRUE(dialog->CustomizedPnl->isVisibleTo(dialog));

  // Weekly: on the start's Wednesday, the simple controls live.
  dialog->RepeatTypeCB->setCurrentIndex(1);
  // Setting the index from code does not emit the combo box's activated signal, so the change
  // handler is called directly.
  dialog->RepeatInfoChange(true);
  EXPECT_EQ(dialog->RepeatInfo().GetRepeatType(), rtWeekly);
  // The mask has one bit a day from Monday on: Monday 1, Tuesday 2, Wednesday 4, Friday 16.
  EXPECT_EQ(dialog->RepeatInfo().GetWeekMask(), 4);
  EXPECT_TRUE(dialog->RepeatTypeCB->isEnabled());
  EXPECT_TRUE(dialog->RepeatEd->isEnabled());

  // Never, then after a count: ten.
  dialog->NeverOnAfterCB->setCurrentIndex(2);
  dialog->NeverOnAfterCBChange(true);
  EXPECT_EQ(dialog->RepeatInfo().GetRepeatEndType(), retOccurrence);
  // Ten is what the field offers when no count was given before.
  EXPECT_EQ(dialog->OccurEd->value(), 10);
  EXPECT_TRUE(dialog->RepeatModified());

  // Monday and Friday in the dialog: a shape the panel does not show.
  WhenShown<TRepeatTaskDialog>([](TRepeatTaskDialog* rule) {
    rule->WeekDayBoxes[0]->click();
    rule->WeekDayBoxes[4]->click();
    // Wednesday is already ticked by the rule, so this click takes it out. It comes last, so the
    // week is at no moment without a day.
    rule->WeekDayBoxes[2]->click();
    rule->OKBtn->click();
  });
  dialog->RepeatAdvBtn->click();
  Settle();
  EXPECT_EQ(dialog->RepeatInfo().GetWeekMask(), 1 | 16);
  // The panel's simple controls cannot express two weekdays and are locked, while the button to
  // the rule dialog must stay usable, as it is the way to change such a rule.
  EXPECT_FALSE(dialog->RepeatTypeCB->isEnabled());
  EXPECT_FALSE(dialog->RepeatEd->isEnabled());
  EXPECT_TRUE(dialog->RepeatAdvBtn->isEnabled());
  EXPECT_EQ(dialog->CustomizedLbl->text(), dialog->RepeatInfo().ToString());
  // The start moved to the rule's first date, a Friday, at the same time of day.
  EXPECT_EQ(dialog->DateDTP->date(), QDate(2026, 3, 6));
  // From Wednesday the 4th the first Monday or Friday is Friday the 6th; moving there must change
  // the day and leave 10:10 alone.
  EXPECT_EQ(dialog->TimeDTP->Time().ToQDateTime().time(), QTime(10, 10));
}

TEST_F(TaskDialogTest, ARuleDialogCancelledLeavesTheEventsRuleAsItWas)
{
  TTaskDialog* dialog = Open(0);
  dialog->RepeatCB->click();
  dialog->RepeatTypeCB->setCurrentIndex(1);
  dialog->RepeatInfoChange(true);
  WhenShown<TRepeatTaskDialog>([](TRepeatTaskDialog* rule) {
    // Changes both the weekdays and the kind of rule before cancelling, so that either one leaking
    // into the event would show up below.
    rule->WeekDayBoxes[0]->click();
    rule->MonthRB->click();
    rule->CancelBtn->click();
  });
  dialog->RepeatAdvBtn->click();
  Settle();
  EXPECT_EQ(dialog->RepeatInfo().GetRepeatType(), rtWeekly);
  EXPECT_EQ(dialog->RepeatInfo().GetWeekMask(), 4);
  EXPECT_TRUE(dialog->RepeatTypeCB->isEnabled());
}

TEST_F(TaskDialogTest, ANewEventTakesItsCalendarsDefaultReminder)
{
  // The reminder is set on the calendar a new event falls into by default; on another calendar it
  // would have no effect on the editor opened below.
  const int32_t idCalendar = GetDefaultCalendar(DB(), 1, false);
  // -1 stands for no reminder. The editor still shows one row then, and that row reads -1 and not
  // a negative number of seconds.
  for (const int minutes : {15, -1})
  {
    TCalendarList calendars(DB());
    calendars.LoadAccount(1);
    for (int i = 0; i < calendars.Count(); ++i)
      if (calendars.Items(i)->GetidItem() == idCalendar)
      {
        calendars.Items(i)->SetReminderMinutesBefore(minutes);
        calendars.Items(i)->Store(false);
      }
    // Opened after the calendar is stored, so that the editor meets the new value: 15 minutes make
    // a row of 900 seconds.
    TTaskDialog* dialog = Open(0);
    ASSERT_EQ(dialog->ReminderRows().size(), 1u) << minutes;
    EXPECT_EQ(RowSeconds(*dialog, 0), minutes < 0 ? -1 : minutes * 60) << minutes;
    DeleteWindowsOf<TTaskDialog>();
  }
}

TEST_F(TaskDialogTest, UpToFiveRemindersAndNoDeleteButtonOnTheLastOne)
{
  TTaskDialog* dialog = Open(StoreEvent(At(3, 4, 10, 0), At(3, 4, 11, 0), false, 15));
  ASSERT_EQ(dialog->ReminderRows().size(), 1u);
  // A lone row has no delete button, so the list can never be emptied; a null button is the normal
  // state here, and callers must expect it.
  EXPECT_EQ(dialog->ReminderRows()[0].DelBtn, nullptr);
  // Starts at two because the stored reminder already fills the first row. The add button stays
  // visible up to the row before the limit and is hidden on reaching it.
  for (int rows = 2; rows <= TTaskDialog::MaxReminders; ++rows)
  {
    dialog->ReminderAddBtn->click();
    EXPECT_EQ(dialog->ReminderRows().size(), size_t(rows));
    EXPECT_EQ(dialog->ReminderAddBtn->isVisibleTo(dialog), rows < TTaskDialog::MaxReminders) << rows;
  }
  for (const TTaskDialog::TReminderRow& row : dialog->ReminderRows())
    EXPECT_NE(row.DelBtn, nullptr);
  // The first row kept its 15 minutes through the rebuilds.
  EXPECT_EQ(RowSeconds(*dialog, 0), 900);
  // Deletes from the back so that the first row, whose length is checked afterwards, survives. The
  // rows are asked for anew in each round because every deletion rebuilds them.
  while (dialog->ReminderRows().size() > 1)
    dialog->ReminderRows().back().DelBtn->click();
  EXPECT_EQ(dialog->ReminderRows()[0].DelBtn, nullptr);
  EXPECT_EQ(RowSeconds(*dialog, 0), 900);
  EXPECT_TRUE(dialog->ReminderAddBtn->isVisibleTo(dialog));
  EXPECT_TRUE(dialog->ReminderModified());
}

TEST_F(TaskDialogTest, ARemindersEntriesFollowTheEventsKind)
{
  // 25 minutes is no usual length: it is added before "other" and chosen.
  TTaskDialog* odd = Open(StoreEvent(At(3, 4, 10, 0), At(3, 4, 11, 0), false, 25));
  const QComboBox* combo = odd->ReminderRows()[0].Combo;
  // None, the 24 usual lengths, the added one and "other" make 27 entries, so the added one sits
  // at index 25.
  EXPECT_EQ(combo->count(), 1 + 24 + 1 + 1);
  EXPECT_EQ(combo->currentIndex(), combo->count() - 2);
  // Entries carry their length in seconds, here 1500, and the choice is recognised by that value,
  // not by its text.
  EXPECT_EQ(combo->currentData().toLongLong(), 25 * 60);
  // An all-day event's entries count back from midnight: 14 hours is 10:00 the day before.
  TTaskDialog* allDay = Open(StoreEvent(At(3, 5, 0, 0), At(3, 6, 0, 0), true, 14 * 60));
  const QComboBox* days = allDay->ReminderRows()[0].Combo;
  // None, seven lengths and "other": 14 hours is already among the seven, so nothing is added.
  EXPECT_EQ(days->count(), 1 + 7 + 1);
  EXPECT_EQ(days->currentData().toLongLong(), 14 * 3600);
  EXPECT_TRUE(days->currentText().contains("10:00")) << days->currentText().toStdString();
}

TEST_F(TaskDialogTest, AFixedTimeReminderKeepsItsMarkingSecondAsTheStartMoves)
{
  // Stored first without a reminder; the block below adds one and stores again, so the editor
  // loads the marked moment from the database.
  const int64_t id = StoreEvent(At(3, 4, 10, 0), At(3, 4, 11, 0));
  {
    TTaskList events(DB());
    events.Load(QString::number(id));
    // 18:30 the day before, as the reminder dialog stores a moment.
    events.Items(0)->GetReminders().AddNew()->SetTime(TDateTime::FromMSecs(At(3, 3, 18, 30).ToMSecs() + 1000));
    events.Items(0)->Store(false);
  }
  TTaskDialog* dialog = Open(id);
  TDateTime start = At(3, 4, 10, 0);
  // Dates are kept as fractions of a day, and many small moves can pile up rounding errors. A
  // single move would not show whether the marking second gets lost that way.
  for (int i = 0; i < 500; ++i)
  {
    // One minute is 1/1440 of a day. Even passes go a minute forward and odd ones a minute back,
    // which cancel out over 500 passes; every seventh pass adds one more, 72 in all, so the start
    // ends at about 11:12.
    start = start + (i % 2 == 0 ? 1.0 : -1.0) / 1440 + (i % 7 == 0 ? 1.0 / 1440 : 0);
    SetTime(dialog->TimeDTP, start);
  }
  const TDateTime reminder = dialog->ReminderRows()[0].Reminder->GetTime();
  EXPECT_TRUE(DateTimeHasOneSecond(reminder)) << reminder.ToQDateTime().toString(Qt::ISODateWithMs).toStdString();
  // It moved with the start, by as much.
  EXPECT_EQ(TEventTimes::SecondsBefore(dialog->Times().GetStartTime(), reminder), 15 * 3600 + 30 * 60 - 1);
}

TEST_F(TaskDialogTest, AnUnchangedOccurrenceShowsTheMastersReminderNotAChangedOnes)
{
  const std::vector<int64_t> ids = StoreWeeklySeries(15);
  {
    // The second occurrence changed on its own, with an hour's reminder.
    TTaskList events(DB());
    // The changed occurrence lies before the one opened later, so an editor taking its reminder
    // from any neighbour would show 3600 seconds and not 900.
    events.Load(QString::number(ids[1]));
    TTask* changed = events.Items(0);
    changed->SetTitle("Moved");
    changed->GetReminders().Clear();
    changed->GetReminders().AddNew()->SetTime(TEventTimes::ReminderTime(changed->FStartTime, 3600));
    changed->Store(false);
    // Makes sure that storing really marked the occurrence as changed; without the mark the rest
    // would prove nothing.
    ASSERT_EQ(DB().ReadFieldAsInteger(QStringLiteral("select Repeating from Tasks where idTask=:P0"), ids[1]), 2);
  }
  TTaskDialog* dialog = Open(ids[4], false);
  ASSERT_EQ(dialog->ReminderRows().size(), 1u);
  EXPECT_EQ(RowSeconds(*dialog, 0), 900);
  // Index 4 is four weeks after 4 March, so 1 April. The master's 15 minutes are counted back from
  // this occurrence's own 10:00, not copied as the master's moment.
  EXPECT_EQ(dialog->ReminderRows()[0].Reminder->GetTime().ToQDateTime(), QDateTime(QDate(2026, 4, 1), QTime(9, 45)));
}

TEST_F(TaskDialogTest, ClosingWithChangesAsksAndNoDropsThem)
{
  QPointer<TTaskDialog> dialog = Open(0);
  QTest::keyClicks(dialog->TitleEd->RichViewEdit, "Dentist");
  // The answer must be waiting before Escape is sent, because the question is asked while the
  // window tries to close.
  FPrompt.MessageAnswers = {IDCANCEL};
  QTest::keyClick(dialog, Qt::Key_Escape);
  Settle();
  ASSERT_FALSE(dialog.isNull()) << "Cancel keeps the window";
  // Compares the whole list, so it also shows that the question came exactly once.
  ASSERT_EQ(FPrompt.Messages, QStringList{GetLangStr(SaveChangesText)});
  FPrompt.MessageAnswers = {IDNO};
  QTest::keyClick(dialog, Qt::Key_Escape);
  Settle();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from TaskEditView"), 0);
}


TEST_F(TaskDialogTest, AnEventMadeFromAToDoTakesItsStartOrDueTime)
{
  // Declared outside the loop so that every to-do outlives the editor made from it. The to-dos are
  // never stored; the editor is given the object.
  TToDoList toDos(DB());
  const struct
  {
    TDateTime Start, Due;
    QTime ShownStart, ShownEnd;
  } cases[] = {
    // Only a due time: start and end there.
    {TDateTime(), At(3, 5, 9, 0), QTime(9, 0), QTime(9, 0)},
    // A start and a due time.
    {At(3, 5, 8, 0), At(3, 5, 9, 30), QTime(8, 0), QTime(9, 30)},
    // Neither: the next ten-minute mark, for an hour.
    {TDateTime(), TDateTime(), QTime(10, 10), QTime(11, 10)},
  };
  // Each case sets only the to-do's times, where an empty TDateTime means none. A due time alone
  // gives an event of no length.
  for (const auto& c : cases)
  {
    TToDo* toDo = toDos.AddNew();
    toDo->SetTitle("Call back");
    toDo->SetStartTime(c.Start);
    toDo->SetDueDate(c.Due);
    ASSERT_TRUE(TaskFromOther(*FForm, "<p>Call back</p>", QString(), nullptr, false, toDo));
    Settle();
    TTaskDialog* dialog = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* editor = qobject_cast<TTaskDialog*>(window))
        dialog = editor;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->TimeDTP->Time().ToQDateTime().time(), c.ShownStart) << c.ShownStart.toString().toStdString();
    EXPECT_EQ(dialog->EndTimeDTP->Time().ToQDateTime().time(), c.ShownEnd) << c.ShownStart.toString().toStdString();
    EXPECT_TRUE(dialog->RepeatEnabled());
    // The search above keeps the last editor it meets, so one left over from this pass could be
    // taken for the next one's.
    DeleteWindowsOf<TTaskDialog>();
  }
}

TEST_F(TaskDialogTest, ANewStartDateStartsASingleEventsRuleAgainButLeavesASeriesRuleToItsOccurrence)
{
  // A single event on Wednesday 4 March, repeating on Mondays and Fridays.
  TTaskDialog* single = Open(StoreEvent(At(3, 4, 10, 0), At(3, 4, 11, 0)));
  single->RepeatCB->click();
  // The rule is written past the controls, so UpdateRepeatInfo has to follow to bring the panel in
  // line with it.
  single->RepeatInfo().SetRepeatType(rtWeekly);
  single->RepeatInfo().SetWeekMask(1 | 16);
  single->UpdateRepeatInfo();
  // Confirms that a rule on two weekdays locks the simple controls; only then does their unlocking
  // further down mean anything.
  ASSERT_FALSE(single->RepeatTypeCB->isEnabled());
  single->DateDTP->setDate(QDate(2026, 3, 10));
  // 10 March 2026 is a Tuesday, whose bit is 2. The Monday and Friday of the old rule are dropped,
  // while the weekly kind stays.
  EXPECT_EQ(single->RepeatInfo().GetWeekMask(), 2) << "the new day's Tuesday alone";
  EXPECT_EQ(single->RepeatInfo().GetRepeatType(), rtWeekly);
  EXPECT_EQ(single->RepeatInfo().GetDate(0).ToQDate(), QDate(2026, 3, 10));
  EXPECT_TRUE(single->RepeatTypeCB->isEnabled()) << "a weekly rule on the start's day is simple again";

  // Occurrence 3 opened for itself: the series' rule stays as it is.
  const std::vector<int64_t> ids = StoreWeeklySeries();
  TTaskDialog* own = Open(ids[2], false);
  own->DateDTP->setDate(QDate(2026, 3, 19));
  TTaskList master(DB());
  master.Load(QString::number(ids[0]));
  // The rule is loaded by a call of its own after the event. It is read from the database, as the
  // editor's copy would not show what the series holds.
  master.Items(0)->GetRepeatInfo().Load();
  EXPECT_EQ(master.Items(0)->GetRepeatInfo().GetWeekMask(), 4);
  EXPECT_EQ(own->Task().GetidItem(), ids[2]);
  // The occurrence began on the 18th; its end date follows it to the 19th.
  EXPECT_EQ(own->EndDateDTP->date(), QDate(2026, 3, 19));
}

TEST_F(TaskDialogTest, TheNextEditorOpensMaximisedWhenTheLastClosedSo)
{
  QPointer<TTaskDialog> first = Open(0);
  first->showMaximized();
  Settle();
  first->close();
  Settle();
  // The window's state is kept as it closes, so the first editor must be gone before the kept
  // value and the next editor are checked.
  ASSERT_TRUE(first.isNull());
  EXPECT_TRUE(TTaskDialog::KeptBounds.Maximized());
  TTaskDialog* next = Open(0);
  EXPECT_TRUE(next->windowState() & Qt::WindowMaximized);
}

TEST_F(TaskDialogTest, AHistoryCopyIsShownReadOnlyAndATrashedEventWithoutRemindersToEdit)
{
  int64_t id = 0;
  {
    TTaskList events(DB());
    TTask* event = events.AddNew();
    event->SetTitle("Before");
    event->SetStartTime(At(3, 4, 10, 0));
    event->SetEndTime(At(3, 4, 11, 0));
    event->Store(false);
    // Storing the same event a second time puts its earlier state into the history, which is where
    // "Before" is found below.
    event->SetTitle("After");
    event->Store(false);
    id = event->GetidItem();
  }
  const int32_t idHistory =
    DB().ReadFieldAsInteger("select max(idHistory) from HistTaskView where idTask=:P0", id);
  ASSERT_GT(idHistory, 0);
  TTaskDialogOpen history;
  // With History set, idTask carries the id of the history row, not that of the event.
  history.idTask = idHistory;
  history.History = true;
  // Built directly, since these open modes need the whole options structure; the test therefore
  // deletes the dialog itself.
  auto* copy = new TTaskDialog(*FForm, history);
  EXPECT_EQ(copy->Task().GetTitle(), "Before");
  EXPECT_TRUE(copy->IsReadOnly());
  // The fields have different classes, so they are cast to QWidget to fit in one list.
  for (QWidget* field : {static_cast<QWidget*>(copy->DateDTP), copy->RepeatPan, copy->ReminderPan,
                         static_cast<QWidget*>(copy->LocationCB), static_cast<QWidget*>(copy->ExclusiveCB),
                         static_cast<QWidget*>(copy->ReadOnlyCB), static_cast<QWidget*>(copy->OKBtn)})
    EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
  EXPECT_TRUE(copy->TitleEd->RichViewEdit->isReadOnly());
  delete copy;

  {
    TTaskList events(DB());
    events.Load(QString::number(id));
    events.MoveToTrash(events.Items(0), false);
  }
  TTaskDialogOpen trashed;
  trashed.idTask = id;
  trashed.Deleted = true;
  auto* restorable = new TTaskDialog(*FForm, trashed);
  EXPECT_EQ(restorable->Task().GetTitle(), "After");
  // An event in the trash stays editable apart from its reminders, and its delete button carries
  // another text.
  EXPECT_FALSE(restorable->ReminderPan->isEnabled());
  EXPECT_EQ(restorable->DeleteBtn->text(), GetLangStr(180));
  delete restorable;
}

TEST_F(TaskDialogTest, AChosenReminderLengthIsCountedInMinutes)
{
  // Must exist before the choices are made in order to count them.
  TUsageRecorder usage;
  TTaskDialog* dialog = Open(StoreEvent(At(3, 4, 10, 0), At(3, 4, 11, 0), false, 15));
  QComboBox* combo = dialog->ReminderRows()[0].Combo;
  // None, then 30 minutes.
  for (const int index : {0, combo->findData(QVariant::fromValue<qint64>(1800))})
  {
    // Setting the index from code changes the box alone. The row reacts to activated, the signal
    // of a user's choice, so it is emitted by hand.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  EXPECT_EQ(RowSeconds(*dialog, 0), 1800);
  EXPECT_TRUE(dialog->ReminderRows()[0].Reminder->GetTime() == TEventTimes::ReminderTime(At(3, 4, 10, 0), 1800));
  // The list holds one entry although two choices were made: choosing none counts nothing, and
  // 1800 seconds are reported as 30 minutes.
  EXPECT_EQ(usage.Events(), QStringList{"ReminderTime=30"});
}

TEST_F(TaskDialogTest, OtherOpensTheReminderTimeDialogForALengthOrAMarkedMoment)
{
  const struct
  {
    bool Exact;
    int64_t SecondsBefore;
  } cases[] = {
    // Two hours before.
    {false, 7200},
    // The evening before at 18:30:25, cut to ten seconds and marked by its second: 18:30:21.
    {true, 15 * 3600 + 29 * 60 + 39},
  };
  for (const auto& c : cases)
  {
    TTaskDialog* dialog = Open(StoreEvent(At(3, 4, 10, 0), At(3, 4, 11, 0), false, 15));
    QComboBox* combo = dialog->ReminderRows()[0].Combo;
    // Set up before the last entry is chosen, because that choice brings the dialog up.
    WhenShown<TRemBeforeDialog>([&c](TRemBeforeDialog* when) {
      if (c.Exact)
      {
        when->ExactRB->click();
        when->ExactDateDTP->setDate(QDate(2026, 3, 3));
        when->ExactTimeDTP->setTime(QTime(18, 30, 25));
      }
      else
      {
        when->BeforeRB->click();
        when->BeforeUD->setValue(2);
        // Index 1 is hours, so the value 2 comes to 7200 seconds.
        when->BeforeTypeCB->setCurrentIndex(1);
      }
      when->OKBtn->click();
    });
    // "Other" is the last entry, whatever the list holds. The index is taken before the choice,
    // which may add an entry and shift it.
    const int other = combo->count() - 1;
    combo->setCurrentIndex(other);
    emit combo->activated(other);
    Settle();
    const TDateTime time = dialog->ReminderRows()[0].Reminder->GetTime();
    // 18:30:21 to 10:00 the next day is 15 hours 29 minutes 39 seconds. The typed 25 seconds
    // become 20 by the cut and 21 by the mark.
    EXPECT_EQ(TEventTimes::SecondsBefore(At(3, 4, 10, 0), time), c.SecondsBefore) << c.Exact;
    EXPECT_EQ(DateTimeHasOneSecond(time), c.Exact);
    EXPECT_EQ(combo->currentData().toLongLong(), c.SecondsBefore) << "the row shows what was chosen";
    // The list is as wide as its longest text needs, up to twice the box.
    const int text = QFontMetrics(combo->view()->font()).horizontalAdvance(combo->currentText());
    // Takes the smaller of the text's width plus a margin and twice the box, since a very long
    // text may not get all the room it needs.
    EXPECT_GE(combo->view()->minimumWidth(), std::min(text + 15, 2 * combo->width()));
    EXPECT_LE(combo->view()->minimumWidth(), 2 * combo->width());
    EXPECT_TRUE(dialog->ReminderModified());
    DeleteWindowsOf<TTaskDialog>();
  }
}

TEST_F(TaskDialogTest, TheEndChoiceKeepsACountAndRepeatTickedAgainStartsAFreshRule)
{
  TTaskDialog* dialog = Open(0);
  dialog->RepeatCB->click();
  // After a count of 4, then on a date, then after a count again: the count stays 4.
  dialog->NeverOnAfterCB->setCurrentIndex(2);
  dialog->NeverOnAfterCBChange(true);
  // Unlike the combo boxes above, the spin box passes its value on to the rule by itself.
  dialog->OccurEd->setValue(4);
  EXPECT_EQ(dialog->RepeatInfo().GetOccurCount(), 4);
  dialog->NeverOnAfterCB->setCurrentIndex(1);
  dialog->NeverOnAfterCBChange(true);
  EXPECT_EQ(dialog->RepeatInfo().GetRepeatEndType(), retDate);
  EXPECT_TRUE(dialog->ExpiresDTP->isVisibleTo(dialog));
  // The count field is hidden but keeps its 4, which is what the switch back finds again.
  EXPECT_FALSE(dialog->OccurEd->isVisibleTo(dialog));
  dialog->NeverOnAfterCB->setCurrentIndex(2);
  dialog->NeverOnAfterCBChange(true);
  EXPECT_EQ(dialog->OccurEd->value(), 4);

  // Weekly every 3 weeks; unticked and ticked again: daily, every day.
  dialog->RepeatTypeCB->setCurrentIndex(1);
  dialog->RepeatEd->setValue(3);
  EXPECT_EQ(dialog->RepeatInfo().GetNumber(), 3);
  dialog->RepeatCB->click();
  EXPECT_FALSE(dialog->CustomizedPnl->isVisibleTo(dialog));
  EXPECT_FALSE(dialog->RepeatTypeCB->isEnabled());
  // Unticking throws the rule away, so ticking again does not bring back the three weeks.
  dialog->RepeatCB->click();
  EXPECT_EQ(dialog->RepeatInfo().GetRepeatType(), rtDaily);
  EXPECT_EQ(dialog->RepeatInfo().GetNumber(), 1);
  EXPECT_EQ(dialog->RepeatEd->value(), 1);
}

namespace
{
// Gives each participant as "name <address>" in list order, so that one comparison checks names,
// addresses and order together.
QStringList ParticipantTexts(const TTaskDialog& dialog)
{
  QStringList texts;
  const TParticipantList& participants = dialog.Task().GetParticipants();
  for (int i = 0; i < participants.Count(); ++i)
    texts << participants.Items(i)->FName + " <" + participants.Items(i)->FEmail + ">";
  return texts;
}

// A stored meeting with the invitee Ann <ann@y.org> in that state; its id.
int64_t StoreMeetingWithAnn(TDB& db, TParticipantStatus status, bool sent)
{
  // Stores a meeting without an editor, so tests can begin from an invitation state loaded from
  // the database. Status and sent mark are set separately because a status does not tell whether
  // an invitation went out.
  TTaskList events(db);
  TTask* event = events.AddNew();
  event->SetTitle("Meeting");
  event->SetStartTime(At(3, 5, 10, 0));
  event->SetEndTime(At(3, 5, 11, 0));
  TParticipant* invitee = event->GetParticipants().AddNew();
  invitee->SetName("Ann");
  invitee->SetEmail("ann@y.org");
  invitee->SetStatus(status);
  invitee->SetInviteSent(sent);
  event->Store(false);
  return event->GetidItem();
}

// Types by key events so that the field's own handling of Enter runs. Text that is no address
// stays in the field and would be joined by whatever is typed next.
void TypeAndEnter(TTaskDialog& dialog, const QString& text)
{
  dialog.ParticEd->setFocus();
  QTest::keyClicks(dialog.ParticEd, text);
  QTest::keyClick(dialog.ParticEd, Qt::Key_Return);
  Settle();
}
}

TEST_F(TaskDialogTest, AnAddressTypedWithEnterBecomesTheTopParticipantOnceWhateverItsCase)
{
  TTaskDialog* dialog = Open(0);
  TypeAndEnter(*dialog, "bob@y.org");
  TypeAndEnter(*dialog, "Ann Lee <ann@y.org>");
  // New participants go to the top, so the one typed last comes first. An address typed without a
  // name serves as its own name.
  EXPECT_EQ(ParticipantTexts(*dialog), (QStringList{"Ann Lee <ann@y.org>", "bob@y.org <bob@y.org>"}));
  ASSERT_EQ(dialog->ParticChips().size(), 2u);
  EXPECT_TRUE(dialog->ParticChips()[0].Label->toolTip().contains("ann@y.org"));
  EXPECT_TRUE(dialog->ParticEd->toPlainText().isEmpty());
  EXPECT_TRUE(dialog->Modified());

  // The duplicate is not added, but its text leaves the field all the same; otherwise the last
  // check would find it in front of "not an address".
  TypeAndEnter(*dialog, "BOB@y.org");
  TypeAndEnter(*dialog, "not an address");
  EXPECT_EQ(ParticipantTexts(*dialog).size(), 2);
  EXPECT_EQ(dialog->ParticChips().size(), 2u);
  EXPECT_EQ(dialog->ParticEd->toPlainText(), "not an address") << "what is no address stays to be mended";
}

TEST_F(TaskDialogTest, ANameWithACommaStaysOneParticipant)
{
  TTaskDialog* dialog = Open(0);
  TypeAndEnter(*dialog, "\"Doe, John\" <j@x.org>");
  // The quotes protect the comma from being read as the separator between two recipients, and they
  // are gone from the stored name.
  EXPECT_EQ(ParticipantTexts(*dialog), QStringList{"Doe, John <j@x.org>"});
}

TEST_F(TaskDialogTest, ThePickersOKRemovesTheParticipantsTakenOutThereAndAddsTheNewOnesAtTheTop)
{
  TContactList contacts(DB());
  TContact* bob = contacts.AddNew();
  bob->SetFieldByID(1, "Bob");
  bob->SetFieldByID(5, "bob@x.org");
  bob->Store(false);
  TTaskDialog* dialog = Open(0);
  TypeAndEnter(*dialog, "a@y.org");
  TypeAndEnter(*dialog, "\"Doe, John\" <j@x.org>");
  // Cancel comes first because it must change nothing, so both passes meet the same participants
  // in the picker.
  for (const bool ok : {false, true})
  {
    QStringList offered;
    WhenShown<TSelContEmailDialog>([&offered, ok](TSelContEmailDialog* picker) {
      for (int i = 0; i < picker->ToLB->count(); ++i)
        offered << picker->ToLB->item(i)->text();
      picker->ToLB->clearSelection();
      picker->ToLB->item(1)->setSelected(true);
      picker->UnselBtnClick(1);
      picker->ContactsVT->clearSelection();
      for (int i = 0; i < picker->ContactsVT->topLevelItemCount(); ++i)
        picker->ContactsVT->topLevelItem(i)->setSelected(picker->ContactsVT->topLevelItem(i)->text(0) == "Bob");
      picker->SelBtnClick(1);
      (ok ? picker->OKBtn : picker->CancelBtn)->click();
    });
    dialog->ParticBtn->click();
    Settle();
    // The name with a comma goes in quoted and stays one recipient.
    EXPECT_EQ(offered, (QStringList{"\"Doe, John\" <j@x.org>", "a@y.org"}));
    const QStringList expected = ok ? QStringList{"Bob <bob@x.org>", "Doe, John <j@x.org>"}
                                    : QStringList{"Doe, John <j@x.org>", "a@y.org <a@y.org>"};
    EXPECT_EQ(ParticipantTexts(*dialog), expected);
    EXPECT_EQ(dialog->ParticChips().size(), 2u);
  }
}

TEST_F(TaskDialogTest, AnInviteeTakenOutInThePickerStillGetsTheCancellation)
{
  // Accepted but without the sent mark: the acceptance alone makes the invitee one who has to be
  // told.
  TTaskDialog* dialog = Open(StoreMeetingWithAnn(DB(), tpsAccepted, false));
  WhenShown<TSelContEmailDialog>([](TSelContEmailDialog* picker) {
    picker->ToLB->selectAll();
    picker->UnselBtnClick(1);
    picker->OKBtn->click();
  });
  dialog->ParticBtn->click();
  Settle();
  EXPECT_EQ(dialog->Task().GetParticipants().Count(), 0);
  EXPECT_TRUE(dialog->ParticChips().empty());
  // Someone removed leaves the event's own list but is kept in a separate one, from which the
  // cancellation is later addressed.
  ASSERT_EQ(dialog->ExclParticipants().Count(), 1);
  EXPECT_EQ(dialog->ExclParticipants().Items(0)->FEmail, "ann@y.org");
}

TEST_F(TaskDialogTest, ASuggestionChosenWithTheKeysAddsTheContactAsParticipant)
{
  TContactList contacts(DB());
  TContact* john = contacts.AddNew();
  john->SetFullName("John Major");
  john->SetFieldByID(5, "j@x.org");
  john->Store(false);
  TTaskDialog* dialog = Open(0);
  dialog->ParticEd->setFocus();
  QTest::keyClicks(dialog->ParticEd, "jo");
  // The list must be there before its first entry is read, hence the assertion that ends the test.
  ASSERT_TRUE(dialog->ParticEd->DropDown());
  EXPECT_EQ(dialog->ParticEd->DropDown()->item(0)->text(), "John Major <j@x.org>");
  // With the suggestions open, Enter takes the first entry and not the typed "jo", which is no
  // address and would stay in the field.
  QTest::keyClick(dialog->ParticEd, Qt::Key_Return);
  Settle();
  EXPECT_EQ(ParticipantTexts(*dialog), QStringList{"John Major <j@x.org>"});
  // A participant taken from a suggestion also remembers which contact it is.
  EXPECT_EQ(dialog->Task().GetParticipants().Items(0)->FidContact, john->GetidItem());
  EXPECT_TRUE(dialog->ParticEd->toPlainText().isEmpty());
}

TEST_F(TaskDialogTest, WithoutASendingAccountAddingParticipantsWarnsOncePerRun)
{
  TTaskDialog* dialog = Open(0);
  TypeAndEnter(*dialog, "a@y.org");
  TypeAndEnter(*dialog, "b@y.org");
  // Counted by its text, so other prompts, such as the one on closing a changed event, do not
  // disturb the number.
  EXPECT_EQ(FPrompt.Messages.count(GetLangStr(1732)), 1);
  dialog->close();
  Settle();
  TTaskDialog* next = Open(0);
  TypeAndEnter(*next, "c@y.org");
  // A second editor does not warn again, so the memory of the warning must outlive the first one.
  EXPECT_EQ(FPrompt.Messages.count(GetLangStr(1732)), 1);
}

TEST_F(TaskDialogTest, AStatusOtherThanNeedsActionMarksTheInvitationAskedAndSent)
{
  TTaskDialog* dialog = Open(0);
  TypeAndEnter(*dialog, "a@y.org");
  TParticipant* participant = dialog->Task().GetParticipants().Items(0);
  // Needs-action comes after an accepted and after a tentative status, to show that both
  // invitation marks are taken back and not merely set.
  for (const int status : {int(tpsAccepted), int(tpsNeedsAction), int(tpsDeclined), int(tpsTentative), int(tpsNeedsAction)})
  {
    dialog->ParticBox->ParticStatusChanged(0, status);
    const bool invited = status != tpsNeedsAction;
    EXPECT_EQ(participant->FStatus, status);
    EXPECT_EQ(participant->FInviteAsked, invited) << status;
    EXPECT_EQ(participant->FInviteSent, invited) << status;
    // The status value itself picks the part of the text shown on the chip, so the order of those
    // parts has to match the enum.
    EXPECT_EQ(dialog->ParticChips()[0].StatusBtn->text(), GetLangSubStr(947, status));
  }
  dialog->ParticBox->ParticReqMIClick(0, true);
  EXPECT_TRUE(participant->FOptional);
  EXPECT_EQ(dialog->ParticChips()[0].ReqBtn->toolTip(), GetLangStr(946));
}

TEST_F(TaskDialogTest, RemovingAnInviteeOfAStoredEventKeepsACopyForTheCancellationUntilReAdded)
{
  struct Case
  {
    TParticipantStatus status;
    bool sent;
    bool kept;
  };
  // A copy is kept for those who accepted, answered tentatively or were sent an invitation they
  // have not answered. Someone never asked or who declined needs no cancellation.
  const Case cases[] = {
      {tpsAccepted, true, true}, {tpsTentative, true, true}, {tpsNeedsAction, true, true},
      {tpsNeedsAction, false, false}, {tpsDeclined, true, false}};
  for (const Case& c : cases)
  {
    // Packs both values into one number for the failure message: the status times ten, plus one if
    // the invitation was sent.
    SCOPED_TRACE(int(c.status) * 10 + c.sent);
    QPointer<TTaskDialog> dialog = Open(StoreMeetingWithAnn(DB(), c.status, c.sent));
    ASSERT_EQ(dialog->ParticChips().size(), 1u);
    QTest::mouseClick(dialog->ParticChips()[0].RemoveBtn, Qt::LeftButton);
    Settle();
    EXPECT_EQ(dialog->Task().GetParticipants().Count(), 0);
    EXPECT_TRUE(dialog->ParticChips().empty());
    EXPECT_EQ(dialog->ExclParticipants().Count(), c.kept ? 1 : 0);
    // Written in capitals to show that the copy is found again whatever the letter case of the
    // address.
    TypeAndEnter(*dialog, "ANN@y.org");
    EXPECT_EQ(dialog->ExclParticipants().Count(), 0) << "invited again, no cancellation";
    // Removing and adding again leaves the event changed, so closing asks; the answer has to be
    // ready before that.
    FPrompt.MessageAnswers = {IDNO};
    dialog->close();
    Settle();
  }
}

TEST_F(TaskDialogTest, TheChipListGrowsWithItsChipsAndScrollsPastItsLimit)
{
  TTaskDialog* dialog = Open(0);
  // An empty list keeps a height of one pixel, not zero.
  EXPECT_EQ(dialog->ParticSB->height(), 1);
  TypeAndEnter(*dialog, "a@y.org");
  const int chip = dialog->ParticSB->height();
  EXPECT_GT(chip, 1);
  for (int i = 0; i < 8; ++i)
    TypeAndEnter(*dialog, QStringLiteral("p%1@y.org").arg(i));
  // Nine chips would need nine times the height of one; staying below that shows that the limit
  // was reached, and the scroll bar makes up for the rest.
  EXPECT_LT(dialog->ParticSB->height(), 9 * chip);
  EXPECT_EQ(dialog->ParticSB->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  dialog->ParticBox->ParticRemoveClicked(0);
  EXPECT_EQ(dialog->ParticChips().size(), 8u);
}

TEST_F(TaskDialogTest, TabReachesTheParticipantFieldAfterTheRemindersAndTheTitleAfterTheLastChip)
{
  TTaskDialog* dialog = Open(0);
  dialog->show();
  dialog->activateWindow();
  // Keyboard focus moves only in an active window, so without this wait the focus checks below
  // could fail by chance.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  dialog->ReminderAddBtn->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dialog->ParticEd);
  QTest::keyClick(dialog->ParticEd, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dialog->ParticBtn);
  QTest::keyClick(dialog->ParticBtn, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dialog->MoreOptBtn) << "no chip yet: the more-options button follows";
  QTest::keyClick(dialog->MoreOptBtn, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dialog->TitleEd->RichViewEdit) << "the closed more options end the pane";

  // Adding chips changes the tab order, as their buttons now stand between the picker button and
  // the more-options button.
  TypeAndEnter(*dialog, "a@y.org");
  TypeAndEnter(*dialog, "b@y.org");
  dialog->TitleEd->RichViewEdit->setFocus();
  // Going backwards from the title reaches the end of the pane directly, without tabbing through
  // every chip.
  QTest::keyClick(dialog->TitleEd->RichViewEdit, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), dialog->MoreOptBtn);
  QTest::keyClick(dialog->MoreOptBtn, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), dialog->ParticChips().back().RemoveBtn);
  // With the more options open the read-only box ends the pane.
  dialog->MoreOptBtn->click();
  dialog->TitleEd->RichViewEdit->setFocus();
  QTest::keyClick(dialog->TitleEd->RichViewEdit, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), dialog->ReadOnlyCB);
  QTest::keyClick(dialog->ReadOnlyCB, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dialog->TitleEd->RichViewEdit);
  // Closes the options again. The next check then enters the chips from the front, where the
  // status button of the first chip comes first.
  dialog->MoreOptBtn->click();
  dialog->ParticEd->setFocus();
  QTest::keyClick(dialog->ParticEd, Qt::Key_Tab);
  QTest::keyClick(dialog->ParticBtn, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), dialog->ParticChips().front().StatusBtn);
}

TEST_F(TaskDialogTest, EscapeInTheParticipantFieldClearsItThenClosesTheEditor)
{
  QPointer<TTaskDialog> dialog = Open(0);
  dialog->ParticEd->setFocus();
  QTest::keyClicks(dialog->ParticEd, "someone");
  // While the field holds text, Escape is used up there. Only an empty field lets the key through
  // to close the window.
  QTest::keyClick(dialog->ParticEd, Qt::Key_Escape);
  Settle();
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->ParticEd->toPlainText().isEmpty());
  QTest::keyClick(dialog->ParticEd, Qt::Key_Escape);
  Settle();
  EXPECT_TRUE(dialog.isNull()) << "an untouched new event closes at once";
}

TEST_F(TaskDialogTest, ANewEventSwitchedToAToDoAndBackCarriesItsTextsDatesAndTags)
{
  // Has to be set before the editor opens, as the box for the kind of item is checked straight
  // afterwards.
  Params::Options.EnabledModules[Params::mToDo] = true;
  QPointer<TTaskDialog> dialog = Open(0);
  ASSERT_TRUE(dialog->NewItemCB->isVisibleTo(dialog));
  dialog->TitleEd->SetText("Dentist");
  dialog->TextMem->SetText("Ask for Tuesday");
  // The tags are set on the event itself and not through a field, so the switch has to carry them
  // over from there.
  dialog->Task().SetTags("health");
  dialog->AllDayCB->click();

  dialog->NewItemCBChange(1);
  Settle();
  // The hosted to-do editor exists only between the switch to a to-do and the switch back;
  // afterwards this returns null, and the pointer must not be used again.
  TToDoDialog* toDo = dialog->SecondForm();
  ASSERT_NE(toDo, nullptr);
  EXPECT_EQ(toDo->window(), dialog.data()) << "shown inside the event's window";
  EXPECT_FALSE(toDo->NewItemCB->isVisibleTo(dialog)) << "the host's kind box switches back";
  EXPECT_EQ(toDo->TitleEd->RichViewEdit->toPlainText(), "Dentist");
  EXPECT_EQ(toDo->TextMem->RichViewEdit->toPlainText(), "Ask for Tuesday");
  // An all-day event on the 4th: a to-do from the 4th, due the 4th as a whole day.
  EXPECT_TRUE(toDo->DateDTP->Checked());
  EXPECT_EQ(toDo->DateDTP->date(), QDate(2026, 3, 4));
  EXPECT_TRUE(toDo->TimeDTP->IsNone());
  EXPECT_EQ(toDo->EndDateDTP->date(), QDate(2026, 3, 4));
  EXPECT_TRUE(toDo->EndTimeDTP->IsNone());
  EXPECT_EQ(toDo->ToDo().GetTags(), "health");

  // Changed in the to-do editor, so that the way back is seen to carry its present values and not
  // the ones the event had before.
  toDo->TitleEd->SetText("Dentist, Dr Lee");
  toDo->EndDateDTP->setDate(QDate(2026, 3, 7));
  dialog->NewItemCBChange(0);
  Settle();
  EXPECT_EQ(dialog->SecondForm(), nullptr);
  EXPECT_TRUE(dialog->OKBtn->isVisible());
  EXPECT_EQ(dialog->TitleEd->RichViewEdit->toPlainText(), "Dentist, Dr Lee");
  EXPECT_TRUE(dialog->AllDayCB->isChecked());
  EXPECT_EQ(dialog->DateDTP->date(), QDate(2026, 3, 4));
  // The due date of the 7th becomes the last day of the all-day event, so the event now runs from
  // the 4th to the 7th.
  EXPECT_EQ(dialog->EndDateDTP->date(), QDate(2026, 3, 7));
  EXPECT_EQ(dialog->Task().GetTags(), "health");

  // Esc in the hosted to-do editor closes the whole window, after its question.
  dialog->NewItemCBChange(1);
  Settle();
  ASSERT_NE(dialog->SecondForm(), nullptr);
  FPrompt.MessageAnswers.push_back(IDNO);
  // The key goes to the hosted editor, not to its window, yet the window that holds it has to
  // close as well.
  QTest::keyClick(dialog->SecondForm(), Qt::Key_Escape);
  Settle();
  EXPECT_TRUE(dialog.isNull()) << "the host closes with its to-do editor";
}

TEST_F(TaskDialogTest, QuickPrintIsOfferedForAStoredEventAndAsksTheMainWindowToPrintIt)
{
  QPointer<TTaskDialog> fresh = Open(0);
  EXPECT_FALSE(fresh->QuickPrintTBI->isEnabled()) << "a new event has nothing stored to print";
  fresh->close();
  Settle();

  const int64_t id = StoreEvent(At(3, 5, 9, 0), At(3, 5, 10, 0));
  QPointer<TTaskDialog> stored = Open(id);
  // Without a stored id there would be nothing to name in the print request, so the test goes no
  // further if the button is disabled.
  ASSERT_TRUE(stored->QuickPrintTBI->isEnabled());
  QTest::mouseClick(stored->QuickPrintTBI, Qt::LeftButton);
  EXPECT_EQ(FForm->Printed, QStringList{QStringLiteral("%1 %2 '4' %3").arg(Params::mCalendar).arg(id).arg(itTask)});
  // Asking for a print must not count as an edit, or closing would raise the question about
  // saving.
  EXPECT_FALSE(stored->Modified());
}
