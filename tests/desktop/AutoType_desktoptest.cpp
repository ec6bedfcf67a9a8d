#include "VaultDesktop.h"

#include <QFile>
#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <initializer_list>
#include <vector>

// Auto-typing into a terminal that runs cat: what the user name and password become in another
// program, whatever state the user left the keyboard in.
namespace
{
// The state the user left the keyboard in when the command runs.
enum class TKeyboard
{
  Plain,
  CapsLockOn,
  SecondLayoutActive,  // a German layout beside the US one, and the German one in use
  ModifierStillHeld,   // Ctrl and Alt of the command's key still down
};

class AutoTypeOnDesktop : public TVaultDesktop, public ::testing::WithParamInterface<TKeyboard>
{
protected:
  // Makes a layout of the keyboard the active one, as a user's layout switch does.
  static void LockGroup(unsigned group)
  {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11 && x11->display());
    XkbLockGroup(x11->display(), XkbUseCoreKbd, group);
    XSync(x11->display(), False);
    XkbStateRec state{};
    XkbGetState(x11->display(), XkbUseCoreKbd, &state);
    ASSERT_EQ(state.locked_group, group);
  }
  // Presses the keys one after the other and lets them go in the reverse order, as a user's
  // fingers do. Not through xdotool: it locks the layout of each key it sends and locks the
  // user's layout again after it, and the program, which reads the layout when the command's
  // key arrives, may read it in between and type in the layout the user did not choose.
  static void PressChord(std::initializer_list<KeySym> keys)
  {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11 && x11->display());
    Display* display = x11->display();
    std::vector<KeyCode> codes;
    for (const KeySym key : keys)
    {
      codes.push_back(XKeysymToKeycode(display, key));
      ASSERT_NE(codes.back(), 0) << XKeysymToString(key);
    }
    for (const KeyCode code : codes)
    {
      XTestFakeKeyEvent(display, code, True, CurrentTime);
      XSync(display, False);
      Pause(60);
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
    {
      XTestFakeKeyEvent(display, *code, False, CurrentTime);
      XSync(display, False);
      Pause(60);
    }
  }
  void Setxkbmap(const QStringList& arguments)
  {
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start("setxkbmap", arguments);
    tool.waitForFinished(10000);
  }
};
}

TEST_P(AutoTypeOnDesktop, TheTerminalReceivesExactlyTheUserNameTabAndPassword)
{
  const TKeyboard keyboard = GetParam();
  const QString user = "yz-Anna";
  const QString password = "Qy/z@9_";
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Site", user, password, "example.org"));

  // The terminal, then the vault above it.
  const QString received = Home() + "/received.txt";
  QProcess terminal;
  terminal.setProcessEnvironment(Environment());
  terminal.start("xterm", {"-T", "Terminal", "-geometry", "80x10+40+400", "-e", "sh", "-c", "cat > '" + received + "'"});
  ASSERT_TRUE(terminal.waitForStarted(10000));
  TWindow terminalWindow;
  ASSERT_TRUE(WaitUntil(
    [&] {
      terminalWindow = ActiveWindow();
      return WindowName(terminalWindow) == "Terminal";
    },
    10000));
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Pause(500);

  if (keyboard == TKeyboard::CapsLockOn)
    Keys("Caps_Lock");
  if (keyboard == TKeyboard::SecondLayoutActive)
  {
    Setxkbmap({"-layout", "us,de"});
    Pause(300);
    ASSERT_NO_FATAL_FAILURE(LockGroup(1));
  }
  // The command's key, Ctrl+Alt+P; held down as a user who is slow to let go holds it.
  if (keyboard == TKeyboard::ModifierStillHeld)
    Xdotool({"keydown", "ctrl+alt", "key", "p"});
  else
    ASSERT_NO_FATAL_FAILURE(PressChord({XK_Control_L, XK_Alt_L, XK_p}));
  // The terminal's cat writes the line when the typed Return ends it.
  QFile file(received);
  const auto lineEnded = [&] {
    file.close();
    return file.open(QIODevice::ReadOnly) && file.readAll().contains('\n');
  };
  EXPECT_TRUE(WaitUntil(lineEnded, 15000)) << "nothing typed; " << VaultState().toStdString();
  Shot("typed");
  if (keyboard == TKeyboard::CapsLockOn)
    Keys("Caps_Lock");
  if (keyboard == TKeyboard::SecondLayoutActive)
    Setxkbmap({"-layout", "us"});
  if (keyboard == TKeyboard::ModifierStillHeld)
    Xdotool({"keyup", "ctrl+alt"});
  terminal.terminate();
  terminal.waitForFinished(5000);

  file.close();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()), user + "\t" + password + "\n");
}

std::string KeyboardName(const ::testing::TestParamInfo<TKeyboard>& info)
{
  switch (info.param)
  {
  case TKeyboard::Plain: return "Plain";
  case TKeyboard::CapsLockOn: return "CapsLockOn";
  case TKeyboard::SecondLayoutActive: return "SecondLayoutActive";
  case TKeyboard::ModifierStillHeld: return "ModifierStillHeld";
  }
  return "?";
}

INSTANTIATE_TEST_SUITE_P(Keyboards, AutoTypeOnDesktop,
                         ::testing::Values(TKeyboard::Plain, TKeyboard::CapsLockOn, TKeyboard::SecondLayoutActive,
                                           TKeyboard::ModifierStillHeld),
                         KeyboardName);
