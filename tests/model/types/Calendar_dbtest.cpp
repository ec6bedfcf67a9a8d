/*
 * Checks calendars and the functions that create calendars and event accounts on demand. The tests
 * set up a TCalendarList or call such a function, then compare the objects with the Calendars rows
 * or with a second load. The database access and the helpers Number and Day come from the
 * EventTest base. Language texts appear as T and their number, so an expected name such as T3915
 * shows which text was taken.
 */
#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "TestLanguage.h"
#include "model/types/Calendar.h"

using namespace ZelkTest;

// Calendars: their names, kinds and read-only column, and the calendars made on first need.
namespace
{
class CalendarTest : public EventTest
{
protected:
  TTestLanguage Language{121, 122, 3915};
};

// The highest number wins and gaps stay: with 1, 3 and x the next is 4, not 2, and the x is passed
// over. The names count while they are only in the list, since nothing is stored here.
TEST_F(CalendarTest, ANewCalendarIsNumberedAfterTheHighestNumberedOne)
{
  TCalendarList List(DB());
  for (const char* Suffix : {"1", "3", "x"})
    List.AddNew()->SetName(List.FNewName + Suffix);
  EXPECT_EQ(List.AddNew()->GetName(), "T121 4");
}

// In account 1 the column holds the kind of a writable calendar and -1 for a read-only one;
// elsewhere 1 is read-only.
TEST_F(CalendarTest, TheReadOnlyColumnCarriesKindAndFlagByAccount)
{
  struct TCase
  {
    const char* Name;
    int32_t Account;
    bool ReadOnly;
    TCalendarType Type;
    int Stored;
  };
  const TCase Cases[] = {
    {"read-only in account 2", 2, true, ctTasks, 1},
    {"read-only in account 1", 1, true, ctTasks, -1},
    {"writable subscription in account 1", 1, false, ctSubscription, 3},
    {"writable in account 2", 2, false, ctTasks, 0},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TCalendarList List(DB());
    TCalendar* Calendar = List.AddNew();
    Calendar->SetidAccount(Case.Account);
    Calendar->SetReadOnly(Case.ReadOnly);
    Calendar->SetCalendarType(Case.Type);
    List.Store(false);
    // The column is read by SQL, because a loaded calendar shows only the flag and kind already
    // worked out from it.
    EXPECT_EQ(Number(QStringLiteral("select ReadOnly from Calendars where idCalendar=%1").arg(Calendar->GetidItem())),
              Case.Stored);
    TCalendarList Loaded(DB());
    Loaded.Load(QString::number(Calendar->GetidItem()));
    ASSERT_EQ(Loaded.Count(), 1);
    EXPECT_EQ(Loaded.Items(0)->GetReadOnly(), Case.ReadOnly);
    // The kind comes back from the column only in account 1, where 3 gives ctSubscription. The
    // value -1 leaves no room for a kind, and that case expects ctTasks.
    EXPECT_EQ(Loaded.Items(0)->GetCalendarType(), Case.Account == 1 ? Case.Type : ctTasks);
  }
}

TEST_F(CalendarTest, OnlyTheOrdinaryAndSubscriptionKindsCanBeSet)
{
  TCalendarList List(DB());
  TCalendar* Calendar = List.AddNew();
  Calendar->SetCalendarType(ctBirthdays);
  // The refused kind raises no exception; the calendar stays at ctTasks.
  EXPECT_EQ(Calendar->GetCalendarType(), ctTasks);
}

TEST_F(CalendarTest, TheDefaultCalendarIsMadeWhenOnlySpecialCalendarsExist)
{
  const int32_t Birthdays = GetBirthdaysCalendar(DB(), false);
  const int32_t ToDos = GetToDosCalendar(DB(), false);
  EXPECT_EQ(GetBirthdaysCalendar(DB(), false), Birthdays);
  EXPECT_EQ(GetToDosCalendar(DB(), false), ToDos);
  const int32_t Default = GetDefaultCalendar(DB(), 1, false);
  EXPECT_NE(Default, Birthdays);
  EXPECT_NE(Default, ToDos);
  EXPECT_EQ(GetDefaultCalendar(DB(), 1, false), Default);
  // Six calls made three rows, so the repeated calls found the calendar made before.
  EXPECT_EQ(Number("select count(*) from Calendars"), 3);

  TCalendarList List(DB());
  List.LoadAccount(1);
  TCalendar* Special = static_cast<TCalendar*>(List.FindItem(static_cast<int64_t>(Birthdays)));
  ASSERT_NE(Special, nullptr);
  EXPECT_EQ(Special->GetCalendarType(), ctBirthdays);
  EXPECT_EQ(Special->GetName(), "T3915");
  TCalendar* Copy = List.AddNew();
  // The birthdays calendar takes its name from a language text; the copy gets that text in
  // FSubject, as an ordinary name.
  Copy->Assign(*Special, false);
  EXPECT_EQ(Copy->FSubject, "T3915") << "the shown name becomes a stored one";
}

TEST_F(CalendarTest, AnEventCannotGoToACalendarThatDoesNotExist)
{
  TTaskList List(DB());
  TTask* Task = List.AddNew();
  Task->SetStartTime(Day(2021, 6, 20, 9));
  Task->FidCalendar = 12345;
  EXPECT_THROW(Task->Store(false), Exception);
  // The failed store must leave no write transaction open, or later writes would run inside it.
  EXPECT_FALSE(DB().InTransaction(1));
}

TEST_F(CalendarTest, AnAccountOfEventsIsMadeOnceUnderItsId)
{
  EXPECT_EQ(CreateAccount(DB(), 7, "Work"), 7);
  // An account that exists keeps its name: the second call returns the id and ignores "Other".
  EXPECT_EQ(CreateAccount(DB(), 7, "Other"), 7);
  EXPECT_EQ(GetAccountName(DB(), 7, itTask), "Work");
  EXPECT_EQ(GetAccountName(DB(), 8, itTask), "");
}
}
