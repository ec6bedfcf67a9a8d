/*
 * Stores reminders of events and of contact date fields and checks the rows and what is read back
 * from them. An event reaches its reminders in two ways: GetReminder gives a single one,
 * GetReminders the list, and both are written when the event is stored. A contact's date field
 * uses TContFieldReminder instead, which turns one reminder into a row for each of twenty years.
 * Most tests store through one object and read through a fresh one, so values left in memory
 * cannot hide a wrong row.
 */
#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "foundation/core/ItemID.h"
#include "model/types/Reminder.h"

using namespace ZelkTest;

// Reminders of events and of contact date fields in the vault.
namespace
{
class ReminderTest : public EventTest
{
protected:
  // Counts the rows in the table itself, whatever the user's rows say about them, so a dismissed
  // reminder would count too.
  int64_t Rows(int64_t idTask)
  {
    return Number(QStringLiteral("select count(*) from Reminders where idTask=%1").arg(idTask));
  }
};

// A contact as the reminder rows need it: a row in the contacts' edit view.
int64_t AddContact(TDB& DB)
{
  // The id is made before the insert because the row needs it and the caller uses it as the
  // reminder's idTask.
  const int64_t ID = CreateID(itContact);
  DB.ExecWriteSQL(1,
                  QStringLiteral("insert into ContactEditView (idContact,idAccount,Created,LastChanged,Subject,"
                                 "ReadAccess,WriteAccess) values(%1,1,current_timestamp,current_timestamp,'Ann',-1,-1)")
                    .arg(ID),
                  false);
  return ID;
}

// A reminder the user dismissed is no longer the item's own reminder; reading the list of
// reminders then takes the pending ones as stored and changes nothing.
TEST_F(ReminderTest, AnItemsOwnReminderIsItsEarliestPendingOneAndReadingTheListChangesNothing)
{
  TTaskList List(DB());
  TTask* Task = StoreEvent(List, Day(2021, 6, 20, 10), Day(2021, 6, 20, 11));
  TReminder* Dismissed = Task->GetReminders().AddNew();
  Dismissed->SetTime(Day(2021, 6, 20, 9));
  Task->GetReminders().AddNew()->SetTime(Day(2021, 6, 20, 9, 45));
  Task->Store(false);
  // Dismisses the 9:00 reminder by writing the user's row directly, with status 2. This has to
  // follow Store, as the row refers to a reminder that must be in the vault.
  DB().ExecWriteSQL(
    1, QStringLiteral("insert into ReminderUserDataView (idReminder,Status) values(%1,2)").arg(Dismissed->FidReminder),
    false);

  TTaskList Loaded(DB());
  Loaded.LoadTimeInterval(Day(2021, 6, 20), Day(2021, 6, 21), tkEvents);
  ASSERT_EQ(Loaded.Count(), 1);
  TTask* Read = Loaded.Items(0);
  // The 9:00 reminder is earlier but dismissed, so the 9:45 one counts as the event's own.
  EXPECT_EQ(Read->GetReminder().GetTime(), Day(2021, 6, 20, 9, 45));
  const TDateTime Stamp = Read->GetLastChanged();
  Clock.Advance(60000);
  // This is the first time the list is asked for, after the single reminder was read. Filling it
  // must not mark the event or the reminder as modified; the clock has moved a minute, so a new
  // stamp would show too.
  TReminderList& Pending = Read->GetReminders();
  ASSERT_EQ(Pending.Count(), 1);
  EXPECT_EQ(Pending.Items(0)->GetTime(), Day(2021, 6, 20, 9, 45));
  EXPECT_FALSE(Read->GetModified());
  EXPECT_FALSE(Pending.Items(0)->FModified);
  EXPECT_EQ(Read->GetLastChanged(), Stamp);
}

// An event's reminders read back earliest first, whatever order they were stored in and among
// other events' reminders, with and without those the user has already seen.
TEST_F(ReminderTest, AnEventsRemindersReadBackEarliestFirst)
{
  TTaskList List(DB());
  TTask* Other = StoreEvent(List, Day(2021, 6, 20, 10), Day(2021, 6, 20, 11));
  // At 9:30 this is earlier than all reminders of the event under test, so it would come first if
  // the reading were not limited to one event.
  Other->GetReminders().AddNew()->SetTime(Day(2021, 6, 20, 9, 30));
  Other->Store(false);
  TTask* Task = StoreEvent(List, Day(2021, 6, 20, 12), Day(2021, 6, 20, 13));
  // Stored as 11:50, 11:10, 11:30, so neither the order of storing nor its reverse gives the
  // expected 10, 30, 50.
  for (const int Minute : {50, 10, 30})
    Task->GetReminders().AddNew()->SetTime(Day(2021, 6, 20, 11, Minute));
  Task->Store(false);

  for (const bool IncludeViewed : {true, false})
  {
    TTaskList Loaded(DB());
    TTask* Read = Loaded.AddNew();
    // The blank event just borrows the stored one's id. That is enough for its list to find the
    // rows, and Load can then be called with either value of the flag.
    Read->FidItem = Task->GetidItem();
    TReminderList& Reminders = Read->GetReminders();
    Reminders.Load(IncludeViewed);
    std::vector<TDateTime> Times;
    for (int I = 0; I < Reminders.Count(); ++I)
      Times.push_back(Reminders.Items(I)->GetTime());
    EXPECT_EQ(Times, (std::vector<TDateTime>{Day(2021, 6, 20, 11, 10), Day(2021, 6, 20, 11, 30),
                                             Day(2021, 6, 20, 11, 50)}))
      << IncludeViewed;
  }
}

TEST_F(ReminderTest, ABirthdayReminderIsStoredAsTwentyYearlyRowsFromTheNextAnniversary)
{
  struct TCase
  {
    const char* Name;
    QDate Today;
    int FirstYear;
    const char* FirstMessage;
  };
  // The birthday is 10 May and the reminder comes 3 days ahead, on 7 May. On 11 May 2025 the next
  // anniversary is in 2026. On 10 May the anniversary of that same day still counts, so the first
  // row is for 7 May 2025, although that moment has passed.
  const TCase Cases[] = {
    {"the day after the birthday", QDate(2025, 5, 11), 2026, "!  3620260510"},
    {"on the birthday itself", QDate(2025, 5, 10), 2025, "!  3520250510"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Clock.Set(QDateTime(Case.Today, QTime(12, 0)));
    const int64_t Contact = AddContact(DB());
    TContFieldReminder Reminder(DB(), 12, Contact);
    Reminder.SetTime(Day(1990, 5, 10, 9, 30));
    // The 3 is the number of days before the anniversary: 10 May becomes 7 May in every row, with
    // the time of day kept at 9:30.
    Reminder.Store(3, false, false);
    TSQL& SQL = DB().ExecReadSQL(QStringLiteral("select ShowTime,MessageText from Reminders where idTask=%1 and "
                                                "idField=12 order by ShowTime")
                                   .arg(Contact));
    QList<TDateTime> Times;
    QStringList Messages;
    for (; !SQL.Eof(); SQL.Next())
    {
      Times << AsDateTime(SQL.Fields(0));
      Messages << SQL.Fields(1).AsUTF8String();
    }
    SQL.Close();
    ASSERT_EQ(Times.size(), 20);
    EXPECT_EQ(Times.first(), Day(Case.FirstYear, 5, 7, 9, 30));
    // Twenty yearly rows end 19 years after the first: 2026 to 2045 in the first case, 2025 to
    // 2044 in the second.
    EXPECT_EQ(Times.last(), Day(Case.FirstYear + 19, 5, 7, 9, 30));
    EXPECT_EQ(Messages.first(), Case.FirstMessage);
    // Storing works out the rows' times but must leave the reminder itself on the date of birth,
    // or a second Store would start from a shifted date.
    EXPECT_EQ(Reminder.GetTime(), Day(1990, 5, 10, 9, 30)) << "the field date again";

    TContFieldReminder Loaded(DB(), 12, Contact);
    Loaded.Load();
    EXPECT_EQ(Loaded.FMessageText, "") << "a generated message reads as none";
  }
}

TEST_F(ReminderTest, AUsersMessageIsKeptInEveryRow)
{
  const int64_t Contact = AddContact(DB());
  TContFieldReminder Reminder(DB(), 12, Contact);
  Reminder.SetTime(Day(1990, 5, 10, 9));
  Reminder.SetMessageText("Call Ann");
  Reminder.Store(0, true, false);
  // The user's own text goes into each of the twenty rows unchanged, where a generated message
  // would differ from year to year.
  EXPECT_EQ(
    Number(QStringLiteral("select count(*) from Reminders where idTask=%1 and MessageText='Call Ann'").arg(Contact)),
    20);
  TContFieldReminder Loaded(DB(), 12, Contact);
  Loaded.Load();
  EXPECT_EQ(Loaded.FMessageText, "Call Ann");
}

TEST_F(ReminderTest, TimeZeroDeletesEveryReminderRowOfTheEvent)
{
  TTaskList List(DB());
  TTask* Task = StoreEvent(List, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10));
  Task->GetReminders().AddNew()->SetTime(Day(2021, 6, 20, 8));
  Task->GetReminders().AddNew()->SetTime(Day(2021, 6, 20, 8, 30));
  Task->Store(false);
  ASSERT_EQ(Rows(Task->GetidItem()), 2);
  // A list drops its reminders without time before storing.
  Task->GetReminders().Items(0)->SetTime(TDateTime());
  // One of the two reminders has lost its time, so this store removes it from the list and from
  // the table and keeps the one at 8:30.
  Task->Store(false);
  EXPECT_EQ(Rows(Task->GetidItem()), 1);
  EXPECT_EQ(Task->GetReminders().Count(), 1);
  // A single reminder set to 0 deletes all.
  TTaskList Loaded(DB());
  Loaded.Load(QString::number(Task->GetidItem()));
  // This goes through the single reminder, not the list. Here time zero means that the event shall
  // have no reminders, and storing it clears the event's rows.
  Loaded.Items(0)->GetReminder().SetTime(TDateTime());
  Loaded.Items(0)->Store(false);
  EXPECT_EQ(Rows(Task->GetidItem()), 0);
}

TEST_F(ReminderTest, TheProgramAndTheAddressShareTheirColumnSplitAtTheFirstTab)
{
  struct TCase
  {
    const char* Name;
    QString Program;
    QString Email;
    QString ReadProgram;
    QString ReadEmail;
  };
  // Program and address are joined by a tab in one column. In the last case the tab is part of the
  // program and the address is empty, so "a\tb" reads back as program "a" and address "b": text
  // behind the first tab goes to the address.
  const TCase Cases[] = {
    {"program and address", "notify-send", "ann@example.org", "notify-send", "ann@example.org"},
    {"no address", "notify-send", "", "notify-send", ""},
    {"a tab in the program", "a\tb", "", "a", "b"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTaskList List(DB());
    TTask* Task = StoreEvent(List, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10));
    TReminder* Reminder = Task->GetReminders().AddNew();
    Reminder->SetTime(Day(2021, 6, 20, 8));
    Reminder->SetRunProgram(Case.Program);
    Reminder->SetEmail(Case.Email);
    Task->Store(false);
    TTaskList Loaded(DB());
    Loaded.Load(QString::number(Task->GetidItem()));
    TReminderList& Read = Loaded.Items(0)->GetReminders();
    ASSERT_EQ(Read.Count(), 1);
    EXPECT_EQ(Read.Items(0)->FRunProgram, Case.ReadProgram);
    EXPECT_EQ(Read.Items(0)->FEmail, Case.ReadEmail);
  }
}

TEST_F(ReminderTest, CompletingAnEventDropsItsReminders)
{
  TTaskList List(DB());
  TTask* Task = StoreEvent(List, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10));
  Task->GetReminders().AddNew()->SetTime(Day(2021, 6, 20, 8));
  Task->Store(false);
  Task->SetCompletion(100);
  // Setting the completion to 100 clears the reminder in memory at once; the row in the vault goes
  // with the Store that follows.
  EXPECT_TRUE(Task->GetReminder().GetTime().IsNone());
  Task->Store(false);
  EXPECT_EQ(Rows(Task->GetidItem()), 0);
}
}
