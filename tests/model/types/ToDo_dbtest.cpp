/*
 * Checks single to-dos against a test database: what the setters make of a value, what Store
 * writes and what a fresh list reads back. A whole-day due date is kept as the midnight after it,
 * so many expected end times lie one day past the due date. Completion acts on other to-dos of the
 * same list, and storing a completed repeating to-do creates its successor in the vault. The
 * repeat tests therefore look for the new row there after Store. The fixture fixes the clock and
 * restores the static to-do options after each test.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <functional>

#include "ModelTestRows.h"
#include "TestDevices.h"
#include "ToDoTestSupport.h"
#include "model/items/Attachment.h"
#include "model/items/Template.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"

using namespace ZelkTest;

// To-dos: due dates and their whole-day form, the start and end rules, completion of subtrees
// and its roll-up, floating to-dos, the row, the stream form and the successors of completed
// repeating to-dos.
namespace
{
// A value longer than its column is refused with a message that names it, before anything is
// written: the engine's own error would name neither.
TEST_F(ToDoTest, ATitleLocationOrTagsLongerThanTheirColumnAreRefusedWithAMessageAndNothingIsWritten)
{
  // The pattern takes the column's name and its limit, so a title gives "T3454 T3452 500". Text
  // 1926 is listed as well because the successful Store at the end puts the to-do into the default
  // list, whose name is built from it.
  ZelkTest::TTestLanguage Texts({1926, 3452, 3453, 3455}, {{3454, "T3454 %s %d"}});
  const struct
  {
    const char* Name;
    std::function<void(TToDo&)> Set;
    const char* Expected;
  } Cases[] = {
    {"a title of 501 bytes", [](TToDo& T) { T.SetTitle(QString(167, u'\u6f22')); }, "T3454 T3452 500"},
    {"a location of 121 bytes", [](TToDo& T) { T.SetLocation(QString(121, u'x')); }, "T3454 T3453 120"},
    {"tags of 302 bytes", [](TToDo& T) { T.SetTags(QString(151, u'\u00e4')); }, "T3454 T3455 300"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TToDoList List(DB());
    TToDo* ToDo = List.AddNew();
    // Gives the to-do a valid title first, so that in the cases for location and tags a single
    // value is too long.
    ToDo->SetTitle("fits");
    Case.Set(*ToDo);
    try
    {
      ToDo->Store(false);
      ADD_FAILURE() << "stored";
    }
    catch (const ETaskValueTooLong& Error)
    {
      EXPECT_EQ(Error.Message(), Case.Expected);
    }
    EXPECT_EQ(Number(QStringLiteral("select count(*) from ToDos where idToDo=%1").arg(ToDo->GetidItem())), 0);
    EXPECT_FALSE(DB().InTransaction(1));
    EXPECT_TRUE(ToDo->GetModified());
  }
  // Exactly as long as the columns: stored.
  TToDoList List(DB());
  // The limits are inclusive, and for the tags they count bytes: 150 characters of two bytes are
  // exactly 300.
  TToDo* ToDo = List.AddNew();
  ToDo->SetTitle(QString(500, u'x'));
  ToDo->SetLocation(QString(120, u'x'));
  ToDo->SetTags(QString(150, u'\u00e4'));
  ToDo->Store(false);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from ToDos where idToDo=%1").arg(ToDo->GetidItem())), 1);
}

TEST_F(ToDoTest, AWholeDayDueDateIsStoredAsTheFollowingMidnight)
{
  // Due is what a user sets and sees, StoredEnd what the EndTime column holds. A due date at
  // midnight is taken as a whole day, so 10 May becomes 11 May 00:00. One with a time is kept as
  // it is, and an empty one stays empty.
  const struct
  {
    const char* Name;
    TDateTime Due;
    TDateTime StoredEnd;
  } Cases[] = {
    {"a whole day", Day(2021, 5, 10), Day(2021, 5, 11)},
    {"a due time", Day(2021, 5, 10, 15, 30), Day(2021, 5, 10, 15, 30)},
    {"no due date", TDateTime(), TDateTime()},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TToDoList List(DB());
    TToDo* ToDo = List.AddNew();
    ToDo->SetDueDate(Case.Due);
    // The getter has to undo the shift both before the store and after loading; otherwise a due
    // date would wander by a day with each round.
    EXPECT_EQ(ToDo->GetDueDate(), Case.Due);
    ToDo->Store(false);
    EXPECT_EQ(StoredTime("EndTime", ToDo->GetidItem()), Case.StoredEnd);
    TToDoList Loaded(DB());
    Loaded.Load(QString::number(ToDo->GetidItem()));
    ASSERT_EQ(Loaded.Count(), 1);
    EXPECT_EQ(Loaded.Items(0)->GetDueDate(), Case.Due);
  }
}

TEST_F(ToDoTest, ADueDateNeverLiesBeforeTheStart)
{
  // SetEndTime takes the stored form, not the due date. An end at midnight is whole-day and is
  // raised to the midnight after the start's day: with a start on 10 May 9:00, 8 May becomes 11
  // May, which is due on the 10th. An end with a time is raised to the start itself, from 8:00 to
  // 9:00. Without a start there is nothing to hold it.
  const struct
  {
    const char* Name;
    TDateTime Start;
    TDateTime End;
    TDateTime Expected;
  } Cases[] = {
    {"a whole day before the start's day", Day(2021, 5, 10, 9), Day(2021, 5, 8), Day(2021, 5, 11)},
    {"a time before the start", Day(2021, 5, 10, 9), Day(2021, 5, 10, 8), Day(2021, 5, 10, 9)},
    {"a whole day after the start", Day(2021, 5, 10, 9), Day(2021, 5, 13), Day(2021, 5, 13)},
    {"no start", TDateTime(), Day(2021, 5, 8), Day(2021, 5, 8)},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TToDoList List(DB());
    TToDo* ToDo = List.AddNew();
    ToDo->SetStartTime(Case.Start);
    ToDo->SetEndTime(Case.End);
    EXPECT_EQ(ToDo->FEndTime, Case.Expected);
  }

  // A start moved onto a whole-day due date takes the due date along.
  TToDoList List(DB());
  TToDo* ToDo = List.AddNew();
  ToDo->SetDueDate(Day(2021, 5, 10));
  // The whole-day end is 11 May 00:00, so a start at 9:00 on 10 May still lies before it and the
  // due date remains the 10th. With a time in its start, the to-do no longer counts as all-day.
  ToDo->SetStartTime(Day(2021, 5, 10, 9));
  EXPECT_EQ(ToDo->GetDueDate(), Day(2021, 5, 10));
  EXPECT_TRUE(ToDo->GetAllDay() == false);
}

TEST_F(ToDoTest, FloatingAndScheduleSwitchesNeedDates)
{
  TToDoList List(DB());
  TToDo* ToDo = List.AddNew();
  // Neither setter throws or reports anything when the dates are missing; the switch just stays
  // off. Code that wants them on has to set the dates first.
  ToDo->SetFloating(true);
  ToDo->SetShowInSchedule(true);
  EXPECT_FALSE(ToDo->GetFloating()) << "floating needs a due date";
  EXPECT_FALSE(ToDo->GetShowInSchedule()) << "the schedule needs a start or a due date";
  ToDo->SetDueDate(Day(2021, 6, 20));
  ToDo->SetFloating(true);
  ToDo->SetShowInSchedule(true);
  EXPECT_TRUE(ToDo->GetFloating());
  EXPECT_TRUE(ToDo->GetShowInSchedule());
  // Without a start, the calendar shows the to-do on its due day, from that midnight to the next.
  EXPECT_EQ(ToDo->GetCalendarStartTime(), Day(2021, 6, 20));
  EXPECT_EQ(ToDo->GetCalendarEndTime(), Day(2021, 6, 21));
  // This to-do never had a start, so removing the end takes away its last date and with it the
  // place in the schedule.
  ToDo->SetEndTime(TDateTime());
  EXPECT_FALSE(ToDo->GetFloating()) << "removing the due date ends floating";
  EXPECT_FALSE(ToDo->GetShowInSchedule());
}

TEST_F(ToDoTest, AnOverdueFloatingToDoIsDueTodayAfterTheNextStore)
{
  // Today is 15 June. The date moves by whole days and keeps its time, so 13 June 15:30 becomes 15
  // June 15:30. A start moves by the same distance: 12 June 8:00 goes two days on to 14 June 8:00.
  // A due time later today is not overdue and stays.
  const struct
  {
    const char* Name;
    TDateTime Start;
    TDateTime Due;
    int Completion;
    TDateTime ExpectedStart;
    TDateTime ExpectedDue;
  } Cases[] = {
    {"due two days ago", TDateTime(), Day(2021, 6, 13), -1, TDateTime(), Day(2021, 6, 15)},
    {"due two days ago at 15:30", TDateTime(), Day(2021, 6, 13, 15, 30), 50, TDateTime(), Day(2021, 6, 15, 15, 30)},
    {"start and due move together", Day(2021, 6, 12, 8), Day(2021, 6, 13), -1, Day(2021, 6, 14, 8), Day(2021, 6, 15)},
    {"completed", TDateTime(), Day(2021, 6, 13), 100, TDateTime(), Day(2021, 6, 13)},
    {"due today at a later time", TDateTime(), Day(2021, 6, 15, 18), -1, TDateTime(), Day(2021, 6, 15, 18)},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TToDoList List(DB());
    TToDo* ToDo = List.AddNew();
    ToDo->SetStartTime(Case.Start);
    ToDo->SetDueDate(Case.Due);
    ToDo->SetCompletion(Case.Completion);
    // Floating is still off at this first store, so the overdue dates reach the vault unchanged.
    ToDo->Store(false);
    // Floating is switched on in the vault, as another device would.
    WriteRow(DB(), "update ToDoEditView set Floating=1 where idToDo=:P0",
             [&](TSQL& SQL) { SQL.Params(0).SetAsInt64(ToDo->GetidItem()); });
    TToDoList Loaded(DB());
    Loaded.LoadFloating();
    TToDo* Read = static_cast<TToDo*>(Loaded.FindItem(ToDo->GetidItem()));
    // LoadFloating leaves completed to-dos out, so that case ends here and its expected dates are
    // not compared.
    ASSERT_EQ(Read != nullptr, Case.Completion < 100);
    if (!Read)
      continue;
    // The test sets nothing on the loaded to-do; the shift alone has to reach the row, where the
    // start is checked.
    Read->Store(false);
    EXPECT_EQ(StoredTime("StartTime", ToDo->GetidItem()), Case.ExpectedStart);
    EXPECT_EQ(Read->GetDueDate(), Case.ExpectedDue);
  }
}

TEST_F(ToDoTest, CompletionIsClampedAndCompletesOrReopensAWholeSubtree)
{
  TToDoList List(DB());
  TToDo* Parent = StoreToDo(List, "parent");
  TToDo* Child = StoreToDo(List, "child", Parent->GetidItem());
  TToDo* Grandchild = StoreToDo(List, "grandchild", Child->GetidItem());
  TToDo* Other = StoreToDo(List, "other");

  // 150 is cut to 100, and both 100 and 0 are passed down through all levels below the to-do. The
  // unrelated to-do in the same list keeps its -1.
  Parent->SetCompletion(150);
  EXPECT_EQ(Parent->FCompletion, 100);
  EXPECT_EQ(Child->FCompletion, 100);
  EXPECT_EQ(Grandchild->FCompletion, 100);
  EXPECT_EQ(Other->FCompletion, -1);
  Parent->SetCompletion(0);
  EXPECT_EQ(Child->FCompletion, 0);
  EXPECT_EQ(Grandchild->FCompletion, 0);
  Other->SetCompletion(-5);
  EXPECT_EQ(Other->FCompletion, -1);
  // Values between the two ends stay with the to-do they were set on; passing 40 down would
  // overwrite what the grandchild says about itself.
  Child->SetCompletion(40);
  EXPECT_EQ(Grandchild->FCompletion, 0) << "a partial completion is the to-do's own";
}

TEST_F(ToDoTest, WithRollUpAParentTakesTheMeanOfItsSubToDos)
{
  TToDoOptions::CompletionRollUp = true;
  // An untracked sub-to-do counts as 0 once another one is tracked: (100 + 50 + 0) / 3 = 50, while
  // -1 taken literally would give 149 / 3. If none is tracked there is no mean to take and the
  // parent keeps its own 30. A single 99 stays 99 and does not complete the parent.
  const struct
  {
    const char* Name;
    std::vector<int> Children;
    int Expected;
  } Cases[] = {
    {"100, 50 and -1", {100, 50, -1}, 50},
    {"all untracked", {-1, -1}, 30},
    {"one at 99", {99}, 99},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TToDoList List(DB());
    TToDo* Parent = List.AddNew();
    Parent->SetCompletion(30);
    std::vector<TToDo*> Children;
    // All sub-to-dos are attached before any completion is set. Otherwise the first one at 100
    // would for a moment be the whole mean and complete the parent.
    for (size_t I = 0; I < Case.Children.size(); ++I)
    {
      TToDo* Child = List.AddNew();
      Child->SetidParent(Parent->GetidItem());
      Children.push_back(Child);
    }
    for (size_t I = 0; I < Children.size(); ++I)
      Children[I]->SetCompletion(Case.Children[I]);
    EXPECT_EQ(Parent->FCompletion, Case.Expected);
  }
}

TEST_F(ToDoTest, WithoutRollUpAnOpenSubToDoReopensItsCompletedParent)
{
  // CompletionRollUp is not set here, so the test runs with the value the program starts with.
  TToDoList List(DB());
  TToDo* Parent = List.AddNew();
  Parent->SetCompletion(100);
  TToDo* Child = List.AddNew();
  // Attaching is enough: the new sub-to-do is untracked and therefore open, and a completed parent
  // falls from 100 to 0 at once, without a store.
  Child->SetidParent(Parent->GetidItem());
  EXPECT_EQ(Parent->FCompletion, 0);
}

TEST_F(ToDoTest, EveryFieldOfTheRowReadsBackAndANewToDoJoinsTheDefaultList)
{
  TToDoList List(DB());
  TToDo* ToDo = List.AddNew();
  ToDo->SetTitleHTML("<b>Call</b> Anna");
  // 1990 + 20 * 2 = 2030 bytes in UTF-8 from 2010 characters: a text past 2000 bytes has to come
  // back whole.
  ToDo->SetText(QString(1990, u'x') + QString(20, u'\u00e9'));
  ToDo->SetStartTime(Day(2021, 6, 16, 9));
  // The due date has to be set before the schedule and floating switches below, which do nothing
  // without a date. It lies after the clock's day, so floating does not move it when the to-do is
  // stored.
  ToDo->SetDueDate(Day(2021, 6, 18));
  ToDo->SetLocation("Office");
  ToDo->SetPriority(2);
  ToDo->SetCompletion(40);
  ToDo->SetShowInSchedule(true);
  ToDo->SetFloating(true);
  ToDo->SetFollowUpID(987654321);
  ToDo->SetExpanded(false);
  ToDo->SetTags("work");
  ToDo->Store(false);
  // The list is chosen during Store and written back into the item, so the id can be used for
  // loading right away.
  EXPECT_NE(ToDo->GetidList(), 0);
  EXPECT_EQ(DB().ReadFieldAsUTF8String("select Name from ToDoListEditView where idToDoList=:P0", ToDo->GetidList()),
            "T1926 1");

  TToDoList Loaded(DB());
  Loaded.LoadList(ToDo->GetidList());
  ASSERT_EQ(Loaded.Count(), 1);
  TToDo* Read = Loaded.Items(0);
  EXPECT_EQ(Read->GetSubjectHTML(), "<b>Call</b> Anna");
  EXPECT_EQ(Read->FSubject, "Call Anna");
  EXPECT_EQ(Read->FText, ToDo->FText);
  EXPECT_EQ(Read->FStartTime, Day(2021, 6, 16, 9));
  EXPECT_EQ(Read->GetDueDate(), Day(2021, 6, 18));
  EXPECT_EQ(Read->FLocation, "Office");
  EXPECT_EQ(Read->FPriority, 2);
  EXPECT_EQ(Read->FCompletion, 40);
  EXPECT_TRUE(Read->GetShowInSchedule());
  EXPECT_TRUE(Read->GetFloating());
  EXPECT_EQ(Read->GetFollowUpID(), 987654321);
  EXPECT_FALSE(Read->GetExpanded());
  EXPECT_EQ(Read->GetTags(), "work");
  EXPECT_EQ(Read->GetidList(), ToDo->GetidList());
  // A to-do just read from its row must not count as changed.
  EXPECT_FALSE(Read->GetModified());

  // The follow-up id can be anything the to-do was given; no item with that id has to exist for
  // the search to find the to-do.
  TToDoList FollowUps(DB());
  FollowUps.LoadFollowUpFor(987654321);
  EXPECT_EQ(FollowUps.Count(), 1);
}

// The calendar's list holds scheduled to-dos beside its events; a to-do changed there is
// written into its own row, never into the event its list stored last.
TEST_F(ToDoTest, AScheduledToDoChangedInTheCalendarsListIsStoredInItsOwnRow)
{
  TToDoList ToDos(DB());
  TToDo* Stored = ToDos.AddNew();
  Stored->SetTitle("Call back");
  Stored->SetStartTime(Day(2021, 6, 15, 15));
  Stored->SetShowInSchedule(true);
  Stored->Store(false);
  TTaskList Seed(DB());
  TTask* Event = Seed.AddNew();
  Event->SetTitle("Dentist");
  Event->SetStartTime(Day(2021, 6, 15, 11));
  Event->SetEndTime(Day(2021, 6, 15, 12));
  Event->Store(false);

  TTaskList Calendar(DB());
  // Loads by kind, not by id, so events and scheduled to-dos end up in one list.
  Calendar.Load(tkEvents | tkToDos);
  ASSERT_EQ(Calendar.Count(), 2);
  // The order of the two items is not taken for granted: they are swapped if needed, so that the
  // event is at 0 and the to-do at 1 for the steps below.
  TBaseTask* Loaded[2] = {Calendar.Items(0), Calendar.Items(1)};
  if (!dynamic_cast<TToDo*>(Loaded[1]))
    std::swap(Loaded[0], Loaded[1]);
  ASSERT_NE(dynamic_cast<TToDo*>(Loaded[1]), nullptr);
  // The event first, so that the list's statements were used last for it.
  Loaded[0]->SetPriority(2);
  Loaded[0]->Store(false);
  Loaded[1]->SetCompletion(100);
  Loaded[1]->SetTitle("Called back");
  Loaded[1]->Store(false);

  // Had the to-do been written through the statement last used for the event, this title would
  // read "Called back". The final count also shows that the to-do was not inserted as a second
  // event.
  EXPECT_EQ(DB().ReadFieldAsUTF8String("select Title from TaskEditView where idTask=:P0", Event->GetidItem()),
            "Dentist");
  EXPECT_EQ(DB().ReadFieldAsUTF8String("select Title from ToDoEditView where idToDo=:P0", Stored->GetidItem()),
            "Called back");
  EXPECT_EQ(Number(QStringLiteral("select Completion from ToDoEditView where idToDo=%1").arg(Stored->GetidItem())),
            100);
  EXPECT_EQ(Number("select count(*) from TaskEditView"), 1);
}

TEST_F(ToDoTest, TheStreamFormCarriesTheToDoFieldsAndTheRule)
{
  TToDoList List(DB());
  TToDo* ToDo = List.AddNew();
  ToDo->SetTitle("Stream");
  ToDo->SetDueDate(Day(2021, 6, 20));
  // The list id needs no list behind it, because neither to-do is stored; the number just has to
  // pass through the stream.
  ToDo->SetidList(77);
  ToDo->SetShowInSchedule(true);
  ToDo->SetExpanded(false);
  ToDo->SetFollowUpID(42);
  ToDo->GetRepeatInfo().SetStartDate(Day(2021, 6, 20));
  ToDo->GetRepeatInfo().SetRepeatType(rtWeekly);
  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  ToDo->StoreToStream(Stream);
  Stream.seek(0);
  TToDoList Other(DB());
  TToDo* Read = Other.AddNew();
  Read->LoadFromStream(Stream);
  EXPECT_EQ(Read->FSubject, "Stream");
  EXPECT_EQ(Read->GetDueDate(), Day(2021, 6, 20));
  EXPECT_EQ(Read->GetidList(), 77);
  EXPECT_TRUE(Read->GetShowInSchedule());
  EXPECT_FALSE(Read->GetExpanded());
  EXPECT_EQ(Read->GetFollowUpID(), 42);
  EXPECT_EQ(Read->GetRepeatInfo().GetRepeatType(), rtWeekly);
  EXPECT_EQ(Read->GetRepeatInfo().GetStartDate(), Day(2021, 6, 20));
  // Reading must end exactly where writing did. A reader that stops early or runs on would put
  // whatever follows in the stream out of step.
  EXPECT_EQ(Stream.pos(), Stream.size());
}

TEST_F(ToDoTest, ATemplateSetsTimesFromTodaysMidnightAndItsRule)
{
  // Times are minutes from today's midnight: 540 is 9:00 and 1020 is 17:00. 1440 minutes from 0:00
  // give 16 June 00:00, which for a to-do means due on 15 June as a whole day. An end without a
  // start is allowed and leaves the start empty.
  const struct
  {
    const char* Name;
    QString Lines;
    TDateTime Start;
    TDateTime End;
  } Cases[] = {
    {"start 540 for 60 minutes", "StartTime=540\nDuration=60", Day(2021, 6, 15, 9), Day(2021, 6, 15, 10)},
    {"ending at midnight is due that day", "StartTime=0\nDuration=1440", Day(2021, 6, 15), Day(2021, 6, 16)},
    {"an end alone", "EndTime=1020", TDateTime(), Day(2021, 6, 15, 17)},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTemplate Template(nullptr);
    // The rule comes from the same name=value lines, where RepeatType 1 is read as weekly.
    // StartDate is a day count from 1899-12-30, so 44362 is 15 June 2021.
    Template.FText.SetText(Case.Lines +
                           "\nTitle=From template\nCompletion=20\nFloating=1\n"
                           "RepeatInfo.RepeatType=1\nRepeatInfo.StartDate=44362\nRepeatInfo.RepeatEndType=0\n"
                           "RepeatInfo.OccurCount=3\nRepeatInfo.Regenerate=2");
    TToDoList List(DB());
    TToDo* ToDo = List.AddNew();
    // An earlier due date is set on purpose: the template has to replace it, not merely fill empty
    // fields.
    ToDo->SetDueDate(Day(2021, 1, 1));
    ToDo->Assign(Template);
    EXPECT_EQ(ToDo->FStartTime, Case.Start);
    EXPECT_EQ(ToDo->FEndTime, Case.End);
    EXPECT_EQ(ToDo->FSubject, "From template");
    EXPECT_EQ(ToDo->FCompletion, 20);
    EXPECT_TRUE(ToDo->GetFloating());
    EXPECT_EQ(ToDo->GetRepeatInfo().GetRepeatType(), rtWeekly);
    EXPECT_EQ(ToDo->GetRepeatInfo().GetOccurCount(), 3);
    EXPECT_EQ(ToDo->GetRepeatInfo().FRegenerate, 2);
  }
}

// Adds helpers that make a repeating to-do and find its successor. They are tied together by the
// title "Repeating", which both to-dos carry and sub-to-dos must not.
class ToDoRepeatTest : public ToDoTest
{
protected:
  // A stored to-do due on Due with a rule of that kind from Due, stored with it.
  TToDo* StoreRepeating(TToDoList& List, TDateTime Due, TRepeatType Type, int Count, int Regenerate = 0)
  {
    TToDo* ToDo = List.AddNew();
    ToDo->SetTitle("Repeating");
    ToDo->SetDueDate(Due);
    // The rule belongs to the to-do and is reached by reference; storing the to-do writes the rule
    // too.
    TToDoRepeatInfo& Rule = ToDo->GetRepeatInfo();
    Rule.SetStartDate(Due);
    Rule.SetRepeatType(Type);
    Rule.SetOccurCount(Count);
    Rule.FRegenerate = Regenerate;
    ToDo->Store(false);
    return ToDo;
  }
  // The to-do that is not ID, as the vault holds it, with its rule's count (0 for none).
  std::pair<TDateTime, int> Successor(int64_t ID)
  {
    // Works if there is exactly one other to-do with this title, so a test that stores several in
    // turn has to empty the table in between.
    const int64_t Next =
      Number(QString("select idToDo from ToDoEditView where idToDo<>%1 and Title='Repeating'").arg(ID));
    EXPECT_NE(Next, -1);
    const int64_t Count = Number(QString("select OccurCount from RepeatInfo where idTask=%1").arg(Next));
    // A query without a row gives -1, which is turned into 0 for "no rule". The time is the stored
    // end, one day after a whole-day due date.
    return {StoredTime("EndTime", Next), Count == -1 ? 0 : static_cast<int>(Count)};
  }
};

TEST_F(ToDoRepeatTest, CompletingADailyToDoMakesItsSuccessorWhichTakesTheAttachmentsAndSubToDos)
{
  int64_t ID = 0;
  {
    // This block builds everything in lists that are then dropped, so that the completion below
    // starts from what the vault holds.
    TToDoList List(DB());
    ID = StoreRepeating(List, Day(2021, 6, 15), rtDaily, 5)->GetidItem();
    StoreToDo(List, "sub", ID);
    TAttachmentList Attachments(DB(), ID);
    TAttachment* Attachment = Attachments.AddNew();
    Attachment->SetFileName("plan.txt");
    TReadBuffer Content(QByteArray("plan"));
    Attachment->LoadDataFromStream(Content);
    Attachment->Store(false);
  }
  // Alone in its list: the sub-to-dos move in the vault.
  TToDoList List(DB());
  List.Load(QString::number(ID));
  ASSERT_EQ(List.Count(), 1);
  List.Items(0)->SetCompletion(100);
  // The successor is looked for after this store; the sub-to-do and the attachment are not loaded
  // here and have to be moved by SQL.
  List.Items(0)->Store(false);

  const auto [End, Count] = Successor(ID);
  EXPECT_EQ(End, Day(2021, 6, 17)) << "due on 16 June, the next day of the rule";
  // The rule passes from the old to-do to the new one with one occurrence used up: 5 becomes 4.
  // The successor starts untracked at -1, not at the 100 of the one it follows.
  EXPECT_EQ(Count, 4);
  const int64_t Next =
    Number(QString("select idToDo from ToDoEditView where idToDo<>%1 and Title='Repeating'").arg(ID));
  EXPECT_EQ(Number(QString("select Completion from ToDoEditView where idToDo=%1").arg(Next)), -1);
  EXPECT_EQ(Number("select idParent from ToDoEditView where Title='sub'"), Next);
  EXPECT_EQ(Number("select idParent from AttachmentEditView where FileName='plan.txt'"), Next);
  EXPECT_EQ(Number(QString("select count(*) from RepeatInfo where idTask=%1").arg(ID)), 0)
    << "the completed to-do keeps no rule";
  EXPECT_EQ(Number(QString("select Completion from ToDoEditView where idToDo=%1").arg(ID)), 100);
}

TEST_F(ToDoRepeatTest, SubToDosLoadedInTheListMoveThroughTheirItems)
{
  TToDoList List(DB());
  // Here the sub-to-dos are items of the same list, so both the rows and the objects must get the
  // new parent. An object left with the old id could write it back at its next store.
  TToDo* ToDo = StoreRepeating(List, Day(2021, 6, 15), rtDaily, 5);
  StoreToDo(List, "sub 1", ToDo->GetidItem());
  StoreToDo(List, "sub 2", ToDo->GetidItem());
  ToDo->SetCompletion(100);
  ToDo->Store(false);
  const int64_t Next =
    Number(QString("select idToDo from ToDoEditView where idToDo<>%1 and Title='Repeating'").arg(ToDo->GetidItem()));
  EXPECT_EQ(Number(QString("select count(*) from ToDoEditView where idParent=%1").arg(Next)), 2);
  // Goes by title, since the list also holds the completed to-do and the position of the others is
  // not fixed.
  for (int I = 0; I < List.Count(); ++I)
    if (List.Items(I)->FSubject.startsWith("sub"))
    {
      EXPECT_EQ(List.Items(I)->FidParent, Next);
    }
}

TEST_F(ToDoRepeatTest, TheSuccessorFollowsTheRule)
{
  // With Regenerate set, the step counts from the day of completion: 16 June plus 2 weeks is 30
  // June, stored as 1 July, and 16 June plus 3 days is the 19th, stored as the 20th. With 0 it
  // counts from the due date: 15 June plus one day, stored as the 17th. A count of 2 leaves one
  // occurrence, the successor itself, which needs no rule.
  const struct
  {
    const char* Name;
    TDateTime Due;
    TRepeatType Type;
    int Count;
    int Regenerate;
    TDateTime ExpectedEnd;
    int ExpectedCount;
  } Cases[] = {
    // Done on Wednesday 16 June: two weeks from then, not from the due date.
    {"regenerating weekly by 2", Day(2021, 6, 10), rtWeekly, 10, 2, Day(2021, 7, 1), 9},
    {"regenerating daily by 3", Day(2021, 6, 1), rtDaily, 10, 3, Day(2021, 6, 20), 9},
    {"the last but one: no rule after", Day(2021, 6, 15), rtDaily, 2, 0, Day(2021, 6, 17), 0},
  };
  // Moves the clock a day past the fixture's date, so that completion day and due date differ in
  // all the cases.
  Clock.Set(QDateTime(QDate(2021, 6, 16), QTime(10, 0)));
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    DB().ExecWriteSQL(1, "delete from ToDoEditView", false);
    TToDoList List(DB());
    TToDo* ToDo = StoreRepeating(List, Case.Due, Case.Type, Case.Count, Case.Regenerate);
    ToDo->SetCompletion(100);
    ToDo->Store(false);
    const auto [End, Count] = Successor(ToDo->GetidItem());
    EXPECT_EQ(End, Case.ExpectedEnd);
    EXPECT_EQ(Count, Case.ExpectedCount);
  }
}

// The clock stands still: the rule is stored and removed within the millisecond whether the to-do
// repeats was last asked in, which leaves its stamp as it was.
TEST_F(ToDoRepeatTest, WhetherAToDoRepeatsFollowsItsRuleStoredOrRemovedInTheSameMillisecond)
{
  TToDoList List(DB());
  TToDo* ToDo = StoreToDo(List, "Weekly");
  // Asking before the rule exists matters: an answer remembered from here must not survive the
  // store below, although the time stamp has not changed in between.
  EXPECT_FALSE(ToDo->IsRepeating());
  ToDo->SetDueDate(Day(2021, 6, 15));
  TToDoRepeatInfo& Rule = ToDo->GetRepeatInfo();
  Rule.SetStartDate(Day(2021, 6, 15));
  Rule.SetRepeatType(rtWeekly);
  EXPECT_FALSE(ToDo->IsRepeating()) << "not stored yet";
  ToDo->Store(false);
  EXPECT_TRUE(ToDo->IsRepeating()) << "the stored rule";
  // Deletes the stored rule directly, without storing the to-do again, and the next question must
  // already see it gone.
  Rule.Delete(false);
  EXPECT_FALSE(ToDo->IsRepeating()) << "the removed rule";
}

TEST_F(ToDoRepeatTest, AListThatBlocksRepeatsMakesNoSuccessor)
{
  TToDoList List(DB());
  // Has to be set before the completed to-do is stored, which is when a successor would appear.
  // The single row counted at the end is the completed to-do itself.
  List.FBlockRepeat = true;
  TToDo* ToDo = StoreRepeating(List, Day(2021, 6, 15), rtDaily, 5);
  ToDo->SetCompletion(100);
  ToDo->Store(false);
  EXPECT_EQ(Number("select count(*) from ToDoEditView"), 1);
}
}
