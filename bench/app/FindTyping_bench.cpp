#include <benchmark/benchmark.h>

#include "BenchDesktop.h"
#include "RealisticPassVault.h"
#include "VaultProcess.h"
#include "WindowWatch.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <algorithm>
#include <map>
#include <vector>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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
using BenchData::TWindowWatch;

// A paint at least this wide and high is the list's, not the find box's alone.
constexpr int ListPaint = 120;
// The window is still when nothing this large was painted for so long.
constexpr qint64 StillNs = 150'000'000;

// The vault file of Entries realistic entries, made once per run in a home of its own.
QString VaultFile(int Entries)
{
  static ZelkTest::TempDir Dir;
  static std::map<int, QString> Files;
  QString& File = Files[Entries];
  if (File.isEmpty())
  {
    File = Dir.File(QStringLiteral("realistic%1.zelk").arg(Entries));
    BenchData::MakeRealisticPassVault(File, Entries, true);
  }
  return File;
}

// The program's main window and its paints, with keys sent to whatever has the keyboard.
class TTypist
{
public:
  TTypist(TWindowWatch& Watch, Window Main) : FWatch(Watch), FDisplay(Watch.XDisplay()), FMain(Main)
  {
    FDamage = XDamageCreate(FDisplay, Main, XDamageReportRawRectangles);
    XFlush(FDisplay);
    Clock.start();
  }
  ~TTypist()
  {
    XDamageDestroy(FDisplay, FDamage);
    XFlush(FDisplay);
  }
  TTypist(const TTypist&) = delete;
  TTypist& operator=(const TTypist&) = delete;

  // A key by its X name ("a", "space", "BackSpace"), with Control held when asked.
  void Key(const char* Name, bool Control = false)
  {
    const KeyCode Code = XKeysymToKeycode(FDisplay, XStringToKeysym(Name));
    const KeyCode Ctrl = XKeysymToKeycode(FDisplay, XK_Control_L);
    if (Control)
      XTestFakeKeyEvent(FDisplay, Ctrl, True, 0);
    XTestFakeKeyEvent(FDisplay, Code, True, 0);
    XTestFakeKeyEvent(FDisplay, Code, False, 0);
    if (Control)
      XTestFakeKeyEvent(FDisplay, Ctrl, False, 0);
    // The round trip: the server has the keys when it answers.
    XSync(FDisplay, False);
  }
  // Waits until the window stays still; the time of its last list-sized paint after From
  // (nanoseconds of Clock), -1 when none came within Limit; First, when given, gets the first.
  qint64 LastListPaint(qint64 From, qint64 Limit = 5'000'000'000, qint64* First = nullptr)
  {
    qint64 Last = -1;
    if (First)
      *First = -1;
    qint64 Quiet = From;
    while (Clock.nsecsElapsed() - Quiet < StillNs && Clock.nsecsElapsed() - From < Limit)
      FWatch.Wait([&](const XEvent& Event) {
        if (Event.type != FWatch.DamageEventBase() + XDamageNotify)
          return;
        const auto& Damage = reinterpret_cast<const XDamageNotifyEvent&>(Event);
        if (Damage.drawable == FMain && Damage.area.width >= ListPaint && Damage.area.height >= ListPaint)
        {
          Last = Clock.nsecsElapsed();
          Quiet = Last;
          if (First && *First < 0)
            *First = Last;
        }
      });
    return Last;
  }

  // The main window as the server shows it, saved as Name.png among the build's artifacts: what
  // the keys found, for a look after the run.
  void Shot(const QString& Name)
  {
    XWindowAttributes Attributes;
    if (!XGetWindowAttributes(FDisplay, FMain, &Attributes))
      return;
    XImage* Got = XGetImage(FDisplay, FMain, 0, 0, static_cast<unsigned>(Attributes.width),
                            static_cast<unsigned>(Attributes.height), AllPlanes, ZPixmap);
    if (!Got)
      return;
    if (Got->bits_per_pixel == 32)
      QImage(reinterpret_cast<const uchar*>(Got->data), Got->width, Got->height, Got->bytes_per_line,
             QImage::Format_RGB32)
        .save(ZelkTest::ArtifactPath(Name + ".png"));
    XDestroyImage(Got);
  }

  QElapsedTimer Clock;

private:
  TWindowWatch& FWatch;
  Display* FDisplay;
  Window FMain;
  Damage FDamage = 0;
};

// The X names of the keys that type Text.
std::vector<const char*> KeysOf(const QString& Text)
{
  static std::map<QChar, QByteArray> Names;
  std::vector<const char*> Keys;
  for (const QChar C : Text)
  {
    QByteArray& Name = Names[C];
    if (Name.isEmpty())
      Name = C == u' ' ? QByteArray("space") : QString(C).toLatin1();
    Keys.push_back(Name.constData());
  }
  return Keys;
}

// Starts the program over the vault, types its master password into the prompt and waits
// until the list is painted; the main window, or 0 with Error set.
Window OpenVault(ZelkTest::TVaultProcess& Vault, TWindowWatch& Watch, const QString& File, QString& Error)
{
  if (!Vault.Start({File}, Vault.Home() + "/output.txt"))
  {
    Error = "the program does not start: " + Vault.Error();
    return 0;
  }
  QElapsedTimer Clock;
  Clock.start();
  // The prompt is a dialog over the main window, which the window manager makes active.
  Window Prompt = 0;
  const auto PromptActive = [&] {
    Window Owner = 0;
    Prompt = Watch.ActiveOf(Vault.Pid());
    return Prompt && XGetTransientForHint(Watch.XDisplay(), Prompt, &Owner) && Owner;
  };
  while (!PromptActive() && Clock.elapsed() < 60000)
    QThread::msleep(20);
  if (!Prompt)
  {
    Error = "no password prompt; " + Vault.State();
    return 0;
  }
  // Its password box takes the keys once the dialog has settled.
  QThread::msleep(300);
  TTypist Typing(Watch, Prompt);
  for (const char* Key : KeysOf(BenchData::RealisticPassword))
    Typing.Key(Key);
  Typing.Key("Return");
  const QString Name = QFileInfo(File).fileName();
  const BenchData::TWindowTimes Shown =
    Watch.WaitForPaintedTitle(Vault.Pid(), Name, Clock, Clock.nsecsElapsed() + 120'000'000'000);
  if (Shown.Painted < 0)
  {
    Error = "the vault is not shown within two minutes; " + Vault.State();
    return 0;
  }
  return Watch.TitledOf(Vault.Pid(), Name);
}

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
  const QString File = VaultFile(Entries);
  double Total = 0, Worst = 0, Burst = 0, TotalFirst = 0, WorstFirst = 0;
  int Keys = 0;
  for (auto _ : State)
  {
    ZelkTest::TVaultProcess Vault;
    Vault.SetEnvironment("DISPLAY", Display);
    // Another build of the program, to compare with: ZELK_BENCH_PROGRAM names it.
    if (const QString Program = qEnvironmentVariable("ZELK_BENCH_PROGRAM"); !Program.isEmpty())
      Vault.SetProgram(Program);
    TWindowWatch Watch(Display);
    QString Error;
    const Window Main = Watch.Opened() ? OpenVault(Vault, Watch, File, Error) : 0;
    if (!Main)
    {
      State.SkipWithError((Watch.Opened() ? Error : QString("no X display with damage")).toStdString().c_str());
      Vault.Kill();
      break;
    }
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
}
