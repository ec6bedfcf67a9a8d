#include "platform/desktop/AutoType.h"

#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <map>
#include <set>

#ifdef ZELK_HAVE_XTST
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

std::vector<TTypedKey> TypedKeys(const QString& Text)
{
  std::vector<TTypedKey> Keys;
  for (const char32_t Code : Text.toUcs4())
  {
    Keys.push_back({Code, true});
    Keys.push_back({Code, false});
  }
  return Keys;
}

namespace
{
// No desktop to type into.
class TNoAutoTyper : public IAutoTyper
{
public:
  uint64_t FindTargetWindow(uint64_t) override { return 0; }
  void SendKeys(uint64_t, const std::vector<TTypedKey>&) override {}
};

#ifdef ZELK_HAVE_XTST
Display* XDisplay()
{
  auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* X11 = App ? App->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return X11 ? X11->display() : nullptr;
}

// Xlib's own handler ends the program on any error; a window that goes away while it is looked
// at, or refuses the focus, must not. Errors while one lives are dropped.
class TIgnoreXErrors
{
public:
  explicit TIgnoreXErrors(Display* Dpy) : FDpy(Dpy), FOld(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
  ~TIgnoreXErrors()
  {
    XSync(FDpy, False);
    XSetErrorHandler(FOld);
  }
  TIgnoreXErrors(const TIgnoreXErrors&) = delete;
  TIgnoreXErrors& operator=(const TIgnoreXErrors&) = delete;

private:
  Display* FDpy;
  XErrorHandler FOld;
};

// The window's caption: _NET_WM_NAME in UTF-8, else WM_NAME.
QString WindowCaption(Display* Dpy, Window W)
{
  const Atom NetName = XInternAtom(Dpy, "_NET_WM_NAME", False);
  const Atom Utf8 = XInternAtom(Dpy, "UTF8_STRING", False);
  Atom Type = None;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  QString Caption;
  if (XGetWindowProperty(Dpy, W, NetName, 0, 1024, False, Utf8, &Type, &Format, &Count, &After, &Data) == Success &&
      Data && Type == Utf8 && Format == 8)
    Caption = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Count));
  if (Data)
    XFree(Data);
  if (Caption.isEmpty())
  {
    char* Name = nullptr;
    if (XFetchName(Dpy, W, &Name) && Name)
    {
      Caption = QString::fromLocal8Bit(Name);
      XFree(Name);
    }
  }
  return Caption;
}

std::vector<Window> Children(Display* Dpy, Window W, Window* Parent = nullptr)
{
  Window Root = 0, Up = 0;
  Window* List = nullptr;
  unsigned int Count = 0;
  std::vector<Window> Result;
  if (XQueryTree(Dpy, W, &Root, &Up, &List, &Count))
    Result.assign(List, List + Count);
  if (List)
    XFree(List);
  if (Parent)
    *Parent = Up;
  return Result;
}

// The top-level window that holds W: the child of the root above it (W itself when it is one).
// Window managers put frames between the root and a program's window.
Window TopLevelWindow(Display* Dpy, Window W)
{
  const Window Root = DefaultRootWindow(Dpy);
  for (int Depth = 0; Depth < 64; ++Depth)
  {
    Window Parent = 0;
    Children(Dpy, W, &Parent);
    if (Parent == Root || Parent == 0)
      break;
    W = Parent;
  }
  return W;
}

// A top-level window and the window of its program inside it: itself without a window
// manager, the framed window with one. Searched a few levels down, as frames nest.
Window ClientWindow(Display* Dpy, Window W, int Depth = 0)
{
  if (!WindowCaption(Dpy, W).trimmed().isEmpty())
    return W;
  if (Depth >= 3)
    return 0;
  for (const Window Child : Children(Dpy, W))
    if (const Window Client = ClientWindow(Dpy, Child, Depth + 1))
      return Client;
  return 0;
}

// Spare key codes get the characters the keyboard has no key for. They are given back a
// while later: the target reads the keyboard map when it handles the keys, not when they are
// sent.
class TSpareKeys
{
public:
  explicit TSpareKeys(Display* Dpy) : FDpy(Dpy) {}

  KeyCode Map(KeySym Sym)
  {
    if (auto It = FMapped.find(Sym); It != FMapped.end())
      return It->second;
    int Min = 0, Max = 0;
    XDisplayKeycodes(FDpy, &Min, &Max);
    int PerCode = 0;
    KeySym* Map = XGetKeyboardMapping(FDpy, static_cast<KeyCode>(Min), Max - Min + 1, &PerCode);
    KeyCode Found = 0;
    for (int Code = Max; Code >= Min && !Found; --Code)
    {
      bool Empty = !FUsed.count(static_cast<KeyCode>(Code));
      for (int I = 0; I < PerCode && Empty; ++I)
        Empty = Map[(Code - Min) * PerCode + I] == NoSymbol;
      if (Empty)
        Found = static_cast<KeyCode>(Code);
    }
    if (Map)
      XFree(Map);
    if (!Found)
      return 0;
    KeySym Both[2] = {Sym, Sym};
    XChangeKeyboardMapping(FDpy, Found, 2, Both, 1);
    FUsed.insert(Found);
    FMapped[Sym] = Found;
    return Found;
  }

  // The spare codes are emptied again after Delay ms.
  void Release(int Delay)
  {
    if (FUsed.empty())
      return;
    std::set<KeyCode> Used = FUsed;
    Display* Dpy = FDpy;
    QTimer::singleShot(Delay, QCoreApplication::instance(), [Dpy, Used] {
      if (Dpy != XDisplay())
        return;
      TIgnoreXErrors Guard(Dpy);
      KeySym None2[2] = {NoSymbol, NoSymbol};
      for (const KeyCode Code : Used)
        XChangeKeyboardMapping(Dpy, Code, 2, None2, 1);
      XFlush(Dpy);
    });
  }

private:
  Display* FDpy;
  std::map<KeySym, KeyCode> FMapped;
  std::set<KeyCode> FUsed;
};

// The keyboard as the user left it, made plain while auto-typing: the first layout active, no
// Caps Lock, no modifier held; the locks come back afterwards. A key event carries the state of
// the moment it is made, so the target reads the typed keys through the plain keyboard even
// when the state is given back before it reads them.
class TPlainKeyboard
{
public:
  static constexpr unsigned HeldModifiers = ShiftMask | ControlMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask;

  explicit TPlainKeyboard(Display* Dpy) : FDpy(Dpy)
  {
    XkbStateRec State{};
    XkbGetState(FDpy, XkbUseCoreKbd, &State);
    FGroup = State.locked_group;
    FLocks = State.locked_mods & LockMask;
    if ((State.base_mods & HeldModifiers) != 0)
      ReleaseHeldModifiers();
    if (FGroup != 0)
      XkbLockGroup(FDpy, XkbUseCoreKbd, 0);
    if (FLocks)
      XkbLockModifiers(FDpy, XkbUseCoreKbd, LockMask, 0);
    XSync(FDpy, False);
  }
  ~TPlainKeyboard()
  {
    if (FGroup != 0)
      XkbLockGroup(FDpy, XkbUseCoreKbd, FGroup);
    if (FLocks)
      XkbLockModifiers(FDpy, XkbUseCoreKbd, LockMask, FLocks);
    XSync(FDpy, False);
  }
  TPlainKeyboard(const TPlainKeyboard&) = delete;
  TPlainKeyboard& operator=(const TPlainKeyboard&) = delete;

private:
  // The command that starts auto-typing is often a hot key whose modifiers are still down.
  // They would turn the typed characters into commands of the target: wait a moment for the
  // user to let go, then release what is still held.
  void ReleaseHeldModifiers()
  {
    for (int Waited = 0; Waited < 1500; Waited += 20)
    {
      XkbStateRec State{};
      XkbGetState(FDpy, XkbUseCoreKbd, &State);
      if ((State.base_mods & HeldModifiers) == 0)
        return;
      QThread::msleep(20);
    }
    char Down[32] = {};
    XQueryKeymap(FDpy, Down);
    XModifierKeymap* Modifiers = XGetModifierMapping(FDpy);
    if (!Modifiers)
      return;
    for (int Mod = 0; Mod < 8; ++Mod)
    {
      if (Mod == LockMapIndex || Mod == Mod2MapIndex)  // Caps Lock and Num Lock are locks, not held keys
        continue;
      for (int I = 0; I < Modifiers->max_keypermod; ++I)
      {
        const KeyCode Code = Modifiers->modifiermap[Mod * Modifiers->max_keypermod + I];
        if (Code && (Down[Code / 8] & (1 << (Code % 8))))
          XTestFakeKeyEvent(FDpy, Code, False, CurrentTime);
      }
    }
    XFreeModifiermap(Modifiers);
  }

  Display* FDpy;
  int FGroup = 0;
  unsigned FLocks = 0;
};

class TX11AutoTyper : public IAutoTyper
{
public:
  uint64_t FindTargetWindow(uint64_t OwnWindow) override
  {
    Display* Dpy = XDisplay();
    if (!Dpy || OwnWindow == 0)
      return 0;
    TIgnoreXErrors Guard(Dpy);
    const Window Top = TopLevelWindow(Dpy, static_cast<Window>(OwnWindow));
    // The root's children come bottom first.
    const std::vector<Window> Stack = Children(Dpy, DefaultRootWindow(Dpy));
    auto Own = std::find(Stack.begin(), Stack.end(), Top);
    if (Own == Stack.end())
      return 0;
    while (Own != Stack.begin())
    {
      --Own;
      XWindowAttributes Attributes;
      if (!XGetWindowAttributes(Dpy, *Own, &Attributes) || Attributes.map_state != IsViewable)
        continue;
      if (const Window Client = ClientWindow(Dpy, *Own))
        return Client;
    }
    return 0;
  }

  void SendKeys(uint64_t Target, const std::vector<TTypedKey>& Keys) override
  {
    Display* Dpy = XDisplay();
    int Event = 0, Error = 0, Major = 0, Minor = 0;
    if (!Dpy || Target == 0 || !XTestQueryExtension(Dpy, &Event, &Error, &Major, &Minor))
      return;
    TIgnoreXErrors Guard(Dpy);
    Activate(Dpy, static_cast<Window>(Target));
    TPlainKeyboard Plain(Dpy);
    TSpareKeys Spare(Dpy);
    struct TKey
    {
      KeyCode Code = 0;
      bool Shift = false;
    };
    // Every key is looked up (and spare codes mapped) before the first is sent, so that the
    // keyboard map does not change while the target reads the keys.
    std::vector<TKey> Codes;
    for (const TTypedKey& Key : Keys)
    {
      const KeySym Sym = Key.Code == u'\t'   ? XK_Tab
                         : Key.Code == u'\r' ? XK_Return
                         : Key.Code == u'\n' ? XK_Return
                         : Key.Code < 32     ? NoSymbol
                         : (Key.Code < 0x7F || (Key.Code >= 0xA0 && Key.Code <= 0xFF))
                           ? static_cast<KeySym>(Key.Code)
                           : static_cast<KeySym>(0x01000000 | Key.Code);
      TKey Code;
      if (Sym != NoSymbol)
      {
        Code.Code = XKeysymToKeycode(Dpy, Sym);
        if (Code.Code && XkbKeycodeToKeysym(Dpy, Code.Code, 0, 0) != Sym)
        {
          Code.Shift = XkbKeycodeToKeysym(Dpy, Code.Code, 0, 1) == Sym;
          if (!Code.Shift)
            Code.Code = 0;
        }
        if (!Code.Code)
          Code.Code = Spare.Map(Sym);
      }
      Codes.push_back(Code);
    }
    XSync(Dpy, False);
    const KeyCode ShiftCode = XKeysymToKeycode(Dpy, XK_Shift_L);
    for (size_t I = 0; I < Keys.size(); ++I)
    {
      if (!Codes[I].Code)
        continue;
      if (Codes[I].Shift && Keys[I].Press && ShiftCode)
        XTestFakeKeyEvent(Dpy, ShiftCode, True, CurrentTime);
      XTestFakeKeyEvent(Dpy, Codes[I].Code, Keys[I].Press, CurrentTime);
      if (Codes[I].Shift && !Keys[I].Press && ShiftCode)
        XTestFakeKeyEvent(Dpy, ShiftCode, False, CurrentTime);
    }
    XSync(Dpy, False);
    Spare.Release(2000);
  }

private:
  // Raised and given the keyboard focus; a window manager is asked to activate it too.
  static void Activate(Display* Dpy, Window Target)
  {
    const Window Root = DefaultRootWindow(Dpy);
    XRaiseWindow(Dpy, TopLevelWindow(Dpy, Target));
    XEvent Message{};
    Message.xclient.type = ClientMessage;
    Message.xclient.window = Target;
    Message.xclient.message_type = XInternAtom(Dpy, "_NET_ACTIVE_WINDOW", False);
    Message.xclient.format = 32;
    Message.xclient.data.l[0] = 2;  // from a pager: a direct request of the user
    Message.xclient.data.l[1] = CurrentTime;
    XSendEvent(Dpy, Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &Message);
    XSetInputFocus(Dpy, Target, RevertToParent, CurrentTime);
    XSync(Dpy, False);
  }
};
#endif

IAutoTyper*& InstalledTyper()
{
  static IAutoTyper* Typer = nullptr;
  return Typer;
}
}

IAutoTyper& X11AutoTyper()
{
#ifdef ZELK_HAVE_XTST
  static TX11AutoTyper Typer;
#else
  static TNoAutoTyper Typer;
#endif
  return Typer;
}

IAutoTyper& AutoTyper()
{
  if (InstalledTyper())
    return *InstalledTyper();
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    return X11AutoTyper();
  static TNoAutoTyper NoTyper;
  return NoTyper;
}

void SetAutoTyper(IAutoTyper* Typer)
{
  InstalledTyper() = Typer;
}
