#include <benchmark/benchmark.h>

#include "BenchDesktop.h"
#include "WindowTypist.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

// Typing into the find box of the real program, zelkvault, on a desktop of its own, as a user
// types: the realistic vault of 10,000 or 50,000 entries (bench/support) opened with its
// master password typed into the program's prompt, then a find text typed key by key through
// the X server (XTest). Each key is timed from the moment the server has it until the program
// has painted the list for it, as the server's damage extension reports the paints: the last
// paint larger than a text box's (a caret's blink or the box's own echo is smaller) before the
// window stays still for 150 ms, and beside it the first such paint (the program's first
// answer, which a search that left entries out for later completes). Keys typed together are
// timed as one burst, from the last key to the list's last paint.
namespace
{
using namespace BenchData;

// One opening of the vault of range(0) entries per repetition: after the list is painted the
// user reaches the find box (Ctrl+Q) within Reach ms and types "account 4242" key by key, each
// key after the list has stood still, then takes it back with Backspace; then types "bank 4"
// as six keys at once. Counters: the mean and worst key (ms) until the list's last paint and
// until its first ("first_…"), and the six keys at once from the sixth key until the list's
// last paint ("burst_ms").
void FindTyping(benchmark::State& State, int Reach)
{
  const QString Display = BenchData::DesktopDisplay(State);
  if (Display.isEmpty())
    return;
  const int Entries = static_cast<int>(State.range(0));
  const QString File = RealisticVaultFile(Entries);
  double Total = 0, Worst = 0, Burst = 0, TotalFirst = 0, WorstFirst = 0;
  int Keys = 0;
  for (auto _ : State)
  {
    ZelkTest::TVaultProcess Vault;
    TWindowWatch Watch(Display);
    const Window Main = StartOverRealisticVault(State, Vault, Watch, Display, File);
    if (!Main)
      break;
    TTypist Typing(Watch, Main);
    QThread::msleep(static_cast<unsigned long>(Reach));
    Typing.Key("q", true);
    Typing.LastListPaint(Typing.Clock.nsecsElapsed(), 1'000'000'000);
    std::vector<const char*> Typed = KeysOf(QStringLiteral("account 4242"));
    for (size_t I = 0; I < 12; ++I)
      Typed.push_back("BackSpace");
    for (size_t I = 0; I < Typed.size(); ++I)
    {
      const char* Key = Typed[I];
      if (I == 12)
        Typing.Shot(QStringLiteral("find-typing-%1").arg(Entries));
      Typing.Key(Key);
      const qint64 Sent = Typing.Clock.nsecsElapsed();
      qint64 Answered = -1;
      const qint64 Painted = Typing.LastListPaint(Sent, 5'000'000'000, &Answered);
      // A key that leaves the list as it was may paint no more than the box: it took no time.
      const double Milliseconds = Painted < 0 ? 0 : double(Painted - Sent) / 1e6;
      const double FirstMilliseconds = Answered < 0 ? 0 : double(Answered - Sent) / 1e6;
      Total += Milliseconds;
      Worst = std::max(Worst, Milliseconds);
      TotalFirst += FirstMilliseconds;
      WorstFirst = std::max(WorstFirst, FirstMilliseconds);
      ++Keys;
      // The entry card follows the focus 250 ms after the list moved it, a paint of its own: it
      // lands before the next key, which must not be charged with it.
      while (Typing.LastListPaint(Typing.Clock.nsecsElapsed(), 1'000'000'000) >= 0)
        ;
      // Each key's own times, for finding the slow ones, when ZELK_BENCH_KEYS is set.
      if (qEnvironmentVariableIsSet("ZELK_BENCH_KEYS"))
        std::fprintf(stderr, "key %zu %s: %.1f ms, first paint %.1f ms\n", I, Key, Milliseconds, FirstMilliseconds);
    }
    const qint64 First = Typing.Clock.nsecsElapsed();
    for (const char* Key : KeysOf(QStringLiteral("bank 4")))
      Typing.Key(Key);
    const qint64 Sixth = Typing.Clock.nsecsElapsed();
    const qint64 Painted = Typing.LastListPaint(First);
    Burst = std::max(Burst, Painted < 0 ? 0 : double(Painted - Sixth) / 1e6);
    if (!Vault.End())
      Vault.Kill();
  }
  State.counters["mean_ms"] = Total / std::max(Keys, 1);
  State.counters["worst_ms"] = Worst;
  State.counters["first_mean_ms"] = TotalFirst / std::max(Keys, 1);
  State.counters["first_worst_ms"] = WorstFirst;
  State.counters["burst_ms"] = Burst;
}

void BM_FindTypingThroughWindow(benchmark::State& State)
{
  FindTyping(State, 300);
}
BENCHMARK(BM_FindTypingThroughWindow)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same typed as soon as the list is painted.
void BM_FindTypingAtOnceThroughWindow(benchmark::State& State)
{
  FindTyping(State, 0);
}
BENCHMARK(BM_FindTypingAtOnceThroughWindow)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the search's preparation costs a user who opens the vault and never searches: the
// program's processor time (every thread) from its start, and from the painted list, until it
// has stood idle for a second (at most 30 s), and its resident memory then and how much of it
// came after the list was painted.
long ResidentKB(qint64 Pid)
{
  QFile StatusFile(QStringLiteral("/proc/%1/status").arg(Pid));
  if (!StatusFile.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& Line : StatusFile.readAll().split('\n'))
    if (Line.startsWith("VmRSS:"))
      return Line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

void BM_OpenLeftUnsearched(benchmark::State& State)
{
  const QString Display = BenchData::DesktopDisplay(State);
  if (Display.isEmpty())
    return;
  const int Entries = static_cast<int>(State.range(0));
  const QString File = RealisticVaultFile(Entries);
  double Cpu = 0, CpuAfterList = 0, Resident = 0, Grown = 0;
  for (auto _ : State)
  {
    ZelkTest::TVaultProcess Vault;
    TWindowWatch Watch(Display);
    if (!StartOverRealisticVault(State, Vault, Watch, Display, File))
      break;
    const qint64 CpuAtList = Vault.CpuMilliseconds();
    const long ResidentAtList = ResidentKB(Vault.Pid());
    QElapsedTimer Waited;
    Waited.start();
    qint64 Last = CpuAtList;
    for (int Still = 0; Still < 4 && Waited.elapsed() < 30000;)
    {
      QThread::msleep(250);
      const qint64 Now = Vault.CpuMilliseconds();
      Still = Now - Last <= 5 ? Still + 1 : 0;
      Last = Now;
    }
    Cpu = double(Last);
    CpuAfterList = double(Last - CpuAtList);
    Resident = ResidentKB(Vault.Pid()) / 1024.0;
    Grown = Resident - ResidentAtList / 1024.0;
    if (!Vault.End())
      Vault.Kill();
  }
  State.counters["cpu_ms"] = Cpu;
  State.counters["cpu_after_list_ms"] = CpuAfterList;
  State.counters["resident_MB"] = Resident;
  State.counters["grown_MB"] = Grown;
}
BENCHMARK(BM_OpenLeftUnsearched)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);
}
