#include <benchmark/benchmark.h>

#include "controls/tabs/CustomTabControl.h"

#include <QFont>
#include <memory>

namespace
{
// 500 tabs of "Tab 1" … "Tab 500" measured with the real font, on a strip wide enough for six
// rows of them.
std::unique_ptr<TZELKCustomTabControl> FiveHundredTabs()
{
  auto strip = std::make_unique<TZELKCustomTabControl>();
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(13);
  strip->SetMenuFont(font);
  strip->SetFont(font);
  strip->SetNewLook(true);
  strip->SetTabOrientation(toBottom);
  strip->SetMultiLine(true);
  for (int i = 1; i <= 500; ++i)
    strip->TabDataList().Add().Caption = QStringLiteral("Tab %1").arg(i);
  // Find the narrowest width that holds the tabs in six rows.
  int width = 2000;
  for (;;)
  {
    strip->SetSize(width, 400);
    strip->CheckCalcNeeded();
    if (strip->RowCount() <= 6)
      break;
    width += 200;
  }
  strip->SetTabIndex(250);
  strip->CheckCalcNeeded();
  return strip;
}

void ForgetFaces(TZELKCustomTabControl& strip)
{
  for (int i = 0; i < strip.TabCount(); ++i)
    strip.TabDataList()[i].TabFaceExtent = QSize(0, 0);
}
}

// The layout as a rebuild after a resize or a property change runs it, face sizes cached.
static void BM_TabLayout500(benchmark::State& state)
{
  auto strip = FiveHundredTabs();
  for (auto _ : state)
  {
    strip->Rebuild();
    strip->CheckCalcNeeded();
  }
  state.counters["rows"] = strip->RowCount();
  state.counters["width"] = strip->Width();
}
BENCHMARK(BM_TabLayout500)->Unit(benchmark::kMicrosecond);

// The same with every caption measured again, as after the pages were recreated.
static void BM_TabLayout500Measured(benchmark::State& state)
{
  auto strip = FiveHundredTabs();
  for (auto _ : state)
  {
    ForgetFaces(*strip);
    strip->Rebuild();
    strip->CheckCalcNeeded();
  }
  state.counters["rows"] = strip->RowCount();
}
BENCHMARK(BM_TabLayout500Measured)->Unit(benchmark::kMicrosecond);

// Hit tests spread over the strip: on tabs of each row and on the card.
static void BM_TabAtPos500(benchmark::State& state)
{
  auto strip = FiveHundredTabs();
  std::vector<QPoint> points;
  for (int x = 5; x < strip->Width(); x += strip->Width() / 37)
    for (int y = 150; y < strip->Height(); y += 9)
      points.emplace_back(x, y);
  size_t i = 0;
  int hits = 0;
  for (auto _ : state)
  {
    const QPoint& p = points[i++ % points.size()];
    const int tab = strip->TabAtPos(p.x(), p.y());
    hits += tab >= 0;
    benchmark::DoNotOptimize(tab);
  }
  state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TabAtPos500);

// The same point again and again, as while the pointer rests on a tab.
static void BM_TabAtPos500SamePoint(benchmark::State& state)
{
  auto strip = FiveHundredTabs();
  const QPoint p = strip->CalcMappedTabRect(260).center();
  for (auto _ : state)
    benchmark::DoNotOptimize(strip->TabAtPos(p.x(), p.y()));
}
BENCHMARK(BM_TabAtPos500SamePoint);
