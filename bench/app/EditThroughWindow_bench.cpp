#include <benchmark/benchmark.h>

#include "BenchDesktop.h"
#include "WindowTypist.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/db/Database.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"

// Saving one edit in the entry editor of the real program, zelkvault, as a user does it: the
// realistic vault of 10,000 or 50,000 entries opened with its master password typed into the
// prompt, the list's first entry clicked and Enter on it opens its editor, a letter is typed at the end of the title
// and Ctrl+Enter saves and closes the editor. Each save is timed from the moment the server has
// Ctrl+Enter until the main window, uncovered by the editor and showing the changed row, stands
// still for 150 ms (its last paint larger than a text box's), and until its first such paint.
namespace
{
using namespace BenchData;

// A point of the list's first row in the main window as the program first shows it.
constexpr int FirstRowX = 300, FirstRowY = 166;
// A point of the status bar, where the pointer rests while the user types.
constexpr int AsideX = 400, AsideY = 720;

// The edits saved in one opening, each a letter typed at the end of the same entry's title.
constexpr int EditsPerOpening = 5;

// The titles of the vault that end with Suffix: the edits the program stored.
int TitlesEndingWith(const QString& File, const QString& Suffix)
{
  TDatabase Database;
  QString Name = File;
  if (!Database.Open(Name, RealisticPassword))
    throw std::runtime_error("the benchmark vault does not open");
  int Count = 0;
  {
    TPassEntryList List(Database);
    List.LoadAll();
    for (int I = 0; I < List.Count(); ++I)
      Count += List.Items(I)->GetFieldByID(PassField::Title).endsWith(Suffix) ? 1 : 0;
  }
  Database.Close();
  return Count;
}

// One opening of the vault of range(0) entries per repetition and five edits saved in it.
// Counters: the mean and worst save (ms) until the window's last paint and until its first
// ("first_…").
void BM_SaveEditThroughWindow(benchmark::State& State)
{
  const QString Display = DesktopDisplay(State);
  if (Display.isEmpty())
    return;
  const int Entries = static_cast<int>(State.range(0));
  const QString File = RealisticVaultFile(Entries);
  double Total = 0, Worst = 0, TotalFirst = 0, WorstFirst = 0;
  int Saves = 0;
  // Each run edits an entry of its own (the first of the list, which the edits of an earlier run
  // moved down) with letters of its own.
  static int Runs = 0;
  const int Run = Runs++;
  QString Typed;
  for (auto _ : State)
  {
    ZelkTest::TVaultProcess Vault;
    TWindowWatch Watch(Display);
    const Window Main = StartOverRealisticVault(State, Vault, Watch, Display, File);
    if (!Main)
      return;
    TTypist Typing(Watch, Main);
    // The list's idle work after the open (the find texts read ahead) is over before the user
    // has picked an entry.
    Typing.LastListPaint(Typing.Clock.nsecsElapsed(), 2'000'000'000);
    QThread::msleep(1000);
    // The editor of the focused entry, when Enter opens one within Limit ms; else 0.
    const auto OpenEditor = [&](qint64 Limit) -> Window {
      Typing.Key("Return");
      QElapsedTimer Opening;
      Opening.start();
      Window Editor = 0;
      while ((!(Editor = Watch.ActiveOf(Vault.Pid())) || Editor == Main) && Opening.elapsed() < Limit)
        QThread::msleep(20);
      return Editor == Main ? 0 : Editor;
    };
    // The user picks the first entry of the list, and the pointer leaves it, so that no hint
    // of the row opens over the list while the editor is saved. A large list may still be
    // settling after the open, which a click then misses: the user clicks again.
    Window Editor = 0;
    for (int Attempt = 0; Attempt < 3 && !Editor; ++Attempt)
    {
      Typing.Click(FirstRowX, FirstRowY);
      Typing.Point(AsideX, AsideY);
      Typing.LastListPaint(Typing.Clock.nsecsElapsed(), 1'000'000'000);
      Editor = OpenEditor(3000);
    }
    for (int Edit = 0; Edit < EditsPerOpening; ++Edit)
    {
      // After a save Enter opens the same entry, which the list keeps focused.
      if (!Editor && !(Editor = OpenEditor(10000)))
      {
        State.SkipWithError(("no entry editor; " + Vault.State()).toStdString().c_str());
        Vault.Kill();
        return;
      }
      // The editor has settled and its title box has the keys.
      QThread::msleep(600);
      const QString Letter(QChar(u'a' + (EditsPerOpening * Run + Edit) % 26));
      Typing.Key("End");
      Typing.Key(KeysOf(Letter).front());
      Typed += Letter;
      // Paints of the main window before the save are not the save's.
      Typing.LastListPaint(Typing.Clock.nsecsElapsed(), 1'000'000'000);
      Typing.Key("Return", true);
      Editor = 0;
      const qint64 Sent = Typing.Clock.nsecsElapsed();
      qint64 Answered = -1;
      // The save's paint is waited for up to 5 s: a save the disk holds up is slow, not lost.
      const qint64 Painted = Typing.LastListPaint(Sent, 5'000'000'000, &Answered, true);
      // The window manager gives the keyboard back to the main window on its own time, which a
      // busy machine may stretch past the moment the list stands still.
      QElapsedTimer Activating;
      Activating.start();
      while (Painted >= 0 && Watch.ActiveOf(Vault.Pid()) != Main && Activating.elapsed() < 2000)
        QThread::msleep(20);
      if (Painted < 0 || Watch.ActiveOf(Vault.Pid()) != Main)
      {
        const QString Why = Painted < 0 ? "the list was not painted after the save; "
                                        : "the main window did not get the keyboard back after the save; ";
        State.SkipWithError((Why + Vault.State()).toStdString().c_str());
        Vault.Kill();
        return;
      }
      const double Milliseconds = double(Painted - Sent) / 1e6;
      const double FirstMilliseconds = double(Answered - Sent) / 1e6;
      Total += Milliseconds;
      Worst = std::max(Worst, Milliseconds);
      TotalFirst += FirstMilliseconds;
      WorstFirst = std::max(WorstFirst, FirstMilliseconds);
      ++Saves;
    }
    Typing.Shot(QStringLiteral("save-edit-%1").arg(Entries));
    if (!Vault.End())
      Vault.Kill();
  }
  // The saves reached the vault: the entry's title ends with every letter typed into it.
  if (TitlesEndingWith(File, Typed) != 1)
    State.SkipWithError("the edits were not stored");
  State.counters["mean_ms"] = Total / std::max(Saves, 1);
  State.counters["worst_ms"] = Worst;
  State.counters["first_mean_ms"] = TotalFirst / std::max(Saves, 1);
  State.counters["first_worst_ms"] = WorstFirst;
}
BENCHMARK(BM_SaveEditThroughWindow)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);
}
