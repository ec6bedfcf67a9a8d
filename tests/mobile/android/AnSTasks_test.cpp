/*
 * Checks to-dos and their lists, mainly how the phone's texts become local times, defaults and
 * repeat rules and how they are written again. Receive builds a to-do from a few child elements,
 * and the tests compare its held values with the text from GetXML. Parents are given by id and
 * looked up through the server, so levels and loops are tried on to-dos that share one server.
 * Lists are held in order by the server, and their index is their place in that order.
 */
#include <gtest/gtest.h>

#include "ScopedTimeZone.h"
#include "foundation/core/DateTime.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AndroidServerExt.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

namespace
{
// Every to-do made here has id 7 and the title Call, so several calls on one server leave several
// with the same id. Use the returned reference and not a lookup.
TAnSTask& Receive(TAndroidServerExt& server, const QString& children)
{
  TXMLDocument document;
  document.LoadFromXML("<task><id>7</id><title>Call</title>" + children + "</task>");
  TAnSTask* task = server.NewTask();
  task->FromXML(*document.DocumentElement());
  return *task;
}

// "(none)" stands for an element that is not there, so a test can also expect its absence.
QString Element(const QString& xml, const QString& name)
{
  const QStringList texts = ElementTexts(xml, name);
  return texts.isEmpty() ? QStringLiteral("(none)") : texts.first();
}

// Phone texts of start and due times, what the to-do holds, and what goes back.
struct TDateCase
{
  const char* Name;
  const char* Text;
  TDateTime Held;
};

// The form of the text decides: a date alone is a whole day and is not shifted, while a text with
// a time is UTC and is converted to the local zone. Both forms have to come back unchanged.
TEST(AnSTask, StartAndDueTimesAreUTCWithATimeAndWholeDaysWithout)
{
  // Berlin is two hours ahead of UTC in May and one in January, so 15:30 becomes 17:30 or 16:30 by
  // the date of the to-do, not by today's offset.
  ScopedTimeZone zone{"Europe/Berlin"};
  TAndroidServerExt server;
  const TDateCase dueCases[] = {
    // A whole-day due date is held as the start of the next day.
    {"whole day", "2024-05-10", EncodeDateTime(2024, 5, 11, 0, 0, 0, 0)},
    {"UTC time", "2024-05-10 15:30:00", EncodeDateTime(2024, 5, 10, 17, 30, 0, 0)},
    {"winter time", "2024-01-10 15:30:00", EncodeDateTime(2024, 1, 10, 16, 30, 0, 0)},
  };
  for (const auto& test : dueCases)
  {
    TAnSTask& task = Receive(server, QStringLiteral("<dueTime>%1</dueTime>").arg(test.Text));
    EXPECT_EQ(task.DueTime(), test.Held) << test.Name;
    // Writing undoes the extra day: 11 May 00:00 goes back as 2024-05-10.
    EXPECT_EQ(Element(task.GetXML(), "dueTime"), test.Text) << test.Name;
    EXPECT_EQ(Element(task.GetXML(), "startTime"), "(none)") << test.Name;
  }
  // A start has no extra day, so a whole-day start on 10 May is held as 10 May 00:00. Only due
  // dates are moved to the next midnight.
  const TDateCase startCases[] = {
    {"whole day", "2024-05-10", EncodeDateTime(2024, 5, 10, 0, 0, 0, 0)},
    {"UTC time", "2024-05-10 06:00:00", EncodeDateTime(2024, 5, 10, 8, 0, 0, 0)},
  };
  for (const auto& test : startCases)
  {
    TAnSTask& task = Receive(server, QStringLiteral("<startTime>%1</startTime>").arg(test.Text));
    EXPECT_EQ(task.StartTime(), test.Held) << test.Name;
    EXPECT_EQ(Element(task.GetXML(), "startTime"), test.Text) << test.Name;
  }
  // A desktop due time goes out in UTC; a reminder too.
  TAnSTask* task = server.NewTask();
  task->SetDueTime(EncodeDateTime(2024, 5, 10, 17, 30, 0, 0));
  task->SetReminders({EncodeDateTime(2024, 5, 10, 17, 0, 0, 0)});
  EXPECT_EQ(Element(task->GetXML(), "dueTime"), "2024-05-10 15:30:00");
  EXPECT_EQ(Element(task->GetXML(), "alertTime"), "2024-05-10 15:00:00");
  EXPECT_EQ(Receive(server, "<alertTime>2024-05-10 15:00:00</alertTime>").Reminders(),
            std::vector<TDateTime>{EncodeDateTime(2024, 5, 10, 17, 0, 0, 0)});
}

TEST(AnSTask, MissingElementsTakeTheirDefaultsAndOptionalOnesStayOut)
{
  TAndroidServerExt server;
  const TAnSTask& task = Receive(server, QString());
  EXPECT_EQ(task.CategoryID(), -1);
  EXPECT_EQ(task.ListID(), 0);
  EXPECT_EQ(task.ParentID(), 0);
  // A new to-do starts out expanded, so reading has to reset this when the element is missing.
  EXPECT_FALSE(task.Expanded());
  // No rule is a null pointer, which callers must check before using it.
  EXPECT_EQ(task.RepeatInfo(), nullptr);
  const QString xml = task.GetXML();
  for (const char* name : {"categoryId", "parentId", "expanded", "startTime", "dueTime", "repeatInfo", "notes",
                           "location", "assigneeIDs", "additionalFields", "attachmentIDs", "tags", "showInCalendar"})
    EXPECT_FALSE(xml.contains(QStringLiteral("<%1>").arg(name))) << name;
  // The list id is written even when it is 0, unlike the category and parent, which are left out
  // when unset.
  EXPECT_EQ(Element(xml, "listId"), "0");

  // A new desktop to-do is expanded.
  EXPECT_EQ(Element(server.NewTask()->GetXML(), "expanded"), "1");
}

TEST(AnSTask, EveryElementComesBackAsItWasRead)
{
  TAndroidServerExt server;
  const QString children = "<listId>3</listId><parentId>5</parentId><expanded>1</expanded>"
                           "<showInCalendar>1</showInCalendar><location>Office</location>"
                           "<completion>40</completion><priority>2</priority><categoryId>9</categoryId>"
                           "<notes>one\ntwo</notes>"
                           "<repeatInfo><repeatType>1</repeatType><repeatEndType>1</repeatEndType>"
                           "<occurCount>4</occurCount><endTime>2024-06-01 10:00:00</endTime><number>2</number>"
                           "<day>3</day><weekMask>5</weekMask><weekNumber>1</weekNumber><weekDay>2</weekDay>"
                           "<month>6</month><regenerateCount>7</regenerateCount></repeatInfo>"
                           "<assigneeIDs>11,12</assigneeIDs>"
                           "<additionalFields><additionalField><id>99</id><type>1001</type><value>v</value>"
                           "</additionalField></additionalFields><attachmentIDs>21</attachmentIDs><tags>home</tags>";
  const TAnSTask& task = Receive(server, children);
  EXPECT_EQ(task.ID(), 7);  // a field's own id does not replace the to-do's
  EXPECT_EQ(task.Notes(), "one\r\ntwo");
  ASSERT_EQ(task.AdditionalFieldsCount(), 1);
  EXPECT_EQ(task.GetAdditionalField(0).FieldType, 1001);
  ASSERT_NE(task.RepeatInfo(), nullptr);
  // The rule carries both a count and an end date, and end type 1 selects the date.
  EXPECT_EQ(task.RepeatInfo()->RepeatEndType, TAnSRepeatEndType::retDate);
  EXPECT_EQ(task.RepeatInfo()->RegenerateCount, 7);

  TAnSTask* copy = server.NewTask();
  TXMLDocument document;
  document.LoadFromXML(task.GetXML());
  copy->FromXML(*document.DocumentElement());
  // Compares the written texts, which covers the elements without naming each of them.
  EXPECT_EQ(copy->GetXML(), task.GetXML());
  // Two equal texts could both lack an element that was lost in the first reading, so the names
  // are looked for as well.
  for (const char* name : {"listId", "parentId", "location", "completion", "priority", "categoryId", "weekMask",
                           "endTime", "assigneeIDs", "tags", "attachmentIDs"})
    EXPECT_TRUE(task.GetXML().contains(QStringLiteral("<%1>").arg(name))) << name;
}

// A missing end type must mean a series without end, and not one that ends by a count or date
// nobody sent. The rule itself exists because its element is there.
TEST(AnSTask, ARuleWithoutEndTypeHasNoEnd)
{
  TAndroidServerExt server;
  const TAnSTask& task = Receive(server, "<repeatInfo><repeatType>0</repeatType></repeatInfo>");
  ASSERT_NE(task.RepeatInfo(), nullptr);
  EXPECT_EQ(task.RepeatInfo()->RepeatEndType, TAnSRepeatEndType::retNoEnd);
}

TEST(AnSTask, TheLevelCountsParentsAndALoopIsTopLevel)
{
  TAndroidServerExt server;
  TAnSTask* top = server.NewTask();
  TAnSTask* child = server.NewTask();
  TAnSTask* grandchild = server.NewTask();
  child->SetParentID(top->ID());
  grandchild->SetParentID(child->ID());
  EXPECT_EQ(top->GetLevel(), 0);
  EXPECT_EQ(grandchild->GetLevel(), 2);
  EXPECT_EQ(grandchild->GetParent(), child);

  // Closes the ring from top over grandchild and child back to top, so every member counts as
  // level 0.
  top->SetParentID(grandchild->ID());
  EXPECT_EQ(grandchild->GetLevel(), 0);
  EXPECT_EQ(top->GetLevel(), 0);
  // An unknown parent is no parent.
  child->SetParentID(123456);
  EXPECT_EQ(child->GetParent(), nullptr);
}

// The list to be moved starts in the middle, at 1. An index of 99 is taken as the last place, 2,
// and -5 as the first, 0, while 1 leaves it where it is.
TEST(AnSTaskList, SetIndexMovesTheListWithinTheLists)
{
  const struct
  {
    int Index;
    int Position;
  } cases[] = {{99, 2}, {-5, 0}, {1, 1}, {0, 0}};
  for (const auto& test : cases)
  {
    // A server for each row, so that each move starts from the same order.
    TAndroidServerExt server;
    TAnSTaskList* first = server.NewTaskList();
    TAnSTaskList* second = server.NewTaskList();
    TAnSTaskList* third = server.NewTaskList();
    second->SetIndex(test.Index);
    EXPECT_EQ(second->Index(), test.Position) << test.Index;
    EXPECT_EQ(server.GetTaskList(test.Position), second) << test.Index;
    // The element carries the place the list really got, not the index that was asked for.
    EXPECT_EQ(Element(second->GetXML(), "index"), QString::number(test.Position)) << test.Index;
    // The others keep their order.
    EXPECT_LT(server.TaskListPosition(*first), server.TaskListPosition(*third)) << test.Index;
  }
}

// The element says index 0, but the list was made second and stays there. Moving each list while
// it is read would disturb the order of those already in place.
TEST(AnSTaskList, ReadingAListLeavesTheOthersInPlace)
{
  TAndroidServerExt server;
  TAnSTaskList* first = server.NewTaskList();
  TAnSTaskList* read = server.NewTaskList();
  TXMLDocument document;
  document.LoadFromXML("<taskList><id>4</id><title>Home</title><index>0</index></taskList>");
  read->FromXML(*document.DocumentElement());
  EXPECT_EQ(read->ID(), 4);
  EXPECT_EQ(read->Title(), "Home");
  EXPECT_EQ(server.GetTaskList(0), first);
  // After reading, the list counts as stored.
  EXPECT_TRUE(read->Stored());
}
}
