#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/DateTime.h"

class TBaseTask;
class TContactDateList;
class TSPPlanItem;
class TTaskList;
class TZELKItemList;

// The calendar view's decisions that need no window: which date section of the list an item
// belongs to, which items the filters keep, the planner item of an event, the status line and
// where the several-days layout goes next.

// The list's date sections 0 … 9 by start and completion, against Today (midnight):
// 0 overdue, 1 today, 2 tomorrow, 3 later this week, 4 next week, 5 later this month, 6 next
// month, 7 later, 8 no start, 9 completed. An item without start belongs to no dated section.
bool TaskIsForSection(TDateTime Start, int Completion, int Section, TDateTime Today);
// The first section the item belongs to, or -1.
int TaskSection(TDateTime Start, int Completion, TDateTime Today);
// The collapsed sections as a mask: bit n for section n.
bool TaskIsSectionCollapsed(int32_t Mask, int Section);
int32_t SetTaskSectionCollapsed(int32_t Mask, int Section, bool Collapsed);

// The column filter: lines "<field id>=<value>"; a line "<id>=~INCLUDE~" makes that field's
// lines the values to keep, else they are values to leave out; "~AND~" lines are skipped, and
// so are the lines of LeaveOut. Tags (field 218) are tested by TagsInFilter. TextOf gives the
// item's text of a field as the filter compares it.
constexpr int TaskTagsField = 218;
bool InFilters(const QStringList& Lines, int LeaveOut, const std::function<QString(int)>& TextOf,
               const QString& ItemTags);
// A tag of the item (comma text) is among the filter's, or the item has none and the filter
// names the untagged.
bool HasTagFromFiltered(const QStringList& FilterTags, const QString& ItemTags);
// The text of a field of the item as the column filter compares it (type, priority, dates,
// privacy have texts of their own); OtherField answers the other fields.
QString StringForFilter(TBaseTask& Item, int FieldId, const std::function<QString(int)>& OtherField);

// What the view filters by.
struct TTasksFilter
{
  QString FindText;
  // Category ids shown; empty shows every category.
  QStringList Categories;
  bool HideCompleted = false;
  QStringList ColumnFilter;
  QStringList FilterTags;
  // Ids that stay shown although a filter other than the tags leaves them out.
  QStringList KeepSelected;
};
// Whether the item shows: category, completion, find text (through Find, the field matcher)
// and column filter, then the calendar (selected and existing), unless it is kept selected;
// the tag filter holds for kept items too.
bool IsTaskVisible(TBaseTask& Item, const TTasksFilter& Filter, int LeaveOut, bool UseKeepSelected,
                   const std::function<bool(const QString& Term)>& Find,
                   const std::function<QString(int)>& OtherField);

// Fills a planner item from an event or to-do: texts, times (a timed item at midnight starts a
// quarter of a millisecond later, so that it sorts into its own day), all-day, colour, the
// calendar's colour bar, busy state, completion, hint, read-only and the icons in their order.
void ModifyTaskSourceItem(TBaseTask& Item, TSPPlanItem& PlanItem);
// The icon indexes of the plan items.
enum TTaskIcon : int32_t
{
  tiAttachment = 0,
  tiCompletionBase = 16,
  tiToDo = 22,
  tiPriorityBase = 29,
  tiReminder = 36,
  tiNotStarted = 37,
  tiSubscription = 38,
  tiRepeat = 40,
};
// Planner items by their forced order, then by title without regard to case.
bool ComparePlanItems(const TSPPlanItem* A, const TSPPlanItem* B);

// The status line: the count, the total duration and the selected ones, each part when its
// setting is on; the parts with more than one selected only, trimmed.
struct TTasksCounts
{
  int Count = 0;
  double Duration = 0;
  int Selected = 0;
  double SelectedDuration = 0;
};
QString TasksStatusText(const TTasksCounts& Counts, bool ShowCount, bool ShowDuration, bool ShowSelected);

// The first day of the several-days layout of Days days that shows Date, from First: inside
// the shown days it stays; one day past either end moves one day with Direction 1 and a page
// otherwise; further moves by whole pages. Without a direction a date within the first Days
// days of its week (WeekStart) starts the layout there.
TDateTime SeveralDaysFirst(TDateTime First, int Days, TDateTime Date, int Direction, TDateTime WeekStart);

// The birthdays and other shown dates of contacts on Day and the two days after it: a line
// "d MMMM:  name field" per date, with "  (n years)" once the date is a year old and its year is
// 1901 or later (the years rounded to the nearest, halves to even). Private contacts are left
// out when HidePrivate.
struct TBirthdayLine
{
  QString Text;
  int64_t idContact = 0;
};
std::vector<TBirthdayLine> BirthdayLines(const TContactDateList& Dates, TDateTime Day, bool HidePrivate);
// The list's height: three lines at the most, none without lines.
int BirthdayListHeight(int Lines, int ItemHeight);

// A day's forecast as the weather hint shows it: temperatures in °C (999 when missing), the
// descriptions' indexes, the wind's direction in degrees and speed in m/s, the humidity as a
// fraction (-1 when missing) and the precipitation in mm.
struct TDayForecast
{
  static constexpr double MissingTemperature = 999;
  double DayTemperature = MissingTemperature;
  double NightTemperature = MissingTemperature;
  int DayDescription = 0;
  int NightDescription = 0;
  double WindDirection = 0;
  double WindSpeed = 0;
  double Humidity = -1;
  double Precipitation = 0;
};
// The wind's direction word: north above 337.5° or up to 22.5°, then a word for each 45° clockwise.
QString WindDirectionText(double Degrees);
// The hint's lines: day and night with their temperatures (°F and mph, inches when Imperial),
// the wind, the humidity and the precipitation.
QString WeatherHintText(const TDayForecast& Forecast, bool Imperial);

// A background read's result taken into the event list: a changed event overwrites its own,
// a new one joins, the gone ones leave. The scheduled to-dos the list also holds are left
// alone (the events' read does not cover them). No before-change handler hears of it.
void MergeFreshEvents(TTaskList& Tasks, TZELKItemList& Fresh, const QStringList& Gone);
