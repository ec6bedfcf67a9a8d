/*
 * Checks the event and to-do views against a test vault: the texts of their date columns,
 * captions, sort orders, stored settings and visible columns. A test fills the list that a view
 * works on, sets a sort field or a mode, and then reads texts or the order of the items back. The
 * expected date texts hold only under the en_US locale, so the fixture sets it for the whole
 * process and restores the earlier one at the end. The per-list option of the to-do view is static
 * as well and is put back to 0 after each test.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/db/DB.h"
#include "model/types/Calendar.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"
#include "model/views/TaskView.h"
#include "model/views/ToDoView.h"

using namespace ZelkTest;

// The event and to-do lists on screen: their date texts in the user's locale, captions, orders
// and the user's settings.
namespace
{
class TaskViewTest : public ::testing::Test
{
protected:
  // Previous is built before this body runs, so it still captures the default locale that is
  // replaced here.
  TaskViewTest() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
  ~TaskViewTest() override
  {
    QLocale::setDefault(Previous);
    // A test below sets this static option; left at 1 it would change where the views of later
    // tests keep their settings.
    TToDoViewOptions::PerList = 0;
  }

  TDB& DB() { return Vault.DB(); }
  static TDateTime Day(int Y, int M, int D, int H = 0, int Min = 0) { return EncodeDateTime(Y, M, D, H, Min, 0, 0); }
  // The all-day flag is set before the times. With this order an end given as 5 May is stored as 6
  // May, as the first test asserts.
  TTask* AddEvent(TTaskList& List, TDateTime Start, TDateTime End, bool AllDay)
  {
    TTask* Task = List.AddNew();
    Task->SetAllDay(AllDay);
    Task->SetStartTime(Start);
    Task->SetEndTime(End);
    return Task;
  }
  // Sorts the view as a side effect, so the result shows the order under the sort field and view
  // mode set at the time of the call.
  QStringList Titles(TToDoView& View)
  {
    View.Sort();
    QStringList Result;
    for (int I = 0; I < View.GetToDos().Count(); ++I)
      Result << View.GetToDos().Items(I)->FSubject;
    return Result;
  }

  const QLocale Previous;
  TScopedAccessState AccessState;
  TTestClock Clock;
  // Ids in the first list yield a text made of T and the number, such as T1902; the pairs give
  // their text outright.
  TTestLanguage Language{{1902, 1926, 1971}, {{27, "yes|no"}, {1941, "Show in &schedule"}}};
  TModelTestVault Vault;
};

TEST_F(TaskViewTest, DatesShowAWeekdayOnScreenButNotInTheExportForm)
{
  TTaskView View(DB());
  TTaskList& Events = View.GetTasks();
  // 5 May 2021 is a Wednesday; the stored end of the all-day event is 6 May.
  TTask* AllDay = AddEvent(Events, Day(2021, 5, 5), Day(2021, 5, 5), true);
  // The stored end is exclusive, one day past the end passed in. The cases below rely on it: the
  // end column has to go back a day to show 5 May.
  ASSERT_EQ(AllDay->FEndTime, Day(2021, 5, 6));
  TTask* Timed = AddEvent(Events, Day(2021, 5, 5, 9, 30), Day(2021, 5, 7, 17), false);
  TToDoList ToDos(DB());
  TToDo* ToDo = ToDos.AddNew();
  ToDo->SetDueDate(Day(2021, 5, 5));
  // Field 204 is the start and 205 the end. Export drops the weekday, and a timed event adds the
  // time of day to its date.
  const struct
  {
    const char* Name;
    TZELKItem* Item;
    int32_t Field;
    bool Export;
    QString Expected;
  } Cases[] = {
    {"all-day start", AllDay, 204, false, "Wed, 5/5/21"},
    {"all-day end is its last day", AllDay, 205, false, "Wed, 5/5/21"},
    {"all-day start for export", AllDay, 204, true, "5/5/21"},
    {"all-day end for export", AllDay, 205, true, "5/5/21"},
    {"timed start", Timed, 204, false, "Wed, 5/5/21 9:30:00 AM"},
    {"timed end", Timed, 205, false, "Fri, 5/7/21 5:00:00 PM"},
    {"a to-do's whole-day due date", ToDo, 205, false, "Wed, 5/5/21"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(View.GetFieldText(*Case.Item, Case.Field, Case.Export).toStdString(), Case.Expected.toStdString());
  }

  TToDoView ToDoView(DB(), TToDoView::ModuleViewID);
  // The to-do view has its own field numbers: 305 here shows the same due date as 205 in the event
  // view.
  EXPECT_EQ(ToDoView.GetFieldText(*ToDo, 305, false), "Wed, 5/5/21") << "the due date itself, not the stored end";
  EXPECT_EQ(ToDoView.GetFieldText(*ToDo, 305, true), "5/5/21");
  // The text "yes|no" holds both answers, and a new to-do takes the second. The caption of the
  // same field loses the ampersand of "Show in &schedule".
  EXPECT_EQ(ToDoView.GetFieldText(*ToDo, 318, false), "no");
  EXPECT_EQ(ToDoView.GetFieldName(318), "Show in schedule");
  EXPECT_EQ(ToDoView.GetFieldName(306), "T1902");
}

TEST_F(TaskViewTest, EventsWithEqualSortValuesFollowStartEndAndPosition)
{
  TTaskView View(DB());
  TTaskList& Events = View.GetTasks();
  TTask* Late = AddEvent(Events, Day(2021, 5, 5, 11), Day(2021, 5, 5, 12), false);
  TTask* Long = AddEvent(Events, Day(2021, 5, 5, 9), Day(2021, 5, 5, 12), false);
  TTask* Short = AddEvent(Events, Day(2021, 5, 5, 9), Day(2021, 5, 5, 10), false);
  // Equal priorities make field 202 a tie, so only the tie-breakers decide. The events were added
  // in the reverse of the expected order, so a sort that left ties alone would fail.
  for (TTask* Task : {Late, Long, Short})
    Task->SetPriority(1);
  View.SetSortField(202);
  View.Sort();
  // Short and Long both start at 9:00, so the end decides, 10:00 before 12:00; Late starts at
  // 11:00 and comes last.
  EXPECT_EQ(Events.Items(0), Short);
  EXPECT_EQ(Events.Items(1), Long);
  EXPECT_EQ(Events.Items(2), Late);
}

TEST_F(TaskViewTest, ATreeSortedByTitleKeepsSubToDosUnderTheirParents)
{
  TToDoView View(DB(), TToDoView::ModuleViewID);
  TToDoList& ToDos = View.GetToDos();
  // A parent must be added before its children, because its id is what links them. Without a
  // parent the to-do stays a root.
  const auto Add = [&](const char* Title, TToDo* Parent = nullptr) {
    TToDo* ToDo = ToDos.AddNew();
    ToDo->SetTitle(Title);
    if (Parent)
      ToDo->SetidParent(Parent->GetidItem());
    return ToDo;
  };
  TToDo* Zulu = Add("Zulu");
  Add("Alpha", Zulu);
  TToDo* Mike = Add("Mike");
  Add("Bravo", Mike);
  Add("Yankee", Mike);
  View.SetSortField(306);
  EXPECT_EQ(Titles(View), QStringList({"Alpha", "Bravo", "Mike", "Yankee", "Zulu"})) << "flat";
  // Mode 1 sorts siblings among themselves: the roots Mike and Zulu first, then the children below
  // each. Alpha, first in the flat list, therefore ends up last, under Zulu.
  View.SetViewMode(1);
  EXPECT_EQ(Titles(View), QStringList({"Mike", "Bravo", "Yankee", "Zulu", "Alpha"})) << "as a tree";
}

TEST_F(TaskViewTest, EqualToDosGoByCreationThenByIdAndFollowUpsComeFirstOnRequest)
{
  TToDoView View(DB(), TToDoView::ModuleViewID);
  TToDoList& ToDos = View.GetToDos();
  TToDo* Later = ToDos.AddNew();
  Later->SetTitle("Same");
  TToDo* Earlier = ToDos.AddNew();
  Earlier->SetTitle("Same");
  // One day earlier. The position is made equal too, so that creation time alone can decide.
  Earlier->FCreated = Later->FCreated - 1;
  Earlier->FIndex = Later->FIndex;
  View.SetSortField(306);
  EXPECT_LT(View.CompareItem(Earlier, Later), 0);
  Earlier->FCreated = Later->FCreated;
  // The vault hands out the ids, so the expected sign is computed here: the difference of the low
  // 32 bits, taken as a signed number.
  EXPECT_EQ(View.CompareItem(Earlier, Later) < 0, static_cast<int32_t>(static_cast<uint32_t>(Earlier->GetidItem()) -
                                                                       static_cast<uint32_t>(Later->GetidItem())) < 0);

  // The titles and creation times are still equal, so only the follow-up can put Later first under
  // field 397.
  Later->SetFollowUpID(5);
  View.SetSortField(397);
  EXPECT_LT(View.CompareItem(Later, Earlier), 0);
  View.SetSortField(-397);
  EXPECT_GT(View.CompareItem(Later, Earlier), 0) << "descending puts follow-ups last";
}

TEST_F(TaskViewTest, ToDoSettingsAreKeptForTheListOnlyWhenThePerListOptionIsOn)
{
  const struct
  {
    // With the option off the settings go under parent 0, though the view was loaded for list 7;
    // with it on they go under 7.
    int32_t PerList;
    int64_t StoredFor;
  } Cases[] = {{0, 0}, {1, 7}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.PerList);
    TToDoViewOptions::PerList = Case.PerList;
    // Clears the row of the round before, so that the query below finds only the parent written in
    // this round.
    DB().ExecWriteSQL(1, "delete from Param2View where Name='ToDosViewMode'", false);
    {
      TToDoView View(DB(), TToDoView::ModuleViewID);
      View.Load(7);
      View.SetViewMode(2);
      View.SetHideCompleted(true);
      View.SetTemplateID(12);
      View.Store();
    }
    EXPECT_EQ(DB().ReadFieldAsInt64(QString("select idParent from Param2View where Name='ToDosViewMode'")),
              Case.StoredFor);
    // A second view must find the settings in both rounds, so loading has to look under the same
    // parent as storing did. Loading also leaves the view unmodified.
    TToDoView Reloaded(DB(), TToDoView::ModuleViewID);
    Reloaded.Load(7);
    EXPECT_EQ(Reloaded.GetViewMode(), 2);
    EXPECT_TRUE(Reloaded.GetHideCompleted());
    EXPECT_EQ(Reloaded.GetTemplateID(), 12);
    EXPECT_FALSE(Reloaded.GetModified());
  }
}

TEST_F(TaskViewTest, InALinksPanelOnlyTitleStartAndEndShow)
{
  // Collects the ids in column order, so the comparisons below check the order as well as the
  // visibility: the title comes before start and end.
  const auto Visible = [](TView& View) {
    std::vector<int32_t> Result;
    for (int I = 0; I < View.GetFields().Count(); ++I)
      if (View.GetFields().Get(I)->FVisible)
        Result.push_back(View.GetFields().Get(I)->FidField);
    return Result;
  };
  TTaskView Events(DB());
  Events.Load(TView::LinksPanelParent);
  EXPECT_EQ(Visible(Events), std::vector<int32_t>({206, 204, 205}));
  TToDoView ToDos(DB(), TToDoView::ModuleViewID);
  ToDos.Load(TView::FactoryLinksLayoutParent);
  EXPECT_EQ(Visible(ToDos), std::vector<int32_t>({306, 304, 305}));
}
}
