#include "CalendarEditorFixture.h"
#include "FirebirdTools.h"
#include "app/calendar/CalendarFrame.h"
#include "app/calendar/SubCalFrame.h"
#include "app/calendar/TasksForm.h"
#include "app/calendar/TasksSubForm.h"
#include "foundation/settings/AgendaParams.h"
#include "model/types/TaskOperations.h"

#include <QSplitter>

// The calendar view's side panel: how many month calendars fit, where the splitter settles,
// and the months kept consecutive around a picked day. Today is 4 March 2026.
namespace
{
class SubCalFrameTest : public CalendarEditorTest
{
protected:
  void SetUp() override
  {
    SetUpSettings();
    Params::Agenda = TAgendaParams();
    // The calendar's date is the program's: a test before may have moved it.
    TaskDate = TDateTime();
    OpenVault("panel.zvd");
  }
  void TearDown() override
  {
    FFrame.reset();
    FForm.reset();
    Params::Agenda = TAgendaParams();
  }
  TSubCalFrame& Frame(int Width, int Height)
  {
    FFrame = std::make_unique<TSubCalFrame>(*FForm, Params::mCalendar);
    FFrame->resize(Width, Height);
    FFrame->show();
    Settle();
    return *FFrame;
  }
  std::unique_ptr<TSubCalFrame> FFrame;
};

TEST_F(SubCalFrameTest, CalendarsFillWholeColumnsAndTheChosenRowsThatLeaveTheAgendaRoom)
{
  EXPECT_EQ(TSubCalFrame::ColumnsFor(500), 2);
  EXPECT_EQ(TSubCalFrame::ColumnsFor(243), 1);
  EXPECT_EQ(TSubCalFrame::ColumnsFor(100), 1) << "never none";
  const struct
  {
    int Height;
    int Chosen;
    int Rows;
  } Cases[] = {
    {500, 3, 2},  // (500 − 3 − 50) ÷ 200
    {500, 1, 1},
    {500, -1, 2},  // the agenda hidden: all that fit
    {900, -1, 4},
    {120, 2, 1},  // never none
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TSubCalFrame::RowsFor(Case.Height, Case.Chosen), Case.Rows) << Case.Height << " " << Case.Chosen;
}

TEST_F(SubCalFrameTest, TheSplitterSnapsToWholeRowsOrHidesTheAgendaAtTheBottom)
{
  const struct
  {
    int NewSize;
    int Height;
    int Snapped;
  } Cases[] = {
    {310, 800, 400},  // two rows fit
    {310, 400, 200},  // only one row fits above 50 pixels of agenda
    {50, 800, 200},   // at least one row
    {780, 800, 797},  // within 25 pixels of the bottom: the whole height
    {760, 800, 600},  // 37 pixels above the bottom: rows that leave the agenda its room
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TSubCalFrame::SnapSplitter(Case.NewSize, Case.Height), Case.Snapped) << Case.NewSize << " " << Case.Height;
}

TEST_F(SubCalFrameTest, ThePanelLaysOutItsCalendarsAndStoresTheSplittersRows)
{
  Params::SetSubCalRows(Params::mCalendar, 3);
  TSubCalFrame& Panel = Frame(500, 500);
  EXPECT_EQ(Panel.CalCols(), 2);
  EXPECT_EQ(Panel.CalRows(), 2);
  EXPECT_EQ(Panel.CalendarsCount(), 4);
  EXPECT_TRUE(Panel.TasksFrm()->isVisible());
  EXPECT_EQ(Panel.TasksFrm()->SideBarDate(), TDateTime::FromQDate(QDate(2026, 3, 4))) << "the week from the chosen day";
  Panel.MoveSplitter(Panel.Splitter1->height() - 10);
  EXPECT_EQ(Params::SubCalRows(Params::mCalendar), -1);
  EXPECT_FALSE(Panel.TasksFrm()->isVisible());
  Panel.MoveSplitter(190);
  EXPECT_EQ(Params::SubCalRows(Params::mCalendar), 1);
  EXPECT_EQ(Panel.CalRows(), 1);
  EXPECT_TRUE(Panel.TasksFrm()->isVisible());
  EXPECT_EQ(Panel.Splitter1->sizes().front(), TSubCalFrame::CalendarHeight);
  // Narrow: one column.
  Panel.resize(300, 500);
  Settle();
  EXPECT_EQ(Panel.CalCols(), 1);
  EXPECT_EQ(Panel.CalendarsCount(), 1);
}

TEST_F(SubCalFrameTest, ADayPickedInTheThirdCalendarKeepsTheMonthsConsecutive)
{
  Params::SetSubCalRows(Params::mCalendar, 2);
  TSubCalFrame& Panel = Frame(500, 700);
  ASSERT_EQ(Panel.CalendarsCount(), 4);
  TCalendarFrame* Third = Panel.Calendars()[2];
  ASSERT_EQ(Third->Month(), QDate(2026, 5, 1));
  // The month of the picked day moves the third calendar; the others follow around it.
  Third->SetMonth(QDate(2026, 8, 1));
  Third->SetSelectedDate(QDate(2026, 8, 20));
  Settle();
  const std::vector<TCalendarFrame*>& All = Panel.Calendars();
  EXPECT_EQ(All[0]->Month(), QDate(2026, 6, 1));
  EXPECT_EQ(All[1]->Month(), QDate(2026, 7, 1));
  EXPECT_EQ(All[3]->Month(), QDate(2026, 9, 1));
  for (TCalendarFrame* Calendar : All)
    EXPECT_EQ(Calendar->SelectedDate(), QDate(2026, 8, 20));
  EXPECT_EQ(Panel.TasksFrm()->SideBarDate(), TDateTime::FromQDate(QDate(2026, 8, 20)));
  // Only the first shows the days before its month, only the last those after it.
  for (size_t I = 0; I < All.size(); ++I)
  {
    EXPECT_EQ(All[I]->First(), I == 0) << I;
    EXPECT_EQ(All[I]->Last(), I + 1 == All.size()) << I;
  }
}

TEST_F(SubCalFrameTest, TheCalendarViewKeepsThePanelAsItsLeftSide)
{
  FForm->SetViewMode(Params::mCalendar);
  auto* View = qobject_cast<TTasksForm*>(FForm->ActiveForm());
  ASSERT_NE(View, nullptr);
  ASSERT_NE(View->SubCal, nullptr);
  EXPECT_EQ(View->CalendarPan, View->SubCal);
  FForm->resize(1000, 700);
  FForm->show();
  Settle();
  EXPECT_EQ(View->SubCal->CalCols(), 1) << "1000 pixels leave room for one column";
  EXPECT_EQ(View->MiniCalendars, View->SubCal->Calendars());
}
}  // namespace

namespace
{
TEST_F(SubCalFrameTest, TheAgendasItemsDroppedOnAPlannerCellTakeItsDayOrTime)
{
  AddEvent("Dentist", At(3, 5, 9, 0), At(3, 5, 10, 30));
  AddEvent("Gym", At(3, 5, 18, 0), At(3, 5, 19, 0));
  FForm->SetViewMode(Params::mCalendar);
  auto* View = qobject_cast<TTasksForm*>(FForm->ActiveForm());
  ASSERT_NE(View, nullptr);
  FForm->resize(1200, 800);
  FForm->show();
  View->UpdateData();
  Settle();
  TTasksSubForm& Agenda = *View->SubCal->TasksFrm();
  Agenda.UpdateData();
  ASSERT_EQ(Agenda.GetDisplayed().split(u',').size(), 2);
  // Both onto a month's day: they keep their times of day.
  Agenda.SelectRecords(Agenda.GetDisplayed());
  View->DropAgendaAt(TDateTime::FromQDate(QDate(2026, 3, 9)), TDateTime::FromQDate(QDate(2026, 3, 10)));
  Settle();
  // Dentist alone onto a half hour of the day layout: it starts there and keeps its length.
  Agenda.SelectRecords(Agenda.GetDisplayed().split(u',').first());
  View->DropAgendaAt(At(3, 11, 14, 0), At(3, 11, 14, 30));
  Settle();
  const QString File = DB().DatabaseName();
  FForm->DBClose(true);
  EXPECT_EQ(IsqlRows(File, "select Title, extract(day from StartTime), extract(hour from StartTime), extract(hour from "
                           "EndTime), extract(minute from EndTime) from Tasks order by Title;"),
            (QStringList{"Dentist 11 14 15 30", "Gym 9 18 19 0"}));
}
}  // namespace
