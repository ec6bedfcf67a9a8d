#include "CalendarEditorFixture.h"
#include "FirebirdTools.h"
#include "XInput.h"
#include "model/types/TaskOperations.h"
#include "app/calendar/TasksForm.h"
#include "app/calendar/ToDoModule.h"
#include "app/calendar/ToDosForm.h"
#include "controls/planner/DayPlanner.h"
#include "controls/planner/PlannerSource.h"
#include "foundation/ui/NodeTree.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"

#include <QGuiApplication>
#include <QStackedWidget>
#include <gtest/gtest.h>

// The calendar's view in the main window under a window manager: an event dragged in the day
// layout with the X pointer to another hour and stretched by its lower border, and one
// occurrence of a series dragged, which asks about the series first. The vault is read back
// with isql-fb. Today is Wednesday 4 March 2026.
namespace
{
class TasksFormOnDesktop : public CalendarEditorTest
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
    SetUpSettings();
    FTexts = std::make_unique<TTestLanguage>(std::initializer_list<int>{956, 957});
    TaskDate = TDateTime();
    OpenVault("pointer.zvd");
  }
  void TearDown() override
  {
    TaskDate = TDateTime();
    FForm.reset();
  }

  // The main window on the calendar in the day layout, reached with Ctrl+1 and Alt+1.
  TTasksForm* ShowDayLayout()
  {
    FForm->resize(1000, 700);
    if (!ShowActive(FForm.get()))
      return nullptr;
    RunTool("xdotool", {"key", "--delay", "80", "ctrl+1", "alt+1"});
    TTasksForm* Form = nullptr;
    SpinUntil([&] {
      Form = qobject_cast<TTasksForm*>(FForm->ActiveForm());
      return Form && Form->PlannersPC->currentWidget() == Form->DayViewDP && Form->Source().Count() > 0;
    });
    QTest::qWait(300);
    return Form && Form->PlannersPC->currentWidget() == Form->DayViewDP ? Form : nullptr;
  }

  static int RowOfTime(TSPDayPlanner& Day, int Hour, int Minute)
  {
    return (Hour * 60 + Minute) / Day.MinutesPerRow() - Day.FirstCell();
  }
  // Turns the X pointer's wheel over the planner until the row of the hour and minute shows
  // whole; false when it never did.
  static bool WheelToTime(TSPDayPlanner& Day, int Hour, int Minute)
  {
    const int Row = RowOfTime(Day, Hour, Minute);
    const auto Shown = [&] { return Row >= Day.TopRow() && Row < Day.TopRow() + Day.VisibleRows() - 1; };
    RunTool("xdotool", MoveTo(&Day, Day.ContentRect().center()));
    for (int Notch = 0; Notch < 40 && !Shown(); ++Notch)
    {
      RunTool("xdotool", {"click", Row < Day.TopRow() ? "4" : "5"});
      QTest::qWait(60);
    }
    return Shown();
  }

  static TSPPlanItem* ItemTitled(TTasksForm& Form, const QString& Title)
  {
    for (int I = 0; I < Form.Source().Count(); ++I)
      if (Form.Source().Items(I)->Title() == Title)
        return Form.Source().Items(I);
    return nullptr;
  }

  // Waits until the item of that title in the planners' source runs from Start to End.
  static bool ShownFromTo(TTasksForm& Form, const QString& Title, TDateTime Start, TDateTime End)
  {
    return SpinUntil([&] {
      TSPPlanItem* Item = ItemTitled(Form, Title);
      return Item && Item->StartTime().ToMSecs() == Start.ToMSecs() && Item->EndTime().ToMSecs() == End.ToMSecs();
    });
  }

  // A point of today's column in the row that starts at the hour and minute, at a fraction of
  // the row's height, from the planner's own geometry.
  static QPoint TimeCell(TSPDayPlanner& Day, int Hour, int Minute, double Fraction)
  {
    const int Row = RowOfTime(Day, Hour, Minute);
    const TSPPlannerColumn* Column = Day.Columns().Items(0);
    const int Top = Day.ContentRect().top() + Day.GetRowTops(Row) - Day.GetRowTops(Day.TopRow());
    return {(Column->Left() + Column->Right()) / 2, Top + 1 + int(Fraction * Day.GetRowHeights(Row))};
  }

  // Drags an item by its text to the point, or by its lower border when Stretch is set.
  static void DragItem(TSPDayPlanner& Day, TSPPlanItem* Item, QPoint To, bool Stretch)
  {
    bool Before = false;
    bool After = false;
    const QRect Rect = Day.GetItemRect(Item, Before, After);
    const QPoint From = Stretch ? QPoint(Rect.center().x(), Rect.bottom() - 1) : Rect.center() + QPoint(6, 0);
    DragWith(&Day, From, Stretch ? QPoint(From.x(), To.y()) : To + QPoint(6, 0));
  }

  // Closes the vault and reads it with isql-fb.
  QStringList StoredRows(const QString& Query)
  {
    const QString File = DB().DatabaseName();
    FForm->DBClose(true);
    return IsqlRows(File, Query);
  }

  std::unique_ptr<TTestLanguage> FTexts;
};

TEST_F(TasksFormOnDesktop, AnEventDraggedToTwoOClockAndStretchedByHalfAnHourIsStored)
{
  AddEvent("Dentist", At(3, 4, 10, 0), At(3, 4, 11, 0));
  TTasksForm* Form = ShowDayLayout();
  ASSERT_NE(Form, nullptr) << "Ctrl+1 and Alt+1 did not show the day layout";
  TSPDayPlanner& Day = *Form->DayViewDP;
  // The day opens with the working hours' start (08:00 here) in view.
  EXPECT_GE(RowOfTime(Day, 8, 0), Day.TopRow());
  EXPECT_LT(RowOfTime(Day, 8, 0), Day.TopRow() + Day.VisibleRows());
  // The wheel brings the afternoon into view; the event at 10:00 stays on screen.
  ASSERT_TRUE(WheelToTime(Day, 15, 30));
  ASSERT_LE(Day.TopRow(), RowOfTime(Day, 10, 0));
  ShootWidget(FForm.get(), "calendar-day-before-drag");

  // Pressed on its text and let go over the 14:00 row.
  DragItem(Day, ItemTitled(*Form, "Dentist"), TimeCell(Day, 14, 0, 0.3), false);
  ASSERT_TRUE(ShownFromTo(*Form, "Dentist", At(3, 4, 14, 0), At(3, 4, 15, 0))) << "the drag did not reach 14:00";
  // Its lower border pulled into the lower half of the 15:00 row: half an hour longer.
  QTest::qWait(200);
  DragItem(Day, ItemTitled(*Form, "Dentist"), TimeCell(Day, 15, 0, 0.6), true);
  ASSERT_TRUE(ShownFromTo(*Form, "Dentist", At(3, 4, 14, 0), At(3, 4, 15, 30))) << "the stretch did not end at 15:30";
  QTest::qWait(200);
  ShootWidget(FForm.get(), "calendar-day-dragged-and-stretched");

  EXPECT_EQ(StoredRows("select Title, extract(hour from StartTime), extract(minute from StartTime), "
                       "datediff(minute from StartTime to EndTime) from Tasks;"),
            QStringList{"Dentist 14 0 90"});
}

TEST_F(TasksFormOnDesktop, DraggingAnOccurrenceAsksAboutTheSeriesAndMovesOnlyThatOne)
{
  AddDailySeries("Standup");
  TTasksForm* Form = ShowDayLayout();
  ASSERT_NE(Form, nullptr) << "Ctrl+1 and Alt+1 did not show the day layout";
  TSPDayPlanner& Day = *Form->DayViewDP;
  ASSERT_TRUE(WheelToTime(Day, 14, 30));
  ASSERT_LE(Day.TopRow(), RowOfTime(Day, 9, 0));

  // Cancel first: the occurrence goes back to 9:00 and nothing is stored.
  FPrompt.ChoiceAnswers = {-1};
  DragItem(Day, ItemTitled(*Form, "Standup"), TimeCell(Day, 14, 0, 0.3), false);
  ASSERT_TRUE(SpinUntil([&] { return FPrompt.ChoiceTexts.size() == 1; })) << "no series question";
  EXPECT_TRUE(FPrompt.ChoiceTexts[0].startsWith("T957")) << FPrompt.ChoiceTexts[0].toStdString();
  ASSERT_TRUE(ShownFromTo(*Form, "Standup", At(3, 4, 9, 0), At(3, 4, 9, 15)));
  // Then "this occurrence".
  QTest::qWait(200);
  FPrompt.ChoiceAnswers = {0};
  DragItem(Day, ItemTitled(*Form, "Standup"), TimeCell(Day, 14, 0, 0.3), false);
  ASSERT_TRUE(SpinUntil([&] { return FPrompt.ChoiceTexts.size() == 2; })) << "no series question";
  ASSERT_TRUE(ShownFromTo(*Form, "Standup", At(3, 4, 14, 0), At(3, 4, 14, 15)));
  ShootWidget(FForm.get(), "calendar-day-occurrence-moved");

  EXPECT_EQ(StoredRows("select extract(hour from StartTime) from Tasks where Status=0 order by StartTime;"),
            (QStringList{"9", "9", "14", "9", "9"}));
}

// The main window shows the to-do module or the calendar, never both; two windows of this
// program do: a to-do of the module's tree dragged with the X pointer onto 14:00 of a day
// planner in another window starts then and is due a row's length later.
TEST_F(TasksFormOnDesktop, AToDoDraggedFromTheToDoModuleOntoTwoOClockStartsThen)
{
  FForm.reset();
  Params::Options.EnabledModules[Params::mToDo] = true;
  InstallTaskItemListMakers();
  OpenVault("pointer-todo.zvd", [](TMainForm& Form) { InstallToDoModule(Form); });
  TToDoList ToDos(DB());
  TToDo* Call = ToDos.AddNew();
  Call->SetTitle("Call back");
  Call->Store(false);
  const int64_t CallID = Call->GetidItem();

  FForm->setGeometry(20, 40, 560, 560);
  ASSERT_TRUE(ShowActive(FForm.get()));
  RunTool("xdotool", {"key", "ctrl+2"});
  TToDosForm* Module = nullptr;
  ASSERT_TRUE(SpinUntil([&] {
    Module = qobject_cast<TToDosForm*>(FForm->ActiveForm());
    return Module && Module->ToDosVT->Model().FindNode(CallID);
  }))
    << "Ctrl+2 did not show the to-do";
  TTasksForm Calendar(*FForm);
  Calendar.setWindowTitle("Calendar");
  Calendar.setGeometry(600, 40, 720, 600);
  Calendar.SetLayout(TTasksForm::lyDay);
  Calendar.UpdateData();
  ASSERT_TRUE(ShowActive(&Calendar));
  TSPDayPlanner& Day = *Calendar.DayViewDP;
  ASSERT_TRUE(WheelToTime(Day, 14, 30));

  TNodeTree& From = *Module->ToDosVT;
  const QPoint Start = From.visualRect(From.Model().IndexOf(From.Model().FindNode(CallID))).center();
  const QPoint Target = TimeCell(Day, 14, 0, 0.5);
  ASSERT_TRUE(DragServing(From.viewport(), Start, &Day, Target));
  const bool Shown = ShownFromTo(Calendar, "Call back", At(3, 4, 14, 0), At(3, 4, 14, 30));
  QTest::qWait(200);
  ShootWidget(&Calendar, "calendar-day-todo-dropped");
  ASSERT_TRUE(Shown) << "the to-do does not stand at 14:00-14:30 in the planner";

  EXPECT_EQ(StoredRows(QStringLiteral("select extract(hour from StartTime), extract(minute from EndTime), ShowInSch "
                                      "from ToDos where idToDo=%1;")
                         .arg(CallID)),
            QStringList{"14 30 1"});
}
}  // namespace
