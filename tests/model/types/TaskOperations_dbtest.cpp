#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "model/types/Calendar.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskOperations.h"

using namespace ZelkTest;

// The shared event operations: day counts, overlap counts, deleting occurrences and series,
// restoring, and the location history.
namespace
{
class TaskOperationsTest : public EventTest
{
protected:
  TaskOperationsTest() { ClearTaskCountCache(); }
  ~TaskOperationsTest() override { ClearTaskCountCache(); }
};

TEST_F(TaskOperationsTest, EventsCountForEveryDayTheyTouch)
{
  struct TCase
  {
    const char* Name;
    TDateTime Start;
    TDateTime End;
    int OnD;
    int OnNext;
  };
  const TCase Cases[] = {
    {"22:00 to midnight", Day(2021, 6, 20, 22), Day(2021, 6, 21), 1, 0},
    {"22:00 to 0:30", Day(2021, 6, 20, 22), Day(2021, 6, 21, 0, 30), 1, 1},
    {"a zero-length event at 0:00", Day(2021, 6, 20), Day(2021, 6, 20), 1, 0},
    {"an all-day event", Day(2021, 6, 20), Day(2021, 6, 21), 1, 0},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    ClearTaskCountCache();
    TTaskList List(DB());
    TTask* Task = StoreEvent(List, Case.Start, Case.End);
    EXPECT_EQ(CachedTaskCount(DB(), Day(2021, 6, 20, 12)), Case.OnD);
    EXPECT_EQ(CachedTaskCount(DB(), Day(2021, 6, 21)), Case.OnNext);
    DeleteTask(Task, tdtThis, false, false);
  }
}

TEST_F(TaskOperationsTest, TheDayCountsAreKeptUntilADayOutsideThemIsAsked)
{
  TTaskList List(DB());
  StoreEvent(List, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10));
  EXPECT_EQ(CachedTaskCount(DB(), Day(2021, 6, 20)), 1);
  StoreEvent(List, Day(2021, 6, 20, 11), Day(2021, 6, 20, 12));
  EXPECT_EQ(CachedTaskCount(DB(), Day(2021, 6, 20)), 1) << "not refilled for a day inside";
  StoreEvent(List, Day(2022, 2, 25, 11), Day(2022, 2, 25, 12));
  EXPECT_EQ(CachedTaskCount(DB(), Day(2022, 2, 25)), 1) << "250 days on: refilled around that day";
  EXPECT_EQ(CachedTaskCount(DB(), Day(2021, 6, 20)), 2);
  EXPECT_EQ(TaskCount(DB(), Day(2021, 6, 20)), 0) << "events are not offered in this edition";
}

TEST_F(TaskOperationsTest, OverlapAndBusyCountsLeaveTheGivenEventOut)
{
  TTaskList List(DB());
  TTask* A = StoreEvent(List, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10));
  TTask* B = StoreEvent(List, Day(2021, 6, 20, 9, 30), Day(2021, 6, 20, 11));
  B->SetExclusive(true);
  B->Store(false);
  const int32_t Calendar = A->FidCalendar;
  EXPECT_EQ(TaskCount(DB(), false, Calendar, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10), 0), 2);
  EXPECT_EQ(TaskCount(DB(), false, Calendar, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10), A->GetidItem()), 1);
  EXPECT_EQ(TaskCount(DB(), true, Calendar, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10), 0), 0);
  EXPECT_EQ(ExclusiveTaskCount(DB(), false, Calendar, Day(2021, 6, 20, 10, 30), Day(2021, 6, 20, 12), 0), 1);
  EXPECT_EQ(ExclusiveTaskCount(DB(), false, Calendar, Day(2021, 6, 20, 11), Day(2021, 6, 20, 12), 0), 0);
}

TEST_F(TaskOperationsTest, DeletingTheMasterAloneMakesTheEarliestOccurrenceTheMasterWithTheRule)
{
  TTaskList List(DB());
  TTask* Master = StoreSeries(List, rtWeekly, 4);
  const int64_t Old = Master->GetidItem();
  const int64_t Next = Number(QStringLiteral("select first 1 idTask from Tasks where idParent=%1 and idTask<>%1 "
                                             "order by StartTime")
                                .arg(Old));
  DeleteTask(Master, tdtThis, false, false);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idTask=%1").arg(Old)), 0);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idParent=%1").arg(Next)), 3);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(Next)), 1);
}

// The caller's transaction stays the caller's: nothing of its work is committed on the way.
TEST_F(TaskOperationsTest, DeletingALoneMasterInsideACallersTransactionCommitsNothing)
{
  TTaskList List(DB());
  TTask* Master = StoreSeries(List, rtWeekly, 3);
  TTask* Other = StoreEvent(List, Day(2021, 7, 1, 8), Day(2021, 7, 1, 9));
  const int64_t Old = Master->GetidItem();
  DB().StartTransaction(1);
  DB().ExecWriteSQL(1, QStringLiteral("delete from TaskEditView where idTask=%1").arg(Other->GetidItem()), true);
  DeleteTask(Master, tdtThis, false, true);
  EXPECT_TRUE(DB().InTransaction(1));
  DB().RollbackTransaction(1);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idTask=%1").arg(Other->GetidItem())), 1);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idParent=%1").arg(Old)), 3);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(Old)), 1);
}

TEST_F(TaskOperationsTest, DeleteKindsTakeTheOccurrenceTheRestOrTheWholeSeries)
{
  struct TCase
  {
    const char* Name;
    int Occurrence;  // which member (by start) is deleted
    int Kind;
    int64_t Left;
  };
  const TCase Cases[] = {
    {"the third alone", 2, tdtThis, 4},
    {"the third and later", 2, tdtFollowing, 2},
    {"the series from an occurrence", 2, tdtSerie, 0},
    {"the series from its master", 0, tdtSerie, 0},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTaskList List(DB());
    TTask* Master = StoreSeries(List, rtWeekly, 5);
    TTaskList Serie(DB());
    Serie.LoadSerie(Master->GetidItem());
    DeleteTask(Serie.Items(Case.Occurrence), Case.Kind, false, false);
    EXPECT_EQ(
      Number(QStringLiteral("select count(*) from Tasks where idParent=%1 and Status=0").arg(Master->GetidItem())),
      Case.Left);
  }
}

// An occurrence deleted alone stays away when its series is written again, whether its time
// moved or not, and the series' other dates stay filled.
TEST_F(TaskOperationsTest, AnOccurrenceDeletedAloneStaysAwayWhenItsSeriesIsWrittenAgain)
{
  const auto startDays = [&](int64_t id) {
    TTaskList Serie(DB());
    Serie.LoadSerie(id);
    QStringList Days;
    for (int I = 0; I < Serie.Count(); ++I)
      Days << Serie.Items(I)->FStartTime.ToQDateTime().toString("MMdd hh:mm");
    return Days;
  };
  for (const int Minutes : {0, 60})
  {
    SCOPED_TRACE(Minutes);
    TTaskList List(DB());
    TTask* Master = StoreSeries(List, rtWeekly, 5);  // Mondays 21 June to 19 July 2021, 10:00
    const int64_t ID = Master->GetidItem();
    int64_t Trashed = 0;
    {
      TTaskList Serie(DB());
      Serie.LoadSerie(ID);
      ASSERT_EQ(Serie.Count(), 5);
      Trashed = Serie.Items(3)->GetidItem();
      DeleteTask(Serie.Items(3), tdtThis, false, false);
    }
    EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idParent=%1 and Status=1").arg(ID)), 1)
      << "the deleted date is kept in the trash";
    // Deleted again, by id or from a list of trashed events, its row stays: without it the
    // rewrite below would bring the date back.
    DeleteTasks(DB(), QString::number(Trashed), false);
    {
      TTaskList Trash(DB(), true);
      Trash.Load(QString::number(Trashed));
      ASSERT_EQ(Trash.Count(), 1);
      DeleteTask(Trash.Items(0), tdtThis, false, false);
    }
    EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idTask=%1 and Status=1").arg(Trashed)), 1);
    Master->SetStartTime(Master->FStartTime + Minutes / 1440.0);
    Master->SetEndTime(Master->FStartTime + 1.0 / 24);
    Regenerate(*Master);
    const QString At = Minutes == 0 ? "10:00" : "11:00";
    EXPECT_EQ(startDays(ID), QStringList({"0621 " + At, "0628 " + At, "0705 " + At, "0719 " + At}));
    // Deleting the whole series takes the kept date along.
    DeleteTask(Master, tdtSerie, false, false);
    EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idParent=%1").arg(ID)), 0);
  }
}

// The rule of a series cut at an occurrence ends the day before it, in the transaction of the
// delete: a rewrite of the series brings none of the deleted occurrences back.
TEST_F(TaskOperationsTest, DeletingAnOccurrenceAndTheLaterOnesEndsTheRuleTheDayBefore)
{
  TTaskList List(DB());
  TTask* Master = StoreSeries(List, rtWeekly, 5);  // Mondays 21 June to 19 July 2021
  const int64_t ID = Master->GetidItem();
  const auto EndsOn4July = [&] {
    return Number(QStringLiteral("select count(*) from RepeatInfo where idTask=%1 and RepeatEndType=%2 and "
                                 "EndDate=date '2021-07-04'")
                    .arg(ID)
                    .arg(int(retDate)));
  };
  TTaskList Serie(DB());
  Serie.LoadSerie(ID);
  ASSERT_EQ(Serie.Count(), 5);
  DB().StartTransaction(1);
  DeleteTask(Serie.Items(2), tdtFollowing, false, true);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idParent=%1").arg(ID)), 5);  // not committed
  DB().RollbackTransaction(1);
  EXPECT_EQ(EndsOn4July(), 0);

  DeleteTask(Serie.Items(2), tdtFollowing, false, false);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idParent=%1").arg(ID)), 2);
  EXPECT_EQ(EndsOn4July(), 1);

  TTaskList Read(DB());
  Read.Load(QString::number(ID));
  ASSERT_EQ(Read.Count(), 1);
  Read.Items(0)->GetRepeatInfo().Load();
  Regenerate(*Read.Items(0));
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idParent=%1").arg(ID)), 2);

  // Cut at its master, the series leaves no rule behind.
  DeleteTask(Read.Items(0), tdtFollowing, false, false);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idParent=%1").arg(ID)), 0);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(ID)), 0);
}

TEST_F(TaskOperationsTest, UndeletingPutsEventsWhoseCalendarIsGoneIntoTheDefaultCalendar)
{
  TTaskList List(DB());
  TTask* Task = StoreEvent(List, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10));
  const int32_t Old = Task->FidCalendar;
  DB().ExecWriteSQL(1, QStringLiteral("delete from CalendarEditView where idCalendar=%1").arg(Old), false);
  DB().ExecWriteSQL(1, QStringLiteral("update Tasks set Status=1 where idTask=%1").arg(Task->GetidItem()), false);
  UndeleteTasks(DB(), QString::number(Task->GetidItem()), 0);
  EXPECT_EQ(Number(QStringLiteral("select Status from Tasks where idTask=%1").arg(Task->GetidItem())), 0);
  const int64_t Now = Number(QStringLiteral("select Calendar from Tasks where idTask=%1").arg(Task->GetidItem()));
  EXPECT_NE(Now, Old);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Calendars where idCalendar=%1").arg(Now)), 1);
}

TEST_F(TaskOperationsTest, TheLocationHistoryHoldsTheNewest20DistinctLocations)
{
  TTaskList List(DB());
  for (int I = 0; I < 25; ++I)
  {
    TTask* Task = List.AddNew();
    Task->SetStartTime(Day(2021, 6, 20, 9));
    Task->SetLocation(I == 24 ? QStringLiteral("ROOM 23") : QStringLiteral("Room %1").arg(I));
    Task->Store(false);
    Clock.Advance(1000);
  }
  QStringList Locations;
  GetLocations(DB(), Locations);
  ASSERT_EQ(Locations.size(), 20);
  EXPECT_EQ(Locations.first(), "ROOM 23");
  EXPECT_EQ(Locations[1], "Room 22");
  EXPECT_FALSE(Locations.contains("Room 23"));
}

TEST_F(TaskOperationsTest, SeriesMembersAreListedUnchangedOnlyUnlessAllAreAsked)
{
  TTaskList List(DB());
  TTask* Master = StoreSeries(List, rtWeekly, 3);
  TTaskList Serie(DB());
  Serie.LoadSerie(Master->GetidItem());
  Serie.Items(1)->SetTitle("Changed");
  Serie.Items(1)->Store(false);
  EXPECT_EQ(GetTasksRepeat(DB(), QString::number(Master->GetidItem()), false).split(',').size(), 2);
  EXPECT_EQ(GetTasksRepeat(DB(), QString::number(Master->GetidItem()), true).split(',').size(), 3);
  EXPECT_EQ(GetTasksRepeat(DB(), "1) or (1=1", true), "");
}
}
