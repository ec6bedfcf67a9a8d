/*
 * Takes keys from the whole X desktop and reports their presses by id. Register turns a Qt key
 * into an X keycode and modifier mask, grabs that on the root window and records the key in FKeys.
 * The notifier on the connection's socket then calls ReadEvents, which looks a press up in FKeys
 * and emits Activated. Grab, release and lookup go through the same KeySymOf and MaskOf, so they
 * agree on what a key is.
 */
#include "platform/desktop/GlobalHotKeys.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#ifdef ZELK_HAVE_XTST
#include "platform/desktop/XErrors.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

#ifdef ZELK_HAVE_XTST
namespace
{
// Letters, digits and function keys run consecutively in both numberings, so an offset is enough:
// Key_C is Key_A + 2 and gives XK_a + 2, which is XK_c. The lower-case symbol serves with Shift
// too, since Shift travels in the mask. NoSymbol makes Register refuse the key.
KeySym KeySymOf(Qt::Key key)
{
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    return XK_a + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return XK_0 + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
    return XK_F1 + (key - Qt::Key_F1);
  switch (key)
  {
  case Qt::Key_Space: return XK_space;
  case Qt::Key_Insert: return XK_Insert;
  case Qt::Key_Delete: return XK_Delete;
  case Qt::Key_Home: return XK_Home;
  case Qt::Key_End: return XK_End;
  case Qt::Key_PageUp: return XK_Prior;
  case Qt::Key_PageDown: return XK_Next;
  case Qt::Key_Left: return XK_Left;
  case Qt::Key_Right: return XK_Right;
  case Qt::Key_Up: return XK_Up;
  case Qt::Key_Down: return XK_Down;
  case Qt::Key_Return: return XK_Return;
  case Qt::Key_Tab: return XK_Tab;
  case Qt::Key_Escape: return XK_Escape;
  case Qt::Key_Pause: return XK_Pause;
  case Qt::Key_Print: return XK_Print;
  default: return NoSymbol;
  }
}

// Alt is taken as Mod1 and Meta as Mod4; other Qt modifiers, such as the keypad's, are dropped.
// Ctrl+Alt gives 4 | 8 = 12.
unsigned int MaskOf(Qt::KeyboardModifiers modifiers)
{
  unsigned int mask = 0;
  if (modifiers & Qt::ShiftModifier)
    mask |= ShiftMask;
  if (modifiers & Qt::ControlModifier)
    mask |= ControlMask;
  if (modifiers & Qt::AltModifier)
    mask |= Mod1Mask;
  if (modifiers & Qt::MetaModifier)
    mask |= Mod4Mask;
  return mask;
}

// Caps Lock and Num Lock do not change a hot key: it is grabbed with each of them as well.
constexpr unsigned int LockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
}

struct TGlobalHotKeys::TDisplay
{
  Display* Connection = nullptr;
  std::unique_ptr<QSocketNotifier> Notifier;
  ~TDisplay()
  {
    // The notifier watches the connection's socket, so it has to go before the socket is closed.
    Notifier.reset();
    if (Connection)
      XCloseDisplay(Connection);
  }
};
#else
struct TGlobalHotKeys::TDisplay
{
};
#endif

TGlobalHotKeys::TGlobalHotKeys(QObject* parent) : QObject(parent), FDisplay(std::make_unique<TDisplay>())
{
#ifdef ZELK_HAVE_XTST
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return;
  FDisplay->Connection = XOpenDisplay(nullptr);
  if (!FDisplay->Connection)
    return;
  FDisplay->Notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(FDisplay->Connection), QSocketNotifier::Read);
  connect(FDisplay->Notifier.get(), &QSocketNotifier::activated, this, [this] { ReadEvents(); });
#endif
}

TGlobalHotKeys::~TGlobalHotKeys()
{
  UnregisterAll();
}

bool TGlobalHotKeys::Register(int id, QKeyCombination key)
{
  // The old key goes first, so after a failed call the id has no key at all.
  Unregister(id);
#ifdef ZELK_HAVE_XTST
  Display* display = FDisplay->Connection;
  const KeySym symbol = KeySymOf(key.key());
  if (!display || symbol == NoSymbol)
    return false;
  const KeyCode code = XKeysymToKeycode(display, symbol);
  if (code == 0)
    return false;
  const unsigned int mask = MaskOf(key.keyboardModifiers());
  const Window root = DefaultRootWindow(display);
  // A refused grab comes back as an X error, not as a return value. One refused lock variant fails
  // the whole key, and the variants that were granted are released again.
  if (XErrorOf(display, [&] {
        for (unsigned int lock : LockVariants)
          XGrabKey(display, code, mask | lock, root, True, GrabModeAsync, GrabModeAsync);
      }) != 0)
  {
    // Another program has the key: nothing of it stays grabbed here.
    for (unsigned int lock : LockVariants)
      XUngrabKey(display, code, mask | lock, root);
    XSync(display, False);
    return false;
  }
  FKeys.insert(id, key);
  return true;
#else
  Q_UNUSED(key);
  return false;
#endif
}

void TGlobalHotKeys::Unregister(int id)
{
  if (!FKeys.contains(id))
    return;
  const QKeyCombination key = FKeys.take(id);
#ifdef ZELK_HAVE_XTST
  Display* display = FDisplay->Connection;
  if (!display)
    return;
  const KeyCode code = XKeysymToKeycode(display, KeySymOf(key.key()));
  const unsigned int mask = MaskOf(key.keyboardModifiers());
  for (unsigned int lock : LockVariants)
    XUngrabKey(display, code, mask | lock, DefaultRootWindow(display));
  // Given up once this returns: the server takes another client's grab in its own order, so a
  // flushed but unprocessed release would refuse a program that takes the key right after.
  XSync(display, False);
#else
  Q_UNUSED(key);
#endif
}

void TGlobalHotKeys::UnregisterAll()
{
  // keys() returns a copy, so Unregister may take entries out of FKeys during the loop.
  for (int id : FKeys.keys())
    Unregister(id);
}

void TGlobalHotKeys::ReadEvents()
{
#ifdef ZELK_HAVE_XTST
  Display* display = FDisplay->Connection;
  // Runs until the queue is empty: Xlib may read several events off the socket at once, and the
  // notifier does not fire again for those already read.
  while (display && XPending(display) > 0)
  {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != KeyPress)
      continue;
    // Drops the lock bits before comparing: Ctrl with Num Lock on arrives as 4 | 16 = 20 and
    // becomes 4, the mask of plain Ctrl.
    const unsigned int mask = event.xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
    // The map is ordered by id, so of two ids with the same key the lower one is reported.
    for (auto it = FKeys.cbegin(); it != FKeys.cend(); ++it)
      if (XKeysymToKeycode(display, KeySymOf(it.value().key())) == event.xkey.keycode &&
          MaskOf(it.value().keyboardModifiers()) == mask)
      {
        emit Activated(it.key());
        break;
      }
  }
#endif
}
