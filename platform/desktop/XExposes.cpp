#include "platform/desktop/XExposes.h"

#ifdef ZELK_HAVE_XCB
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QRegion>
#include <QSet>

#include <xcb/xcb.h>

namespace
{
xcb_connection_t* Connection()
{
  auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* X11 = App ? App->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return X11 ? X11->connection() : nullptr;
}

// An expose made before the pixels were sent is on its way within moments; a shown area older
// than this drops nothing more.
constexpr qint64 KeptMs = 5000;

// A mark always differs from 0, which stands for none; the low half is the request's number.
constexpr uint64_t Marked = uint64_t(1) << 32;

// Watches every expose of the program's windows from the first mark on and drops those the
// shown areas cover.
class TExposeFilter : public QAbstractNativeEventFilter
{
public:
  struct TShown
  {
    uint32_t Mark = 0;
    QRegion Area;
    QElapsedTimer Age;
  };
  QHash<uint32_t, TShown> Shown;
  // The windows whose expose series Qt is collecting: it serves a series when its last event
  // (count 0) comes, so once an event of a series went to Qt, the rest of it goes too.
  QSet<uint32_t> Collecting;

  bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override
  {
    if (Type != "xcb_generic_event_t")
      return false;
    const auto* Event = static_cast<const xcb_generic_event_t*>(Message);
    if ((Event->response_type & 0x7f) != XCB_EXPOSE)
      return false;
    const auto* Expose = static_cast<const xcb_expose_event_t*>(Message);
    if (Covered(*Event, *Expose))
      return true;
    if (Expose->count != 0)
      Collecting.insert(Expose->window);
    else
      Collecting.remove(Expose->window);
    return false;
  }

private:
  // Whether the expose is of a part shown after the server made it.
  bool Covered(const xcb_generic_event_t& Event, const xcb_expose_event_t& Expose)
  {
    const auto Found = Shown.find(Expose.window);
    if (Found == Shown.end() || Collecting.contains(Expose.window))
      return false;
    // The expose came after the mark, or the area is old: this area covers nothing more.
    if (static_cast<int32_t>(Event.full_sequence - Found->Mark) > 0 || Found->Age.elapsed() > KeptMs)
    {
      Shown.erase(Found);
      return false;
    }
    return QRegion(Expose.x, Expose.y, Expose.width, Expose.height).subtracted(Found->Area).isEmpty();
  }
};

// The filter, installed on the application of the moment.
TExposeFilter* Filter()
{
  // Never destroyed: its destructor would look for an event dispatcher gone with the application.
  static auto* Instance = new TExposeFilter;
  static QPointer<QCoreApplication> InstalledOn;
  if (InstalledOn != QCoreApplication::instance())
  {
    InstalledOn = QCoreApplication::instance();
    InstalledOn->installNativeEventFilter(Instance);
  }
  return Instance;
}
}

uint64_t XExposes::Mark()
{
  xcb_connection_t* X = Connection();
  if (!X)
    return 0;
  Filter();
  return Marked | xcb_no_operation(X).sequence;
}

void XExposes::Shown(quintptr Window, const QRect& Area, uint64_t Mark)
{
  if (!(Mark & Marked) || Area.isEmpty())
    return;
  TExposeFilter::TShown& Shown = Filter()->Shown[static_cast<uint32_t>(Window)];
  Shown.Mark = static_cast<uint32_t>(Mark);
  Shown.Area = QRegion(Area);
  Shown.Age.start();
}
#else
uint64_t XExposes::Mark()
{
  return 0;
}

void XExposes::Shown(quintptr, const QRect&, uint64_t) {}
#endif
