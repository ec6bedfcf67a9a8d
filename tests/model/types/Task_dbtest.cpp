/*
 * Runs events and some to-dos against a test database. A typical test adds an item to a list over
 * DB(), changes it through its setters and calls Store, then checks the result with SQL through
 * Number or by loading the id into a second list, so that the values come from the row and not
 * from memory. Clamping is checked on the F fields straight after the setter, before anything is
 * written. AddNew already gives an item its id, which is why a test can ask for the row of an item
 * whose store was refused. Dates compared with "today" or "now" depend on the test clock.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>
#include <memory>

#include "EventTestSupport.h"
#include "TestLanguage.h"
#include "foundation/db/BulkWrite.h"
#include "model/items/StreamValue.h"
#include "model/items/Template.h"
#include "model/types/Participant.h"
#include "model/types/Calendar.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/items/ItemURL.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDoList.h"

using namespace ZelkTest;

// Events over the vault: the invariants of their times, the setters' limits, the row with its
// split text, the stream form, the templates and the bookkeeping of changed occurrences.
namespace
{
// Adds nothing to EventTest; the name of the fixture class is the suite name that TEST_F reports
// and filters by.
class TaskTest : public EventTest
{
};

// An event's end is exclusive. Making 10:00 to 11:00 on 20 June all-day moves the start back to
// midnight and the end on to 21 June 00:00, so the event covers the one day it touched.
TEST_F(TaskTest, AllDayEventsCoverWholeDaysAndTimedEventsNeverEndBeforeTheyStart)
{
  TTaskList List(DB());
  TTask* Task = List.AddNew();
  Task->SetStartTime(Day(2021, 6, 20, 10));
  Task->SetEndTime(Day(2021, 6, 20, 11));
  Task->SetAllDay(true);
  EXPECT_EQ(Task->FStartTime, Day(2021, 6, 20));
  EXPECT_EQ(Task->FEndTime, Day(2021, 6, 21));
  // An end equal to the start would leave an all-day event without a day, so it is raised to one
  // day after the start and stays at 21 June.
  Task->SetEndTime(Day(2021, 6, 20));
  EXPECT_EQ(Task->FEndTime, Day(2021, 6, 21));
  // The time of day is dropped, not rounded up: 23 June 15:00 becomes 23 June 00:00, and the event
  // covers the 20th to the 22nd.
  Task->SetEndTime(Day(2021, 6, 23, 15));
  EXPECT_EQ(Task->FEndTime, Day(2021, 6, 23));

  // A timed event may have no length, unlike an all-day one. Moving the start to 12:00 pulls the
  // 11:00 end up to 12:00, and an end of 9:00 set afterwards is held at 12:00 too.
  TTask* Timed = List.AddNew();
  Timed->SetStartTime(Day(2021, 6, 20, 10));
  Timed->SetEndTime(Day(2021, 6, 20, 11));
  Timed->SetStartTime(Day(2021, 6, 20, 12));
  EXPECT_EQ(Timed->FEndTime, Day(2021, 6, 20, 12)) << "the end follows, the duration is not kept";
  Timed->SetEndTime(Day(2021, 6, 20, 9));
  EXPECT_EQ(Timed->FEndTime, Day(2021, 6, 20, 12));
}

// Before 1899-12-30 the stored day count runs its time of day away from zero, so a later time
// of the same day has the smaller value; the setters' clamps must order the times as moments.
TEST_F(TaskTest, TimesOnEitherSideOf1899KeepTheirOrderThroughTheSettersAndTheRow)
{
  // On 10 March 1099, 10:00 has the fraction .417 and 11:00 has .458, both counted away from zero
  // on a negative day, so 11:00 is the smaller number. The second case crosses day zero:
  // 1899-12-29 22:00 is about -1.917 and 1899-12-30 01:00 about 0.042. The last case is an
  // ordinary modern date, which has to behave the same way.
  const struct
  {
    const char* Name;
    TDateTime Start, End;
  } Cases[] = {
    {"1099-03-10 10:00-11:00", Day(1099, 3, 10, 10), Day(1099, 3, 10, 11)},
    {"1899-12-29 22:00 to 1899-12-30 01:00", Day(1899, 12, 29, 22), Day(1899, 12, 30, 1)},
    {"1899-12-30 05:00-06:00", Day(1899, 12, 30, 5), Day(1899, 12, 30, 6)},
    {"2021-06-20 10:00-11:00", Day(2021, 6, 20, 10), Day(2021, 6, 20, 11)},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTaskList List(DB());
    TTask* Event = List.AddNew();
    Event->SetStartTime(Case.Start);
    Event->SetEndTime(Case.End);
    EXPECT_EQ(Event->FEndTime, Case.End);
    EXPECT_FALSE(Event->AsAllDay());
    Event->Store(false);
    // A second list has no items in memory, so both times have to survive the way into the row and
    // back.
    TTaskList Loaded(DB());
    Loaded.Load(QString::number(Event->GetidItem()));
    ASSERT_EQ(Loaded.Count(), 1);
    EXPECT_EQ(Loaded.Items(0)->FStartTime, Case.Start);
    EXPECT_EQ(Loaded.Items(0)->FEndTime, Case.End);

    // An end before the start is still held at the start, and an all-day event ends a day on.
    TTask* Clamped = List.AddNew();
    // The pair is used the wrong way round, so the end lies before the start. In the 1099 case a
    // plain comparison of the numbers would take 10:00 for the later time and let it through.
    Clamped->SetStartTime(Case.End);
    Clamped->SetEndTime(Case.Start);
    EXPECT_EQ(Clamped->FEndTime, Case.End);
    Clamped->SetAllDay(true);
    // The expectation is built from FStartTime as it is after SetAllDay, because that call has
    // moved the start to midnight; Case.End still carries its time of day.
    EXPECT_EQ(Clamped->FEndTime, IncDays(Clamped->FStartTime, 1));

    // To-dos get the same pairs through their own setters. None of the times used here is a
    // midnight, which a to-do's end reads as a whole-day due date, so the check sees the plain
    // clamp to the start.
    TToDoList ToDos(DB());
    TToDo* ToDo = ToDos.AddNew();
    ToDo->SetStartTime(Case.Start);
    ToDo->SetEndTime(Case.End);
    EXPECT_EQ(ToDo->FEndTime, Case.End);
    TToDo* Early = ToDos.AddNew();
    Early->SetStartTime(Case.End);
    Early->SetEndTime(Case.Start);
    EXPECT_EQ(Early->FEndTime, Case.End) << "a due time before the start is held at the start";
  }
}

TEST_F(TaskTest, SettersKeepPriorityAndCompletionInTheirRanges)
{
  // Set is applied to a fresh event, and the other members are what the event must hold
  // afterwards. A value that Set does not touch shows the state of a new event: priority 0,
  // completion -1 and no completion time.
  struct TCase
  {
    const char* Name;
    std::function<void(TTask&)> Set;
    int Priority;
    int Completion;
    bool Completed;
  };
  // Priority is held between -3 and 3. Completion ends at 100, and anything below 0 becomes -1,
  // which means not tracked and differs from 0. Completion and completion time move together:
  // reaching 100 sets a time, setting a time gives 100, and clearing the time of a finished event
  // takes it to 0, not to -1.
  const TCase Cases[] = {
    {"priority 5", [](TTask& T) { T.SetPriority(5); }, 3, -1, false},
    {"priority -9", [](TTask& T) { T.SetPriority(-9); }, -3, -1, false},
    {"completion 120", [](TTask& T) { T.SetCompletion(120); }, 0, 100, true},
    {"completion -5", [](TTask& T) { T.SetCompletion(-5); }, 0, -1, false},
    {"completed 0 at 100 %", [](TTask& T) { T.SetCompletion(100), T.SetCompleted(TDateTime()); }, 0, 0, false},
    {"a completion time", [](TTask& T) { T.SetCompleted(EncodeDate(2021, 6, 1)); }, 0, 100, true},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTaskList List(DB());
    TTask* Task = List.AddNew();
    Case.Set(*Task);
    EXPECT_EQ(Task->FPriority, Case.Priority);
    EXPECT_EQ(Task->FCompletion, Case.Completion);
    // The presence of a completion time is compared, not its value, since two of the cases get
    // there by different setters.
    EXPECT_EQ(!Task->FCompleted.IsNone(), Case.Completed);
  }
}

// Runs its tests once for each kind of vault named in the instantiation below, since the split of
// the text must not depend on how the vault is kept.
class TaskRowTest : public EventTest, public ::testing::WithParamInterface<TVaultKind>
{
protected:
  // GetParam is static and googletest sets the parameter before it builds the fixture, so it can
  // be read here although the WithParamInterface base is constructed after EventTest.
  TaskRowTest() : EventTest(GetParam()) {}
};

// The text is stored as UTF-8 tag text: 2000 bytes in Text, the rest in Text2, also when the
// cut falls inside a character.
TEST_P(TaskRowTest, ALongTextIsSplitAt2000BytesAndReadsBackEqual)
{
  struct TCase
  {
    const char* Name;
    QString Text;
    int64_t Text2Bytes;
  };
  // In the second case the text is 1999 + 250 * 2 = 2499 bytes. Byte 2000 is the first half of the
  // first two-byte character, so Text ends inside it and the remaining 499 bytes go to Text2.
  // Decoding the two columns separately would spoil that character; they have to be joined as
  // bytes first.
  const TCase Cases[] = {
    {"2500 ASCII bytes", QString(2500, u'x'), 500},
    {"a cut inside a two-byte character", QString(1999, u'x') + QString(250, u'\u00e9'), 499},
    {"a text that fits", QStringLiteral("short"), 0},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTaskList List(DB());
    TTask* Task = StoreEvent(List, Day(2021, 6, 20, 10), Day(2021, 6, 20, 11));
    Task->SetText(Case.Text);
    Task->Store(false);
    const QString Where = QStringLiteral(" from Tasks where idTask=%1").arg(Task->GetidItem());
    // octet_length counts bytes where a character count would hide the split. The expected lengths
    // are 2000, 2000 and 5.
    EXPECT_EQ(Number("select octet_length(Text)" + Where), std::min<int64_t>(2000, Case.Text.toUtf8().size()));
    // coalesce lets a text that fits pass whether Text2 is NULL or empty; the test of new events
    // below tells the two apart.
    EXPECT_EQ(Number("select coalesce(octet_length(Text2),0)" + Where), Case.Text2Bytes);
    TTaskList Loaded(DB());
    Loaded.Load(QString::number(Task->GetidItem()));
    ASSERT_EQ(Loaded.Count(), 1);
    EXPECT_EQ(Loaded.Items(0)->FText, Case.Text);
  }
}

// A TEST_P body does not run without an instantiation. A further vault kind is covered by adding
// it to this list.
INSTANTIATE_TEST_SUITE_P(Vaults, TaskRowTest, ::testing::Values(TVaultKind::Plain, TVaultKind::Encrypted));

// A new event whose long columns stay empty is inserted without naming them: every other
// value must still land in its own column, and the long ones stay NULL as they were when named.
// A text past 2000 bytes takes the insert that names them.
TEST_F(TaskTest, ANewEventPutsEachValueInItsColumnWhetherOrNotTheLongOnesAreNamed)
{
  // The two lengths choose the two forms of the insert: 12 bytes fit in Text and leave Text2 NULL,
  // while 2300 bytes put 2000 in Text and 300 in Text2.
  const struct
  {
    const char* Name;
    int TextChars;
    int64_t Text2Bytes;  // -1: NULL
  } Cases[] = {{"a short text", 12, -1}, {"a text past 2000 bytes", 2300, 300}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTaskList List(DB());
    TTask* Task = List.AddNew();
    Task->SetStartTime(Day(2021, 6, 20, 10));
    Task->SetEndTime(Day(2021, 6, 20, 11));
    Task->SetTitle(QStringLiteral("Review"));
    Task->SetLocation(QStringLiteral("Room 4"));
    Task->SetTags(QStringLiteral("work"));
    Task->SetGoogleMeeting(QStringLiteral("https://meet.example.org/x"));
    Task->SetText(QString(Case.TextChars, u'x'));
    Task->Store(false);
    const QString Where = QStringLiteral(" from Tasks where idTask=%1").arg(Task->GetidItem());
    // All columns are tested in one condition and hold values that differ from each other, so a
    // parameter that slipped by one column makes the count 0. The calendar is read from the event
    // after the store, because a new event takes the default calendar at that moment.
    EXPECT_EQ(Number("select count(*)" + Where +
                     " and Title='Review' and Location='Room 4' and Tags='work' and "
                     "GoogleMeeting='https://meet.example.org/x' and FieldsData='' and FieldsData2 is null and "
                     "RepeatRule is null and Calendar=" +
                     QString::number(Task->GetidCalendar())),
              1);
    // -1 stands for NULL, which an empty column could not produce, so the check also fails if an
    // empty text is written where nothing should be.
    EXPECT_EQ(Number("select coalesce(octet_length(Text2),-1)" + Where), Case.Text2Bytes);
    TTaskList Loaded(DB());
    Loaded.Load(QString::number(Task->GetidItem()));
    ASSERT_EQ(Loaded.Count(), 1);
    EXPECT_EQ(Loaded.Items(0)->FText, QString(Case.TextChars, u'x'));
  }
}

// A large store may set the events' insert trigger aside and do its work itself: each new row
// is the connected user's as creator and editor, and a calendar the trigger refuses is refused
// as the trigger refuses it, also when it comes again after a refusal. Afterwards the trigger is
// at work again.
TEST_F(TaskTest, InsideALargeWriteANewEventIsStoredAndRefusedAsItsInsertTriggerWould)
{
  // Reads Firebird's own system table, where rdb$trigger_inactive is 1 for a trigger that is
  // switched off and 0 for one at work.
  const auto TriggerOff = [this] {
    return Number("select rdb$trigger_inactive from rdb$triggers where rdb$trigger_name='TASKS_BI0'");
  };
  // USER is the name of the connected database user, so this is the id that the new rows must
  // carry as creator and editor.
  const int64_t Owner = Number("select idUser from Users where Name=USER");
  const struct
  {
    const char* Name;
    bool Aside;
  } Cases[] = {{"the trigger at work", false}, {"the trigger set aside", true}};
  // Collects one string per case, such as 1|refusal|refusal|1. Comparing the two strings checks
  // that both ways agree without spelling out the engine's message here.
  QStringList Outcomes;
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTaskList List(DB());
    const int32_t Writable = List.GetDefaultidCalendar();
    QStringList Outcome;
    {
      // The bulk write lives in its own block because its end puts the trigger back to work, and
      // the check after the block depends on that having happened.
      TBulkWrite Bulk(DB());
      if (Case.Aside)
        Bulk.SetInsertTriggerAside(QStringLiteral("TASKS"), 100000);
      // Proves that the two cases really differ. If the trigger stayed active in the second one,
      // both would take the same way and the comparison at the end would pass without testing
      // anything.
      EXPECT_EQ(TriggerOff(), Case.Aside ? 1 : 0);
      // The calendar that does not exist comes twice in a row, to see that a refusal is repeated
      // and not forgotten. The writable one comes again last, to see that the large write still
      // stores events after two refusals.
      for (const int32_t Calendar : {Writable, 987654, 987654, Writable})
      {
        TTask* Task = List.AddNew();
        Task->SetStartTime(Day(2021, 6, 20, 10));
        Task->SetEndTime(Day(2021, 6, 20, 11));
        Task->SetidCalendar(Calendar);
        // The refusal is caught inside the loop so that the remaining events of the same large
        // write are still tried.
        try
        {
          Task->Store(false);
          // The count is 1 if the row exists and both its creator and its editor are the connected
          // user. One arg call fills both places of %2.
          Outcome << QString::number(Number(QStringLiteral("select count(*) from Tasks where idTask=%1 and "
                                                           "idCreator=%2 and idEditor=%2")
                                              .arg(Task->GetidItem())
                                              .arg(Owner)));
        }
        catch (const Exception& E)
        {
          // The engine's words, without where in the schema it raised them.
          Outcome << E.Message().section(u'\n', 0, 2);
        }
      }
    }
    EXPECT_EQ(TriggerOff(), 0);
    Outcomes << Outcome.join(u'|');
  }
  // The run with the trigger at work is the model for the other. The checks that follow make sure
  // the shared result is the expected one: stored at first, refused for the calendar in between,
  // stored at the end. Two equal but wrong strings would otherwise pass.
  EXPECT_EQ(Outcomes[1], Outcomes[0]);
  EXPECT_TRUE(Outcomes[0].startsWith("1|")) << Outcomes[0].toStdString();
  EXPECT_TRUE(Outcomes[0].endsWith("|1")) << Outcomes[0].toStdString();
  EXPECT_TRUE(Outcomes[0].contains("NOCALENDAR")) << Outcomes[0].toStdString();
}

TEST_F(TaskTest, EveryFieldOfTheRowReadsBack)
{
  TTaskList List(DB());
  TTask* Task = List.AddNew();
  Task->SetStartTime(Day(2021, 6, 20, 10));
  Task->SetEndTime(Day(2021, 6, 20, 11, 30));
  // The formatted title is kept beside a plain one: after loading, FSubject is "Review" without
  // the tags, while GetSubjectHTML still gives them.
  Task->SetTitleHTML("<b>Review</b>");
  // The tab is there on purpose: the location reads back as "Room 4", with a space in its place.
  Task->SetLocation("Room\t4");
  Task->SetPriority(2);
  Task->SetCompletion(40);
  Task->SetExclusive(true);
  Task->SetGoogleMeeting("https://meet.example.org/x");
  Task->SetTags("work");
  // The reminder is not stored by itself; the event's Store has to take it along, and the loaded
  // event must find it again.
  Task->GetReminder().SetTime(Day(2021, 6, 20, 9, 45));
  Task->Store(false);
  TTaskList Loaded(DB());
  Loaded.Load(QString::number(Task->GetidItem()));
  ASSERT_EQ(Loaded.Count(), 1);
  TTask* Read = Loaded.Items(0);
  EXPECT_EQ(Read->FStartTime, Task->FStartTime);
  EXPECT_EQ(Read->FEndTime, Task->FEndTime);
  EXPECT_EQ(Read->FSubject, "Review");
  EXPECT_EQ(Read->GetSubjectHTML(), "<b>Review</b>");
  EXPECT_EQ(Read->FLocation, "Room 4");
  EXPECT_EQ(Read->FPriority, 2);
  EXPECT_EQ(Read->FCompletion, 40);
  EXPECT_TRUE(Read->FExclusive);
  EXPECT_EQ(Read->FGoogleMeeting, "https://meet.example.org/x");
  EXPECT_EQ(Read->GetTags(), "work");
  EXPECT_EQ(Read->GetReminder().GetTime(), Day(2021, 6, 20, 9, 45));
  EXPECT_NE(Read->FidCalendar, 0) << "the event took the default calendar when stored";
  // Filling an event from its row must not count as a change, or a list that was merely loaded
  // would look as if it had something to store.
  EXPECT_FALSE(Read->GetModified());
}

TEST_F(TaskTest, ATitleLocationOrTagsLongerThanTheirColumnAreRefusedWithAMessageAndNothingIsWritten)
{
  // The test language answers the listed ids with short markers such as T3452, so a check can see
  // which column the message names without depending on the program's wording.
  TTestLanguage Language({3452, 3453, 3455}, {{3451, "T3451 %s %d"}});
  struct TCase
  {
    const char* Name;
    std::function<void(TTask&)> Set;
    const char* Word;
  };
  // The title has 167 characters of three UTF-8 bytes, 501 bytes in all, and the tags have 151 of
  // two bytes, 302 in all. Both look short when counted in characters, so the lengths have to be
  // taken in bytes.
  const TCase Cases[] = {
    {"title", [](TTask& T) { T.SetTitle(QString(167, u'\u6f22')); }, "T3452"},
    {"location", [](TTask& T) { T.SetLocation(QString(121, u'x')); }, "T3453"},
    {"tags of 302 bytes", [](TTask& T) { T.SetTags(QString(151, u'\u00e4')); }, "T3455"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTaskList List(DB());
    TTask* Task = List.AddNew();
    Task->SetStartTime(Day(2021, 6, 20, 10));
    Case.Set(*Task);
    // Reaching the line after Store means the value was accepted. An exception of another type is
    // not caught here and fails the test as well.
    try
    {
      Task->Store(false);
      ADD_FAILURE() << "stored";
    }
    catch (const ETaskValueTooLong& Error)
    {
      EXPECT_TRUE(Error.Message().contains(Case.Word)) << Error.Message().toStdString();
    }
    // After a refusal three things must hold: no row under the event's id, no transaction 1 left
    // open, and the event still marked as modified, so that a corrected value is stored by the
    // next attempt.
    EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where idTask=%1").arg(Task->GetidItem())), 0);
    EXPECT_FALSE(DB().InTransaction(1));
    EXPECT_TRUE(Task->GetModified());
  }
}

TEST_F(TaskTest, LoadingAnEventsStreamIntoAnotherKeepsTheTargetsId)
{
  TTaskList List(DB());
  TTask* Source = List.AddNew();
  Source->SetStartTime(Day(2021, 6, 20, 10));
  Source->SetEndTime(Day(2021, 6, 21, 11));
  Source->SetTitle("Trip");
  Source->SetTextHTML("<i>pack</i>");
  Source->SetExclusive(true);
  // The source gets a reminder, a participant and a repeat rule, because the stream has to carry
  // these dependent parts as well as the event's own fields.
  Source->GetReminders().AddNew()->SetTime(Day(2021, 6, 19, 10));
  Source->GetParticipants().AddNew()->SetEmail("ann@example.org");
  Source->GetRepeatInfo().SetStartDate(Day(2021, 6, 20));
  Source->GetRepeatInfo().SetRepeatType(rtWeekly);
  QBuffer Buffer;
  Buffer.open(QIODevice::ReadWrite);
  TaskStoreToStream(Source, &Buffer);
  TTask* Target = List.AddNew();
  // Taken before loading, since the stream comes from an event with another id and must not bring
  // that id along.
  const int64_t TargetID = Target->GetidItem();
  TaskLoadFromStream(Target, &Buffer);
  EXPECT_EQ(Target->GetidItem(), TargetID);
  EXPECT_EQ(Target->FSubject, "Trip");
  EXPECT_EQ(Target->FText, "pack");
  EXPECT_EQ(Target->FEndTime, Source->FEndTime);
  EXPECT_TRUE(Target->FExclusive);
  EXPECT_EQ(Target->GetReminders().Count(), 1);
  EXPECT_EQ(Target->GetReminder().GetTime(), Day(2021, 6, 19, 10));
  EXPECT_EQ(Target->GetParticipants().Items(0)->FEmail, "ann@example.org");
  EXPECT_EQ(Target->GetRepeatInfo().GetRepeatType(), rtWeekly);
  // The loaded content is not in the vault yet, so the target has to count as changed.
  EXPECT_TRUE(Target->GetModified());

  // A stream cut short changes nothing.
  TTask* Other = List.AddNew();
  QBuffer Short;
  // All but the last three bytes are present, so the reader gets far before it fails. The empty
  // title shows that what it had read by then was not put into the event.
  Short.setData(Buffer.data().left(Buffer.size() - 3));
  Short.open(QIODevice::ReadOnly);
  EXPECT_THROW(Other->LoadFromStream(Short), EReadError);
  EXPECT_EQ(Other->FSubject, "");
}

TEST_F(TaskTest, TemplatesSetTheTimesOfToday)
{
  struct TCase
  {
    const char* Name;
    QString Lines;
    TDateTime Start;
    TDateTime End;
    bool AllDay;
  };
  // StartTime and Duration are minutes, the first counted from today's midnight: 540 / 60 gives
  // 9:00, and 60 more gives 10:00. No line of the template says all-day; the event becomes so
  // because 1440 minutes from midnight are exactly one day.
  const TCase Cases[] = {
    {"9:00 for an hour", "StartTime=540\nDuration=60\nTitle=Standup", Day(2021, 6, 15, 9), Day(2021, 6, 15, 10), false},
    {"a whole day", "StartTime=0\nDuration=1440\nTitle=Off", Day(2021, 6, 15), Day(2021, 6, 16), true},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // The template is made with a null argument and filled from text, so the test needs no stored
    // template.
    TTemplate Template(nullptr);
    Template.FText.SetText(Case.Lines);
    TTaskList List(DB());
    TTask* Task = List.AddNew();
    Task->Assign(Template);
    EXPECT_EQ(Task->FStartTime, Case.Start);
    EXPECT_EQ(Task->FEndTime, Case.End);
    EXPECT_EQ(Task->FAllDay, Case.AllDay);
  }
}

TEST_F(TaskTest, ChangingAGeneratedOccurrenceMarksItChangedAndStampsItsMaster)
{
  TTaskList List(DB());
  TTask* Master = StoreSeries(List, rtWeekly, 3);

  // The master in the same list is stamped in memory ...
  TTaskList Serie(DB());
  // Loads the series as items of its own. The master object in List is a different one, so the one
  // to watch has to be looked up in Serie.
  Serie.LoadSerie(Master->GetidItem());
  ASSERT_EQ(Serie.Count(), 3);
  TTask* Second = Serie.Items(1);
  // 1 marks an occurrence as generated from the rule, and 2, expected further down, as changed by
  // hand.
  EXPECT_EQ(Second->GetRepeating(), 1);
  TTask* SerieMaster = static_cast<TTask*>(Serie.FindItem(Master->GetidItem()));
  // The flag is cleared directly and the clock moved on, so that a set flag and a new stamp can
  // come from nothing but the change to the occurrence.
  SerieMaster->FModified = false;
  Clock.Advance(60000);
  Second->SetTitle("Moved");
  EXPECT_EQ(Second->GetRepeating(), 2);
  EXPECT_TRUE(SerieMaster->GetModified());
  EXPECT_EQ(SerieMaster->GetLastChanged(), Clock.Now());

  // ... and in the vault when it is not loaded.
  TTaskList Lone(DB());
  // This list holds the third occurrence alone, so there is no master in memory to stamp.
  Lone.Load(QString::number(Serie.Items(2)->GetidItem()));
  const TDateTime Before =
    DB().ReadFieldAsDateTime(QStringLiteral("select LastChanged from Tasks where idTask=%1").arg(Master->GetidItem()));
  // No Store follows: setting the location is enough to write the master's stamp to the vault. The
  // clock was advanced after the series was stored, so the new stamp differs from the one read
  // before.
  Lone.Items(0)->SetLocation("Elsewhere");
  EXPECT_EQ(Lone.Items(0)->GetRepeating(), 2);
  EXPECT_NE(
    DB().ReadFieldAsDateTime(QStringLiteral("select LastChanged from Tasks where idTask=%1").arg(Master->GetidItem())),
    Before);
}

// The organizer shares the Participants table with the others and is told apart by status 4. The
// event keeps it out of its participant list, so the table holds three rows where GetParticipants
// counts two.
TEST_F(TaskTest, TheOrganizerIsStoredAsAParticipantRowAndReadBackIntoTheEvent)
{
  TTaskList List(DB());
  TTask* Task = List.AddNew();
  Task->SetStartTime(Day(2021, 6, 20, 10));
  Task->SetOrganizerName("Olga");
  Task->SetOrganizerEMail("olga@example.org");
  Task->GetParticipants().AddNew()->SetEmail("ann@example.org");
  Task->GetParticipants().AddNew()->SetEmail("bob@example.org");
  // Each store writes the organizer row anew; earlier ones never stay behind.
  for (const char* Title : {"first", "second", "third"})
  {
    // Both the title and the first participant change in each round, so that every Store has the
    // event and a participant to write.
    Task->SetTitle(Title);
    Task->GetParticipants().Items(0)->SetName(Title);
    Task->Store(false);
    // If the previous organizer row stayed behind, the count would be 4 after the second store and
    // 5 after the third.
    EXPECT_EQ(Number(QStringLiteral("select count(*) from Participants where idItem=%1").arg(Task->GetidItem())), 3);
    EXPECT_EQ(
      Number(QStringLiteral("select count(*) from Participants where idItem=%1 and status=4").arg(Task->GetidItem())),
      1);
    EXPECT_EQ(Task->GetParticipants().Count(), 2);
  }
  TTaskList Loaded(DB());
  Loaded.Load(QString::number(Task->GetidItem()));
  EXPECT_EQ(Loaded.Items(0)->GetParticipants().Count(), 2);
  EXPECT_EQ(Loaded.Items(0)->GetOrganizerName(), "Olga");
  EXPECT_EQ(Loaded.Items(0)->GetOrganizerEMail(), "olga@example.org");
  EXPECT_EQ(Loaded.Items(0)->GetParticipants().Items(0)->FName, "third");
}

TEST_F(TaskTest, ParticipantsAreFoundByTheirWholeRowId)
{
  TTaskList List(DB());
  TParticipantList& Participants = List.AddNew()->GetParticipants();
  TParticipant* Ann = Participants.AddNew();
  TParticipant* Bob = Participants.AddNew();
  // The two ids agree in their lower 32 bits, which are 2, and differ in the highest ones. A
  // comparison through a 32-bit integer would take Bob for Ann.
  Ann->FidParticipant = 0x7000000100000002;
  Bob->FidParticipant = 0x0000000100000002;
  EXPECT_EQ(Participants.IndexOfParticipant(0x7000000100000002), 0);
  EXPECT_EQ(Participants.FindParticipant(0x0000000100000002), Bob);
  // Neither the lower part alone nor an id that matches Ann's except in the middle may find
  // anyone.
  EXPECT_EQ(Participants.IndexOfParticipant(2), -1);
  EXPECT_EQ(Participants.FindParticipant(0x7000000000000002), nullptr);
}
}

// A store turns every formatted text's item URLs into link ids anew: editing one text of an
// event or a to-do leaves the links of its other texts naming their targets.
TEST_F(TaskTest, EditingOneFormattedTextKeepsTheLinksOfTheOthers)
{
  TTaskList Events(DB());
  const int64_t Target = StoreEvent(Events, Day(2031, 3, 4, 9), Day(2031, 3, 4, 10), QStringLiteral("Target"))->FidItem;
  const QString To = QStringLiteral("<a href=\"%1\">it</a>").arg(GetItemLink(DB(), itTask, Target, 0));
  // An item of each kind, loaded afresh by its id, as a window edits it.
  struct TKind
  {
    const char* Name;
    std::function<TBaseTask*()> New;
    std::function<std::unique_ptr<TZELKItemList>(int64_t ID)> Load;
  };
  // These lists own the items that New returns and are declared outside the loops, so the pointers
  // stay valid through all four runs.
  TTaskList NewEvents(DB());
  TToDoList NewToDos(DB());
  const TKind Kinds[] = {
    {"event", [&]() -> TBaseTask* { return StoreEvent(NewEvents, Day(2031, 3, 5, 9), Day(2031, 3, 5, 10)); },
     [&](int64_t ID) {
       auto List = std::make_unique<TTaskList>(DB());
       List->Load(QString::number(ID));
       return std::unique_ptr<TZELKItemList>(std::move(List));
     }},
    {"to-do", [&]() -> TBaseTask* { return NewToDos.AddNew(); },
     [&](int64_t ID) {
       auto List = std::make_unique<TToDoList>(DB());
       List->Load(QString::number(ID));
       return std::unique_ptr<TZELKItemList>(std::move(List));
     }},
  };
  // Gives the item of a list that holds exactly one, otherwise null. The item belongs to the list,
  // so the list has to be kept for as long as the item is used.
  const auto Only = [](const std::unique_ptr<TZELKItemList>& List) {
    return List->Count() == 1 ? static_cast<TBaseTask*>(List->Get(0)) : nullptr;
  };
  // Two kinds of item times two edited fields: each formatted text is once the edited one and once
  // the one that must be left intact.
  for (const TKind& Kind : Kinds)
    for (const bool EditText : {true, false})
    {
      SCOPED_TRACE(std::string(Kind.Name) + (EditText ? ", text edited" : ", title edited"));
      TBaseTask* Made = Kind.New();
      Made->SetTitleHTML("Title " + To);
      Made->SetTextHTML("Text " + To);
      Made->Store(false);
      const int64_t ID = Made->GetidItem();
      {
        // The edited item and its list are gone at the end of this block, so the comparison below
        // reads what the vault holds.
        const auto List = Kind.Load(ID);
        TBaseTask* Item = Only(List);
        ASSERT_NE(Item, nullptr);
        if (EditText)
          Item->SetTextHTML("Other text " + To);
        else
          Item->SetTitleHTML("Other title " + To);
        Item->Store(false);
      }
      const auto List = Kind.Load(ID);
      TBaseTask* Item = Only(List);
      ASSERT_NE(Item, nullptr);
      // With the text edited, the title must still be "Title " followed by the whole link, and the
      // text "Other text " followed by the same link; with the title edited it is the other way
      // round.
      EXPECT_EQ(Item->GetSubjectHTML(), (EditText ? "Title " : "Other title ") + To);
      EXPECT_EQ(Item->GetTextHTML(), (EditText ? "Other text " : "Text ") + To);
    }
}
