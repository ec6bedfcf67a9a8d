/*
 * Stores events in a test database through one list and loads them through another, to check which
 * rows each kind of load picks: a time window, the masters of series, the events of a contact's
 * date field. It also checks deletion by ids and the link between an event list and a calendar
 * list, which events use for their calendar's name and for its read-only state. Using a second
 * list makes the result come from the database and not from objects already in memory.
 */
#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "foundation/core/ItemID.h"
#include "model/types/Calendar.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"

using namespace ZelkTest;

// The loads of event lists: time windows, series masters, contact fields, and the calendar list
// they follow.
namespace
{
class TaskListTest : public EventTest
{
};

// The window runs from 10:00 to 12:00 with its end left out. An event from 8:00 to 10:00 only
// touches the start and stays out, as does one that starts at 12:00, while an event from 10:00 to
// 10:00 is taken although it has no length.
TEST_F(TaskListTest, AWindowTakesTheEventsThatOverlapItAndZeroLengthOnesAtItsStart)
{
  TTaskList Store(DB());
  StoreEvent(Store, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10, 30), "overlaps the start");
  StoreEvent(Store, Day(2021, 6, 20, 10), Day(2021, 6, 20, 10), "zero length at the start");
  StoreEvent(Store, Day(2021, 6, 20, 8), Day(2021, 6, 20, 10), "ends at the start");
  StoreEvent(Store, Day(2021, 6, 20, 12), Day(2021, 6, 20, 13), "starts at the end");
  StoreEvent(Store, Day(2021, 6, 20, 11), Day(2021, 6, 20, 11), "zero length inside");
  TTaskList List(DB());
  List.LoadTimeInterval(Day(2021, 6, 20, 10), Day(2021, 6, 20, 12), tkEvents);
  QStringList Titles;
  for (int I = 0; I < List.Count(); ++I)
    Titles << List.Items(I)->FSubject;
  // Sorted, so the order in which the rows are loaded does not matter.
  Titles.sort();
  EXPECT_EQ(Titles, (QStringList{"overlaps the start", "zero length at the start", "zero length inside"}));
}

TEST_F(TaskListTest, AnEventWithSeveralRemindersIsLoadedOnceWithTheEarliest)
{
  TTaskList Store(DB());
  TTask* Task = StoreEvent(Store, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10));
  // The later reminder is added first, so taking simply the first one would give 8:30 and fail.
  Task->GetReminders().AddNew()->SetTime(Day(2021, 6, 20, 8, 30));
  Task->GetReminders().AddNew()->SetTime(Day(2021, 6, 20, 8));
  Task->Store(false);
  TTaskList List(DB());
  List.LoadTimeInterval(Day(2021, 6, 20), Day(2021, 6, 21), tkEvents);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Items(0)->GetReminder().GetTime(), Day(2021, 6, 20, 8));
}

TEST_F(TaskListTest, LoadingTheSeriesOfOccurrencesLeavesTheMasterAlone)
{
  TTaskList Store(DB());
  TTask* Master = StoreSeries(Store, rtDaily, 4);
  TTaskList List(DB());
  // The daily series runs from 21 to 24 June, so the window holds three occurrences but not the
  // master. LoadRepeating then has to fetch the master from the database and drop the occurrences
  // from the list.
  List.LoadTimeInterval(Day(2021, 6, 22), Day(2021, 6, 25), tkEvents);
  ASSERT_EQ(List.Count(), 3);
  List.LoadRepeating(true);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Items(0)->GetidItem(), Master->GetidItem());
}

// The ids are bound: a pasted statement once lacked the blank before "order by".
TEST_F(TaskListTest, TheEventsOfAContactDateFieldAreFoundByFieldAndContact)
{
  TTaskList Store(DB());
  const int64_t Contact = CreateID(itContact);
  for (int Field : {7, 7, 8})
  {
    TTask* Task = Store.AddNew();
    Task->SetStartTime(Day(2021, 5, 10));
    Task->SetAllDay(true);
    Task->FidContact = Contact;
    Task->FidField = Field;
    Task->Store(false);
  }
  TTaskList List(DB());
  List.LoadForContactField(7, Contact);
  EXPECT_EQ(List.Count(), 2);
  List.LoadForContactField(7, Contact + 1);
  EXPECT_EQ(List.Count(), 0);
}

TEST_F(TaskListTest, DeleteItemsDeletesListedEventsAndPassesOverOthers)
{
  TTaskList List(DB());
  TTask* A = StoreEvent(List, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10));
  const int64_t Gone = A->GetidItem();
  StoreEvent(List, Day(2021, 6, 21, 9), Day(2021, 6, 21, 10));
  // The second id is newly made and belongs to no event in the list; it must not stop the deletion
  // of the first.
  List.DeleteItems(QStringLiteral("%1,%2").arg(Gone).arg(CreateID(itTask)), false, false);
  EXPECT_EQ(List.Count(), 1);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idTask=%1").arg(Gone)), 0);
}

TEST_F(TaskListTest, AnAttachedCalendarListTellsTheEventsWhenItsCalendarsGo)
{
  TTaskList List(DB());
  TTask* Task = StoreEvent(List, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10));
  TCalendarList Calendars(DB());
  Calendars.LoadAll();
  List.SetCalendars(&Calendars);
  ASSERT_NE(Task->GetCalendar(), nullptr);
  EXPECT_EQ(Task->GetPath(), Task->GetCalendar()->GetName());
  // Clearing the calendars destroys the object the event points to, so the event's pointer has to
  // become null at that moment.
  Calendars.Clear();
  EXPECT_EQ(Task->FCalendar, nullptr);
  EXPECT_EQ(Task->GetCalendar(), nullptr);
  // Calendars is declared after List and so destroyed before it; detaching here keeps the event
  // list from holding a pointer to a destroyed list.
  List.SetCalendars(nullptr);
}

TEST_F(TaskListTest, EventsOfAReadOnlyCalendarCannotBeChanged)
{
  TCalendarList Calendars(DB());
  TCalendar* Calendar = Calendars.AddNew();
  Calendar->SetReadOnly(true);
  Calendars.Store(false);
  TTaskList List(DB());
  List.SetCalendars(&Calendars);
  TTask* Task = List.AddNew();
  Task->SetidCalendar(static_cast<int32_t>(Calendar->GetidItem()));
  // The setter neither throws nor reports anything: on an event of a read-only calendar the title
  // just stays empty.
  Task->SetTitle("Locked");
  EXPECT_EQ(Task->FSubject, "");
  List.SetCalendars(nullptr);
}
}
