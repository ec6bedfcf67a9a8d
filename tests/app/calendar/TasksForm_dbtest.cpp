/*
 * Drives the calendar's view inside a real main window over a test vault, with 4 March 2026 as
 * today. A test stores its events first, then calls View, which switches the window to the
 * calendar and loads them, and then works the view through its methods, actions, keys and mouse.
 * Results are read in two places: from the view's source and widgets while the vault is open, and
 * from the database itself through StoredRows. StoredRows closes the vault, so it comes last in a
 * test. Prompts are answered from lists that a test fills before the action that asks.
 */
#include "CalendarEditorFixture.h"
#include "DefaultShortCuts.h"
#include "DialogDriver.h"
#include "FirebirdTools.h"
#include "TestModule.h"
#include "app/calendar/CalendarFrame.h"
#include "app/calendar/TasksForm.h"
#include "controls/SelCatDialog.h"
#include "controls/planner/DayPlanner.h"
#include "controls/planner/InplaceEdit.h"
#include "controls/planner/MonthPlanner.h"
#include "controls/planner/PlannerSource.h"
#include "controls/planner/WeekPlanner.h"
#include "controls/planner/YearPlanner.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

// The calendar's view in the main window: its layouts over the stored events, the navigation,
// the calendars list and the items typed, moved and deleted in the planners.
namespace
{
// Adds to the shared calendar fixture the texts these tests compare, a way into the view and a
// look at the stored rows.
class TasksFormTest : public CalendarEditorTest
{
protected:
  void SetUp() override
  {
    SetUpSettings();
    // Ids in the first list read as T and their number, such as T835 for a prompt; the pairs give
    // texts whose %1 takes a count, as in "T8842 2".
    FTexts = std::make_unique<TTestLanguage>(std::initializer_list<int>{825, 835, 954, 956, 957, 8841},
                                             std::initializer_list<std::pair<int, const char*>>{{8842, "T8842 %1"}, {2809, "T2809 %1"}});
    // Navigation moves TaskDate, so it is cleared before the vault opens and again in TearDown; no
    // test then starts on the date where another one ended.
    TaskDate = TDateTime();
    OpenVault("view.zvd");
  }
  void TearDown() override
  {
    TaskDate = TDateTime();
    // The window has to go here: FTexts is a member of this derived class and is destroyed before
    // the base class's members, so a window left to the base would outlive its texts.
    FForm.reset();
  }
  std::unique_ptr<TTestLanguage> FTexts;

  // Reloads the data after the switch, so events a test has stored before the call are in the
  // source when it returns.
  TTasksForm& View()
  {
    FForm->SetViewMode(Params::mCalendar);
    auto* Form = qobject_cast<TTasksForm*>(FForm->ActiveForm());
    EXPECT_NE(Form, nullptr);
    Form->UpdateData();
    return *Form;
  }


  // Sorts the titles, so the checks don't depend on the order of the source; the expected lists
  // must therefore be written in alphabetical order.
  QStringList Titles(TTasksForm& Form)
  {
    QStringList Result;
    for (int I = 0; I < Form.Source().Count(); ++I)
      Result << Form.Source().Items(I)->Title();
    Result.sort();
    return Result;
  }

  // Closes the vault and reads it with isql-fb.
  QStringList StoredRows(const QString& Query)
  {
    // The file's name is asked for while the vault is still open. After DBClose the test can no
    // longer use DB() or the view's data, which is why values such as the default calendar are
    // fetched before this call.
    const QString File = DB().DatabaseName();
    FForm->DBClose(true);
    return IsqlRows(File, Query);
  }
};

TEST_F(TasksFormTest, EachLayoutShowsTheStoredEventsOfItsRange)
{
  // The dates tell the ranges apart: Dentist is today, Trip falls in the next week but the same
  // month, and the last event lies in April, so the year alone takes in all three.
  AddEvent("Dentist", At(3, 4, 9, 0), At(3, 4, 10, 0));
  AddEvent("Trip", At(3, 10, 0, 0), At(3, 13, 0, 0), true);
  AddEvent("Next month", At(4, 20, 9, 0), At(4, 20, 10, 0));
  TTasksForm& Form = View();
  const struct
  {
    int Layout;
    const char* Planner;
    QStringList Shown;
  } Cases[] = {
    {TTasksForm::lyDay, "DayViewDP", {"Dentist"}},
    {TTasksForm::lySeveralDays, "DayViewDP", {"Dentist"}},
    {TTasksForm::lyWeek, "WeekViewWP", {"Dentist"}},
    {TTasksForm::lyMonth, "MonthViewMP", {"Dentist", "Trip"}},
    {TTasksForm::lyYear, "YearViewYP", {"Dentist", "Next month", "Trip"}},
  };
  for (const auto& Case : Cases)
  {
    Form.SetLayout(Case.Layout);
    Settle();
    EXPECT_EQ(Form.PlannersPC->currentWidget()->objectName(), Case.Planner) << Case.Layout;
    EXPECT_EQ(Titles(Form), Case.Shown) << Case.Layout;
    // The start may be the very midnight of today, but the end has to lie after it, since it
    // bounds the range from outside.
    EXPECT_LE(Form.ShownStart(), At(3, 4, 0, 0)) << Case.Layout;
    EXPECT_GT(Form.ShownEnd(), At(3, 4, 0, 0)) << Case.Layout;
  }
  Form.SetLayout(TTasksForm::lyList);
  Settle();
  EXPECT_EQ(Form.PlannersPC->currentWidget(), Form.ListPage);
  // The list shows the week with its date sections: today's event under "today".
  ASSERT_EQ(Form.TasksVT->topLevelItemCount(), 1);
  EXPECT_EQ(Form.TasksVT->topLevelItem(0)->data(0, Qt::UserRole + 1).toInt(), 1);
  EXPECT_EQ(Form.TasksVT->topLevelItem(0)->child(0)->text(0), "Dentist");
}

TEST_F(TasksFormTest, NavigationGoesByThePeriodOfTheLayoutAndBackToToday)
{
  TTasksForm& Form = View();
  // Each date is one period on from 4 March: one day gives the 5th, several days are five and give
  // the 9th, a week gives the 11th, and month and year keep the day of the month.
  const struct
  {
    int Layout;
    TDateTime After;
  } Cases[] = {
    {TTasksForm::lyDay, At(3, 5, 0, 0)},   {TTasksForm::lySeveralDays, At(3, 9, 0, 0)},
    {TTasksForm::lyWeek, At(3, 11, 0, 0)}, {TTasksForm::lyMonth, At(4, 4, 0, 0)},
    {TTasksForm::lyYear, EncodeDateTime(2027, 3, 4, 0, 0, 0, 0)},
  };
  for (const auto& Case : Cases)
  {
    Form.SetLayout(Case.Layout);
    // Each layout starts again from today, so a step is measured from 4 March and not from where
    // the previous layout ended.
    Form.GoToday();
    Form.NavigateBy(1);
    EXPECT_EQ(CompareDateTime(TaskDate, Case.After), 0) << Case.Layout;
    EXPECT_LE(Form.ShownStart(), Case.After) << Case.Layout;
    EXPECT_GT(Form.ShownEnd(), Case.After) << Case.Layout;
    Form.NavigateBy(-1);
    Form.GoToday();
    // Value counts days with the time as the fraction, so floor compares the days and leaves the
    // time of day out.
    EXPECT_EQ(std::floor(TaskDate.Value()), std::floor(At(3, 4, 0, 0).Value())) << Case.Layout;
  }
  // The month's caption and the week numbers it spans.
  Form.SetLayout(TTasksForm::lyMonth);
  EXPECT_TRUE(Form.PeriodLab->text().contains("2026"));
  EXPECT_TRUE(Form.WeekLab->text().startsWith("T825 10–")) << Form.WeekLab->text().toStdString();
}

TEST_F(TasksFormTest, ATitleTypedInTheMonthIsStoredInTheDefaultCalendarAndEscStoresNothing)
{
  TTasksForm& Form = View();
  Form.SetLayout(TTasksForm::lyMonth);
  Form.ShowDate(At(3, 10, 0, 0));
  FForm->show();
  Settle();
  TSPBasePlanner* Planner = Form.MonthViewMP;
  // The first key both opens the editor and becomes the first letter: 'D' here and "entist" typed
  // into the editor must give "Dentist" further down.
  QTest::keyClick(Planner, 'G');
  ASSERT_NE(Planner->Editor(), nullptr) << "the in-place editor took the typing";
  QTest::keyClicks(Planner->Editor(), "one");
  QTest::keyClick(Planner->Editor(), Qt::Key_Escape);
  Settle();
  // Esc drops the typed "Gone" without leaving an empty item behind in the source.
  EXPECT_EQ(Form.Source().Count(), 0);
  QTest::keyClick(Planner, 'D');
  ASSERT_NE(Planner->Editor(), nullptr);
  QTest::keyClicks(Planner->Editor(), "entist");
  QTest::keyClick(Planner->Editor(), Qt::Key_Return);
  Settle();
  EXPECT_EQ(Titles(Form), QStringList{"Dentist"});
  EXPECT_EQ(Form.GetSelection(false).split(',').size(), 1) << "the new event is selected";
  // Fetched before StoredRows, which closes the database this reads from.
  const int32_t Default = GetDefaultCalendar(DB(), 1, false);
  // A title typed into a day of the month becomes an all-day event, stored from midnight to the
  // next midnight: 10 March 0:00 to 11 March 0:00.
  EXPECT_EQ(StoredRows("select Title, Calendar, AllDay, StartTime, EndTime from Tasks where Status=0;"),
            QStringList{QStringLiteral("Dentist %1 1 2026-03-10 00:00:00.0000 2026-03-11 00:00:00.0000").arg(Default)});
}

TEST_F(TasksFormTest, AnUntickedCalendarLeavesEveryLayoutAndItsChoiceIsStored)
{
  AddEvent("Dentist", At(3, 4, 9, 0), At(3, 4, 10, 0));
  TTasksForm& Form = View();
  QTreeWidgetItem* Row = nullptr;
  // Rows that hold no value under UserRole are passed over; the loop keeps the last row that has
  // one.
  for (QTreeWidgetItemIterator It(Form.CalendarsLB); *It; ++It)
    if ((*It)->data(0, Qt::UserRole).isValid())
      Row = *It;
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->checkState(0), Qt::Checked);
  // Changing the state in code makes the tree report a changed item just as a click does, so the
  // view reacts without a mouse.
  Row->setCheckState(0, Qt::Unchecked);
  Settle();
  for (int Layout : {TTasksForm::lyDay, TTasksForm::lyWeek, TTasksForm::lyMonth, TTasksForm::lyYear})
  {
    Form.SetLayout(Layout);
    // Checked after each change of layout, because the new range must leave the calendar out too,
    // not just the items loaded when it was unticked.
    EXPECT_EQ(Form.Source().Count(), 0) << Layout;
  }
  Form.SetLayout(TTasksForm::lyList);
  EXPECT_EQ(Form.TasksVT->topLevelItemCount(), 0);
  EXPECT_EQ(StoredRows("select Selected from CalendarUserData;"), QStringList{"0"});
}

TEST_F(TasksFormTest, DelAsksAboutASeriesOccurrenceAndDeletesTheAnswer)
{
  AddDailySeries("Standup");
  TTasksForm& Form = View();
  Form.SetLayout(TTasksForm::lyDay);
  FForm->show();
  Settle();
  ASSERT_EQ(Titles(Form), QStringList{"Standup"});
  // The Del key acts on the planner's selection, so the item is selected first.
  Form.DayViewDP->AddToSelected(Form.Source().Items(0));
  // Answer 0 picks this occurrence alone: today's goes, and one day on, 5 March still shows its
  // own.
  FPrompt.ChoiceAnswers = {0};
  QTest::keyClick(Form.DayViewDP, Qt::Key_Delete);
  Settle();
  ASSERT_EQ(FPrompt.ChoiceTexts.size(), 1);
  EXPECT_TRUE(FPrompt.ChoiceTexts[0].startsWith("T954")) << FPrompt.ChoiceTexts[0].toStdString();
  EXPECT_EQ(Form.Source().Count(), 0);
  Form.NavigateBy(1);
  EXPECT_EQ(Titles(Form), QStringList{"Standup"}) << "the other occurrences stay";
}
}  // namespace

namespace
{
TEST_F(TasksFormTest, DelOnASingleEventAsksFirstAndNoKeepsIt)
{
  AddEvent("Dentist", At(3, 4, 9, 0), At(3, 4, 10, 0));
  TTasksForm& Form = View();
  Form.SetLayout(TTasksForm::lyDay);
  FForm->show();
  Settle();
  // The order matters: No leaves the event in place for the second pass, which then deletes it
  // with Yes. The count at the top of each pass proves that the event is still there.
  for (const int Answer : {IDNO, IDYES})
  {
    ASSERT_EQ(Form.Source().Count(), 1);
    Form.DayViewDP->AddToSelected(Form.Source().Items(0));
    // Emptied on each pass, so the comparison below sees one question and not those of both
    // passes.
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {Answer};
    QTest::keyClick(Form.DayViewDP, Qt::Key_Delete);
    Settle();
    EXPECT_EQ(FPrompt.Messages, QStringList{"T835"});
    EXPECT_TRUE(FPrompt.ChoiceTexts.isEmpty()) << "no series question for a single event";
  }
  EXPECT_EQ(Form.Source().Count(), 0);
}
}  // namespace

namespace
{
// Go to from another window: the calendar comes to the event's date and selects it.
TEST_F(TasksFormTest, SelectRecordBringsTheEventsDateAndSelectsIt)
{
  // September is outside what the three layouts show from today, so the view has to move. Near
  // stands on today, so a view that stayed put would still have a wrong event to select.
  const int64_t Far = AddEvent("Far away", At(9, 21, 15, 0), At(9, 21, 16, 0));
  AddEvent("Near", At(3, 4, 9, 0), At(3, 4, 10, 0));
  TTasksForm& Form = View();
  for (int Layout : {TTasksForm::lyDay, TTasksForm::lyMonth, TTasksForm::lyList})
  {
    Form.SetLayout(Layout);
    // Goes back to today first; otherwise the later layouts would already stand on the event's
    // date and prove nothing.
    Form.GoToday();
    Form.SelectRecord(QString(), Far);
    Settle();
    EXPECT_EQ(std::floor(TaskDate.Value()), std::floor(At(9, 21, 0, 0).Value())) << Layout;
    EXPECT_EQ(Form.GetSelection(false), QString::number(Far)) << Layout;
  }
  // An id that names no event leaves the view where it was.
  Form.SelectRecord(QString(), 999999);
  EXPECT_EQ(Form.GetSelection(false), QString::number(Far));
}
}  // namespace

namespace
{
TEST_F(TasksFormTest, TheFindNarrowsTheItemsAndSaysHowManyItFound)
{
  AddEvent("Dentist", At(3, 4, 9, 0), At(3, 4, 10, 0));
  AddEvent("Dinner", At(3, 5, 19, 0), At(3, 5, 21, 0));
  TTasksForm& Form = View();
  Form.SetLayout(TTasksForm::lyMonth);
  // The search ignores case and matches part of a title: "dent" finds Dentist, "D" finds both. No
  // match has a text of its own without a number, and an empty search shows no label.
  const struct
  {
    const char* Text;
    QStringList Shown;
    QString Label;
  } Cases[] = {
    {"dent", {"Dentist"}, "T8842 1"},
    {"D", {"Dentist", "Dinner"}, "T8842 2"},
    {"nothing", {}, "T8841"},
    {"", {"Dentist", "Dinner"}, ""},
  };
  for (const auto& Case : Cases)
  {
    Form.FindCB->setText(Case.Text);
    EXPECT_EQ(Titles(Form), Case.Shown) << Case.Text;
    // The window is never shown in this test, so isVisible would be false throughout; isVisibleTo
    // asks whether the label would show if the form did. A hidden label counts as an empty text.
    EXPECT_EQ(Form.FindLbl->isVisibleTo(&Form) ? Form.FindLbl->text() : QString(), Case.Label) << Case.Text;
  }
}
}  // namespace

namespace
{
// The calendar is one of the window's modules: it shows with its bar and goes with another.
TEST_F(TasksFormTest, TheCalendarShowsWithItsBarAndLeavesWithAnotherModule)
{
  // The window that SetUp opened goes first, so that the notes are already enabled when the next
  // one is built. The callback then gives that window a stub for the notes, a second module to
  // switch to.
  FForm.reset();
  Params::Options.EnabledModules[Params::mNotes] = true;
  OpenVault("modules.zvd", [](TMainForm& Window) { TTestModule::AddStubTo(Window, Params::mNotes); });
  TTasksForm& Form = View();
  FForm->show();
  Settle();
  EXPECT_EQ(FForm->ViewMode(), Params::mCalendar);
  EXPECT_TRUE(Form.isVisible());
  // The bar's button is checked apart from the form, since it has to leave and return with it.
  EXPECT_TRUE(Form.NavLeftBtn->isVisible());
  FForm->SetViewMode(Params::mNotes);
  Settle();
  EXPECT_FALSE(Form.isVisible());
  EXPECT_FALSE(Form.NavLeftBtn->isVisible());
  FForm->SetViewMode(Params::mCalendar);
  Settle();
  EXPECT_TRUE(Form.NavLeftBtn->isVisible());
}
}  // namespace

namespace
{
// The mini-calendars count the vault's events per day, and events dropped on a day move there.
TEST_F(TasksFormTest, MiniCalendarDaysCountTheStoredEventsAndTakeDroppedEvents)
{
  const int64_t Dentist = AddEvent("Dentist", At(3, 4, 9, 0), At(3, 4, 10, 0));
  // 10 March gets three events, Standup, Lunch and the all-day Holiday, which gives "T2809 3"; the
  // 12th stays free, so its hint is empty until Dentist is dropped there.
  AddEvent("Standup", At(3, 10, 9, 0), At(3, 10, 9, 15));
  AddEvent("Lunch", At(3, 10, 12, 0), At(3, 10, 13, 0));
  AddEvent("Holiday", At(3, 10, 0, 0), At(3, 11, 0, 0), true);
  AddEvent("Next day", At(3, 11, 9, 0), At(3, 11, 10, 0));
  TTasksForm& Form = View();
  Form.SetLayout(TTasksForm::lyMonth);
  FForm->show();
  Settle();
  ASSERT_FALSE(Form.MiniCalendars.empty());
  TCalendarFrame& Mini = *Form.MiniCalendars.front();
  ASSERT_EQ(Mini.Month(), QDate(2026, 3, 1));
  // Finds the middle of a day's cell by trying the six weeks of seven days, counted from 1. The
  // grid's calls take the column before the row. A day that isn't shown gives (-1, -1), a point
  // outside the grid.
  const auto CellOf = [&Mini](QDate Day) {
    for (int Row = 1; Row <= 6; ++Row)
      for (int Col = 1; Col <= 7; ++Col)
        if (Mini.CellDate(Col, Row) == Day)
          return Mini.CalendarSG->CellRect(Col, Row).center();
    return QPoint(-1, -1);
  };
  QTest::mouseMove(Mini.CalendarSG, CellOf(QDate(2026, 3, 10)));
  EXPECT_EQ(Mini.HintText(), "T2809 3");
  QTest::mouseMove(Mini.CalendarSG, CellOf(QDate(2026, 3, 12)));
  EXPECT_EQ(Mini.HintText(), "");

  // Dentist dragged out of the month onto the 12th: the same hours on that day, and the day
  // counts it at once.
  TSPPlanItem* Item = nullptr;
  // Looks the item up by its title, since five events share the source and their order isn't part
  // of the test.
  for (int I = 0; I < Form.Source().Count(); ++I)
    if (Form.Source().Items(I)->Title() == "Dentist")
      Item = Form.Source().Items(I);
  ASSERT_NE(Item, nullptr);
  Form.MonthViewMP->AddToSelected(Item);
  // The drag starts in one widget and ends over another, so the point is passed in screen
  // coordinates.
  const QPoint Target = Mini.CalendarSG->mapToGlobal(CellOf(QDate(2026, 3, 12)));
  // False reports a drag still under way, which marks the day under the pointer; true, below, is
  // the drop that moves the event.
  Form.MonthViewMP->OnDragOutside(Target, false);
  EXPECT_TRUE(Mini.DragOverAt(Target).isValid());
  Form.MonthViewMP->OnDragOutside(Target, true);
  Settle();
  EXPECT_EQ(Mini.EventCount(QDate(2026, 3, 12)), 1);
  // The day it left is counted again as well: its one event is gone.
  EXPECT_EQ(Mini.EventCount(QDate(2026, 3, 4)), 0);
  EXPECT_EQ(StoredRows(QStringLiteral("select StartTime, EndTime from Tasks where idTask=%1;").arg(Dentist)),
            QStringList{"2026-03-12 09:00:00.0000 2026-03-12 10:00:00.0000"});
}
}  // namespace

namespace
{
// The filter menu's categories and tags: only their items show, and clearing shows all again.
TEST_F(TasksFormTest, TheCategoryAndTagFiltersShowOnlyTheirItems)
{
  int32_t Work = 0;
  {
    // The list ends with this block, so the id alone is carried out of it. It is read after Store,
    // and the check below makes sure that it is no longer 0.
    TCategoryList Categories(DB());
    TCategory* Category = Categories.AddNew();
    Category->SetName("Work");
    Categories.Store(false);
    Work = Category->FidCategory;
  }
  ASSERT_NE(Work, 0);
  // Stores an event at one fixed time, so the three differ in title, category and tags alone and
  // nothing but the filter can part them.
  const auto Add = [this](const QString& Title, int32_t Category, const QString& Tags) {
    TTaskList List(DB());
    TTask* Task = List.AddNew();
    Task->SetTitle(Title);
    Task->SetStartTime(At(3, 4, 9, 0));
    Task->SetEndTime(At(3, 4, 10, 0));
    Task->GetCategory().SetidCategory(Category);
    Task->SetTags(Tags);
    Task->Store(false);
  };
  Add("Review", Work, "urgent");
  Add("Gym", 0, "health");
  Add("Dentist", 0, "");
  Params::Tags.TagNames = QStringList{"health", "urgent"};
  TTasksForm& Form = View();
  Form.SetLayout(TTasksForm::lyMonth);
  const QString WorkKey = QString::number(Work);
  // "0" stands for no category and UntaggedKey for no tags. Category and tag must both match: Gym
  // and Dentist have no category but neither is tagged urgent, so that pair shows nothing. Two
  // empty lists filter nothing.
  const struct
  {
    QStringList Categories, Tags, Shown;
  } Cases[] = {
    {{WorkKey}, {}, {"Review"}},
    {{"0"}, {}, {"Dentist", "Gym"}},
    {{}, {"health"}, {"Gym"}},
    {{}, {TSelCatDialog::UntaggedKey}, {"Dentist"}},
    {{"0"}, {"urgent"}, {}},
    {{}, {}, {"Dentist", "Gym", "Review"}},
  };
  for (const auto& Case : Cases)
  {
    Form.SetFilter(Case.Categories, Case.Tags);
    EXPECT_EQ(Titles(Form), Case.Shown) << Case.Categories.join(',').toStdString() << " " << Case.Tags.join(',').toStdString();
    Form.SetLayout(TTasksForm::lyList);
    int Rows = 0;
    // Date sections are rows of the tree too but hold nothing under UserRole, so they don't count
    // as items.
    for (QTreeWidgetItemIterator It(Form.TasksVT); *It; ++It)
      Rows += (*It)->data(0, Qt::UserRole).isValid() ? 1 : 0;
    EXPECT_EQ(Rows, Case.Shown.size()) << "the list filters alike";
    // Titles reads the planners' source, so the next case starts from the month again.
    Form.SetLayout(TTasksForm::lyMonth);
  }

  // Through the menu: the tag picker, then the whole filter cleared.
  ZelkTest::WhenShown<TSelCatDialog>([](TSelCatDialog* Dialog) {
    for (int I = 0; I < Dialog->CategoriesLB->count(); ++I)
    {
      QListWidgetItem* Entry = Dialog->CategoriesLB->item(I);
      // Sets every entry on or off, so whatever the dialog had selected at the start, "urgent"
      // alone remains.
      Entry->setSelected(Entry->text() == "urgent");
    }
    Dialog->OKBtn->click();
  });
  // This opens the picker, so the handler above has to be waiting by then.
  Form.TagsFilterMI->trigger();
  Settle();
  EXPECT_EQ(Titles(Form), QStringList{"Review"});
  EXPECT_TRUE(Form.TagsFilterMI->isChecked());
  // 1925 is not among the fixture's texts, so the expected words come from the same lookup the
  // program uses.
  EXPECT_EQ(Form.FilterTBSMI->text(), GetLangStr(1925));
  // Hiding completed items is switched on so that clearing has more than the tags to reset.
  Form.HideCompletedMI->setChecked(true);
  Form.ClearFilterMI->trigger();
  EXPECT_EQ(Titles(Form), (QStringList{"Dentist", "Gym", "Review"}));
  EXPECT_FALSE(Form.HideCompletedMI->isChecked());
  EXPECT_FALSE(Form.ClearFilterMI->isEnabled());
}
}  // namespace

namespace
{
// The list layout's quick-entry line stores an all-day event on the calendar's date.
TEST_F(TasksFormTest, TheQuickEntryLineStoresAnAllDayEventOnTheCalendarsDate)
{
  TTasksForm& Form = View();
  Form.SetLayout(TTasksForm::lyList);
  // The 5th is not today, so the stored date shows that the entry follows the calendar and not the
  // clock.
  Form.ShowDate(At(3, 5, 0, 0));
  FForm->show();
  Settle();
  ASSERT_TRUE(Form.TasksAddNewVT->isVisible());
  QTest::keyClicks(Form.TasksAddNewVT, "   ");
  QTest::keyClick(Form.TasksAddNewVT, Qt::Key_Return);
  Settle();
  EXPECT_EQ(Form.TasksVT->topLevelItemCount(), 0) << "a blank title stores nothing";
  // Takes the blanks out, so that the next title starts in an empty line.
  Form.TasksAddNewVT->clear();
  QTest::keyClicks(Form.TasksAddNewVT, "Call Bob");
  QTest::keyClick(Form.TasksAddNewVT, Qt::Key_Return);
  Settle();
  // A stored title leaves the line empty and ready for the next, and the new event becomes the
  // current row.
  EXPECT_TRUE(Form.TasksAddNewVT->text().isEmpty());
  ASSERT_NE(Form.TasksVT->currentItem(), nullptr);
  EXPECT_EQ(Form.TasksVT->currentItem()->text(0), "Call Bob");
  EXPECT_TRUE(Form.TasksVT->currentItem()->isSelected());
  const int32_t Default = GetDefaultCalendar(DB(), 1, false);
  EXPECT_EQ(StoredRows("select Title, Calendar, AllDay, StartTime, EndTime from Tasks where Status=0;"),
            QStringList{QStringLiteral("Call Bob %1 1 2026-03-05 00:00:00.0000 2026-03-06 00:00:00.0000").arg(Default)});
}

// The preview under the list shows the selected event's text with the found words marked, and
// its tags; without a selected event it is empty and its buttons go.
TEST_F(TasksFormTest, ThePreviewShowsTheSelectedEventsTextAndTags)
{
  // The list lives to the end of the test, because the task's id is still read from it after the
  // view has opened.
  TTaskList List(DB());
  TTask* Task = List.AddNew();
  Task->SetTitle("Dentist");
  Task->SetStartTime(At(3, 4, 9, 0));
  Task->SetEndTime(At(3, 4, 10, 0));
  Task->SetText("Bring the x-ray and the x-ray form");
  Task->SetTags("health");
  Task->Store(false);
  TTasksForm& Form = View();
  Form.SetLayout(TTasksForm::lyList);
  FForm->show();
  Settle();
  // Nothing is selected yet, so the buttons are hidden and the text can't be edited.
  EXPECT_FALSE(Form.TabBtnsPnl->isVisible());
  EXPECT_FALSE(Form.NotesMem->isEnabled());
  Form.SelectRecord(QString(), Task->GetidItem());
  Settle();
  EXPECT_TRUE(Form.TabBtnsPnl->isVisible());
  EXPECT_TRUE(Form.NotesMem->isEnabled());
  EXPECT_EQ(Form.NotesMem->toPlainText(), "Bring the x-ray and the x-ray form");
  EXPECT_TRUE(Form.MainTabBtn->isChecked());
  EXPECT_TRUE(Form.TagsPnl->isVisible());
  QStringList Chips;
  // Tags show as tool buttons on the panel; the check asks for one among them, so other buttons
  // there do no harm.
  for (QToolButton* Chip : Form.TagsPnl->findChildren<QToolButton*>())
    Chips << Chip->text();
  EXPECT_TRUE(Chips.contains("health")) << Chips.join(',').toStdString();
  EXPECT_TRUE(Form.TagsAddBtn->isVisible());
  Form.FindCB->setText("x-ray");
  Settle();
  // The event's text holds "x-ray" twice, hence two marks. Extra selections colour the words
  // without changing the document.
  EXPECT_EQ(Form.NotesMem->extraSelections().size(), 2);
  // The references page by its button, then nothing selected.
  Form.ReferencesTabBtn->click();
  EXPECT_EQ(Form.PageControl1->currentWidget(), Form.ReferencesTS);
  EXPECT_TRUE(Form.ReferencesTabBtn->isChecked());
  // Losing the selection also leaves the references page: the preview returns to the text page,
  // now empty.
  Form.TasksVT->clearSelection();
  Settle();
  EXPECT_FALSE(Form.TabBtnsPnl->isVisible());
  EXPECT_TRUE(Form.NotesMem->toPlainText().isEmpty());
  EXPECT_EQ(Form.PageControl1->currentWidget(), Form.NotesTS);
}
}  // namespace

namespace
{
// The view's keys are rows of the shortcut table: a key the user gave a command is the one the
// view answers.
TEST_F(TasksFormTest, TheViewsKeysComeFromTheShortcutTable)
{
  FForm.reset();
  ZelkTest::TDefaultShortCuts Defaults;
  // Changed after the defaults are set up and before the window opens, so the view is built with
  // the new key while the other commands keep theirs.
  Params::SetShortCut(1208, 0x6000 | 'M');  // the month: Ctrl+Shift+M
  OpenVault("keys.zvd");
  TTasksForm& Form = View();
  // A name without an action gives an empty key sequence, so the comparison fails with a message
  // instead of reading a null pointer.
  const auto KeyOf = [&Form](const char* Name) {
    auto* Action = Form.findChild<QAction*>(Name);
    return Action ? Action->shortcut() : QKeySequence();
  };
  EXPECT_EQ(KeyOf("DayBtn"), QKeySequence(Qt::ALT | Qt::Key_1));
  EXPECT_EQ(KeyOf("ListBtn"), QKeySequence(Qt::ALT | Qt::Key_6));
  EXPECT_EQ(KeyOf("MonthBtn"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
  EXPECT_EQ(KeyOf("NavRightMI"), QKeySequence(Qt::ALT | Qt::Key_Right));
  EXPECT_EQ(KeyOf("HideCompletedKeyMI"), QKeySequence(Qt::CTRL | Qt::Key_H));
  Form.SetLayout(TTasksForm::lyDay);
  // Runs the action that carries the changed key, which ties that key to the month layout.
  Form.findChild<QAction*>("MonthBtn")->trigger();
  EXPECT_EQ(Form.Layout(), TTasksForm::lyMonth);
}
}  // namespace

namespace
{
// An occurrence of a series dragged to another time: the series question first; Cancel keeps
// the stored times, "this occurrence" moves it alone.
TEST_F(TasksFormTest, DraggingAnOccurrenceAsksAboutTheSeries)
{
  AddDailySeries("Standup");
  TTasksForm& Form = View();
  Form.SetLayout(TTasksForm::lyDay);
  FForm->show();
  Settle();
  ASSERT_EQ(Titles(Form), QStringList{"Standup"});
  // Does what the end of a drag does: sets both times, keeping the quarter of an hour, and saves.
  // The item is fetched anew at each call, so nothing rests on a pointer from before the previous
  // save.
  const auto DragTo = [&Form](int Hour) {
    TSPPlanItem* Item = Form.Source().Items(0);
    Item->SetStartTime(At(3, 4, Hour, 0));
    Item->SetEndTime(At(3, 4, Hour, 15));
    Item->Save();
    Settle();
  };
  // The answer -1 is Cancel. The second drag is the same with answer 0, and the texts add up, so
  // their count goes from 1 to 2.
  FPrompt.ChoiceAnswers = {-1};
  DragTo(14);
  ASSERT_EQ(FPrompt.ChoiceTexts.size(), 1);
  EXPECT_TRUE(FPrompt.ChoiceTexts[0].startsWith("T957")) << FPrompt.ChoiceTexts[0].toStdString();
  FPrompt.ChoiceAnswers = {0};
  DragTo(14);
  ASSERT_EQ(FPrompt.ChoiceTexts.size(), 2);
  // Five rows are stored, and today's is the third by date. Its hour alone turns from 9 to 14, and
  // it stays third because it keeps its day.
  EXPECT_EQ(StoredRows("select extract(hour from StartTime) from Tasks where Status=0 order by StartTime;"),
            (QStringList{"9", "9", "14", "9", "9"}));
}
}  // namespace
