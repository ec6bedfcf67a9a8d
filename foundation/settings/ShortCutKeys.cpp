/*
 * Converts the settings' 16-bit shortcut codes to Qt key combinations and back, and turns them
 * into key sequences and display text. Digits, letters, keypad digits and function keys are
 * computed from their ranges, and the remaining keys come from one table searched in both
 * directions. The sequence and text functions build on the code-to-key conversion, so a code it
 * does not know ends as an empty sequence. Nothing here keeps state.
 */
#include "foundation/settings/ShortCutKeys.h"

#include "foundation/settings/LangStr.h"

#include <iterator>

namespace
{
constexpr uint16_t ShiftBit = 0x2000, CtrlBit = 0x4000, AltBit = 0x8000;

struct TKeyCode
{
  uint8_t Code;
  Qt::Key Key;
  // Tells apart rows that share a Qt key: minus is 0x6D on the keypad and 0xBD on the main
  // keyboard.
  bool Keypad;
};

// The keys whose code is not simply their letter, digit or function-key number.
constexpr TKeyCode Table[] = {
  {0x08, Qt::Key_Backspace, false}, {0x09, Qt::Key_Tab, false},          {0x0D, Qt::Key_Return, false},
  {0x13, Qt::Key_Pause, false},     {0x14, Qt::Key_CapsLock, false},     {0x1B, Qt::Key_Escape, false},
  {0x20, Qt::Key_Space, false},     {0x21, Qt::Key_PageUp, false},       {0x22, Qt::Key_PageDown, false},
  {0x23, Qt::Key_End, false},       {0x24, Qt::Key_Home, false},         {0x25, Qt::Key_Left, false},
  {0x26, Qt::Key_Up, false},        {0x27, Qt::Key_Right, false},        {0x28, Qt::Key_Down, false},
  {0x2C, Qt::Key_Print, false},     {0x2D, Qt::Key_Insert, false},       {0x2E, Qt::Key_Delete, false},
  {0x6A, Qt::Key_Asterisk, true},   {0x6B, Qt::Key_Plus, true},          {0x6D, Qt::Key_Minus, true},
  {0x6E, Qt::Key_Period, true},     {0x6F, Qt::Key_Slash, true},         {0x90, Qt::Key_NumLock, false},
  {0x91, Qt::Key_ScrollLock, false}, {0xBA, Qt::Key_Semicolon, false},   {0xBB, Qt::Key_Equal, false},
  {0xBC, Qt::Key_Comma, false},     {0xBD, Qt::Key_Minus, false},        {0xBE, Qt::Key_Period, false},
  {0xBF, Qt::Key_Slash, false},     {0xC0, Qt::Key_QuoteLeft, false},    {0xDB, Qt::Key_BracketLeft, false},
  {0xDC, Qt::Key_Backslash, false}, {0xDD, Qt::Key_BracketRight, false}, {0xDE, Qt::Key_Apostrophe, false},
};
}

// For example, 0x6050 splits into Shift, Ctrl and the code 0x50, which gives Ctrl+Shift+P.
QKeyCombination ShortCutToKey(uint16_t shortCut)
{
  const uint8_t code = shortCut & 0xFF;
  Qt::KeyboardModifiers modifiers;
  if (shortCut & ShiftBit)
    modifiers |= Qt::ShiftModifier;
  if (shortCut & CtrlBit)
    modifiers |= Qt::ControlModifier;
  if (shortCut & AltBit)
    modifiers |= Qt::AltModifier;

  Qt::Key key = Qt::Key_unknown;
  // Qt's values for digit and capital letter keys equal their character codes, so a cast is
  // enough.
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
    key = static_cast<Qt::Key>(code);
  else if (code >= 0x60 && code <= 0x69)
  {
    key = static_cast<Qt::Key>(Qt::Key_0 + (code - 0x60));
    modifiers |= Qt::KeypadModifier;
  }
  else if (code >= 0x70 && code <= 0x87)
    key = static_cast<Qt::Key>(Qt::Key_F1 + (code - 0x70));
  else
    for (const TKeyCode& entry : Table)
      if (entry.Code == code)
      {
        key = entry.Key;
        if (entry.Keypad)
          modifiers |= Qt::KeypadModifier;
        break;
      }
  // The modifiers are dropped here, so 0x4000, Ctrl with no key, gives a bare unknown key.
  if (key == Qt::Key_unknown)
    return QKeyCombination(Qt::Key_unknown);
  return QKeyCombination(modifiers, key);
}

// Returns 0, the code for no shortcut, when the key has no code, whatever modifiers are held.
// Modifiers other than Shift, Ctrl and Alt are not stored.
uint16_t KeyToShortCut(QKeyCombination combination)
{
  const Qt::Key key = combination.key();
  const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
  const bool keypad = modifiers & Qt::KeypadModifier;
  uint16_t code = 0;
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    code = keypad ? 0x60 + (key - Qt::Key_0) : key;
  else if (key >= Qt::Key_A && key <= Qt::Key_Z)
    code = key;
  else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
    code = 0x70 + (key - Qt::Key_F1);
  else
  {
    // The keypad's own code first, the main keyboard's otherwise.
    for (const TKeyCode& entry : Table)
      if (entry.Key == key && entry.Keypad == keypad)
        code = entry.Code;
    // Qt also flags keypad arrows as keypad keys, but their rows are not, so Left with that flag
    // gets 0x25 here. Likewise a plus without the flag gets 0x6B.
    if (code == 0)
      for (const TKeyCode& entry : Table)
        if (entry.Key == key)
        {
          code = entry.Code;
          break;
        }
  }
  if (code == 0)
    return 0;
  if (modifiers & Qt::ShiftModifier)
    code |= ShiftBit;
  if (modifiers & Qt::ControlModifier)
    code |= CtrlBit;
  if (modifiers & Qt::AltModifier)
    code |= AltBit;
  return code;
}

QKeySequence ShortCutToKeySequence(uint16_t shortCut)
{
  const QKeyCombination key = ShortCutToKey(shortCut);
  return key.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(key);
}

QString ShortCutToText(uint16_t shortCut)
{
  // Only 0 gets the language text; a nonzero code without a known key gives an empty string.
  if (shortCut == 0)
    return GetLangStr(/*lang*/ 899);
  return ShortCutToKeySequence(shortCut).toString(QKeySequence::NativeText);
}
