#include "XDesktop.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>

// Last: the X11 headers define macros (None, Bool, Status …) that break Qt headers after them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ZelkTest
{
namespace
{
bool WindowManagerRuns(const QString& display)
{
  QProcess xprop;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", display);
  xprop.setProcessEnvironment(environment);
  xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
  if (!xprop.waitForFinished(5000))
    return false;
  return xprop.readAllStandardOutput().contains("window id");
}

// Whether the window manager frames a window mapped now, within Milliseconds. openbox names
// itself on the root (above) before it has read its settings and theme, and a map request that
// reaches it meanwhile can stay in its queue until some later event wakes it: the first window
// of a test program, shown at once, then stayed unmapped until the test gave up on it. So a
// window of our own is mapped, and the manager woken by a change of a root property it watches,
// until it has given that window its state (ICCCM's WM_STATE); the window then goes.
bool WindowManagerFrames(const QString& display, int milliseconds)
{
  Display* x = XOpenDisplay(display.toLocal8Bit().constData());
  if (!x)
    return false;
  const Window root = DefaultRootWindow(x);
  const Window probe = XCreateSimpleWindow(x, root, 0, 0, 16, 16, 0, 0, 0);
  // It never takes the keyboard, so that no test finds the focus moved by it.
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = False;
  XSetWMHints(x, probe, &hints);
  const long userTime = 0;
  XChangeProperty(x, probe, XInternAtom(x, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&userTime), 1);
  const Atom wmState = XInternAtom(x, "WM_STATE", False);
  const Atom wake = XInternAtom(x, "_ZELK_TEST_WAKE", False);
  XMapWindow(x, probe);
  XSync(x, False);
  const auto framed = [&] {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(x, probe, wmState, 0, 2, False, AnyPropertyType, &type, &format, &count,
                                          &after, &data) == Success &&
        type != 0 && count > 0;
    if (data)
      XFree(data);
    return found;
  };
  QElapsedTimer clock;
  clock.start();
  bool result = framed();
  for (long wakes = 0; !result && clock.elapsed() < milliseconds; ++wakes)
  {
    QThread::msleep(50);
    XChangeProperty(x, root, wake, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&wakes),
                    1);
    XSync(x, False);
    result = framed();
  }
  XDestroyWindow(x, probe);
  XDeleteProperty(x, root, wake);
  XSync(x, False);
  XCloseDisplay(x);
  return result;
}
}

TXDesktop::~TXDesktop()
{
  Stop();
}

bool TXDesktop::Start(QSize screen)
{
  FServer = std::make_unique<QProcess>();
  // -displayfd: the server takes the first free display and writes its number on fd 1.
  // -r: no key repeats. A loaded machine can hold a typed key down longer than the repeat delay
  // (the tool or the server waits for the processor between its press and its release), and a
  // repeat would type the character twice: a path typed into a file dialog then names no file.
  FServer->setStandardErrorFile(QProcess::nullDevice());
  FServer->start("Xvfb",
                 {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(screen.width()).arg(screen.height()),
                  "-nolisten", "tcp", "-noreset", "-r"});
  if (!FServer->waitForStarted(10000))
  {
    FError = "Xvfb does not start: " + FServer->errorString();
    FServer.reset();
    return false;
  }
  QElapsedTimer clock;
  clock.start();
  QByteArray number;
  while (!number.contains('\n') && clock.elapsed() < 20000 && FServer->state() == QProcess::Running)
  {
    FServer->waitForReadyRead(200);
    number += FServer->readAllStandardOutput();
  }
  if (!number.contains('\n'))
  {
    FError = "Xvfb gave no display number";
    Stop();
    return false;
  }
  FDisplay = ":" + QString::fromLatin1(number.trimmed());

  FHome = std::make_unique<TempDir>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", FDisplay);
  environment.insert("HOME", FHome->Path());
  environment.insert("XDG_CONFIG_HOME", FHome->Path() + "/config");
  environment.insert("XDG_CACHE_HOME", FHome->Path() + "/cache");
  environment.insert("XDG_DATA_HOME", FHome->Path() + "/data");
  FWindowManager = std::make_unique<QProcess>();
  FWindowManager->setProcessEnvironment(environment);
  FWindowManager->setStandardOutputFile(QProcess::nullDevice());
  FWindowManager->setStandardErrorFile(QProcess::nullDevice());
  FWindowManager->start("openbox", {"--sm-disable"});
  if (!FWindowManager->waitForStarted(10000))
  {
    FError = "openbox does not start: " + FWindowManager->errorString();
    Stop();
    return false;
  }
  while (!WindowManagerRuns(FDisplay))
  {
    if (clock.elapsed() > 20000 || FWindowManager->state() != QProcess::Running)
    {
      FError = "openbox does not manage the screen";
      Stop();
      return false;
    }
    QThread::msleep(50);
  }
  if (!WindowManagerFrames(FDisplay, 20000))
  {
    FError = "openbox frames no window";
    Stop();
    return false;
  }
  return true;
}

void TXDesktop::Stop()
{
  for (auto* process : {&FWindowManager, &FServer})
    if (*process)
    {
      (*process)->terminate();
      if (!(*process)->waitForFinished(5000))
      {
        (*process)->kill();
        (*process)->waitForFinished(5000);
      }
      process->reset();
    }
}

QString RunTool(const QString& program, const QStringList& arguments, int milliseconds, const QByteArray& input)
{
  QProcess tool;
  tool.setStandardErrorFile(QProcess::nullDevice());
  tool.start(program, arguments);
  if (!tool.waitForStarted(milliseconds))
    return {};
  if (!input.isNull())
  {
    tool.write(input);
    tool.closeWriteChannel();
  }
  if (!tool.waitForFinished(milliseconds))
  {
    tool.kill();
    tool.waitForFinished(1000);
  }
  return QString::fromUtf8(tool.readAllStandardOutput());
}

bool InCI()
{
  const char* ci = std::getenv("CI");
  return ci && QString::fromLatin1(ci).compare("true", Qt::CaseInsensitive) == 0;
}
}
