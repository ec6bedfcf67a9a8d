#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// Typing a user name and password into another program's window, as if on its keyboard.

// One key event of auto-typing. A character from code 32 up is typed as that character,
// whatever the keyboard layout; below 32 (Tab, carriage return) as the key of that code.
struct TTypedKey
{
  char32_t Code = 0;
  bool Press = true;  // false: the release

  bool operator==(const TTypedKey& Other) const = default;
};

// For each character of the text, its press and then its release.
std::vector<TTypedKey> TypedKeys(const QString& Text);

// What auto-typing needs of the desktop. Windows are the desktop's own ids (X11 window ids).
class IAutoTyper
{
public:
  virtual ~IAutoTyper() = default;
  // The window to type into: walking the stacking order downwards from the top-level window
  // of OwnWindow, the first top-level window that is visible and has a caption that is not
  // blank; 0 when there is none (or no desktop).
  virtual uint64_t FindTargetWindow(uint64_t OwnWindow) = 0;
  // Brings the window to the front and sends the keys to it, one after another.
  virtual void SendKeys(uint64_t Window, const std::vector<TTypedKey>& Keys) = 0;
};

// The typer in use: the X11 one on an X display (through the XTest extension), else one that
// finds no window. Tests install their own (null: back to the desktop's).
IAutoTyper& AutoTyper();
void SetAutoTyper(IAutoTyper* Typer);
// The X11 typer itself, for tests that run on an X display.
IAutoTyper& X11AutoTyper();
