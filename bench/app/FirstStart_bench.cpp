#include <benchmark/benchmark.h>

#include "BenchDesktop.h"
#include "VaultProcess.h"
#include "WindowWatch.h"

#include <QElapsedTimer>
#include <memory>
#include <optional>

// The program started as a user starts it: zelkvault on a desktop with a window manager, timed
// from the moment it is started until its main window shows the open vault "test": its title
// names /test.zelk and the program has painted the window since. The window is watched from
// outside, through the X server, as a user sees it.
namespace
{
using BenchData::TWindowTimes;
using BenchData::TWindowWatch;

// Starts the program in Vault's home, waits until it shows the vault "test" and ends it; the
// times, or nothing with Error set when the vault is not shown within a minute or the program
// does not end.
std::optional<TWindowTimes> StartAndShow(ZelkTest::TVaultProcess& Vault, const QString& DisplayName, QString& Error)
{
  TWindowWatch Watch(DisplayName);
  if (!Watch.Opened())
  {
    Error = "the X display does not open or has no damage extension";
    return std::nullopt;
  }
  QElapsedTimer Clock;
  Clock.start();
  if (!Vault.Start({}, Vault.Home() + "/output.txt"))
  {
    Error = "the program does not start: " + Vault.Error();
    return std::nullopt;
  }
  const TWindowTimes Times = Watch.WaitForPaintedTitle(Vault.Pid(), "/test.zelk", Clock, 60'000'000'000);
  if (Times.Painted < 0)
  {
    Error = "the vault is not shown within a minute; " + Vault.State();
    Vault.Kill();
    return std::nullopt;
  }
  TWindowTimes Shown = Times;
  Shown.CPUMilliseconds = Vault.CpuMilliseconds();
  if (!Vault.End())
  {
    Error = "the program does not end on SIGTERM; " + Vault.State();
    Vault.Kill();
    return std::nullopt;
  }
  return Shown;
}

// One timed start: the time until the vault is shown; when the window came and got its title
// beside it, and the program's CPU time.
bool TimeStart(benchmark::State& State, ZelkTest::TVaultProcess& Vault, const QString& DisplayName)
{
  QString Error;
  const std::optional<TWindowTimes> Times = StartAndShow(Vault, DisplayName, Error);
  if (!Times)
  {
    State.SkipWithError(Error.toStdString().c_str());
    return false;
  }
  State.SetIterationTime(double(Times->Painted) / 1e9);
  State.counters["Window_ms"] = double(Times->Listed) / 1e6;
  State.counters["Title_ms"] = double(Times->Titled) / 1e6;
  State.counters["CPU_ms"] = double(Times->CPUMilliseconds);
  return true;
}

// A fresh home each time: the data folder is empty and the program makes the vault "test".
void BM_FirstStart(benchmark::State& State)
{
  const QString Display = BenchData::DesktopDisplay(State);
  if (Display.isEmpty())
    return;
  for (auto _ : State)
  {
    ZelkTest::TVaultProcess Vault;
    Vault.SetEnvironment("DISPLAY", Display);
    if (!TimeStart(State, Vault, Display))
      break;
  }
}
BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The same home started again: the program opens the vault the first start made.
void BM_SecondStart(benchmark::State& State)
{
  const QString Display = BenchData::DesktopDisplay(State);
  if (Display.isEmpty())
    return;
  ZelkTest::TVaultProcess Vault;
  Vault.SetEnvironment("DISPLAY", Display);
  // The first start, untimed, leaves the vault and the settings that name it.
  QString Error;
  if (!StartAndShow(Vault, Display, Error))
  {
    State.SkipWithError(("the first start: " + Error).toStdString().c_str());
    return;
  }
  for (auto _ : State)
    if (!TimeStart(State, Vault, Display))
      break;
}
BENCHMARK(BM_SecondStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}
