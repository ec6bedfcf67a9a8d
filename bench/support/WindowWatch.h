#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <functional>
#include <optional>
#include <poll.h>

// The program's windows watched from outside, through the X server, as a user sees them: the
// start-up benchmarks and those that type into the program share it.
namespace BenchData
{
// When a process's main window came, got a title and was painted after it.
struct TWindowTimes
{
  qint64 Listed = -1;           // the window manager lists the process's window (nanoseconds from the start)
  qint64 Titled = -1;           // its title holds the text waited for
  qint64 Painted = -1;          // the program painted into it after that
  qint64 CPUMilliseconds = -1;  // the program's CPU time until then, all its threads
};

// The X server's managed windows as the window manager lists them, watched through a
// connection of its own: a change of the list, of a watched window's title or of its contents
// wakes it. The server reports them in the order they happened, so a paint reported after the
// title's change was made after it.
class TWindowWatch
{
public:
  explicit TWindowWatch(const QString& DisplayName)
  {
    FDisplay = XOpenDisplay(DisplayName.toLocal8Bit().constData());
    if (!FDisplay)
      return;
    int ErrorBase = 0;
    if (!XDamageQueryExtension(FDisplay, &FDamageEvent, &ErrorBase))
    {
      XCloseDisplay(FDisplay);
      FDisplay = nullptr;
      return;
    }
    FRoot = DefaultRootWindow(FDisplay);
    FClientList = XInternAtom(FDisplay, "_NET_CLIENT_LIST", False);
    FPidAtom = XInternAtom(FDisplay, "_NET_WM_PID", False);
    FNameAtom = XInternAtom(FDisplay, "_NET_WM_NAME", False);
    FUtf8 = XInternAtom(FDisplay, "UTF8_STRING", False);
    // A window that goes while it is read is no error of the watch.
    FOldHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSelectInput(FDisplay, FRoot, PropertyChangeMask);
    XFlush(FDisplay);
  }
  ~TWindowWatch()
  {
    if (!FDisplay)
      return;
    XCloseDisplay(FDisplay);
    XSetErrorHandler(FOldHandler);
  }
  TWindowWatch(const TWindowWatch&) = delete;
  TWindowWatch& operator=(const TWindowWatch&) = delete;

  bool Opened() const { return FDisplay != nullptr; }
  Display* XDisplay() const { return FDisplay; }
  // The first event number of the damage extension (its XDamageNotify follows it).
  int DamageEventBase() const { return FDamageEvent; }

  // The window the window manager made active, when it is one of the process Pid's, else 0.
  Window ActiveOf(qint64 Pid) const
  {
    const TProperty Active = Read(FRoot, XInternAtom(FDisplay, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 1);
    const Window Got = Active.Format == 32 && Active.Count == 1 ? Active.Item(0) : 0;
    return Got != 0 && Cardinal(Got, FPidAtom) == Pid ? Got : 0;
  }
  // The process Pid's listed window whose title holds Text, or 0.
  Window TitledOf(qint64 Pid, const QString& Text) const
  {
    for (const Window Client : Clients())
      if (Cardinal(Client, FPidAtom) == Pid && Title(Client).contains(Text))
        return Client;
    return 0;
  }

  // The process Pid's listed windows.
  QList<Window> WindowsOf(qint64 Pid) const
  {
    QList<Window> Own;
    for (const Window Client : Clients())
      if (Cardinal(Client, FPidAtom) == Pid)
        Own << Client;
    return Own;
  }

  // Waits until a window of the process Pid has a title holding Text and has been painted
  // after it, or until the clock passes Until (nanoseconds); what did not come stays -1. A window
  // is watched from the moment it is listed, before the program can paint into it.
  TWindowTimes WaitForPaintedTitle(qint64 Pid, const QString& Text, const QElapsedTimer& Clock, qint64 Until)
  {
    TWindowTimes Times;
    std::optional<Window> Titled;
    while (Times.Painted < 0 && Clock.nsecsElapsed() < Until)
    {
      for (const Window Client : Clients())
        if (!FDamages.contains(Client) && Cardinal(Client, FPidAtom) == Pid)
        {
          XSelectInput(FDisplay, Client, PropertyChangeMask);
          FDamages.insert(Client, XDamageCreate(FDisplay, Client, XDamageReportNonEmpty));
          if (Times.Listed < 0)
            Times.Listed = Clock.nsecsElapsed();
          if (!Titled && Title(Client).contains(Text))
          {
            Titled = Client;
            Times.Titled = Clock.nsecsElapsed();
          }
        }
      XFlush(FDisplay);
      Wait([&](const XEvent& Event) {
        if (Event.type == PropertyNotify && Event.xproperty.atom == FNameAtom && !Titled &&
            FDamages.contains(Event.xproperty.window) && Title(Event.xproperty.window).contains(Text))
        {
          Titled = Event.xproperty.window;
          Times.Titled = Clock.nsecsElapsed();
        }
        else if (Event.type == FDamageEvent + XDamageNotify)
        {
          const auto& Damage = reinterpret_cast<const XDamageNotifyEvent&>(Event);
          // Emptied, the damage reports the next paint again.
          XDamageSubtract(FDisplay, Damage.damage, None, None);
          if (Titled && Damage.drawable == *Titled && Times.Painted < 0)
            Times.Painted = Clock.nsecsElapsed();
        }
      });
    }
    for (const Damage Made : std::as_const(FDamages))
      XDamageDestroy(FDisplay, Made);
    FDamages.clear();
    XFlush(FDisplay);
    return Times;
  }

  // Serves the events that came, in their order, or waits up to 10 ms for one.
  void Wait(const std::function<void(const XEvent&)>& Look)
  {
    if (!XPending(FDisplay))
    {
      pollfd Connection{ConnectionNumber(FDisplay), POLLIN, 0};
      poll(&Connection, 1, 10);
    }
    while (XPending(FDisplay))
    {
      XEvent Event;
      XNextEvent(FDisplay, &Event);
      Look(Event);
    }
  }

private:
  // A property's items as the server keeps them: Format 8 (bytes) or 32 (each in a long).
  struct TProperty
  {
    int Format = 0;
    unsigned long Count = 0;
    QByteArray Data;
    unsigned long Item(unsigned long i) const { return reinterpret_cast<const unsigned long*>(Data.constData())[i]; }
  };

  TProperty Read(Window Of, Atom Property, Atom Type, long Length) const
  {
    TProperty Got;
    Atom GotType = None;
    unsigned long After = 0;
    unsigned char* Data = nullptr;
    if (XGetWindowProperty(FDisplay, Of, Property, 0, Length, False, Type, &GotType, &Got.Format, &Got.Count, &After,
                           &Data) == Success &&
        Data)
    {
      const unsigned long Size = Got.Format == 32 ? sizeof(long) : 1;
      Got.Data = QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Got.Count * Size));
      XFree(Data);
    }
    return Got;
  }

  QList<Window> Clients() const
  {
    QList<Window> Windows;
    const TProperty List = Read(FRoot, FClientList, XA_WINDOW, 4096);
    if (List.Format == 32)
      for (unsigned long i = 0; i < List.Count; ++i)
        Windows << List.Item(i);
    return Windows;
  }

  qint64 Cardinal(Window Of, Atom Property) const
  {
    const TProperty Value = Read(Of, Property, XA_CARDINAL, 1);
    return Value.Format == 32 && Value.Count == 1 ? qint64(Value.Item(0)) : -1;
  }

  QString Title(Window Of) const
  {
    const TProperty Name = Read(Of, FNameAtom, FUtf8, 1024);
    return Name.Format == 8 ? QString::fromUtf8(Name.Data) : QString();
  }

  Display* FDisplay = nullptr;
  int FDamageEvent = 0;
  Window FRoot = 0;
  Atom FClientList = None, FPidAtom = None, FNameAtom = None, FUtf8 = None;
  XErrorHandler FOldHandler = nullptr;
  QHash<Window, Damage> FDamages;
};

}
