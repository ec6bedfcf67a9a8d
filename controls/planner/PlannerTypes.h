#pragma once

#include <cstdint>

// The small value types the planner, its items and its views share.

// Raises the list error of a position outside 0 … count − 1 of the planner's lists.
void CheckListIndex(int32_t index, int32_t count);

enum TSPBusyStatus
{
  bsFree,
  bsTentative,
  bsBusy,
  bsOutOfOffice
};

// Whether selected cells run along the rows or down the columns.
enum TSPSelectionFlow
{
  sfHorizontal,
  sfVertical
};

enum TSPItemResize
{
  irNone,
  irStart,
  irEnd
};

// The part of an item a mouse press hit.
enum TSPItemHit
{
  ihNone,
  ihLeft,
  ihTop,
  ihRight,
  ihBottom,
  ihSelect,
  ihContent
};

enum TSPWeekStart
{
  wsMonday,
  wsTuesday,
  wsWednesday,
  wsThursday,
  wsFriday,
  wsSaturday,
  wsSunday
};

enum TSPGroupBy
{
  grNone,
  grDate,
  grResource
};

// Members of the item filter, a set of these bits.
enum TSPFilterKind : uint8_t
{
  flNormal = 1,
  flAllDay = 2,
  flPrivate = 4
};
using TSPFilter = uint8_t;
constexpr TSPFilter AllFilterKinds = flNormal | flAllDay | flPrivate;

enum TSPShowTimesMode
{
  stmDefault,
  stmStart,
  stmEnd,
  stmStartEnd,
  stmNone
};

// How the last date change of a view was made.
enum TSPNavigateType
{
  sntNone,
  sntHoriz,
  sntVert
};

enum TSPBorderStyle
{
  bsNone,
  bsSingle
};

// A rectangle of cells: Left and Right are columns, Top and Bottom rows (row -1 is the
// sub-header row). Unlike a pixel rectangle its corners may come in any order until the
// selection flow puts them in reading order.
struct TSPCellRect
{
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TSPCellRect&, const TSPCellRect&) = default;
};
