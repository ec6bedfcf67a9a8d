#include "XDesktop.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

// Last: the X11 headers define macros that break Qt headers after them.
#include <X11/Xlib.h>

// The desktop a desktop test runs on (a virtual screen with its window manager) is ready once
// it has started: a window a client maps at once is framed as a user's first window is, without
// any later event needed to wake the window manager.
namespace
{
// Waits until the window manager has framed the window.
bool WaitFramed(Display* X, Window Client);

bool HasWmState(Display* X, Window Client)
{
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  const bool Found = XGetWindowProperty(X, Client, XInternAtom(X, "WM_STATE", False), 0, 2, False, AnyPropertyType,
                                        &Type, &Format, &Count, &After, &Data) == Success &&
      Type != 0 && Count > 0;
  if (Data)
    XFree(Data);
  return Found;
}

bool WaitFramed(Display* X, Window Client)
{
  QElapsedTimer Clock;
  Clock.start();
  bool Framed = HasWmState(X, Client);
  while (!Framed && Clock.elapsed() < 10000)
  {
    QThread::msleep(50);
    Framed = HasWmState(X, Client);
  }
  return Framed;
}

TEST(XDesktopTest, AWindowMappedAsSoonAsTheDesktopHasStartedIsFramed)
{
  ZelkTest::TXDesktop Desktop;
  ASSERT_TRUE(Desktop.Start()) << Desktop.Error().toStdString();
  Display* X = XOpenDisplay(Desktop.Display().toLocal8Bit().constData());
  ASSERT_NE(X, nullptr);
  const Window Client = XCreateSimpleWindow(X, DefaultRootWindow(X), 40, 40, 200, 100, 0, 0, 0);
  XMapWindow(X, Client);
  XSync(X, False);
  // Reading the window's properties sends the window manager nothing that could wake it.
  const bool Framed = WaitFramed(X, Client);
  XWindowAttributes Attributes{};
  XGetWindowAttributes(X, Client, &Attributes);
  EXPECT_TRUE(Framed) << "the window manager never took the window";
  EXPECT_EQ(Attributes.map_state, IsViewable);
  XCloseDisplay(X);
}

// A key the typing tool holds down for a second and a half, as long as a loaded machine can
// keep it between its press and its release, still types one character.
TEST(XDesktopTest, AKeyHeldLongerThanTheRepeatDelayIsPressedOnce)
{
  ZelkTest::TXDesktop Desktop;
  ASSERT_TRUE(Desktop.Start()) << Desktop.Error().toStdString();
  Display* X = XOpenDisplay(Desktop.Display().toLocal8Bit().constData());
  ASSERT_NE(X, nullptr);
  const Window Client = XCreateSimpleWindow(X, DefaultRootWindow(X), 40, 40, 200, 100, 0, 0, 0);
  XSelectInput(X, Client, KeyPressMask | KeyReleaseMask);
  XMapWindow(X, Client);
  XSync(X, False);
  ASSERT_TRUE(WaitFramed(X, Client));
  XSetInputFocus(X, Client, RevertToParent, CurrentTime);
  XSync(X, False);
  const auto Tool = [&](const QStringList& Arguments) {
    QProcess Xdotool;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("DISPLAY", Desktop.Display());
    Xdotool.setProcessEnvironment(Environment);
    Xdotool.start("xdotool", Arguments);
    return Xdotool.waitForFinished(10000) && Xdotool.exitCode() == 0;
  };
  ASSERT_TRUE(Tool({"keydown", "a"}));
  QThread::msleep(1500);
  ASSERT_TRUE(Tool({"keyup", "a"}));
  int Presses = 0, Releases = 0;
  QElapsedTimer Clock;
  Clock.start();
  while (Releases == 0 && Clock.elapsed() < 10000)
  {
    XSync(X, False);
    while (XPending(X))
    {
      XEvent Event;
      XNextEvent(X, &Event);
      Presses += Event.type == KeyPress;
      Releases += Event.type == KeyRelease;
    }
    QThread::msleep(50);
  }
  EXPECT_EQ(Presses, 1);
  EXPECT_EQ(Releases, 1);
  XCloseDisplay(X);
}
}  // namespace
