#include <benchmark/benchmark.h>

#include "controls/planner/DayPlanner.h"
#include "controls/planner/MonthPlanner.h"
#include "controls/planner/YearPlanner.h"

#include <QImage>
#include <QPainter>
#include <random>

// The planner's views at a 1366×768 window, painted into an image: reading the items, laying
// out their lanes and painting, as the views do on every change of their source.
namespace
{
const TDateTime Monday = EncodeDate(2026, 12, 14);
constexpr double Minute = 1.0 / 1440;
const QSize WindowSize(1366, 768);

// count events from first over days, timed ones of 15 minutes to 3 hours and every tenth
// all-day over one to three days.
void Fill(TSPCustomSource& source, int count, TDateTime first, int days, unsigned seed)
{
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> day(0, days - 1);
  std::uniform_int_distribution<int> minute(6 * 60, 20 * 60);
  std::uniform_int_distribution<int> length(15, 180);
  std::uniform_int_distribution<int> span(1, 3);
  source.BeginUpdate();
  for (int i = 0; i < count; ++i)
  {
    const TDateTime date = first + day(random);
    if (i % 10 == 0)
      source.AddItem(QString(), QStringLiteral("Trip %1").arg(i), QString(), QString(), date, date + span(random), true,
                     false, clNone, bsBusy, -1, QString());
    else
    {
      const TDateTime start = date + minute(random) * Minute;
      source.AddItem(QString(), QStringLiteral("Event %1").arg(i), QString(), QString(), start,
                     start + length(random) * Minute, false, false, clNone, bsBusy, -1, QString());
    }
  }
  source.EndUpdate();
}

void PaintInto(TSPBasePlanner& planner, QImage& image)
{
  QPainter painter(&image);
  planner.Paint(painter);
}

template <typename TView>
void Prepare(TView& planner, TSPCustomSource& source)
{
  planner.resize(WindowSize);
  planner.SetSource(&source);
  planner.show();
}
}

// The month's six weeks holding 2,000 items: read, laid out in lanes and painted.
static void BM_PlannerMonthReadAndPaint(benchmark::State& state)
{
  TSPPlannerSource source;
  TSPMonthPlanner planner;
  Prepare(planner, source);
  planner.SetDate(Monday);
  Fill(source, 2000, planner.StartDate(), 42, 20261214);
  QImage image(WindowSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state)
  {
    planner.ReadItems();
    PaintInto(planner, image);
  }
}
BENCHMARK(BM_PlannerMonthReadAndPaint)->Unit(benchmark::kMillisecond);

namespace
{
// Seven days in 15-minute rows holding 300 items.
void PrepareSevenDays(TSPDayPlanner& planner, TSPCustomSource& source)
{
  Prepare(planner, source);
  planner.SetTimeScale(2);
  planner.SetDate(Monday);
  planner.SetDayCount(7);
  Fill(source, 300, Monday, 7, 7);
}
}

// Seven days read and painted, then a scroll's repaint.
static void BM_PlannerWeekDaysReadAndPaint(benchmark::State& state)
{
  TSPPlannerSource source;
  TSPDayPlanner planner;
  PrepareSevenDays(planner, source);
  QImage image(WindowSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state)
  {
    planner.ReadItems();
    PaintInto(planner, image);
  }
}
BENCHMARK(BM_PlannerWeekDaysReadAndPaint)->Unit(benchmark::kMillisecond);

static void BM_PlannerWeekDaysScrollRepaint(benchmark::State& state)
{
  TSPPlannerSource source;
  TSPDayPlanner planner;
  PrepareSevenDays(planner, source);
  QImage image(WindowSize, QImage::Format_ARGB32_Premultiplied);
  int top = 0;
  for (auto _ : state)
  {
    top = (top + 3) % 40;
    planner.SetTopRow(top);
    QPainter painter(&image);
    painter.setClipRect(planner.ContentRect().united(planner.BarRect()));
    planner.Paint(painter);
  }
}
BENCHMARK(BM_PlannerWeekDaysScrollRepaint)->Unit(benchmark::kMillisecond);

// The year over 5,000 items: read and painted.
static void BM_PlannerYearReadAndPaint(benchmark::State& state)
{
  TSPPlannerSource source;
  TSPYearPlanner planner;
  Prepare(planner, source);
  planner.SetYear(2026);
  Fill(source, 5000, EncodeDate(2026, 1, 1), 365, 2026);
  QImage image(WindowSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state)
  {
    planner.ReadItems();
    PaintInto(planner, image);
  }
}
BENCHMARK(BM_PlannerYearReadAndPaint)->Unit(benchmark::kMillisecond);
