/*
 * The first tests call free functions with plain dates, masks and counts and compare results from
 * tables; the later ones need a vault because filters and planner items read real tasks and their
 * calendars. Interface texts come from a test language in which a listed number N reads "TN", so
 * expected strings show which text was used and where. Filters and conversions look at the item in
 * memory, so most changes are made without storing them. Dates lie around Wednesday 4 March 2026
 * unless a test needs another year.
 */
#include "app/calendar/TasksRoutines.h"

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "controls/planner/PlanItem.h"
#include "foundation/text/WeekStart.h"
#include "model/types/Calendar.h"
#include "model/types/ContactDate.h"
#include "model/types/Reminder.h"
#include "model/types/TaskList.h"
#include "model/types/ToDo.h"

#include <gtest/gtest.h>

using namespace ZelkTest;

// What the calendar view decides without a window: date sections, filters, planner items, the
// status line and the several-days navigation.
namespace
{
// The month comes first and the year is fixed: Day(3, 4, 23, 59) is 4 March 2026, one minute
// before midnight.
TDateTime Day(int Month, int DayOfMonth, int Hour = 0, int Minute = 0)
{
  return EncodeDateTime(2026, Month, DayOfMonth, Hour, Minute, 0, 0);
}

// By the table, 0 is before today, 1 today, 2 tomorrow, 3 the rest of this week, 4 next week, 5
// the rest of this month, 6 next month, 7 later and 8 without a start. Section 9 takes completed
// items and wins over any date.
TEST(TasksRoutines, EachDateSectionTakesItsItemsAndAnItemWithoutStartIsInNone)
{
  // Wednesday 4 March 2026; weeks start on Monday 2 March.
  FirstDayOfWeek = 0;
  const TDateTime Today = Day(3, 4);
  const struct
  {
    TDateTime Start;
    // 100 is completed; -1, 0 and 50 all leave the item to be placed by its date.
    int Completion;
    int Section;
  } Cases[] = {
    {Day(3, 3, 23, 59), 0, 0},  {Day(3, 4), -1, 1},        {Day(3, 4, 23, 59), 50, 1}, {Day(3, 5, 8), 0, 2},
    {Day(3, 6), 0, 3},          {Day(3, 8, 23), 0, 3},      {Day(3, 9), 0, 4},          {Day(3, 15, 12), 0, 4},
    {Day(3, 16), 0, 5},         {Day(3, 31, 23), 0, 5},     {Day(4, 1), 0, 6},          {Day(4, 30), 0, 6},
    {Day(5, 1), 0, 7},          {TDateTime(), 0, 8},        {TDateTime(), 100, 9},      {Day(3, 5), 100, 9},
  };
  for (const auto& Case : Cases)
  {
    EXPECT_EQ(TaskSection(Case.Start, Case.Completion, Today), Case.Section) << Case.Start.Value();
    // Asking all ten sections proves that exactly one accepts the item, so none is listed twice or
    // lost, and that both functions agree.
    for (int Section = 0; Section <= 9; ++Section)
      EXPECT_EQ(TaskIsForSection(Case.Start, Case.Completion, Section, Today), Section == Case.Section)
        << Case.Start.Value() << " section " << Section;
  }
  // Tomorrow also falls in "this week" by the rule of section 3 only from the day after.
  EXPECT_FALSE(TaskIsForSection(Day(3, 5, 8), 0, 3, Today));
}

// Section N is bit N of the mask, so section 3 gives 1 << 3 = 8.
TEST(TasksRoutines, CollapsingASectionSetsItsBitAndOnlyThat)
{
  int32_t Mask = SetTaskSectionCollapsed(0, 3, true);
  EXPECT_EQ(Mask, 8);
  EXPECT_TRUE(TaskIsSectionCollapsed(Mask, 3));
  EXPECT_FALSE(TaskIsSectionCollapsed(Mask, 2));
  // The inner call makes 8 + 512 = 520, and the outer one clears bit 3 again, leaving 512.
  Mask = SetTaskSectionCollapsed(SetTaskSectionCollapsed(Mask, 9, true), 3, false);
  EXPECT_EQ(Mask, 1 << 9);
  // A negative section has no bit, so the mask must come back unchanged.
  EXPECT_EQ(SetTaskSectionCollapsed(Mask, -1, true), Mask);
}

TEST(TasksRoutines, TheStatusLineShowsThePartsThatAreOnAndIsTrimmed)
{
  const TTestLanguage Texts({838, 1725}, {{244, "T244 %1"}});
  // Four open values in order: items, their duration, selected items, their duration. Durations
  // are in days and shown in hours, so 0.125 reads 3 and 1.0 / 24 reads 1.
  const TTasksCounts Counts{4, 0.125, 2, 1.0 / 24};
  const struct
  {
    // A part that is on can still be left out: with counts {1, 0, 1, 0} the zero durations and the
    // single selected item add nothing to the line.
    bool Count, Duration, Selected;
    TTasksCounts Values;
    const char* Text;
  } Cases[] = {
    {true, true, true, Counts, "T244 4      T838: 3      T1725: 2      T838: 1"},
    {true, false, false, Counts, "T244 4"},
    {false, true, false, Counts, "T838: 3"},
    {false, false, true, Counts, "T1725: 2"},
    {true, true, true, {1, 0, 1, 0}, "T244 1"},
    {false, false, false, Counts, ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TasksStatusText(Case.Values, Case.Count, Case.Duration, Case.Selected), Case.Text) << Case.Text;
}

// Direction 1 is the single step; 2 and 3 move by whole pages of five days until the date is
// covered. From 2 March, 13 March needs two pages forward, which is 12 March, and 20 February two
// pages back.
TEST(TasksRoutines, SeveralDaysMoveOneDayPastTheEndOnlyStepByStep)
{
  const TDateTime First = Day(3, 2);  // Monday; five days to Friday 6 March
  // The start of the week is used only when there is no direction.
  const TDateTime Week = Day(3, 2);
  const struct
  {
    TDateTime Date;
    int Direction;
    TDateTime Expected;
  } Cases[] = {
    {Day(3, 6), 1, Day(3, 2)},   // the last shown day stays
    {Day(3, 7), 1, Day(3, 3)},   // one past the end, one step: one day
    {Day(3, 7), 2, Day(3, 7)},   // without the step: one page
    {Day(3, 13), 2, Day(3, 12)}, // further: whole pages
    {Day(3, 1), 1, Day(3, 1)},   // one before, one step: one day back
    {Day(3, 1), 2, Day(2, 25)},  // one before without it: a page back
    {Day(2, 20), 3, Day(2, 20)}, // a page back that covers the distance
    {Day(3, 4), 0, Day(3, 2)},   // no direction: from the week's start
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(SeveralDaysFirst(First, 5, Case.Date, Case.Direction, Week).Value(), Case.Expected.Value())
      << Case.Date.Value() << " direction " << Case.Direction;
}

TEST(TasksRoutines, BirthdaysOfThreeDaysWithTheAgeWhereTheYearIsKnown)
{
  const TTestLanguage Texts({224});
  TContactDateList Dates;
  // Builds one record and hands it over to the list. Shown and Private default to a record that is
  // always listed, so only the exceptions name them.
  const auto Add = [&Dates](int64_t Id, const char* Name, QDate Date, bool Shown = true, bool Private = false) {
    auto Record = std::make_unique<TContactDate>();
    Record->idContact = Id;
    Record->FullName = Name;
    Record->FieldName = "Birthday";
    Record->Date = TDateTime::FromQDate(Date);
    Record->ShowAtBottom = Shown;
    Record->IsPrivate = Private;
    Dates.Add(std::move(Record));
  };
  Add(1, "Leap", QDate(2000, 2, 29));
  // Expected without an age in both years, unlike the birth years from 1985 on.
  Add(2, "Old", QDate(1890, 3, 1));
  Add(3, "Young", QDate(1990, 3, 2));
  // Not marked for showing, so it appears in neither list below.
  Add(4, "Hidden", QDate(1980, 3, 1), false);
  Add(5, "Secret", QDate(1985, 3, 1), true, true);
  // Age 0 is not printed in 2026; in 2028 the same record reads 2.
  Add(6, "Born today", QDate(2026, 3, 1));
  const auto Texts_ = [](const std::vector<TBirthdayLine>& Lines) {
    QStringList Result;
    for (const TBirthdayLine& Line : Lines)
      Result << Line.Text;
    return Result;
  };
  // 28 February to 2 March: the 29th is there only in a leap year.
  EXPECT_EQ(Texts_(BirthdayLines(Dates, TDateTime::FromQDate(QDate(2026, 2, 28)), true)),
            (QStringList{"1 March:  Old Birthday", "1 March:  Born today Birthday", "2 March:  Young Birthday  (36 T224)"}));
  // In a leap year the three days are 28 and 29 February and 1 March, so the one born on 2 March
  // drops out. With false as the last argument the private record appears, and records of one day
  // keep the order in which they were added.
  EXPECT_EQ(Texts_(BirthdayLines(Dates, TDateTime::FromQDate(QDate(2028, 2, 28)), false)),
            (QStringList{"29 February:  Leap Birthday  (28 T224)", "1 March:  Old Birthday", "1 March:  Secret Birthday  (43 T224)",
                         "1 March:  Born today Birthday  (2 T224)"}));
  EXPECT_EQ(BirthdayLines(Dates, TDateTime::FromQDate(QDate(2026, 3, 2)), true).front().idContact, 3);
  EXPECT_TRUE(BirthdayLines(Dates, TDateTime::FromQDate(QDate(2026, 6, 1)), true).empty());
  // The list is three lines high at the most, and hidden without lines.
  EXPECT_EQ(BirthdayListHeight(0, 20), 0);
  // Twenty per line plus 4 once: one line gives 24, three give 64, and five are cut to the same
  // 64.
  EXPECT_EQ(BirthdayListHeight(1, 20), 24);
  EXPECT_EQ(BirthdayListHeight(3, 20), 64);
  EXPECT_EQ(BirthdayListHeight(5, 20), 64);
}

TEST(TasksRoutines, TheWeatherHintNamesTheWindsSectorAndLeavesOutWhatIsMissing)
{
  const TTestLanguage Texts({8211, 8217, 8227}, {{8216, "N|NE|E|SE|S|SW|W|NW"},
                                                 {8218, "m/s|mph"},
                                                 {8221, "Day|Night"},
                                                 {8222, "Clear|Cloudy|Rain"},
                                                 {8228, "mm|in"}});
  const struct
  {
    // Eight sectors of 45 degrees are centred on their directions, and the upper edge belongs to
    // the lower sector: 22.5 is still N, 22.6 is NE. Past 337.5 it wraps round to N.
    double Degrees;
    const char* Word;
  } Winds[] = {{0, "N"},     {22.5, "N"},  {22.6, "NE"}, {67.5, "NE"}, {67.6, "E"},
               {180, "S"},   {337.5, "NW"}, {337.6, "N"}, {360, "N"}};
  for (const auto& Wind : Winds)
    EXPECT_EQ(WindDirectionText(Wind.Degrees), Wind.Word) << Wind.Degrees;

  TDayForecast Forecast;
  Forecast.DayTemperature = 20;
  // This value is left out of the hint, so the night line has only its description.
  Forecast.NightTemperature = 999;
  // Descriptions count from zero: 1 is Cloudy and 2 is Rain.
  Forecast.DayDescription = 1;
  Forecast.NightDescription = 2;
  Forecast.WindDirection = 22.6;
  Forecast.WindSpeed = 4;
  // A fraction, shown as a rounded percentage: 65.5 becomes 66%.
  Forecast.Humidity = 0.655;
  Forecast.Precipitation = 2.54;
  // The flag chooses the units. With true, 20°C becomes 20 * 9 / 5 + 32 = 68°F, 4 m/s becomes 8.9
  // mph and 2.54 mm becomes 0.1 in.
  EXPECT_EQ(WeatherHintText(Forecast, false),
            "Day: 20°C Cloudy\nNight: Rain\nT8217 NE 4 m/s\nT8211 66%\nT8227 2.5 mm");
  // A negative humidity takes its whole line away, not just the number.
  Forecast.Humidity = -1;
  EXPECT_EQ(WeatherHintText(Forecast, true), "Day: 68°F Cloudy\nNight: Rain\nT8217 NE 8.9 mph\nT8227 0.1 in");
}

// The lists are declared after the vault whose database they use, so they are destroyed before it.
class TasksRoutinesDbTest : public ::testing::Test
{
protected:
  TTask* Event(const QString& Title, TDateTime Start, TDateTime End, int Priority = 0)
  {
    TTask* Task = FTasks.AddNew();
    Task->SetTitle(Title);
    Task->SetStartTime(Start);
    Task->SetEndTime(End);
    Task->SetPriority(Priority);
    Task->Store(false);
    return Task;
  }

  TTestClock FClock{QDateTime(QDate(2026, 3, 4), QTime(10, 3))};
  TModelTestVault FVault;
  // Not connected to the tasks by itself: a test that needs an item's calendar calls
  // SetCalendars() and LoadAll() first.
  TCalendarList FCalendars{FVault.DB()};
  TTaskList FTasks{FVault.DB()};
  TTestLanguage FTexts{{}, {{865, "Highest|High|Above|Normal|Below|Low|Lowest"}}};
};

TEST_F(TasksRoutinesDbTest, APriorityLineHidesTheTopPriorityOrWithIncludeKeepsOnlyIt)
{
  TTask* Top = Event("Top", Day(3, 4, 9), Day(3, 4, 10), 3);
  TTask* Plain = Event("Plain", Day(3, 4, 9), Day(3, 4, 10), 0);
  // InFilters asks for the text of a field through the callback only when a line names it; 0 as
  // the second argument leaves no field out.
  const auto Passes = [](TBaseTask& Item, const QStringList& Lines) {
    return InFilters(Lines, 0, [&Item](int Field) { return StringForFilter(Item, Field, {}); }, Item.GetTags());
  };
  EXPECT_EQ(StringForFilter(*Top, 202, {}), "Highest");
  // A plain line names what to hide, so a match fails. The ~INCLUDE~ line for the same field turns
  // this round, and then only a match passes.
  EXPECT_FALSE(Passes(*Top, {"202=Highest"}));
  EXPECT_TRUE(Passes(*Plain, {"202=Highest"}));
  EXPECT_TRUE(Passes(*Top, {"202=~INCLUDE~", "202=Highest"}));
  EXPECT_FALSE(Passes(*Plain, {"202=~INCLUDE~", "202=Highest"}));
  // The left-out field and the "and" lines are not tested.
  EXPECT_TRUE(InFilters({"202=Highest"}, 202, [&](int F) { return StringForFilter(*Top, F, {}); }, QString()));
  EXPECT_TRUE(Passes(*Top, {"202=~AND~"}));
}

TEST_F(TasksRoutinesDbTest, AKeptItemSurvivesTheFindTextButNotTheTagFilter)
{
  FTasks.SetCalendars(&FCalendars);
  TTask* Kept = Event("Dentist", Day(3, 4, 9), Day(3, 4, 10));
  FCalendars.LoadAll();
  // Not stored, as the filter reads the tags from the object itself.
  Kept->SetTags("work");
  TTasksFilter Filter;
  Filter.FindText = "nowhere";
  // Kept items are named by their ids as text, and they count only when the fourth argument of
  // IsTaskVisible is true.
  Filter.KeepSelected = {QString::number(Kept->GetidItem())};
  // Stands for the view's text search; "nowhere" is not in the title, so the item fails it.
  const auto Find = [Kept](const QString& Term) { return Kept->GetTitle().contains(Term); };
  EXPECT_FALSE(IsTaskVisible(*Kept, Filter, 0, false, Find, {}));
  EXPECT_TRUE(IsTaskVisible(*Kept, Filter, 0, true, Find, {}));
  Filter.FilterTags = {"home"};
  EXPECT_FALSE(IsTaskVisible(*Kept, Filter, 0, true, Find, {}));
  Filter.FilterTags = {"work"};
  EXPECT_TRUE(IsTaskVisible(*Kept, Filter, 0, true, Find, {}));
  // An untagged item passes the "untagged" choice alone.
  EXPECT_TRUE(HasTagFromFiltered({"_$_untagged_$_"}, QString()));
  EXPECT_FALSE(HasTagFromFiltered({"_$_untagged_$_"}, "work"));
  // A calendar unticked hides its items, and the hide-completed choice completed ones.
  Filter = TTasksFilter();
  EXPECT_TRUE(IsTaskVisible(*Kept, Filter, 0, false, Find, {}));
  Kept->GetCalendar()->SetSelected(false);
  EXPECT_FALSE(IsTaskVisible(*Kept, Filter, 0, false, Find, {}));
  // Ticked again so that only completion can hide the item in the last check.
  Kept->GetCalendar()->SetSelected(true);
  Kept->SetCompletion(100);
  Filter.HideCompleted = true;
  EXPECT_FALSE(IsTaskVisible(*Kept, Filter, 0, false, Find, {}));
}

TEST_F(TasksRoutinesDbTest, AScheduledToDoNeedsNoCalendarButPassesTheOtherFilters)
{
  // A to-do inside the task list, as the calendar shows it among events.
  TBaseTask* ToDo = FTasks.AddNew(itToDo);
  ToDo->SetTitle("Call back");
  ToDo->SetidCalendar(0);
  // The test means nothing if the to-do was given a calendar after all, so this is checked before
  // any filter.
  ASSERT_EQ(ToDo->GetCalendar(), nullptr);
  TTasksFilter Filter;
  const auto Find = [ToDo](const QString& Term) { return ToDo->GetTitle().contains(Term); };
  EXPECT_TRUE(IsTaskVisible(*ToDo, Filter, 0, false, Find, {}));
  Filter.FindText = "nowhere";
  EXPECT_FALSE(IsTaskVisible(*ToDo, Filter, 0, false, Find, {}));
  Filter = TTasksFilter();
  ToDo->SetCompletion(100);
  Filter.HideCompleted = true;
  EXPECT_FALSE(IsTaskVisible(*ToDo, Filter, 0, false, Find, {}));
  // An event without a calendar stays out.
  TTask* Event = FTasks.AddNew();
  // Same empty filter and same missing calendar as the to-do that passed above; only the kind
  // differs.
  Event->SetidCalendar(0);
  EXPECT_FALSE(IsTaskVisible(*Event, TTasksFilter(), 0, false, Find, {}));
}

TEST_F(TasksRoutinesDbTest, APlannerItemTakesTheIconsInOrderTheCalendarColourAndAMidnightShift)
{
  FTasks.SetCalendars(&FCalendars);
  // Starts exactly at midnight without being all-day, which is the case that is shifted.
  TTask* Timed = Event("Night", Day(3, 5), Day(3, 5, 1), 2);
  FCalendars.LoadAll();
  TCalendar* Calendar = Timed->GetCalendar();
  ASSERT_NE(Calendar, nullptr);
  Calendar->SetColor(0x0000FF);
  Timed->SetCompletion(50);
  // A fifteen-minute time value, set so that the reminder icon is due.
  Timed->GetReminder().SetTime(TDateTime(1.0 / 96));
  TSPPlanItem Item;
  ModifyTaskSourceItem(*Timed, Item);
  EXPECT_EQ(Item.Title(), "Night");
  // The planner start is moved a quarter of a millisecond past midnight. The difference in days is
  // turned into milliseconds, with a tolerance for rounding; the end is not moved.
  EXPECT_NEAR((Item.StartTime().Value() - Day(3, 5).Value()) * 86400000.0, 0.25, 1e-3);
  EXPECT_EQ(Item.EndTime(), Day(3, 5, 1));
  ASSERT_EQ(Item.CategoriesCount(), 1);
  EXPECT_EQ(Item.CategoryColor(0), 0x0000FFu);
  std::vector<int32_t> Icons;
  for (int I = 0; I < Item.Icons().Count(); ++I)
    Icons.push_back(Item.Icons().Item(I));
  // The order is part of the check: priority, completion, reminder. Priority 2 and 50 percent both
  // come out as offset 2 from their own base.
  EXPECT_EQ(Icons, (std::vector<int32_t>{tiPriorityBase + 2, tiCompletionBase + 2, tiReminder}));
  // An all-day item keeps its midnight start.
  TTask* Whole = Event("Holiday", Day(3, 6), Day(3, 7));
  Whole->SetAllDay(true);
  TSPPlanItem Bar;
  ModifyTaskSourceItem(*Whole, Bar);
  // Without the exception for all-day items this would also lie 0.25 ms past midnight.
  EXPECT_EQ(Bar.StartTime(), Day(3, 6));
  EXPECT_TRUE(Bar.AllDayEvent());
}
}  // namespace
