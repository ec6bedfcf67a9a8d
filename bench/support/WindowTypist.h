#pragma once

#include <benchmark/benchmark.h>

#include "RealisticPassVault.h"
#include "TestSupport.h"
#include "VaultProcess.h"
#include "WindowWatch.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <map>
#include <vector>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Typing into the real program, zelkvault, on a desktop of its own, as a user types: keys sent
// through the X server (XTest) and the program's paints watched through its damage extension.
// The benchmarks that type into the find box and into the entry editor share it.
namespace BenchData
{
// A paint at least this wide and high is the list's, not the find box's alone.
constexpr int ListPaint = 120;
// The window is still when nothing this large was painted for so long.
constexpr qint64 StillNs = 150'000'000;

// The vault file of Entries realistic entries, made once per run in a home of its own.
inline QString RealisticVaultFile(int Entries)
{
  static ZelkTest::TempDir Dir;
  static std::map<int, QString> Files;
  QString& File = Files[Entries];
  if (File.isEmpty())
  {
    File = Dir.File(QStringLiteral("realistic%1.zelk").arg(Entries));
    MakeRealisticPassVault(File, Entries, true);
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
  // The pointer moved to X, Y of the main window.
  void Point(int X, int Y)
  {
    int RootX = 0, RootY = 0;
    Window Child = 0;
    XTranslateCoordinates(FDisplay, FMain, DefaultRootWindow(FDisplay), X, Y, &RootX, &RootY, &Child);
    XTestFakeMotionEvent(FDisplay, -1, RootX, RootY, 0);
    XSync(FDisplay, False);
  }
  // A click of the left button at X, Y of the main window.
  void Click(int X, int Y)
  {
    Point(X, Y);
    XTestFakeButtonEvent(FDisplay, 1, True, 0);
    XTestFakeButtonEvent(FDisplay, 1, False, 0);
    XSync(FDisplay, False);
  }
  // Waits until the window stays still; the time of its last list-sized paint after From
  // (nanoseconds of Clock), -1 when none came within Limit; First, when given, gets the first.
  // The window counts as still when nothing was painted for StillNs from From on, unless
  // Awaited: then a paint is due (the answer to a key) and is waited for up to Limit, so a
  // slow answer is timed as such instead of being taken for none.
  qint64 LastListPaint(qint64 From, qint64 Limit = 5'000'000'000, qint64* First = nullptr, bool Awaited = false)
  {
    qint64 Last = -1;
    if (First)
      *First = -1;
    qint64 Quiet = From;
    while ((Clock.nsecsElapsed() - Quiet < StillNs || (Awaited && Last < 0)) && Clock.nsecsElapsed() - From < Limit)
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

// The X names of the keys that type Text (letters, digits and spaces).
inline std::vector<const char*> KeysOf(const QString& Text)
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
inline Window OpenRealisticVault(ZelkTest::TVaultProcess& Vault, TWindowWatch& Watch, const QString& File,
                                 QString& Error)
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
  for (const char* Key : KeysOf(RealisticPassword))
    Typing.Key(Key);
  Typing.Key("Return");
  const QString Name = QFileInfo(File).fileName();
  const TWindowTimes Shown =
    Watch.WaitForPaintedTitle(Vault.Pid(), Name, Clock, Clock.nsecsElapsed() + 120'000'000'000);
  if (Shown.Painted < 0)
  {
    Error = "the vault is not shown within two minutes; " + Vault.State();
    return 0;
  }
  const Window Main = Watch.TitledOf(Vault.Pid(), Name);
  // A large vault on a busy machine is still being read when its title shows, and after 200 ms
  // of reading a "Please wait" window comes up and takes the keys: the vault is open once the
  // main window has been the process's only window, with no paint of its list, for 400 ms.
  TTypist Watching(Watch, Main);
  qint64 Settled = Watching.Clock.nsecsElapsed();
  while (Watching.Clock.nsecsElapsed() - Settled < 400'000'000)
  {
    if (Clock.elapsed() > 120000)
    {
      Error = "the vault is still being read after two minutes; " + Vault.State();
      return 0;
    }
    if (Watching.LastListPaint(Watching.Clock.nsecsElapsed(), 50'000'000) >= 0 ||
        Watch.WindowsOf(Vault.Pid()) != QList<Window>{Main})
      Settled = Watching.Clock.nsecsElapsed();
  }
  return Main;
}

// Starts the program on Display over the realistic vault File (ZELK_BENCH_PROGRAM names another
// build of it to compare with) and types the master password into its prompt: the main window
// once its list is painted, or 0 with the benchmark skipped and the program ended.
inline Window StartOverRealisticVault(benchmark::State& State, ZelkTest::TVaultProcess& Vault, TWindowWatch& Watch,
                                      const QString& Display, const QString& File)
{
  Vault.SetEnvironment("DISPLAY", Display);
  if (const QString Program = qEnvironmentVariable("ZELK_BENCH_PROGRAM"); !Program.isEmpty())
    Vault.SetProgram(Program);
  QString Error;
  const Window Main = Watch.Opened() ? OpenRealisticVault(Vault, Watch, File, Error) : 0;
  if (!Main)
  {
    State.SkipWithError((Watch.Opened() ? Error : QString("no X display with damage")).toStdString().c_str());
    Vault.Kill();
  }
  return Main;
}
}
