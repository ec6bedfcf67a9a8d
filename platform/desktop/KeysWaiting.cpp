#include "platform/desktop/KeysWaiting.h"

#include <QGuiApplication>

#ifdef ZELK_HAVE_XTST
#include "platform/desktop/XErrors.h"

#include <X11/Xlib.h>

struct TKeysWaiting::TDisplay
{
  Display* Connection = nullptr;
  ~TDisplay()
  {
    if (Connection)
      XCloseDisplay(Connection);
  }
};
#else
struct TKeysWaiting::TDisplay
{
};
#endif

TKeysWaiting::TKeysWaiting(quintptr Window) : FDisplay(std::make_unique<TDisplay>())
{
#ifdef ZELK_HAVE_XTST
  if (QGuiApplication::platformName() != QLatin1String("xcb") || Window == 0)
    return;
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return;
  // Key presses are not a selection one client holds alone: the program's own connection keeps
  // getting them as before, and this one gets them too.
  if (XErrorOf(display, [&] { XSelectInput(display, static_cast<::Window>(Window), KeyPressMask); }) != 0)
  {
    XCloseDisplay(display);
    return;
  }
  FDisplay->Connection = display;
#else
  Q_UNUSED(Window);
#endif
}

TKeysWaiting::~TKeysWaiting() = default;

bool TKeysWaiting::Hearing() const
{
#ifdef ZELK_HAVE_XTST
  return FDisplay->Connection != nullptr;
#else
  return false;
#endif
}

void TKeysWaiting::Read()
{
#ifdef ZELK_HAVE_XTST
  Display* display = FDisplay->Connection;
  if (!display)
    return;
  while (XEventsQueued(display, QueuedAfterReading) > 0)
  {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == KeyPress)
    {
      const auto Time = static_cast<quint32>(event.xkey.time);
      FAtLatest = FHeard && Time == FLatest ? FAtLatest + 1 : 1;
      FLatest = Time;
      FHeard = true;
    }
  }
#endif
}

bool TKeysWaiting::After(quint64 Since)
{
  Read();
  // The display's clock runs round in 49 days: later is less than half a turn ahead.
  return FHeard && static_cast<qint32>(FLatest - static_cast<quint32>(Since)) > 0;
}

bool TKeysWaiting::Alone(quint64 Since)
{
  if (!Hearing())
    return false;
  Read();
  // This connection may hear a key a moment after the program's own: a key not heard yet is
  // taken as the last, since none after it can have been heard either.
  const auto Ahead = static_cast<qint32>(FLatest - static_cast<quint32>(Since));
  return !FHeard || Ahead < 0 || (Ahead == 0 && FAtLatest == 1);
}
