/*
 * Checks how one planner row turns the times of its items into cells, markers and side-by-side
 * lanes. Tests build plan items through a small row helper, add them to the display list and read
 * back the cells, the order and the span of lanes each item got. Lanes are worked out when no
 * update is open, so batches are added between BeginUpdate and EndUpdate. A table of hand-made
 * cases comes first; random rows are then compared with a slow, independent calculation from the
 * items' times.
 */
#include "controls/planner/DisplayItems.h"
#include "controls/planner/PlanItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace
{
// Dates are counted in days, so a half hour and a minute are fractions of 1. The cases are offsets
// from this Monday.
const TDateTime Monday = EncodeDate(2026, 12, 14);
constexpr double HalfHour = 1.0 / 48;
constexpr double Minute = 1.0 / 1440;

TDateTime At(int day, int hour, int minute = 0)
{
  // The day may be negative: At(-1, 23) is 23:00 on the Sunday before, and At(0, 9, 15) is 555
  // minutes into Monday.
  return Monday + day + (hour * 60 + minute) * Minute;
}

// Plan items of one row and the row that shows them.
struct TRow
{
  // Owns the plan items; the display list is given bare pointers to them. Being held by
  // unique_ptr, the items stay in place when the vector grows, and being declared first, they
  // outlive the display list.
  std::vector<std::unique_ptr<TSPPlanItem>> Items;
  TSPDisplayItems Display;

  TRow(TDateTime cellStart, double cellDuration)
  {
    Display.SetCellStart(cellStart);
    Display.SetCellDuration(cellDuration);
  }

  TSPPlanItem* Make(TDateTime start, TDateTime end, const QString& title = QString(), bool allDay = false)
  {
    auto item = std::make_unique<TSPPlanItem>();
    // The start is set before the end because the setters keep the two in order: an end set while
    // the start is still later would be pulled to that start.
    item->SetStartTime(start);
    item->SetEndTime(end);
    item->SetTitle(title);
    item->SetAllDayEvent(allDay);
    Items.push_back(std::move(item));
    return Items.back().get();
  }

  TSPDisplayItem* Add(TDateTime start, TDateTime end, const QString& title = QString(), bool allDay = false)
  {
    return Display.Add(Make(start, end, title, allDay));
  }

  TSPDisplayItem* Find(const TSPPlanItem* item) const
  {
    // Looks for the plan item itself, since a display index need not match the order of adding.
    // Returns null if the row does not show the item.
    for (int i = 0; i < Display.Count(); ++i)
      if (Display.Items(i)->Item() == item)
        return Display.Items(i);
    return nullptr;
  }
};
}

TEST(TSPDisplayItemsTest, ItemCellsAndMarkers)
{
  struct TCase
  {
    const char* Name;
    double CellDuration;
    TDateTime Start;
    TDateTime End;
    int StartCell;
    double StartMarker;
    int EndCell;
    double EndMarker;
  };
  // Cells count from the row's start and a marker is the fraction of a cell, so 10:15 in half-hour
  // cells is 20.5: cell 20, marker 0.5. An item shorter than a cell is taken as one cell long less
  // 0.00001, so 10:15 to 10:20 ends at cell 21, marker 0.49999. An end on a border keeps the later
  // cell in half-hour rows, but in day rows a midnight end goes back to the day before. Times
  // before the row round down: -2.5 is cell -3, marker 0.5.
  const TCase cases[] = {
    {"a short item takes one cell's length", HalfHour, At(0, 10), At(0, 10, 10), 20, 0, 21, -0.00001},
    {"a short item from inside its cell", HalfHour, At(0, 10, 15), At(0, 10, 20), 20, 0.5, 21, 0.5 - 0.00001},
    {"an item on cell borders", HalfHour, At(0, 9), At(0, 10), 18, 0, 20, 0},
    {"an item inside its cells", HalfHour, At(0, 9, 15), At(0, 10, 45), 18, 0.5, 21, 0.5},
    {"an end less than a minute into a cell", HalfHour, At(0, 9), At(0, 10) + 0.5 * Minute, 18, 0, 20, 0},
    {"all day Monday to Wednesday covers two days", 1, At(0, 0), At(2, 0), 0, 0, 1, 0},
    {"a day item ending inside a day", 1, At(0, 22), At(1, 2), 0, 22.0 / 24, 1, 2.0 / 24},
    {"a day item of no length", 1, At(1, 8), At(1, 8), 1, 8.0 / 24, 1, 8.0 / 24},
    {"an item before the row", 1, At(-3, 12), At(-1, 0), -3, 0.5, -2, 0},
    {"a time a millisecond before a border counts as on it", HalfHour, At(0, 9) - 0.5 / 86400000, At(0, 10), 18, 0, 20,
     0},
  };
  for (const TCase& c : cases)
  {
    TRow row(Monday, c.CellDuration);
    const TSPDisplayItem* item = row.Add(c.Start, c.End);
    EXPECT_EQ(item->StartCell(), c.StartCell) << c.Name;
    // The tolerance absorbs floating-point error but is still fine enough to see the 0.00001 taken
    // off short items.
    EXPECT_NEAR(item->StartTimeMarker(), c.StartMarker, 1e-7) << c.Name;
    EXPECT_EQ(item->EndCell(), c.EndCell) << c.Name;
    EXPECT_NEAR(item->EndTimeMarker(), c.EndMarker, 1e-7) << c.Name;
  }
}

TEST(TSPDisplayItemsTest, OverlappingItemsGetLanesAndWidenIntoFreeOnes)
{
  // Expected lanes: the item fills the lanes from SpanStart up to but not including SpanEnd, out
  // of SpanRange lanes.
  struct TItem
  {
    TDateTime Start;
    TDateTime End;
    int SpanStart;
    int SpanEnd;
    int SpanRange;
  };
  struct TCase
  {
    const char* Name;
    double CellDuration;
    std::vector<TItem> Items;
  };
  // In the first case 9:00 takes lane 0 and 9:30 lane 1; at 10:30 lane 0 is free again, so the
  // third item returns to it and all three have two lanes. In the widening case the last item
  // takes lane 1 and, with lane 2 empty beside it, spans 1 to 3; it has three lanes because the
  // long item it overlaps also overlaps the item in lane 2.
  const TCase cases[] = {
    {"three in half-hour cells",
     HalfHour,
     {{At(0, 9), At(0, 10), 0, 1, 2}, {At(0, 9, 30), At(0, 11), 1, 2, 2}, {At(0, 10, 30), At(0, 11, 30), 0, 1, 2}}},
    {"a single item", HalfHour, {{At(0, 9), At(0, 10), 0, 1, 1}}},
    {"items that touch share a lane", HalfHour, {{At(0, 9), At(0, 10), 0, 1, 1}, {At(0, 10), At(0, 11), 0, 1, 1}}},
    {"an item with a free lane beside it widens into it",
     HalfHour,
     {{At(0, 8), At(0, 12), 0, 1, 3},
      {At(0, 8, 30), At(0, 9, 30), 1, 2, 3},
      {At(0, 9), At(0, 10), 2, 3, 3},
      {At(0, 10, 30), At(0, 11, 30), 1, 3, 3}}},
    {"an end a minute into a cell still overlaps the next item",
     5 * Minute,
     {{At(0, 7, 13), At(0, 7, 46), 0, 1, 2}, {At(0, 7, 45), At(0, 8, 54), 1, 2, 2}}},
    {"fine placement: minutes apart do not overlap",
     HalfHour,
     {{At(0, 9, 10), At(0, 9, 40), 0, 1, 1}, {At(0, 9, 40), At(0, 10, 10), 0, 1, 1}}},
    {"fine placement: a minute of overlap",
     HalfHour,
     {{At(0, 9, 10), At(0, 9, 41), 0, 1, 2}, {At(0, 9, 40), At(0, 10, 10), 1, 2, 2}}},
    {"without fine placement a short item fills its cell",
     HalfHour,
     {{At(0, 10), At(0, 10, 10), 0, 1, 2}, {At(0, 10), At(0, 10, 30), 1, 2, 2}}},
    {"days: a week-long item above two days",
     1,
     {{At(0, 0), At(7, 0), 0, 1, 2}, {At(1, 9), At(1, 10), 1, 2, 2}, {At(3, 9), At(3, 10), 1, 2, 2}}},
    {"days: an item ending at midnight leaves the next day free",
     1,
     {{At(0, 9), At(1, 0), 0, 1, 1}, {At(1, 9), At(1, 10), 0, 1, 1}}},
  };
  for (const TCase& c : cases)
  {
    TRow row(Monday, c.CellDuration);
    std::vector<TSPPlanItem*> made;
    // Adding inside one update places the whole set at once, when EndUpdate is called.
    row.Display.BeginUpdate();
    for (const TItem& item : c.Items)
      made.push_back(row.Display.Add(row.Make(item.Start, item.End))->Item());
    row.Display.EndUpdate();
    for (size_t i = 0; i < c.Items.size(); ++i)
    {
      // Looked up by plan item, so the check does not depend on where the display list put it.
      const TSPDisplayItem* shown = row.Find(made[i]);
      EXPECT_EQ(shown->SpanStart(), c.Items[i].SpanStart) << c.Name << ", item " << i;
      EXPECT_EQ(shown->SpanEnd(), c.Items[i].SpanEnd) << c.Name << ", item " << i;
      EXPECT_EQ(shown->SpanRange(), c.Items[i].SpanRange) << c.Name << ", item " << i;
    }
  }
}

TEST(TSPDisplayItemsTest, DisplayOrder)
{
  struct TCase
  {
    const char* Name;
    double CellDuration;
    TDateTime StartA, EndA;
    bool AllDayA;
    const char* TitleA;
    TDateTime StartB, EndB;
    const char* TitleB;
    int Want;
  };
  // Each case is decided by one rule, often against a later one: in the second, A comes first
  // although its title sorts after B's. In the all-day case B runs 28 hours against 24 and so goes
  // first. The title rule compares character codes, which puts the capital Z before the small a.
  const TCase cases[] = {
    {"day cells: more days first", 1, At(0, 10), At(0, 11), false, "a", At(0, 12), At(2, 9), "b", 1},
    {"ends before the other starts", HalfHour, At(0, 9), At(0, 10), false, "b", At(0, 10), At(0, 11), "a", -1},
    {"starts after the other ends", HalfHour, At(0, 12), At(0, 13), false, "a", At(0, 9), At(0, 10), "b", 1},
    {"an all-day item: the longer first", HalfHour, At(0, 0), At(1, 0), true, "a", At(-1, 20), At(2, 0), "b", 1},
    {"the earlier start", HalfHour, At(0, 9, 30), At(0, 10), false, "a", At(0, 9), At(0, 11), "b", 1},
    {"then the earlier end", HalfHour, At(0, 9), At(0, 10), false, "b", At(0, 9), At(0, 11), "a", -1},
    {"then the title, case-sensitively", HalfHour, At(0, 9), At(0, 10), false, "Zoo", At(0, 9), At(0, 10), "apple", -1},
    {"equal", HalfHour, At(0, 9), At(0, 10), false, "x", At(0, 9), At(0, 10), "x", 0},
  };
  for (const TCase& c : cases)
  {
    TRow row(Monday, c.CellDuration);
    // The update is left open on purpose of the test: comparing two items needs their times and
    // titles but no lanes.
    row.Display.BeginUpdate();
    TSPDisplayItem* a = row.Add(c.StartA, c.EndA, QString::fromUtf8(c.TitleA), c.AllDayA);
    TSPDisplayItem* b = row.Add(c.StartB, c.EndB, QString::fromUtf8(c.TitleB));
    EXPECT_EQ(row.Display.CompareDisplayItems(a, b), c.Want) << c.Name;
    EXPECT_EQ(row.Display.CompareDisplayItems(a, a), 0) << c.Name;
  }
}

TEST(TSPDisplayItemsTest, ItemsThatOrderInACircleGetTheSameLanesInEveryOrderOfAdding)
{
  // The all-day item comes before the longer-running late item (it is longer), that one before
  // the short late item (it starts earlier), and the short one before the all-day item (it
  // ends as that starts): no order satisfies all three.
  struct TSpec
  {
    TDateTime Start;
    TDateTime End;
    const char* Title;
    bool AllDay;
  };
  // In day cells from Sunday, the late item shares Sunday with the short one and Monday with the
  // all-day one, so the lanes do depend on which is placed first.
  const TSpec specs[] = {
    {At(0, 0), At(2, 0), "all day", true},
    {At(-1, 23), At(0, 1), "late", false},
    {At(-1, 23, 30), At(0, 0), "short", false},
  };
  // Starts sorted, as next_permutation needs in order to visit all six orders before it returns
  // false.
  int order[] = {0, 1, 2};
  std::map<QString, int> first;
  do
  {
    TRow row(Monday - 1, 1);
    row.Display.BeginUpdate();
    for (int i : order)
      row.Add(specs[i].Start, specs[i].End, QString::fromUtf8(specs[i].Title), specs[i].AllDay);
    row.Display.EndUpdate();
    std::map<QString, int> lanes;
    // Keyed by title, because the index of an item may differ between the orders.
    for (int i = 0; i < row.Display.Count(); ++i)
      lanes[row.Display.Items(i)->Item()->Title()] = row.Display.Items(i)->SpanStart();
    // The first order sets the lanes that the other five must reproduce.
    if (first.empty())
      first = lanes;
    EXPECT_EQ(lanes, first) << "added as " << order[0] << order[1] << order[2];
  }
  while (std::next_permutation(std::begin(order), std::end(order)));
}

TEST(TSPDisplayItemsTest, AForcedOrderDecidesAmongEqualTimes)
{
  TRow row(Monday, HalfHour);
  row.Display.BeginUpdate();
  TSPDisplayItem* a = row.Add(At(0, 9), At(0, 10), QStringLiteral("a"));
  TSPDisplayItem* b = row.Add(At(0, 9), At(0, 10), QStringLiteral("b"));
  // The lower number goes first: 2 against 1 puts a behind b, although the title alone would put
  // it in front.
  a->Item()->SetForcedOrder(2);
  b->Item()->SetForcedOrder(1);
  EXPECT_EQ(row.Display.CompareDisplayItems(a, b), 1);
  // With equal forced orders the result is 0 even though the titles differ, so the title is not
  // consulted here.
  b->Item()->SetForcedOrder(2);
  EXPECT_EQ(row.Display.CompareDisplayItems(a, b), 0);
}

TEST(TSPDisplayItemsTest, LanesAreComputedOnlyOutsideAnUpdate)
{
  TRow row(Monday, HalfHour);
  row.Display.BeginUpdate();
  TSPDisplayItem* first = row.Add(At(0, 9), At(0, 10));
  // -1 marks an item whose lanes have not been worked out yet.
  EXPECT_EQ(first->SpanStart(), -1);
  row.Display.EndUpdate();
  EXPECT_EQ(first->SpanStart(), 0);

  TSPDisplayItem* second = row.Add(At(0, 9), At(0, 10), QStringLiteral("b"));
  EXPECT_EQ(first->SpanRange(), 2) << "adding outside an update recomputes the lanes";
  row.Display.Remove(second);
  EXPECT_EQ(first->SpanRange(), 1) << "so does removing";

  row.Display.SetCellStart(Monday + 1);
  // Moving the row start renumbers the items it already has: 9:00 on Monday is cell 18, less the
  // 48 half hours of one day.
  EXPECT_EQ(first->StartCell(), 18 - 48);
  row.Display.SetCellDuration(0);
  EXPECT_DOUBLE_EQ(row.Display.CellDuration(), HalfHour) << "a cell without length is refused";
  row.Display.Clear();
  EXPECT_EQ(row.Display.Count(), 0);
}

namespace
{
// The slots an item occupies, worked out from its times: minutes (or the cells of whole
// minutes) in time-slot rows, days in day rows, as a half-open range.
std::pair<int64_t, int64_t> Occupied(const TSPPlanItem& item, double cellDuration, bool fine)
{
  // Rounded to whole minutes, so that floating-point error cannot push a time across a border.
  const auto minutes = [](TDateTime t) { return static_cast<int64_t>(Round((t - Monday) / Minute)); };
  if (cellDuration >= 1)
  {
    // The division truncates toward zero, so this holds only for times from Monday onwards, as the
    // random rows have them.
    const int64_t first = minutes(item.StartTime()) / 1440;
    const int64_t end = minutes(item.EndTime());
    // A midnight end belongs to the day before: 0 to 2880 minutes gives days 0 and 1, returned as
    // {0, 2}. An item of no length at midnight keeps its own day.
    const int64_t last = end % 1440 == 0 && end > minutes(item.StartTime()) ? end / 1440 - 1 : end / 1440;
    return {first, std::max(first, last) + 1};
  }
  const int64_t cell = static_cast<int64_t>(Round(cellDuration / Minute));
  int64_t start = minutes(item.StartTime());
  // An item takes at least one cell, so 10:00 to 10:10 in half-hour cells counts until 10:30.
  int64_t end = std::max(minutes(item.EndTime()), start + cell);
  if (!fine)
  {
    // Widened to whole cells: with five-minute cells, minutes 433 to 466 become 430 to 470.
    start = start / cell * cell;
    end = (end + cell - 1) / cell * cell;
  }
  return {start, end};
}
}

namespace
{
// Each item's lane count and width as the rounds over the items that share a slot give them:
// every round takes, for each item, the largest lane count and lane + 1 of the items sharing
// a slot with it, until a round changes nothing; the width ends at the nearest higher lane
// among those items.
void ExpectSpansOfSharedSlots(const TSPDisplayItems& row, double cellDuration, bool fine, int round)
{
  const int count = row.Count();
  std::vector<std::vector<int>> sharing(count);
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < count; ++j)
    {
      const auto a = Occupied(*row.Items(i)->Item(), cellDuration, fine);
      const auto b = Occupied(*row.Items(j)->Item(), cellDuration, fine);
      // Half-open ranges, so items that only touch do not share a slot. Each item also meets
      // itself, which brings its own lane + 1 into its lane count.
      if (a.first < b.second && b.first < a.second)
        sharing[i].push_back(j);
    }
  std::vector<int> range(count, 0);
  // Lane counts spread along chains of overlaps, so one pass may not be enough. They only grow and
  // cannot exceed the highest lane + 1, which ends the loop.
  for (bool changed = true; changed;)
  {
    changed = false;
    for (int i = 0; i < count; ++i)
      for (int j : sharing[i])
      {
        const int wanted = std::max(row.Items(j)->SpanStart() + 1, range[j]);
        if (wanted > range[i])
        {
          range[i] = wanted;
          changed = true;
        }
      }
  }
  for (int i = 0; i < count; ++i)
  {
    // With no neighbour in a higher lane the item runs to the last lane: lane 1 of 3, beside lane
    // 0 only, ends at 3.
    int end = range[i];
    for (int j : sharing[i])
      if (row.Items(j)->SpanStart() > row.Items(i)->SpanStart())
        end = std::min(end, row.Items(j)->SpanStart());
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(row.Items(i)->SpanRange(), range[i]) << "round " << round << ", item " << i;
    ASSERT_EQ(row.Items(i)->SpanEnd(), end) << "round " << round << ", item " << i;
  }
}
}

TEST(TSPDisplayItemsTest, LanePropertiesOfRandomRows)
{
  // The fixed seed repeats the same rows on every run with the same standard library, so the round
  // number in a message is enough to find a failure again.
  std::mt19937 random(20261214);
  for (int round = 0; round < 500; ++round)
  {
    const bool days = round % 3 == 0;
    // Says only whether times may fall inside cells and how the expected slots are computed. The
    // row itself is not told; it has to work this out from the items.
    const bool fine = !days && round % 2 == 0;
    const double cellDuration = days ? 1 : (round % 4 < 2 ? HalfHour : 5 * Minute);
    const int cellMinutes = days ? 1440 : static_cast<int>(Round(cellDuration / Minute));
    const int rowMinutes = days ? 7 * 1440 : 1440;
    const int count = std::uniform_int_distribution<int>(1, 60)(random);

    struct TSpec
    {
      int Start;
      int Length;
      QString Title;
      bool AllDay;
    };
    std::vector<TSpec> specs;
    for (int i = 0; i < count; ++i)
    {
      int start = std::uniform_int_distribution<int>(0, rowMinutes - 1)(random);
      int length = std::uniform_int_distribution<int>(0, days ? 3 * 1440 : 180)(random);
      if (!fine && !days)
      {
        // Rounded down to cell borders; a length may become 0, and the item then still fills one
        // cell.
        start = start / cellMinutes * cellMinutes;
        length = length / cellMinutes * cellMinutes;
      }
      const bool allDay = days && i % 4 == 0;
      if (allDay)
      {
        // All-day items start at midnight and last at least one whole day: a length of 2000
        // minutes becomes 2880.
        start = start / 1440 * 1440;
        length = (length / 1440 + 1) * 1440;
      }
      // Seven titles for up to sixty items make ties in the title likely.
      specs.push_back({start, length, QStringLiteral("t%1").arg(i % 7), allDay});
    }

    // Items with the same times and title cannot be told apart, so their lanes are compared as a
    // multiset and may be swapped among them.
    std::map<std::tuple<int, int, QString>, std::multiset<int>> lanesByItem;
    for (int order = 0; order < 2; ++order)
    {
      // The second pass adds the same items to a new row in shuffled order.
      if (order == 1)
        std::shuffle(specs.begin(), specs.end(), random);
      TRow row(Monday, cellDuration);
      row.Display.BeginUpdate();
      for (const TSpec& spec : specs)
        row.Add(Monday + spec.Start * Minute, Monday + (spec.Start + spec.Length) * Minute, spec.Title, spec.AllDay);
      row.Display.EndUpdate();

      std::map<std::tuple<int, int, QString>, std::multiset<int>> lanes;
      for (int i = 0; i < row.Display.Count(); ++i)
      {
        const TSPDisplayItem& x = *row.Display.Items(i);
        // Every item must have 0 <= SpanStart < SpanEnd <= SpanRange.
        ASSERT_GE(x.SpanStart(), 0);
        ASSERT_LT(x.SpanStart(), x.SpanEnd()) << "round " << round;
        ASSERT_LE(x.SpanEnd(), x.SpanRange()) << "round " << round;
        const auto slotsX = Occupied(*x.Item(), cellDuration, fine);
        for (int j = i + 1; j < row.Display.Count(); ++j)
        {
          const TSPDisplayItem& y = *row.Display.Items(j);
          const auto slotsY = Occupied(*y.Item(), cellDuration, fine);
          // Two items that share a slot must never be in the same lane, or they would cover each
          // other.
          if (slotsX.first < slotsY.second && slotsY.first < slotsX.second)
          {
            ASSERT_NE(x.SpanStart(), y.SpanStart()) << "round " << round << ": items " << i << " and " << j;
          }
        }
        const int start = static_cast<int>(Round((x.Item()->StartTime() - Monday) / Minute));
        const int end = static_cast<int>(Round((x.Item()->EndTime() - Monday) / Minute));
        lanes[{start, end, x.Item()->Title()}].insert(x.SpanStart());
      }
      ExpectSpansOfSharedSlots(row.Display, cellDuration, fine, round);
      if (order == 0)
        lanesByItem = lanes;
      else
        ASSERT_EQ(lanes, lanesByItem) << "round " << round << ": the lanes depend on the order of adding";
    }
  }
}
