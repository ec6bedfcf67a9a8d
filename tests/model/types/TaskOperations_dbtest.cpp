/*
 * Tests the operations that act on stored events and to-dos: counting, deleting, restoring,
 * setting fields, moving, dropping on dates, undo and the clipboard. The usual path is to store
 * events or a series, call one operation, and then read the rows with SQL or through a fresh list,
 * because the objects in memory could hide a missing write. Three fixtures build on each other:
 * the first empties the day count cache, the second adds scripted answers to questions and a
 * series builder, the third adds clipboard access. Answers have to be set before the operation
 * that asks for them.
 */
#include <gtest/gtest.h>
#include <functional>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "EventTestSupport.h"
#include "FirebirdTools.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/text/WeekStart.h"
#include "foundation/core/Clipboard.h"
#include "model/items/UndoStack.h"
#include "model/items/StreamValue.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Reminder.h"
#include "model/types/ToDoList.h"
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
  // The cache of day counts outlives a single test, so it is emptied before and after each one.
  // Otherwise a test could get counts that were filled from another test's database.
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
  // The end of an event does not count as touched: 22:00 to 0:00 counts for one day only, while
  // 22:00 to 0:30 counts for both. The zero-length event at 0:00 still counts for its day, so a
  // plain comparison of the end with the day's start would miss it.
  const TCase Cases[] = {
    {"22:00 to midnight", Day(2021, 6, 20, 22), Day(2021, 6, 21), 1, 0},
    {"22:00 to 0:30", Day(2021, 6, 20, 22), Day(2021, 6, 21, 0, 30), 1, 1},
    {"a zero-length event at 0:00", Day(2021, 6, 20), Day(2021, 6, 20), 1, 0},
    {"an all-day event", Day(2021, 6, 20), Day(2021, 6, 21), 1, 0},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Needed in every round: the counts of the round before would still be held for these days and
    // would be returned in place of the new event's.
    ClearTaskCountCache();
    TTaskList List(DB());
    TTask* Task = StoreEvent(List, Case.Start, Case.End);
    // Asked with 12:00 as the time, which shows that only the day of the argument matters. An
    // event that starts at 0:00 must still be counted.
    EXPECT_EQ(CachedTaskCount(DB(), Day(2021, 6, 20, 12)), Case.OnD);
    EXPECT_EQ(CachedTaskCount(DB(), Day(2021, 6, 21)), Case.OnNext);
    DeleteTask(Task, tdtThis, false, false);
  }
}

// The cache holds the counts of a range of days and is not told about new events. The second event
// on 20 June therefore stays unseen until a day outside the range is asked for. The question for
// 25 February 2022 moves the range, 20 June 2021 then lies outside it, and asking for that day
// again fills it anew and gives 2.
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
  // A runs from 9:00 to 10:00 and B from 9:30 to 11:00, so both overlap the hour asked for. Giving
  // A's id as the last argument leaves only B, which is how an event can be checked against the
  // others without meeting itself.
  EXPECT_EQ(TaskCount(DB(), false, Calendar, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10), 0), 2);
  EXPECT_EQ(TaskCount(DB(), false, Calendar, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10), A->GetidItem()), 1);
  EXPECT_EQ(TaskCount(DB(), true, Calendar, Day(2021, 6, 20, 9), Day(2021, 6, 20, 10), 0), 0);
  // Only B is busy, and it ends at 11:00. The window from 10:30 overlaps it, the one from 11:00
  // only touches its end and counts nothing.
  EXPECT_EQ(ExclusiveTaskCount(DB(), false, Calendar, Day(2021, 6, 20, 10, 30), Day(2021, 6, 20, 12), 0), 1);
  EXPECT_EQ(ExclusiveTaskCount(DB(), false, Calendar, Day(2021, 6, 20, 11), Day(2021, 6, 20, 12), 0), 0);
}

TEST_F(TaskOperationsTest, DeletingTheMasterAloneMakesTheEarliestOccurrenceTheMasterWithTheRule)
{
  TTaskList List(DB());
  TTask* Master = StoreSeries(List, rtWeekly, 4);
  const int64_t Old = Master->GetidItem();
  // A master carries its own id as idParent, so it has to be excluded here to find the earliest of
  // the other occurrences. The id is read before the deletion, since afterwards nothing is left
  // under the old parent.
  const int64_t Next = Number(QStringLiteral("select first 1 idTask from Tasks where idParent=%1 and idTask<>%1 "
                                             "order by StartTime")
                                .arg(Old));
  DeleteTask(Master, tdtThis, false, false);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idTask=%1").arg(Old)), 0);
  // Four occurrences less the deleted one leave three, and the new master is one of them because
  // its idParent is now its own id. The rule has to move along, or the series could not be written
  // again.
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
  // An unrelated deletion stands for the caller's own work. If DeleteTask committed anywhere on
  // its way, this deletion would survive the rollback below and the count for Other would be 0.
  DB().ExecWriteSQL(1, QStringLiteral("delete from TaskEditView where idTask=%1").arg(Other->GetidItem()), true);
  // The last argument says that the call runs inside the caller's transaction. Deleting a master
  // alone is the demanding case, as it also hands the series and its rule to another occurrence.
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
    // The members are loaded in order of their start, so index 0 is the master and index 2 the
    // third occurrence. The case table relies on this.
    Serie.LoadSerie(Master->GetidItem());
    DeleteTask(Serie.Items(Case.Occurrence), Case.Kind, false, false);
    // Status=0 counts live rows only. An occurrence deleted alone stays behind with Status=1, so
    // without this condition the first case would find five rows and not four.
    EXPECT_EQ(
      Number(QStringLiteral("select count(*) from Tasks where idParent=%1 and Status=0").arg(Master->GetidItem())),
      Case.Left);
  }
}

// An occurrence deleted alone stays away when its series is written again, whether its time
// moved or not, and the series' other dates stay filled.
TEST_F(TaskOperationsTest, AnOccurrenceDeletedAloneStaysAwayWhenItsSeriesIsWrittenAgain)
{
  // Reads the series anew from the database and gives the starts as text, so that a date too many
  // or too few is visible in the failure message.
  const auto startDays = [&](int64_t id) {
    TTaskList Serie(DB());
    Serie.LoadSerie(id);
    QStringList Days;
    for (int I = 0; I < Serie.Count(); ++I)
      Days << Serie.Items(I)->FStartTime.ToQDateTime().toString("MMdd hh:mm");
    return Days;
  };
  // With 0 minutes the rewrite meets the dates it already has. With 60 the occurrences move from
  // 10:00 to 11:00, so the deleted one can no longer be recognised by its exact start and has to
  // be matched in another way.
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
      // The second constructor argument makes this a list of trashed events, which is what lets it
      // load a row with Status=1.
      TTaskList Trash(DB(), true);
      Trash.Load(QString::number(Trashed));
      ASSERT_EQ(Trash.Count(), 1);
      DeleteTask(Trash.Items(0), tdtThis, false, false);
    }
    EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idTask=%1 and Status=1").arg(Trashed)), 1);
    // Times are counted in days, so 60 minutes add 60 / 1440 = 1/24. The end is then set from the
    // new start, which keeps the event one hour long in both rounds.
    Master->SetStartTime(Master->FStartTime + Minutes / 1440.0);
    Master->SetEndTime(Master->FStartTime + 1.0 / 24);
    Regenerate(*Master);
    const QString At = Minutes == 0 ? "10:00" : "11:00";
    // Five weekly dates were made and 12 July, the fourth, is missing. The series is not extended
    // to make up for it, and 19 July after the gap is still there.
    EXPECT_EQ(startDays(ID), QStringList({"0621 " + At, "0628 " + At, "0705 " + At, "0719 " + At}));
    // Deleting the whole series takes the kept date along.
    DeleteTask(Master, tdtSerie, false, false);
    // Counts rows of any status: a trashed row left behind would belong to a series that no longer
    // exists.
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
  // The cut is made at the third occurrence, 5 July, so the rule has to end on 4 July. It must
  // also have changed its kind of end from a number of occurrences to a date.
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
  // Run inside a transaction and rolled back, to show that the change of the rule belongs to the
  // same transaction as the deleted rows. If it were committed by itself, the rule would end on 4
  // July while all five occurrences were still there.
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
  // The rule is loaded from the database into a fresh master. The Master object above could still
  // carry the old rule, and rewriting from it would prove nothing about what was stored.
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
  // The calendar's row is removed with SQL, and the event is put into the trash the same way. This
  // gives a trashed event whose calendar number leads nowhere, without the effects that deleting
  // through the lists would have.
  DB().ExecWriteSQL(1, QStringLiteral("delete from CalendarEditView where idCalendar=%1").arg(Old), false);
  DB().ExecWriteSQL(1, QStringLiteral("update Tasks set Status=1 where idTask=%1").arg(Task->GetidItem()), false);
  UndeleteTasks(DB(), QString::number(Task->GetidItem()), 0);
  EXPECT_EQ(Number(QStringLiteral("select Status from Tasks where idTask=%1").arg(Task->GetidItem())), 0);
  const int64_t Now = Number(QStringLiteral("select Calendar from Tasks where idTask=%1").arg(Task->GetidItem()));
  // A different number alone would not be enough, so the next check makes sure that a calendar
  // with this number really exists.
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
    // The last event's location differs from "Room 23" only in case, so 25 events give 24 distinct
    // locations. The newer spelling wins and moves to the front, "Room 22" follows, and the list
    // is cut at 20.
    Task->SetLocation(I == 24 ? QStringLiteral("ROOM 23") : QStringLiteral("Room %1").arg(I));
    Task->Store(false);
    // Gives each event its own time, since the history is ordered by age and equal times would
    // leave the order open.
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
  // The changed second occurrence is left out, which leaves two of three. Asked for all, the
  // function lists it too.
  EXPECT_EQ(GetTasksRepeat(DB(), QString::number(Master->GetidItem()), false).split(',').size(), 2);
  EXPECT_EQ(GetTasksRepeat(DB(), QString::number(Master->GetidItem()), true).split(',').size(), 3);
  // Text that is not a list of ids gives an empty result, not the ids of other events.
  EXPECT_EQ(GetTasksRepeat(DB(), "1) or (1=1", true), "");
}

// The operations on a selection: deleting with the series question, setting fields over
// series, completion, the busy check and moving a series.
class TaskSelectionTest : public TaskOperationsTest
{
protected:
  // The last answer to the series question is kept outside the fixture and offered as the choice
  // next time. It is reset on both sides so that the tests do not depend on their order.
  TaskSelectionTest() { LastSeriesChoice = 0; }
  ~TaskSelectionTest() override { LastSeriesChoice = 0; }

  // A stored daily series of five from 21 June 2021 10:00, loaded into List master first.
  std::vector<TTask*> Series(TTaskList& List, const QString& Title = QStringLiteral("Series"))
  {
    // The series is made in a list of its own and then loaded into the caller's, so the objects
    // handed back reflect stored rows. Both Maker and its objects are gone when the function
    // returns; the returned ones belong to List and live only as long as it keeps them.
    TTaskList Maker(DB());
    TTask* Master = StoreEvent(Maker, Day(2021, 6, 21, 10), Day(2021, 6, 21, 11), Title);
    TTaskRepeatInfo& Rule = Master->GetRepeatInfo();
    Rule.SetStartDate(Master->FStartTime);
    Rule.SetRepeatType(rtDaily);
    Rule.SetOccurCount(5);
    Regenerate(*Master);
    // The caller's list may already hold other series, and LoadSerie adds to it. Only what lies
    // behind the old count belongs to the new series.
    const int First = List.Count();
    List.LoadSerie(Master->GetidItem());
    std::vector<TTask*> Result;
    for (int I = First; I < List.Count(); ++I)
      Result.push_back(List.Items(I));
    // The tests address occurrences by date, with index 0 as the master, so the order must not
    // depend on how the rows were loaded.
    std::sort(Result.begin(), Result.end(),
              [](TTask* A, TTask* B) { return IsBefore(A->FStartTime, B->FStartTime); });
    return Result;
  }
  static QString IDs(std::initializer_list<TTask*> Tasks)
  {
    QStringList Result;
    for (TTask* Task : Tasks)
      Result << QString::number(Task->GetidItem());
    return Result.join(',');
  }
  int64_t LiveEvents() { return Number("select count(*) from TaskEditView where Status=0"); }

  // Replaces the messages with short texts made of T and their number, some with a place for a
  // name. A test can thus tell exactly which question was asked, for example "T954 Series" for the
  // series named Series.
  TTestLanguage Language{{245, 835, 840, 890, 891, 955, 956}, {{954, "T954 %s"}, {957, "T957 %s"}, {960, "T960 %s"}}};
  TTestPrompt Prompt;
};

// With five daily occurrences, deleting from the second on leaves one. The fourth, also selected,
// is then already gone and must neither cause another question nor an error. For the master, "this
// and the later ones" covers the whole series.
TEST_F(TaskSelectionTest, DeleteAsksOncePerSeriesAndDeletesWhatTheAnswerNames)
{
  const struct
  {
    const char* Name;
    std::vector<int> Selected;  // occurrences by date, 0 the master
    int Answer;
    int64_t Left;
  } Cases[] = {
    {"two occurrences, the whole series", {2, 3}, tdtSerie, 0},
    {"two occurrences alone", {2, 3}, tdtThis, 3},
    {"from the second on, the fourth already among them", {1, 3}, tdtFollowing, 1},
    {"this and the later ones of the master is the whole series", {0}, tdtFollowing, 0},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Rows left by the round before would be counted by LiveEvents, so the table is emptied first.
    DB().ExecWriteSQL(1, QStringLiteral("delete from TaskEditView"), false);
    TTaskList List(DB());
    const std::vector<TTask*> Tasks = Series(List);
    QStringList Selection;
    for (int Index : Case.Selected)
      Selection << QString::number(Tasks[size_t(Index)]->GetidItem());
    Prompt.ChoiceTexts.clear();
    Prompt.Messages.clear();
    Prompt.ChoiceAnswers = {Case.Answer};
    // The two id texts are the editable items and the whole selection. They are equal here, so the
    // question about read-only items does not come up.
    EXPECT_TRUE(TaskDelete(List, Selection.join(','), Selection.join(','), false));
    EXPECT_EQ(Prompt.ChoiceTexts, QStringList{"T954 Series"}) << "one question for the series";
    EXPECT_TRUE(Prompt.Messages.isEmpty()) << "repeating events alone are not confirmed first";
    EXPECT_EQ(LiveEvents(), Case.Left);
    EXPECT_EQ(LastSeriesChoice, Case.Answer);
  }
}

// An answer of 100 or more is how the test prompt says that the box for applying it to the other
// series was ticked. The fourth occurrence and the later ones go in both series, leaving 3 + 3 = 6
// events after a single question.
TEST_F(TaskSelectionTest, TheApplyToAllAnswerServesEveryFurtherSeriesAndTheNextDeleteOffersTheLastAnswer)
{
  TTaskList List(DB());
  const std::vector<TTask*> A = Series(List, "A");
  const std::vector<TTask*> B = Series(List, "B");
  Prompt.ChoiceAnswers = {100 + tdtFollowing};
  const QString Both = IDs({A[3], B[3]});
  EXPECT_TRUE(TaskDelete(List, Both, Both, false));
  EXPECT_EQ(Prompt.ChoiceTexts, QStringList{"T954 A"});
  EXPECT_EQ(Prompt.ChoiceApplyToAllShown, QList<bool>{true});
  EXPECT_EQ(LiveEvents(), 6) << "both series keep their first three";

  Prompt.ChoiceAnswers = {tdtThis};
  EXPECT_TRUE(TaskDelete(List, IDs({B[1]}), IDs({B[1]}), false));
  // The first question offered 0, since nothing had been answered before. The second offers the
  // answer of the first one, without the 100 for the box.
  EXPECT_EQ(Prompt.ChoicesOffered, (QList<int>{0, tdtFollowing}));
  EXPECT_EQ(Prompt.ChoiceApplyToAllShown, (QList<bool>{true, false})) << "one series: no box";
  EXPECT_EQ(LiveEvents(), 5);
}

TEST_F(TaskSelectionTest, ASingleEventIsConfirmedAndReadOnlyItemsAreLeftOutOnlyWithConsent)
{
  const struct
  {
    const char* Name;
    bool ReadOnlyLeftOut;
    bool NothingEditable;
    int Answer;
    QString Shown;
    bool Result;
    int64_t Left;
  } Cases[] = {
    {"confirmed", false, false, IDYES, "T835", true, 0},
    {"declined", false, false, IDNO, "T835", false, 1},
    {"some read-only, the rest deleted", true, false, IDYES, "T245", true, 0},
    {"some read-only, declined", true, false, IDNO, "T245", false, 1},
    {"all read-only", true, true, IDOK, "T840", false, 1},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    DB().ExecWriteSQL(1, QStringLiteral("delete from TaskEditView"), false);
    TTaskList List(DB());
    TTask* Event = StoreEvent(List, Day(2021, 6, 22, 10), Day(2021, 6, 22, 11));
    const QString Edit = Case.NothingEditable ? QString() : IDs({Event});
    // The id 12345 appears only in the whole selection and not among the editable ids, which is
    // what marks an item as read-only for TaskDelete. No such event has to exist for this.
    const QString Whole = Case.ReadOnlyLeftOut ? Edit + ",12345" : Edit;
    Prompt.Messages.clear();
    Prompt.MessageAnswers = {Case.Answer};
    EXPECT_EQ(TaskDelete(List, Edit, Whole, false), Case.Result);
    // The question about leaving out read-only items already asks for consent to delete the rest,
    // so the normal confirmation must not follow it.
    EXPECT_EQ(Prompt.Messages, QStringList{Case.Shown}) << "one question, never a second one";
    EXPECT_EQ(LiveEvents(), Case.Left);
  }
}

// A Cancel at a later series must not leave the earlier series' deletions pending in a
// transaction that nobody ends, nor report success.
TEST_F(TaskSelectionTest, CancellingAtTheSecondSeriesDeletesNothingAndLeavesNoTransactionOpen)
{
  TTaskList List(DB());
  const std::vector<TTask*> A = Series(List, "A");
  const std::vector<TTask*> B = Series(List, "B");
  const std::vector<TTask*> C = Series(List, "C");
  TToDoList ToDos(DB());
  TToDo* ToDo = ToDos.AddNew();
  ToDo->SetTitle("Stays");
  ToDo->Store(false);
  // The first series gets its answer and the second is cancelled. The third must not be asked
  // about any more, and the to-do in the selection must stay as well.
  Prompt.ChoiceAnswers = {tdtSerie, -1};
  const QString Selection = IDs({A[1], B[2], C[3]}) + ',' + QString::number(ToDo->GetidItem());
  EXPECT_FALSE(TaskDelete(List, Selection, Selection, false));
  EXPECT_EQ(Prompt.ChoiceTexts, (QStringList{"T954 A", "T954 B"}));
  EXPECT_FALSE(DB().InTransaction(1));
  // The name is taken before the database is closed. The rows are then read over a separate
  // connection, which sees committed data only: 3 series of 5 events make 15.
  const QString File = Vault.FileName();
  DB().Close();
  EXPECT_EQ(IsqlValue(File, "select count(*) from Tasks where Status=0;"), "15");
  EXPECT_EQ(IsqlValue(File, "select count(*) from ToDos;"), "1");
}

TEST_F(TaskSelectionTest, PriorityReachesTheUnchangedMembersAndCalendarEveryMemberLeavingRowsAlreadySet)
{
  TTaskList List(DB());
  const std::vector<TTask*> Tasks = Series(List);
  Tasks[4]->SetTitle("Changed on its own");
  Tasks[4]->Store(false);
  // The value 2 marks an occurrence that was changed on its own. The checks below depend on this
  // state, so the test stops here if it was not reached.
  ASSERT_EQ(Tasks[4]->FRepeating, 2);
  TTask* Single = StoreEvent(List, Day(2021, 6, 22, 10), Day(2021, 6, 22, 11));
  // This event gets the priority that is set later. It shows whether rows that already have the
  // value are left alone.
  Single->SetPriority(2);
  Single->Store(false);
  // Puts all times of change back to 2020, so that any row written afterwards can be told by a
  // newer time. Done in SQL, because storing the objects would stamp them with the current time.
  DB().ExecWriteSQL(1, QStringLiteral("update TaskEditView set LastChanged='2020-01-01 00:00:00'"), false);

  // Only the third occurrence is in the list: the others come from the vault and leave again.
  TTaskList Shown(DB());
  Shown.Load(IDs({Tasks[2], Single}));
  TaskSetPriority(IDs({Tasks[2], Single}), Shown, 2, nullptr);
  // The other members were needed to carry out the change but must not remain in a list that a
  // view may be showing.
  EXPECT_EQ(Shown.Count(), 2);
  const auto Priority = [&](TTask* Task) {
    return Number(QStringLiteral("select Priority from TaskEditView where idTask=%1").arg(Task->GetidItem()));
  };
  const auto Stamped = [&](TTask* Task) {
    return Number(QStringLiteral("select count(*) from TaskEditView where idTask=%1 and LastChanged>'2020-01-02'")
                    .arg(Task->GetidItem())) == 1;
  };
  for (int I = 0; I < 4; ++I)
  {
    EXPECT_EQ(Priority(Tasks[size_t(I)]), 2) << I;
    EXPECT_TRUE(Stamped(Tasks[size_t(I)])) << I;
  }
  EXPECT_NE(Priority(Tasks[4]), 2) << "a changed occurrence keeps its own";
  EXPECT_FALSE(Stamped(Tasks[4]));
  EXPECT_FALSE(Stamped(Single)) << "a row that had the priority is not touched";

  TCalendarList Calendars(DB());
  Calendars.LoadAll();
  TCalendar* Other = Calendars.AddNew();
  Other->SetName("Other");
  Other->Store(false);
  TaskSetCalendar(IDs({Tasks[2]}), Shown, static_cast<int32_t>(Other->GetidItem()), nullptr);
  // Unlike the priority, the calendar also reaches the occurrence changed on its own, hence five
  // rows and not four: a series stays within one calendar.
  EXPECT_EQ(Number(QStringLiteral("select count(*) from TaskEditView where Calendar=%1").arg(static_cast<int32_t>(Other->GetidItem()))),
            5) << "the changed occurrence follows its series' calendar";
  EXPECT_EQ(Shown.Count(), 2);
}

TEST_F(TaskSelectionTest, CompletionIsClampedAndStampsTheCompletedTimeAt100)
{
  const struct
  {
    int Given;
    int64_t Stored;
    // Values are held between -1 and 100: 150 becomes 100 and -5 becomes -1, while -1 itself is a
    // valid value. The completed time is set only when the stored value is 100.
    bool Completed;
  } Cases[] = {{100, 100, true}, {150, 100, true}, {40, 40, false}, {-1, -1, false}, {-5, -1, false}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Given);
    TTaskList List(DB());
    TTask* Event = StoreEvent(List, Day(2021, 6, 22, 10), Day(2021, 6, 22, 11));
    TToDoList ToDos(DB());
    TToDo* ToDo = ToDos.AddNew();
    ToDo->SetTitle("Task");
    ToDo->Store(false);
    // Events and to-dos are given in one id text; the function has to send each id to the right
    // table.
    TaskSetCompletion(DB(), IDs({Event}) + ',' + QString::number(ToDo->GetidItem()), Case.Given);
    const QString Event_ = QString::number(Event->GetidItem());
    EXPECT_EQ(Number("select Completion from TaskEditView where idTask=" + Event_), Case.Stored);
    EXPECT_EQ(Number("select count(*) from TaskEditView where Completed>'2000-01-01' and idTask=" + Event_),
              Case.Completed ? 1 : 0);
    TToDoList Read(DB());
    Read.Load(QString::number(ToDo->GetidItem()));
    // At 100 the test accepts both outcomes, the to-do being loaded or not. Below that it has to
    // be there, with the clamped value.
    if (Case.Stored == 100)
      EXPECT_LE(Read.Count(), 1);
    else
    {
      ASSERT_EQ(Read.Count(), 1);
      EXPECT_EQ(Read.Items(0)->FCompletion, Case.Stored);
    }
  }
}

TEST_F(TaskSelectionTest, SettingTheCompletionOfIdsThatNameNoToDoOpensNoTransaction)
{
  TTaskList List(DB());
  TTask* Event = StoreEvent(List, Day(2021, 6, 22, 10), Day(2021, 6, 22, 11));
  int Commits = 0;
  // The handler counts commits and refers to a local variable, so the earlier handler has to be
  // put back before the test ends.
  const auto Previous = DB().OnCommitTransaction;
  DB().OnCommitTransaction = [&](TDB&) { ++Commits; };
  // An event's id and a to-do's id that no row has.
  ToDoSetCompletion(DB(), IDs({Event}) + ",288230376151711745", 100, 0);
  ToDoSetCompletion(DB(), QString(), 100, 0);
  DB().OnCommitTransaction = Previous;
  EXPECT_EQ(Commits, 0);
  EXPECT_FALSE(DB().InTransaction(1));
}

TEST_F(TaskSelectionTest, ABusyEventInTheWayOrABusyEventOnATakenTimeIsRefused)
{
  TTaskList List(DB());
  TTask* Busy = StoreEvent(List, Day(2021, 6, 22, 10), Day(2021, 6, 22, 11));
  Busy->SetExclusive(true);
  Busy->Store(false);
  TTask* Free = StoreEvent(List, Day(2021, 6, 23, 10), Day(2021, 6, 23, 11));
  const int32_t Calendar = Busy->GetidCalendar();
  // The check works both ways. T890 appears when a busy event lies in the way, T891 when the event
  // itself is busy and the time is taken by a free one. The second case passes since the only
  // event in the way is the excluded one. Two free events may overlap without a message.
  const struct
  {
    const char* Name;
    bool BusyFlag;
    TDateTime Start, End;
    int64_t Exclude;
    QStringList Shown;
  } Cases[] = {
    {"over a busy event", false, Day(2021, 6, 22, 10, 30), Day(2021, 6, 22, 12), 0, {"T890"}},
    {"the busy event itself", true, Day(2021, 6, 22, 10, 30), Day(2021, 6, 22, 12), Busy->GetidItem(), {}},
    {"busy over a free event", true, Day(2021, 6, 23, 10, 30), Day(2021, 6, 23, 12), 0, {"T891"}},
    {"free over a free event", false, Day(2021, 6, 23, 10, 30), Day(2021, 6, 23, 12), 0, {}},
    {"busy on an empty day", true, Day(2021, 6, 24, 10), Day(2021, 6, 24, 11), 0, {}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Prompt.Messages.clear();
    EXPECT_EQ(CheckOccupied(DB(), Case.BusyFlag, false, Calendar, Case.Start, Case.End, Case.Exclude),
              Case.Shown.isEmpty());
    EXPECT_EQ(Prompt.Messages, Case.Shown);
  }
  Q_UNUSED(Free);
}

// The fifth occurrence was changed on its own and stays where it is in every case. The rule
// follows only when the master is among the moved rows; moved without it, the rule would no longer
// match the master. For this one alone the result is 0 and the stored rows stay unchanged, for a
// cancel it is -1.
TEST_F(TaskSelectionTest, MovingAnOccurrenceShiftsTheRowsTheAnswerNamesAndTheRuleOnlyWithTheMaster)
{
  const struct
  {
    const char* Name;
    int Answer;
    int Moved;  // occurrence index
    int Result;
    std::vector<int> Shifted;
    bool RuleMoves;
  } Cases[] = {
    {"this and the later ones of the third", tdtFollowing, 2, tdtFollowing, {2, 3}, false},
    {"the whole series", tdtSerie, 2, tdtSerie, {0, 1, 2, 3}, true},
    {"the master and the later ones", tdtFollowing, 0, tdtFollowing, {0, 1, 2, 3}, true},
    {"this one alone", tdtThis, 2, 0, {}, false},
    {"cancelled", -1, 2, -1, {}, false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    DB().ExecWriteSQL(1, QStringLiteral("delete from TaskEditView"), false);
    TTaskList List(DB());
    const std::vector<TTask*> Tasks = Series(List);
    Tasks[4]->SetTitle("Changed on its own");
    Tasks[4]->Store(false);
    std::vector<TDateTime> Before;
    for (TTask* Task : Tasks)
      Before.push_back(Task->FStartTime);
    // Reads the rule through a new list each time, so the comparison is between stored values
    // before and after the move.
    const auto RuleStart = [&] {
      TTaskList Masters(DB());
      Masters.Load(IDs({Tasks[0]}));
      Masters.Items(0)->GetRepeatInfo().Load();
      return Masters.Items(0)->GetRepeatInfo().GetStartDate();
    };
    const TDateTime RuleBefore = RuleStart();
    TTask* Moved = Tasks[size_t(Case.Moved)];
    Prompt.ChoiceAnswers = {Case.Answer};
    Prompt.ChoiceTexts.clear();
    // A day and two hours later, an hour longer.
    const double Shift = 1 + 2.0 / 24;
    EXPECT_EQ(TaskMove(*Moved, nullptr, false, IncDays(Moved->FStartTime, Shift), IncDays(Moved->FEndTime, Shift + 1.0 / 24)),
              Case.Result);
    EXPECT_EQ(Prompt.ChoiceTexts, QStringList{"T957 Series"});
    TTaskList Read(DB());
    Read.Load(IDs({Tasks[0], Tasks[1], Tasks[2], Tasks[3], Tasks[4]}));
    for (size_t I = 0; I < Tasks.size(); ++I)
    {
      const auto* Row = static_cast<TTask*>(Read.FindItem(Tasks[I]->GetidItem()));
      ASSERT_NE(Row, nullptr);
      const bool Shifted = std::find(Case.Shifted.begin(), Case.Shifted.end(), int(I)) != Case.Shifted.end();
      // Compared in milliseconds, since adding fractions such as 2/24 to a day number can leave
      // the last bits different.
      EXPECT_EQ(Row->FStartTime.ToMSecs(), IncDays(Before[I], Shifted ? Shift : 0).ToMSecs()) << I;
      EXPECT_NEAR(DaysBetween(Row->FStartTime, Row->FEndTime) * 24, Shifted ? 2.0 : 1.0, 1e-6) << I;
    }
    EXPECT_EQ(RuleStart() != RuleBefore, Case.RuleMoves);
  }
}

TEST_F(TaskSelectionTest, AChangedOccurrenceOrASingleEventMovesWithoutAQuestionAndTakesItsRemindersAlong)
{
  TTaskList List(DB());
  const std::vector<TTask*> Tasks = Series(List);
  Tasks[1]->SetTitle("Changed on its own");
  Tasks[1]->Store(false);
  TTask* Single = StoreEvent(List, Day(2021, 6, 22, 10), Day(2021, 6, 22, 11));
  Single->GetReminder().SetTime(Day(2021, 6, 22, 9, 45));
  // Both kinds have no series left to ask about. The result 0 is the same as for an occurrence
  // moved alone.
  for (TTask* Task : {Tasks[1], Single})
  {
    EXPECT_EQ(TaskMove(*Task, nullptr, false, IncDays(Task->FStartTime, 1), IncDays(Task->FEndTime, 1)), 0);
  }
  EXPECT_TRUE(Prompt.ChoiceTexts.isEmpty());
  // The reminder was 15 minutes before the start and keeps that distance after the move of one
  // day.
  EXPECT_EQ(Single->GetReminder().GetTime(), Day(2021, 6, 23, 9, 45));
}

TEST_F(TaskSelectionTest, UndoPutsBackTheRowsRemindersAndRuleADeleteASetFieldOrAMoveChanged)
{
  // Everything of the events an undo has to bring back, LastChanged aside (the undo stamps it).
  const auto State = [&] {
    return DB().ReadFieldAsUTF8String(QStringLiteral(
             "select list(R, ';') from (select idTask||'|'||idParent||'|'||Status||'|'||Repeating||'|'||Priority||'|'||"
             "StartTime||'|'||EndTime as R from TaskEditView order by idTask)")) +
           u'#' +
           DB().ReadFieldAsUTF8String(QStringLiteral(
             "select list(R, ';') from (select idTask||'|'||ShowTime as R from ReminderEditView order by idTask)")) +
           u'#' + DB().ReadFieldAsUTF8String(QStringLiteral(
             "select list(idTask||'|'||StartDate||'|'||RepeatEndType||'|'||coalesce(EndDate, ''), ';') from RepeatInfo")) + u'#' +
           DB().ReadFieldAsUTF8String(QStringLiteral(
             "select list(R, ';') from (select idToDo||'|'||Status||'|'||Priority||'|'||StartTime||'|'||EndTime as R "
             "from ToDoEditView order by idToDo)"));
  };
  QString ToDoID;  // a scheduled to-do, which an event list holds beside the events
  const struct
  {
    const char* Name;
    // The operations reach the undo stack in two ways. Setting a priority and moving are given it
    // as an argument, while TaskDelete gets none and can only be recorded through the list
    // registered with the stack.
    std::function<void(TTaskList&, const std::vector<TTask*>&, TTask&, TUndoStack&)> Change;
    int TrashedFirst = -1;  // an occurrence deleted alone before the change
  } Cases[] = {
    {"delete of a single event with its reminder",
     [&](TTaskList& List, const std::vector<TTask*>&, TTask& Single, TUndoStack&) {
       Prompt.MessageAnswers = {IDYES};
       const QString ID = QString::number(Single.GetidItem());
       EXPECT_TRUE(TaskDelete(List, ID, ID, false));
     }},
    {"delete of one occurrence alone",
     [&](TTaskList& List, const std::vector<TTask*>& Tasks, TTask&, TUndoStack&) {
       Prompt.ChoiceAnswers = {tdtThis};
       EXPECT_TRUE(TaskDelete(List, IDs({Tasks[2]}), IDs({Tasks[2]}), false));
     }},
    {"delete of the whole series, only one occurrence of it listed",
     [&](TTaskList&, const std::vector<TTask*>& Tasks, TTask&, TUndoStack& Stack) {
       // This list holds one occurrence of five, so the undo has to bring back rows the list never
       // showed. It also goes out of scope before Undo is called, which means the restoring cannot
       // rely on it.
       TTaskList Shown(DB());
       Stack.RegisterList(Shown);
       Shown.Load(IDs({Tasks[2]}));
       Prompt.ChoiceAnswers = {tdtSerie};
       EXPECT_TRUE(TaskDelete(Shown, IDs({Tasks[2]}), IDs({Tasks[2]}), false));
     }},
    {"delete of the whole series, an occurrence deleted alone earlier",
     [&](TTaskList& List, const std::vector<TTask*>& Tasks, TTask&, TUndoStack&) {
       Prompt.ChoiceAnswers = {tdtSerie};
       EXPECT_TRUE(TaskDelete(List, IDs({Tasks[2]}), IDs({Tasks[2]}), false));
     },
     1},
    {"delete of an occurrence and the later ones, a later one deleted alone earlier",
     [&](TTaskList& List, const std::vector<TTask*>& Tasks, TTask&, TUndoStack&) {
       Prompt.ChoiceAnswers = {tdtFollowing};
       EXPECT_TRUE(TaskDelete(List, IDs({Tasks[2]}), IDs({Tasks[2]}), false));
     },
     3},
    {"delete of the master alone, the next occurrence taking the series",
     [&](TTaskList& List, const std::vector<TTask*>& Tasks, TTask&, TUndoStack&) {
       Prompt.ChoiceAnswers = {tdtThis};
       EXPECT_TRUE(TaskDelete(List, IDs({Tasks[0]}), IDs({Tasks[0]}), false));
     }},
    {"delete of the master alone, an occurrence deleted alone earlier",
     [&](TTaskList& List, const std::vector<TTask*>& Tasks, TTask&, TUndoStack&) {
       Prompt.ChoiceAnswers = {tdtThis};
       EXPECT_TRUE(TaskDelete(List, IDs({Tasks[0]}), IDs({Tasks[0]}), false));
     },
     2},
    {"delete of an occurrence and the later ones, which ends the rule",
     [&](TTaskList& List, const std::vector<TTask*>& Tasks, TTask&, TUndoStack&) {
       Prompt.ChoiceAnswers = {tdtFollowing};
       EXPECT_TRUE(TaskDelete(List, IDs({Tasks[2]}), IDs({Tasks[2]}), false));
     }},
    {"delete of a scheduled to-do shown among the events",
     [&](TTaskList& List, const std::vector<TTask*>&, TTask&, TUndoStack&) {
       Prompt.MessageAnswers = {IDYES};
       EXPECT_TRUE(TaskDelete(List, ToDoID, ToDoID, false));
     }},
    {"priority of an occurrence, reaching its series",
     [&](TTaskList& List, const std::vector<TTask*>& Tasks, TTask& Single, TUndoStack& Stack) {
       TaskSetPriority(IDs({Tasks[2], &Single}), List, 2, &Stack);
     }},
    {"priority of a scheduled to-do shown among the events",
     [&](TTaskList& List, const std::vector<TTask*>&, TTask&, TUndoStack& Stack) {
       TaskSetPriority(ToDoID, List, 2, &Stack);
     }},
    {"move of the whole series from its third occurrence",
     [&](TTaskList&, const std::vector<TTask*>& Tasks, TTask&, TUndoStack& Stack) {
       Prompt.ChoiceAnswers = {tdtSerie};
       EXPECT_EQ(TaskMove(*Tasks[2], &Stack, false, IncDays(Tasks[2]->FStartTime, 1), IncDays(Tasks[2]->FEndTime, 1)),
                 tdtSerie);
     }},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    DB().ExecWriteSQL(1, QStringLiteral("delete from TaskEditView"), false);
    TTaskList List(DB());
    const std::vector<TTask*> Tasks = Series(List);
    TTask* Single = StoreEvent(List, Day(2021, 6, 22, 10), Day(2021, 6, 22, 11));
    Single->GetReminder().SetTime(Day(2021, 6, 22, 9, 45));
    Single->Store(false);
    DB().ExecWriteSQL(1, QStringLiteral("delete from ToDoEditView"), false);
    TToDoList ToDos(DB());
    TToDo* ToDo = ToDos.AddNew();
    ToDo->SetTitle("Scheduled");
    ToDo->SetStartTime(Day(2021, 6, 22, 12));
    ToDo->SetEndTime(Day(2021, 6, 22, 13));
    ToDo->SetShowInSchedule(true);
    ToDo->Store(false);
    ToDoID = QString::number(ToDo->GetidItem());
    // Loads the to-do into the event list as an event-like item, the state the two to-do cases
    // start from. Without it they would act on an id the list does not hold.
    List.Load(ToDoID, tkToDos);
    ASSERT_NE(List.FindItem(ToDo->GetidItem()), nullptr);
    // Happens before the first state is read and before the stack exists, so undo must bring back
    // exactly this trashed row and not make it a live event.
    if (Case.TrashedFirst >= 0)
      DeleteTask(Tasks[size_t(Case.TrashedFirst)], tdtThis, false, false);
    const QString Before = State();
    ASSERT_NE(Before.section(u'#', 1, 1), QString()) << "the fixture has a stored reminder";

    TUndoStack Stack(DB());
    // Has to come before the change, or a deletion through List would leave nothing to undo.
    Stack.RegisterList(List);
    Case.Change(List, Tasks, *Single, Stack);
    const QString After = State();
    // Without this check a change that did nothing would pass the undo comparison below.
    ASSERT_NE(After, Before) << "the change reached the vault";
    ASSERT_TRUE(Stack.CanUndo());
    Stack.Undo();
    EXPECT_EQ(State(), Before);
    // Redo makes the change again the way it was made: an occurrence deleted alone stays a
    // trashed row, which keeps a rewrite of its series from making that date again.
    ASSERT_TRUE(Stack.CanRedo());
    Stack.Redo();
    EXPECT_EQ(State(), After);
  }
}

TEST_F(TaskSelectionTest, TheWeekDayCountsFromTheConfiguredFirstDay)
{
  // The first day of the week is a global setting that other code reads too, so the old value is
  // put back at the end.
  const int Saved = FirstDayOfWeek;
  // The setting counts from 0 for Monday to 6 for Sunday, the result from 1 to 7. With 2, a week
  // from Wednesday, Monday 21 June 2021 is the sixth day: Wednesday 1, Thursday 2, and so on to
  // Monday 6. The last case has a negative day number with a time of day, where rounding towards
  // zero would end up on the wrong day.
  const struct
  {
    int First;
    TDateTime Date;
    int Expected;
  } Cases[] = {
    {0, Day(2021, 6, 21), 1},  // a Monday in a week from Monday
    {0, Day(2021, 6, 27), 7},
    {6, Day(2021, 6, 27), 1},  // a Sunday in a week from Sunday
    {6, Day(2021, 6, 26), 7},
    {2, Day(2021, 6, 21), 6},
    {0, Day(1899, 12, 29, 6), 5},  // a Friday before day zero
  };
  for (const auto& Case : Cases)
  {
    FirstDayOfWeek = Case.First;
    EXPECT_EQ(DayOfTheConfiguredWeek(Case.Date), Case.Expected) << Case.First << " " << Case.Date.Value();
  }
  FirstDayOfWeek = Saved;
}

TEST_F(TaskSelectionTest, ATodoDroppedOnATimeKeepsItsLengthAndRemindersOrTakesOneSlot)
{
  // A due time keeps the length: 10:00 to 11:30 dropped at 14:00 ends at 15:30. Without one the
  // to-do takes one slot, 15 minutes for slot 2 and an hour for an unknown slot. A drop at 0:00
  // takes the whole day, so the end is the next day. With no time given, the current day of the
  // test clock is used, 15 June 2021.
  const struct
  {
    const char* Name;
    TDateTime Start, Due;
    int Slot;
    TDateTime Time;
    TDateTime NewStart, NewDue;
  } Cases[] = {
    {"no due, slot 2 at 14:00", Day(2021, 6, 20, 9), TDateTime(), 2, Day(2021, 6, 25, 14), Day(2021, 6, 25, 14),
     Day(2021, 6, 25, 14, 15)},
    {"no due, an unknown slot", Day(2021, 6, 20, 9), TDateTime(), 9, Day(2021, 6, 25, 14), Day(2021, 6, 25, 14),
     Day(2021, 6, 25, 15)},
    {"90 minutes", Day(2021, 6, 20, 10), Day(2021, 6, 20, 11, 30), 2, Day(2021, 6, 25, 14), Day(2021, 6, 25, 14),
     Day(2021, 6, 25, 15, 30)},
    {"90 minutes, earlier", Day(2021, 6, 20, 10), Day(2021, 6, 20, 11, 30), 2, Day(2021, 6, 18, 8), Day(2021, 6, 18, 8),
     Day(2021, 6, 18, 9, 30)},
    {"no dates on a whole day", TDateTime(), TDateTime(), 2, Day(2021, 6, 25), Day(2021, 6, 25), Day(2021, 6, 26)},
    {"no dates, no time: today", TDateTime(), TDateTime(), 2, TDateTime(), Day(2021, 6, 15), Day(2021, 6, 16)},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TToDoList ToDos(DB());
    TToDo* ToDo = ToDos.AddNew();
    ToDo->SetTitle("Drop");
    ToDo->SetStartTime(Case.Start);
    ToDo->SetEndTime(Case.Due);
    if (!Case.Start.IsNone())
      ToDo->GetReminder().SetTime(IncDays(Case.Start, -0.25 / 24));
    ToDo->Store(false);
    ToDoDropToTime(*ToDo, Case.Slot, Case.Time);
    TToDoList Read(DB());
    Read.Load(QString::number(ToDo->GetidItem()));
    ASSERT_EQ(Read.Count(), 1);
    EXPECT_EQ(Read.Items(0)->FStartTime.ToMSecs(), Case.NewStart.ToMSecs());
    EXPECT_EQ(Read.Items(0)->FEndTime.ToMSecs(), Case.NewDue.ToMSecs());
    EXPECT_TRUE(Read.Items(0)->GetShowInSchedule());
    if (!Case.Start.IsNone())
    {
      // The distance to the start stays at 15 minutes, whether the to-do moved forwards or back.
      EXPECT_EQ(ToDo->GetReminder().GetTime().ToMSecs(), IncDays(Case.NewStart, -0.25 / 24).ToMSecs());
    }
  }
}

TEST_F(TaskSelectionTest, ItemsDroppedOnADateKeepTheirTimesAndLengthsUnlessTheTimeIsTaken)
{
  TTaskList List(DB());
  TTask* Timed = StoreEvent(List, Day(2021, 6, 20, 10), Day(2021, 6, 20, 11, 30), "Timed");
  Timed->GetReminder().SetTime(Day(2021, 6, 20, 9, 45));
  Timed->Store(false);
  TTask* AllDay = StoreEvent(List, Day(2021, 6, 20), Day(2021, 6, 20), "All day");
  // Stored from 0:00 to 0:00 of the same day and only then made an all-day event. After the drop
  // its end is the following day, as the check below expects.
  AllDay->SetAllDay(true);
  AllDay->Store(false);
  TTask* Busy = StoreEvent(List, Day(2021, 6, 20, 8), Day(2021, 6, 20, 9), "Busy");
  Busy->SetExclusive(true);
  Busy->Store(false);
  // Lies from 8:30 to 9:00 on the target day, within the time the busy event from 8:00 to 9:00
  // would take. That event is therefore refused and stays on 20 June, while the other two are
  // still moved.
  TTask* InTheWay = StoreEvent(List, Day(2021, 6, 28, 8, 30), Day(2021, 6, 28, 9), "In the way");
  InTheWay->SetExclusive(true);
  InTheWay->Store(false);
  TTask* Unselected = StoreEvent(List, Day(2021, 6, 20, 7), Day(2021, 6, 20, 8), "Stays");

  EXPECT_NEAR(DropTasksToDate(List, IDs({Timed, AllDay, Busy}), Day(2021, 6, 28)), 0, 1e-9)
    << "the all-day event is the earliest";
  EXPECT_EQ(Prompt.Messages, QStringList{"T890"});
  TTaskList Read(DB());
  Read.Load(IDs({Timed, AllDay, Busy, Unselected}));
  const auto Times = [&](TTask* Task) {
    const auto* Row = static_cast<TTask*>(Read.FindItem(Task->GetidItem()));
    return std::pair(Row->FStartTime, Row->FEndTime);
  };
  EXPECT_EQ(Times(Timed), std::pair(Day(2021, 6, 28, 10), Day(2021, 6, 28, 11, 30)));
  EXPECT_EQ(static_cast<TTask*>(Read.FindItem(Timed->GetidItem()))->GetReminder().GetTime(), Day(2021, 6, 28, 9, 45));
  EXPECT_EQ(Times(AllDay), std::pair(Day(2021, 6, 28), Day(2021, 6, 29)));
  EXPECT_EQ(Times(Busy), std::pair(Day(2021, 6, 20, 8), Day(2021, 6, 20, 9))) << "its time was taken";
  EXPECT_EQ(Times(Unselected), std::pair(Day(2021, 6, 20, 7), Day(2021, 6, 20, 8)));
  // An empty selection gives -1, which can be told from the 0 returned above for a successful
  // drop.
  EXPECT_EQ(DropTasksToDate(List, QString(), Day(2021, 6, 28)), -1);
}

// The clipboard's event stream as another program might leave it.
class TaskClipboardTest : public TaskSelectionTest
{
protected:
  // The clipboard belongs to the whole application and not to one test, so its content is removed
  // for the tests that follow.
  ~TaskClipboardTest() override { ClearClipboard(); }
  static QByteArray ClipboardData(const QString& Format)
  {
    QByteArray Data;
    LoadFromClipboard(Data, Format);
    return Data;
  }
};

TEST_F(TaskClipboardTest, ACopyCarriesTextAndTheStreamsAndLeavesASharedCalendarsCategoryBehind)
{
  TCategoryList Categories(DB());
  TCategory* Shared = Categories.AddNew();
  Shared->SetName("Shared");
  // The type decides what happens to the category in a copy: an event in a category of this type
  // gets category 0 in the stream, one in an ordinary category keeps its number.
  Shared->SetType(ctGoogleShared);
  TCategory* Own = Categories.AddNew();
  Own->SetName("Own");
  Categories.Store(false);
  TTaskList List(DB());
  TTask* InShared = StoreEvent(List, Day(2021, 6, 20, 10), Day(2021, 6, 20, 11), "Shared one");
  InShared->GetCategory().SetidCategory(Shared->FidCategory);
  InShared->Store(false);
  TTask* InOwn = StoreEvent(List, Day(2021, 6, 21, 10), Day(2021, 6, 21, 11), "Own one");
  InOwn->GetCategory().SetidCategory(Own->FidCategory);
  InOwn->Store(false);
  TToDoList ToDos(DB());
  TToDo* ToDo = ToDos.AddNew();
  ToDo->SetTitle("To do");
  ToDo->Store(false);

  ASSERT_TRUE(TaskCopyToClipboard(DB(), IDs({InShared, InOwn}) + ',' + QString::number(ToDo->GetidItem())));
  const QString Text = ClipboardAsString();
  EXPECT_TRUE(Text.contains("Shared one") && Text.contains("Own one") && Text.contains("To do"));
  // In the text form, items are separated by a line of 25 dashes with an empty line on either
  // side.
  EXPECT_TRUE(Text.contains("\r\n\r\n" + QString(25, u'-') + "\r\n\r\n"));
  TTaskList Events(DB());
  TToDoList Read(DB());
  // Events and to-dos lie on the clipboard in two formats of their own and are read into two
  // lists. Together they must give back the three items that were copied by one id text.
  ReadTaskClipboard(ClipboardData(CF_TASK), ClipboardData(CF_TODO), Events, Read);
  ASSERT_EQ(Events.Count(), 2);
  ASSERT_EQ(Read.Count(), 1);
  const auto Category = [&](const QString& Title) {
    for (int I = 0; I < Events.Count(); ++I)
      if (Events.Items(I)->GetTitle() == Title)
        return Events.Items(I)->GetCategory().FidCategory;
    // A title that is not found gives -1, so it cannot be taken for the 0 of an event without a
    // category.
    return -1;
  };
  EXPECT_EQ(Category("Shared one"), 0);
  EXPECT_EQ(Category("Own one"), Own->FidCategory);
  EXPECT_EQ(Read.Items(0)->GetTitle(), "To do");
}

TEST_F(TaskClipboardTest, PastedEventsAreSinglesMovedToTheTargetAndOneInABusySlotIsLeftOut)
{
  TTaskList List(DB());
  const std::vector<TTask*> Tasks = Series(List);
  TTask* Later = StoreEvent(List, Day(2021, 6, 24, 15), Day(2021, 6, 24, 16, 30), "Later");
  Later->GetReminder().SetTime(Day(2021, 6, 24, 14, 45));
  Later->Store(false);
  // Busy at the place the series' third occurrence would land on.
  TTask* Busy = StoreEvent(List, Day(2021, 7, 3, 9, 30), Day(2021, 7, 3, 10, 30), "Busy");
  Busy->SetExclusive(true);
  Busy->Store(false);
  // The earliest copied event starts on 22 June at 10:00 and the target is 1 July at 9:00, so
  // everything moves by 8 days and 23 hours. The occurrence of 24 June lands on 3 July from 9:00
  // to 10:00, meets the busy event and is left out. The event of 24 June at 15:00 lands on 3 July
  // at 14:00.
  ASSERT_TRUE(TaskCopyToClipboard(DB(), IDs({Tasks[1], Tasks[3], Later})));
  const int64_t Before = LiveEvents();

  TTaskList Target(DB());
  TCategoryList Categories(DB());
  QStringList NewIDs;
  TaskPasteFromClipboard(false, false, Categories, Day(2021, 7, 1, 9), Target, 0, nullptr, NewIDs);
  EXPECT_EQ(Prompt.Messages, QStringList{"T890"});
  ASSERT_EQ(NewIDs.size(), 2);
  EXPECT_EQ(LiveEvents(), Before + 2);
  TTaskList Read(DB());
  Read.Load(NewIDs.join(','));
  ASSERT_EQ(Read.Count(), 2);
  std::vector<std::pair<TDateTime, TDateTime>> Times;
  for (int I = 0; I < Read.Count(); ++I)
  {
    TTask* Pasted = Read.Items(I);
    // Copied occurrences lose their link to the series. With the old parent they would be counted
    // and deleted along with a series they no longer belong to.
    EXPECT_EQ(Pasted->FidParent, 0);
    EXPECT_EQ(Pasted->FRepeating, 0);
    Times.emplace_back(Pasted->FStartTime, Pasted->FEndTime);
  }
  std::sort(Times.begin(), Times.end());
  // The earliest copied event (22 June 10:00) goes to 1 July 9:00, the others keep their distance.
  EXPECT_EQ(Times[0], std::pair(Day(2021, 7, 1, 9), Day(2021, 7, 1, 10)));
  EXPECT_EQ(Times[1].first.ToMSecs(), Day(2021, 7, 3, 14).ToMSecs());
  EXPECT_EQ(Times[1].second.ToMSecs(), Day(2021, 7, 3, 15, 30).ToMSecs());
}

// Pasted where no calendars are shown (a caller that gives none): an event whose calendar this
// vault lacks or cannot write to goes to the first writable calendar. It stopped the paste with
// the database's "Calendar not exists".
TEST_F(TaskClipboardTest, WithoutShownCalendarsAnEventGoesToAWritableCalendarOfTheVault)
{
  // Asked before the other calendar is made, so the number cannot be that of the calendar which is
  // removed or locked later.
  const int32_t Default = GetDefaultCalendar(DB(), 0, false);
  const struct
  {
    const char* Name;
    bool Removed;
  } Cases[] = {{"a calendar made read-only", false}, {"a calendar this vault lacks", true}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TCalendarList Calendars(DB());
    TCalendar* Elsewhere = Calendars.AddNew();
    Calendars.Store(false);
    TTaskList List(DB());
    TTask* Event = List.AddNew();
    Event->SetStartTime(Day(2021, 6, 20, 10));
    Event->SetEndTime(Day(2021, 6, 20, 11));
    Event->SetTitle(Case.Name);
    Event->FidCalendar = static_cast<int32_t>(Elsewhere->GetidItem());
    Event->Store(false);
    // Copied while the calendar still exists and can be written to. The stream therefore names a
    // calendar that is no longer usable when the paste reads it.
    ASSERT_TRUE(TaskCopyToClipboard(DB(), QString::number(Event->GetidItem())));
    if (Case.Removed)
      Calendars.DeleteItems(QString::number(Elsewhere->GetidItem()), false, false);
    else
    {
      Elsewhere->SetReadOnly(true);
      Calendars.Store(false);
    }

    TTaskList Target(DB());
    TCategoryList Categories(DB());
    QStringList NewIDs;
    TaskPasteFromClipboard(false, false, Categories, Day(2021, 7, 1, 9), Target, 0, nullptr, NewIDs);
    ASSERT_EQ(NewIDs.size(), 1);
    TTaskList Read(DB());
    Read.Load(NewIDs.front());
    ASSERT_EQ(Read.Count(), 1);
    // With no calendars given, the paste has to look for a calendar in the database itself, for
    // both the locked and the removed one.
    EXPECT_EQ(Read.Items(0)->FidCalendar, Default);
  }
}

TEST_F(TaskClipboardTest, ABadStreamIsRefusedWithAMessageAndNothingGoesIn)
{
  TTaskList List(DB());
  StoreEvent(List, Day(2021, 6, 20, 10), Day(2021, 6, 20, 11));
  ASSERT_TRUE(TaskCopyToClipboard(DB(), List.GetID()));
  const QByteArray Good = ClipboardData(CF_TASK);
  // The event's start as the stream holds it, made a date no calendar has.
  const auto Raw = [](double Value) { return QByteArray(reinterpret_cast<const char*>(&Value), sizeof Value); };
  QByteArray FarDate = Good;
  // If the stream held the time in another form, the replacement would change nothing and the case
  // would test a valid stream. The check stops the test in that event.
  ASSERT_GE(FarDate.indexOf(Raw(Day(2021, 6, 20, 10).Value())), 0);
  FarDate.replace(Raw(Day(2021, 6, 20, 10).Value()), Raw(1e300));
  // A to-do whose id names another kind, whose table keeps narrower ids.
  TToDoList ToDos(DB());
  TToDo* ToDo = ToDos.AddNew();
  ToDo->SetTitle("Milk");
  ToDo->Store(false);
  ASSERT_TRUE(TaskCopyToClipboard(DB(), QString::number(ToDo->GetidItem())));
  QByteArray ForeignID = ClipboardData(CF_TODO);
  const auto RawID = [](int64_t Value) { return QByteArray(reinterpret_cast<const char*>(&Value), sizeof Value); };
  ASSERT_GE(ForeignID.indexOf(RawID(ToDo->GetidItem())), 0);
  // The top byte of an id holds the kind of item, so this is an id with the number 1 that claims
  // to be a calendar. Everything else in the to-do's stream stays valid.
  ForeignID.replace(RawID(ToDo->GetidItem()), RawID((int64_t(itCalendar) << 56) | 1));
  const struct
  {
    const char* Name;
    QByteArray Data;
    // Cases that name no format are offered as events. Offering valid event data as to-dos checks
    // that one kind of stream is not read as the other.
    QString Format = CF_TASK;
  } Cases[] = {
    {"cut short", Good.left(Good.size() - 3)},
    {"with bytes after the items", Good + "xyz"},
    {"a count beyond the data", QByteArray::fromHex("00000000ffffff7f")},
    {"events offered as a to-do list", Good, CF_TODO},
    {"a start far beyond any date", FarDate},
    {"a to-do with the id of another kind", ForeignID, CF_TODO},
  };
  const int64_t Before = LiveEvents();
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    CopyToClipboard(Case.Data, Case.Format);
    TTaskList Target(DB());
    TCategoryList Categories(DB());
    QStringList NewIDs;
    Prompt.Messages.clear();
    TaskPasteFromClipboard(false, false, Categories, Day(2021, 7, 1, 9), Target, 0, nullptr, NewIDs);
    // Each bad stream gives exactly one message, no new ids and an unchanged number of events, so
    // nothing may be stored before the stream has been read to its end and checked.
    ASSERT_EQ(Prompt.Messages.size(), 1);
    EXPECT_TRUE(Prompt.Messages[0].startsWith("T960 "));
    EXPECT_TRUE(NewIDs.isEmpty());
    EXPECT_EQ(LiveEvents(), Before);
  }
}
}
