/*
 * Tests how a repeating task is kept in step with its rows in the database. A test stores a series
 * through its master, changes or deletes occurrences through a second list loaded from the
 * database, then regenerates, rewrites or drops the rule through a master object. The outcome is
 * read back from the tables by row counts and start days, so an edit has to be stored before the
 * rule is worked on. In the rows, Repeating is 1 for an occurrence that follows the rule and 2 for
 * a changed one.
 */
#include <gtest/gtest.h>

#include "EventTestSupport.h"
#include "TestLanguage.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskOperations.h"

using namespace ZelkTest;

// Series in the vault: one row per occurrence, the master's the first, with the rule in
// RepeatInfo; changed occurrences survive a regeneration, deleted dates stay empty.
namespace
{
class TaskSeriesTest : public EventTest
{
protected:
  // Counts the master too, because its idParent is its own id. More is appended as raw SQL after
  // the id is filled in, so it has to begin with " and ".
  int64_t Members(int64_t idMaster, const QString& More = QString())
  {
    return Number(QStringLiteral("select count(*) from Tasks where idParent=%1").arg(idMaster) + More);
  }
  // The start days of the members, in order.
  QStringList StartDays(int64_t idMaster)
  {
    // A list of its own makes the days come from the stored rows, not from objects the test has
    // already changed. Two members on one day give the same key twice.
    TTaskList Serie(DB());
    Serie.LoadSerie(idMaster);
    QStringList Days;
    for (int I = 0; I < Serie.Count(); ++I)
      Days << DateKey(Serie.Items(I)->FStartTime);
    return Days;
  }
};

TEST_F(TaskSeriesTest, AStoredWeeklySeriesIsItsMasterAndOneRowPerFurtherOccurrence)
{
  TTaskList List(DB());
  TTask* Master = StoreSeries(List, rtWeekly, 5);
  const int64_t ID = Master->GetidItem();
  EXPECT_EQ(Members(ID), 5);
  EXPECT_EQ(Members(ID, QStringLiteral(" and idTask=%1").arg(ID)), 1) << "the master is its own parent";
  EXPECT_EQ(Members(ID, " and Repeating=1"), 5);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(ID)), 1);
  EXPECT_EQ(StartDays(ID), (QStringList{"20210621", "20210628", "20210705", "20210712", "20210719"}));
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idParent=%1 and "
                                  "datediff(minute from StartTime to EndTime)=60")
                     .arg(ID)),
            5);
}

TEST_F(TaskSeriesTest, AChangedOccurrenceSurvivesRegenerationWithoutASecondOneOnItsDate)
{
  TTaskList List(DB());
  TTask* Master = StoreSeries(List, rtWeekly, 4);
  const int64_t ID = Master->GetidItem();
  {
    // This list is gone before the regeneration, which therefore has to find the change in the
    // stored row.
    TTaskList Serie(DB());
    Serie.LoadSerie(ID);
    TTask* Third = Serie.Items(2);
    Third->SetTitle("Moved to the afternoon");
    // Times count in days, so 4.0 / 24 is four hours and the occurrence stays on 5 July.
    Third->SetStartTime(Third->FStartTime + 4.0 / 24);
    Third->Store(false);
  }
  // Going from 4 to 5 occurrences adds 19 July. A sixth row would mean that 5 July had been filled
  // again beside the changed occurrence.
  Master->GetRepeatInfo().SetOccurCount(5);
  Regenerate(*Master);
  EXPECT_EQ(Members(ID), 5);
  EXPECT_EQ(Members(ID, " and Repeating=2"), 1);
  EXPECT_EQ(StartDays(ID), (QStringList{"20210621", "20210628", "20210705", "20210712", "20210719"}));
}

// A changed occurrence stands for the date it was made for: moved to another day, that date
// gets no new occurrence and the day it moved to keeps its own.
TEST_F(TaskSeriesTest, AnOccurrenceMovedToAnotherDayKeepsItsOriginalDateThroughRegeneration)
{
  const struct
  {
    const char* Name;
    double Move;  // days the third occurrence (23 June) moves
    // Expected start days after regeneration, sorted, with a shared day listed twice. Moving by 1
    // takes 23 June to the 24th, which then appears twice while the 23rd is missing; moving by 10
    // gives 3 July.
    QStringList Days;
  } Cases[] = {
    {"to the next occurrence's day", 1, {"20210621", "20210622", "20210624", "20210624", "20210625"}},
    {"back before the second", -1.5, {"20210621", "20210621", "20210622", "20210624", "20210625"}},
    {"past the end of the series", 10, {"20210621", "20210622", "20210624", "20210625", "20210703"}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Each case stores its own series, and the checks select by its id, so rows left by earlier
    // cases don't count.
    TTaskList List(DB());
    TTask* Master = StoreSeries(List, rtDaily, 5);  // 21 to 25 June
    const int64_t ID = Master->GetidItem();
    {
      TTaskList Serie(DB());
      Serie.LoadSerie(ID);
      TTask* Third = Serie.Items(2);
      Third->SetStartTime(Third->FStartTime + Case.Move);
      Third->Store(false);
    }
    Regenerate(*Master);
    EXPECT_EQ(Members(ID), 5);
    EXPECT_EQ(Members(ID, " and Repeating=2"), 1);
    EXPECT_EQ(StartDays(ID), Case.Days);
  }
}

TEST_F(TaskSeriesTest, DeletingTheRuleKeepsTheMasterAndTheChangedOccurrences)
{
  TTaskList List(DB());
  TTask* Master = StoreSeries(List, rtWeekly, 4);
  const int64_t ID = Master->GetidItem();
  {
    TTaskList Serie(DB());
    Serie.LoadSerie(ID);
    Serie.Items(1)->SetTitle("Changed");
    Serie.Items(1)->Store(false);
  }
  Master->GetRepeatInfo().Delete(false);
  // Of the four weekly rows, the master and the retitled 28 June remain; the two untouched
  // occurrences go with the rule.
  EXPECT_EQ(Members(ID), 2);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(ID)), 0);
  // The rule object held by the master is emptied as well, not just its row.
  EXPECT_TRUE(Master->GetRepeatInfo().GetStartDate().IsNone());
}

TEST_F(TaskSeriesTest, ExceptionsPairChangedOccurrencesWithUncoveredDatesAndKeepDeletedDatesEmpty)
{
  TTaskList List(DB());
  TTask* Master = StoreSeries(List, rtWeekly, 5);
  const int64_t ID = Master->GetidItem();
  {
    TTaskList Serie(DB());
    Serie.LoadSerie(ID);
    // The second moves to Tuesday (a changed one, no longer on its date); the fourth goes.
    TTask* Second = Serie.Items(1);
    Second->SetStartTime(Second->FStartTime + 1);
    Second->Store(false);
    // Removes only 12 July, leaving four rows for a rule that still yields five dates.
    DeleteTask(Serie.Items(3), tdtThis, false, false);
  }
  TTaskList Fresh(DB());
  Fresh.LoadSerie(ID);
  TTask* Loaded = static_cast<TTask*>(Fresh.FindItem(ID));
  ASSERT_NE(Loaded, nullptr);
  TTaskRepeatInfo& Rule = Loaded->GetRepeatInfo();
  // Compares the rule's dates with the stored rows. The map is keyed by the original date as
  // yyyymmdd; its value is the changed task standing for that date, or null where the occurrence
  // was deleted.
  Rule.LoadToExceptions();
  std::map<QString, TTask*>& Exceptions = Rule.GetExceptions();
  ASSERT_EQ(Exceptions.size(), 2u);
  ASSERT_TRUE(Exceptions.contains("20210628"));
  ASSERT_NE(Exceptions["20210628"], nullptr);
  EXPECT_EQ(DateKey(Exceptions["20210628"]->FStartTime), "20210629");
  // The key has to be checked first: operator[] inserts a null entry for a missing key, so the
  // null check below would pass even if the deleted date had not been recorded.
  ASSERT_TRUE(Exceptions.contains("20210712"));
  EXPECT_EQ(Exceptions["20210712"], nullptr);

  // Writing the series back from the map has to keep 29 June in place of the 28th and must not
  // recreate 12 July.
  Rule.StoreFromExceptions(false);
  EXPECT_EQ(StartDays(ID), (QStringList{"20210621", "20210629", "20210705", "20210719"}));
}

TEST_F(TaskSeriesTest, ARuleRowWithInterval0ReadsAsInterval1)
{
  TTaskList List(DB());
  TTask* Master = StoreSeries(List, rtWeekly, 3);
  // Sets the interval directly in the table, behind the back of the loaded master, hence the fresh
  // list below.
  DB().ExecWriteSQL(1, QStringLiteral("update RepeatInfo set Number=0 where idTask=%1").arg(Master->GetidItem()),
                    false);
  TTaskList Fresh(DB());
  Fresh.LoadSerie(Master->GetidItem());
  TTask* Loaded = static_cast<TTask*>(Fresh.FindItem(Master->GetidItem()));
  Loaded->GetRepeatInfo().Load();
  EXPECT_EQ(Loaded->GetRepeatInfo().GetNumber(), 1);
  EXPECT_EQ(Loaded->GetRepeatInfo().DateCount(), 3);
}

TEST_F(TaskSeriesTest, ARegenerationThatFailsRollsItsOwnTransactionBack)
{
  TTestLanguage Language({3452}, {{3451, "T3451 %s %d"}});
  TTaskList List(DB());
  TTask* Master = StoreSeries(List, rtWeekly, 3);
  const int64_t ID = Master->GetidItem();
  // An occurrence's title that its column cannot hold fails the regeneration half-way.
  Master->FSubjectHTML = QString(600, u'x');
  // Asking for 6 instead of 3 tells the outcomes apart: three rows at the end can only be the old
  // series, neither a finished regeneration nor a deletion left without its new rows.
  Master->GetRepeatInfo().SetOccurCount(6);
  EXPECT_THROW(Master->GetRepeatInfo().Store(false), ETaskValueTooLong);
  EXPECT_FALSE(DB().InTransaction(1)) << "the transaction is not left open";
  EXPECT_EQ(Members(ID), 3) << "the deleted occurrences are back";
}
}
