/*
 * Drives a reminder queue against a vault with a clock set by hand and checks which reminders it
 * reports as due, in what order and how often. Helpers store an event, a to-do or a contact with
 * one reminder and return the reminder's id; a test then moves the clock, makes the queue look,
 * and compares its due list with the ids its callback has raised. Snoozing and dismissing are
 * checked in the user's rows of the vault as well. Most tests call Check themselves; the last one
 * starts the queue and lets the event loop do the work.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "EventTestSupport.h"
#include "foundation/core/ItemID.h"
#include "model/types/Calendar.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/types/Reminder.h"
#include "model/types/ReminderQueue.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"

using namespace ZelkTest;

// Which reminders of the vault are due at a moment of the clock, each once; snoozing and
// dismissing them in the user's rows, and what is skipped or dismissed unseen.
namespace
{
// The base class is built first, so its vault and clock exist when the queue member is created on
// the vault.
class ReminderQueueTest : public EventTest
{
protected:
  ReminderQueueTest()
  {
    // The callback receives just the reminders a look has added. Raised therefore grows into a log
    // of every announcement, while Queue.Due() is the present state; a reminder announced twice
    // shows in the log alone.
    Queue.OnDue = [this](const std::vector<TDueReminder>& Added) {
      for (const TDueReminder& Due : Added)
        Raised.push_back(Due.idReminder);
    };
  }

  // Moves the clock to a time on 21 June 2021 and makes the queue look once, in that order, since
  // Check goes by the clock's present time.
  void At(int H, int M, int S = 0)
  {
    Clock.Set(QDateTime(QDate(2021, 6, 21), QTime(H, M, S)));
    Queue.Check();
  }
  // The ids keep the queue's own order, so comparing them also checks that order.
  std::vector<int64_t> DueIDs() const
  {
    std::vector<int64_t> IDs;
    for (const TDueReminder& Due : Queue.Due())
      IDs.push_back(Due.idReminder);
    return IDs;
  }
  // An event from Start with one reminder at When; the reminder's id.
  int64_t EventReminder(TDateTime Start, TDateTime When, TTaskList& List)
  {
    TTask* Task = List.AddNew();
    Task->SetStartTime(Start);
    // A TDateTime counts in days, so 1.0 / 24 makes the event one hour long.
    Task->SetEndTime(Start + 1.0 / 24);
    Task->SetTitle(QStringLiteral("Standup"));
    Task->SetLocation(QStringLiteral("Room 4"));
    TReminder* Reminder = Task->GetReminders().AddNew();
    Reminder->SetTime(When);
    Task->Store(false);
    // Holds the item stored last and is overwritten by the next helper that sets it, so a test
    // that needs the id must take it before storing another item.
    LastItem = Task->GetidItem();
    return Reminder->GetidReminder();
  }
  int64_t ToDoReminder(TDateTime Due, TDateTime When, TToDoList& List)
  {
    TToDo* ToDo = List.AddNew();
    ToDo->SetTitle(QStringLiteral("Report"));
    ToDo->SetDueDate(Due);
    TReminder* Reminder = ToDo->GetReminders().AddNew();
    Reminder->SetTime(When);
    ToDo->Store(false);
    LastItem = ToDo->GetidItem();
    return Reminder->GetidReminder();
  }
  // Ann's birthday on 21 June (born 1990), reminded at 10:05 on the day; the first yearly row.
  int64_t BirthdayReminder()
  {
    TContactList Contacts(DB());
    TContact* Ann = Contacts.AddNew();
    Ann->SetFieldByID(ContactField::FirstName, QStringLiteral("Ann"));
    Ann->SetFieldByID(ContactField::Birthday, FormatContactDate(TDateTime::FromQDate(QDate(1990, 6, 21))));
    Ann->Store(false);
    TContFieldReminder Reminder(DB(), ContactField::Birthday, Ann->GetidItem());
    // The reminder is set on the date of birth itself, in 1990; storing it creates rows for later
    // anniversaries. The id returned below is that of the earliest row, the one that comes due in
    // 2021.
    Reminder.SetTime(Day(1990, 6, 21, 10, 5));
    Reminder.Store(0, false, false);
    return DB().ReadFieldAsInt64(
      QStringLiteral("select first 1 idReminder from Reminders where idTask=%1 order by ShowTime").arg(Ann->GetidItem()));
  }
  // The user's row for a reminder as texts: user, status, time of day and RemindIn. With no such
  // row the list is empty, and value(1) on it gives an empty text, which the tests use to mean "no
  // row".
  QStringList UserRow(int64_t idReminder)
  {
    TSQL& SQL = DB().PrepareReadSQL(
      QStringLiteral("select idUser,Status,ShowTime,RemindIn from ReminderUserDataView where idReminder=:P0"));
    SQL.Params(0).SetAsInt64(idReminder);
    SQL.ExecQuery();
    QStringList Row;
    if (!SQL.Eof())
      Row = {SQL.Fields(0).AsString(), SQL.Fields(1).AsString(),
             AsDateTime(SQL.Fields(2)).ToQDateTime().toString(QStringLiteral("hh:mm:ss")),
             SQL.Fields(3).IsNull() ? QStringLiteral("null") : SQL.Fields(3).AsString()};
    SQL.Close();
    return Row;
  }

  TReminderQueue Queue{DB()};
  std::vector<int64_t> Raised;
  int64_t LastItem = 0;
};
}

TEST_F(ReminderQueueTest, RemindersComeDueOnTimeEachOnceAndSnoozeAndDismissAreKept)
{
  TTaskList Events(DB());
  TToDoList ToDos(DB());
  const int64_t Event = EventReminder(Day(2021, 6, 21, 10, 15), Day(2021, 6, 21, 10, 0), Events);
  const int64_t ToDo = ToDoReminder(Day(2021, 6, 21, 18), Day(2021, 6, 21, 10, 5), ToDos);
  // Taken now, because LastItem changes with the next stored item and the id is needed at the end
  // to delete the to-do.
  const int64_t ToDoItem = LastItem;
  const int64_t Birthday = BirthdayReminder();

  struct TStep
  {
    const char* Name;
    int H, M, S;
    std::vector<int64_t> Due;
  };
  // Each step lists the whole due list, not just what is new. Reminders stay in it from one look
  // to the next until they are snoozed, dismissed or their item goes.
  const TStep Before[] = {
    {"a second early", 9, 59, 59, {}},
    {"the event's moment", 10, 0, 0, {Event}},
    {"the clock jumps past the others", 10, 6, 0, {Event, ToDo, Birthday}},
    {"a look again changes nothing", 10, 6, 0, {Event, ToDo, Birthday}},
  };
  for (const TStep& Step : Before)
  {
    SCOPED_TRACE(Step.Name);
    At(Step.H, Step.M, Step.S);
    EXPECT_EQ(DueIDs(), Step.Due);
  }
  // Four looks, three of them with the event due, still announce each reminder once.
  EXPECT_EQ(Raised, (std::vector<int64_t>{Event, ToDo, Birthday}));
  ASSERT_NE(Queue.FindDue(Birthday), nullptr);
  EXPECT_EQ(Queue.FindDue(Birthday)->Title, QStringLiteral("Ann, ") +
                                              TContactList(DB()).GetFields().FindField(ContactField::Birthday)->GetName());
  EXPECT_EQ(Queue.FindDue(Birthday)->Start, Day(2021, 6, 21));
  EXPECT_EQ(Queue.FindDue(Event)->Location, QStringLiteral("Room 4"));
  EXPECT_EQ(Queue.FindDue(Event)->Start, Day(2021, 6, 21, 10, 15));

  // Snoozed at 10:06 with 0, the reminder moves to 10:11, five minutes on and still ahead of the
  // event's start at 10:15. The row keeps status 0 and the 0 that was passed.
  Queue.Snooze({Event}, 0);
  EXPECT_EQ(UserRow(Event), (QStringList{QString::number(DB().UserID()), "0", "10:11:00", "0"}));
  EXPECT_EQ(Queue.NextTime(), Day(2021, 6, 21, 10, 11));
  // The event leaves the due list at once and returns when the snooze ends. It then stands last,
  // behind the reminders that stayed due, although its first moment was the earliest.
  const TStep Snoozed[] = {
    {"a second before the snooze ends", 10, 10, 59, {ToDo, Birthday}},
    {"the snooze ends", 10, 11, 0, {ToDo, Birthday, Event}},
  };
  for (const TStep& Step : Snoozed)
  {
    SCOPED_TRACE(Step.Name);
    At(Step.H, Step.M, Step.S);
    EXPECT_EQ(DueIDs(), Step.Due);
  }

  Queue.Dismiss({Birthday});
  // Status 2 marks a dismissed reminder. The row stays in the vault, and the look at 23:00 must
  // leave the reminder out because of it.
  EXPECT_EQ(UserRow(Birthday).value(1), "2");
  At(23, 0);
  EXPECT_EQ(DueIDs(), (std::vector<int64_t>{ToDo, Event}));

  // The item goes: its reminder is no longer due at the next look.
  DB().ExecWriteSQL(1, QStringLiteral("delete from ToDoEditView where idToDo=:P0"), ToDoItem, false);
  At(23, 1);
  EXPECT_EQ(DueIDs(), (std::vector<int64_t>{Event}));
  // The event appears twice, as the end of a snooze is announced like a new reminder. The looks at
  // 23:00 and 23:01 add nothing.
  EXPECT_EQ(Raised, (std::vector<int64_t>{Event, ToDo, Birthday, Event}));
}

TEST_F(ReminderQueueTest, AJumpOfThreeDaysBringsEveryReminderInBetweenOnce)
{
  TTaskList Events(DB());
  std::vector<int64_t> Expected;
  // A conference on the 25th with reminders the three days before; one more after the jump.
  for (int D = 21; D <= 23; ++D)
    Expected.push_back(EventReminder(Day(2021, 6, 25, 9), Day(2021, 6, D, 12), Events));
  const int64_t Later = EventReminder(Day(2021, 6, 25, 9), Day(2021, 6, 24, 12), Events);
  // An hour before the first of the reminders, so the queue starts with nothing due.
  Clock.Set(QDateTime(QDate(2021, 6, 21), QTime(11, 0)));
  Queue.Check();
  EXPECT_TRUE(Queue.Due().empty());
  // The clock passes noon on the 21st, 22nd and 23rd in one step but stops an hour short of noon
  // on the 24th, so three reminders come due and the fourth is the next time. The second Check
  // must not raise the three again.
  Clock.Set(QDateTime(QDate(2021, 6, 24), QTime(11, 0)));
  Queue.Check();
  Queue.Check();
  EXPECT_EQ(Raised, Expected);
  EXPECT_EQ(Queue.NextTime(), Day(2021, 6, 24, 12));
  EXPECT_EQ(Queue.FindDue(Later), nullptr);
}

TEST_F(ReminderQueueTest, EachOccurrenceOfASeriesComesDueBeforeItsOwnStart)
{
  TTaskList Events(DB());
  TTask* Master = StoreEvent(Events, Day(2021, 6, 21, 10), Day(2021, 6, 21, 11), QStringLiteral("Series"));
  // Set 15 minutes before the first occurrence. The later occurrences are expected to keep that
  // distance from their own start, 9:45 for 10:00.
  Master->GetReminders().AddNew()->SetTime(Day(2021, 6, 21, 9, 45));
  TTaskRepeatInfo& Rule = Master->GetRepeatInfo();
  Rule.SetStartDate(Master->FStartTime);
  Rule.SetRepeatType(rtDaily);
  Rule.SetOccurCount(3);
  Regenerate(*Master);

  for (int D = 21; D <= 23; ++D)
  {
    SCOPED_TRACE(D);
    Clock.Set(QDateTime(QDate(2021, 6, D), QTime(9, 44, 59)));
    Queue.Check();
    // Nothing is dismissed, so reminders of earlier days stay in the list. On the 23rd there are 2
    // a second before 9:45 and 3 at 9:45; on the 21st there are 0 and then 1.
    EXPECT_EQ(Queue.Due().size(), size_t(D - 21));
    Clock.Set(QDateTime(QDate(2021, 6, D), QTime(9, 45)));
    Queue.Check();
    ASSERT_EQ(Queue.Due().size(), size_t(D - 20));
    // The newest reminder is at the back, and its start must be that day's occurrence, not the
    // start of the first event in the series.
    EXPECT_EQ(Queue.Due().back().Start, Day(2021, 6, D, 10));
  }
}

TEST_F(ReminderQueueTest, SkippedAndStaleRemindersNeverComeDueAndOnlyStaleOnesAreDismissed)
{
  TTaskList Events(DB());
  TToDoList ToDos(DB());
  struct TCase
  {
    const char* Name;
    int64_t idReminder;
    bool Due;
    const char* Status;  // the user's row afterwards: "" none
  };
  // Events made by the helper last an hour. At the look on the 21st at 10:00 this one has been
  // over for 49 hours, the next one for 19, which puts them on either side of the one-day limit.
  const int64_t Ended = EventReminder(Day(2021, 6, 19, 8), Day(2021, 6, 19, 7, 45), Events);
  const int64_t EndedToday = EventReminder(Day(2021, 6, 20, 14), Day(2021, 6, 20, 13, 45), Events);
  const int64_t Overdue = ToDoReminder(Day(2021, 6, 1, 12), Day(2021, 6, 1, 11), ToDos);
  const int64_t Completed = ToDoReminder(Day(2021, 6, 21, 12), Day(2021, 6, 21, 9), ToDos);
  DB().ExecWriteSQL(1, QStringLiteral("update ToDoEditView set Completion=100 where idToDo=:P0"), LastItem, false);
  const int64_t Quiet = EventReminder(Day(2021, 6, 21, 12), Day(2021, 6, 21, 9), Events);
  // Found through LastItem, which now names the quiet event. It is moved below to a calendar with
  // reminders off, after its reminder has been stored.
  TTask* QuietEvent = static_cast<TTask*>(Events.FindItem(LastItem));
  TCalendarList Calendars(DB());
  Calendars.LoadAll();
  TCalendar* Off = Calendars.AddNew();
  Off->SetDisableReminders(true);
  // The calendar is stored before its id goes into the event, so the event refers to a calendar
  // the vault has.
  Calendars.Store(false);
  QuietEvent->SetidCalendar(Off->GetidItem());
  QuietEvent->Store(false);

  const TCase Cases[] = {
    {"an event that ended more than a day ago", Ended, false, "2"},
    {"an event that ended less than a day ago", EndedToday, true, ""},
    {"an overdue to-do", Overdue, true, ""},
    {"a completed to-do", Completed, false, ""},
    {"a calendar whose reminders are off", Quiet, false, ""},
  };
  At(10, 0);
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Queue.FindDue(Case.idReminder) != nullptr, Case.Due);
    // The stale event gets a user's row with status 2 although nobody dismissed it. The completed
    // to-do and the quiet event are passed over without a row.
    EXPECT_EQ(UserRow(Case.idReminder).value(1), QString::fromLatin1(Case.Status));
  }
  // A second look neither raises again nor brings the skipped ones.
  const size_t RaisedOnce = Raised.size();
  At(10, 1);
  EXPECT_EQ(Raised.size(), RaisedOnce);
}

TEST_F(ReminderQueueTest, RunningByItselfItLooksWhenTheClockJumpsAndWhenTheVaultTellsOfAReminder)
{
  TTaskList Events(DB());
  // An hour before the reminder, so that starting the queue does not already make it due.
  Clock.Set(QDateTime(QDate(2021, 6, 21), QTime(9, 0)));
  const int64_t First = EventReminder(Day(2021, 6, 21, 10, 15), Day(2021, 6, 21, 10, 0), Events);
  Queue.Start();
  // Runs the event loop until the due list has the wanted size or ten seconds are over. A started
  // queue works from events, so a plain wait without processing them would see no change. The
  // result tells whether the size was reached.
  const auto WaitFor = [this](size_t Count) {
    const QDeadlineTimer Deadline(10000);
    while (Queue.Due().size() != Count && !Deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return Queue.Due().size() == Count;
  };
  // No Check follows: the running queue has to notice the jump by itself.
  Clock.Set(QDateTime(QDate(2021, 6, 21), QTime(10, 0)));
  ASSERT_TRUE(WaitFor(1));
  EXPECT_EQ(Queue.Due().front().idReminder, First);
  // A reminder stored due now (its event posts to the vault's listeners) comes at once.
  EventReminder(Day(2021, 6, 21, 10, 30), Day(2021, 6, 21, 9, 59), Events);
  EXPECT_TRUE(WaitFor(2));
  // Stopped before the test's lists and the fixture are taken down, so the queue no longer runs by
  // itself meanwhile.
  Queue.Stop();
}
