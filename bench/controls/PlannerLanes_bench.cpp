#include <benchmark/benchmark.h>

#include "controls/planner/DisplayItems.h"
#include "controls/planner/PlanItem.h"

#include <memory>
#include <random>
#include <vector>

namespace
{
const TDateTime Monday = EncodeDate(2026, 12, 14);
constexpr double Minute = 1.0 / 1440;

std::vector<std::unique_ptr<TSPPlanItem>> MakeItems(int count, int firstMinute, int spanMinutes, int minLength,
                                                    int maxLength, unsigned seed)
{
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> start(firstMinute, firstMinute + spanMinutes - 1);
  std::uniform_int_distribution<int> length(minLength, maxLength);
  std::vector<std::unique_ptr<TSPPlanItem>> items;
  for (int i = 0; i < count; ++i)
  {
    auto item = std::make_unique<TSPPlanItem>();
    const int from = start(random);
    item->SetStartTime(Monday + from * Minute);
    item->SetEndTime(Monday + (from + length(random)) * Minute);
    item->SetTitle(QStringLiteral("Event %1").arg(i));
    items.push_back(std::move(item));
  }
  return items;
}
}

// One day view read again: N overlapping events at any minute of the working day, in 5-minute
// cells (so that the lanes work in minute slots), put into the day's list inside one update.
static void BM_PlannerDayLanes(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  const auto items = MakeItems(count, 8 * 60, 10 * 60, 15, 180, 20261214);
  TSPDisplayItems day;
  day.SetCellStart(Monday);
  day.SetCellDuration(5 * Minute);
  int lanes = 0;
  for (auto _ : state)
  {
    day.Clear();
    day.BeginUpdate();
    for (const auto& item : items)
      day.Add(item.get());
    day.EndUpdate();
    lanes = 0;
    for (int i = 0; i < day.Count(); ++i)
      lanes = std::max(lanes, day.Items(i)->SpanRange());
  }
  state.counters["lanes"] = lanes;
}
BENCHMARK(BM_PlannerDayLanes)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// A six-week month view read again: 42 day lists holding N events between them (short ones and
// a tenth lasting up to four days, shown in each day they touch).
static void BM_PlannerMonthLists(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  auto items = MakeItems(count * 9 / 10, 0, 42 * 1440, 15, 240, 20261215);
  auto longOnes = MakeItems(count - count * 9 / 10, 0, 42 * 1440, 1440, 4 * 1440, 20261216);
  for (auto& item : longOnes)
    items.push_back(std::move(item));
  std::vector<std::unique_ptr<TSPDisplayItems>> days;
  for (int d = 0; d < 42; ++d)
  {
    days.push_back(std::make_unique<TSPDisplayItems>());
    days.back()->SetCellStart(Monday + d);
    days.back()->SetCellDuration(1);
  }
  int shown = 0;
  for (auto _ : state)
  {
    shown = 0;
    for (int d = 0; d < 42; ++d)
    {
      TSPDisplayItems& day = *days[d];
      const TDateTime dayStart = Monday + d;
      day.Clear();
      day.BeginUpdate();
      for (const auto& item : items)
        if (item->StartTime() < dayStart + 1 && item->EndTime() > dayStart)
          day.Add(item.get());
      day.EndUpdate();
      shown += day.Count();
    }
  }
  state.counters["shown"] = shown;
}
BENCHMARK(BM_PlannerMonthLists)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
