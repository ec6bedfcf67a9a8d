#pragma once

#include <QString>
#include <cstdint>

// [Calendar]: what the day agenda list and the calendar side panel read. Kept apart from the
// other sections' fields so that only the calendar's files see them.
struct TAgendaParams
{
  // The days the agenda lists before and after today (0 to 60).
  int32_t DaysBefore = 1;
  int32_t DaysAfter = 7;
  // Only the weekdays of the calendar's VisibleWeekDays count as days.
  bool OnlyVisibleWeekDays = false;
  // The time column: 0 start and end, 1 start only, 2 end only.
  int32_t TimeDisplay = 0;
  // Completed events and to-dos are struck out.
  bool StrikeOutEvents = true;
  bool StrikeOutToDos = true;
  // The colour of a to-do past its due time: 0x20000000 red, 0x1FFFFFFF grey, else a colour.
  int32_t PastDueColor = 0x20000000;
  // A row's colour dot and bar show the calendar's (events) or the category's colour.
  bool EventCategoryColors = true;
  bool ToDoCategoryColors = true;
  // Completed items are left out.
  bool HideCompleted = false;
  // The rows of the side panel's calendars per owner view, as comma text; -1 hides the agenda.
  QString SubCalRows;
};

namespace Params
{
inline TAgendaParams Agenda;
// The calendar rows the owner view's side panel shows (2 when none was chosen; -1: all).
int32_t SubCalRows(int OwnerView);
void SetSubCalRows(int OwnerView, int32_t Rows);
}  // namespace Params
